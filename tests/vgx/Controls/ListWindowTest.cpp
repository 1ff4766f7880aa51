// Two lists in a window on the headless window system: rows dragged out of
// one by the pointer, the drag started by its listener through the window
// layer, marked, scrolled toward and dropped on the other.
#include "tests/vgx/Framework/HeadlessLayer.h"
#include "uia/src/windows/DragDrop.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/Window.h"

#include <gtest/gtest.h>

namespace ListWindowTesting {

using OV::VGX::ListControl;
using OV::VGX::ListNotification;
// Goes as the state of the motions and of the release that happen while button 1 is down. The
// presses that begin each click are injected without it.
constexpr uint32_t LeftHeld = 0x100;
constexpr int32_t Source = 1, Target = 2;

// Starts the drag when the source asks, takes drops on the target and
// keeps what the target's drop named.
class Dragging : public OV::VGX::ControlListener {
public:
    // One listener serves both lists, told apart by id. Only a drag over the target returns true,
    // which accepts the drag there. The drag start and the drop are acted on and still return
    // false.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override
    {
        const auto& notice = *static_cast<const ListNotification*>(record);
        if (id == Source && message == OV::VGX::ListMessageDragStart) {
            source->GetSelectedRows(dragged);
            OV::UIA::DragInfo info;
            info.mode = 2;
            info.format = 1;
            info.source = window;
            info.provider = source;
            // The drag carries the address of this member and the drop branch casts it back to the
            // same vector type. The listener must therefore outlive the drag, and both places must
            // change together.
            info.data = &dragged;
            OV::UIA::StartDrag(info);
            ++starts;
        }
        if (id == Target && message == OV::VGX::ListMessageDragOver)
            return true;
        if (id == Target && message == OV::VGX::ListMessageDrop) {
            droppedOn = notice.row;
            const auto& drop = *static_cast<const OV::UIA::DragEvent*>(notice.event);
            // A drop without data counts as 0 rows, so the null pointer is never followed.
            droppedCount = drop.data != nullptr ? static_cast<std::vector<OV::VGX::ListRow*>*>(drop.data)->size() : 0;
        }
        return false;
    }
    ListControl* source = nullptr;
    OV::UIA::WindowBase* window = nullptr;
    std::vector<OV::VGX::ListRow*> dragged;
    int starts = 0;
    // Starts at a value no drop in this test gives. It also differs from the -1 that a cleared
    // drop marker shows, so a drop that never arrived can't pass for one on no row.
    int32_t droppedOn = -2;
    size_t droppedCount = 0;
};

ListControl* MakeList(int32_t id, OV::UIA::Rect rect, int32_t rows)
{
    auto* list = new ListControl;
    list->SetId(id);
    list->SetRect(rect);
    // In this mode a click and a second one with state 0x1 leave two rows selected, which the
    // count of dragged rows relies on.
    list->selectionMode = 2;
    list->columns[0].width = 80;
    for (int32_t r = 0; r < rows; ++r)
        list->AddRow();
    return list;
}

} // namespace ListWindowTesting

struct ListWindow : public WidgetTesting::HeadlessLayer {};

TEST_F(ListWindow, RowsDraggedOutOfOneListAreDroppedOnTheMarkedRowOfTheOther)
{
    using namespace ListWindowTesting;
    // Declared before the window, so it is destroyed after it. RemoveAllForms at the end detaches
    // it while both still exist.
    OV::VGX::Form form;
    OV::VGX::Window<OV::UIA::Window> window;
    OV::VGX::WindowManager& manager = *window.GetManager();
    ASSERT_EQ(manager.AddForm(&form, 0, 0, 220, 120, true), 1u);
    form.Realize();
    ListControl* source = MakeList(Source, {0, 0, 100, 120}, 4);
    // Thirty rows don't fit a height of 120, which gives the target the scroll range that the
    // automatic scrolling needs.
    ListControl* target = MakeList(Target, {110, 0, 220, 120}, 30);
    source->dragSource = true;
    target->acceptDrops = true;
    form.AddControl(source);
    form.AddControl(target);
    Dragging dragging;
    dragging.source = source;
    dragging.window = &window;
    source->AddListener(&dragging);
    target->AddListener(&dragging);

    OV::UIA::WindowParams params;
    params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
    // Deliberately not the form's 220 × 120, so the geometry check below shows that the size came
    // from the form.
    params.rect = {0, 0, 10, 10};
    window.Create(params);
    window.Show(true);
    window::WindowId id = window.GetHandle();
    ASSERT_NE(id, 0u);
    manager.Update(nullptr);
    Ticks(1);
    window::Rect geometry = screen->GetGeometry(id);
    ASSERT_EQ(geometry.Width(), 220) << "the window takes the form's size";
    ASSERT_EQ(geometry.Height(), 120);
    ASSERT_TRUE(target->IsVerticalBarShown());

    // Asks for the cell anew on each call, so the point belongs to where the row lies at that
    // moment. A point kept across scrolling names another row later.
    auto middle = [](ListControl* list, int32_t row) {
        OV::UIA::Rect cell = list->GetCellRect(row, 0);
        return OV::UIA::Point{cell.left + 10, (cell.top + cell.bottom) / 2};
    };
    // Rows 1 and 2 selected, then pressed again and pulled out.
    OV::UIA::Point one = middle(source, 1), two = middle(source, 2);
    screen->InjectButton(id, 1, true, one.x, one.y);
    screen->InjectButton(id, 1, false, one.x, one.y);
    screen->InjectButton(id, 1, true, two.x, two.y, 0x1);
    screen->InjectButton(id, 1, false, two.x, two.y, 0x1);
    // Pressing a row that is already selected must not reduce the selection to it, or only one row
    // would be dragged. The motion of 3 pixels that follows is enough to start the drag.
    screen->InjectButton(id, 1, true, one.x, one.y);
    screen->InjectMotion(id, one.x + 3, one.y, LeftHeld);
    screen->Dispatch();
    EXPECT_EQ(dragging.starts, 1);
    EXPECT_EQ(dragging.dragged.size(), 2u) << "the selection stayed for the drag";
    ASSERT_TRUE(OV::UIA::IsDragActive());

    // Over row 3 of the target: taken, marked, and drawn with its bar.
    OV::UIA::Point over = middle(target, 3);
    screen->InjectMotion(id, over.x, over.y, LeftHeld);
    screen->Dispatch();
    EXPECT_TRUE(OV::UIA::IsDragAccepted());
    EXPECT_EQ(target->dropMarkerRow, 3);
    Ticks(1);
    OV::UIA::Rect marked = target->GetCellRect(3, 0);
    // Pixels lie row after row, so the index is y × width + x. The sample is on the marked row's
    // top line, 20 pixels in.
    uint32_t pixel = screen->GetPixels(id)[size_t(marked.top) * size_t(geometry.Width()) + size_t(marked.left + 20)];
    EXPECT_GT((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF) << "the red drop marker";

    // Near the rows' bottom the target scrolls toward its last row on
    // every tick.
    OV::UIA::Rect rows = target->GetRowsArea();
    screen->InjectMotion(id, over.x, rows.bottom - 2, LeftHeld);
    screen->Dispatch();
    // Offsets are zero or negative and fall as the content moves up, so a step toward the last row
    // is negative.
    EXPECT_EQ(target->autoScrollStep, -18);
    int32_t before = target->GetScrollOffset().y;
    Ticks(2);
    // Two ticks must move the content by at least 2 × 18 = 36 pixels; more is allowed.
    EXPECT_LE(target->GetScrollOffset().y, before - 2 * 18);
    // Back over a row and let go there.
    screen->InjectMotion(id, over.x, over.y, LeftHeld);
    screen->Dispatch();
    // Read before the button is let go, because the end of the drag sets the marker back to -1.
    int32_t dropRow = target->dropMarkerRow;
    EXPECT_GT(dropRow, 3) << "the rows moved up under the pointer";
    screen->InjectButton(id, 1, false, over.x, over.y, LeftHeld);
    screen->Dispatch();
    EXPECT_EQ(dragging.droppedOn, dropRow);
    EXPECT_EQ(dragging.droppedCount, 2u);
    EXPECT_FALSE(OV::UIA::IsDragActive());
    EXPECT_EQ(target->dropMarkerRow, -1) << "the drag's end clears the marker";
    EXPECT_EQ(target->autoScrollStep, 0);

    EXPECT_TRUE(window.Close());
    manager.RemoveAllForms();
}
