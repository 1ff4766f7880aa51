// The mapping editor's map area: the keyboard strip playing the key and
// velocity under a click, the zoom steps and their ends, dragging the
// current zone's root key along the strip (held at 127, refused while the
// map is locked), the strip staying at the bottom of the visible area
// while the map scrolls, and sample files dropped over the strip or the
// map.
#include "VantrelUI/browser/BrowserFileKinds.h"
#include "VantrelUI/forms/EditorDragFormats.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "tests/VantrelUI/panels/MapEditorTesting.h"
#include "uia/src/windows/DragDrop.h"
#include "vgx/src/Controls/LabelControl.h"

#include <gtest/gtest.h>

using MapEditorTesting::MapEditorWindow;

namespace {

struct Note {
    int32_t key, value;
    bool operator==(const Note&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Note& note) { return out << "{" << note.key << ", " << note.value << "}"; }

} // namespace

class ZoneMapFormTest : public MapEditorWindow {
protected:
    // The form's frame point of a content point.
    OV::UIA::Point ToFrame(int32_t x, int32_t y)
    {
        const OV::UIA::Point position = Map()->GetScrollView().GetScrollPosition();
        return {x + position.x, y + position.y};
    }
    bool Button(int32_t x, int32_t y, int32_t action)
    {
        const OV::UIA::Point at = ToFrame(x, y);
        OV::UIA::MouseButtonEvent event{at.x, at.y, 0, 1, action};
        return Map()->OnEvent(OV::UIA::EventMouseButton, &event);
    }
    bool MoveTo(int32_t x, int32_t y)
    {
        const OV::UIA::Point at = ToFrame(x, y);
        OV::UIA::MouseMoveEvent event{at.x, at.y, 0};
        return Map()->OnEvent(OV::UIA::EventMouseMove, &event);
    }
    int32_t StripTop() const { return Map()->GetKeyLabel(0)->GetRect().top; }
    // The notes queued for the editor's keyboard, in order.
    std::vector<Note> Queued() const
    {
        std::vector<Note> notes;
        for (const PendingNoteEntry& entry : engine->pendingNoteRecords)
            if (entry.key != -1)
                notes.push_back({entry.key, entry.value});
        return notes;
    }
    void ClearQueue()
    {
        for (PendingNoteEntry& entry : engine->pendingNoteRecords)
            entry.key = -1;
    }
};

TEST_F(ZoneMapFormTest, AClickOnTheStripPlaysTheKeyUnderItAtAVelocityByHeight)
{
    ShowEditor();
    struct Row {
        const char* what;
        int32_t x, dy; // dy from the strip's top
        int32_t key, velocity;
    };
    // At zoom 1 the octave labels are 72 wide; label "C3" starts at 360.
    const Row rows[] = {
        {"the lower half of D3", 360 + 15, 30, 62, 126},
        {"C#3 just below its top", 360 + 8, 2, 61, 1},
        {"C#3 at the bottom of its upper part", 360 + 8, 24, 61, 127},
        {"C-2 in the middle of its upper part", 3, 13, 0, 95},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ClearQueue();
        EXPECT_TRUE(Button(row.x, StripTop() + row.dy, 1));
        EXPECT_EQ(Map()->GetPreviewNote(), row.key);
        Button(row.x, StripTop() + row.dy, 2);
        EXPECT_EQ(Map()->GetPreviewNote(), -1);
        EXPECT_EQ(Queued(), (std::vector<Note>{{row.key, row.velocity}, {row.key, 0}}));
    }
    // The gap between two lower key parts and the label's edge above the
    // keys play nothing, but the strip still takes the click.
    for (OV::UIA::Point at : {OV::UIA::Point{360 + 10, 35}, OV::UIA::Point{360 + 20, 1}}) {
        ClearQueue();
        EXPECT_TRUE(Button(at.x, StripTop() + at.y, 1));
        Button(at.x, StripTop() + at.y, 2);
        EXPECT_TRUE(Queued().empty()) << at.x << ", " << at.y;
    }
    // Above the strip the map gets the click: it starts a band.
    ClearQueue();
    Button(100, StripTop() - 5, 1);
    EXPECT_TRUE(Map()->GetZoneMap()->IsBanding());
    Button(100, StripTop() - 5, 2);
    EXPECT_TRUE(Queued().empty());
    // G8, the last key, in the top label: at zoom 0 the whole strip shows.
    ASSERT_TRUE(Map()->ZoomOutHorizontally());
    ClearQueue();
    EXPECT_TRUE(Button(480 + 30, StripTop() + 30, 1));
    Button(480 + 30, StripTop() + 30, 2);
    EXPECT_EQ(Queued(), (std::vector<Note>{{127, 126}, {127, 0}}));
}

TEST_F(ZoneMapFormTest, ZoomStepsStopAtTheirEndsAndSizeStripAndMap)
{
    ShowEditor();
    struct Row {
        bool (ZoneMapForm::*zoom)();
        bool changed;
        int32_t horizontal, vertical, octaveWidth, topWidth, keyWidth;
    };
    const Row rows[] = {
        {&ZoneMapForm::ZoomOutVertically, false, 1, 0, 72, 52, 6},
        {&ZoneMapForm::ZoomOutHorizontally, true, 0, 0, 48, 35, 4},
        {&ZoneMapForm::ZoomOutHorizontally, false, 0, 0, 48, 35, 4},
        {&ZoneMapForm::ZoomInHorizontally, true, 1, 0, 72, 52, 6},
        {&ZoneMapForm::ZoomInHorizontally, true, 2, 0, 120, 86, 10},
        {&ZoneMapForm::ZoomInHorizontally, true, 3, 0, 192, 138, 16},
        {&ZoneMapForm::ZoomInHorizontally, false, 3, 0, 192, 138, 16},
        {&ZoneMapForm::ZoomInVertically, true, 3, 1, 192, 138, 16},
        {&ZoneMapForm::ZoomInVertically, true, 3, 2, 192, 138, 16},
        {&ZoneMapForm::ZoomInVertically, true, 3, 3, 192, 138, 16},
        {&ZoneMapForm::ZoomInVertically, false, 3, 3, 192, 138, 16},
    };
    const int32_t mapHeights[4] = {0, 508, 1016, 1524};
    int32_t i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(i++);
        EXPECT_EQ((Map()->*row.zoom)(), row.changed);
        EXPECT_EQ(Map()->GetHorizontalZoom(), row.horizontal);
        EXPECT_EQ(Map()->GetVerticalZoom(), row.vertical);
        EXPECT_EQ(Map()->GetKeyLabel(0)->GetRect().Width(), row.octaveWidth);
        EXPECT_EQ(Map()->GetZoneMap()->GetMetrics().keyWidth, row.keyWidth);
        EXPECT_EQ(Map()->GetKeyLabel(10)->GetRect().Width(), row.topWidth);
        EXPECT_EQ(Map()->GetZoneMap()->GetRect().Width(), 10 * row.octaveWidth + row.topWidth);
        if (row.vertical > 0) {
            EXPECT_EQ(Map()->GetZoneMap()->GetRect().Height(), mapHeights[row.vertical]);
        }
    }
}

TEST_F(ZoneMapFormTest, TheStripStaysAtTheBottomOfTheVisibleAreaWhileTheMapScrolls)
{
    ShowEditor();
    Map()->ZoomInVertically();
    for (int32_t y : {0, 100, 200}) {
        Map()->GetScrollView().SetScrollPosition(0, -y);
        const OV::UIA::Rect visible = Map()->VisibleContent();
        EXPECT_EQ(visible.top, y);
        EXPECT_EQ(StripTop(), visible.bottom - ZoneMapForm::LabelHeight - ZoneMapForm::StripMargin) << y;
    }
}

TEST_F(ZoneMapFormTest, TheRootKeyDragsAlongTheStripHeldAt127AndNotWhileLocked)
{
    const int32_t z = AddZone(50, 70);
    ZoneOf(z).rootKey = 60;
    instrument->masterZoneIdx = z;
    ShowEditor();
    Map()->UpdateRootKeyMarkers();
    OV::UIA::Rect upper, lower;
    Map()->GetKeyRects(60, upper, lower);
    EXPECT_EQ(Map()->GetMarker(0)->GetRect(), upper);
    EXPECT_EQ(Map()->GetMarker(1)->GetRect(), lower);
    EXPECT_TRUE(Map()->GetMarker(0)->IsVisible());
    const int32_t x = lower.left + 2, y = lower.top + 3;
    ASSERT_TRUE(Button(x, y, 1));
    EXPECT_TRUE(Map()->IsDraggingRootKey());
    // Three key widths (6 pixels each at zoom 1) to the right.
    EXPECT_TRUE(MoveTo(x + 18, y));
    EXPECT_EQ(ZoneOf(z).rootKey, 63);
    EXPECT_TRUE(MoveTo(x + 17, y));
    EXPECT_EQ(ZoneOf(z).rootKey, 62);
    MoveTo(x + 6 * 80, y);
    EXPECT_EQ(ZoneOf(z).rootKey, 127);
    Button(x + 6 * 80, y, 2);
    EXPECT_FALSE(Map()->IsDraggingRootKey());
    EXPECT_FALSE(MoveTo(x, y));
    EXPECT_EQ(ZoneOf(z).rootKey, 127);

    // Locked: the key plays, the root stays.
    ZoneOf(z).rootKey = 60;
    instrument->mapEditLocked = true;
    Button(x, y, 1);
    EXPECT_FALSE(Map()->IsDraggingRootKey());
    MoveTo(x + 18, y);
    Button(x + 18, y, 2);
    EXPECT_EQ(ZoneOf(z).rootKey, 60);
}

TEST_F(ZoneMapFormTest, SamplesDroppedOverTheStripLayerAndHighOnTheMapSpreadWider)
{
    ShowEditor();
    BrowserDragItems items;
    for (int32_t i = 0; i < 3; ++i) {
        const std::string file = scratch / ("drop" + std::to_string(i) + ".wav");
        WriteTestWav(file, 44100, 1, std::vector<int16_t>(64, 1000));
        items.push_back({NativePath(file), 2});
    }
    // A patch entry is not a sample: it is left out.
    items.push_back({NativePath(scratch / "x.vqi"), BrowserKindInstrument});
    auto over = [&](int32_t x, int32_t y) {
        const OV::UIA::Point at = ToFrame(x, y);
        OV::UIA::DragEvent drag{GetFileDragFormat(), &items, 0, at.x, at.y, nullptr, 0};
        const bool accepted = Map()->OnEvent(OV::UIA::EventDragOver, &drag);
        EXPECT_EQ(accepted, drag.accepting == Map());
        return accepted;
    };
    ZoneMap& zoneMap = *Map()->GetZoneMap();
    ASSERT_TRUE(over(36 * 6 + 2, StripTop() + 10));
    ASSERT_EQ(zoneMap.GetDropPreview().size(), 3u);
    for (const ZoneMap::Box& box : zoneMap.GetDropPreview())
        EXPECT_EQ(box.lowKey, 36);
    EXPECT_EQ(zoneMap.GetDropPreview()[0].top, 0);
    ASSERT_TRUE(over(36 * 6 + 2, 5));
    const ZoneMap::Box high = zoneMap.GetDropPreview().front();
    ASSERT_TRUE(over(36 * 6 + 2, StripTop() - 20));
    const ZoneMap::Box low = zoneMap.GetDropPreview().front();
    EXPECT_GT(high.highKey - high.lowKey, low.highKey - low.lowKey);
    // Leaving clears the preview.
    Map()->OnEvent(OV::UIA::EventDragLeft, nullptr);
    EXPECT_TRUE(zoneMap.GetDropPreview().empty());
    // In the list view nothing is accepted.
    instrument->mapEditListMode = true;
    EXPECT_FALSE(over(36 * 6 + 2, 5));
    instrument->mapEditListMode = false;
    // A real drop over the strip makes three layered zones on key 36; it
    // comes from the window, in the window's coordinates.
    // At the right edge of key 36, so that a point left in the window's
    // coordinates would fall on key 37.
    OV::UIA::Point at = ToFrame(36 * 6 + 5, StripTop() + 10);
    ASSERT_TRUE(Map()->OV::VGX::Form::PointToWindow(at));
    OV::UIA::DragEvent drop{GetFileDragFormat(), &items, 0, at.x, at.y, nullptr, 0};
    Map()->OnEvent(OV::UIA::EventDrop, &drop);
    ASSERT_EQ(instrument->GetZoneCount(), 3);
    for (int32_t z = 0; z < 3; ++z) {
        EXPECT_EQ(ZoneOf(z).lowKey, 36);
        EXPECT_EQ(ZoneOf(z).highKey, 36);
    }
}
