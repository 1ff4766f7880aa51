// The panels the instrument edit view creates for the edited group: the
// effect panels of the three chains for every effect type and filter
// subtype, Send Levels by the number of send effects, the modulator panels
// by kind and subtype (kept while their form stays), the up/down mix panel,
// and the router lists with their ids, re-indexing and rebuilding.
#include "tests/VantrelUI/panels/InstEditTesting.h"
#include "effects/convolution/ConvolutionExtension.h"

#include <gtest/gtest.h>

#include <optional>

using InstEditTesting::Describe;
using InstEditTesting::EditView;
using InstEditTesting::Shown;

namespace {

// Form and class stem of an effect panel; the insert chains add "Group" or
// "Inst" to the stem, the send effects have one class.
struct EditEffectRow {
    int32_t type;
    int32_t formId;
    const char* stem;
    // True for effects that can sit in the send chain. They have no panel in the group chain, and
    // in the insert chain they keep the plain stem: type 18 gives DelayModule in the insert and
    // send chains and nothing in the group chain.
    bool sendKind;
};

// Type 7 is left out because its panel depends on the filter subtype. Types without a row, such as
// 1, 12 or 21, are expected to have no panel. The form given for type 11 holds for up to four send
// effects.
constexpr EditEffectRow EditEffectRows[] = {
    {2, 24, "CompModule", false},      {3, 181, "LimiterModule", false}, {4, 79, "InvModule", false},
    {5, 112, "SurPanModule", false},   {6, 22, "ShaperModule", false},   {8, 23, "LoFiModule", false},
    {9, 25, "StSprModule", false},     {10, 21, "DistModule", false},    {11, 12, "SendLevelsModule", false},
    {14, 107, "PhaserModule", true},   {15, 106, "FlangerModule", true}, {16, 105, "ChorusModule", true},
    {17, 109, "ReverbModule", true},   {18, 108, "DelayModule", true},   {19, 75, "IRCModule", true},
    {20, 182, "GainerModule", true},
};

const EditEffectRow* FindEditEffect(int32_t type)
{
    for (const EditEffectRow& row : EditEffectRows)
        if (row.type == type)
            return &row;
    // Null means that the type has no panel, and ExpectedEffectPanel() passes that on as nullopt.
    return nullptr;
}

// The filter panels by subtype: form and class stem; none for the rest.
std::optional<std::pair<int32_t, std::string>> EditFilterPanelOf(int32_t subtype)
{
    // Fifteen subtypes share form 15. The gaps at 5, 18, 20 and 21, like 0, 1 and those above 24,
    // fall through to nullopt.
    if ((subtype >= 2 && subtype <= 4) || (subtype >= 6 && subtype <= 17))
        return std::pair{15, std::string("FilterModule")};
    switch (subtype) {
    case 19: return std::pair{16, std::string("Filter3x2Module")};
    case 22: return std::pair{17, std::string("FilterEQ1Module")};
    case 23: return std::pair{19, std::string("FilterEQ2Module")};
    case 24: return std::pair{18, std::string("FilterEQ3Module")};
    default: return std::nullopt;
    }
}

enum EditChain { GroupChain, InsertChain, SendChain };

struct EditChainCase {
    EditChain chain;
    const char* suffix;
    int32_t id;
    int32_t slot;
    int32_t mode;
    int32_t styled;
};

// Tests pick rows by index: 0 is the group chain, 1 the inserts, 2 the sends. The slots 2, 3 and 1
// differ on purpose of the check: a panel that took its slot from another chain would report the
// wrong one.
constexpr EditChainCase EditChains[] = {
    {GroupChain, "Group", InstEdit::GroupEffectPanelId, 2, 0, 0},
    {InsertChain, "Inst", InstEdit::InstrumentEffectPanelId, 3, 1, 1},
    {SendChain, "", InstEdit::SendEffectPanelId, 1, 0, 1},
};

// The panel expected for an effect in a chain; nullopt for none.
std::optional<Shown> ExpectedEffectPanel(const EditChainCase& c, int32_t type, int32_t filter)
{
    int32_t form = 0;
    std::string name;
    if (type == 7) {
        const auto panel = EditFilterPanelOf(filter);
        // Filters have panels in the group and insert chains only, so in the send chain even a
        // known subtype gives none.
        if (!panel || c.chain == SendChain)
            return std::nullopt;
        form = panel->first;
        name = panel->second + c.suffix;
    } else {
        const EditEffectRow* row = FindEditEffect(type);
        // No panel without a row, none for a send effect in the group chain, and none in the send
        // chain for an effect that is not of the send kind. The insert chain takes both kinds.
        if (row == nullptr || (c.chain == GroupChain && row->sendKind) || (c.chain == SendChain && !row->sendKind))
            return std::nullopt;
        form = row->formId;
        name = row->sendKind ? row->stem : std::string(row->stem) + c.suffix;
    }
    return Shown{c.id, form, name, c.slot, c.mode, c.styled};
}

} // namespace

class EffectPanelChoice : public EditView {
protected:
    // The chain's selected slot holds the effect; its panel open.
    void Select(const EditChainCase& c, int32_t type, int32_t filter)
    {
        // Only writes the model; the view follows at the next Announce(), so several chains can be
        // set up before one update.
        switch (c.chain) {
        case GroupChain:
            group->fxBeingEdited = 1;
            group->idxFXBeingEdited = c.slot;
            GroupInsert(c.slot, type, filter);
            break;
        case InsertChain:
            // The insert and send panels need their chain visible as well as the editing flag, so
            // both are set; the group chain has no such visibility flag here.
            instrument->ifxBeingEdited = instrument->ifxVisible = true;
            instrument->idxIFXBeingEdited = c.slot;
            InstrumentEffect(instrument->insertEffects, c.slot, type, filter);
            break;
        case SendChain:
            instrument->sfxBeingEdited = instrument->sfxVisible = true;
            instrument->idxSFXBeingEdited = c.slot;
            InstrumentEffect(instrument->sendEffects, c.slot, type, filter);
            break;
        }
    }
    InstEditSubFormCtrl* Panel(const EditChainCase& c) const
    {
        switch (c.chain) {
        case GroupChain: return View()->GetGroupEffectPanel();
        case InsertChain: return View()->GetInstrumentEffectPanel();
        default: return View()->GetSendEffectPanel();
        }
    }
};

TEST_F(EffectPanelChoice, EveryEffectTypeGetsItsPanelInEachChain)
{
    for (const EditChainCase& c : EditChains)
        for (int32_t type = 0; type <= 22; ++type) {
            SCOPED_TRACE(testing::Message() << "chain " << c.chain << " type " << type);
            Select(c, type, 0);
            Announce();
            const std::optional<Shown> expected = type == 0 ? std::nullopt : ExpectedEffectPanel(c, type, 0);
            InstEditSubFormCtrl* panel = Panel(c);
            ASSERT_EQ(panel != nullptr, expected.has_value());
            if (panel == nullptr)
                continue;
            EXPECT_EQ(Describe(*panel), *expected);
            // The shifts bind tighter than the |, so the id packs 4, the effect type and the
            // subtype into separate bytes. Type 10 gives 0x40A00.
            EXPECT_EQ(panel->GetModuleClassId(), 4 << 16 | type << 8);
            EXPECT_EQ(View()->FindControl(c.id), panel);
        }
}

TEST_F(EffectPanelChoice, EveryFilterSubtypeGetsItsPanelAndAChangeReplacesIt)
{
    for (const EditChainCase& c : EditChains)
        for (int32_t filter = 0; filter <= 30; ++filter) {
            SCOPED_TRACE(testing::Message() << "chain " << c.chain << " filter " << filter);
            // Whether a panel is there to be replaced: going from subtype 2 to 3 it is, but from 5
            // to 6 it is not, since 5 has none.
            const bool hadPanel = Panel(c) != nullptr;
            const int32_t made = InstEditTesting::SpyPanel::made;
            Select(c, 7, filter);
            Announce();
            const std::optional<Shown> expected = ExpectedEffectPanel(c, 7, filter);
            InstEditSubFormCtrl* panel = Panel(c);
            ASSERT_EQ(panel != nullptr, expected.has_value());
            if (panel == nullptr)
                continue;
            EXPECT_EQ(Describe(*panel), *expected);
            // Subtypes 3 and 4 give 0x40703 and 0x40704. Both use form 15, yet the differing id
            // calls for a new panel.
            EXPECT_EQ(panel->GetModuleClassId(), 4 << 16 | 7 << 8 | filter);
            // A new subtype is a new class id: a new panel, even on the
            // same form.
            if (hadPanel)
                EXPECT_EQ(InstEditTesting::SpyPanel::made, made + 1);
        }
}

TEST_F(EffectPanelChoice, AnUnchangedEffectKeepsItsPanelAndAnotherSlotReplacesIt)
{
    const EditChainCase& c = EditChains[0];
    Select(c, 10, 0);
    Announce();
    InstEditSubFormCtrl* panel = Panel(c);
    ASSERT_NE(panel, nullptr);
    // A changed parameter leaves type and subtype alone, so the class id stays the same and so
    // does the panel.
    GroupInsert(c.slot, 10)->outLevel = 0.5f;
    Announce();
    EXPECT_EQ(Panel(c), panel);
    group->idxFXBeingEdited = 4;
    // Slot 4 gets the same effect type, so the class id does not change; only the selected slot
    // tells the two panels apart.
    GroupInsert(4, 10);
    Announce();
    ASSERT_NE(Panel(c), nullptr);
    EXPECT_EQ(Panel(c)->GetSlotIndex(), 4);
    group->fxBeingEdited = 0;
    Announce();
    EXPECT_EQ(Panel(c), nullptr);
    EXPECT_EQ(View()->FindControl(InstEdit::GroupEffectPanelId), nullptr);
}

TEST_F(EffectPanelChoice, APhaserHasNoGroupPanelButAnInstrumentOne)
{
    Select(EditChains[0], 14, 0);
    Select(EditChains[1], 14, 0);
    Announce();
    EXPECT_EQ(View()->GetGroupEffectPanel(), nullptr);
    ASSERT_NE(View()->GetInstrumentEffectPanel(), nullptr);
    EXPECT_EQ(Describe(*View()->GetInstrumentEffectPanel()),
              (Shown{InstEdit::InstrumentEffectPanelId, 107, "PhaserModule", 3, 1, 1}));
}

TEST_F(EffectPanelChoice, SendLevelsTakesTheLargeFormFromTheFifthSendEffect)
{
    Select(EditChains[0], 11, 0);
    Select(EditChains[1], 11, 0);
    for (int32_t slot = 0; slot < 4; ++slot)
        InstrumentEffect(instrument->sendEffects, slot, 17);
    Announce();
    InstEditSubFormCtrl* groupPanel = View()->GetGroupEffectPanel();
    InstEditSubFormCtrl* instrumentPanel = View()->GetInstrumentEffectPanel();
    ASSERT_NE(groupPanel, nullptr);
    ASSERT_NE(instrumentPanel, nullptr);
    EXPECT_EQ(groupPanel->GetFormId(), 12);
    EXPECT_EQ(instrumentPanel->GetFormId(), 12);
    Announce();
    EXPECT_EQ(View()->GetGroupEffectPanel(), groupPanel) << "the same count keeps the panel";

    // The fifth effect goes into slot 6 and leaves 4 and 5 empty, so what counts is the number of
    // occupied slots, not the highest index. Both Send Levels panels change from form 12 to 97.
    InstrumentEffect(instrument->sendEffects, 6, 18);
    Announce();
    ASSERT_NE(View()->GetGroupEffectPanel(), nullptr);
    EXPECT_EQ(Describe(*View()->GetGroupEffectPanel()),
              (Shown{InstEdit::GroupEffectPanelId, 97, "SendLevelsModuleGroup", 2, 0, 0}));
    EXPECT_EQ(Describe(*View()->GetInstrumentEffectPanel()),
              (Shown{InstEdit::InstrumentEffectPanelId, 97, "SendLevelsModuleInst", 3, 1, 1}));

    // The slot object stays and only its type becomes 0, so counting has to look at the type and
    // not just at the pointer. Four effects are left, which brings form 12 back.
    instrument->sendEffects[6]->effectType = 0;
    Announce();
    EXPECT_EQ(View()->GetGroupEffectPanel()->GetFormId(), 12) << "an emptied slot counts no more";
}

TEST_F(EffectPanelChoice, TheConvolutionPanelOfTheInsertChainIsDisabledWithoutItsLibrary)
{
    Select(EditChains[1], 19, 0);
    Select(EditChains[2], 19, 0);
    Announce();
    ASSERT_NE(View()->GetInstrumentEffectPanel(), nullptr);
    // Compared with the library's actual state, so the expectation fits whether it is loaded or
    // not. The send chain's panel is enabled in both cases.
    EXPECT_EQ(View()->GetInstrumentEffectPanel()->IsEnabled(), IsConvolutionExtensionLoaded());
    EXPECT_TRUE(View()->GetSendEffectPanel()->IsEnabled());
}

TEST_F(EditView, EveryModulatorKindGetsItsPanel)
{
    struct Case {
        int32_t kind, subtype, form;
        // Null when the kind and subtype have no panel; the form is then 0 and is not looked at.
        const char* name;
    };
    const Case cases[] = {
        {1, 0, 172, "GroupLFOModule"},   {1, 4, 172, "GroupLFOModule"},     {1, 5, 173, "GroupLFOMultiModule"},
        {1, 6, 0, nullptr},              {2, 0, 166, "GroupAHDSRModule"},   {2, 1, 170, "GroupZF3Module"},
        {2, 2, 168, "GroupDBDModule"},   {2, 3, 0, nullptr},                {3, 0, 174, "GroupStepModModule"},
        {3, 1, 0, nullptr},              {4, 0, 169, "GroupEnvFModule"},    {4, 1, 0, nullptr},
        {5, 0, 171, "GroupGlideModule"}, {5, 3, 171, "GroupGlideModule"},   {6, 0, 0, nullptr},
        {0, 0, 0, nullptr},
    };
    instrument->modVisible = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.subtype);
        // The same modulator 7 is rewritten in each case, so a panel of the previous case has to
        // be replaced or removed. It gets one assignment because a modulator without assignments
        // has no panel.
        Modulator(7, c.kind, c.subtype, {{16, 7}});
        Announce();
        InstEditSubFormCtrl* panel = View()->GetModulatorPanel(7);
        ASSERT_EQ(panel != nullptr, c.name != nullptr);
        if (panel == nullptr) {
            EXPECT_EQ(View()->FindControl(InstEdit::ModulatorPanelBase + 7), nullptr);
            continue;
        }
        EXPECT_EQ(Describe(*panel), (Shown{InstEdit::ModulatorPanelBase + 7, c.form, c.name, 7, 0, 0}));
    }
}

TEST_F(EditView, AModulatorKeepsItsPanelWhileItsFormStays)
{
    instrument->modVisible = true;
    Modulator(0, IntModLfo, 0, {{6, -1}});
    Modulator(1, IntModEnvelope, EnvelopeAhdsr, {{2, -1}});
    Announce();
    InstEditSubFormCtrl* lfo = View()->GetModulatorPanel(0);
    ASSERT_NE(lfo, nullptr);
    ASSERT_NE(View()->GetModulatorPanel(1), nullptr);
    EXPECT_EQ(lfo->GetModuleClassId(), 1 << 16 | 1 << 8 | 0);

    group->intMods[0]->lfo.type = 3;
    group->intMods[1]->envelope.type = EnvelopeDbd;
    // Taken after the model is changed but before the view hears of it, so the difference counts
    // only the panels made by the next announcement.
    const int32_t made = InstEditTesting::SpyPanel::made;
    Announce();
    EXPECT_EQ(View()->GetModulatorPanel(0), lfo) << "waveform 3 shows on the same form";
    // The id still names waveform 0 although the LFO is now at 3. Read the current waveform from
    // the modulator, not from the id of a kept panel.
    EXPECT_EQ(lfo->GetModuleClassId(), 1 << 16 | 1 << 8 | 0) << "the kept panel's class id stays";
    ASSERT_NE(View()->GetModulatorPanel(1), nullptr);
    EXPECT_EQ(InstEditTesting::SpyPanel::made, made + 1) << "the envelope's panel alone is made anew";
    EXPECT_EQ(View()->GetModulatorPanel(1)->GetFormId(), 168);

    // Hidden modulators, or a modulator without assignments, have none.
    SetTargets(group->intMods[0]->targets, group->intMods[0]->targetCount, {});
    // Opened so that the missing router rows can be put down to the missing assignments and not to
    // a closed list.
    group->intMods[0]->routersOpen = 1;
    Announce();
    EXPECT_EQ(View()->GetModulatorPanel(0), nullptr);
    EXPECT_TRUE(View()->GetModulatorRouters(0).empty());
    // Modulator 1 still has its assignment, so hiding the modulators is the only reason left for
    // its panel to go.
    instrument->modVisible = false;
    Announce();
    EXPECT_EQ(View()->GetModulatorPanel(1), nullptr);
}

TEST_F(EditView, TheUpDownMixPanelComesAndGoesWithItsFlag)
{
    instrument->upDownMixOpenGroup = true;
    Announce();
    InstEditSubFormCtrl* panel = View()->GetUpDownMixPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Describe(*panel), (Shown{InstEdit::UpDownMixPanelId, 95, "UpDownMixModule", -1, 0, 0}));
    Announce();
    EXPECT_EQ(View()->GetUpDownMixPanel(), panel);
    instrument->upDownMixOpenGroup = false;
    Announce();
    EXPECT_EQ(View()->GetUpDownMixPanel(), nullptr);
}

TEST_F(EditView, TwoLfosOnThePitchGiveTwoSourceRowsAndTheAddRow)
{
    instrument->routersOpenSource = true;
    Modulator(0, IntModLfo, 0, {{6, -1}});
    Modulator(1, IntModLfo, 2, {{2, -1}, {6, -1}});
    Announce();
    // In a router row the fourth value is the modulator and the fifth the place in its target
    // list. LFO 1 has {2, -1} at place 0 and {6, -1} at place 1, so its pitch row reads 1, 1. The
    // add row stands for no assignment and has -1 for both.
    EXPECT_EQ(Describe(View()->GetSourceRouters()),
              (std::vector<Shown>{{110000, 36, "GroupIntModRouterModule", 0, 0, 0},
                                  {110001, 36, "GroupIntModRouterModule", 1, 1, 0},
                                  {110002, 29, "GroupRouterAddModuleSource", -1, -1, 0}}));
    EXPECT_EQ(View()->GetSourceRouters()[1]->GetModuleClassId(), 1 << 16 | 1 << 8 | 2);
    EXPECT_EQ(View()->GetSourceRouters()[2]->GetModuleClassId(), 0);
    // The rows stack under the source.
    EXPECT_EQ(View()->GetSourceRouters()[0]->GetRect().top, View()->FindControl(InstEdit::Source)->GetRect().bottom);

    // The same counts keep the rows and give them their new places.
    const std::vector<InstEditSubFormCtrl*> rows = View()->GetSourceRouters();
    // Dropping the volume assignment moves the pitch one from place 1 to place 0. There are still
    // two pitch rows, so the same controls stay and only the place they show changes.
    SetTargets(group->intMods[1]->targets, group->intMods[1]->targetCount, {{6, -1}});
    Announce();
    EXPECT_EQ(View()->GetSourceRouters(), rows);
    EXPECT_EQ(Describe(*rows[1]), (Shown{110001, 36, "GroupIntModRouterModule", 1, 0, 0}));

    // One assignment fewer: the list is built anew.
    SetTargets(group->intMods[0]->targets, group->intMods[0]->targetCount, {{2, -1}});
    Announce();
    // Ids number the rows and not the modulators: 110000 showed LFO 0 before and now shows LFO 1.
    // The pointers copied into rows must not be used after this rebuild.
    EXPECT_EQ(Describe(View()->GetSourceRouters()),
              (std::vector<Shown>{{110000, 36, "GroupIntModRouterModule", 1, 0, 0},
                                  {110001, 29, "GroupRouterAddModuleSource", -1, -1, 0}}));
    EXPECT_EQ(View()->FindControl(110002), nullptr);

    // The amplifier's list shows the volume assignment while open.
    EXPECT_TRUE(View()->GetAmpRouters().empty()) << "closed: no rows, no add row";
    instrument->routersOpenAmp = true;
    Announce();
    EXPECT_EQ(Describe(View()->GetAmpRouters()),
              (std::vector<Shown>{{120000, 36, "GroupIntModRouterModule", 0, 0, 0},
                                  {120001, 29, "GroupRouterAddModuleAmp", -1, -1, 0}}));
    instrument->routersOpenAmp = false;
    Announce();
    EXPECT_TRUE(View()->GetAmpRouters().empty());
    EXPECT_EQ(View()->FindControl(120001), nullptr);
}

TEST_F(EditView, AnExternalSourceShowsOneRowForItsFirstTarget)
{
    instrument->routersOpenSource = true;
    ExtMod* bend = ProvideExtMod(group->extMods[3]);
    bend->active = 1;
    bend->source = ExtModSourcePitchBend;
    SetTargets(bend->targets, bend->targetCount, {{6, -1}, {7, -1}});
    ExtMod* velocity = ProvideExtMod(group->extMods[4]);
    velocity->active = 1;
    velocity->source = ExtModSourceVelocity;
    // Velocity also aims at {6, -1}, but only as its second target. An external source is listed
    // by its first one, {2, -1}, so it has no row under the source here.
    SetTargets(velocity->targets, velocity->targetCount, {{2, -1}, {6, -1}});
    Modulator(0, IntModLfo, 0, {{6, -1}});
    Announce();
    EXPECT_EQ(Describe(View()->GetSourceRouters()),
              (std::vector<Shown>{{110000, 36, "GroupIntModRouterModule", 0, 0, 0},
                                  {110001, 36, "GroupExtModRouterModule", 3, 0, 0},
                                  {110002, 29, "GroupRouterAddModuleSource", -1, -1, 0}}));
    // The top part is 2 for an external source and 1 for an internal modulator; the lowest part
    // holds the source, where a modulator has its subtype.
    EXPECT_EQ(View()->GetSourceRouters()[1]->GetModuleClassId(), 2 << 16 | 1 << 8 | ExtModSourcePitchBend);
    // Stable: the counts hold, the rows stay.
    const std::vector<InstEditSubFormCtrl*> rows = View()->GetSourceRouters();
    Announce();
    EXPECT_EQ(View()->GetSourceRouters(), rows);
}

TEST_F(EditView, EffectRoutersListOnlyTheSelectedSlotsAssignments)
{
    group->fxBeingEdited = 1;
    group->idxFXBeingEdited = 1;
    GroupInsert(1, 7, 2)->routersOpen = true;
    GroupInsert(2, 7, 2);
    // The second number of a target is the effect slot it aims at. With slot 1 selected, modulator
    // 0 contributes its place 1 and modulator 1 its place 0. The target {6, 1} carries the same
    // number but is no effect target, so it gives no row.
    Modulator(0, IntModLfo, 0, {{30, 2}, {30, 1}});
    Modulator(1, IntModEnvelope, 0, {{31, 1}, {6, 1}});
    Announce();
    EXPECT_EQ(Describe(View()->GetEffectRouters()),
              (std::vector<Shown>{{100000, 36, "GroupIntModRouterModule", 0, 1, 0},
                                  {100001, 36, "GroupIntModRouterModule", 1, 0, 0},
                                  {100002, 29, "GroupRouterAddModuleFX", -1, 1, 0}}));
    // They stack below the effect's panel.
    EXPECT_EQ(View()->GetEffectRouters()[0]->GetRect().top, View()->GetGroupEffectPanel()->GetRect().bottom);

    // Whether the rows are open is kept per effect, so selecting slot 2 closes the list although
    // slot 1 still has its flag set.
    group->idxFXBeingEdited = 2;
    Announce();
    EXPECT_TRUE(View()->GetEffectRouters().empty()) << "the other slot's routers are closed";
    group->insertFx[2]->routersOpen = true;
    Announce();
    // For slot 2 the matching assignment is {30, 2} at place 0 of modulator 0. The add row's fifth
    // value is the selected slot, now 2 instead of 1.
    EXPECT_EQ(Describe(View()->GetEffectRouters()),
              (std::vector<Shown>{{100000, 36, "GroupIntModRouterModule", 0, 0, 0},
                                  {100001, 29, "GroupRouterAddModuleFX", -1, 2, 0}}));
}

TEST_F(EditView, AModulatorsRoutersFollowItsPanel)
{
    instrument->modVisible = true;
    Modulator(0, IntModLfo, 0, {{6, -1}});
    // Here the second number names the modulator aimed at. Modulator 0's list therefore takes
    // places 0 and 2 of modulator 2, while {17, 2} aims at modulator 2 itself and is left out.
    Modulator(2, IntModLfo, 0, {{17, 0}, {17, 2}, {18, 0}});
    group->intMods[0]->routersOpen = 1;
    Announce();
    EXPECT_EQ(Describe(View()->GetModulatorRouters(0)),
              (std::vector<Shown>{{30000, 36, "GroupIntModRouterModule", 2, 0, 0},
                                  {30001, 36, "GroupIntModRouterModule", 2, 2, 0},
                                  {30002, 29, "GroupRouterAddModuleIntMod", -1, 0, 0}}));
    // One assignment aims at modulator 2, but its own list was not opened, so it has neither rows
    // nor an add row.
    EXPECT_TRUE(View()->GetModulatorRouters(2).empty());
    // Modulator 0's panel, its rows, then modulator 2's panel.
    const auto& rows = View()->GetModulatorRouters(0);
    EXPECT_EQ(rows[0]->GetRect().top, View()->GetModulatorPanel(0)->GetRect().bottom);
    // There is no modulator 1, and the gap takes no space: modulator 2's panel starts right where
    // the last row of modulator 0 ends.
    EXPECT_EQ(View()->GetModulatorPanel(2)->GetRect().top, rows.back()->GetRect().bottom);
    EXPECT_EQ(View()->FindControl(InstEdit::ClosingStrip)->GetRect().top,
              View()->GetModulatorPanel(2)->GetRect().bottom - 1);
}
