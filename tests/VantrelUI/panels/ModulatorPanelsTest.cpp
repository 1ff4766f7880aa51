// The modulator panels, made by their registered names on the module's own
// forms in a headless window over an engine: each kind's knobs bound and
// captioned, its preset folder and its routers switch (disabled and blank
// for the envelope follower and glide); the target label; "Modulation"
// opening the router rows; Delete with undo step 30; the curve previews of
// the AHDSR, DBD, LFO and multi LFO at their edge cases; the LFO's
// pulse-width knob following the waveform menu; the glide menu; the step
// modulator's count, steps, reset and snap; and the flexible envelope's
// stages between record and editor, its stage labels and tempo sync.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/GraphDisplay.h"
#include "VantrelUI/controls/StepEditor.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/controls/ZF3Envelope.h"
#include "VantrelUI/panels/ModulatorPanels.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/modules/ModulatorRecords.h"
#include "formats/PatchFileLayer.h"
#include "formats/elements/ModulePresetElement.h"
#include "tests/VantrelUI/panels/EffectPanelWindow.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace ModulatorPanelsTesting {

using namespace ParameterControlsTesting;
using ParameterCallsTesting::Call;
using ParameterCallsTesting::RecordedCalls;

// One expected knob of a panel: the control id to look up, the engine parameter it has to be bound
// to, and its caption byte for byte. An empty mark means that the knob must have no caption at
// all.
struct Knob {
    int32_t id;
    int32_t parameter;
    const char* mark;
};

// One row per registered panel class. kind and subtype go into the modulator record before the
// panel is made, since the panel fills its knobs just when the record matches them. routers tells
// whether the routers switch is enabled and captioned, and liveIndicators is compared with
// showModulation. An empty knob list, as for the flexible envelope, leaves the common controls to
// be checked.
struct Case {
    const char* name;
    int32_t formId;
    int32_t kind;
    int32_t subtype;
    std::vector<Knob> knobs;
    const char* presetFolder;
    bool routers;
    bool liveIndicators;
};

// Captions of one byte, compared as raw bytes with what the knob returns, so they must not be
// re-encoded when the source file is saved in another character set.
const char* const Ms = "\xB2";
const char* const Db = "\xAE";

// Builds the table anew on each call and returns it by value. The loops over it bind their range
// to the returned vector, which keeps the rows alive until the loop ends; a reference to a row
// must not be kept beyond that.
std::vector<Case> Cases()
{
    // The plain LFO's three knobs are shared: the multi panel's list starts as a copy and gets the
    // five level knobs, parameters 168 to 172, added without captions. A change to this list
    // therefore changes what both panels are expected to have.
    const std::vector<Knob> lfo = {{2, 182, "\xB5"}, {3, 167, "\xB8"}, {14, 183, "\xB0"}};
    std::vector<Knob> multi = lfo;
    // The first pair names its type and so fixes the element type of the list; the bare braces
    // after it could not be deduced without it.
    for (auto [id, parameter] : {std::pair{36, 168}, {40, 170}, {20, 169}, {26, 171}, {34, 172}})
        multi.push_back({id, parameter, ""});
    return {
        {"GroupAHDSRModule", 166, 2, 0,
         {{20, 151, ""}, {2, 152, Ms}, {3, 153, Ms}, {12, 154, Ms}, {26, 155, Db}, {34, 156, Ms}},
         "AHDSR envelope", true, false},
        {"GroupDBDModule", 168, 2, 2, {{2, 159, Ms}, {3, 160, "\xB1"}, {14, 161, Ms}}, "DBD envelope", true, false},
        {"GroupEnvFModule", 169, 4, 0, {{2, 175, Ms}, {3, 176, Ms}, {14, 177, Db}, {18, 178, Db}},
         "envelope follower", false, false},
        {"GroupZF3Module", 170, 2, 1, {}, "flex envelope", true, false},
        {"GroupGlideModule", 171, 5, 0, {{2, 164, Ms}}, "glide", false, false},
        {"GroupLFOModule", 172, 1, 0, lfo, "LFO", true, true},
        {"GroupLFOMultiModule", 173, 1, 5, multi, "LFO", true, true},
        {"GroupStepModModule", 174, 3, 0, {{36, 182, "\xAF"}}, "step mod", true, true},
    };
}

} // namespace ModulatorPanelsTesting

// Base of the panel tests. A test fills the group's modulator record with Modulator(), makes the
// panel over it, sets what the engine answers through Answer() or Knobs(), and then drives the
// panel with Refresh(), Redraw(), Commit() or Choose(). These four take the context's lock
// themselves, so they are called from outside it; a test that calls the panel's handlers directly
// for a message of another kind locks by hand.
struct ModulatorPanels : public EffectPanelWindow {
    // Has to be the slot the made panels look at, because the tests write their record here and
    // afterwards read group->intMods[Slot] to see what the panel did.
    static constexpr int32_t Slot = 2;

    // The group's modulator in the panels' slot, of the kind and subtype,
    // driving the targets.
    IntMod& Modulator(int32_t kind, int32_t subtype, std::vector<int16_t> tags)
    {
        // Works on the record in the slot, so a second call in the same test changes what an
        // existing panel shows at its next refresh. Several tests use this to switch targets
        // without making a new panel.
        IntMod& modulator = *ProvideIntMod(group->intMods[Slot]);
        modulator.kind = kind;
        // The subtype goes into all three records so that one argument serves the LFO, envelope
        // and step kinds: Modulator(2, 1, ...) gives an envelope of type 1, Modulator(1, 5, ...)
        // an LFO of type 5. The glide's own type is not touched here.
        modulator.lfo.type = modulator.envelope.type = modulator.arpegg.type = subtype;
        // The count follows the list, and entries beyond it keep their old contents. The list must
        // fit into the record's targets, as nothing below checks its length.
        modulator.targetCount = int32_t(tags.size());
        for (size_t i = 0; i < tags.size(); ++i)
            modulator.targets[i].target = tags[i];
        return modulator;
    }
    template <class Panel = ModulatorPanel>
    Panel* Make(const char* name, int32_t formId)
    {
        // The group chain is fixed here because the records under test are the group's modulators.
        // Panel picks the type of the returned pointer; callers check it for null before they use
        // it.
        return EffectPanelWindow::Make<Panel>(name, formId, Chain::Group);
    }
    // Asks for a full refresh from the record and the engine. On a hidden panel this leaves the
    // refresh pending, as the test of the hidden panel shows.
    void Refresh(FormController& panel)
    {
        context->Lock();
        panel.Refresh();
        context->Unlock();
    }
    // Sends the parameter-changed call, after which the graph has been drawn from the engine's
    // current answers. The preview tests change answers or the record first and then call this,
    // without a full refresh.
    void Redraw(FormController& panel)
    {
        context->Lock();
        panel.OnParameterChanged();
        context->Unlock();
    }
    // Delivers a committed message straight to the panel, as if control id had sent it. The
    // message does not set the control, so a switch must be given its new value before. record
    // carries the sender's details for the step editor, count field and envelope editor, and is
    // null for switches. The result tells whether the panel handled the message.
    bool Commit(FormController& panel, int32_t id, void* record)
    {
        context->Lock();
        const bool handled = panel.OnControlMessage(id, OV::VGX::MessageCommitted, record);
        context->Unlock();
        return handled;
    }
    // The item of the id chosen in the button's menu, as the user would.
    void Choose(OV::VGX::ButtonMenu& button, int32_t id)
    {
        OV::VGX::PopupMenu& menu = button.GetMenu();
        const int32_t index = menu.FindItemById(id);
        // Checked before the lock is taken, since a failed assertion returns at once and would
        // otherwise leave the context locked. It leaves just this helper; the calling test goes
        // on.
        ASSERT_GE(index, 0) << id;
        context->Lock();
        menu.Choose(&menu, index, 0, nullptr);
        context->Unlock();
    }
    // Sets what the engine reports for a parameter in one value form. The form is part of the key,
    // so a Native answer and a Normalized answer of the same parameter exist side by side, and a
    // later call replaces the earlier one. Tests set answers and then call calls.Clear() before
    // reading, so they depend on the answers outlasting the cleared call list.
    void Answer(ValueForm form, int32_t id, float value) { calls.answers[{int32_t(form), id}] = ParameterValue::Float(value); }
    // Sets Normalized answers, the form ReadsOf() counts. Curve and level parameters that a
    // preview reads as Native need Answer() instead.
    void Knobs(std::initializer_list<std::pair<int32_t, float>> values)
    {
        for (auto [id, value] : values)
            Answer(ValueForm::Normalized, id, value);
    }
    template <class Control>
    Control* Find(FormController& panel, int32_t id)
    {
        auto* control = dynamic_cast<Control*>(panel.FindControl(id));
        // A nonfatal check, as a fatal one cannot be used in a function that returns a value. The
        // caller gets null after a failure and has to test for it before using the control.
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    // The samples of the graph, as stored values.
    static std::vector<float> Samples(GraphDisplay& graph)
    {
        // Returns a copy, so a shape taken before a redraw can be compared with the graph
        // afterwards.
        return {graph.GetSamples().begin(), graph.GetSamples().end()};
    }
    // A control's reads of the parameter as a control value.
    int32_t ReadsOf(int32_t parameter) const
    {
        int32_t reads = 0;
        // Adds 1 for each recorded read of the parameter in the Normalized form; reads in the
        // Native form do not count. The total runs from the last calls.Clear(), so tests clear
        // first and then trigger the one action they measure.
        for (const ParameterCallsTesting::Call& call : calls.Of("get"))
            reads += call.b == parameter && call.a == int32_t(ValueForm::Normalized);
        return reads;
    }
};

TEST_F(ModulatorPanels, EveryKindBindsItsKnobsWithTheirMarksAndCarriesTheCommonControls)
{
    for (const auto& c : ModulatorPanelsTesting::Cases()) {
        SCOPED_TRACE(c.name);
        Modulator(c.kind, c.subtype, {2});
        auto* panel = Make(c.name, c.formId);
        ASSERT_NE(panel, nullptr);
        // Drops the reads made while the panel was created, so that the counts below show what
        // this refresh alone asked the engine for.
        calls.Clear();
        Refresh(*panel);
        for (const auto& k : c.knobs) {
            SCOPED_TRACE(k.id);
            auto* knob = Find<ComboKnob>(*panel, k.id);
            ASSERT_NE(knob, nullptr);
            EXPECT_EQ(knob->GetParameterId(), k.parameter);
            EXPECT_EQ(knob->controller, panel) << "drops on the knob reach the panel";
            EXPECT_FALSE(knob->focusable);
            // The substitute text keeps a knob without a caption apart from one whose caption is
            // an empty string: a row with an empty mark passes only in the first case.
            EXPECT_EQ(knob->GetCaption().value_or("(none)"), *k.mark != 0 ? std::string(k.mark) : "(none)");
            EXPECT_GE(ReadsOf(k.parameter), 1) << "refreshed from the engine";
        }
        ASSERT_EQ(panel->presetFolder.GetComponentCount(), 2);
        EXPECT_STREQ(panel->presetFolder.GetComponentName(0).Text(), "modulators");
        EXPECT_STREQ(panel->presetFolder.GetComponentName(1).Text(), c.presetFolder);
        EXPECT_EQ(panel->showModulation, c.liveIndicators);
        ASSERT_NE(panel->GetRoutersSwitch(), nullptr);
        ASSERT_NE(panel->GetBypassSwitch(), nullptr);
        ASSERT_NE(panel->GetPresetButton(), nullptr);
        ASSERT_NE(panel->GetTargetLabel(), nullptr);
        // Target 2, set by Modulator() above, is the one the label calls "volume". The label is
        // filled by the refresh for all eight panels, also for the two whose routers switch is
        // disabled.
        EXPECT_EQ(panel->GetTargetLabel()->GetText(), "volume");
        EXPECT_EQ(panel->GetRoutersSwitch()->IsEnabled(), c.routers);
        EXPECT_EQ(panel->GetRoutersSwitch()->item.GetText(), c.routers ? "Modulation" : "");
        // The controls have different classes, so each is cast to the common base to give the
        // braced list one element type.
        for (OV::VGX::Control* control :
             {static_cast<OV::VGX::Control*>(panel->GetRoutersSwitch()), static_cast<OV::VGX::Control*>(panel->GetBypassSwitch()),
              static_cast<OV::VGX::Control*>(panel->GetPresetButton()), static_cast<OV::VGX::Control*>(panel->GetTargetLabel())})
            EXPECT_FALSE(control->focusable);
    }
}

// A slot can change under a panel that is still open. The panel then must not fill its knobs from
// a record of another kind, yet the label still follows the record.
TEST_F(ModulatorPanels, AnotherKindOrSubtypeInTheSlotLeavesTheKnobsButNotTheCommonControls)
{
    for (const auto& c : ModulatorPanelsTesting::Cases()) {
        SCOPED_TRACE(c.name);
        IntMod& modulator = Modulator(c.kind, c.subtype, {2});
        auto* panel = Make(c.name, c.formId);
        // Picks a record that is sure not to match the panel. Envelope types step round through
        // three values, so type 0 becomes 1, 1 becomes 2 and 2 becomes 0; an LFO becomes kind 3,
        // and the remaining kinds become an LFO.
        ASSERT_NE(panel, nullptr);
        // An envelope of another type, or a modulator of another kind.
        if (c.kind == 2)
            modulator.envelope.type = (c.subtype + 1) % 3;
        else
            modulator.kind = c.kind == 1 ? 3 : 1;
        // Another target than the one the record started with, so the text "pitch" below can come
        // only from the refresh after the change.
        modulator.targets[0].target = 6;
        calls.Clear();
        Refresh(*panel);
        // The flexible envelope has no knobs in the table, so for that row the label check is the
        // one that counts.
        for (const auto& k : c.knobs)
            EXPECT_EQ(ReadsOf(k.parameter), 0) << k.id;
        EXPECT_EQ(panel->GetTargetLabel()->GetText(), "pitch");
    }
    // The multi panel's level knobs need the multi waveform; its LFO knobs
    // any waveform.
    Modulator(1, 0, {2});
    // The record is an LFO with waveform 0 while the panel is the multi's. Parameter 182 belongs
    // to the shared LFO knobs and is read; the levels 168 to 172 are not.
    auto* multi = Make("GroupLFOMultiModule", 173);
    ASSERT_NE(multi, nullptr);
    calls.Clear();
    Refresh(*multi);
    EXPECT_GE(ReadsOf(182), 1);
    for (int32_t level = 168; level <= 172; ++level)
        EXPECT_EQ(ReadsOf(level), 0) << level;
}

TEST_F(ModulatorPanels, TheTargetLabelNamesTheFirstTargetWithATildeForMore)
{
    struct Label {
        std::vector<int16_t> tags;
        const char* text;
    };
    // Target 5 has no text of its own, so it alone gives an empty label, and with a second target
    // just the tilde is left. The order matters: the last row leaves "~" in the label, which the
    // check after the loop expects to find unchanged.
    const Label labels[] = {{{23, 24}, "cutoff~"}, {{6}, "pitch"}, {{5}, ""}, {{5, 6}, "~"}};
    auto* panel = Make("GroupAHDSRModule", 166);
    ASSERT_NE(panel, nullptr);
    for (const Label& l : labels) {
        SCOPED_TRACE(l.text);
        Modulator(2, 0, l.tags);
        Refresh(*panel);
        EXPECT_EQ(panel->GetTargetLabel()->GetText(), l.text);
    }
    // Without assignments nothing is shown anew.
    Modulator(2, 0, {0});
    // The record's targetCount is 1 here, so it is the value 0 of the first target that stands for
    // no assignment.
    Refresh(*panel);
    EXPECT_EQ(panel->GetTargetLabel()->GetText(), "~");
}

// Shows that a refresh asked for while the panel is hidden costs no engine reads and is not lost:
// it is remembered, made when the panel is shown, and the pending mark is then cleared.
TEST_F(ModulatorPanels, ARefreshWhileHiddenWaitsUntilThePanelIsShown)
{
    Modulator(2, 0, {2});
    auto* panel = Make("GroupAHDSRModule", 166);
    ASSERT_NE(panel, nullptr);
    Refresh(*panel);
    Modulator(2, 0, {6});
    context->Lock();
    panel->SetShown(false);
    context->Unlock();
    // Cleared after hiding, so the zero below covers the hidden refresh alone. The same list is
    // read again after showing, where the postponed refresh must have added at least one read.
    calls.Clear();
    Refresh(*panel);
    EXPECT_EQ(ReadsOf(152), 0);
    EXPECT_EQ(panel->GetTargetLabel()->GetText(), "volume");
    EXPECT_TRUE(panel->IsRefreshPending());
    context->Lock();
    panel->SetShown(true);
    context->Unlock();
    EXPECT_GE(ReadsOf(152), 1);
    EXPECT_EQ(panel->GetTargetLabel()->GetText(), "pitch");
    EXPECT_FALSE(panel->IsRefreshPending());
}

TEST_F(ModulatorPanels, ModulationOpensTheRoutersOfAModulatorWithAssignmentsOnly)
{
    for (const auto& c : ModulatorPanelsTesting::Cases()) {
        SCOPED_TRACE(c.name);
        IntMod& modulator = Modulator(c.kind, c.subtype, {2});
        modulator.routersOpen = 0;
        auto* panel = Make(c.name, c.formId);
        ASSERT_NE(panel, nullptr);
        panel->GetRoutersSwitch()->SetValue(1);
        // The message counts as handled by every panel of the table, even by the two that leave
        // routersOpen alone.
        EXPECT_TRUE(Commit(*panel, ModulatorPanel::RoutersSwitchId, nullptr));
        EXPECT_EQ(modulator.routersOpen, c.routers ? 1 : 0) << "the follower and glide ignore the switch";
        panel->GetRoutersSwitch()->SetValue(0);
        Commit(*panel, ModulatorPanel::RoutersSwitchId, nullptr);
        EXPECT_EQ(modulator.routersOpen, 0);
        // A modulator without assignments is left alone.
        modulator.targets[0].target = 0;
        // The record was closed just before, so a 0 afterwards shows that the switch did nothing
        // for a first target of 0.
        panel->GetRoutersSwitch()->SetValue(1);
        Commit(*panel, ModulatorPanel::RoutersSwitchId, nullptr);
        EXPECT_EQ(modulator.routersOpen, 0);
    }
}

TEST_F(ModulatorPanels, ModulationNotifiesEveryPanelAtOnceAndRefreshShowsRoutersOpen)
{
    IntMod& modulator = Modulator(1, 0, {2});
    auto* panel = Make<GroupLFOModule>("GroupLFOModule", 172);
    ASSERT_NE(panel, nullptr);
    // A second panel that does nothing but note the address of each notice it gets. It has to be
    // realized below before it can hear anything.
    struct Hearing : public ModulePanel {
        void Refresh() override {}
        bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
        void OnNotify(const int16_t* address, int32_t) override { heard.push_back(*address); }
        std::vector<int32_t> heard;
    } other;
    context->Lock();
    other.Realize();
    context->Unlock();
    panel->GetRoutersSwitch()->SetValue(1);
    Commit(*panel, ModulatorPanel::RoutersSwitchId, nullptr);
    // No tick runs between the commit and this check, so a notice that had been queued would not
    // have arrived yet. The exact list also rules out a second notice.
    EXPECT_EQ(other.heard, std::vector<int32_t>{Address}) << "told at once, not queued";
    // The switch is turned without a commit, so it disagrees with the record, where routersOpen is
    // still 1. The refresh must bring it back to the record's state.
    panel->GetRoutersSwitch()->SetValue(0);
    Refresh(*panel);
    EXPECT_EQ(panel->GetRoutersSwitch()->GetState(), 1u);
    modulator.routersOpen = 0;
    Refresh(*panel);
    EXPECT_EQ(panel->GetRoutersSwitch()->GetState(), 0u);
}

TEST_F(ModulatorPanels, DeleteRemovesTheModulatorWithUndoStep30)
{
    // Two targets: the whole modulator goes, not only its first target.
    const IntMod& edited = Modulator(1, 0, {2, 6});
    // Another selected group holds the same modulator in another slot; an
    // unselected one keeps its own.
    ASSERT_EQ(instrument->AddGroup(-1), 1);
    // The two added groups have indexes 1 and 2, which the calls below use; the edited group was
    // there before them.
    ASSERT_EQ(instrument->AddGroup(-1), 2);
    Group* selected = instrument->GetGroup(1);
    Group* unselected = instrument->GetGroup(2);
    // Selection decides which groups the deletion reaches. The copy goes into slot 5 here, so the
    // modulator has to be found by what it holds and not by its slot number; the unselected group
    // holds the same contents in the panel's own slot and must still be spared.
    selected->selectedForEdit = 1;
    unselected->selectedForEdit = 0;
    ProvideIntMod(selected->intMods[5])->CopyBody(edited);
    ProvideIntMod(unselected->intMods[Slot])->CopyBody(edited);
    auto* panel = Make("GroupLFOModule", 172);
    ASSERT_NE(panel, nullptr);
    calls.Clear();
    context->Lock();
    // The call that deletes the modulator. The reference edited points into the slot and must not
    // be read after it, because the record may be gone.
    panel->OnKey();
    context->Unlock();
    // A freed record and a record marked as unused both count as deleted, here and for the
    // selected group.
    EXPECT_TRUE(group->intMods[Slot] == nullptr || !group->intMods[Slot]->IsUsed());
    EXPECT_TRUE(selected->intMods[5] == nullptr || !selected->intMods[5]->IsUsed());
    ASSERT_NE(unselected->intMods[Slot], nullptr);
    EXPECT_EQ(unselected->intMods[Slot]->targetCount, 2);
    // The exact list shows a single undo step for the whole deletion, though modulators of two
    // groups go.
    EXPECT_EQ(calls.Of("undo"), std::vector<ParameterCallsTesting::Call>{ParameterCallsTesting::Undo(Address, 30, 0, 0)});
}

TEST_F(ModulatorPanels, APresetChosenInTheMenuIsLoadedIntoTheModulatorOfThePanelsSlot)
{
    ScratchFolder scratch;
    const std::filesystem::path install = std::filesystem::path(scratch.Path()) / "install";
    const std::filesystem::path folder = install / "presets" / "modulators" / "LFO";
    // The folder must exist before the panel is made, since its files are listed when the panel is
    // realized. The path ends in the two components the panel's presetFolder holds for an LFO.
    std::filesystem::create_directories(folder);
    // The installation folder is the process's: given back however the test ends.
    struct InstallDir {
        // The old folder is copied in the initializer list, before the body overwrites the
        // setting. The guard is declared after the scratch folder and so is destroyed first: the
        // setting is back before the scratch folder object goes.
        explicit InstallDir(const std::filesystem::path& folder) : kept(GetPreferences().installDir)
        {
            GetPreferences().installDir = String((folder.string() + "/").c_str());
        }
        ~InstallDir() { GetPreferences().installDir = kept; }
        String kept;
    } installDir(install);
    InstallPatchFileServices();

    IntMod& modulator = Modulator(1, 3, {2});
    ASSERT_EQ(engine->SaveModulePreset(NativePath((folder / "falling.vqp").string()), Address, 0, Slot, PresetIntMod,
                                       Path(), 0, false),
              0);
    // The preset was saved with waveform 3. Setting 0 here makes the 3 at the end proof that the
    // preset was loaded.
    modulator.lfo.type = 0;
    auto* panel = Make("GroupLFOModule", 172);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetPresetPaths().size(), 1u) << "the kind's folder listed when the panel was realized";
    Choose(*panel->GetPresetButton(), 0);
    // Read through the slot again and not through the earlier reference, so that the check also
    // holds if loading puts another record there.
    ASSERT_NE(group->intMods[Slot], nullptr);
    EXPECT_EQ(group->intMods[Slot]->lfo.type, 3);
}

TEST_F(ModulatorPanels, AhdsrPreviewHoldsTheTopUntilThreeQuartersThenFallsWithTheRelease)
{
    Modulator(2, 0, {2});
    auto* panel = Make<GroupAHDSRModule>("GroupAHDSRModule", 166);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetGraph(), nullptr);
    EXPECT_FALSE(panel->GetGraph()->bipolar);
    Answer(ValueForm::Native, 151, 0.0f);
    // Attack, hold and decay at 0 and sustain at 1 put the curve at the top from the first sample
    // and keep it there, so the release is the one thing that can lower it.
    Knobs({{152, 0.0f}, {153, 0.0f}, {154, 0.0f}, {155, 1.0f}, {156, 0.5f}});
    Redraw(*panel);
    const std::vector<float> samples = Samples(*panel->GetGraph());
    // 449 columns × 5 samples are 2245. Three quarters of that is 1683.75, which is why 1684 is
    // the last index held at the top by the loop below.
    ASSERT_EQ(samples.size(), 2245u) << "five per column of the 449 pixels";
    for (size_t i = 0; i <= 1684; ++i)
        ASSERT_EQ(samples[i], 0.98f) << i;
    // The release starts from the level reached and acts from sample 1685.
    EXPECT_EQ(samples[1685], 0.98f);
    EXPECT_LT(samples[1686], 0.98f) << "released after sample 1684";
    for (size_t i = 1686; i < samples.size(); ++i)
        ASSERT_LE(samples[i], samples[i - 1]) << i;
    EXPECT_LT(samples.back(), 0.01f) << "a 2 ms release ends within the graph";
}

TEST_F(ModulatorPanels, DbdPreviewWithBreakZeroFallsToTheMiddleInTheFirstDecayAndStays)
{
    Modulator(2, 2, {2});
    auto* panel = Make<GroupDBDModule>("GroupDBDModule", 168);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetGraph(), nullptr);
    EXPECT_TRUE(panel->GetGraph()->bipolar);
    Knobs({{159, 0.5f}, {161, 0.5f}});
    Answer(ValueForm::Native, 160, 0.0f);
    Redraw(*panel);
    const std::vector<float> samples = Samples(*panel->GetGraph());
    ASSERT_EQ(samples.size(), 865u);
    EXPECT_FLOAT_EQ(samples[0], 0.98f);
    // (e^2 - 1) / (e^4 - 1) of 5 ms: 0.596 ms, 51 of the 86.5 samples per ms.
    for (size_t i = 1; i < samples.size(); ++i)
        ASSERT_LE(samples[i], samples[i - 1]) << i;
    // 0.596 ms × 86.5 samples are about 51.6, so sample 50 is still above the middle and sample 52
    // has arrived there. Sample 51 lies on the edge and is covered by the falling order alone.
    EXPECT_GT(samples[50], 0.52f);
    for (size_t i = 52; i < samples.size(); ++i)
        ASSERT_FLOAT_EQ(samples[i], 0.52f) << i;
}

// Compares the drawn graph with curves computed here. In the graph 0.52 is the middle, 0.98 the
// top and 0.06 the bottom. Expected() assumes one period across the whole width, so the tests set
// the rate knob 182 to 0 before they use it.
struct LfoPreview : public ModulatorPanels {
    // 0.52 + 0.46 × the expected value, one period of k = 2 across.
    static std::vector<float> Expected(size_t n, float fade, auto wave)
    {
        std::vector<float> expected(n);
        // g is the height of the fade-in. Below 0.002 it starts at 1 and stays there, as the gap
        // to 1 is zero. Otherwise it starts at 0 and each sample closes the part q of the
        // remaining gap: a fade of 0.01 gives q = 0.2 and the heights 0, 0.2, 0.36 and so on.
        double g = fade >= 0.002f ? 0.0 : 1.0;
        const double q = fade >= 0.002f ? 0.002 / double(fade) : 1.0;
        for (size_t i = 0; i < n; ++i) {
            // The sample is taken before g moves, so with a fade-in the first one lies exactly on
            // the middle line whatever the waveform.
            expected[i] = float(0.52 + 0.46 * g * wave(double(i) / double(n)));
            g += (1.0 - g) * q;
        }
        return expected;
    }
    // The minus sign is intended: the drawn sine goes below the middle in its first half.
    static double Sine(double x) { return -std::sin(2.0 * std::numbers::pi * x); }
    // The phase climbs by 1/n a sample; up once past the pulse width 0.5.
    static double Rectangle(double x) { return x > 0.5 + 1e-9 ? 1.0 : -1.0; }
    static void ExpectNear(const std::vector<float>& samples, const std::vector<float>& expected,
                           double tolerance = 2e-4)
    {
        // Compared first and fatally, because the loop indexes both lists by the size of one.
        ASSERT_EQ(samples.size(), expected.size());
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_NEAR(samples[i], expected[i], tolerance) << i;
    }
    // Stepped waveforms turn or wrap on the first sample past the top, one
    // step's height (0.46 × 4 / n of the graph) from the exact line.
    static double Step(size_t n) { return 0.46 * 4.0 / double(n) + 2e-4; }
};

TEST_F(LfoPreview, FadeInBelowTheThresholdStartsAtFullHeightAboveItGrowsFromZero)
{
    Modulator(1, 1, {2});
    auto* panel = Make<GroupLFOModule>("GroupLFOModule", 172);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetGraph(), nullptr);
    EXPECT_TRUE(panel->GetGraph()->bipolar);
    const size_t n = panel->GetGraph()->GetSamples().size();
    // One value below the threshold and two above it: 0.001 is drawn at full height from the
    // start, 0.01 grows quickly with q = 0.2, and 0.5 grows slowly with q = 0.004.
    for (float fade : {0.001f, 0.01f, 0.5f}) {
        SCOPED_TRACE(fade);
        Knobs({{182, 0.0f}, {183, 0.5f}, {167, fade}});
        // The knob itself may already show another value (0 while it is
        // turned): the rate comes from the reading that chose the fade.
        static_cast<ComboKnob*>(panel->FindControl(3))->SetValue(0.0f);
        calls.Clear();
        Redraw(*panel);
        // One read per redraw: the choice to fade and the fade's rate must come from the same
        // reading.
        EXPECT_EQ(ReadsOf(167), 1);
        ExpectNear(Samples(*panel->GetGraph()), Expected(n, fade, Rectangle));
    }
}

TEST_F(LfoPreview, EachWaveformHasItsShapeTheSawtoothFalling)
{
    struct Shape {
        int32_t waveform;
        // A plain function pointer takes both the static member Sine and the lambdas below, as
        // these capture nothing.
        double (*wave)(double);
    };
    // One period of k = 2 across: the triangle climbs to the top at the
    // middle, the sawtooth falls once from the top.
    const Shape shapes[] = {
        {0, Sine},
        {2, [](double x) { return x <= 0.5 ? -1.0 + 4.0 * x : 3.0 - 4.0 * x; }},
        {3, [](double x) { return 1.0 - 2.0 * x; }},
    };
    IntMod& modulator = Modulator(1, 0, {2});
    auto* panel = Make<GroupLFOModule>("GroupLFOModule", 172);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetGraph(), nullptr);
    const size_t n = panel->GetGraph()->GetSamples().size();
    Knobs({{182, 0.0f}, {183, 0.5f}, {167, 0.0f}});
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.waveform);
        // The waveform is changed in the record behind the open panel, so each redraw has to look
        // it up again and may not keep the one it was made with.
        modulator.lfo.type = shape.waveform;
        Redraw(*panel);
        // The wider tolerance allows for one sample at a turn or wrap. With 1000 samples it would
        // be 0.46 × 4 / 1000 + 0.0002, or 0.00204.
        ExpectNear(Samples(*panel->GetGraph()), Expected(n, 0.0f, shape.wave), Step(n));
    }
}

TEST_F(LfoPreview, MultiMixesItsLevelsOverTheirSumOrDrawsAFlatLine)
{
    Modulator(1, 5, {2});
    auto* panel = Make<GroupLFOMultiModule>("GroupLFOMultiModule", 173);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetGraph(), nullptr);
    const size_t n = panel->GetGraph()->GetSamples().size();
    Knobs({{182, 0.0f}, {183, 0.5f}, {167, 0.0f}});
    for (int32_t level = 168; level <= 172; ++level)
        Answer(ValueForm::Native, level, 0.0f);
    // With all levels at 0 their sum is 0 too, and the mix cannot be divided by it. The graph then
    // shows the middle line.
    Redraw(*panel);
    ExpectNear(Samples(*panel->GetGraph()), Expected(n, 0.0f, [](double) { return 0.0; }));

    Answer(ValueForm::Native, 168, 1.0f);
    Answer(ValueForm::Native, 169, -1.0f);
    Redraw(*panel);
    // Levels 1 and -1 weigh 0.5 and -0.5, so the divisor is the sum of their sizes, 2; the signed
    // sum would be 0. A negative level turns its waveform upside down.
    ExpectNear(Samples(*panel->GetGraph()),
               Expected(n, 0.0f, [](double x) { return 0.5 * Sine(x) - 0.5 * Rectangle(x); }));

    // The multi's sawtooth rises at twice the rate; its random waveform
    // counts a quarter.
    Answer(ValueForm::Native, 168, 0.0f);
    Answer(ValueForm::Native, 169, 0.0f);
    Answer(ValueForm::Native, 171, 1.0f);
    Redraw(*panel);
    // The level stands alone and so has weight 1. The line climbs from the bottom to the top by
    // the middle of the graph, falls back and climbs again, which makes two periods where the
    // other waveforms have one.
    ExpectNear(Samples(*panel->GetGraph()),
               Expected(n, 0.0f, [](double x) { return x < 0.5 ? -1.0 + 4.0 * x : -3.0 + 4.0 * x; }), Step(n));
    Answer(ValueForm::Native, 171, 0.0f);
    Answer(ValueForm::Native, 172, 1.0f);
    Redraw(*panel);
    // With a weight of 1 and the quarter, the first sample moves by 0.115 × the random value: a
    // value of 0.8 would give 0.612.
    EXPECT_NEAR(Samples(*panel->GetGraph())[0], 0.52f + 0.46f * 0.25f * panel->GetRandomValues()[1], 1e-6f);
}

TEST_F(LfoPreview, RandomKeepsItsShapeOverRedrawsAndANewPanelDrawsAnother)
{
    Modulator(1, 4, {2});
    Knobs({{182, 0.5f}, {167, 0.0f}});
    auto* first = Make<GroupLFOModule>("GroupLFOModule", 172);
    ASSERT_NE(first, nullptr);
    Redraw(*first);
    const std::vector<float> shape = Samples(*first->GetGraph());
    Redraw(*first);
    Refresh(*first);
    // Equal to the last bit, which works because the random values belong to the panel and neither
    // a redraw nor a refresh draws new ones.
    EXPECT_EQ(Samples(*first->GetGraph()), shape);
    EXPECT_FLOAT_EQ(shape[0], 0.52f + 0.46f * first->GetRandomValues()[1]) << "the first segment shows value 1";
    auto* second = Make<GroupLFOModule>("GroupLFOModule", 172);
    ASSERT_NE(second, nullptr);
    Redraw(*second);
    EXPECT_NE(Samples(*second->GetGraph()), shape);
}

TEST_F(ModulatorPanels, RectangleShowsThePulseWidthKnobAfterTheNextTick)
{
    IntMod& modulator = Modulator(1, 0, {2});
    auto* panel = Make<GroupLFOModule>("GroupLFOModule", 172);
    ASSERT_NE(panel, nullptr);
    Refresh(*panel);
    auto* pulse = Find<ComboKnob>(*panel, GroupLFOModule::PulseWidthKnobId);
    auto* menu = Find<OV::VGX::ButtonMenu>(*panel, GroupLFOModule::WaveformMenuId);
    ASSERT_TRUE(pulse != nullptr && menu != nullptr);
    EXPECT_FALSE(pulse->IsVisible());
    struct Choice {
        int32_t id;
        bool pulse;
    };
    // Starts from the sine, goes through each waveform of the menu and comes back to 1, so the
    // knob is seen to appear, vanish and appear a second time.
    for (Choice choice : {Choice{1, true}, {0, false}, {2, false}, {3, false}, {4, false}, {1, true}}) {
        SCOPED_TRACE(choice.id);
        const bool before = pulse->IsVisible();
        calls.Clear();
        Choose(*menu, choice.id);
        // at() throws when no call was recorded, so a missing write ends the test with a failure
        // and not with a read beyond the list.
        EXPECT_EQ(calls.Of("set").at(0), ParameterCallsTesting::SetInteger(294, choice.id, Address, 0));
        EXPECT_EQ(modulator.lfo.type, choice.id);
        EXPECT_EQ(pulse->IsVisible(), before) << "not before the tick";
        // The record already has the new waveform at this point; the knob's visibility follows
        // only when the queued notice is delivered.
        context->DeliverPendingNotifications(true);
        EXPECT_EQ(pulse->IsVisible(), choice.pulse);
        EXPECT_EQ(pulse->IsEnabled(), choice.pulse);
    }
}

TEST_F(ModulatorPanels, TheGlideMenuWritesSpeedOrTimeAndShowsTheChoice)
{
    IntMod& modulator = Modulator(5, 0, {6});
    auto* panel = Make("GroupGlideModule", 171);
    ASSERT_NE(panel, nullptr);
    auto* menu = Find<OV::VGX::ButtonMenu>(*panel, GroupGlideModule::MenuId);
    ASSERT_NE(menu, nullptr);
    for (auto [id, text] : {std::pair{1, "time"}, {0, "speed"}}) {
        calls.Clear();
        Choose(*menu, id);
        // The item ids are the stored values themselves: 1 is "time" and 0 is "speed" in the menu,
        // in the call and in glide.type.
        EXPECT_EQ(calls.Of("set").at(0), ParameterCallsTesting::SetInteger(313, id, Address, 0));
        EXPECT_EQ(modulator.glide.type, id);
        Refresh(*panel);
        EXPECT_EQ(menu->item.GetText(), text);
    }
}

struct StepModPanelTest : public ModulatorPanels {
    void SetUp() override
    {
        ModulatorPanels::SetUp();
        // A fatal failure in the base SetUp() returns from that function only, so it is asked for
        // here before the engine and window are used.
        if (HasFatalFailure())
            return;
        modulator = &Modulator(3, 0, {3});
        // The count is 8, but all steps of the record get a value, i / 40. Tests that raise the
        // count or reset the steps can so tell what happens beyond the eighth.
        modulator->arpegg.numSteps = 8;
        for (int32_t i = 0; i < StepModParams::StepCount; ++i)
            modulator->arpegg.steps[i] = float(i) / 40.0f;
        panel = Make<GroupStepModModule>("GroupStepModModule", 174);
        ASSERT_NE(panel, nullptr);
        editor = panel->GetStepEditor();
        ASSERT_NE(editor, nullptr);
        Refresh(*panel);
    }
    IntMod* modulator = nullptr;
    GroupStepModModule* panel = nullptr;
    StepEditor* editor = nullptr;
};

TEST_F(StepModPanelTest, TheEditorShowsTheCountAndStepsAndWritesASingleStepBack)
{
    EXPECT_EQ(editor->stepCount, 8);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(editor->values[i], float(i) / 40.0f) << i;
    EXPECT_EQ(panel->GetCurrentStep(), 7) << "the last step read";
    EXPECT_EQ(editor->textBackgroundColour, 0xFF00161Au);
    EXPECT_EQ(editor->centreLineColour, 0xFF95D4DCu);
    EXPECT_EQ(editor->barColour, 0xFF59959Eu);
    EXPECT_EQ(editor->font.id, 2);
    EXPECT_NE(editor->font.object, nullptr) << "taken from the form's font library";

    calls.Clear();
    // A report for one step: step 5 gets 0.25. The step number must arrive as the last argument of
    // the engine call, and the step becomes the current one.
    StepEditorNotification single{1001, nullptr, 5, 0.25f, 0, 0.0f, false};
    EXPECT_TRUE(Commit(*panel, GroupStepModModule::StepEditorId, &single));
    EXPECT_EQ(calls.Of("set"), std::vector<ParameterCallsTesting::Call>{ParameterCallsTesting::Set(311, 0.25f, Address, 5)});
    EXPECT_FLOAT_EQ(modulator->arpegg.steps[5], 0.25f);
    EXPECT_EQ(panel->GetCurrentStep(), 5);
    calls.Clear();
    StepEditorNotification range{1000, nullptr, 0, 1.0f, 7, 1.0f, true};
    Commit(*panel, GroupStepModModule::StepEditorId, &range);
    EXPECT_TRUE(calls.Of("set").empty()) << "a line's summary is not acted on";
}

TEST_F(StepModPanelTest, TheCountStaysWithin3To32AndAStoredCountBeyondIsHeldToTheRecord)
{
    ValueEditEx* field = panel->GetStepCountField();
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->GetFieldForm(), nullptr);
    ASSERT_NE(field->GetFieldForm()->box, nullptr);
    EXPECT_EQ(field->GetFieldForm()->box->minimum.ToDouble(), 3.0);
    EXPECT_EQ(field->GetFieldForm()->box->maximum.ToDouble(), 32.0);
    // An edit of the field writes the count and shows that many steps.
    field->GetFieldForm()->box->SetValue(OV::VGX::ControlValue(12.0), false, 0, nullptr, false);
    calls.Clear();
    ValueEditExEvent edit{0, nullptr, field, true};
    EXPECT_TRUE(Commit(*panel, GroupStepModModule::StepCountFieldId, &edit));
    // The last argument is 7, the same as the current step, which the refresh in SetUp() leaves on
    // the last of the eight steps.
    EXPECT_EQ(calls.Of("set").at(0), ParameterCallsTesting::SetInteger(312, 12, Address, 7));
    EXPECT_EQ(editor->stepCount, 12);
    EXPECT_FLOAT_EQ(editor->values[11], 11.0f / 40.0f);
    // The record can hold a count that the field would not accept. 40 is cut to 32, as the editor
    // has no more steps to show, and -3 becomes 0; the field's lower limit of 3 is not applied
    // here.
    for (int32_t stored : {40, -3}) {
        SCOPED_TRACE(stored);
        modulator->arpegg.numSteps = stored;
        Redraw(*panel);
        EXPECT_EQ(editor->stepCount, stored > 0 ? 32 : 0);
    }
}

TEST_F(StepModPanelTest, ResetWritesAll32StepsAndSnapToggles)
{
    calls.Clear();
    Choose(*panel->GetToolsMenu(), GroupStepModModule::ToolReset);
    std::vector<ParameterCallsTesting::Call> expected;
    for (int32_t i = 0; i < 32; ++i)
        expected.push_back(ParameterCallsTesting::Set(311, 0.0f, Address, i));
    // The whole list is compared, so the order of the writes and the absence of others are checked
    // too.
    EXPECT_EQ(calls.Of("set"), expected);
    for (int32_t i = 0; i < StepModParams::StepCount; ++i)
        EXPECT_EQ(modulator->arpegg.steps[i], 0.0f) << "also beyond the count: " << i;

    OV::VGX::PopupMenu& menu = panel->GetToolsMenu()->GetMenu();
    const int32_t snap = menu.FindItemById(GroupStepModModule::ToolSnap);
    // The first choice turns snapping on from the record's initial state and the second turns it
    // off. The state is kept in three places that must agree: the record, the editor's resolution
    // (12 or 0) and the item's check mark.
    for (bool on : {true, false}) {
        calls.Clear();
        Choose(*panel->GetToolsMenu(), GroupStepModModule::ToolSnap);
        EXPECT_EQ(modulator->arpegg.snapTo12, on ? 1 : 0);
        EXPECT_EQ(editor->resolution, on ? 12.0f : 0.0f);
        EXPECT_EQ(menu.GetItemFlags(snap), on ? OV::VGX::ItemChecked : OV::VGX::ItemCheckable);
        EXPECT_TRUE(calls.Of("set").empty()) << "written to the record directly";
    }
    modulator->arpegg.snapTo12 = 1;
    Refresh(*panel);
    EXPECT_EQ(menu.GetItemFlags(snap), OV::VGX::ItemChecked);
    EXPECT_EQ(editor->resolution, 12.0f);
}

struct FlexibleEnvelope : public ModulatorPanels {
    void SetUp() override
    {
        ModulatorPanels::SetUp();
        if (HasFatalFailure())
            return;
        modulator = &Modulator(2, 1, {6});
        EnvelopeParams& e = modulator->envelope;
        // releaseEnd is the index of the last stage, not a count: 4 makes the editor show five
        // stages. The loop below still fills all stages of the record, so that tests can see what
        // happens to those beyond the last one.
        e.releaseEnd = 4;
        for (int32_t i = 0; i < EnvelopeParams::StageCount; ++i) {
            e.time[i] = 100.0f * float(i + 1);
            // The remainder keeps the levels between 0 and 0.9 for all stages, also past the
            // tenth.
            e.level[i] = 0.1f * float(i % 10);
            e.slope[i] = 0.3f;
        }
        e.loopStart = 1;
        e.loopEnd = 3;
        panel = Make<GroupZF3Module>("GroupZF3Module", 170);
        ASSERT_NE(panel, nullptr);
        editor = panel->GetEditor();
        ASSERT_NE(editor, nullptr);
        Refresh(*panel);
    }
    std::vector<std::string> Labels()
    {
        std::vector<std::string> texts;
        // The order of the returned texts: stage number and count, the time from the start to the
        // stage's end, the stage's own time, its level and its curve.
        for (int32_t id : {22, 18, 19, 20, 23})
            texts.push_back(Find<OV::VGX::LabelControl>(*panel, id)->GetText());
        return texts;
    }
    // The editor's grid: a 1/division note 8 to 16 pixels wide.
    void Grid(int32_t division)
    {
        // Gives the chosen note 12 pixels, inside the 8 to 16 of that division. For 4 a quarter
        // note takes 12 pixels; for 8 it takes 24, which makes an eighth 12.
        editor->SetZoom(ZF3Envelope::QuarterNoteMs / (12.0 * division / 4.0));
        ASSERT_EQ(editor->GetGridDivision(), float(division));
    }
    void SwitchSync(bool on)
    {
        auto* sync = Find<OV::VGX::SwitchControl>(*panel, GroupZF3Module::TempoSyncSwitchId);
        // The switch gets its value before the commit, because the message itself carries none.
        sync->SetValue(on ? 1 : 0);
        Commit(*panel, GroupZF3Module::TempoSyncSwitchId, nullptr);
    }
    IntMod* modulator = nullptr;
    GroupZF3Module* panel = nullptr;
    ZF3Envelope* editor = nullptr;
};

TEST_F(FlexibleEnvelope, TheEditorIsSetUpAndLoadsTheStagesAndLoopOfTheRecord)
{
    EXPECT_EQ(editor->GetFlags(), ZF3Envelope::FlagTimeStrip | ZF3Envelope::FlagLoop | ZF3Envelope::FlagStartPoint);
    EXPECT_EQ(editor->GetFontId(), 1);
    // The editor's flag is the reverse of the switch: 1 means that later breakpoints move along,
    // and the switch is off then.
    EXPECT_EQ(editor->moveFollowing, 1);
    EXPECT_EQ(Find<OV::VGX::SwitchControl>(*panel, GroupZF3Module::MoveSwitchId)->GetState(), 0u);
    ASSERT_EQ(editor->GetStageCount(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(editor->GetStages()[i].time, 100.0f * float(i + 1));
        EXPECT_FLOAT_EQ(editor->GetStages()[i].level, 0.1f * float(i));
        EXPECT_FLOAT_EQ(editor->GetStages()[i].curve, 0.3f);
    }
    EXPECT_EQ(editor->GetLoopStart(), 1);
    EXPECT_EQ(editor->GetLoopEnd(), 3);
    // A stored last stage outside the 32 stages is held to them.
    for (auto [releaseEnd, count] : {std::pair{40, 32}, {-7, 1}, {2, 3}}) {
        SCOPED_TRACE(releaseEnd);
        modulator->envelope.releaseEnd = releaseEnd;
        Refresh(*panel);
        EXPECT_EQ(editor->GetStageCount(), count);
    }
}

TEST_F(FlexibleEnvelope, TheMoveSwitchIsOnWhileLaterBreakpointsKeepTheirTimes)
{
    auto* move = Find<OV::VGX::SwitchControl>(*panel, GroupZF3Module::MoveSwitchId);
    ASSERT_NE(move, nullptr);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        move->SetValue(on ? 1 : 0);
        Commit(*panel, GroupZF3Module::MoveSwitchId, nullptr);
        EXPECT_EQ(editor->moveFollowing, on ? 0 : 1);
        // A refresh shows the editor's setting again, whatever the switch showed.
        move->SetValue(on ? 0 : 1);
        Refresh(*panel);
        EXPECT_EQ(move->GetState(), on ? 1u : 0u);
    }
}

TEST_F(FlexibleEnvelope, TheStageLabelsShowTheSelectedStageOrDashes)
{
    // Loading the stages selects none of them.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"-", "-", "-", "-", "-"}));
    editor->SetSelected(1);
    panel->UpdateStageInfo();
    // Stage index 1 is shown as 2 of 5. Its end lies at 100 + 200 = 300 ms, and its own time is
    // 200 ms.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"2/5", "300.00", "200.00", "0.10", "0.30"}));
    editor->SetSelected(0);
    panel->UpdateStageInfo();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"1/5", "100.00", "100.00", "0.00", "0.30"}));
}

TEST_F(FlexibleEnvelope, TempoSyncStoresGridStepsAndShowsReducedFractions)
{
    // The grid is set before sync goes on, since the stored times are counted in steps of the grid
    // in force at that moment. noteValue is 4 / G, here 1.
    Grid(4);
    SwitchSync(true);
    EXPECT_EQ(modulator->envelope.notevalue_grid.enabled, 1);
    EXPECT_FLOAT_EQ(modulator->envelope.notevalue_grid.noteValue, 1.0f);
    // time × G / 2000: 100 ms at G = 4 is 0.2 steps.
    EXPECT_FLOAT_EQ(modulator->envelope.time[0], 0.2f);
    EXPECT_FLOAT_EQ(modulator->envelope.time[4], 1.0f);
    EXPECT_TRUE(editor->GetDisplayFlag());
    const auto sets = calls.Of("set");
    // Looked for anywhere in the list, so neither the order nor other writes matter here.
    EXPECT_NE(std::find(sets.begin(), sets.end(), ParameterCallsTesting::SetInteger(308, 0, Address, 0)), sets.end());
    EXPECT_NE(std::find(sets.begin(), sets.end(), ParameterCallsTesting::SetInteger(309, 0, Address, 0)), sets.end());

    struct Fraction {
        int32_t division;
        float ms;
        const char* text;
    };
    // With 2000 ms to a whole note, 1000 ms at G = 4 is 2 steps, 2/4, shown as 1/2. At G = 16, 500
    // ms is 4/16, shown as 1/4, and 375 ms is 3/16, which cannot be reduced.
    for (Fraction f : {Fraction{4, 1000.0f, "1/2"}, {16, 500.0f, "1/4"}, {16, 375.0f, "3/16"}}) {
        SCOPED_TRACE(f.text);
        Grid(f.division);
        EnvelopeStage stage = editor->GetStages()[0];
        stage.time = f.ms;
        editor->SetStage(0, stage);
        editor->SetSelected(0);
        panel->UpdateStageInfo();
        // The second label is the time since the start, which for stage 0 equals the stage's own
        // time.
        EXPECT_EQ(Labels()[1], f.text);
    }

    // Off: the editor's times go back unchanged.
    SwitchSync(false);
    EXPECT_EQ(modulator->envelope.notevalue_grid.enabled, 0);
    // 375 ms was given to the editor alone and never committed, so its arrival here shows that the
    // times are taken from the editor when sync goes off.
    EXPECT_FLOAT_EQ(modulator->envelope.time[0], 375.0f);
    EXPECT_FLOAT_EQ(modulator->envelope.time[1], 200.0f);
}

TEST_F(FlexibleEnvelope, AGridChangeWithSyncRescalesTheStoredTimesAndWithoutStoresNothing)
{
    Grid(4);
    SwitchSync(true);
    // A copy of all stages, also those past releaseEnd, because the rescaling has to cover them
    // too.
    const std::vector<float> before(modulator->envelope.time, modulator->envelope.time + EnvelopeParams::StageCount);
    Grid(8);
    calls.Clear();
    context->Lock();
    ZF3EnvelopeReport record{1001, nullptr, -1};
    panel->OnControlMessage(GroupZF3Module::EditorId, ZF3Envelope::MessageViewChanged, &record);
    context->Unlock();
    // G goes from 4 to 8, so a step is half as long and the same time needs twice as many: 100 ms
    // was 0.2 steps and is now 0.4.
    EXPECT_FLOAT_EQ(modulator->envelope.notevalue_grid.noteValue, 0.5f);
    for (int32_t i = 0; i < EnvelopeParams::StageCount; ++i)
        ASSERT_FLOAT_EQ(modulator->envelope.time[i], 2.0f * before[i]) << i;
    EXPECT_EQ(calls.Of("set"), std::vector<ParameterCallsTesting::Call>{ParameterCallsTesting::SetInteger(308, 0, Address, 0)});
    // The editor shows the same curve after a refresh.
    Refresh(*panel);
    // Back in ms: 0.8 steps × 2000 / 8 are 200.
    EXPECT_FLOAT_EQ(editor->GetStages()[1].time, 200.0f);

    SwitchSync(false);
    const std::vector<float> unsynced(modulator->envelope.time, modulator->envelope.time + EnvelopeParams::StageCount);
    Grid(16);
    calls.Clear();
    context->Lock();
    panel->OnControlMessage(GroupZF3Module::EditorId, ZF3Envelope::MessageViewChanged, &record);
    context->Unlock();
    // Compared exactly, as without sync the times are in ms and do not depend on the grid.
    EXPECT_EQ(std::vector<float>(modulator->envelope.time, modulator->envelope.time + EnvelopeParams::StageCount),
              unsynced);
    EXPECT_TRUE(calls.Of("set").empty());
}

TEST_F(FlexibleEnvelope, AnEditIsStoredIntoTheRecordAndTheLoopWithIt)
{
    EnvelopeStage stage = editor->GetStages()[2];
    stage.level = 0.75f;
    stage.curve = 0.9f;
    editor->SetStage(2, stage);
    // Adds a sixth stage with the changed level and curve, so releaseEnd must grow from 4 to 5 and
    // slope[5] must hold the 0.9.
    editor->AppendStage(stage);
    calls.Clear();
    context->Lock();
    ZF3EnvelopeReport record{1000, nullptr, -1};
    panel->OnControlMessage(GroupZF3Module::EditorId, OV::VGX::MessageCommitted, &record);
    context->Unlock();
    EXPECT_EQ(modulator->envelope.releaseEnd, 5);
    EXPECT_FLOAT_EQ(modulator->envelope.level[2], 0.75f);
    EXPECT_FLOAT_EQ(modulator->envelope.slope[5], 0.9f);
    EXPECT_EQ(calls.Of("set"), std::vector<ParameterCallsTesting::Call>{ParameterCallsTesting::SetInteger(308, 0, Address, 0)});
    editor->SetLoopStart(0);
    editor->SetLoopEnd(2);
    context->Lock();
    // The loop has a message of its own, apart from the commit above; the same report serves for
    // both.
    panel->OnControlMessage(GroupZF3Module::EditorId, ZF3Envelope::MessageLoopChanged, &record);
    context->Unlock();
    EXPECT_EQ(modulator->envelope.loopStart, 0);
    EXPECT_EQ(modulator->envelope.loopEnd, 2);
}

TEST_F(ModulatorPanels, ATickRedrawsThePreviewAndTheBypassSwitchOnlyWhenTheEngineFlagsThem)
{
    IntMod& modulator = Modulator(2, 0, {2});
    auto* panel = Make<GroupAHDSRModule>("GroupAHDSRModule", 166);
    ASSERT_NE(panel, nullptr);
    Knobs({{152, 0.0f}, {153, 0.0f}, {154, 0.0f}, {155, 1.0f}, {156, 0.5f}});
    // Flags left from the setup would cause a redraw. They are cleared, and one tick is let pass
    // before the counting starts.
    engine->ClearChangedParameterFlags();
    Ticks(1);
    calls.Clear();
    Ticks(2);
    EXPECT_EQ(ReadsOf(152), 0) << "no flag, no preview";
    engine->SetFlagBit(Address, 155);
    Ticks(1);
    // Parameter 155 was flagged but 152 is counted: a preview reads all of its parameters anew, so
    // one read of any of them stands for one redraw.
    EXPECT_EQ(ReadsOf(152), 1) << "one preview for the flagged parameter";
    EXPECT_EQ(panel->GetGraph()->GetSamples()[0], 0.98f);

    // Set behind the panel's back: the bypass switch shows it once flagged.
    engine->ClearChangedParameterFlags();
    modulator.bypass = 1;
    // The ticks without a flag show that the switch is not read from the record all the time; it
    // takes the flag of parameter 295 to bring it up to date.
    Ticks(2);
    EXPECT_EQ(panel->GetBypassSwitch()->GetState(), 0u);
    engine->SetFlagBit(Address, 295);
    Ticks(1);
    EXPECT_EQ(panel->GetBypassSwitch()->GetState(), 1u);
    engine->ClearChangedParameterFlags();
    panel->GetBypassSwitch()->SetValue(0);
    calls.Clear();
    EXPECT_TRUE(Commit(*panel, ModulatorPanel::BypassSwitchId, nullptr));
    EXPECT_EQ(calls.Of("set"), std::vector<ParameterCallsTesting::Call>{ParameterCallsTesting::SetInteger(295, 0, Address, 0)});
    EXPECT_EQ(modulator.bypass, 0);
}
