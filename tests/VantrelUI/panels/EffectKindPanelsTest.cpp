// The effect panels of every kind, made by their registered names on the
// module's own forms in a headless window over an engine: each shows its
// slot's parameters in its table's order with the unit marks, writes a
// changed control back to the slot it edits and leaves its controls alone
// while the slot holds another effect; the "Modulation" switch by chain and
// kind; the send-levels knobs following the used send slots; the
// compressor's "pro" mode without stereo link; the return knob or the dry
// and return faders by chain; the limiter's reduction as a level; and the
// mode menus.
#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/LevelMeter.h"
#include "VantrelUI/panels/EffectKindPanel.h"
#include "VantrelUI/panels/InsertEffectPanels.h"
#include "VantrelUI/panels/SendEffectPanels.h"
#include "VantrelUI/panels/SendLevelsModule.h"
#include "effects/base/ModuleClassId.h"
#include "effects/base/ModuleNames.h"
#include "effects/modules/LimiterDsp.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/modules/EffectSlot.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "tests/VantrelUI/panels/EffectPanelWindow.h"
#include "tests/VantrelUI/controls/RecordedCalls.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/FormRegistry.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace EffectKindPanelsTesting {

using namespace ParameterControlsTesting;
using ParameterCallsTesting::RecordedCalls;

// A control's id in the form, the parameter it must be bound to and the caption it must show. A
// null mark means the knob must have no caption, except for the return knob, whose caption is not
// compared here.
struct Knob {
    int32_t id;
    int32_t parameter;
    const char* mark;
};

// Every registered class on its form, in a chain that uses it, with its
// knobs, switches, menus and faders in the order a refresh shows them.
struct Case {
    // The registered name is what the panel is made by. Two cases can share a form and differ only
    // in name and chain, as LoFiModuleGroup and LoFiModuleInst do with form 23.
    const char* name;
    int32_t formId;
    int32_t type;
    Chain chain;
    // The first entry also serves as the sample control that must keep its value once the slot
    // holds another effect, so the list must not be empty.
    std::vector<Knob> knobs;
    // Leaves out the bypass parameter, which the test puts in front according to the effect type.
    std::vector<int32_t> refreshOrder;
    // Whether the kind gives its "Modulation" switch a label and, in a group, lets it be used.
    bool routers;
    // Below "effects" in the installation's presets.
    const char* presetFolder;
};

// One-byte captions, written as hex escapes so that they do not depend on the encoding of the
// source file. The tests compare them with a knob's whole caption.
const char* const Db = "\xAE";
const char* const Hz = "\xAF";
const char* const Pct = "\xB0";
const char* const Ms = "\xB2";

// The knob lists are shared by the group and the insert or output case of a kind. The knob with id
// 12, bound to parameter 12, stands in each of the seven lists with the same mark.
const std::vector<Knob> LoFiKnobs = {{2, 47, nullptr}, {3, 48, Hz}, {4, 49, Db}, {5, 50, nullptr}, {12, 12, Db}};
const std::vector<Knob> DistKnobs = {{2, 43, nullptr}, {3, 44, nullptr}, {12, 12, Db}};
const std::vector<Knob> CompKnobs = {{2, 62, Db}, {3, 63, nullptr}, {4, 60, Ms}, {5, 61, Ms}, {12, 12, Db}};
const std::vector<Knob> InvKnobs = {{12, 12, Db}};
const std::vector<Knob> LimiterKnobs = {{36, 66, nullptr}, {14, 67, nullptr}, {12, 12, Db}};
const std::vector<Knob> StSprKnobs = {{2, 53, nullptr}, {4, 54, nullptr}, {12, 12, Db}};
const std::vector<Knob> ShaperKnobs = {{2, 57, nullptr}, {12, 12, Db}};

// Builds the table anew on each call, so a test that walks it cannot affect another test through
// it.
std::vector<Case> Cases()
{
    // The refresh order: the parameters read, in table order (the bypass
    // comes first, from the common part; a tempo-synced knob's second
    // parameter follows its own; the compressor reads its mode again to
    // place the stereo link; the send-capable kinds end with the return
    // target).
    const std::vector<int32_t> lofi = {47, 48, 49, 50, 12}, dist = {43, 44, 249, 12},
                               comp = {62, 63, 60, 61, 251, 250, 12, 251}, inv = {252, 253, 12}, limiter = {66, 67, 12},
                               stspr = {53, 54, 254, 12}, shaper = {57, 12};
    // In the send-capable rows 91 is listed twice, because a knob and the return fader are both
    // bound to it, with the dry fader's 92 between. A chorus thus reads 95, 96, 278, 97 for its
    // own controls and then 91, 92, 91, 277.
    return {
        {"LoFiModuleGroup", 23, EffectLoFi, Chain::Group, LoFiKnobs, lofi, true, "lofi"},
        {"LoFiModuleInst", 23, EffectLoFi, Chain::Insert, LoFiKnobs, lofi, true, "lofi"},
        {"DistModuleGroup", 21, EffectDistortion, Chain::Group, DistKnobs, dist, true, "distortion"},
        {"DistModuleInst", 21, EffectDistortion, Chain::Output, DistKnobs, dist, true, "distortion"},
        {"CompModuleGroup", 24, EffectCompressor, Chain::Group, CompKnobs, comp, false, "compressor"},
        {"CompModuleInst", 24, EffectCompressor, Chain::Insert, CompKnobs, comp, false, "compressor"},
        {"InvModuleGroup", 79, EffectInverter, Chain::Group, InvKnobs, inv, false, "inverter"},
        {"InvModuleInst", 79, EffectInverter, Chain::Insert, InvKnobs, inv, false, "inverter"},
        {"LimiterModuleGroup", 181, EffectLimiter, Chain::Group, LimiterKnobs, limiter, false, "limiter"},
        {"LimiterModuleInst", 181, EffectLimiter, Chain::Insert, LimiterKnobs, limiter, false, "limiter"},
        {"StSprModuleGroup", 25, EffectStereoModeller, Chain::Group, StSprKnobs, stspr, true, "stereo"},
        {"StSprModuleInst", 25, EffectStereoModeller, Chain::Insert, StSprKnobs, stspr, true, "stereo"},
        {"ShaperModuleGroup", 22, EffectSaturation, Chain::Group, ShaperKnobs, shaper, true, "shaper"},
        {"ShaperModuleInst", 22, EffectSaturation, Chain::Output, ShaperKnobs, shaper, true, "shaper"},
        {"PhaserModule", 107, EffectPhaser, Chain::Send,
         {{36, 107, nullptr}, {2, 108, Hz}, {3, 109, nullptr}, {26, 110, Pct}, {34, 91, nullptr}},
         {107, 108, 280, 109, 110, 91, 92, 91, 277}, true, "phaser"},
        {"FlangerModule", 106, EffectFlanger, Chain::Insert,
         {{36, 100, nullptr}, {2, 101, Hz}, {3, 102, nullptr}, {14, 104, nullptr}, {26, 103, Pct}, {34, 91, nullptr}},
         {100, 101, 279, 102, 104, 103, 91, 92, 91, 277}, true, "flanger"},
        {"ChorusModule", 105, EffectChorus, Chain::Send,
         {{36, 95, nullptr}, {14, 96, Hz}, {26, 97, nullptr}, {34, 91, nullptr}}, {95, 96, 278, 97, 91, 92, 91, 277}, true, "chorus"},
        {"ReverbModule", 109, EffectReverb, Chain::Send,
         {{36, 116, Ms}, {2, 117, nullptr}, {3, 118, nullptr}, {14, 120, nullptr}, {26, 119, nullptr}, {34, 91, nullptr}},
         {116, 117, 118, 120, 119, 91, 92, 91, 277}, true, "reverb"},
        {"DelayModule", 108, EffectDelay, Chain::Output,
         {{36, 123, Ms}, {14, 124, nullptr}, {26, 125, nullptr}, {3, 126, Pct}, {34, 91, nullptr}},
         {123, 281, 124, 125, 126, 91, 92, 91, 277}, true, "delay"},
        {"GainerModule", 182, EffectGainer, Chain::Send, {{36, 113, nullptr}, {34, 91, nullptr}},
         {113, 91, 92, 91, 277}, true, "gainer"},
    };
}

// The distinct parameters read as control values, in first-read order.
std::vector<int32_t> ValuesRead(const RecordedCalls& calls)
{
    // Each matching read is appended and repeats are kept. The expected lists depend on that: the
    // compressor's holds 251 twice and the send-capable kinds' hold 91 twice.
    std::vector<int32_t> ids;
    // For a recorded "get", a holds the form of the value asked for and b the parameter id, while
    // for a "set" the id is in a. Reads in other forms are skipped, so they do not disturb the
    // compared order.
    for (const ParameterCallsTesting::Call& call : calls.Of("get"))
        if (call.a == int32_t(ValueForm::Normalized))
            ids.push_back(call.b);
    return ids;
}

} // namespace EffectKindPanelsTesting

using namespace EffectKindPanelsTesting;

struct EffectKindPanels : public EffectPanelWindow {
    // The item of the id chosen in the button's menu.
    void Choose(EffectPanel& panel, OV::VGX::ButtonMenu& button, int32_t id)
    {
        // The selection has to come before the commit: the event passed on is null, so the chosen
        // item can only be found in the menu itself. A failed assertion here leaves only this
        // helper, and the calling test goes on.
        ASSERT_TRUE(button.GetMenu().SelectItemById(id));
        Commit(panel, button.GetId(), nullptr);
    }

};

// Each case goes through three stages on one panel: a refresh whose reads are compared in order, a
// turn of each visible knob that must reach the slot, and a refresh with a foreign effect in the
// slot that must leave the controls alone.
TEST_F(EffectKindPanels, EveryPanelShowsItsSlotInTableOrderAndWritesItBack)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EffectSlot& slot = SlotOf(c.chain);
        slot.effectType = c.type;
        auto* panel = Make<EffectKindPanel>(c.name, c.formId, c.chain);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetEffectType(), c.type);
        ASSERT_EQ(panel->presetFolder.GetComponentCount(), 2);
        EXPECT_STREQ(panel->presetFolder.GetComponentName(0).Text(), "effects");
        EXPECT_STREQ(panel->presetFolder.GetComponentName(1).Text(), c.presetFolder);
        EXPECT_EQ(panel->FindEffectSlot(), &slot);

        // Drops the reads made while the panel was built and looked up, so that only those of the
        // refresh are compared.
        calls.Clear();
        Refresh(*panel);
        // The bypass parameter is 276 for types from EffectPhaser up and 248 below, which relies
        // on the send-capable types being numbered last. The lo-fi case then expects 248, 47, 48,
        // 49, 50, 12 and the chorus case starts with 276, 95.
        std::vector<int32_t> expected = {c.type >= EffectPhaser ? 276 : 248};
        expected.insert(expected.end(), c.refreshOrder.begin(), c.refreshOrder.end());
        EXPECT_EQ(ValuesRead(calls), expected);

        for (const Knob& k : c.knobs) {
            SCOPED_TRACE(k.id);
            // The cast gives null both for a missing control and for one of another class, so the
            // assertion below covers the two mistakes.
            ComboKnob* knob = dynamic_cast<ComboKnob*>(panel->GetKindControl(k.id));
            ASSERT_NE(knob, nullptr);
            EXPECT_EQ(knob->GetParameterId(), k.parameter);
            EXPECT_EQ(knob->controller, panel);
            EXPECT_FALSE(knob->focusable);
            // The return knob is left out of the "no caption" check because it shows its send
            // target as its caption, which has a test of its own.
            if (k.mark != nullptr) {
                EXPECT_EQ(knob->GetCaption(), std::optional<std::string>(k.mark));
            } else if (k.id != SendEffectPanel::ReturnKnobId) {
                EXPECT_FALSE(knob->GetCaption().has_value());
            }
            // The return knob is hidden outside the send chain, as for the flanger on an insert.
            // Its binding has been checked above, but a control the user cannot reach is not
            // turned.
            if (!knob->IsVisible())
                continue;
            // Written to the slot the panel edits, and read back from it.
            calls.Clear();
            const float before = panel->GetParameterValue(k.parameter).AsFloat();
            // Picks a target at least 0.25 away from the present value: 0.3 goes to 0.75 and 0.5
            // goes to 0.25. The change should then survive a parameter that rounds to coarse
            // steps.
            const float turned = before < 0.5f ? 0.75f : 0.25f;
            Turn(*panel, *knob, turned);
            const std::vector<ParameterCallsTesting::Call> sets = calls.Of("set");
            ASSERT_FALSE(sets.empty());
            EXPECT_EQ(sets[0].a, k.parameter);
            // Asks only for a changed value, not for the exact one turned to, since a slot may
            // store the value rounded.
            EXPECT_NE(panel->GetParameterValue(k.parameter).AsFloat(), before) << "the slot took the value";
            EXPECT_EQ(calls.slots[0], (std::pair<int32_t, int32_t>{panel->GetModuleSlot(), panel->GetModuleIndex()}));
        }

        // Another effect in the slot: the kind's controls keep what they show.
        ComboKnob* first = dynamic_cast<ComboKnob*>(panel->GetKindControl(c.knobs[0].id));
        const float shown = first->GetValue();
        // Lo-fi stands in for every kind but itself, and distortion for lo-fi, so the slot's type
        // always differs from the panel's.
        slot.effectType = c.type == EffectLoFi ? EffectDistortion : EffectLoFi;
        calls.Clear();
        Refresh(*panel);
        EXPECT_EQ(ValuesRead(calls), std::vector<int32_t>{expected[0]}) << "only the bypass is read";
        EXPECT_EQ(first->GetValue(), shown);
        // Cases in the same chain use the same slot, so it is emptied before the next one sets its
        // own type.
        slot.effectType = EffectEmpty;
    }
}

// The three properties follow different rules. Visibility depends on the chain alone, the label on
// the kind alone, and the enabled state on both: the compressor in a group shows a blank, disabled
// switch, while lo-fi on an insert keeps the label "Modulation" on a hidden one.
TEST_F(EffectKindPanels, TheModulationSwitchIsHiddenOutsideGroupsAndBlankWithoutRouters)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        SlotOf(c.chain).effectType = c.type;
        // The switch is checked straight after the panel is made; the test asks for no refresh in
        // between.
        auto* panel = Make(c.name, c.formId, c.chain);
        ASSERT_NE(panel, nullptr);
        OV::VGX::SwitchControl* routers = panel->GetRoutersSwitch();
        ASSERT_NE(routers, nullptr) << "every effect form has it";
        const bool inGroup = c.chain == Chain::Group;
        EXPECT_EQ(routers->IsVisible(), inGroup);
        EXPECT_EQ(routers->IsEnabled(), inGroup && c.routers);
        EXPECT_EQ(routers->item.GetText(), c.routers ? "Modulation" : "");
        SlotOf(c.chain).effectType = EffectEmpty;
    }
}

// Both forms run over the same three sends, so each change made to the sends inside the loop is
// undone before the second form starts.
TEST_F(EffectKindPanels, SendLevelKnobsFollowTheUsedSendSlots)
{
    // Sends in slots 0, 3 and 6, the send levels in the group's insert 2.
    const int32_t sends[] = {0, 3, 6};
    const int32_t types[] = {EffectChorus, EffectReverb, EffectDelay};
    for (size_t i = 0; i < 3; ++i)
        ProvideEffectSlot(instrument->sendEffects[sends[i]])->effectType = types[i];
    struct Form {
        const char* name;
        Chain chain;
        int32_t formId;
        // How many knob places the form has. Positions beyond it must give a null knob, not a
        // hidden one.
        int32_t positions;
    };
    for (const Form& f : {Form{"SendLevelsModuleGroup", Chain::Group, 12, 4},
                          Form{"SendLevelsModuleInst", Chain::Insert, 97, 8}}) {
        SCOPED_TRACE(f.name);
        SlotOf(f.chain).effectType = EffectSendLevels;
        auto* panel = Make<SendLevelsModule>(f.name, f.formId, f.chain);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->presetFolder.GetComponentCount(), 0) << "the send levels keep no presets";
        Refresh(*panel);
        for (int32_t i = 0; i < SendLevelsModule::Positions; ++i) {
            SCOPED_TRACE(i);
            ComboKnob* knob = panel->GetKnob(i);
            if (i >= f.positions) {
                EXPECT_EQ(knob, nullptr) << "the small form has four places";
                continue;
            }
            ASSERT_NE(knob, nullptr);
            ASSERT_NE(panel->GetMeter(i), nullptr);
            ASSERT_NE(panel->GetMarker(i), nullptr);
            // The three sends fill positions 0 to 2 without gaps, whatever slots they sit in.
            // Later positions keep their controls, with the knob and meter hidden and the marker
            // disabled.
            const bool used = i < 3;
            EXPECT_EQ(knob->IsVisible(), used);
            EXPECT_EQ(panel->GetMeter(i)->IsVisible(), used);
            EXPECT_EQ(panel->GetMarker(i)->IsEnabled(), used);
            EXPECT_EQ(knob->GetCaption(), std::optional<std::string>("\xAE"));
            if (!used)
                continue;
            // A knob is bound by send slot, not by position: slots 0, 3 and 6 give parameters 79,
            // 82 and 85 on knobs 0, 1 and 2.
            EXPECT_EQ(knob->GetParameterId(), 79 + sends[i]);
            EXPECT_EQ(knob->GetKnobForm()->nameText->item.GetText(),
                      GetModuleTypeName(EffectClassId(types[i]), true));
        }

        // The meters take the sends' peaks in the same order: the
        // instrument's sends here, the group's in a group.
        for (int32_t k = 0; k < 8; ++k) {
            // Here k is a send slot. Slot 3 gets full scale and slot 6 half, and both differ from
            // their positions 1 and 2, so a meter read by position instead of by slot would show
            // silence.
            const float peak = k == 3 ? 1.0f : k == 6 ? 0.5f : 0.0f;
            PeakMeter& meter = f.chain == Chain::Group ? engine->GetSendMeter(k) : engine->meterHistories[k];
            // The meters show a block's peak one block later.
            const float silence = 0.0f;
            meter.Process(&peak, 1, 0, 1.0f, true);
            meter.Process(&silence, 1, 0, 1.0f, true);
        }
        Ticks(1);
        EXPECT_EQ(panel->GetMeter(0)->GetTypedForm()->GetLevel(), 0.0f);
        EXPECT_GE(panel->GetMeter(1)->GetTypedForm()->GetLevel(), 1.0f);
        EXPECT_GT(panel->GetMeter(1)->GetTypedForm()->GetHoldCounter(), 0) << "full scale holds";
        // The exact level for a peak of 0.5 is left open. It only has to lie strictly between
        // silence and full scale, and must not start the hold.
        EXPECT_GT(panel->GetMeter(2)->GetTypedForm()->GetLevel(), 0.0f);
        EXPECT_LT(panel->GetMeter(2)->GetTypedForm()->GetLevel(), 1.0f);
        EXPECT_EQ(panel->GetMeter(2)->GetTypedForm()->GetHoldCounter(), 0);

        // A send removed: the knobs move up on the next refresh.
        instrument->sendEffects[3]->effectType = EffectEmpty;
        Refresh(*panel);
        // With slot 3 empty, slots 0 and 6 remain. Knob 1 moves from parameter 82 to 85, and knob
        // 2 has nothing left to show.
        EXPECT_EQ(panel->GetKnob(1)->GetParameterId(), 85);
        EXPECT_FALSE(panel->GetKnob(2)->IsVisible());
        instrument->sendEffects[3]->effectType = EffectReverb;

        // A level turned writes that send's level.
        calls.Clear();
        // With slot 3 filled again, slot 6 is the third send once more, so knob 2 must write 79 +
        // 6 = 85. The test itself asks for no refresh between the restoring and this turn.
        Turn(*panel, *panel->GetKnob(2), 0.5f);
        ASSERT_FALSE(calls.Of("set").empty());
        EXPECT_EQ(calls.Of("set")[0].a, 85);

        // Five sends before the edit view swaps in the large form: the
        // small one binds the first four and has no place for the fifth.
        if (f.positions == 4) {
            // The used slots are now 0, 1, 3, 6 and 7. The four knobs take parameters 79, 80, 82
            // and 85, and slot 7 is the one without a place.
            ProvideEffectSlot(instrument->sendEffects[1])->effectType = EffectGainer;
            ProvideEffectSlot(instrument->sendEffects[7])->effectType = EffectPhaser;
            Refresh(*panel);
            for (int32_t i = 0; i < 4; ++i)
                EXPECT_TRUE(panel->GetKnob(i)->IsVisible()) << i;
            EXPECT_EQ(panel->GetKnob(1)->GetParameterId(), 80);
            EXPECT_EQ(panel->GetKnob(3)->GetParameterId(), 85);
            // Runs the meter update while there are more sends than places. Nothing is compared
            // afterwards; the step is there to show that the update copes with the fifth send.
            Ticks(1);
            instrument->sendEffects[1]->effectType = EffectEmpty;
            instrument->sendEffects[7]->effectType = EffectEmpty;
        }
        SlotOf(f.chain).effectType = EffectEmpty;
    }
}

namespace {

// Counts the whole-form repaints asked for.
class CountingComp : public CompModuleGroup {
public:
    void SetDirtyFlag() override
    {
        // Counts the request and still passes it on, so the panel behaves as it would without the
        // counter.
        ++repaints;
        CompModuleGroup::SetDirtyFlag();
    }
    int repaints = 0;
};

} // namespace

TEST_F(EffectKindPanels, TheProCompressorHasNoStereoLink)
{
    SlotOf(Chain::Group).effectType = EffectCompressor;
    // The panel is built by hand because the registered name would not give the counting subclass.
    // It still takes the compressor's form and the name of its group class.
    auto* panel = Set<CountingComp>(new CountingComp, "CompModuleGroup", 24, Chain::Group);
    ASSERT_NE(panel, nullptr);
    auto* mode = dynamic_cast<OV::VGX::ButtonMenu*>(panel->GetKindControl(CompModule::ModeMenuId));
    OV::VGX::Control* link = panel->GetKindControl(CompModule::StereoLinkId);
    OV::VGX::Control* background = panel->GetKindControl(CompModule::StereoLinkBackgroundId);
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(link, nullptr);
    ASSERT_NE(background, nullptr);
    ASSERT_EQ(mode->GetMenu().GetItemCount(), 3u);
    EXPECT_EQ(mode->GetMenu().GetItem(0)->text, "classic");
    EXPECT_EQ(mode->GetMenu().GetItem(1)->text, "enhanced");
    EXPECT_EQ(mode->GetMenu().GetItem(2)->text, "pro");
    struct Step {
        int32_t mode;
        bool linkShown;
        int repaints;
    };
    panel->repaints = 0;
    // The panel starts with the link shown. Choosing 2 hides it for one repaint, and choosing 2
    // again changes nothing. Going to 1 brings it back for one more repaint, while 1 to 0 keeps it
    // shown and costs none.
    for (const Step& s : {Step{2, false, 1}, Step{2, false, 0}, Step{1, true, 1}, Step{0, true, 0}}) {
        SCOPED_TRACE(s.mode);
        panel->repaints = 0;
        Choose(*panel, *mode, s.mode);
        EXPECT_EQ(SlotOf(Chain::Group).compressor.model, s.mode);
        EXPECT_EQ(link->IsVisible(), s.linkShown);
        EXPECT_EQ(link->IsEnabled(), s.linkShown);
        EXPECT_EQ(background->IsVisible(), s.linkShown);
        EXPECT_EQ(panel->repaints, s.repaints) << "only when the switch comes or goes";
    }
    // A refresh shows the slot's mode.
    SlotOf(Chain::Group).compressor.model = 2;
    Refresh(*panel);
    EXPECT_FALSE(link->IsVisible());
    EXPECT_EQ(mode->GetMenu().GetSelectedIndex(), 2);
}

TEST_F(EffectKindPanels, TheDistortionModeMenu)
{
    SlotOf(Chain::Group).effectType = EffectDistortion;
    auto* panel = Make<EffectKindPanel>("DistModuleGroup", 21, Chain::Group);
    ASSERT_NE(panel, nullptr);
    auto* mode = dynamic_cast<OV::VGX::ButtonMenu*>(panel->GetKindControl(DistModule::ModeMenuId));
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->GetMenu().GetItemCount(), 2u);
    EXPECT_EQ(mode->GetMenu().GetItem(0)->text, "tube");
    EXPECT_EQ(mode->GetMenu().GetItem(1)->text, "transistor");
    EXPECT_EQ(mode->GetMenu().GetItem(1)->shortText, "trans.");
    // The item's id doubles as the stored type, so choosing id 1 must leave 1 in the slot.
    Choose(*panel, *mode, 1);
    EXPECT_EQ(SlotOf(Chain::Group).distortion.type, 1);
    // Sets the slot back without the menu, which still stands on item 1. The refresh therefore has
    // to move the selection for the last check to hold.
    SlotOf(Chain::Group).distortion.type = 0;
    Refresh(*panel);
    EXPECT_EQ(mode->GetMenu().GetSelectedIndex(), 0);
}

TEST_F(EffectKindPanels, ASendShowsTheReturnKnobAnInsertTheFaders)
{
    for (Chain chain : {Chain::Send, Chain::Insert, Chain::Output}) {
        SCOPED_TRACE(int(chain));
        EffectSlot& slot = SlotOf(chain);
        slot.effectType = EffectChorus;
        // A target other than the first item, set before the panel is made, so that the menu check
        // below cannot pass on a default selection.
        slot.sendFXOutPartition = 2;
        auto* panel = Make<EffectKindPanel>("ChorusModule", 105, chain);
        ASSERT_NE(panel, nullptr);
        auto* knob = dynamic_cast<ComboKnob*>(panel->GetKindControl(SendEffectPanel::ReturnKnobId));
        OV::VGX::Control* dry = panel->GetKindControl(SendEffectPanel::DryFaderId);
        OV::VGX::Control* wet = panel->GetKindControl(SendEffectPanel::ReturnFaderId);
        ASSERT_NE(knob, nullptr);
        ASSERT_NE(dry, nullptr);
        ASSERT_NE(wet, nullptr);
        // The knob and the pair of faders exclude each other: a send shows only the knob, while an
        // insert or an output shows only the faders. All three controls exist in each chain, so
        // code may look them up without regard to it.
        const bool send = chain == Chain::Send;
        EXPECT_EQ(knob->IsVisible(), send);
        EXPECT_EQ(knob->IsEnabled(), send);
        EXPECT_EQ(dry->IsVisible(), !send);
        EXPECT_EQ(wet->IsVisible(), !send);
        EXPECT_EQ(knob->GetCaptionMode(), CaptionSendTarget);
        EXPECT_EQ(static_cast<ComboFader*>(dry)->GetParameterId(), 92);
        EXPECT_EQ(static_cast<ComboFader*>(wet)->GetParameterId(), 91);
        // The target the slot sends to shows on the knob, and a choice in
        // its menu is written back.
        Refresh(*panel);
        OV::VGX::ButtonMenu* unit = knob->GetKnobForm()->unitButton;
        ASSERT_NE(unit, nullptr);
        // The target is checked in all three chains, even where the knob is hidden. The stored
        // value matches the item's id, which counts from zero, while the text counts from one: 2
        // shows as "aux 3".
        const OV::VGX::PopupMenuItem* shown = unit->GetMenu().GetItem(unit->GetMenu().GetSelectedIndex());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->id, 2);
        EXPECT_EQ(shown->text, "aux 3");
        // Stands in for the event a menu choice would send, with -1 as the chosen item's id. The
        // slot must take that id unchanged.
        ComboEvent chosen{1000, nullptr, 0, 0, knob, ComboUnitChosen, -1, false};
        Commit(*panel, knob->GetId(), &chosen);
        EXPECT_EQ(slot.sendFXOutPartition, -1);
        // The dry fader writes the dry level.
        calls.Clear();
        // The event below carries the fader but no value, so the fader must hold its new value
        // before the commit for the panel to read it there.
        static_cast<ComboFader*>(dry)->SetValue(0.25f);
        ComboFaderEvent moved{1001, nullptr, 0, 0, static_cast<ComboFader*>(dry), ComboValueChanged, true};
        EXPECT_TRUE(Commit(*panel, dry->GetId(), &moved));
        ASSERT_FALSE(calls.Of("set").empty());
        EXPECT_EQ(calls.Of("set")[0].a, 92);
        slot.effectType = EffectEmpty;
    }
}

TEST_F(EffectKindPanels, TheLimiterMeterShowsTheReductionAsALevel)
{
    EffectSlot& slot = SlotOf(Chain::Insert);
    slot.effectType = EffectLimiter;
    // Has to follow the change of type: the rebuild creates the processing object that is fetched
    // from insertModules[2] below.
    instrument->RebuildInsertEffects(true);
    auto* panel = Make<LimiterModule>("LimiterModuleInst", 181, Chain::Insert);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetMeter(), nullptr);
    LevelMeterForm* meter = panel->GetMeter()->GetTypedForm();
    ASSERT_NE(meter, nullptr);
    // The cast is unchecked and relies on the slot having been given the limiter type before the
    // rebuild.
    auto* limiter = static_cast<LimiterDsp*>(instrument->insertModules[2].object);
    ASSERT_NE(limiter, nullptr);
    struct Step {
        float reduction;
        bool running;
        float level;
    };
    // The level halves for every 6 dB: -6 gives 0.5 and -12 gives 0.25, exactly, where the usual
    // amplitude formula would give about 0.501 for -6. A limiter that is not running shows 1.0,
    // meaning no reduction, even with -6 still set.
    for (const Step& s : {Step{-6.0f, true, 0.5f}, Step{-12.0f, true, 0.25f}, Step{0.0f, true, 1.0f},
                          Step{-6.0f, false, 1.0f}}) {
        SCOPED_TRACE(s.reduction);
        // The reduction is set directly on the processing object and the test runs no audio, so
        // the tick finds just this value.
        limiter->gainDb = s.reduction;
        limiter->SetKeepActive(s.running);
        Ticks(1);
        EXPECT_FLOAT_EQ(meter->GetLevel(), s.level);
    }
    // No instrument edited: the meter is left as it was.
    limiter->gainDb = -6.0f;
    limiter->SetKeepActive(true);
    // The last step left the meter at 1.0, and a running limiter at -6 would bring it to 0.5. An
    // unchanged 1.0 therefore shows that the tick did not touch the meter.
    engine->rack.editedAddress = -1;
    Ticks(1);
    EXPECT_FLOAT_EQ(meter->GetLevel(), 1.0f);
}
