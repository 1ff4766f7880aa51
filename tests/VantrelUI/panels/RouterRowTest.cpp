// The modulation router rows of the edit view: the target menu of each
// kind of module, moving an entry to another target, the source rule of
// external rows, their table edits, the table view, and Delete.
#include "VantrelUI/controls/StepEditor.h"
#include "VantrelUI/frame/UndoActionNames.h"
#include "VantrelUI/panels/RouterPanel.h"
#include "VantrelUI/panels/RouterTargets.h"
#include "tests/VantrelUI/controls/RecordedCalls.h"
#include "tests/VantrelUI/panels/InstEditTesting.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <gtest/gtest.h>

using InstEditTesting::EditView;
using ParameterCallsTesting::RecordedCalls;

namespace {

using Items = std::vector<std::pair<std::string, int32_t>>;

// Pairs of text and id in menu order, so comparing two lists also checks the order of the items.
// Sub-menus are not entered, and the button must not be null.
Items MenuItems(OV::VGX::ButtonMenu* button)
{
    Items items;
    OV::VGX::PopupMenu& menu = button->GetMenu();
    for (size_t i = 0; i < menu.GetItemCount(); ++i)
        items.emplace_back(menu.GetItem(int32_t(i))->text, menu.GetItem(int32_t(i))->id);
    return items;
}

} // namespace

// Tests write modulator records and effects, open a router list and pick a row by index, then act
// on it by sending the messages its controls would send. Results are read from the records, from
// the row's controls after a refresh, or from the recorded parameter and undo calls.
class RouterRow : public EditView {
protected:
    void SetUp() override
    {
        EditView::SetUp();
        // Assertions in the base SetUp leave only that function, so the failure has to be checked
        // before group and controller are used.
        if (HasFatalFailure())
            return;
        group->selectedForEdit = 1;
        controller->GetContext().SetParameterCalls(&calls);
    }
    void TearDown() override
    {
        // The recorder is a member of this class and goes before the EditView part does, so the
        // context must let go of it first.
        if (controller != nullptr)
            controller->GetContext().SetParameterCalls(nullptr);
        EditView::TearDown();
    }
    static RouterPanel* Row(const std::vector<InstEditSubFormCtrl*>& list, size_t i)
    {
        // An index past the end gives null, as does a form that is not a router row, so tests can
        // assert on the result instead of reading out of range.
        if (i >= list.size())
            return nullptr;
        auto* row = dynamic_cast<RouterPanel*>(list[i]->GetForm());
        // Brings the controls in line with the records, which tests often change directly just
        // before asking for the row.
        if (row != nullptr)
            row->Refresh();
        return row;
    }
    // Row i under the insert effect of the slot.
    RouterPanel* EffectRow(int32_t slot, size_t i)
    {
        group->fxBeingEdited = 1;
        group->idxFXBeingEdited = slot;
        // The slot must already hold an effect, which the tests ensure by calling GroupInsert()
        // first.
        group->insertFx[slot]->routersOpen = true;
        Announce();
        return Row(View()->GetEffectRouters(), i);
    }
    RouterPanel* SourceRow(size_t i)
    {
        instrument->routersOpenSource = true;
        Announce();
        return Row(View()->GetSourceRouters(), i);
    }
    // Fills the slot from scratch: Reset() runs before the new values are written, so a loop can
    // use the same slot again without table settings or targets left from the previous case.
    ExtMod* External(int32_t slot, int32_t source, std::vector<std::pair<int16_t, int16_t>> targets)
    {
        ExtMod* m = ProvideExtMod(group->extMods[slot]);
        m->Reset();
        m->active = 1;
        m->source = uint8_t(source);
        SetTargets(m->targets, m->targetCount, targets);
        return m;
    }
    template <class T>
    static T* Find(RouterPanel* row, int32_t id)
    {
        // Null both when no control has the id and when it is of another type.
        return dynamic_cast<T*>(row->FindControl(id));
    }
    // A control counts as shown only when it exists, is visible and is enabled, so a missing id
    // reads as not shown. A test that expects fields to be hidden should also expect them shown in
    // some other state.
    static bool Shown(RouterPanel* row, int32_t id)
    {
        const OV::VGX::Control* control = row->FindControl(id);
        return control != nullptr && control->IsVisible() && control->IsEnabled();
    }
    std::vector<std::string> UndoNames() const
    {
        std::vector<std::string> names;
        for (const auto& call : calls.Of("undo"))
            names.push_back(UndoActionName(call.b, call.c, call.d));
        return names;
    }

    RecordedCalls calls;
};

TEST_F(RouterRow, TheTargetMenuListsTheParametersOfTheEntrysModule)
{
    struct Case {
        const char* name;
        int32_t effect;
        int32_t filter;
        // The target the entry has when the row is opened; it must be one of the items, as the
        // test also expects a selected entry.
        int32_t tag;
        Items items;
    };
    const Case cases[] = {
        {"filter subtype 4", EffectFilter, 4, 23, {{"cutoff frequency", 23}}},
        {"filter subtype 6", EffectFilter, 6, 23, {{"cutoff frequency", 23}, {"resonance", 24}}},
        {"filter subtype 19",
         EffectFilter,
         19,
         24,
         {{"cutoff frequency", 23}, {"resonance", 24}, {"cutoff shift", 34}, {"type shift", 35}, {"amount shift", 36}}},
        {"one-band EQ", EffectFilter, 22, 25, {{"frequency", 25}, {"bandwidth", 26}, {"gain", 27}}},
        {"lo-fi",
         EffectLoFi,
         0,
         48,
         {{"bit reduction", 48}, {"sample-rate reduction", 49}, {"noise level", 50}}},
        {"send levels, sends 0 and 2", EffectSendLevels, 0, 61, {{"dl send level", 59}, {"rv send level", 61}}},
    };
    // Only the send levels case depends on these: sends in slots 0 and 2 give the tags 59 + 0 = 59
    // and 59 + 2 = 61, and the empty slot between them gives no item.
    InstrumentEffect(instrument->sendEffects, 0, EffectDelay);
    InstrumentEffect(instrument->sendEffects, 2, EffectReverb);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupInsert(1, c.effect, c.filter);
        // The module index 1 ties the target to the insert effect in slot 1, which is why the
        // entry appears as row 0 under that effect.
        Modulator(0, IntModLfo, 0, {{int16_t(c.tag), 1}});
        RouterPanel* row = EffectRow(1, 0);
        ASSERT_NE(row, nullptr);
        auto* menu = Find<OV::VGX::ButtonMenu>(row, RouterPanel::TargetMenu);
        ASSERT_NE(menu, nullptr);
        Items items = MenuItems(menu);
        if (c.effect == EffectSendLevels) {
            // The short names are the effects' own; only the ids and the
            // suffix are checked here.
            ASSERT_EQ(items.size(), 2u);
            EXPECT_EQ(items[0].second, 59);
            EXPECT_EQ(items[1].second, 61);
            EXPECT_TRUE(items[0].first.ends_with(" send level"));
        } else {
            EXPECT_EQ(items, c.items);
        }
        // The menu must open with the entry's present target selected.
        EXPECT_EQ(menu->GetMenu().GetSelectedIndex() >= 0, true);
    }
}

TEST_F(RouterRow, AModulatorsRowOffersThePulseWidthOnlyForItsWaveforms)
{
    instrument->modVisible = true;
    // The waveform is the LFO's subtype; 1 and 5 are expected to add the pulse width item, 0 and 2
    // are not.
    for (auto [waveform, pulse] : {std::pair{2, false}, {1, true}, {5, true}, {0, false}}) {
        SCOPED_TRACE(waveform);
        Modulator(1, IntModLfo, waveform, {{2, -1}});
        // Modulator 0 drives tag 18 of modulator 1, so its entry is row 0 in the list of modulator
        // 1. Its own routers stay closed; those of the driven LFO are opened on the next line.
        Modulator(0, IntModEnvelope, EnvelopeAhdsr, {{18, 1}})->routersOpen = 0;
        group->intMods[1]->routersOpen = 1;
        Announce();
        RouterPanel* row = Row(View()->GetModulatorRouters(1), 0);
        ASSERT_NE(row, nullptr);
        Items items = MenuItems(Find<OV::VGX::ButtonMenu>(row, RouterPanel::TargetMenu));
        // The order matters as well as the content, and the pulse width comes last when it is
        // present.
        Items wanted = {{"frequency", 18}, {"intensity", 17}, {"intensity (add)", 16}};
        if (pulse)
            wanted.emplace_back("pulsewidth", 19);
        EXPECT_EQ(items, wanted);
    }
}

TEST_F(RouterRow, ChoosingATargetMovesTheRowsOwnEntry)
{
    GroupInsert(1, EffectFilter, 6);
    // Two targets, of which only the second belongs to the effect in slot 1. The row is the first
    // in its list but stands for targets[1], so a handler that confused the row index with the
    // target index would change the wrong entry.
    IntMod* lfo = Modulator(0, IntModLfo, 0, {{2, -1}, {23, 1}});
    RouterPanel* row = EffectRow(1, 0);
    ASSERT_NE(row, nullptr);
    auto* menu = Find<OV::VGX::ButtonMenu>(row, RouterPanel::TargetMenu);
    ASSERT_TRUE(menu->GetMenu().SelectItemById(24));
    row->OnControlMessage(RouterPanel::TargetMenu, 100001, nullptr);
    EXPECT_EQ(lfo->targets[0].target, 2) << "the other entry stays";
    EXPECT_EQ(lfo->targets[1].target, 24);
}

TEST_F(RouterRow, TheControllerFieldsBelongToMidiCcOnly)
{
    ExtMod* source = External(2, ExtModSourceVelocity, {{6, -1}});
    RouterPanel* row = SourceRow(0);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->IsExternal());
    const int32_t fields[] = {RouterPanel::ControllerField, RouterPanel::InitialValueField,
                              RouterPanel::ControllerCaption, RouterPanel::InitialValueCaption};
    // With velocity as the source, neither the two fields nor their captions may be shown.
    for (int32_t id : fields)
        EXPECT_FALSE(Shown(row, id)) << id;
    auto* menu = Find<OV::VGX::ButtonMenu>(row, RouterPanel::SourceMenu);
    ASSERT_NE(menu, nullptr);
    // Switching to MIDI CC and back checks both directions. The test calls no Refresh() after the
    // message, so the handler itself has to update the fields.
    for (auto [choice, shown] : {std::pair{ExtModSourceMidiCC, true}, {ExtModSourceVelocity, false}}) {
        SCOPED_TRACE(int(choice));
        ASSERT_TRUE(menu->GetMenu().SelectItemById(choice));
        row->OnControlMessage(RouterPanel::SourceMenu, 100001, nullptr);
        EXPECT_EQ(source->source, choice);
        for (int32_t id : fields)
            EXPECT_EQ(Shown(row, id), shown) << id;
    }
}

TEST_F(RouterRow, TableEditsWriteThePointsAndClearTheNodesInsideALine)
{
    ExtMod* source = External(0, ExtModSourcePitchBend, {{6, -1}});
    // Set before the row is fetched, because fetching refreshes it and the editor's inactive state
    // follows this flag.
    source->useModTable = 1;
    RouterPanel* row = SourceRow(0);
    ASSERT_NE(row, nullptr);
    auto* table = Find<StepEditor>(row, RouterPanel::Table);
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(table->inactive);
    EXPECT_TRUE(table->bipolar) << "pitch bend";
    EXPECT_EQ(table->stepCount, 128);
    EXPECT_NE(table->font.object, nullptr) << "taken from the form's font library";

    struct Case {
        const char* name;
        StepEditorNotification change;
        // The sub-indexes written: the point (320) or the cleared nodes (321).
        int32_t parameter;
        // In ascending order whichever way the line was drawn, and empty when nothing may be
        // written.
        std::vector<int32_t> written;
    };
    // A line leaves its two end points alone and clears what lies strictly between them: from 10
    // to 14, or from 14 to 10, that is 11, 12 and 13. With 128 steps the last index is 127, so the
    // line from 126 to 128 ends outside the table and must write nothing.
    const Case cases[] = {
        {"one point", {1001, nullptr, 5, 0.5f, 0, 0.0f, false}, 320, {5}},
        {"a line to the right", {1000, nullptr, 10, 0.0f, 14, 0.0f, true}, 321, {11, 12, 13}},
        {"a line to the left", {1000, nullptr, 14, 0.0f, 10, 0.0f, true}, 321, {11, 12, 13}},
        {"a line past the last point", {1000, nullptr, 126, 0.0f, 128, 0.0f, true}, 321, {}},
        {"a line from the first point", {1000, nullptr, 0, 0.0f, 3, 0.0f, true}, 321, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.calls.clear();
        // The message takes a pointer to mutable data, while the cases are const.
        StepEditorNotification change = c.change;
        row->OnControlMessage(RouterPanel::Table, 100001, &change);
        std::vector<int32_t> written;
        for (const auto& call : calls.Of("set")) {
            // Member a of a recorded call holds the parameter number and d the sub-index. For the
            // case without writes this loop does not run, and the empty vector is what gets
            // compared.
            EXPECT_EQ(call.a, c.parameter);
            written.push_back(call.d);
        }
        EXPECT_EQ(written, c.written);
    }
    // Checks that the single point reached the record as well as the recorded call; none of the
    // lines in the later cases covers index 5.
    EXPECT_FLOAT_EQ(source->modTable[5], 0.5f);

    // Without the table in use the editor takes no edits.
    source->useModTable = 0;
    row->Refresh();
    EXPECT_TRUE(table->inactive);
}

TEST_F(RouterRow, TheTableSwitchOpensTheTableBelowTheTopLine)
{
    ExtMod* source = External(0, ExtModSourceVelocity, {{6, -1}});
    RouterPanel* row = SourceRow(0);
    ASSERT_NE(row, nullptr);
    // The closed height is worked out from the row's own controls, the bottom of the intensity
    // fader plus the height of the footer, so it does not depend on fixed pixel numbers.
    const int32_t compact = row->GetRowHeight();
    EXPECT_EQ(compact, row->FindControl(RouterPanel::IntensityFader)->GetRect().bottom +
                           row->FindControl(RouterPanel::Footer)->GetRect().Height());
    // The control that hosts the row must have the same height, or the list would leave gaps or
    // overlaps; this is checked again once the table is open.
    EXPECT_EQ(View()->GetSourceRouters()[0]->GetRect().Height(), compact);
    // The message carries no state, so the handler toggles tableOpen: the first message sets it to
    // 1, the second one below sets it back to 0.
    row->OnControlMessage(RouterPanel::TableSwitch, 100001, nullptr);
    EXPECT_EQ(source->tableOpen, 1);
    row->Refresh();
    EXPECT_GT(row->GetRowHeight(), row->FindControl(RouterPanel::Table)->GetRect().bottom);
    EXPECT_EQ(View()->GetSourceRouters()[0]->GetRect().Height(), row->GetRowHeight());
    row->OnControlMessage(RouterPanel::TableSwitch, 100001, nullptr);
    EXPECT_EQ(source->tableOpen, 0);
    row->Refresh();
    EXPECT_EQ(row->GetRowHeight(), compact);
}

TEST_F(RouterRow, DeleteRemovesOneTargetOrAWholeSource)
{
    IntMod* lfo = Modulator(0, IntModLfo, 0, {{6, -1}, {2, -1}});
    External(1, ExtModSourceVelocity, {{6, -1}, {2, -1}});
    RouterPanel* internal = SourceRow(0);
    ASSERT_NE(internal, nullptr);
    ASSERT_FALSE(internal->IsExternal());
    internal->OnKey();
    EXPECT_TRUE(lfo->IsUsed());
    EXPECT_EQ(lfo->targetCount, 1);
    // The entry for tag 6 is gone and the one for tag 2 has moved up to index 0, so the targets
    // stay packed from the front.
    EXPECT_EQ(lfo->targets[0].target, 2);
    EXPECT_EQ(UndoNames(), std::vector<std::string>{"modulator target(s) removed"});

    // Forgets the first undo step, so the last check sees only the one made by deleting the
    // external row.
    calls.calls.clear();
    // The internal modulator no longer drives the source, so the external one has moved up to row
    // 0.
    RouterPanel* external = SourceRow(0);
    ASSERT_NE(external, nullptr);
    ASSERT_TRUE(external->IsExternal());
    external->OnKey();
    // Deleting an external row removes the source with both of its targets, though the row was
    // opened for tag 6 only. Either an empty slot or an unused record is accepted.
    EXPECT_TRUE(group->extMods[1] == nullptr || !group->extMods[1]->IsUsed());
    EXPECT_EQ(UndoNames(), std::vector<std::string>{"modulator(s) removed"});
}

TEST_F(RouterRow, TheTargetsOfTheSourceTheAmplifierAndTheModulatorsByTagAndModule)
{
    struct Case {
        const char* name;
        int32_t sourceMode;
        int32_t tag;
        // Whether the sample start may be offered. It adds tag 70 only where the tag and source
        // mode allow it: volume with true still lists just volume and pan.
        bool sampleStart;
        Items items;
    };
    // Slot 1 is an AHDSR envelope, 2 a DBD, 3 a flexible one, 4 a step
    // modulator and 5 a glide; the module index of each case is tag-wise.
    Modulator(1, IntModEnvelope, EnvelopeAhdsr, {{2, -1}});
    Modulator(2, IntModEnvelope, EnvelopeDbd, {{2, -1}});
    Modulator(3, IntModEnvelope, EnvelopeFlexible, {{2, -1}});
    Modulator(4, IntModStepModulator, 0, {{2, -1}});
    Modulator(5, IntModGlide, 0, {{2, -1}});
    Items flexible, step = {{"frequency", 18}, {"intensity", 17}, {"intensity (add)", 16}};
    // Level i has tag 80 + i, giving 81 to 88, and time i has 88 + i, giving 89 to 96. Step i
    // below has 96 + i, giving 97 to 112, so the three ranges follow on without overlap.
    for (int32_t i = 1; i <= 8; ++i)
        flexible.emplace_back("level " + std::to_string(i), 80 + i);
    for (int32_t i = 1; i <= 8; ++i)
        flexible.emplace_back("time " + std::to_string(i), 88 + i);
    // Here intensity (add) comes before intensity, the reverse of the order in the step list.
    flexible.insert(flexible.end(), {{"intensity (add)", 16}, {"intensity", 17}});
    for (int32_t i = 1; i <= 16; ++i)
        step.emplace_back("step " + std::to_string(i), 96 + i);
    const Items mode0 = {{"pitch", 6}, {"loop start", 7}, {"loop length", 8}};
    // Pairs a tag with the modulator slot it is looked up in. The same tag can mean different
    // things by module: 18 is a frequency for the step modulator in slot 4, but for the glide in
    // slot 5 the list must be empty.
    const std::pair<int32_t, int32_t> moduleOf[] = {{73, 1}, {78, 2}, {89, 3}, {97, 4}, {18, 5}};
    const Case cases[] = {
        {"source mode 0", 0, 6, false, mode0},
        {"source mode 0 with sample start", 0, 7, true,
         {{"pitch", 6}, {"loop start", 7}, {"loop length", 8}, {"sample start", 70}}},
        {"source mode 1", 1, 10, true, {{"pitch", 6}, {"speed", 12}, {"formant shift", 10}, {"sample start", 70}}},
        {"source mode 2", 2, 12, false, {{"pitch", 6}, {"speed", 12}, {"grain size", 11}}},
        {"source mode 3", 3, 70, true, {{"pitch", 6}, {"sample start (disabled)", 70}}},
        {"source mode 4", 4, 71, false, {{"pitch", 6}}},
        {"source mode 5", 5, 6, true, {{"pitch", 6}, {"speed", 12}, {"sample start", 70}}},
        {"volume", 0, 2, true, {{"volume", 2}, {"pan", 3}}},
        {"pan", 0, 3, false, {{"volume", 2}, {"pan", 3}}},
        {"an unnamed tag beside the amplifier", 0, 4, true, {}},
        {"tag 72", 0, 72, true, {}},
        {"AHDSR envelope", 0, 73, false,
         {{"attack", 73}, {"hold", 74}, {"decay", 75}, {"sustain", 76}, {"release", 77}, {"intensity (add)", 16},
          {"intensity", 17}}},
        {"DBD envelope", 0, 78, false,
         {{"decay 1", 78}, {"break", 79}, {"decay 2", 80}, {"intensity (add)", 16}, {"intensity", 17}}},
        {"flexible envelope", 0, 89, false, flexible},
        {"step modulator", 0, 97, false, step},
        {"glide", 0, 18, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        group->playbackMode.type = c.sourceMode;
        // Tags without an entry in moduleOf, such as 6 or 2, keep -1, the index used for the
        // source and the amplifier.
        int32_t module = -1;
        for (auto [tag, slot] : moduleOf)
            if (tag == c.tag)
                module = slot;
        Items items;
        // Calls the listing function directly, without a row, so the source mode has to be set on
        // the group beforehand.
        for (const RouterTarget& t : ListRouterTargets(*instrument, *group, c.tag, module, c.sampleStart))
            items.emplace_back(t.text, t.tag);
        EXPECT_EQ(items, c.items);
    }

    // Only a source outside the voice reaches the sample start.
    group->playbackMode.type = 0;
    // Modulators 1 to 5 drive tag 2 of the amplifier, so they stay out of the source list: row 0
    // is this LFO and row 1 the external source.
    Modulator(0, IntModLfo, 0, {{6, -1}});
    External(1, ExtModSourceVelocity, {{6, -1}});
    RouterPanel* internal = SourceRow(0);
    ASSERT_NE(internal, nullptr);
    ASSERT_FALSE(internal->IsExternal());
    EXPECT_EQ(MenuItems(Find<OV::VGX::ButtonMenu>(internal, RouterPanel::TargetMenu)), mode0);
    RouterPanel* external = SourceRow(1);
    ASSERT_NE(external, nullptr);
    ASSERT_TRUE(external->IsExternal());
    Items withStart = mode0;
    withStart.emplace_back("sample start", 70);
    EXPECT_EQ(MenuItems(Find<OV::VGX::ButtonMenu>(external, RouterPanel::TargetMenu)), withStart);
}

TEST_F(RouterRow, AnExternalRowsTableIsBipolarForPitchBendAndKeyPositionOnly)
{
    struct Case {
        int32_t source;
        bool inUse;
        bool bipolar;
    };
    const Case cases[] = {
        {ExtModSourcePitchBend, true, true},   {ExtModSourceKeyPos, true, true},
        {ExtModSourceVelocity, true, false},   {ExtModSourceMidiCC, true, false},
        {ExtModSourcePitchBend, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << (c.inUse ? " in use" : " not in use"));
        // Slot 0 is filled again for every case, so the flags and table values below have to be
        // set after this call.
        ExtMod* source = External(0, c.source, {{6, -1}});
        source->useModTable = c.inUse ? 1 : 0;
        source->modTableValid = 1;
        source->modTable[3] = 0.25f;
        RouterPanel* row = SourceRow(0);
        ASSERT_NE(row, nullptr);
        auto* table = Find<StepEditor>(row, RouterPanel::Table);
        ASSERT_NE(table, nullptr);
        // A table out of use keeps what it showed last: only its state counts.
        table->bipolar = false;
        row->Refresh();
        EXPECT_EQ(table->inactive, !c.inUse);
        if (c.inUse) {
            EXPECT_EQ(table->bipolar, c.bipolar);
            EXPECT_FLOAT_EQ(table->values[3], 0.25f);
        }
        // Both switches are expected to follow whether the table is in use, even though this test
        // leaves tableOpen alone.
        for (int32_t id : {RouterPanel::TableSwitch, RouterPanel::TableActiveSwitch})
            EXPECT_EQ(Find<OV::VGX::SwitchControl>(row, id)->GetState(), c.inUse ? 1u : 0u) << id;
    }
}
