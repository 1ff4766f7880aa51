// The mapping editor panel: its controls wired and kept from the keyboard
// focus, the Edit menu's items and marks, the group menu's counts, the
// switch to and from the list view with the map beside the list and the
// scroll positions kept per view, a refresh held while hidden, the field
// row showing what the selected zones share ("???" where they differ,
// "(none selected)" without any), the fields' edits applied to every
// selected zone, and the floating window's shift.
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/controls/ZoneList.h"
#include "engine/core/Engine.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/VantrelUI/panels/MapEditorTesting.h"
#include "tests/rtas/HeldOnThread.h"
#include "tests/support/ReturnsWithin.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using MapEditorTesting::MapEditorWindow;

// Edit and Click act as the user does: the control gets its new state first, then the panel gets
// message 100001 under the context's lock. Box, SampleName and Texts only read back what the panel
// shows.
class MapEditorTest : public MapEditorWindow {
protected:
    // Null when the panel has no such field or the field has no form yet. Edit uses the result
    // unchecked, so call it after ShowEditor and with one of the field ids 61 to 68.
    OV::VGX::ValueEditControl* Box(int32_t id) const
    {
        ValueEditEx* field = editor->GetField(id);
        return field != nullptr && field->GetFieldForm() != nullptr ? field->GetFieldForm()->box : nullptr;
    }
    // The user's edit of a field, as the field tells it.
    void Edit(int32_t id, double value, bool final)
    {
        // The event names the field and whether the edit is final, not the number, so the box must
        // hold the new value before the message goes out.
        Box(id)->SetValue(OV::VGX::ControlValue(value), false, 0, nullptr, false);
        ValueEditExEvent event{0, nullptr, editor->GetField(id), final};
        context->Lock();
        editor->OnControlMessage(id, 100001, &event);
        context->Unlock();
    }
    void Click(int32_t id, bool on)
    {
        editor->GetSwitch(id)->SetValue(on ? 1 : 0);
        context->Lock();
        editor->OnControlMessage(id, 100001, nullptr);
        context->Unlock();
    }
    std::string SampleName() const
    {
        return dynamic_cast<OV::VGX::LabelControl*>(editor->FindControl(MapEditorModule::SampleLabel))->GetText();
    }
    // Texts come in menu order, and an item without text gives an empty string, so comparing the
    // whole vector also checks where the gaps are.
    std::vector<std::string> Texts(const OV::VGX::PopupMenu& menu) const
    {
        std::vector<std::string> texts;
        for (size_t i = 0; i < menu.GetItemCount(); ++i)
            texts.push_back(menu.GetItem(int32_t(i))->text);
        return texts;
    }
};

TEST_F(MapEditorTest, RealizingWiresEveryControlAndBuildsTheEditMenu)
{
    // Set before the editor is shown, because the marks checked at the end are read without a
    // Refresh in between.
    GetPreferences().mapEditMapMode = 2;
    GetPreferences().showSampleNames = true;
    GetPreferences().autoMoveRootKey = false;
    ShowEditor();
    for (int32_t id : {4, 5, 6, 16, 17, 19, 22, 34, 35, 36, 40, 41, 60, 61, 62, 63, 64, 65, 66, 67, 68}) {
        OV::VGX::Control* control = editor->FindControl(id);
        ASSERT_NE(control, nullptr) << id;
        EXPECT_FALSE(control->focusable) << id;
    }
    EXPECT_EQ(Map()->ownerPanel, editor);
    EXPECT_EQ(Map()->callbackContext, editor);
    EXPECT_FALSE(editor->GetZoneList()->IsVisible());
    OV::VGX::PopupMenu* menu = editor->GetEditMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(editor->GetSubMenu(MapEditorModule::ExistingGroupItem), nullptr);
    OV::VGX::PopupMenu* batch = editor->GetSubMenu(MapEditorModule::BatchToolsItem);
    ASSERT_NE(batch, nullptr);
    // The match is exact, with the three trailing spaces of each label and the empty item between
    // the four x-fade entries and the three root key entries.
    EXPECT_EQ(Texts(*batch), (std::vector<std::string>{"auto-apply x-fades (key)   ", "auto-apply x-fades (velocity)   ",
                                                       "remove x-fades (key)   ", "remove x-fades (velocity)   ", "",
                                                       "move root key(s) to lower border   ",
                                                       "move root key(s) to center   ",
                                                       "move root key(s) to upper border   "}));
    // Looks up ids 0 to 11 and 19 to 25; a negative index means the item is absent. Nothing is
    // claimed here about 12 to 18.
    for (int32_t id = 0; id <= 25; ++id)
        if (id < 12 || id > 18) {
            EXPECT_GE(menu->FindItemById(id), 0) << id;
        }
    struct Mark {
        int32_t id;
        uint32_t flags;
    };
    // One map mode checked: black keys only.
    for (Mark mark : {Mark{20, 2}, Mark{19, 1}, Mark{21, 2}, Mark{22, 2}, Mark{23, 1}, Mark{24, 2}, Mark{25, 2}})
        EXPECT_EQ(menu->GetItemFlags(menu->FindItemById(mark.id)), mark.flags) << mark.id;
}

TEST_F(MapEditorTest, TheGroupMenuCountsEachGroupsZones)
{
    // One zone goes to group 0, three to group 1, and the group added below stays empty, so the
    // labels cover the singular, the plural and zero.
    AddZone(10, 20, 1, 127, 0);
    AddZone(30, 40, 1, 127, 1);
    AddZone(50, 60, 1, 127, 1);
    AddZone(70, 80, 1, 127, 1);
    instrument->AddGroup(-1);
    for (int32_t g = 0; g < 3; ++g)
        instrument->groups[size_t(g)]->name = String(("G" + std::to_string(g)).c_str());
    ShowEditor();
    Refresh();
    const OV::VGX::PopupMenu& menu = *editor->GetSubMenu(MapEditorModule::ExistingGroupItem);
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"G0 (1 zone)   ", "G1 (3 zones)   ", "G2 (0 zones)   "}));
    for (int32_t g = 0; g < 3; ++g)
        EXPECT_EQ(menu.GetItem(g)->id, g);
}

TEST_F(MapEditorTest, ListViewPutsTheMapBesideTheListAndEachViewKeepsItsScrollPosition)
{
    for (int32_t i = 0; i < 40; ++i)
        AddZone(i, i + 2);
    ShowEditor();
    Refresh();
    // Both rectangles are taken before the first switch, so that the way back can be checked
    // against the exact layout and not just against visibility.
    const OV::UIA::Rect mapView = editor->GetMapArea()->GetRect();
    const OV::UIA::Rect frame = editor->FindControl(MapEditorModule::FrameLabel)->GetRect();
    Map()->ZoomInVertically();
    // Positions are the content's offsets.
    Map()->GetScrollView().SetScrollPosition(-30, -120);
    EXPECT_EQ(instrument->mapScrollPosition[0], -30);
    EXPECT_EQ(instrument->mapScrollPosition[1], -120);
    // Written straight into the instrument, before the click, so that the switch to the list has a
    // known position to restore. It differs from the map's -30 and -120, so a mix-up of the two
    // shows.
    instrument->listScrollPosition[0] = 0;
    instrument->listScrollPosition[1] = -26;

    Click(MapEditorModule::ListViewSwitch, true);
    EXPECT_TRUE(instrument->mapEditListMode);
    ZoneList& list = *editor->GetZoneList();
    EXPECT_TRUE(list.IsVisible());
    EXPECT_TRUE(editor->FindControl(MapEditorModule::ListLabel)->IsVisible());
    // List and map need the same row height and, further down, the same scroll offset; otherwise a
    // row and its zone in the map would drift apart.
    EXPECT_EQ(list.rowHeight, MapEditorModule::ListRowHeight);
    EXPECT_EQ(Map()->GetZoneMap()->rowHeight, MapEditorModule::ListRowHeight);
    // The list takes its room from the map's left side: the map starts 2 pixels after the list and
    // keeps its right edge.
    EXPECT_EQ(editor->GetMapArea()->GetRect().left, list.GetRect().right + 2);
    EXPECT_EQ(editor->GetMapArea()->GetRect().right, mapView.right);
    EXPECT_EQ(list.GetRect().bottom, editor->FindControl(MapEditorModule::ListLabel)->GetRect().top);
    EXPECT_EQ(Map()->GetScrollView().GetScrollPosition(), (OV::UIA::Point{0, -26}));
    EXPECT_EQ(list.scrollOffset, -26) << "the list scrolls with the map";
    EXPECT_EQ(instrument->mapScrollPosition[1], -120) << "the map view's position is kept";

    Click(MapEditorModule::ListViewSwitch, false);
    EXPECT_FALSE(list.IsVisible());
    EXPECT_EQ(Map()->GetZoneMap()->rowHeight, 0);
    EXPECT_EQ(editor->GetMapArea()->GetRect(), mapView);
    EXPECT_EQ(editor->FindControl(MapEditorModule::FrameLabel)->GetRect(), frame);
    EXPECT_EQ(Map()->GetScrollView().GetScrollPosition(), (OV::UIA::Point{-30, -120}));
}

// The scroll is kept in the instrument, which a load on another thread may
// free: while a load holds the lock the map moves without waiting, and the
// panel's first tick that no load holds keeps where it is, in the view it
// was a scroll of only: not in the list's position of a view the load
// switched, nor in an instrument the load made anew at the same address.
TEST_F(MapEditorTest, AScrollWhileALoadHoldsTheLockIsKeptOnTheNextTick)
{
    for (int32_t i = 0; i < 40; ++i)
        AddZone(i, i + 2);
    ShowEditor();
    Map()->ZoomInVertically();
    // Each load runs after the scroll and before the lock is released; kept tells whether that
    // scroll may still be stored. The last row replaces no instrument: CountLoad on the slot
    // holding the edited program must by itself be enough for the panel to drop the scroll.
    const struct {
        const char* name;
        std::function<void()> load;
        bool kept;
    } rows[] = {
        {"a load that leaves the view", [] {}, true},
        {"a load that switches to the list view", [this] { instrument->mapEditListMode = true; }, false},
        {"a load into the edited program",
         [this] { engine->rack.GetSlot(Address / InstrumentRack::ProgramCount)->CountLoad(); }, false},
    };
    int32_t y = -30;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The second row leaves the list view on, so every row goes back to the map view and
        // refreshes before it scrolls.
        instrument->mapEditListMode = false;
        Refresh();
        const int32_t map[2] = {instrument->mapScrollPosition[0], instrument->mapScrollPosition[1]};
        // 7 and -7 match no scroll made here, so a write to the wrong view's position cannot pass
        // unnoticed.
        instrument->listScrollPosition[0] = 7;
        instrument->listScrollPosition[1] = -7;
        // The rows scroll to -60, -90 and -120. The target must differ from the stored position,
        // or a kept scroll and a dropped one would look the same.
        y -= 30;
        ASSERT_NE(map[1], y);
        {
            // The lock is taken through a helper thread and held to the end of this block, so the
            // panel on this thread finds it busy, as it would during a real load.
            HeldOnThread load([this] { engine->loadMutex.lock(); }, [this] { engine->loadMutex.unlock(); },
                              "the load lock was never free");
            ReturnsWithin([&] { Map()->GetScrollView().SetScrollPosition(-30, y); });
            EXPECT_EQ(Map()->GetScrollView().GetScrollPosition(), (OV::UIA::Point{-30, y}));
            // A tick under the lock must neither store the scroll nor forget it: in the first row
            // the next tick still has to store it.
            editor->OnEvent(OV::UIA::EventTimerTick, nullptr);
            EXPECT_EQ(instrument->mapScrollPosition[1], map[1]) << "the scroll waits for the load";
            // The change is made while the lock is held, so the tick after the block is the first
            // that can act on it.
            row.load();
        }
        editor->OnEvent(OV::UIA::EventTimerTick, nullptr);
        if (row.kept) {
            EXPECT_EQ(instrument->mapScrollPosition[0], -30);
            EXPECT_EQ(instrument->mapScrollPosition[1], y);
        } else {
            EXPECT_EQ(instrument->mapScrollPosition[0], map[0]);
            EXPECT_EQ(instrument->mapScrollPosition[1], map[1]);
        }
        EXPECT_EQ(instrument->listScrollPosition[0], 7) << "the list's position is not the map's";
        EXPECT_EQ(instrument->listScrollPosition[1], -7);
    }
}

// A scroll kept for the tick while a load held the lock belongs to the view
// it was made in; the user's next scroll after the load, made in the view
// now shown, is kept whatever that earlier one was.
TEST_F(MapEditorTest, AScrollAfterALoadIsKeptThoughAnEarlierOneWaitedForTheTick)
{
    for (int32_t i = 0; i < 40; ++i)
        AddZone(i, i + 2);
    ShowEditor();
    Map()->ZoomInVertically();
    instrument->mapEditListMode = false;
    Refresh();
    {
        HeldOnThread load([this] { engine->loadMutex.lock(); }, [this] { engine->loadMutex.unlock(); },
                          "the load lock was never free");
        ReturnsWithin([&] { Map()->GetScrollView().SetScrollPosition(-30, -60); });
        // Makes the waiting scroll to -60 outdated: it was made before this load was counted.
        engine->rack.GetSlot(Address / InstrumentRack::ProgramCount)->CountLoad();
    }
    Refresh();
    // No tick follows, so -90 has to be stored by the scroll itself now that the lock is free. The
    // outdated -60 must not hold it back or replace it.
    Map()->GetScrollView().SetScrollPosition(-30, -90);
    EXPECT_EQ(instrument->mapScrollPosition[0], -30);
    EXPECT_EQ(instrument->mapScrollPosition[1], -90);
}

TEST_F(MapEditorTest, ARefreshWhileHiddenWaitsUntilShown)
{
    ShowEditor();
    Refresh();
    // Changed in the instrument behind the panel's back, so the switch can only follow through a
    // refresh.
    instrument->mapEditLocked = true;
    context->Lock();
    editor->SetShown(false);
    editor->Refresh();
    EXPECT_EQ(editor->GetSwitch(MapEditorModule::LockSwitch)->GetState(), 0u);
    // Refresh is not called again, so the switch's change to 1 can come only from the one held
    // back while hidden.
    editor->SetShown(true);
    context->Unlock();
    EXPECT_EQ(editor->GetSwitch(MapEditorModule::LockSwitch)->GetState(), 1u);
}

TEST_F(MapEditorTest, TheFieldsShowWhatTheSelectedZonesShare)
{
    // The two zones differ in low velocity, 10 against 20, and below in volume. The third is never
    // selected; its keys 0 to 10 would make the key fields differ if it were counted.
    const int32_t a = AddZone(40, 60, 10, 100);
    const int32_t b = AddZone(40, 60, 20, 100);
    AddZone(0, 10);
    ZoneOf(a).zoneVolume = 0.5f;
    ZoneOf(b).zoneVolume = 2.0f;
    ZoneOf(a).zoneTune = ZoneOf(b).zoneTune = 2.0f;
    ZoneOf(a).zonePan = ZoneOf(b).zonePan = -0.25f;
    ZoneOf(a).rootKey = ZoneOf(b).rootKey = 60;
    ShowEditor();
    Refresh();
    EXPECT_EQ(SampleName(), "(none selected)");
    for (int32_t id = 61; id <= 68; ++id) {
        EXPECT_FALSE(editor->GetField(id)->IsVisible()) << id;
        EXPECT_FALSE(editor->GetField(id)->IsEnabled()) << id;
    }
    ZoneOf(a).selected = ZoneOf(b).selected = true;
    instrument->masterZoneIdx = b;
    Refresh();
    EXPECT_EQ(SampleName(), "z2.wav");
    struct Row {
        int32_t id;
        bool undefined;
        double shown;
    };
    // Pan shows hundredths of the full side, -0.25 as -25, and tune shows semitones of a ratio, 12
    // * log2(2.0) = 12. The 0 in an undefined row is a filler that is not compared.
    const Row rows[] = {{61, false, 40}, {62, false, 60}, {63, true, 0},   {64, false, 100},
                        {65, false, 60}, {66, true, 0},   {67, false, -25}, {68, false, 12}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_TRUE(editor->GetField(row.id)->IsVisible());
        EXPECT_EQ(Box(row.id)->undefined, row.undefined);
        if (!row.undefined) {
            EXPECT_NEAR(Box(row.id)->value.ToDouble(), row.shown, 1e-4);
        }
    }
    // One edit sets the volume of both.
    Edit(66, -6.0, true);
    // The scale is 6 per doubling, 2^(-6/6) = 0.5. The decibel formula 10^(-6/20) gives about
    // 0.5012, which this comparison would reject.
    EXPECT_FLOAT_EQ(ZoneOf(a).zoneVolume, 0.5f);
    EXPECT_FLOAT_EQ(ZoneOf(b).zoneVolume, 0.5f);
    EXPECT_FALSE(Box(66)->undefined);
}

TEST_F(MapEditorTest, FieldEditsGoToEverySelectedZoneEachClampedToItsOwnBounds)
{
    const int32_t a = AddZone(40, 50);
    const int32_t b = AddZone(40, 70);
    const int32_t c = AddZone(40, 90);
    ZoneOf(a).selected = ZoneOf(b).selected = true;
    instrument->masterZoneIdx = a;
    ShowEditor();
    Refresh();
    struct Row {
        int32_t id;
        double value;
        float Zone::*field;
        float expected;
    };
    const Row rows[] = {
        {66, -6.0, &Zone::zoneVolume, 0.5f},
        {68, 12.0, &Zone::zoneTune, 2.0f},
        {67, -100.0, &Zone::zonePan, -1.0f},
        {66, 0.0, &Zone::zoneVolume, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Edit(row.id, row.value, true);
        EXPECT_FLOAT_EQ(ZoneOf(a).*row.field, row.expected);
        EXPECT_FLOAT_EQ(ZoneOf(b).*row.field, row.expected);
        EXPECT_FLOAT_EQ(ZoneOf(c).*row.field, Zone().*row.field) << "not selected";
    }
    // Clears what the edits above may have left, so the step counts below start from 0.
    engine->ResetUndoHistory(Address);
    const uint32_t owner = engine->GetUndoOwner();
    ASSERT_TRUE(GetUndoHistory().HasHistory(owner, Address));

    // A low key above the zones' high keys: each takes its own.
    Edit(61, 65, false);
    // The high keys are the bounds: 65 becomes 50 in the first zone, stays 65 in the second, whose
    // high key is 70, and leaves the unselected third at 40.
    EXPECT_EQ(ZoneOf(a).lowKey, 50);
    EXPECT_EQ(ZoneOf(b).lowKey, 65);
    EXPECT_EQ(ZoneOf(c).lowKey, 40);
    EXPECT_EQ(GetUndoHistory().GetStepCount(owner, Address), 0) << "a drag records nothing";
    // The final edit repeats 65 and so changes no zone any more, yet it must record the step.
    // Skipping edits that leave the values equal would lose the undo of the whole drag.
    Edit(61, 65, true);
    ASSERT_EQ(GetUndoHistory().GetStepCount(owner, Address), 1);
    EXPECT_EQ(GetUndoHistory().GetStep(owner, Address, 0)->action, 13);
    // Root, volume, pan and tune record no step.
    Edit(65, 30, true);
    // Root key 30 is accepted although the zone now starts at key 50: the root is not held inside
    // the key range.
    EXPECT_EQ(ZoneOf(a).rootKey, 30);
    EXPECT_EQ(GetUndoHistory().GetStepCount(owner, Address), 1);
    // Without a current zone nothing is written.
    instrument->masterZoneIdx = -1;
    // Both zones are still selected, so it is the missing current zone alone that stops the write.
    Edit(65, 70, true);
    EXPECT_EQ(ZoneOf(a).rootKey, 30);
}

TEST_F(MapEditorTest, TheVolumeAndTuneFieldsShowHundredthsAndPanWholeNumbers)
{
    const int32_t z = AddZone(40, 50);
    ZoneOf(z).selected = true;
    ZoneOf(z).zoneVolume = 0.5f;
    ZoneOf(z).zonePan = 0.3f;
    instrument->masterZoneIdx = z;
    ShowEditor();
    Refresh();
    char text[OV::VGX::ValueTextCapacity];
    Box(66)->FormatValue(text, Box(66)->value);
    EXPECT_STREQ(text, "-6.00");
    Box(67)->FormatValue(text, Box(67)->value);
    // 0.3 becomes 30, padded on the left to three characters.
    EXPECT_STREQ(text, " 30");
    Box(68)->FormatValue(text, Box(68)->value);
    EXPECT_STREQ(text, "0.00");
}

TEST_F(MapEditorTest, TheFloatingWindowMovesEveryControlLeft)
{
    ShowEditor();
    Refresh();
    std::vector<OV::UIA::Rect> before;
    for (OV::VGX::Control* control : editor->GetControls())
        before.push_back(control->GetRect());
    const OV::UIA::Rect map = editor->GetMapArea()->GetRect();
    context->Lock();
    editor->AdaptToFloatingWindow();
    context->Unlock();
    size_t i = 0;
    // Relies on GetControls giving the same order as before the shift, since the old rectangles
    // are matched by position.
    for (OV::VGX::Control* control : editor->GetControls()) {
        const OV::UIA::Rect& was = before[i++];
        EXPECT_EQ(control->GetRect(), (OV::UIA::Rect{was.left - 7, was.top, was.right - 7, was.bottom}))
            << control->GetId();
    }
    EXPECT_EQ(editor->GetBackground().GetPictureId(), MapEditorModule::FloatingBackground);
    // The margins shrink with the shift: the map keeps its left edge and
    // reaches 7 pixels nearer the form's right edge.
    Refresh();
    // A map from 100 to 500 is first moved to 93 to 493; the refresh then lays it out from 93 to
    // 507, 14 pixels wider than before.
    EXPECT_EQ(editor->GetMapArea()->GetRect(), (OV::UIA::Rect{map.left - 7, map.top, map.right + 7, map.bottom}));
}
