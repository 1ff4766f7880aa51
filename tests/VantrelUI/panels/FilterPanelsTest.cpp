// The filter and EQ panels, made by their registered names on the module's
// own forms in a headless window over an engine: each family's knobs bound,
// captioned and written back, and shown only while the slot holds one of
// its filter types; the filter type menu and a choice in it; the resonance
// knob of the filters that have one; the response graph's scale and its
// middle line where no filter runs; the preset folders; "Modulation" in a
// group and Delete in the output section.
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/GraphDisplay.h"
#include "VantrelUI/panels/FilterModulePanels.h"
#include "effects/base/ModuleClassId.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/modules/EffectSlot.h"
#include "tests/VantrelUI/panels/EffectPanelWindow.h"
#include "tests/rtas/HeldOnThread.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/FormRegistry.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace FilterPanelsTesting {

using namespace ParameterControlsTesting;
using ParameterCallsTesting::RecordedCalls;

struct Knob {
    int32_t id;
    int32_t parameter;
    // The caption expected on the knob; null means that the knob has none, which differs from an
    // empty caption.
    const char* mark;
};

// These captions are single bytes written as escapes, so the encoding of the source file cannot
// change what GetCaption is compared with.
const char* const Db = "\xAE";
const char* const Hz = "\xAF";
const char* const Pct = "\xB0";
const char* const Shift = "\xB1";
const char* const Bw = "\xB3";

struct Case {
    const char* name;
    int32_t formId;
    // Written into the slot before the panel is made. It has to belong to the family the panel
    // edits, or a refresh would read no knob at all.
    int32_t filterType;
    Chain chain;
    // In the order a refresh shows them.
    std::vector<Knob> knobs;
    // Below "filters".
    const char* presetFolder;
};

// The order counts in all these lists: the test compares it with the order in which a refresh
// reads the parameters.
const std::vector<Knob> SingleKnobs = {{2, 15, Hz}, {3, 16, Pct}};
// The order follows neither the control ids nor the parameter numbers: after 15, 16, 18 and 19
// come 25 to 27, then 20 to 24, and 28 last. Sorting the list would break the comparison.
const std::vector<Knob> Knobs3x2 = {{1, 15, Hz},      {2, 16, Pct},     {32, 18, Shift}, {48, 19, Shift},
                                    {4, 25, Pct},     {12, 26, Pct},    {44, 27, Pct},   {36, 20, Pct},
                                    {52, 21, Pct},    {3, 22, nullptr}, {40, 23, nullptr}, {56, 24, nullptr},
                                    {61, 28, Db}};
const std::vector<Knob> EQ1Knobs = {{2, 31, Hz}, {3, 32, Bw}, {12, 33, Db}};
// Each band takes three parameters in a row, 31 to 33 and 34 to 36, but the knobs go across the
// bands: 31, 34, then 32, 35, then 33, 36.
const std::vector<Knob> EQ2Knobs = {{2, 31, Hz}, {20, 34, Hz}, {3, 32, Bw}, {14, 35, Bw}, {12, 33, Db}, {32, 36, Db}};
// The same pattern with a third band at 37 to 39. Control ids hold for one form only: control 32
// is parameter 36 here and parameter 18 in the list for form 16.
const std::vector<Knob> EQ3Knobs = {{2, 31, Hz}, {20, 34, Hz}, {40, 37, Hz}, {3, 32, Bw}, {14, 35, Bw},
                                    {36, 38, Bw}, {12, 33, Db}, {32, 36, Db}, {44, 39, Db}};

std::vector<Case> Cases()
{
    // Names ending in Group go with the group chain, and those ending in Inst serve both the
    // insert chain and the output section. The form numbers do not follow the number of bands: the
    // two-band EQ is on form 19 and the three-band EQ on form 18.
    return {
        {"FilterModuleGroup", 15, 8, Chain::Group, SingleKnobs, "sampler"},
        {"FilterModuleInst", 15, 14, Chain::Insert, SingleKnobs, "effect"},
        {"FilterModuleInst", 15, 17, Chain::Output, SingleKnobs, "synth"},
        {"Filter3x2ModuleGroup", 16, 19, Chain::Group, Knobs3x2, "synth"},
        {"Filter3x2ModuleInst", 16, 19, Chain::Output, Knobs3x2, "synth"},
        {"FilterEQ1ModuleGroup", 17, 22, Chain::Group, EQ1Knobs, "EQ"},
        {"FilterEQ1ModuleInst", 17, 22, Chain::Insert, EQ1Knobs, "EQ"},
        {"FilterEQ2ModuleGroup", 19, 23, Chain::Group, EQ2Knobs, "EQ"},
        {"FilterEQ2ModuleInst", 19, 23, Chain::Insert, EQ2Knobs, "EQ"},
        {"FilterEQ3ModuleGroup", 18, 24, Chain::Group, EQ3Knobs, "EQ"},
        {"FilterEQ3ModuleInst", 18, 24, Chain::Output, EQ3Knobs, "EQ"},
    };
}

// The distinct parameters read as control values, in first-read order.
std::vector<int32_t> ValuesRead(const RecordedCalls& calls)
{
    std::vector<int32_t> ids;
    // A recorded "get" has the value form in a and the parameter in b, while a "set" has the
    // parameter in a. Reads in another form than the normalized one are passed over.
    for (const ParameterCallsTesting::Call& call : calls.Of("get"))
        if (call.a == int32_t(ValueForm::Normalized))
            ids.push_back(call.b);
    return ids;
}

// Another panel of the editor: what addresses it is told about.
class Hearing : public ModulePanel {
public:
    void Refresh() override {}
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
    // Overrides the notification itself, so the list shows each address told, in order. An address
    // of -1 speaks to the whole editor.
    void OnNotify(const int16_t* address, int32_t) override { heard.push_back(*address); }
    std::vector<int32_t> heard;
};

} // namespace FilterPanelsTesting

using namespace FilterPanelsTesting;

struct FilterPanels : public EffectPanelWindow {
    // For the output chain SlotOf also selects insert 1 of channel 1, and a panel there finds its
    // slot through that selection. Tests therefore call this before they make the panel.
    EffectSlot& Filter(Chain chain, int32_t filterType)
    {
        EffectSlot& slot = SlotOf(chain);
        slot.effectType = EffectFilter;
        slot.filter.type = filterType;
        return slot;
    }
    // Hides the template of the same name in the base fixture, so a test gets a FilterPanel
    // without naming the type. A form of another class gives null.
    FilterPanel* Make(const char* name, int32_t formId, Chain chain)
    {
        return EffectPanelWindow::Make<FilterPanel>(name, formId, chain);
    }
    // Every graph sample at the level.
    static bool Flat(GraphDisplay& graph, float stored)
    {
        // Samples are compared exactly, since the expected level is stored as it is and not
        // computed. A graph without samples does not count as flat, or an undrawn graph would
        // pass.
        for (float sample : graph.GetSamples())
            if (sample != stored)
                return false;
        return !graph.GetSamples().empty();
    }
};

// For each case the panel is checked on its own slot, then each visible knob is turned, and at
// last the slot is given something the panel does not edit.
TEST_F(FilterPanels, EveryFamilyShowsItsSlotInTableOrderAndWritesItBack)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(testing::Message() << c.name << " type " << c.filterType);
        EffectSlot& slot = Filter(c.chain, c.filterType);
        FilterPanel* panel = Make(c.name, c.formId, c.chain);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->FindEffectSlot(), &slot);
        ASSERT_EQ(panel->presetFolder.GetComponentCount(), 2);
        EXPECT_STREQ(panel->presetFolder.GetComponentName(0).Text(), "filters");
        EXPECT_STREQ(panel->presetFolder.GetComponentName(1).Text(), c.presetFolder);
        ASSERT_NE(panel->GetPresetButton(), nullptr);
        EXPECT_EQ(panel->GetPresetButton()->GetId(), FilterPanel::FilterPresetButtonId);
        EXPECT_GT(panel->GetPresetButton()->GetMenu().GetItemCount(), 0u) << "at least the save item";
        ASSERT_NE(panel->GetGraph(), nullptr);
        EXPECT_FALSE(panel->GetGraph()->focusable);
        ASSERT_NE(panel->GetTypeMenu(), nullptr);
        EXPECT_FALSE(panel->GetTypeMenu()->focusable);
        EXPECT_EQ(panel->GetRoutersSwitch()->IsVisible(), c.chain == Chain::Group);
        // The chain's look on the bypass switch and the preset button.
        const std::pair<int32_t, int32_t> look = c.chain == Chain::Group    ? std::pair{300, 242}
                                                 : c.chain == Chain::Insert ? std::pair{460, 243}
                                                                            : std::pair{505, 504};
        ASSERT_NE(panel->GetBypassSwitch(), nullptr);
        EXPECT_EQ(panel->GetBypassSwitch()->GetPictureId(), look.first);
        EXPECT_EQ(panel->GetPresetButton()->GetPictureId(), look.second);

        calls.Clear();
        Refresh(*panel);
        // The bypass, 248, comes first because the common refresh reads it before the filter panel
        // reads its own knobs.
        std::vector<int32_t> expected = {248};
        for (const Knob& k : c.knobs)
            expected.push_back(k.parameter);
        EXPECT_EQ(ValuesRead(calls), expected);

        for (const Knob& k : c.knobs) {
            SCOPED_TRACE(k.id);
            auto* knob = dynamic_cast<ComboKnob*>(panel->GetKindControl(k.id));
            ASSERT_NE(knob, nullptr);
            EXPECT_EQ(knob->GetParameterId(), k.parameter);
            EXPECT_EQ(knob->controller, panel);
            EXPECT_FALSE(knob->focusable);
            EXPECT_EQ(knob->GetCaption(), k.mark != nullptr ? std::optional<std::string>(k.mark) : std::nullopt);
            // On the knob grid, whole: 87 x 39 in one of five columns and
            // three rows (the output section moves every control left).
            const OV::UIA::Rect& at = knob->GetRect();
            EXPECT_EQ(at.Width(), 87);
            EXPECT_EQ(at.Height(), 39);
            // Adding the shift back lets one grid serve all chains. The columns lie 92 apart, so a
            // knob 87 wide leaves a gap of 5; the rows lie 42 apart, so a height of 39 leaves 3.
            const int32_t left = at.left + (c.chain == Chain::Output ? OutputSectionShift : 0);
            EXPECT_TRUE(left == 72 || left == 164 || left == 256 || left == 348 || left == 440) << left;
            EXPECT_TRUE(at.top == 6 || at.top == 48 || at.top == 90) << at.top;
            // A knob hidden for this filter type has its binding and place checked above, but a
            // user could not turn it.
            if (!knob->IsVisible())
                continue;
            calls.Clear();
            const float before = panel->GetParameterValue(k.parameter).AsFloat();
            // The target lies on the other side of the middle, so it differs from the present
            // value: 0.2 goes to 0.75, and 0.5 or 0.6 goes to 0.25.
            Turn(*panel, *knob, before < 0.5f ? 0.75f : 0.25f);
            const std::vector<ParameterCallsTesting::Call> sets = calls.Of("set");
            ASSERT_FALSE(sets.empty());
            EXPECT_EQ(sets[0].a, k.parameter);
            EXPECT_NE(panel->GetParameterValue(k.parameter).AsFloat(), before) << "the slot took the value";
            // The set must name the panel's own slot and group, so that the value does not land in
            // another chain.
            EXPECT_EQ(calls.slots[0], (std::pair<int32_t, int32_t>{panel->GetModuleSlot(), panel->GetModuleIndex()}));
        }

        // A filter type of another family, then another effect: the knobs
        // keep what they show, and only the bypass is read.
        auto* first = dynamic_cast<ComboKnob*>(panel->GetKindControl(c.knobs[0].id));
        const float shown = first->GetValue();
        // The first round keeps a filter in the slot but of another family; the second puts a
        // different effect there.
        for (int32_t effect : {EffectFilter, EffectLoFi}) {
            slot.effectType = effect;
            // The three-band panel, whose own type is 24, is given 22, and the other families are
            // given 24, so the type is foreign to the panel in each case.
            slot.filter.type = c.filterType == 24 ? 22 : 24;
            calls.Clear();
            Refresh(*panel);
            EXPECT_EQ(ValuesRead(calls), std::vector<int32_t>{248});
            EXPECT_EQ(first->GetValue(), shown);
        }
        // Several cases share a chain and with it this slot, so it is left empty for the next one
        // to fill.
        slot.effectType = EffectEmpty;
    }
}

TEST_F(FilterPanels, TheTypeMenuOffersEveryFilterTypeAndAChoiceSetsIt)
{
    Filter(Chain::Group, 6);
    FilterPanel* panel = Make("FilterModuleGroup", 15, Chain::Group);
    ASSERT_NE(panel, nullptr);
    OV::VGX::ButtonMenu* button = panel->GetTypeMenu();
    ASSERT_NE(button, nullptr);
    OV::VGX::PopupMenu& menu = button->GetMenu();
    // Inside this test the name stands for a heading of the menu and hides the engine's Group.
    struct Group {
        const char* text;
        const char* shortText;
        std::vector<int32_t> types;
    };
    // The type numbers have gaps: 5, 18, 20 and 21 are under no heading. The counts checked below
    // would catch an item added for one of them.
    const Group groups[] = {
        {"Sampler Filters", "Sampler", {2, 3, 4, 6, 7, 8, 9, 10, 11, 12}},
        {"Synth Filters", "Synth", {16, 17, 19}},
        {"Effect Filters", "Effect", {13, 14, 15}},
        {"EQs", "EQs", {22, 23, 24}},
    };
    ASSERT_EQ(menu.GetItemCount(), std::size(groups));
    for (size_t g = 0; g < std::size(groups); ++g) {
        SCOPED_TRACE(groups[g].text);
        const OV::VGX::PopupMenuItem* item = menu.GetItem(int32_t(g));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text, groups[g].text);
        EXPECT_EQ(item->shortText, groups[g].shortText);
        // Headings share the id -1, which keeps them apart from the filter types and lets a commit
        // recognize that no type was chosen.
        EXPECT_EQ(item->id, -1);
        ASSERT_NE(item->subMenu, nullptr);
        ASSERT_EQ(item->subMenu->GetItemCount(), groups[g].types.size());
        // An item's id carries the filter type in its low byte: type 8 gives 0x40708, and type 24,
        // which is 0x18, gives 0x40718.
        for (size_t i = 0; i < groups[g].types.size(); ++i)
            EXPECT_EQ(item->subMenu->GetItem(int32_t(i))->id, 0x40700 | groups[g].types[i]);
    }
    const OV::VGX::PopupMenuItem* eq = menu.GetItem(3)->subMenu->GetItem(1);
    EXPECT_EQ(eq->text, "2-band EQ");
    EXPECT_EQ(eq->shortText, "EQ 2");

    // The slot's type shows on the button.
    Refresh(*panel);
    // The slot was given type 6 at the start, and the button shows the short text of that type's
    // item.
    EXPECT_EQ(button->item.GetText(), "LP 2");

    // "4-pole LP" from "Sampler Filters": parameter 247 becomes 8, every
    // controller (the panel too) is told, and the caption follows.
    OV::VGX::PopupMenu* sampler = menu.GetItem(0)->subMenu.get();
    ASSERT_TRUE(menu.SelectItemById(0x40708));
    ASSERT_EQ(sampler->GetItem(sampler->GetSelectedIndex())->text, "4-pole LP");
    Hearing other;
    context->Lock();
    other.Realize();
    // Empties the queue after the listener is realized, so that it hears only what the choice
    // below sends.
    context->DeliverPendingNotifications(true);
    context->Unlock();
    calls.Clear();
    EXPECT_TRUE(Commit(*panel, FilterPanel::TypeMenuId, nullptr));
    ASSERT_EQ(calls.Of("set").size(), 1u);
    EXPECT_EQ(calls.Of("set")[0].a, 247);
    EXPECT_EQ(SlotOf(Chain::Group).filter.type, 8);
    context->Lock();
    context->DeliverPendingNotifications(true);
    context->Unlock();
    EXPECT_EQ(other.heard, std::vector<int32_t>{Address});
    EXPECT_EQ(button->item.GetText(), "LP 4") << "the panel heard it too";

    // A group's item chooses nothing.
    calls.Clear();
    ASSERT_TRUE(menu.SelectItemById(-1));
    Commit(*panel, FilterPanel::TypeMenuId, nullptr);
    EXPECT_TRUE(calls.Of("set").empty());
    EXPECT_EQ(SlotOf(Chain::Group).filter.type, 8);

    // In the output section the whole editor is told (address -1), not the
    // output channel's address cut to 16 bits.
    Filter(Chain::Output, 6);
    // Making this panel closes the group panel's window. The output slot was given type 6 first,
    // so the choice of type 9 below is a real change.
    panel = Make("FilterModuleInst", 15, Chain::Output);
    ASSERT_NE(panel, nullptr);
    context->Lock();
    context->DeliverPendingNotifications(true);
    context->Unlock();
    other.heard.clear();
    ASSERT_TRUE(panel->GetTypeMenu()->GetMenu().SelectItemById(0x40709));
    EXPECT_TRUE(Commit(*panel, FilterPanel::TypeMenuId, nullptr));
    EXPECT_EQ(SlotOf(Chain::Output).filter.type, 9);
    context->Lock();
    context->DeliverPendingNotifications(true);
    context->Unlock();
    EXPECT_EQ(other.heard, std::vector<int32_t>{-1});
}

TEST_F(FilterPanels, OnlyFiltersWithResonanceShowTheResonanceKnob)
{
    struct Step {
        int32_t type;
        bool resonance;
    };
    Filter(Chain::Insert, 2);
    FilterPanel* panel = Make("FilterModuleInst", 15, Chain::Insert);
    ASSERT_NE(panel, nullptr);
    OV::VGX::Control* resonance = panel->GetKindControl(FilterModule::ResonanceKnobId);
    ASSERT_NE(resonance, nullptr);
    // One panel goes through all the steps, so the knob has to come back after being hidden and
    // not only start out right. The order covers shown after hidden, hidden after shown, and both
    // kinds twice in a row.
    for (const Step& s : {Step{2, false}, Step{6, true}, Step{3, false}, Step{4, false}, Step{17, true},
                          Step{13, true}}) {
        SCOPED_TRACE(s.type);
        SlotOf(Chain::Insert).filter.type = s.type;
        Refresh(*panel);
        EXPECT_EQ(resonance->IsVisible(), s.resonance);
        EXPECT_EQ(resonance->IsEnabled(), s.resonance);
        // The cutoff knob stays in view for each type, which shows that the refresh hides the one
        // knob and not the whole set.
        EXPECT_TRUE(panel->GetKindControl(FilterModule::CutoffKnobId)->IsVisible());
    }
}

TEST_F(FilterPanels, GainsLieOnALogScaleWithTheMiddleLineExact)
{
    struct Row {
        double gain;
        double level;
    };
    // The level is 0.5 + 0.5 * log(gain) / log(64). A gain of 8 gives half of log 64, so 0.75, and
    // 0.125 gives 0.25. Gains close to 1 snap to 0.5: 0.9991 does, 0.999 does not. Below 1/64 the
    // level stops at 0, which also covers a gain of 0 with its endless logarithm; above 64 it runs
    // on, with 4096 at 1.5.
    const Row rows[] = {
        {1.0, 0.5},        {0.9991, 0.5},    {1.0009, 0.5},        {0.999, 0.5 + 0.5 * std::log(0.999) / std::log(64.0)},
        {64.0, 1.0},       {8.0, 0.75},      {0.125, 0.25},        {1.0 / 64.0, 0.0},
        {0.0156, 0.0},     {0.0, 0.0},       {4096.0, 1.5},
    };
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(ResponseGraphLevel(r.gain), r.level) << r.gain;
    // The comparison in the loop allows a tiny rounding difference; this one allows none.
    EXPECT_EQ(ResponseGraphLevel(1.0009), 0.5) << "exactly";
}

TEST_F(FilterPanels, TheGraphShowsTheRunningFiltersResponseAndTheMiddleLineWithoutOne)
{
    // No filter runs for a group's slot while no voice plays it.
    Filter(Chain::Group, 8);
    FilterPanel* panel = Make("FilterModuleGroup", 15, Chain::Group);
    ASSERT_NE(panel, nullptr);
    GraphDisplay* graph = panel->GetGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_FALSE(graph->bipolar);
    Refresh(*panel);
    // The graph stores a level times 0.98, so the middle level 0.5 appears as 0.49.
    EXPECT_TRUE(Flat(*graph, 0.49f)) << "gain 1 everywhere: the middle line";

    // An instrument's 4-pole low-pass runs: the graph is the engine's
    // response, each column ramping from the previous point.
    EffectSlot& slot = Filter(Chain::Insert, 8);
    slot.filter.cutoff = 0.3f;
    // The type and cutoff were only written into the slot. The rebuild makes the running filter
    // from them, and the response is read from that filter.
    instrument->RebuildInsertEffects(true);
    panel = Make("FilterModuleInst", 15, Chain::Insert);
    ASSERT_NE(panel, nullptr);
    Refresh(*panel);
    graph = panel->GetGraph();
    const size_t columns = graph->GetSamples().size() / GraphDisplay::SamplesPerColumn;
    ASSERT_GT(columns, 10u);
    // Filled with -1 so that a column the engine left out would not pass for a real gain.
    std::vector<double> response(columns, -1.0);
    ASSERT_EQ(engine->GetFilterResponse(Address, -1, 2, int32_t(columns), response.data()), 0);
    EXPECT_EQ(ResponseGraphLevel(response.front()), 0.5) << "the pass band on the middle line";
    EXPECT_EQ(ResponseGraphLevel(response.back()), 0.0) << "the stop band at the bottom";
    // Starting from the first column's own level makes that column flat, as no earlier point
    // exists to ramp from.
    double previous = ResponseGraphLevel(response[0]);
    for (size_t i = 0; i < columns; ++i) {
        const double level = ResponseGraphLevel(response[i]);
        // Sample 0 of a column repeats the previous level, and the column's own level is reached
        // only at the start of the next. From 0.5 to 0.25, sample 0 is 0.98 * 0.5 = 0.49 and
        // sample 4 is 0.98 * 0.3 = 0.294. The 5 must agree with SamplesPerColumn, which gave the
        // number of columns.
        for (int32_t k = 0; k < 5; ++k)
            ASSERT_FLOAT_EQ(graph->GetSamples()[i * 5 + size_t(k)], float(0.98 * (previous + (level - previous) * k / 5)))
                << "column " << i << " sample " << k;
        previous = level;
    }

    // A filter parameter flagged by the engine redraws on the next tick:
    // the graph scribbled over comes back; nothing flagged, it stays.
    const std::vector<float> drawn(graph->GetSamples().begin(), graph->GetSamples().end());
    auto scribble = [&] { std::fill(graph->GetSamples().begin(), graph->GetSamples().end(), 0.25f); };
    auto shown = [&] { return std::vector<float>(graph->GetSamples().begin(), graph->GetSamples().end()); };
    scribble();
    engine->ClearChangedParameterFlags();
    Ticks(2);
    EXPECT_TRUE(Flat(*graph, 0.25f)) << "nothing flagged";
    // Parameters from both ends and the inside of the range that redraws the graph; 14 and 41 in
    // the loop below lie just outside it.
    for (int32_t parameter : {15, 28, 40}) {
        SCOPED_TRACE(parameter);
        engine->SetFlagBit(Address, parameter);
        Ticks(1);
        EXPECT_EQ(shown(), drawn);
        // The flag goes before the graph is scribbled over again, so the next parameter has to
        // bring the drawing back by its own flag.
        engine->ClearChangedParameterFlags();
        scribble();
    }
    for (int32_t parameter : {14, 41, 248}) {
        SCOPED_TRACE(parameter);
        engine->SetFlagBit(Address, parameter);
        Ticks(1);
        EXPECT_TRUE(Flat(*graph, 0.25f)) << "not a parameter that shapes the response";
        engine->ClearChangedParameterFlags();
    }

    // A knob of the panel turned redraws at once, before any tick and with
    // nothing flagged: the graph is the running filter's response again.
    auto* resonance = dynamic_cast<ComboKnob*>(panel->GetKindControl(FilterModule::ResonanceKnobId));
    ASSERT_NE(resonance, nullptr);
    // The flags are clear and the graph is still scribbled over at this point, so a correct
    // drawing afterwards can only come from the turn.
    Turn(*panel, *resonance, resonance->GetValue() < 0.5f ? 0.75f : 0.25f);
    std::vector<double> turned(columns, -1.0);
    // The response is asked for again because the new resonance has changed it; the curve read
    // earlier no longer applies.
    ASSERT_EQ(engine->GetFilterResponse(Address, -1, 2, int32_t(columns), turned.data()), 0);
    previous = ResponseGraphLevel(turned[0]);
    for (size_t i = 0; i < columns; ++i) {
        const double level = ResponseGraphLevel(turned[i]);
        for (int32_t k = 0; k < 5; ++k)
            ASSERT_FLOAT_EQ(graph->GetSamples()[i * 5 + size_t(k)], float(0.98 * (previous + (level - previous) * k / 5)))
                << "column " << i << " sample " << k;
        previous = level;
    }
}

TEST_F(FilterPanels, ASingleFilterPanelForASlotWithoutAFilterHasNoPresets)
{
    // The panel decides on its preset folder from the filter type in the slot, so the slot is
    // given another effect before the panel is made.
    SlotOf(Chain::Group).effectType = EffectLoFi;
    FilterPanel* panel = Make("FilterModuleGroup", 15, Chain::Group);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetPresetButton()->GetMenu().GetItemCount(), 0u);
    EXPECT_EQ(panel->presetFolder.GetComponentCount(), 0);
}

TEST_F(FilterPanels, ModulationInAGroupOpensTheModulatableInsertsOnly)
{
    const std::array<int32_t, 8> types = {EffectSurroundPanner, EffectSaturation, EffectFilter, EffectLoFi,
                                          EffectStereoModeller,  EffectDistortion, EffectSendLevels, EffectCompressor};
    for (int32_t i = 0; i < 8; ++i)
        Held(group->insertFx[i]).effectType = types[size_t(i)];
    // Slot 2 is the one the panel edits, and type 22 is the family of the one-band EQ panel made
    // below.
    group->insertFx[2]->filter.type = 22;
    // The compressor starts open, so switching on must actively close it; if it were merely
    // skipped, it would stay open and fail the check.
    Held(group->insertFx[7]).routersOpen = true;
    FilterPanel* panel = Make("FilterEQ1ModuleGroup", 17, Chain::Group);
    ASSERT_NE(panel, nullptr);
    OV::VGX::SwitchControl* routers = panel->GetRoutersSwitch();
    ASSERT_NE(routers, nullptr);
    EXPECT_EQ(routers->item.GetText(), "Modulation");
    routers->SetValue(1);
    EXPECT_TRUE(Commit(*panel, EffectPanel::RoutersSwitchId, nullptr));
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(group->insertFx[i]->routersOpen, types[size_t(i)] != EffectCompressor) << "slot " << i;
    routers->SetValue(0);
    Commit(*panel, EffectPanel::RoutersSwitchId, nullptr);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_FALSE(group->insertFx[i]->routersOpen) << "slot " << i;
}

TEST_F(FilterPanels, DeleteRemovesTheFilterWithItsChainsUndoStep)
{
    struct Case {
        const char* name;
        Chain chain;
        // The number of the undo step the chain records; without a value, none may be recorded.
        std::optional<int32_t> undo;
    };
    for (const Case& c : {Case{"FilterModuleGroup", Chain::Group, 27}, Case{"FilterModuleInst", Chain::Insert, 28},
                          Case{"FilterModuleInst", Chain::Output, std::nullopt}}) {
        SCOPED_TRACE(int(c.chain));
        Filter(c.chain, 8);
        FilterPanel* panel = Make(c.name, 15, c.chain);
        ASSERT_NE(panel, nullptr);
        calls.Clear();
        context->Lock();
        panel->OnKey();
        context->Unlock();
        // Looked up again through the chain, because removal may have left a null record there.
        // The output channel holds its slots itself, so its slot can only become empty.
        const EffectSlot* left = c.chain == Chain::Group    ? group->insertFx[2]
                                 : c.chain == Chain::Insert ? instrument->insertEffects[2]
                                                            : &engine->rack.GetOutput(1)->effects[1];
        EXPECT_TRUE(left == nullptr || left->IsEmpty());
        if (c.undo) {
            EXPECT_EQ(calls.Of("undo"),
                      (std::vector<ParameterCallsTesting::Call>{ParameterCallsTesting::Undo(Address, *c.undo, 0, 0)}));
        } else {
            EXPECT_TRUE(calls.Of("undo").empty());
            EXPECT_EQ(engine->selectedOutputInsert, -1) << "no output insert selected";
        }
    }
}

// The filter panel reads its slot after its base refresh has let the lock
// go: while a load on another thread holds it that read skips its turn too,
// and the next tick shows the filter the load left.
TEST_F(FilterPanels, ARefreshThatMeetsALoadShowsTheFilterTypeOnTheNextTick)
{
    EffectSlot& slot = Filter(Chain::Group, 6);
    FilterPanel* panel = Make("FilterModuleGroup", 15, Chain::Group);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetTypeMenu(), nullptr);
    // Reads the type from the menu's selection: the submenu that holds the selected item gives the
    // item's id, and -1 stands for no selection.
    auto shown = [panel] {
        OV::VGX::PopupMenu* holder = panel->GetTypeMenu()->GetMenu().FindSelectionMenu();
        const OV::VGX::PopupMenuItem* item = holder != nullptr ? holder->GetItem(holder->GetSelectedIndex()) : nullptr;
        return item != nullptr ? item->id : -1;
    };
    panel->Refresh();
    ASSERT_EQ(shown(), 0x40700 | 6);
    {
        // The lock is held until the end of this block, so the refresh inside it must return
        // without waiting, and the tick after it finds the lock free.
        HeldOnThread load([this] { engine->loadMutex.lock(); }, [this] { engine->loadMutex.unlock(); },
                          "the load lock was never free");
        slot.filter.type = 8;
        panel->Refresh();
        EXPECT_EQ(shown(), 0x40700 | 6) << "the refresh skipped its turn";
    }
    // No flag is set and no refresh is called here, so the tick itself has to make up for the read
    // that was skipped.
    panel->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(shown(), 0x40700 | 8);
}
