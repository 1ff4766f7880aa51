// The group source panel inside the edit view: the beat machine guarded by
// the slice test (no zones, an unsliced zone) and by the question on
// leaving it, the machine form's controls following the mode, and the
// release trigger controls following their switch at once.
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/panels/GroupSourceModule.h"
#include "engine/model/Zone.h"
#include "tests/VantrelUI/panels/InstEditTesting.h"
#include "tests/engine/EditorRecorder.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using HeaderTesting::Scripted;
using InstEditTesting::EditView;

// Drives the group source panel through its control messages and answers its message boxes from a
// script. A typical test puts zones and a mode into the group, sends the panel a message, then
// reads back the group, the zones and the recorded boxes. The panel is looked up anew through
// Source(), since a change of mode can swap the form inside its host. The Scripted record and the
// message presenter are shared static state: the record is cleared before a test or loop pass
// compares it, and a test that installs another presenter puts Scripted::Box back at its end.
class SourcePanel : public EditView {
protected:
    void SetUp() override
    {
        EditView::SetUp();
        // The recorded boxes are static and outlive a test; left uncleared, the comparisons of the
        // whole list would also see boxes of an earlier test.
        Scripted::Clear();
    }
    // Goes from the place's host control to the form it holds at this moment. Both casts give null
    // on a mismatch, so the result is null when the host is missing or holds another kind of form.
    // Do not keep the pointer across Mode().
    GroupSourceModule* Source() const
    {
        auto* host = dynamic_cast<InstEditSubFormCtrl*>(Control(InstEdit::Source));
        return host != nullptr ? dynamic_cast<GroupSourceModule*>(host->GetForm()) : nullptr;
    }
    // The group in the mode, the view showing the form the mode takes.
    void Mode(int32_t mode)
    {
        group->playbackMode.type = mode;
        Announce();
        // After the announcement the new form may still be to come; delivering what is pending
        // lets the host take it before a test calls Source() again.
        RackView()->GetContext()->DeliverPendingNotifications(true);
    }
    // The mode chosen from the panel's menu.
    void Choose(int32_t mode)
    {
        auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(Source()->FindControl(GroupSourceModule::ModeMenu));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->GetMenu().SelectItemById(mode));
        // Selecting the item changes only the menu; the panel acts on this message. A message box
        // runs inside the call, so the answer has been dealt with when Choose() returns and the
        // results can be checked at once.
        Source()->OnControlMessage(GroupSourceModule::ModeMenu, 100001, nullptr);
    }
    Zone* AddZone(bool sliced)
    {
        Zone* zone = instrument->GetZone(instrument->AddZone(0));
        // A zone counts as sliced by having markers, which the tests read back as a GetCount()
        // above zero.
        if (sliced)
            zone->slices.markers.Reset(2, 44100);
        return zone;
    }
    // A missing control counts as hidden, so an expected false does not prove that the form has
    // the control; an expected true does.
    static bool Shown(const OV::VGX::Control* control) { return control != nullptr && control->IsVisible(); }
    static constexpr int32_t Yes = 0, No = 1;
};

TEST_F(SourcePanel, TheModeChoosesTheFormAndTheModeMenuItsItems)
{
    ASSERT_NE(Source(), nullptr);
    EXPECT_EQ(Source()->GetResourceId(), GroupSourceModule::SamplerForm);
    auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(Source()->FindControl(GroupSourceModule::ModeMenu));
    ASSERT_NE(button, nullptr);
    std::vector<std::string> items;
    // Items are read by position here, while Choose() selects them by id. The comparison covers
    // order, trailing spaces and the entry without text.
    for (size_t i = 0; i < button->GetMenu().GetItemCount(); ++i)
        items.push_back(button->GetMenu().GetItem(int32_t(i))->text);
    // Without the disk-streaming extension there is no DFD item.
    EXPECT_EQ(items, (std::vector<std::string>{"sampler   ", "", "tone machine   ", "time machine   ",
                                               "time machine 2   ", "beat machine   "}));
    Mode(GroupSourceModule::TimeMachine);
    ASSERT_NE(Source(), nullptr);
    EXPECT_EQ(Source()->GetResourceId(), GroupSourceModule::MachineForm);
}

TEST_F(SourcePanel, BeatMachineIsRefusedForAGroupWithoutZones)
{
    Choose(GroupSourceModule::BeatMachine);
    EXPECT_EQ(Scripted::boxes, (std::vector<std::string>{GroupSourceModule::NoZonesMessage}));
    EXPECT_EQ(group->playbackMode.type, GroupSourceModule::Sampler);
    // With no zones there is nothing to show in the loop editor, so this refusal leaves it closed,
    // unlike the refusal for an unsliced zone.
    EXPECT_FALSE(instrument->editorOpenSample);
}

TEST_F(SourcePanel, BeatMachineIsRefusedForAnUnslicedZoneWhoseZoneTheLoopEditorOpens)
{
    struct Case {
        int32_t current;
        int32_t selected;
    };
    // The current zone when it is the group's, else the group's first.
    for (const Case c : {Case{1, 1}, Case{-1, 0}}) {
        SCOPED_TRACE(c.current);
        Scripted::Clear();
        while (instrument->GetZoneCount() > 0)
            instrument->RemoveZone(0);
        // Zone 0 gets slices and zone 1 none, so a single unsliced zone is enough for the refusal.
        // With current zone 1 the selection stays 1; with -1 it becomes 0, the group's first zone,
        // although that one is sliced.
        AddZone(true);
        AddZone(false);
        instrument->masterZoneIdx = c.current;
        instrument->editorOpenSample = false;
        // The refusal sets this flag to 1 and opens the sample editor, so both are reset;
        // otherwise the second pass would find the first one's results already in place.
        group->skipSliceQuestion = 0;
        Choose(GroupSourceModule::BeatMachine);
        EXPECT_EQ(Scripted::boxes, (std::vector<std::string>{GroupSourceModule::UnslicedMessage}));
        EXPECT_EQ(group->playbackMode.type, GroupSourceModule::Sampler);
        EXPECT_EQ(group->skipSliceQuestion, 1);
        EXPECT_TRUE(instrument->editorOpenSample);
        EXPECT_EQ(instrument->masterZoneIdx, c.selected);
    }
}

// A load on another thread that ends while the unsliced box is up: the
// box's answer is written only into an instrument that is there after it.
struct LoadWhileTheBoxIsUp {
    // Action to run when the next box goes up; empty means none. It is static because the
    // presenter is a plain function and cannot carry captured state.
    static inline std::function<void()> load;
    static int Box(const char* title, const char* text, const int* answers, int count, int preset, int icon)
    {
        // The action is taken out of the variable before it runs, so it runs once, and a box
        // raised from within it would not start it again. Calling an empty std::function would
        // throw, hence the check.
        if (load)
            std::exchange(load, {})();
        return Scripted::Box(title, text, answers, count, preset, icon);
    }
};

TEST_F(SourcePanel, BeatMachineRefusedWhileALoadReplacesTheInstrumentWritesOnlyTheInstrumentThere)
{
    OV::GP::SetMessagePresenter(&LoadWhileTheBoxIsUp::Box);
    for (const bool refilled : {false, true}) {
        SCOPED_TRACE(refilled ? "another instrument loaded" : "the program emptied");
        Scripted::Clear();
        // The first pass leaves slot 0 empty, so the second has to fill it and announce it before
        // it can add a zone and use the panel.
        if (engine->rack.GetInstrument(0) == nullptr) {
            instrument = Occupy(0, "Edited");
            group = instrument->groups[0];
            Announce();
        }
        AddZone(false);
        // The editor stays busy while the box is up, so that no notice of
        // the load rebuilds the views and deletes the panel under it.
        AttachedEditorRecorder gui(*engine);
        int busyWhileUp = 0;
        // Runs on the test's own thread from inside the box, which fixes the order: box up,
        // instrument replaced, answer returned. The captured locals outlive the call.
        LoadWhileTheBoxIsUp::load = [this, refilled, &gui, &busyWhileUp] {
            busyWhileUp = gui.gui.depth;
            engine->rack.RemoveInstrument(0, false);
            instrument = nullptr;
            group = nullptr;
            if (refilled) {
                instrument = Occupy(0, "Loaded");
                group = instrument->groups[0];
            }
        };
        Choose(GroupSourceModule::BeatMachine);
        EXPECT_EQ(Scripted::boxes, (std::vector<std::string>{GroupSourceModule::UnslicedMessage}));
        // A depth of 1 inside the box and 0 afterwards shows that the busy state is held over the
        // whole box and released again.
        EXPECT_EQ(busyWhileUp, 1);
        EXPECT_EQ(gui.gui.depth, 0);
        EXPECT_EQ(engine->HasInstrument(0), refilled);
        // After the emptying pass the group pointer is null, so the mode can be read only when
        // another instrument was loaded.
        if (refilled) {
            EXPECT_EQ(group->playbackMode.type, GroupSourceModule::Sampler);
        }
    }
    OV::GP::SetMessagePresenter(&Scripted::Box);
}

TEST_F(SourcePanel, LeavingBeatMachineAsksAndClearsTheSlicesOnlyOnYes)
{
    struct Case {
        const char* name;
        int answer;
        bool loadWhileAsked;
        // Whether the group is expected to have left beat machine; the same value decides whether
        // the markers of both zones should be gone.
        bool left;
    };
    const Case cases[] = {
        {"no", No, false, false},
        {"yes", Yes, false, true},
        // The load makes the instrument and group anew, at the addresses the
        // heap gave the old ones: the answer was about the old group.
        {"yes, another beat machine group loaded meanwhile", Yes, true, false},
    };
    OV::GP::SetMessagePresenter(&LoadWhileTheBoxIsUp::Box);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted::Clear();
        while (instrument->GetZoneCount() > 0)
            instrument->RemoveZone(0);
        Zone* first = AddZone(true);
        Zone* second = AddZone(true);
        // Sets the mode directly in the group, past the panel's slice test, so no box is recorded
        // before the question under test.
        Mode(GroupSourceModule::BeatMachine);
        ASSERT_EQ(group->playbackMode.type, GroupSourceModule::BeatMachine);

        // The editor stays busy while the question is up, so that no notice
        // of a load on another thread rebuilds the views and deletes the
        // panel.
        AttachedEditorRecorder gui(*engine);
        int busyWhileUp = 0;
        LoadWhileTheBoxIsUp::load = [&] {
            busyWhileUp = gui.gui.depth;
            if (!c.loadWhileAsked)
                return;
            engine->rack.RemoveInstrument(0, false);
            instrument = Occupy(0, "Loaded");
            group = instrument->groups[0];
            // The new group is in beat machine with sliced zones too, so a Yes wrongly applied to
            // it would show as a changed mode and lost markers.
            group->playbackMode.type = GroupSourceModule::BeatMachine;
            // Both pointers are captured by reference and moved to the new zones; the old zones
            // went with their instrument, and the expectations after the choice read through these
            // pointers.
            first = AddZone(true);
            second = AddZone(true);
        };
        Scripted::buttons = {c.answer};
        Choose(GroupSourceModule::TimeMachine);
        EXPECT_EQ(busyWhileUp, 1);
        EXPECT_EQ(gui.gui.depth, 0);
        EXPECT_EQ(Scripted::boxes, (std::vector<std::string>{GroupSourceModule::LeaveBeatMachineQuestion}));
        EXPECT_EQ(group->playbackMode.type, c.left ? GroupSourceModule::TimeMachine : GroupSourceModule::BeatMachine);
        EXPECT_EQ(first->slices.markers.GetCount() > 0, !c.left);
        EXPECT_EQ(second->slices.markers.GetCount() > 0, !c.left);
    }
    OV::GP::SetMessagePresenter(&Scripted::Box);
}

TEST_F(SourcePanel, ASlicedGroupEntersBeatMachineWithoutAsking)
{
    AddZone(true);
    Choose(GroupSourceModule::BeatMachine);
    EXPECT_TRUE(Scripted::boxes.empty());
    EXPECT_EQ(group->playbackMode.type, GroupSourceModule::BeatMachine);
}

TEST_F(SourcePanel, TheMachineModesRebindTheirKnobsAndSwitch)
{
    struct Case {
        int32_t mode;
        int32_t secondKnob;
        int32_t switchParameter;
        const char* switchCaption;
        bool firstKnobShown;
        bool legatoShown;
        bool grainSizeShown;
    };
    const Case cases[] = {
        {GroupSourceModule::ToneMachine, 3, 225, "DC filter", true, true, false},
        {GroupSourceModule::TimeMachine, 5, 224, "HI quality", true, true, false},
        {GroupSourceModule::BeatMachine, 7, 228, "internal trigger", true, false, false},
        {GroupSourceModule::TimeMachine2, 8, 230, "transient copy", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The four modes share the machine form, and the host keeps a form whose id stays the
        // same. From the second pass on, this checks that controls already in place are rebound to
        // the new mode.
        Mode(c.mode);
        GroupSourceModule* source = Source();
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->GetResourceId(), GroupSourceModule::MachineForm);
        auto* second = dynamic_cast<ComboKnob*>(source->FindControl(GroupSourceModule::SecondModeKnob));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetParameterId(), c.secondKnob);
        EXPECT_EQ(source->GetModeSwitchParameter(), c.switchParameter);
        auto* modeSwitch = dynamic_cast<OV::VGX::SwitchControl*>(source->FindControl(GroupSourceModule::ModeSwitch));
        ASSERT_NE(modeSwitch, nullptr);
        EXPECT_EQ(modeSwitch->item.GetText(), c.switchCaption);
        EXPECT_EQ(Shown(source->FindControl(GroupSourceModule::FirstModeKnob)), c.firstKnobShown);
        EXPECT_EQ(Shown(source->FindControl(GroupSourceModule::LegatoSwitch)), c.legatoShown);
        EXPECT_EQ(Shown(source->FindControl(GroupSourceModule::GrainSizeMenu)), c.grainSizeShown);
    }
}

TEST_F(SourcePanel, TheModeSwitchWritesTheParameterOfTheMode)
{
    Mode(GroupSourceModule::TimeMachine2);
    auto* modeSwitch = dynamic_cast<OV::VGX::SwitchControl*>(Source()->FindControl(GroupSourceModule::ModeSwitch));
    ASSERT_NE(modeSwitch, nullptr);
    // Setting the value moves only the control; the group's parameter changes when the panel gets
    // the message. Going to 1 and back to 0 checks both directions.
    modeSwitch->SetValue(1);
    Source()->OnControlMessage(GroupSourceModule::ModeSwitch, 100001, nullptr);
    EXPECT_EQ(group->playbackMode.transientCopy, 1);
    modeSwitch->SetValue(0);
    Source()->OnControlMessage(GroupSourceModule::ModeSwitch, 100001, nullptr);
    EXPECT_EQ(group->playbackMode.transientCopy, 0);
}

TEST_F(SourcePanel, TheReleaseTriggerControlsFollowTheirSwitchAtOnce)
{
    for (int32_t mode : {GroupSourceModule::Sampler, GroupSourceModule::TimeMachine}) {
        SCOPED_TRACE(mode);
        Mode(mode);
        GroupSourceModule* source = Source();
        auto* trigger =
            dynamic_cast<OV::VGX::SwitchControl*>(source->FindControl(GroupSourceModule::ReleaseTriggerSwitch));
        ASSERT_NE(trigger, nullptr);
        // Nothing is announced or delivered after the message, so the visibility must change
        // within the call. The order 1, 0, 1 covers showing, hiding and showing again from either
        // starting state.
        for (uint32_t on : {1u, 0u, 1u}) {
            trigger->SetValue(on);
            source->OnControlMessage(GroupSourceModule::ReleaseTriggerSwitch, 100001, nullptr);
            EXPECT_EQ(group->releaseTrigger, on);
            for (int32_t id : {GroupSourceModule::ReleaseTimeField, GroupSourceModule::ReleaseTimeLabel,
                               GroupSourceModule::NoteMonoSwitch, GroupSourceModule::NoteMonoLabel})
                EXPECT_EQ(Shown(source->FindControl(id)), on != 0) << id;
        }
    }
}
