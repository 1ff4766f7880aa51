// The group editor panel: its height with the start-criteria rows, the group
// chooser, the voice group menu and the settings of the chosen voice group,
// "Edit All Groups", group solo, creating, deleting and pasting groups, the
// keys of the selected panel and following played notes.
#include "tests/VantrelUI/panels/GroupEditorTesting.h"

#include "engine/model/Zone.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/formats/UndoFolderScope.h"
#include "tests/platform/registry/TemporarySettings.h"
#include "tests/support/ExternalTools.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "uia/src/windows/KeyCodes.h"

namespace GroupEditorTesting {

using Id = GroupEditorModule::ControlId;

// With the options closed the panel is 137 high, however many rows are in use. Open, it shows the
// used rows plus one free row, four at most: one row gives 164 and each further row adds 26, so
// two used rows show three and give 164 + 2 * 26 = 216.
TEST_F(GroupEditor, TheHeightFollowsTheStartOptionsAndTheUsedRows)
{
    MakeGroups(1);
    ShowEditor();
    // The edit view's host of the panel grows and shrinks with it.
    OV::VGX::LabelControl host;
    // The starting height of 220 matches none of the cases, so the first one already has to resize
    // the host.
    host.SetRect({0, 103, 633, 323});
    editor->hostControl = &host;
    struct Case {
        bool options;
        int32_t used;
        int32_t height;
        int32_t rowsShown;
    };
    for (Case c : {Case{false, 4, 137, 0}, Case{true, 0, 164, 1}, Case{true, 1, 190, 2}, Case{true, 2, 216, 3},
                   Case{true, 3, 242, 4}, Case{true, 4, 242, 4}}) {
        SCOPED_TRACE(std::to_string(c.options) + " " + std::to_string(c.used));
        // Rows fill from the top: a mode of 1 marks a row as used and 0 as free.
        for (int32_t r = 0; r < 4; ++r)
            Criterion(r).mode = r < c.used ? 1 : 0;
        Click(editor.get(), Id::StartOptionsSwitch, c.options ? 1 : 0);
        Deliver();
        EXPECT_EQ(editor->GetSize().height, c.height);
        // Just the bottom edge may move; a height of 190 puts it at 293.
        EXPECT_EQ(host.GetRect(), (OV::UIA::Rect{0, 103, 633, 103 + c.height}));
        for (int32_t r = 0; r < 4; ++r) {
            EXPECT_EQ(editor->GetRowHost(r)->IsVisible(), r < c.rowsShown) << r;
            EXPECT_EQ(editor->GetRowHost(r)->IsEnabled(), r < c.rowsShown) << r;
        }
        if (c.options) {
            EXPECT_EQ(editor->FindControl(Id::BottomSeparator)->GetRect().bottom, c.height);
        }
    }
    // The host is a local of this test while the editor belongs to the fixture, so the pointer has
    // to go before the host does.
    editor->hostControl = nullptr;
}

TEST_F(GroupEditor, TheChooserNamesEveryGroupAndChoosingMovesNoEditMarks)
{
    MakeGroups(12);
    instrument->activeGroupIdx = 0;
    for (Group* group : instrument->groups)
        group->selectedForEdit = 0;
    // The edit mark sits on the first group alone, so a choice that moved it would show on both
    // G(0) and G(4).
    G(0)->selectedForEdit = 1;
    ShowEditor();
    std::vector<Item> items = Items(editor.get(), Id::GroupChooser);
    ASSERT_EQ(items.size(), 12u);
    // An item holds its text in the list, the text the button shows once it is chosen, and its id.
    // The id is the group's index from 0, while the names and the button count from 1.
    EXPECT_EQ(items[0], (Item{"g1", "group 1 / 12", 0}));
    EXPECT_EQ(items[11], (Item{"g12", "group 12 / 12", 11}));
    EXPECT_EQ(ButtonText(editor.get(), Id::GroupChooser), "group 1 / 12");
    Choose(editor.get(), Id::GroupChooser, 4);
    EXPECT_EQ(instrument->activeGroupIdx, 4);
    EXPECT_EQ(G(0)->selectedForEdit, 1);
    EXPECT_EQ(G(4)->selectedForEdit, 0);
    // The index changes within the choice itself; the button's text is checked after delivery.
    Deliver();
    EXPECT_EQ(ButtonText(editor.get(), Id::GroupChooser), "group 5 / 12");
}

TEST_F(GroupEditor, EditAllGroupsMarksEveryGroupOrOnlyTheEditedOne)
{
    MakeGroups(3);
    // The edited group is the middle one, so switching off must clear marks on both sides of it
    // and keep its own.
    instrument->activeGroupIdx = 1;
    ShowEditor();
    Click(editor.get(), Id::EditAllSwitch, 1);
    Deliver();
    for (Group* group : instrument->groups)
        EXPECT_EQ(group->selectedForEdit, 1);
    auto* all = In<OV::VGX::SwitchControl>(editor.get(), Id::EditAllSwitch);
    EXPECT_EQ(all->GetState(), 1u);
    // The switch shows its state by font as well: 26 while on, 15 while off.
    EXPECT_EQ(all->item.GetFontId(), 26);
    Click(editor.get(), Id::EditAllSwitch, 0);
    Deliver();
    EXPECT_EQ(G(0)->selectedForEdit, 0);
    EXPECT_EQ(G(1)->selectedForEdit, 1);
    EXPECT_EQ(G(2)->selectedForEdit, 0);
    EXPECT_EQ(all->GetState(), 0u);
    EXPECT_EQ(all->item.GetFontId(), 15);

    Click(editor.get(), Id::SoloSwitch, 1);
    EXPECT_TRUE(instrument->playSelectedGroupsOnly);
}

TEST_F(GroupEditor, TheVoiceGroupMenuAndItsSettings)
{
    MakeGroups(1);
    // A name appears in the list entry but not on the button, which shows the number alone.
    instrument->GetVoiceGroup(7)->name = String("hats");
    ShowEditor();
    std::vector<Item> items = Items(editor.get(), Id::VoiceGroupMenu);
    // The entry for none, with id -1, takes the place of number 0, so 1 to 63 sit at the position
    // equal to their number. Neither 0 nor 64 can be chosen.
    ASSERT_EQ(items.size(), 64u);
    EXPECT_EQ(items[0], (Item{"<no voicegroup>", "voice grp. <off>", -1}));
    EXPECT_EQ(items[5], (Item{"v05", "voice grp. v05", 5}));
    EXPECT_EQ(items[7], (Item{"v07: hats", "voice grp. v07", 7}));
    EXPECT_EQ(items[63], (Item{"v63", "voice grp. v63", 63}));

    struct Case {
        int32_t stored;
        const char* button;
        bool settings;
    };
    // Numbers the menu does not offer show as none and write nothing.
    for (Case c : {Case{-1, "voice grp. <off>", false}, Case{5, "voice grp. v05", true}, Case{0, nullptr, false},
                   Case{64, nullptr, false}}) {
        SCOPED_TRACE(c.stored);
        G(0)->voiceGroup = c.stored;
        // For a number the menu does not offer, the button keeps its earlier text. The cases 0 and
        // 64 follow 5, so it still reads "voice grp. v05" while the settings below it show none.
        const std::string before = ButtonText(editor.get(), Id::VoiceGroupMenu);
        editor->Refresh();
        EXPECT_EQ(ButtonText(editor.get(), Id::VoiceGroupMenu), c.button != nullptr ? c.button : before);
        // The comparison works both ways: the placeholder must appear without settings and must be
        // absent with them.
        for (int32_t id : {Id::VoicesField, Id::FadeTimeField})
            EXPECT_EQ(FieldText(editor.get(), id) == "???", !c.settings) << id;
        for (int32_t id : {Id::KillModeMenu, Id::PreferReleasedMenu, Id::ExclusionMenu}) {
            EXPECT_EQ(In<OV::VGX::ButtonMenu>(editor.get(), id)->IsEnabled(), c.settings) << id;
            if (!c.settings) {
                EXPECT_EQ(ButtonText(editor.get(), id), "-") << id;
            }
        }
        if (!c.settings) {
            // Voice group 5 is the last one the panel showed before the cases 0 and 64, so input
            // written to a stale choice would land there. The record is copied because the pointer
            // leads to the live one.
            const VoiceGroup kept = *instrument->GetVoiceGroup(5);
            Type(editor.get(), Id::VoicesField, 9);
            Choose(editor.get(), Id::ExclusionMenu, 2);
            EXPECT_EQ(instrument->GetVoiceGroup(5)->maxNumVoices, kept.maxNumVoices);
            EXPECT_EQ(instrument->GetVoiceGroup(5)->exclusionGroup, kept.exclusionGroup);
        }
    }
}

TEST_F(GroupEditor, VoiceGroupSettingsWriteTheWholeRecordBack)
{
    MakeGroups(1);
    ShowEditor();
    Choose(editor.get(), Id::VoiceGroupMenu, 3);
    EXPECT_EQ(G(0)->voiceGroup, 3);
    EXPECT_EQ(ButtonText(editor.get(), Id::VoiceGroupMenu), "voice grp. v03");
    // The name is set after the panel has taken up voice group 3. Writing back a copy read earlier
    // would lose it, so it must survive each of the edits below.
    instrument->GetVoiceGroup(3)->name = String("kept");
    Type(editor.get(), Id::VoicesField, 12);
    Type(editor.get(), Id::FadeTimeField, 250);
    Choose(editor.get(), Id::KillModeMenu, 3);
    Choose(editor.get(), Id::PreferReleasedMenu, 0);
    // The item made for 3 stands for exclusion group 2.
    EXPECT_EQ(Items(editor.get(), Id::ExclusionMenu)[3], (Item{"3  ", "3", 2}));
    Choose(editor.get(), Id::ExclusionMenu, 2);
    // The record is looked up once, and the later switch to -1 is read through the same pointer.
    const VoiceGroup* record = instrument->GetVoiceGroup(3);
    EXPECT_EQ(record->maxNumVoices, 12);
    EXPECT_EQ(record->msFadeTime, 250);
    EXPECT_EQ(record->mode, 3);
    EXPECT_FALSE(record->preferReleased);
    EXPECT_EQ(record->exclusionGroup, 2);
    EXPECT_STREQ(record->name.Text(), "kept");
    Choose(editor.get(), Id::ExclusionMenu, -1);
    EXPECT_EQ(record->exclusionGroup, -1);
    // Reading the record afresh must give the same values back: 12 voices, kill mode 3 as
    // "highest" and exclusion group -1 as "off".
    editor->Refresh();
    EXPECT_EQ(FieldText(editor.get(), Id::VoicesField), "12");
    EXPECT_EQ(ButtonText(editor.get(), Id::KillModeMenu), "highest");
    EXPECT_EQ(ButtonText(editor.get(), Id::ExclusionMenu), "off");
}

// Adds key presses and a private clipboard folder to the editor fixture, for tests that create,
// copy, cut, paste or delete groups.
class GroupCommands : public GroupEditor {
protected:
    // Sends a key press straight to the panel and returns whether the panel took it. The key's
    // number and the modifier flags share one value.
    bool Key(int32_t number, uint32_t modifiers)
    {
        OV::UIA::KeyEvent key{};
        key.keyCode = uint32_t(number) | modifiers;
        key.firstPress = 1;
        return editor->OnEvent(OV::UIA::EventKeyDown, &key);
    }

    // Declared ahead of the environment override, which is initialised from its path; members are
    // built in this order and destroyed in reverse.
    ScratchFolder scratch;
    // Copies and cuts go through the clipboard folder, which every process
    // of the user shares: tests running beside each other would paste each
    // other's groups.
    testing_support::ScopedEnvironment clipboardFolder{"XDG_RUNTIME_DIR", scratch.Path().c_str()};
};

TEST_F(GroupCommands, CreateEmptyGroupAppendsAGroup)
{
    MakeGroups(1);
    ShowEditor();
    Click(editor.get(), Id::CreateGroupSwitch, 1);
    // The group exists as soon as the click returns; the list and the chooser are checked after
    // delivery.
    EXPECT_EQ(instrument->GetGroupCount(), 2);
    Deliver();
    EXPECT_EQ(List()->GetCellCount(), 2u);
    EXPECT_EQ(Items(editor.get(), Id::GroupChooser).size(), 2u);
}

TEST_F(GroupCommands, KeysActOnlyWhileThePanelIsSelectedAndCtrlVPastesWithoutSamples)
{
    MakeGroups(2);
    // The sample gives the copied group a zone. Without one, pasting with and without samples
    // would leave the same zone count.
    WriteTestWav(scratch / "pad.wav", 44100, 1, std::vector<int16_t>(400, 1000));
    ASSERT_GE(engine->AddSampleZone(Address, NativePath(scratch / "pad.wav"), 1, true), 0);
    instrument->activeGroupIdx = 1;
    ShowEditor();
    // The same key is sent before and after selecting the panel, so the selection alone decides
    // the result.
    EXPECT_FALSE(Key('C', OV::UIA::CtrlFlag)) << "not selected";
    editor->SetSelected(true);
    ASSERT_TRUE(editor->IsSelected());
    EXPECT_TRUE(Key('C', OV::UIA::CtrlFlag));
    EXPECT_FALSE(Key('V', 0)) << "without Ctrl";
    EXPECT_TRUE(Key('V', OV::UIA::CtrlFlag));
    ASSERT_EQ(instrument->GetGroupCount(), 3);
    EXPECT_EQ(instrument->GetZoneCount(), 1) << "pasted without its zone";
    // List positions and ids differ here: the two paste entries are at positions 5 and 6 but are
    // chosen by the ids 4 and 5.
    EXPECT_EQ(Items(editor.get(), Id::GroupMenu).size(), 7u);
    EXPECT_EQ(Items(editor.get(), Id::GroupMenu)[5].text, "paste group(s) with samples   ");
    EXPECT_EQ(Items(editor.get(), Id::GroupMenu)[6].text, "paste group(s) w/o samples   ");
    // The second paste uses the same copy as the first, so a paste without samples must not strip
    // the zones from the clipboard.
    Choose(editor.get(), Id::GroupMenu, 4);
    EXPECT_EQ(instrument->GetGroupCount(), 4);
    EXPECT_EQ(instrument->GetZoneCount(), 2) << "pasted with its zone";
}

TEST_F(GroupCommands, PurgeRemovesEmptyGroups)
{
    MakeGroups(3);
    // The zone goes into the first group; the other two stay empty and are purged.
    instrument->AddZone(0);
    ShowEditor();
    Choose(editor.get(), Id::GroupMenu, 1);
    EXPECT_EQ(instrument->GetGroupCount(), 1);
    Deliver();
    EXPECT_EQ(List()->GetCellCount(), 1u);
}

TEST_F(GroupCommands, DeleteRemovesTheMarkedGroupsAndTheEditedOne)
{
    MakeGroups(5);
    instrument->activeGroupIdx = 3;
    // The mark is on g2 and the edited group is g4, so deleting takes both and leaves g1, g3 and
    // g5.
    G(1)->selectedInGroupEditor = 1;
    ShowEditor();
    Choose(editor.get(), Id::GroupMenu, 0);
    ASSERT_EQ(instrument->GetGroupCount(), 3);
    EXPECT_STREQ(G(0)->name.Text(), "g1");
    EXPECT_STREQ(G(1)->name.Text(), "g3");
    EXPECT_STREQ(G(2)->name.Text(), "g5");
    Deliver();
    EXPECT_EQ(List()->GetCellCount(), 3u);
    EXPECT_EQ(Items(editor.get(), Id::GroupChooser).size(), 3u);
}

TEST_F(GroupCommands, ADeclinedDeleteOfGroupsWithZonesKeepsThemButStillRecordsAndRefreshes)
{
    std::filesystem::create_directories(scratch / "install");
    UndoFolderScope undo(scratch / "install");
    // Static so that the lambda can count without a capture. It is set to 0 separately because the
    // initialiser runs once per process, even when the test is repeated.
    static int asked = 0;
    asked = 0;
    OV::GP::SetMessagePresenter([](const char*, const char*, const int*, int, int, int) {
        ++asked;
        return int(OV::GP::AnswerCancel);
    });
    MakeGroups(3);
    // The zone in the edited group is what makes deleting ask first; the answer given is to
    // cancel.
    instrument->AddZone(1);
    instrument->activeGroupIdx = 1;
    ShowEditor();
    // Emptied here so that the one step found later can come from the declined delete alone.
    engine->ResetUndoHistory(Address);
    // Renamed without telling the panel: the chooser can show the new name only if the command
    // refreshes although it deleted nothing.
    instrument->GetGroup(0)->name = String("renamed meanwhile");
    Choose(editor.get(), Id::GroupMenu, 0);
    // Taken out before the checks, since a failing assertion would leave the test with the
    // presenter still installed.
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(instrument->GetGroupCount(), 3);
    const uint32_t owner = engine->GetUndoOwner();
    ASSERT_EQ(GetUndoHistory().GetStepCount(owner, Address), 1);
    EXPECT_EQ(GetUndoHistory().GetStep(owner, Address, 0)->action, 16);
    Deliver();
    EXPECT_EQ(Items(editor.get(), Id::GroupChooser)[0].text, "renamed meanwhile") << "refreshed";
    // The engine goes before the history is cleared, the panel before it.
    window->GetManager()->RemoveAllForms();
    // Released within the test body because the undo scope is a local and ends before the
    // fixture's own members are destroyed.
    window.reset();
    editor.reset();
    engine.reset();
}

TEST_F(GroupCommands, CtrlXCopiesTheSelectedGroupsBeforeRemovingThem)
{
    MakeGroups(3);
    instrument->activeGroupIdx = 1;
    ShowEditor();
    editor->SetSelected(true);
    EXPECT_TRUE(Key('X', OV::UIA::CtrlFlag));
    ASSERT_EQ(instrument->GetGroupCount(), 2);
    EXPECT_STREQ(G(0)->name.Text(), "g1");
    EXPECT_STREQ(G(1)->name.Text(), "g3");
    Deliver();
    EXPECT_EQ(List()->GetCellCount(), 2u);
    // What was cut comes back by pasting.
    EXPECT_TRUE(Key('V', OV::UIA::CtrlFlag));
    ASSERT_EQ(instrument->GetGroupCount(), 3);
    EXPECT_STREQ(G(2)->name.Text(), "g2");
    // The menu's cut does the same.
    instrument->activeGroupIdx = 0;
    // The order is now g3, g2 after cutting g1, and the paste below puts g1 last.
    Choose(editor.get(), Id::GroupMenu, 3);
    ASSERT_EQ(instrument->GetGroupCount(), 2);
    EXPECT_STREQ(G(0)->name.Text(), "g3");
    Choose(editor.get(), Id::GroupMenu, 5);
    ASSERT_EQ(instrument->GetGroupCount(), 3);
    EXPECT_STREQ(G(2)->name.Text(), "g1");
}

TEST_F(GroupCommands, EachChangingCommandRecordsItsUndoStep)
{
    std::filesystem::create_directories(scratch / "install");
    UndoFolderScope undo(scratch / "install");
    // One number picks the way the command is given. 'C' is 67, so Ctrl+C is stored as 167, well
    // above the menu's ids.
    struct Case {
        const char* name;
        int32_t menuItem; // -1: "Create Empty Group"; 100 + key: the key with Ctrl
        int32_t step;     // 0: none recorded
    };
    for (Case c : {Case{"create", -1, 19}, Case{"delete", 0, 16}, Case{"purge", 1, 16}, Case{"copy", 2, 0},
                   Case{"cut", 3, 16}, Case{"paste with samples", 4, 17}, Case{"paste without", 5, 17},
                   Case{"Ctrl+C", 100 + 'C', 0}, Case{"Ctrl+X", 100 + 'X', 16}, Case{"Ctrl+V", 100 + 'V', 17}}) {
        SCOPED_TRACE(c.name);
        MakeGroups(3);
        instrument->activeGroupIdx = 1;
        // The editor is made in the first round and kept, while the groups are made anew for each
        // case.
        if (editor == nullptr)
            ShowEditor();
        editor->SetSelected(true);
        // Something to paste.
        engine->CopySelectedGroups(Address);
        // Comes after the setup and the copy, so that the history starts empty and the step
        // counted below belongs to the command under test.
        engine->ResetUndoHistory(Address);
        const uint32_t owner = engine->GetUndoOwner();
        ASSERT_EQ(GetUndoHistory().GetStepCount(owner, Address), 0);
        if (c.menuItem == -1)
            Click(editor.get(), Id::CreateGroupSwitch, 1);
        else if (c.menuItem >= 100)
            EXPECT_TRUE(Key(c.menuItem - 100, OV::UIA::CtrlFlag));
        else
            Choose(editor.get(), Id::GroupMenu, c.menuItem);
        // Copying changes no group, so it must leave the history empty. The other commands record
        // exactly one step: 19 for creating, 16 for deleting, purging and cutting, 17 for pasting.
        if (c.step == 0) {
            EXPECT_EQ(GetUndoHistory().GetStepCount(owner, Address), 0);
        } else {
            ASSERT_EQ(GetUndoHistory().GetStepCount(owner, Address), 1);
            EXPECT_EQ(GetUndoHistory().GetStep(owner, Address, 0)->action, c.step);
        }
        // Delivers what this round announced before the next one rebuilds the groups.
        Deliver();
    }
    // The engine goes before the history is cleared, the panel before it.
    window->GetManager()->RemoveAllForms();
    window.reset();
    editor.reset();
    engine.reset();
}

TEST_F(GroupEditor, SelectByMidiFollowsThePlayedNote)
{
    MakeGroups(3);
    struct Range {
        int32_t group, low, high;
    };
    // The first zone belongs to group 2 and the second to group 1, and they overlap from 60 to 64.
    // This sets zone order against group order.
    for (Range r : {Range{2, 60, 72}, Range{1, 48, 64}}) {
        Zone* zone = instrument->GetZone(instrument->AddZone(r.group));
        zone->lowKey = int16_t(r.low);
        zone->highKey = int16_t(r.high);
        // The full velocity range leaves the decision to the key alone.
        zone->lowVelocity = 0;
        zone->highVelocity = 127;
    }
    instrument->activeGroupIdx = 0;
    ShowEditor();
    Click(editor.get(), Id::SelectByMidiSwitch, 1);
    EXPECT_EQ(instrument->midiLearnLimit, 1);
    struct Case {
        int32_t key;
        int32_t edited;
    };
    // The first zone in zone order that maps the note; an unmapped note
    // changes nothing.
    for (Case c : {Case{62, 2}, Case{50, 1}, Case{100, 1}, Case{70, 2}}) {
        SCOPED_TRACE(c.key);
        // The test stands in for a played note by filling the first learned slot and the count;
        // the timer tick then makes the panel read them.
        instrument->learnedKeys[0] = int16_t(c.key);
        instrument->learnedVelocities[0] = 100;
        instrument->midiLearnCount = 1;
        editor->OnEvent(OV::UIA::EventTimerTick, nullptr);
        EXPECT_EQ(instrument->activeGroupIdx, c.edited);
        // The count goes back to 0 for the unmapped key 100 too, so a note that finds no zone does
        // not block the next one.
        EXPECT_EQ(instrument->midiLearnCount, 0) << "armed again";
    }
    Click(editor.get(), Id::SelectByMidiSwitch, 0);
    // Key 50 would choose group 1 if the panel still followed notes; with the switch off, group 2
    // from the last case must stay.
    instrument->learnedKeys[0] = 50;
    instrument->midiLearnCount = 1;
    editor->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(instrument->activeGroupIdx, 2);
}

} // namespace GroupEditorTesting
