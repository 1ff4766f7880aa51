// The mapping editor's zone list on the headless window system over a real
// engine: rows 13 pixels apart following the map's scrolling, groups
// opened and closed by their mark, zone rows selected alone, added and in
// ranges both ways, clicks that find no row, the two fonts and two
// pictures it holds exactly once while attached, and clicks taking turns
// with a load of their instrument.
#include "engine/model/InstrumentSlot.h"
#include "tests/VantrelUI/controls/ZoneMapTesting.h"
#include "tests/engine/RackLoadLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZoneListTesting {

using namespace ZoneMapTesting;
using EditorTesting::Background;
using LookTesting::UsersOf;

constexpr int32_t SecondFont = 3;
constexpr int32_t ClosedMark = 469, OpenMark = 468;
constexpr uint32_t ClosedColour = 0xFFFF00FF, OpenColour = 0xFF00FF00;
constexpr uint32_t GroupRow = 0xFF252525, ZoneRow = 0xFF254247, SelectedRow = 0xFF95D4DC;
constexpr OV::UIA::Rect List{0, 0, 200, 120};
constexpr uint32_t Shift = OV::UIA::ModifierShift, Ctrl = OV::UIA::ModifierCtrl;

uint32_t ClosedPixel(int32_t, int32_t) { return ClosedColour; }
uint32_t OpenPixel(int32_t, int32_t) { return OpenColour; }

class ZoneListWindow : public ZoneEditorWindow {
protected:
    void SetUp() override
    {
        ZoneEditorWindow::SetUp();
        if (HasFatalFailure())
            return;
        resources.Fonts().Define(SecondFont, EditorTesting::GlyphStrip);
        resources.Pictures().Define(ClosedMark, LookTesting::Drawn(9, 9, ClosedPixel));
        resources.Pictures().Define(OpenMark, LookTesting::Drawn(9, 9, OpenPixel));
    }
    ZoneList* MakeList()
    {
        auto* made = new ZoneList;
        made->SetRect(List);
        made->context = this;
        made->getEngine = &EngineOf;
        made->getAddress = &AddressOf;
        made->rowHeight = 11;
        made->AddListener(&heard);
        return made;
    }
    void OpenList()
    {
        list = MakeList();
        list->SetResourceIds(EditorTesting::GlyphFont, SecondFont, ClosedMark, OpenMark);
        Open(list, {List.right + 10, List.bottom + 10});
    }
    // A press of the left button at the point, as the form hands it on.
    bool Click(int32_t x, int32_t y, uint32_t modifiers = 0)
    {
        OV::UIA::MouseButtonEvent event{x, y, modifiers, 1, 1};
        return list->OnEvent(OV::UIA::EventMouseButton, &event);
    }
    // Four zones in group 0 and one in group 1, in key order, so that the
    // rows are: group 0, zones 0..3, group 1, zone 4.
    void FillGroups()
    {
        for (int32_t i = 0; i < 4; ++i)
            AddZone(10 * i, 10 * i + 5, 1, 127, 0, "abc.wav");
        AddZone(80, 90, 1, 127, 1, "abc.wav");
    }
    std::vector<int32_t> Users()
    {
        return {UsersOf(resources.Fonts(), EditorTesting::GlyphFont), UsersOf(resources.Fonts(), SecondFont),
                UsersOf(resources.Pictures(), ClosedMark), UsersOf(resources.Pictures(), OpenMark)};
    }

    ZoneList* list = nullptr;
    EditorTesting::Heard<ZoneListNotification> heard;
};

TEST_F(ZoneListWindow, RowsAre13PixelsApartAndFollowTheScrollOffset)
{
    FillGroups();
    OpenList();
    Repaint();
    // Group 0's row with its open mark, then the zone rows.
    EXPECT_EQ(Pixel(190, 5) & 0xFFFFFF, GroupRow & 0xFFFFFF);
    EXPECT_EQ(Pixel(3, 3) & 0xFFFFFF, OpenColour & 0xFFFFFF);
    EXPECT_EQ(Pixel(190, 13) & 0xFFFFFF, ZoneRow & 0xFFFFFF);
    EXPECT_EQ(Pixel(190, 11) & 0xFFFFFF, Background & 0xFFFFFF);
    EXPECT_EQ(Pixel(190, 26 + 10) & 0xFFFFFF, ZoneRow & 0xFFFFFF);
    // The zone's file name with its extension, in the glyph font.
    EXPECT_EQ(Pixel(17, 15) & 0xFFFFFF, uint32_t('a'));

    const struct {
        int32_t scroll, y, selected;
    } cases[] = {{0, 14, 0}, {0, 27, 1}, {-26, 2, 1}, {-26, 14, 2}, {-13, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scroll);
        SCOPED_TRACE(c.y);
        list->scrollOffset = c.scroll;
        EXPECT_TRUE(Click(50, c.y));
        EXPECT_EQ(Selected(), std::vector<int32_t>{c.selected});
        EXPECT_EQ(instrument->masterZoneIdx, c.selected);
    }
    list->scrollOffset = -26;
    ZoneAt(1).selected = true;
    Repaint();
    // The third row (zone 1) at the top, selected.
    EXPECT_EQ(Pixel(190, 5) & 0xFFFFFF, SelectedRow & 0xFFFFFF);
}

TEST_F(ZoneListWindow, TheGroupMarkOpensAndClosesAndWithShiftEveryGroup)
{
    FillGroups();
    OpenList();
    const struct {
        const char* name;
        int32_t x, y;
        uint32_t modifiers;
        bool handled;
        std::vector<int> open;
    } cases[] = {
        {"on the mark's last column", 9, 5, 0, true, {0, 1}},
        {"right of the mark", 10, 5, 0, false, {0, 1}},
        // Group 1's row now comes second, its zones hidden by group 0.
        {"shift on group 1's mark", 3, 15, Shift, true, {0, 0}},
        {"shift again", 3, 15, Shift, true, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.records.clear();
        EXPECT_EQ(Click(c.x, c.y, c.modifiers), c.handled);
        EXPECT_EQ(instrument->GetGroup(0)->zonesVisibleInMapListView, c.open[0]);
        EXPECT_EQ(instrument->GetGroup(1)->zonesVisibleInMapListView, c.open[1]);
        EXPECT_EQ(heard.records.size(), c.handled ? 1u : 0u);
    }
    instrument->GetGroup(1)->zonesVisibleInMapListView = 0;
    Repaint();
    EXPECT_EQ(Pixel(3, 3) & 0xFFFFFF, OpenColour & 0xFFFFFF);
    // Group 1's row follows group 0's four zone rows.
    EXPECT_EQ(Pixel(3, 5 * 13 + 3) & 0xFFFFFF, ClosedColour & 0xFFFFFF);
}

TEST_F(ZoneListWindow, ShiftSelectsTheRangeToTheCurrentZoneEitherWay)
{
    FillGroups();
    OpenList();
    const struct {
        const char* name;
        int32_t current, clickedRow;
        uint32_t modifiers;
        std::vector<int32_t> selected;
        int32_t newCurrent;
    } cases[] = {
        {"current three rows above", 0, 4, Shift, {0, 1, 2, 3}, 3},
        {"current further down", 3, 2, Shift, {1, 2, 3}, 3},
        {"no current zone", -1, 3, Shift, {2}, 2},
        {"control adds one", 0, 3, Ctrl, {0, 2}, 0},
        {"plain click, one alone", 0, 3, 0, {2}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->DeselectZones(Address);
        if (c.current >= 0)
            engine->SelectSingleZone(Address, c.current);
        EXPECT_TRUE(Click(50, c.clickedRow * 13 + 3, c.modifiers));
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(instrument->masterZoneIdx, c.newCurrent);
    }
}

TEST_F(ZoneListWindow, AClickBelowTheLastRowIsPassedOn)
{
    FillGroups();
    OpenList();
    engine->SelectSingleZone(Address, 1);
    EXPECT_FALSE(Click(50, 7 * 13 + 2));
    list->scrollOffset = 20;
    EXPECT_FALSE(Click(50, 5));
    EXPECT_EQ(Selected(), std::vector<int32_t>{1});
    EXPECT_TRUE(heard.records.empty());
    // Without the list view's rows nothing is drawn or hit.
    list->rowHeight = 0;
    EXPECT_FALSE(Click(50, 25));
}

TEST_F(ZoneListWindow, FontsAndPicturesAreHeldOncePerReferenceWhileAttached)
{
    const std::vector<int32_t> before = Users();
    OpenList();
    EXPECT_EQ(Users(), (std::vector<int32_t>{before[0] + 1, before[1] + 1, before[2] + 1, before[3] + 1}));
    // A second attach without a detach takes nothing more.
    list->Attach(form.get());
    EXPECT_EQ(Users(), (std::vector<int32_t>{before[0] + 1, before[1] + 1, before[2] + 1, before[3] + 1}));
    // Detach gives everything back; the ids stay for the next attach.
    list->Detach();
    EXPECT_EQ(Users(), before);
    EXPECT_EQ(list->GetOwner(), nullptr);
    EXPECT_EQ(list->captionFont.id, EditorTesting::GlyphFont);
    list->Attach(form.get());
    EXPECT_EQ(Users(), (std::vector<int32_t>{before[0] + 1, before[1] + 1, before[2] + 1, before[3] + 1}));
    EXPECT_NE(list->openGroupPicture.object, nullptr);
    // New ids while attached: the old objects go back, the new are taken.
    list->SetResourceIds(SecondFont, SecondFont, OpenMark, OpenMark);
    EXPECT_EQ(Users(), (std::vector<int32_t>{before[0], before[1] + 2, before[2], before[3] + 2}));
    list->Detach();
    EXPECT_EQ(Users(), before);
    list->Attach(form.get());
}

TEST_F(ZoneListWindow, EmptyIdsAndMissingResourcesHoldNothing)
{
    OpenList();
    list->Detach();
    const std::vector<int32_t> before = Users();
    // Id 0 names nothing; 4242 is no picture of the library.
    list->SetResourceIds(0, SecondFont, 4242, OpenMark);
    list->Attach(form.get());
    EXPECT_EQ(list->captionFont.object, nullptr);
    EXPECT_EQ(list->closedGroupPicture.object, nullptr);
    EXPECT_EQ(UsersOf(resources.Pictures(), 4242), 0);
    EXPECT_EQ(Users(), (std::vector<int32_t>{before[0], before[1] + 1, before[2], before[3] + 1}));
    // Once the library can give it, the next attach takes it.
    resources.Pictures().Define(4242, LookTesting::Drawn(9, 9, ClosedPixel));
    list->Attach(form.get());
    EXPECT_NE(list->closedGroupPicture.object, nullptr);
    EXPECT_EQ(UsersOf(resources.Pictures(), 4242), 1);
    list->Detach();
    EXPECT_EQ(UsersOf(resources.Pictures(), 4242), 0);
    EXPECT_EQ(Users(), before);

    // A form without resources: the owner alone.
    OV::VGX::Form bare;
    ZoneList* loose = MakeList();
    loose->SetResourceIds(EditorTesting::GlyphFont, SecondFont, ClosedMark, OpenMark);
    loose->Attach(&bare);
    EXPECT_EQ(loose->GetOwner(), &bare);
    EXPECT_EQ(loose->captionFont.object, nullptr);
    loose->Detach();
    EXPECT_EQ(loose->GetOwner(), nullptr);
    EXPECT_EQ(Users(), before);
    delete loose;
    list->Attach(form.get());
}

// The list's clicks (a group's mark, a zone's row, a range) edit program 1
// of slot 0 while a load on another thread (a script's, on the worker)
// fills it with a group of two zones and frees it again: each click takes
// its turn with the load and finds the instrument whole or not at all.
class ZoneListThreads : public ZoneListWindow {};

TEST_F(ZoneListThreads, ClicksAndALoadOfTheirInstrumentTakeTurns)
{
    OpenList();
    address = 1;
    // Rows: the group's mark, then its zones 13 pixels apart.
    const struct {
        int32_t x, y;
        uint32_t modifiers;
    } clicks[] = {{3, 5, 0}, {40, 18, 0}, {40, 31, Shift}, {40, 18, Ctrl}};
    const int32_t made = rack_load_loop::TurnsWhileLoading(
        *engine,
        [&](int32_t turn) {
            const auto& c = clicks[turn % 4];
            Click(c.x, c.y, c.modifiers);
        },
        [](Instrument& loaded) {
            loaded.EnsureGroup();
            loaded.AddZone(0);
            loaded.AddZone(0);
        });
    EXPECT_GT(made, 0);
    EXPECT_TRUE(engine->rack.GetSlot(0)->usedPrograms.empty());
}

} // namespace ZoneListTesting
