// The mapping editor's Edit menu: its items in order; the chosen item found
// in the group menu, the batch tools or the menu itself; cut, copy, paste
// and delete with their undo steps; zones moved to new, existing and their
// own groups, a refused move leaving its zone; cross-fades and root keys of
// the selected zones; the map's preferences with their check marks and the
// map redrawn with the names; and a zone selection hiding the forms'
// selection frames.
#include "VantrelUI/forms/GuiContext.h"
#include "engine/core/Engine.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "tests/VantrelUI/panels/MapEditorTesting.h"
#include "tests/platform/registry/TemporarySettings.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using MapEditorTesting::MapEditorWindow;

class MapEditorCommandsTest : public MapEditorWindow {
protected:
    void SetUp() override
    {
        MapEditorWindow::SetUp();
        if (HasFatalFailure())
            return;
        ShowEditor();
    }
    // The user's choice of the item of the id in the menu, as the open
    // menu tree makes it: every other selection of the tree cleared first.
    void Choose(OV::VGX::PopupMenu* holder, int32_t id)
    {
        ASSERT_NE(holder, nullptr);
        OV::VGX::PopupMenu& root = *editor->GetEditMenu();
        root.SelectItemById(-1000);
        const int32_t index = holder->FindItemById(id);
        ASSERT_GE(index, 0) << id;
        context->Lock();
        ASSERT_TRUE(root.Choose(holder, index, 0, nullptr));
        context->Unlock();
    }
    void Run(int32_t id)
    {
        context->Lock();
        editor->RunEditCommand(id);
        context->Unlock();
    }
    void StartUndo()
    {
        engine->ResetUndoHistory(Address);
        owner = engine->GetUndoOwner();
        ASSERT_TRUE(GetUndoHistory().HasHistory(owner, Address));
    }
    // The actions of the undo steps recorded since StartUndo.
    std::vector<int32_t> UndoActions() const
    {
        std::vector<int32_t> actions;
        for (int32_t i = 0; i < GetUndoHistory().GetStepCount(owner, Address); ++i)
            actions.push_back(GetUndoHistory().GetStep(owner, Address, i)->action);
        return actions;
    }
    void Select(std::initializer_list<int32_t> zones)
    {
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z)
            ZoneOf(z).selected = 0;
        for (int32_t z : zones)
            ZoneOf(z).selected = 1;
        instrument->masterZoneIdx = zones.size() > 0 ? *zones.begin() : -1;
    }
    std::vector<int32_t> GroupsOfZones() const
    {
        std::vector<int32_t> groups;
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z)
            groups.push_back(instrument->GetZone(z)->groupIndex);
        return groups;
    }
    uint32_t Flags(int32_t id) const
    {
        const OV::VGX::PopupMenu& menu = *editor->GetEditMenu();
        return menu.GetItemFlags(menu.FindItemById(id));
    }

    uint32_t owner = 0;
};

TEST_F(MapEditorCommandsTest, TheChosenItemIsFoundInTheGroupMenuTheBatchToolsOrTheMenuItself)
{
    const int32_t a = AddZone(60, 65, 1, 127, 0);
    const int32_t b = AddZone(70, 80, 1, 127, 0);
    AddZone(90, 99, 1, 127, 1);
    Refresh();
    StartUndo();

    Choose(editor->GetEditMenu(), 4);
    EXPECT_TRUE(ZoneOf(a).selected && ZoneOf(b).selected && ZoneOf(2).selected) << "select all zones";

    Select({a, b});
    Choose(editor->GetBatchToolsMenu(), 17);
    EXPECT_EQ(ZoneOf(a).rootKey, 62);
    EXPECT_EQ(ZoneOf(b).rootKey, 75);

    // The group menu's ids are group indices: group 1's item has id 1,
    // which in the menu itself would be "copy".
    Refresh();
    Choose(editor->GetExistingGroupMenu(), 1);
    EXPECT_EQ(GroupsOfZones(), (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(UndoActions(), (std::vector<int32_t>{13, 18}));

    Choose(editor->GetEditMenu(), 5);
    EXPECT_FALSE(ZoneOf(a).selected || ZoneOf(b).selected || ZoneOf(2).selected) << "deselect all zones";
    // A menu of commands: the button keeps its caption.
    EXPECT_EQ(dynamic_cast<OV::VGX::ButtonMenu*>(editor->FindControl(MapEditorModule::EditMenu))->item.GetText(),
              "Edit");
}

TEST_F(MapEditorCommandsTest, CutCopyPasteAndDeleteRecordTheirSteps)
{
    // Copies and cuts go through the clipboard folder, which every process
    // of the user shares: this test's stays in its own scratch folder.
    const testing_support::ScopedEnvironment clipboardFolder{"XDG_RUNTIME_DIR", scratch.Path().c_str()};
    const int32_t a = AddZone(10, 20);
    AddZone(30, 40);
    AddZone(50, 60);
    StartUndo();

    Select({a});
    Run(1);
    EXPECT_EQ(instrument->GetZoneCount(), 3) << "copy keeps the zones";
    EXPECT_TRUE(UndoActions().empty());

    Select({});
    Run(3);
    EXPECT_EQ(instrument->GetZoneCount(), 3);
    EXPECT_TRUE(UndoActions().empty()) << "delete without a selected zone does nothing at all";

    Select({1, 2});
    Run(0);
    ASSERT_EQ(instrument->GetZoneCount(), 1);
    EXPECT_EQ(ZoneOf(0).lowKey, 10);
    EXPECT_EQ(UndoActions(), (std::vector<int32_t>{14}));

    // The cut zones come back into the edited group.
    instrument->AddGroup(-1);
    instrument->activeGroupIdx = 1;
    Run(2);
    ASSERT_EQ(instrument->GetZoneCount(), 3);
    EXPECT_EQ(ZoneOf(1).lowKey, 30);
    EXPECT_EQ(ZoneOf(2).lowKey, 50);
    EXPECT_EQ(ZoneOf(1).groupIndex, 1);
    EXPECT_EQ(ZoneOf(2).groupIndex, 1);
    EXPECT_EQ(UndoActions(), (std::vector<int32_t>{14, 15}));

    Select({0});
    Run(3);
    EXPECT_EQ(instrument->GetZoneCount(), 2);
    EXPECT_EQ(UndoActions(), (std::vector<int32_t>{14, 15, 14}));
}

TEST_F(MapEditorCommandsTest, ZonesMoveToANewGroupEvenlyWithoutASelection)
{
    AddZone(10, 20);
    AddZone(30, 40);
    AddZone(50, 60);
    StartUndo();

    Select({0, 2});
    Run(6);
    ASSERT_EQ(instrument->GetGroupCount(), 2);
    EXPECT_EQ(GroupsOfZones(), (std::vector<int32_t>{1, 0, 1}));
    EXPECT_EQ(instrument->groupZoneIndex, (std::vector<int32_t>{100000, 1, 100001, 0, 2}));

    // Without a selected zone the group is still added and the step kept.
    Select({});
    Run(7);
    EXPECT_EQ(instrument->GetGroupCount(), 3);
    EXPECT_EQ(GroupsOfZones(), (std::vector<int32_t>{1, 0, 1}));
    EXPECT_EQ(UndoActions(), (std::vector<int32_t>{18, 18}));
}

// Three selected zones of a group of five (zones 0 to 2) each get a new
// group; of the whole group of three (zones 5 to 7) the first two do and
// the last stays, now alone. The new groups are empty ones or copies of
// the edited group.
class OwnGroupsTest : public MapEditorCommandsTest {
protected:
    void Check(int32_t command, const char* newName)
    {
        for (int32_t i = 0; i < 8; ++i)
            AddZone(10 * i, 10 * i + 5, 1, 127, i < 5 ? 0 : 1);
        instrument->groups[0]->name = String("Lead");
        instrument->activeGroupIdx = 0;
        Select({0, 1, 2, 5, 6, 7});
        StartUndo();
        Run(command);
        EXPECT_EQ(GroupsOfZones(), (std::vector<int32_t>{2, 3, 4, 0, 0, 5, 6, 1}));
        ASSERT_EQ(instrument->GetGroupCount(), 7);
        for (int32_t g = 2; g < 7; ++g)
            EXPECT_STREQ(instrument->groups[size_t(g)]->name.Text(), newName) << g;
        EXPECT_EQ(instrument->groups[1]->zoneCount, 1);
        // The zone list's index shows each zone under its new group.
        EXPECT_EQ(instrument->groupZoneIndex, (std::vector<int32_t>{100000, 3, 4, 100001, 7, 100002, 0, 100003, 1,
                                                                    100004, 2, 100005, 5, 100006, 6}));
        EXPECT_EQ(UndoActions(), (std::vector<int32_t>{18}));
    }
};

TEST_F(OwnGroupsTest, EmptyGroups) { Check(9, "empty group"); }

TEST_F(OwnGroupsTest, CloneGroups) { Check(10, "Lead #1"); }

TEST_F(MapEditorCommandsTest, TheExistingGroupCommandMovesOnlyToAChosenGroup)
{
    AddZone(10, 20, 1, 127, 0);
    AddZone(30, 40, 1, 127, 0);
    AddZone(50, 60, 1, 127, 1);
    Refresh();
    Select({0, 1});
    StartUndo();
    // No chosen group: nothing moves, the step is recorded all the same.
    editor->GetEditMenu()->SelectItemById(-1000);
    Run(8);
    EXPECT_EQ(GroupsOfZones(), (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(UndoActions(), (std::vector<int32_t>{18}));

    Choose(editor->GetExistingGroupMenu(), 1);
    EXPECT_EQ(GroupsOfZones(), (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(instrument->groupZoneIndex, (std::vector<int32_t>{100000, 100001, 0, 1, 2}));
    EXPECT_EQ(UndoActions(), (std::vector<int32_t>{18, 18}));
}

// A move the target group refuses (it plays another channel count) leaves
// that zone where it was; the zones after it still move.
TEST_F(MapEditorCommandsTest, AZoneTheTargetGroupRefusesStaysAndTheNextOneMoves)
{
    AddZone(10, 20, 1, 127, 0);
    AddZone(30, 40, 1, 127, 1);
    instrument->AddGroup(-1);
    instrument->groups[0]->channelCount = 1;
    instrument->groups[1]->channelCount = 2;
    instrument->groups[2]->channelCount = 2;
    Refresh();
    Select({0, 1});
    StartUndo();
    Choose(editor->GetExistingGroupMenu(), 2);
    EXPECT_EQ(GroupsOfZones(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(UndoActions(), (std::vector<int32_t>{18}));
}

TEST_F(MapEditorCommandsTest, RootKeysMoveToALowerCentreOrUpperBorder)
{
    struct Case {
        int32_t command, low, high, root;
    };
    const Case cases[] = {
        {16, 60, 65, 60}, {17, 60, 65, 62}, {18, 60, 65, 65},
        {16, 60, 60, 60}, {17, 60, 60, 60}, {18, 60, 60, 60},
        {17, 0, 127, 63},
    };
    const int32_t z = AddZone(0, 0);
    const int32_t other = AddZone(0, 0);
    ZoneOf(other).rootKey = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << ": " << c.low << ".." << c.high);
        ZoneOf(z).lowKey = int16_t(c.low);
        ZoneOf(z).highKey = int16_t(c.high);
        ZoneOf(z).rootKey = 30;
        Select({z});
        StartUndo();
        Run(c.command);
        EXPECT_EQ(ZoneOf(z).rootKey, c.root);
        EXPECT_EQ(ZoneOf(other).rootKey, 40) << "not selected";
        EXPECT_EQ(UndoActions(), (std::vector<int32_t>{13}));
    }
}

TEST_F(MapEditorCommandsTest, CrossfadesAreAppliedAndRemovedOnTheChosenAxis)
{
    // Overlapping on keys 50..60 and on velocities 60..80.
    const int32_t a = AddZone(40, 60, 1, 80);
    const int32_t b = AddZone(50, 70, 60, 127);
    Select({a, b});
    StartUndo();
    Run(12);
    EXPECT_GT(ZoneOf(a).fadeHighKey, 0);
    EXPECT_GT(ZoneOf(b).fadeLowKey, 0);
    EXPECT_EQ(ZoneOf(a).fadeHighVelo, 0) << "the key axis only";
    Run(13);
    EXPECT_GT(ZoneOf(a).fadeHighVelo, 0);
    EXPECT_GT(ZoneOf(b).fadeLowVelo, 0);

    Select({a});
    Run(14);
    EXPECT_EQ(ZoneOf(a).fadeLowKey, 0);
    EXPECT_EQ(ZoneOf(a).fadeHighKey, 0);
    EXPECT_GT(ZoneOf(a).fadeHighVelo, 0) << "the velocity fades stay";
    EXPECT_GT(ZoneOf(b).fadeLowKey, 0) << "not selected";
    Run(15);
    EXPECT_EQ(ZoneOf(a).fadeHighVelo, 0);
    EXPECT_EQ(UndoActions(), (std::vector<int32_t>{13, 13, 13, 13}));
}

TEST_F(MapEditorCommandsTest, ThePreferenceItemsToggleTheirMarksAndTheMapModeHasOne)
{
    // The fixture starts with names off and automatic root keys on.
    Choose(editor->GetEditMenu(), 19);
    EXPECT_TRUE(GetPreferences().showSampleNames);
    EXPECT_EQ(Flags(19), 1u);
    Choose(editor->GetEditMenu(), 19);
    EXPECT_FALSE(GetPreferences().showSampleNames);
    EXPECT_EQ(Flags(19), 2u);
    Choose(editor->GetEditMenu(), 20);
    EXPECT_FALSE(GetPreferences().autoMoveRootKey);
    EXPECT_EQ(Flags(20), 2u);

    for (int32_t chosen = 21; chosen <= 25; ++chosen) {
        SCOPED_TRACE(chosen);
        Choose(editor->GetEditMenu(), chosen);
        EXPECT_EQ(GetPreferences().mapEditMapMode, chosen - 21);
        for (int32_t id = 21; id <= 25; ++id)
            EXPECT_EQ(Flags(id), id == chosen ? 1u : 2u) << id;
    }
}

TEST_F(MapEditorCommandsTest, TheMenuListsItsItemsInOrderWithTheirIds)
{
    const struct {
        const char* text; // "": a separator
        int32_t id;
    } items[] = {
        {"cut zone(s)   ", 0},
        {"copy zone(s)   ", 1},
        {"paste zone(s)   ", 2},
        {"delete zone(s)   ", 3},
        {"", 0},
        {"select all zones   ", 4},
        {"deselect all zones   ", 5},
        {"", 0},
        {"move zone(s) to new empty group   ", 6},
        {"move zone(s) to new clone group   ", 7},
        {"move to existing group   ", 8},
        {"move each zone to its own group (empty)   ", 9},
        {"move each zone to its own group (clone)   ", 10},
        {"", 0},
        {"batch tools   ", 11},
        {"", 0},
        {"auto move root key   ", 20},
        {"show sample names   ", 19},
        {"map mode: chromatic   ", 21},
        {"map mode: white keys only   ", 22},
        {"map mode: black keys only   ", 23},
        {"map mode: snap to white keys   ", 24},
        {"map mode: snap to black keys   ", 25},
    };
    const OV::VGX::PopupMenu& menu = *editor->GetEditMenu();
    ASSERT_EQ(menu.GetItemCount(), std::size(items));
    for (size_t i = 0; i < std::size(items); ++i) {
        const OV::VGX::PopupMenuItem& item = *menu.GetItem(int32_t(i));
        EXPECT_EQ(item.text, items[i].text) << i;
        if (*items[i].text != 0) {
            EXPECT_EQ(item.id, items[i].id) << i;
        }
    }
}

// Turning the names on shows them on the map at the next paint, without
// any other change to the zones.
TEST_F(MapEditorCommandsTest, ShowingSampleNamesRedrawsTheMapAtOnce)
{
    AddZone(0, 127);
    Refresh();
    window->GetManager()->Update(nullptr);
    Ticks(1);
    const OV::UIA::Rect area = editor->GetMapArea()->GetRect();
    auto mapPixels = [&] {
        std::vector<uint32_t> pixels;
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x)
                pixels.push_back(Pixel(x, y));
        return pixels;
    };
    const std::vector<uint32_t> without = mapPixels();
    ASSERT_EQ(editor->GetMapArea()->dirtyMask, 0u);
    Choose(editor->GetEditMenu(), 19);
    EXPECT_NE(editor->GetMapArea()->dirtyMask, 0u) << "the map waits for no other change";
    window->GetManager()->Update(nullptr);
    Ticks(1);
    EXPECT_NE(mapPixels(), without);
}

TEST_F(MapEditorCommandsTest, IdsWithoutACommandChangeNothing)
{
    const int32_t z = AddZone(60, 65);
    Select({z});
    StartUndo();
    for (int32_t id : {-1, 11, 26, 1000}) {
        Run(id);
        EXPECT_EQ(instrument->GetZoneCount(), 1) << id;
        EXPECT_EQ(instrument->GetGroupCount(), 1) << id;
    }
    EXPECT_TRUE(UndoActions().empty());
    EXPECT_EQ(GetPreferences().mapEditMapMode, 0);
}

TEST_F(MapEditorCommandsTest, AZoneSelectionOrDropHidesTheFormsSelectionFrames)
{
    for (int32_t code : {ZoneMap::CodeSelection, ZoneMap::CodeDropped}) {
        SCOPED_TRACE(code);
        context->Lock();
        editor->EnableSelectionFrame(true);
        editor->UpdateSelection(true);
        ASSERT_TRUE(editor->IsSelectionFrameShown());
        MapEditorModule::OnZoneMapEvent(ZoneMapNotification{100001, nullptr, code, 0, 0}, editor);
        context->Unlock();
        EXPECT_FALSE(editor->IsSelectionFrameShown());
    }
    // A drag on the map leaves them as they are.
    context->Lock();
    editor->UpdateSelection(true);
    MapEditorModule::OnZoneMapEvent(ZoneMapNotification{100001, nullptr, ZoneMap::CodeDragged, 0, 0}, editor);
    context->Unlock();
    EXPECT_TRUE(editor->IsSelectionFrameShown());
}
