// Reordering a page by dragging a slot view: a press arms the drag, a move
// of more than four pixels starts it on the row pressed, the dragged row's
// gap closes over six ticks, a line shows where the row would land, and a
// release after the gap has closed moves the slot there, where a gap opens
// over six ticks. A release before the gap has closed changes nothing. A
// ghost of the dragged view follows the mouse above everything.
#include "VantrelUI/rack/InstList.h"

#include "VantrelUI/forms/DragOverlay.h"
#include "uia/src/windows/EventCodes.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t LeftButton = 1;
constexpr int32_t PressAction = 1;
constexpr int32_t ReleaseAction = 2;

// A gap changes by a sixth of its full height per tick, rounded up, so
// that it takes GapTicks ticks whatever the height.
int32_t GapStep(int32_t fullGap) { return std::max(1, (fullGap + InstList::GapTicks - 1) / InstList::GapTicks); }

} // namespace

bool InstList::OnEvent(int32_t code, void* data)
{
    if (!acceptingMessages)
        return true;
    switch (code) {
    case OV::UIA::EventTimerTick:
        OnTick();
        break;
    case OV::UIA::EventMouseButton: {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        if (mouse.button == LeftButton && mouse.action == PressAction)
            return OnPress(mouse);
        if (mouse.button == LeftButton && mouse.action == ReleaseAction && dragState_ >= 0)
            return OnRelease(mouse);
        if (mouse.button == LeftButton && mouse.action == ReleaseAction)
            dragState_ = Idle;
        break;
    }
    case OV::UIA::EventMouseMove:
        if (dragState_ != Idle && OnMove(*static_cast<const OV::UIA::MouseMoveEvent*>(data)))
            return true;
        break;
    default:
        break;
    }
    return ScrollForm::OnEvent(code, data);
}

bool InstList::OnPress(const OV::UIA::MouseButtonEvent& mouse)
{
    OV::UIA::MouseButtonEvent copy = mouse;
    if (ScrollForm::OnEvent(OV::UIA::EventMouseButton, &copy))
        return true;
    if (dragState_ == Idle) {
        pressPoint_ = {mouse.x, mouse.y};
        dragState_ = Armed;
    }
    return false;
}

bool InstList::OnMove(const OV::UIA::MouseMoveEvent& mouse)
{
    if (dragState_ == Armed) {
        const int32_t views = int32_t(std::count_if(std::begin(views_), std::end(views_),
                                                    [](const RackSlotControl* v) { return v != nullptr; }));
        if (views <= 1 || (std::abs(mouse.x - pressPoint_.x) <= DragThreshold &&
                           std::abs(mouse.y - pressPoint_.y) <= DragThreshold))
            return false;
        int32_t row = -1;
        if (!HitTestRow(pressPoint_.x, pressPoint_.y, row) || row < 0 || views_[row] == nullptr) {
            dragState_ = Idle;
            return false;
        }
        collapsingRow_ = row;
        dragState_ = row;
        const OV::UIA::Rect view = views_[row]->GetRect();
        gap_ = fullGap_ = view.Height();
        const OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
        ghostOffset_ = {view.left + scroll.x - pressPoint_.x, view.top + scroll.y - pressPoint_.y};
        // Shown first: taking its picture there sizes the label to it.
        ShowDragLabel(*this, ghost_);
        ghost_.SetRect({0, 0, view.Width(), view.Height()});
        PlaceGhost(mouse.x, mouse.y);
        views_[row]->hiddenWhileDragging = true;
        Layout();
        return true;
    }
    // Dragging: the content scrolls to keep the pointer in view.
    OV::VGX::ScrollView& view = GetScrollView();
    const OV::UIA::Rect visible = view.GetViewRect();
    OV::UIA::Point scroll = view.GetScrollPosition();
    if (mouse.y < visible.top)
        view.SetScrollPosition(scroll.x, scroll.y + (visible.top - mouse.y));
    else if (mouse.y >= visible.bottom)
        view.SetScrollPosition(scroll.x, scroll.y - (mouse.y - visible.bottom + 1));
    scroll = view.GetScrollPosition();
    const int32_t line = InsertionLineY(mouse.y - scroll.y);
    if (line != linePosition_) {
        linePosition_ = line;
        Layout();
    }
    PlaceGhost(mouse.x, mouse.y);
    return true;
}

void InstList::PlaceGhost(int32_t x, int32_t y)
{
    const OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
    OV::UIA::Point at{x + ghostOffset_.x - scroll.x, y + ghostOffset_.y - scroll.y};
    PointToWindow(at);
    const OV::UIA::Rect ghost = ghost_.GetRect();
    ghost_.SetRect({at.x, at.y, at.x + ghost.Width(), at.y + ghost.Height()});
}

int32_t InstList::DropPosition(int32_t y) const
{
    int32_t last = -1;
    for (int32_t p = 0; p < RowCount; ++p) {
        const int32_t r = RowAt(p);
        if (r < 0 || !RowShown(r))
            continue;
        const OV::UIA::Rect rect = RowRect(r);
        if ((rect.top + rect.bottom) / 2 > y)
            return p;
        last = p;
    }
    return last + 1;
}

int32_t InstList::InsertionLineY(int32_t y) const
{
    int32_t sum = 0;
    for (int32_t p = 0; p < RowCount; ++p) {
        const int32_t r = RowAt(p);
        if (r < 0 || !RowShown(r))
            continue;
        const OV::UIA::Rect rect = RowRect(r);
        if ((rect.top + rect.bottom) / 2 > y)
            break;
        sum += rect.Height();
    }
    return sum;
}

bool InstList::OnRelease(const OV::UIA::MouseButtonEvent& mouse)
{
    const int32_t row = dragState_;
    if (collapsingRow_ < 0 && views_[row] != nullptr) {
        const int32_t position = DropPosition(mouse.y - GetScrollView().GetScrollPosition().y);
        MoveRow(row, position);
        openingPosition_ = DisplayPosition(row);
        gap_ = 0;
        fullGap_ = views_[row]->GetRect().Height();
    } else {
        CancelDrag();
    }
    HideDragLabel(*this, ghost_);
    linePosition_ = -1;
    dragState_ = Idle;
    Layout();
    return true;
}

void InstList::ShowAllViews()
{
    for (RackSlotControl* view : views_)
        if (view != nullptr)
            view->hiddenWhileDragging = false;
}

void InstList::CancelDrag()
{
    gap_ = 0;
    collapsingRow_ = -1;
    openingPosition_ = -1;
    linePosition_ = -1;
    ShowAllViews();
}

void InstList::OnTick()
{
    if (collapsingRow_ >= 0 && openingPosition_ < 0) {
        gap_ = std::max(0, gap_ - GapStep(fullGap_));
        if (gap_ == 0)
            collapsingRow_ = -1;
        Layout();
    } else if (openingPosition_ >= 0) {
        const int32_t row = RowAt(openingPosition_);
        if (row >= 0 && views_[row] != nullptr)
            gap_ = std::min(fullGap_, gap_ + GapStep(fullGap_));
        if (row < 0 || views_[row] == nullptr || gap_ >= fullGap_) {
            gap_ = 0;
            openingPosition_ = -1;
            ShowAllViews();
        }
        Layout();
    }
}
