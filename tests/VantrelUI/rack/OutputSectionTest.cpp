// The output section on the headless window system: the strips of the
// engine's default outputs, their forms with and without insert rows and
// when they are made anew; where "Add Channel" puts the new output and what
// "Delete Channel" removes after clicks on the strips; the effect panel
// made for each insert effect kind; and the message of "Make Default" by
// what the save did.
#include "VantrelUI/rack/InstEditSubFormCtrl.h"
#include "VantrelUI/rack/OutputChannel.h"
#include "VantrelUI/rack/OutputModule.h"
#include "VantrelUI/rack/Outputs.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/InstrumentRack.h"
#include "engine/modules/EffectSlot.h"
#include "formats/PatchFileLayer.h"
#include "tests/VantrelUI/rack/RackTesting.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Shows the engine's default outputs in a rack with just the output section's view turned on. The
// tests act through the section's messages and events, then compare the engine's outputs with the
// strips.
class OutputSection : public RackTesting::Rack {
protected:
    void SetUp() override
    {
        // The preferences are shared beyond this fixture, so the two values the tests change are
        // saved first and put back in TearDown.
        insertsVisible_ = GetPreferences().insertsVisible;
        installDir_ = GetPreferences().installDir;
        // Set ahead of the base set-up, so that anything built there already finds the insert rows
        // switched on.
        GetPreferences().insertsVisible = true;
        Rack::SetUp();
        engine->rack.SetDefaultOutputs();
        SetViews(false, true, false);
        Area()->Layout();
        ASSERT_NE(Module(), nullptr);
        ASSERT_NE(Row(), nullptr);
        // The section hears the multi told to every view.
        NotifyMulti();
    }
    void TearDown() override
    {
        // The rack is taken down while the test's preferences still hold; the saved values go back
        // afterwards.
        Rack::TearDown();
        GetPreferences().insertsVisible = insertsVisible_;
        GetPreferences().installDir = installDir_;
    }

    // Looked up anew on each call and null when the part is not the output section's host. The
    // helpers below use the result unchecked, relying on the assertion in SetUp.
    OutputModule* Module() const
    {
        auto* host = dynamic_cast<OutputModuleSubFormControl*>(Area()->GetPart(RackPanel::OutputControl));
        return host != nullptr ? host->GetTypedForm() : nullptr;
    }
    Outputs* Row() const { return Module()->GetRow(); }
    // Null for a channel without a strip. Tests that go on to use the result must know that the
    // strip exists, as SelectedStrips does by taking its channels from StripChannels.
    OutputChannel* Strip(int32_t channel) const
    {
        OutputChannelSubFormCtrl* strip = Row()->GetStrip(channel);
        return strip != nullptr ? strip->GetTypedForm() : nullptr;
    }
    // The channels whose strips exist, in order.
    std::vector<int32_t> StripChannels() const
    {
        std::vector<int32_t> channels;
        for (int32_t i = 0; i < Outputs::StripCount; ++i)
            if (Row()->GetStrip(i) != nullptr)
                channels.push_back(i);
        return channels;
    }
    // Selection is judged by the frame drawn on the strip, not by a number kept in the row. Two
    // framed strips would therefore show up as two entries.
    std::vector<int32_t> SelectedStrips() const
    {
        std::vector<int32_t> selected;
        for (int32_t i : StripChannels())
            if (Strip(i)->IsSelectionFrameShown())
                selected.push_back(i);
        return selected;
    }
    // An entry of the engine's output array counts as in use when it has channels, so unused ones
    // are left out. A null name becomes an empty string, since a std::string cannot be built from
    // null.
    std::vector<std::string> OutputNames() const
    {
        std::vector<std::string> names;
        for (const EngineOutputChannel& output : engine->rack.outputs)
            if (output.numChannels > 0)
                names.emplace_back(output.name.Text() != nullptr ? output.name.Text() : "");
        return names;
    }
    // A left press in the middle of the strip, as the row gets it.
    void ClickStrip(int32_t channel)
    {
        // The press is centred across the strip but lies just four pixels above its bottom edge.
        // The coordinates are the row's own, so the event goes to the row and not to the section.
        const OV::UIA::Rect rect = Row()->GetStrip(channel)->GetRect();
        OV::UIA::MouseButtonEvent press{(rect.left + rect.right) / 2, rect.bottom - 4, 0, 1, 1};
        Row()->OnEvent(OV::UIA::EventMouseButton, &press);
        OV::UIA::MouseButtonEvent release = press;
        // The release is the same event at the same point with action 2, which completes the
        // click.
        release.action = 2;
        Row()->OnEvent(OV::UIA::EventMouseButton, &release);
    }
    // Hands the control's message straight to the section without mouse input, so it also works
    // for the close switch while the section is hidden.
    void Press(int32_t id) { Module()->OnControlMessage(id, 100001, nullptr); }
    // The notifications the buttons posted reach the views.
    void Deliver() { controller->GetContext().DeliverPendingNotifications(true); }

private:
    bool insertsVisible_ = true;
    String installDir_;
};

// The position in this list is the output's index: main outputs at 0 to 2, aux outputs at 3 to 6.
const std::vector<std::string> DefaultNames = {"st. 1", "st. 2", "surr. 5.1", "aux 1", "aux 2", "aux 3", "aux 4"};

} // namespace

TEST_F(OutputSection, TheDefaultOutputsGiveSevenStripsSideBySideAndTheInsertSwitchSwapsTheirForms)
{
    struct Expected {
        int32_t formWithInserts, formWithout, width;
    };
    // Main outputs and aux outputs use different forms, and both kinds change form with the insert
    // rows. The width depends on the output alone: the surround strip takes 73, the others 53.
    const Expected expected[] = {{77, 89, 53}, {77, 89, 53}, {77, 89, 73}, {88, 91, 53},
                                 {88, 91, 53}, {88, 91, 53}, {88, 91, 53}};
    // The first round matches the state from SetUp and needs no press. The second hides the rows
    // and the third shows them again, so the way back is covered too.
    for (bool inserts : {true, false, true}) {
        SCOPED_TRACE(inserts ? "inserts shown" : "inserts hidden");
        if (GetPreferences().insertsVisible != inserts)
            Press(OutputModule::ShowInsertsSwitch);
        ASSERT_EQ(GetPreferences().insertsVisible, inserts);
        ASSERT_EQ(StripChannels(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
        // Carries the right edge of the previous strip. The strips begin at 0, 53, 106, 179, 232,
        // 285 and 338, and the last one ends at 391, which must be the row's content width.
        int32_t x = 0;
        for (int32_t i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            const OV::UIA::Rect rect = Row()->GetStrip(i)->GetRect();
            EXPECT_EQ(Row()->GetStrip(i)->GetFormId(), inserts ? expected[i].formWithInserts : expected[i].formWithout);
            EXPECT_EQ(rect.Width(), expected[i].width);
            EXPECT_EQ(rect.left, x) << "no gap before the strip";
            EXPECT_EQ(rect.top, 0);
            EXPECT_EQ(Strip(i)->GetShownChannelCount(), engine->rack.outputs[i].numChannels);
            x = rect.right;
        }
        EXPECT_EQ(Row()->GetDefaultSize().width, x) << "the content is as wide as the strips";
        EXPECT_EQ(Module()->GetRowHost()->GetRect().Height(), Row()->GetStrip(0)->GetRect().Height() + 14)
            << "the row's host keeps the bar below the strips";
    }
}

TEST_F(OutputSection, StripsAreMadeAnewOnlyWhenAChannelCountChanges)
{
    // Keeping the control pointers lets the test tell a strip that was updated in place from one
    // that was replaced.
    OutputChannelSubFormCtrl* before[7];
    for (int32_t i = 0; i < 7; ++i)
        before[i] = Row()->GetStrip(i);
    // A name and a level can be shown by the existing strips, so the refresh must leave the
    // controls as they are.
    engine->RenameOutput(1, "drums");
    engine->SetOutputLevel(2, 0.5f, false);
    Module()->Refresh();
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(Row()->GetStrip(i), before[i]) << "strip " << i << " kept after a rename and a level change";
    // Changing the count of output 1 alone replaces strip 0 as well, so a pointer to any strip
    // must not be held across such a refresh.
    engine->SetOutputChannelCount(1, 4);
    Module()->Refresh();
    EXPECT_NE(Row()->GetStrip(0), before[0]) << "every strip is made anew";
    EXPECT_EQ(Strip(1)->GetShownChannelCount(), 4);
    EXPECT_EQ(Row()->GetStrip(1)->GetRect().left, Row()->GetStrip(0)->GetRect().right);
}

TEST_F(OutputSection, AddChannelGoesAfterTheSelectedMainStripElseAfterTheLastMainOutput)
{
    struct Case {
        const char* name;
        std::vector<int32_t> clicks;
        std::vector<std::string> afterAdd;
    };
    // In the second case the click on aux output 4 takes away the selection made on output 0, so
    // the new output goes to the default place. In the third it lands directly behind index 1 and
    // "surr. 5.1" moves up from 2 to 3.
    const Case cases[] = {
        {"no strip selected", {}, {"st. 1", "st. 2", "surr. 5.1", "<new>", "aux 1", "aux 2", "aux 3", "aux 4"}},
        {"an aux strip clicked last", {0, 4}, {"st. 1", "st. 2", "surr. 5.1", "<new>", "aux 1", "aux 2", "aux 3", "aux 4"}},
        {"st. 2 selected", {1}, {"st. 1", "st. 2", "<new>", "surr. 5.1", "aux 1", "aux 2", "aux 3", "aux 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes out the output the previous case added, so all cases start from the same seven.
        engine->rack.SetDefaultOutputs();
        Module()->Refresh();
        for (int32_t channel : c.clicks)
            ClickStrip(channel);
        Press(OutputModule::AddChannelSwitch);
        EXPECT_EQ(OutputNames(), c.afterAdd);
        // The index of the new output is read from the expected names: 3 in the first two cases
        // and 2 in the third.
        const int32_t added = int32_t(std::find(c.afterAdd.begin(), c.afterAdd.end(), "<new>") - c.afterAdd.begin());
        EXPECT_EQ(engine->rack.outputs[added].numChannels, 2);
        // An auxIdx of -1 marks a main output, which agrees with the main strip form 77 checked
        // below.
        EXPECT_EQ(engine->rack.outputs[added].auxIdx, -1);
        // The engine's outputs change as soon as the switch is pressed, but the strips follow only
        // when the posted notifications arrive. Checking the strip count before this would be too
        // early.
        Deliver();
        EXPECT_EQ(StripChannels().size(), 8u) << "the section refreshed from the notifications";
        EXPECT_EQ(Row()->GetStrip(added)->GetFormId(), 77);
    }
}

TEST_F(OutputSection, ClicksSelectOnlyMainStripsAndDeleteChannelRemovesTheSelectedOne)
{
    ClickStrip(1);
    EXPECT_EQ(SelectedStrips(), (std::vector<int32_t>{1}));
    ClickStrip(1);
    EXPECT_EQ(SelectedStrips(), (std::vector<int32_t>{1})) << "a click on the selected strip changes nothing";
    ClickStrip(5);
    EXPECT_TRUE(SelectedStrips().empty()) << "an aux strip cannot be selected and deselects the others";
    // With no strip selected the switch has no target, and the aux strip clicked last must not be
    // taken for one.
    Press(OutputModule::DeleteChannelSwitch);
    EXPECT_EQ(OutputNames(), DefaultNames) << "nothing to delete";

    ClickStrip(2);
    Press(OutputModule::DeleteChannelSwitch);
    // The outputs behind the removed one close up, so "aux 1" moves from index 3 to 2.
    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"st. 1", "st. 2", "aux 1", "aux 2", "aux 3", "aux 4"}));
    Deliver();
    EXPECT_EQ(StripChannels().size(), 6u);
}

TEST_F(OutputSection, AClickBesideTheStripsDeselectsTheSelectedOne)
{
    ClickStrip(2);
    ASSERT_EQ(SelectedStrips(), (std::vector<int32_t>{2}));
    const OV::UIA::Rect last = Row()->GetStrip(6)->GetRect();
    // Makes sure that the press below still falls inside the row. Beyond the row's width the test
    // would say nothing about its empty part.
    ASSERT_LT(last.right + 20, Row()->GetSize().width) << "the row has room beside its strips";
    // No release is sent: the press alone has to clear the selection.
    OV::UIA::MouseButtonEvent press{last.right + 20, last.bottom - 4, 0, 1, 1};
    Row()->OnEvent(OV::UIA::EventMouseButton, &press);
    EXPECT_TRUE(SelectedStrips().empty());
}

TEST_F(OutputSection, ASelectedSlotWhileEditingBringsThePanelOfItsEffectOrNone)
{
    // 17 is the type that brings the reverb panel and 18 the delay panel. They sit in different
    // slots of different outputs, so a panel taken from the wrong output or slot is noticed.
    engine->SetOutputInsertEffect(0, 0, 17, 0);
    engine->SetOutputInsertEffect(1, 1, 18, 0);
    engine->selectedOutputInsert = 0;
    engine->editOutputEffect = true;
    Module()->Refresh();
    ASSERT_NE(Module()->GetEffectPanel(), nullptr);
    struct Case {
        int32_t channel, slot;
        const char* className;
    };
    // The middle case selects an empty slot, which must remove the panel; the last one goes back
    // to an effect, which must bring a panel again.
    const Case cases[] = {{1, 1, "DelayModule"}, {1, 2, nullptr}, {0, 0, "ReverbModule"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "output " << c.channel << ", slot " << c.slot);
        Strip(c.channel)->SelectInsertSlot(c.slot, false);
        Deliver();
        // The selection packs output and slot into one number, the output above the low eight
        // bits: output 1, slot 2 is 1 << 8 | 2 = 258, and output 0, slot 0 is 0.
        EXPECT_EQ(engine->selectedOutputInsert, c.channel << 8 | c.slot);
        EXPECT_TRUE(engine->editOutputEffect) << "a single click leaves effect editing on";
        InstEditSubFormCtrl* panel = Module()->GetEffectPanel();
        ASSERT_EQ(panel != nullptr, c.className != nullptr);
        if (panel != nullptr)
            EXPECT_EQ(panel->GetFormClassName(), c.className);
    }
}

TEST_F(OutputSection, EditEffectAndShowInsertsTurnThePanelOnAndOff)
{
    engine->SetOutputInsertEffect(0, 0, 17, 0);
    engine->selectedOutputInsert = 0;
    engine->editOutputEffect = false;
    Module()->Refresh();
    ASSERT_EQ(Module()->GetEffectPanel(), nullptr);
    // The two switches are looked up once and used to the end, so they have to outlive the
    // refreshes in between, unlike the panel, which comes and goes.
    auto* edit = dynamic_cast<OV::VGX::SwitchControl*>(Module()->FindControl(OutputModule::EditEffectSwitch));
    auto* inserts = dynamic_cast<OV::VGX::SwitchControl*>(Module()->FindControl(OutputModule::ShowInsertsSwitch));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(inserts, nullptr);

    Press(OutputModule::EditEffectSwitch);
    EXPECT_TRUE(engine->editOutputEffect);
    // Editing is switched in the engine at once, while the panel appears only after the posted
    // notification is delivered. The insert switch further down needs no delivery, as its changes
    // are checked right after the press.
    Deliver();
    EXPECT_NE(Module()->GetEffectPanel(), nullptr) << "the section refreshed from its own notification";
    EXPECT_EQ(edit->GetState(), 1u);

    // The hint of a slot row goes with the insert rows.
    controller->ShowHint({10, 10}, {0, 0}, "Reverb");
    // Confirms that the hint really shows, as otherwise the later check that it is gone would pass
    // without proving anything.
    ASSERT_TRUE(controller->GetOverlay().IsShown());
    Press(OutputModule::ShowInsertsSwitch);
    EXPECT_FALSE(GetPreferences().insertsVisible);
    EXPECT_FALSE(controller->GetOverlay().IsShown());
    EXPECT_EQ(Module()->GetEffectPanel(), nullptr);
    // The panel's control is taken out of the section, not just made invisible, so a search by its
    // id finds nothing.
    EXPECT_EQ(Module()->FindControl(OutputModule::PanelControl), nullptr);
    EXPECT_EQ(Row()->GetStrip(0)->GetFormId(), 89);
    EXPECT_EQ(Row()->GetStrip(3)->GetFormId(), 91);
    EXPECT_EQ(inserts->GetState(), 0u);

    // Hiding the rows left the engine's editing flag on, which is why showing them is enough to
    // bring the panel back without pressing the edit switch.
    Press(OutputModule::ShowInsertsSwitch);
    EXPECT_NE(Module()->GetEffectPanel(), nullptr) << "the panel comes back with the insert rows";
    Press(OutputModule::EditEffectSwitch);
    EXPECT_FALSE(engine->editOutputEffect);
    Deliver();
    EXPECT_EQ(Module()->GetEffectPanel(), nullptr);
    EXPECT_EQ(edit->GetState(), 0u);
}

TEST_F(OutputSection, ResetOutMapRoutesTheFirstFlatChannelsToTheHostOutputsInOrder)
{
    // Disturbs the map in two ways before the reset: channels 0 and 3 lose their routing, and
    // channel 20 gets a host output that is not its own.
    for (int32_t flat : {0, 3, 20})
        engine->SetPhysOutMapping(flat, flat == 20 ? 5 : InstrumentRack::Unrouted);
    Press(OutputModule::ResetOutMapSwitch);
    // Goes over all flat channels, not just the three changed. With 16 host outputs, for example,
    // channel 3 would return to 3 and channel 20 would become Unrouted.
    for (int32_t flat = 0; flat < InstrumentRack::MixChannelCount; ++flat)
        EXPECT_EQ(engine->rack.hostRouting[flat], flat < engine->GetHostOutputCount() ? flat : InstrumentRack::Unrouted)
            << "flat channel " << flat;
}

TEST_F(OutputSection, TheCloseSwitchHidesTheSectionWhichThenTakesEveryEventAndRefreshesWhenShown)
{
    auto* host = Area()->GetPart(RackPanel::OutputControl);
    // The same switch hides and shows the section: it flips the preference, and the host's
    // visibility follows.
    Press(OutputModule::CloseSwitch);
    EXPECT_FALSE(GetPreferences().outputsVisible);
    EXPECT_FALSE(host->IsVisible());

    // A press on strip 1 as the section gets it.
    const OV::UIA::Rect row = Module()->GetRowHost()->GetRect();
    // The strip's rectangle is relative to the row and the row host's is relative to the section,
    // so the two are added to get a point in the section's coordinates.
    const OV::UIA::Rect strip = Row()->GetStrip(1)->GetRect();
    OV::UIA::MouseButtonEvent press{row.left + (strip.left + strip.right) / 2, row.top + strip.bottom - 4, 0, 1, 1};
    // The hidden section reports the press as handled without passing it to the row. The unchanged
    // selection is the proof, since this point would otherwise select strip 1.
    EXPECT_TRUE(Module()->OnEvent(OV::UIA::EventMouseButton, &press));
    EXPECT_TRUE(SelectedStrips().empty()) << "the hidden section's row was not reached";
    // The count changes in the engine while the section is hidden. Its refresh is noted but not
    // carried out, so strip 0 still shows 2 channels until the section appears again.
    engine->SetOutputChannelCount(0, 4);
    Module()->Refresh();
    EXPECT_EQ(Strip(0)->GetShownChannelCount(), 2) << "a hidden section keeps its refresh for later";

    Press(OutputModule::CloseSwitch);
    EXPECT_TRUE(GetPreferences().outputsVisible);
    EXPECT_TRUE(host->IsVisible());
    EXPECT_EQ(Strip(0)->GetShownChannelCount(), 4) << "the pending refresh ran when the section showed";
}

TEST_F(OutputSection, TheSelectedInsertsEffectGetsThePanelOfItsKind)
{
    struct Case {
        int32_t type, subtype;
        const char* className;
        int32_t formId;
    };
    // For most types the type alone decides the panel. Type 7 is the exception: its subtype
    // chooses among several filter panels.
    std::vector<Case> cases = {
        {2, 0, "CompModuleInst", 24},       {3, 0, "LimiterModuleInst", 181}, {4, 0, "InvModuleInst", 79},
        {6, 0, "ShaperModuleInst", 22},     {8, 0, "LoFiModuleInst", 23},     {9, 0, "StSprModuleInst", 25},
        {10, 0, "DistModuleInst", 21},      {14, 0, "PhaserModule", 107},     {15, 0, "FlangerModule", 106},
        {16, 0, "ChorusModule", 105},       {17, 0, "ReverbModule", 109},     {18, 0, "DelayModule", 108},
        {19, 0, "IRCModule", 75},           {20, 0, "GainerModule", 182},     {7, 19, "Filter3x2ModuleInst", 16},
        {7, 22, "FilterEQ1ModuleInst", 17}, {7, 23, "FilterEQ2ModuleInst", 19}, {7, 24, "FilterEQ3ModuleInst", 18},
    };
    // These fifteen filter subtypes share one panel class and form. Subtype 5 is left out on
    // purpose of this list, as it has no panel.
    for (int32_t subtype : {2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17})
        cases.push_back({7, subtype, "FilterModuleInst", 15});
    // Output 1, slot 2, the same slot the loop fills. The selection stays put, so a new panel can
    // come only from the changed effect.
    engine->selectedOutputInsert = 1 << 8 | 2;
    engine->editOutputEffect = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", subtype " << c.subtype);
        engine->SetOutputInsertEffect(1, 2, c.type, c.subtype);
        Module()->Refresh();
        InstEditSubFormCtrl* panel = Module()->GetEffectPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel, Module()->FindControl(OutputModule::PanelControl));
        EXPECT_EQ(panel->GetFormClassName(), c.className);
        EXPECT_EQ(panel->GetFormId(), c.formId);
        EXPECT_EQ(panel->GetSlotIndex(), 2);
        EXPECT_EQ(panel->GetPanelMode(), 2);
        // The id joins the type, shifted by eight bits, with the subtype for filters only: the
        // reverb gives 0x41100 and filter subtype 22 gives 0x40716. A filter's change of subtype
        // therefore changes the id, even between subtypes that share a panel class.
        EXPECT_EQ(Module()->GetPanelClassId(), 0x40000 | c.type << 8 | (c.type == 7 ? c.subtype : 0));
        // Refreshing with nothing changed must keep the same control, not build an equal one in
        // its place.
        Module()->Refresh();
        EXPECT_EQ(Module()->GetEffectPanel(), panel) << "the same effect keeps its panel";
    }
}

TEST_F(OutputSection, NoPanelWithoutAnEditedEffectOfAKnownKind)
{
    engine->SetOutputInsertEffect(0, 1, 17, 0);
    struct Case {
        const char* name;
        int32_t selected;
        bool editing, inserts;
        int32_t type, subtype;
        bool panel;
    };
    // The first case meets all conditions and shows a panel. Each later one breaks a single
    // condition, so a missing panel can be put down to that condition.
    const Case cases[] = {
        {"the reverb edited", 1, true, true, 17, 0, true},
        {"effect editing off", 1, false, true, 17, 0, false},
        {"no insert selected", -1, true, true, 17, 0, false},
        {"insert rows hidden", 1, true, false, 17, 0, false},
        {"an empty slot", 2, true, true, 0, 0, false},
        {"a filter subtype without a panel", 1, true, true, 7, 5, false},
        {"a filter subtype without a panel", 1, true, true, 7, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty slot case leaves slot 1 with its reverb and selects slot 2, which was never
        // filled. An effect elsewhere in the same output must not bring a panel.
        if (c.type != 0)
            engine->SetOutputInsertEffect(0, 1, c.type, c.subtype);
        engine->selectedOutputInsert = c.selected;
        engine->editOutputEffect = c.editing;
        // Written directly instead of through the switch, so it is the refresh that has to notice
        // the changed preference.
        GetPreferences().insertsVisible = c.inserts;
        Module()->Refresh();
        EXPECT_EQ(Module()->GetEffectPanel() != nullptr, c.panel);
        EXPECT_EQ(Module()->FindControl(OutputModule::PanelControl) != nullptr, c.panel);
    }
}

TEST_F(OutputSection, ThePanelSitsAboveTheRowInsideTheFrameAndTheSectionGrowsWithIt)
{
    // The frame, row height and section height are taken before there is a panel, as the base for
    // the later sums. The frame's top and the row's height must stay the same when the panel
    // comes.
    const OV::UIA::Rect frame = Module()->FindControl(OutputModule::FrameLabel)->GetRect();
    const int32_t rowHeight = Module()->GetRowHost()->GetRect().Height();
    const int32_t plain = Module()->GetSize().height;
    EXPECT_EQ(Module()->GetRowHost()->GetRect().top, frame.top + 2);
    EXPECT_EQ(Module()->FindControl(OutputModule::FrameLabel)->GetRect().bottom, frame.top + rowHeight + 5);
    engine->SetOutputInsertEffect(0, 0, 17, 0);
    engine->selectedOutputInsert = 0;
    engine->editOutputEffect = true;
    Module()->Refresh();
    ASSERT_NE(Module()->GetEffectPanel(), nullptr);
    const OV::UIA::Rect panel = Module()->GetEffectPanel()->GetRect();
    EXPECT_EQ(panel.left, frame.left + 2);
    EXPECT_EQ(panel.top, frame.top + 3);
    // The row moves down by the panel's height plus one: a panel 100 high would take it from 2 to
    // 103 below the frame's top. The frame's bottom and the section's height grow by that same
    // 101.
    EXPECT_EQ(Module()->GetRowHost()->GetRect().top, frame.top + panel.Height() + 3);
    EXPECT_EQ(Module()->FindControl(OutputModule::FrameLabel)->GetRect().bottom,
              frame.top + rowHeight + panel.Height() + 6);
    EXPECT_EQ(Module()->GetSize().height, plain + panel.Height() + 1);
    EXPECT_EQ(Area()->GetPart(RackPanel::OutputControl)->GetRect().Height(), Module()->GetSize().height)
        << "the host takes the section's size";
}

TEST_F(OutputSection, MakeDefaultTellsOfTheSaveOnlyWhenTheFileWasWritten)
{
    ScratchFolder scratch;
    // The place below the installation folder where the section is expected to write its default
    // outputs.
    const std::string written = scratch / "default/outputs_def.cfg";
    enum Default { Missing, Folder, FileInTheWay };
    struct Case {
        const char* name;
        bool installFolder;
        Default defaultFolder;
        bool fileWritten;
        size_t boxes;
        bool successText;
    };
    // A failed write also shows a box, but with another text than the success message. The one
    // case without any box is the one without an installation folder. The last case shows that the
    // section does not create the default folder itself.
    const Case cases[] = {
        {"no installation folder", false, Missing, false, 0, false},
        {"a file where the default folder goes", true, FileInTheWay, false, 1, false},
        {"the default folder", true, Folder, true, 1, true},
        {"no default folder to write into", true, Missing, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left, whether it was a folder with the written file or
        // the plain file in its place.
        std::filesystem::remove_all(scratch / "default");
        if (c.defaultFolder == Folder)
            std::filesystem::create_directories(scratch / "default");
        if (c.defaultFolder == FileInTheWay)
            WriteBytes(scratch / "default", "not a folder");
        GetPreferences().installDir = c.installFolder ? String((scratch.Path() + "/").c_str()) : String();
        // The recorded boxes are shared by the whole program, so they are cleared to count just
        // those of this press.
        HeaderTesting::Scripted::boxes.clear();
        Press(OutputModule::MakeDefaultSwitch);
        EXPECT_EQ(std::filesystem::exists(written), c.fileWritten);
        // Has to stop the test on a mismatch, because the text check below reads the first
        // recorded box.
        ASSERT_EQ(HeaderTesting::Scripted::boxes.size(), c.boxes);
        if (c.boxes == 1) {
            EXPECT_EQ(HeaderTesting::Scripted::boxes[0] == OutputModule::SavedAsDefaultText, c.successText)
                << HeaderTesting::Scripted::boxes[0];
        }
    }
}
