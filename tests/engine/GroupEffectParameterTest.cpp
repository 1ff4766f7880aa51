// The group context of the insert-slot ids (filters, insert effects, send
// levels, slot properties) and of the automation update: a group write
// stores the field that the group read of the same id reads, under the same
// type tests, and rebuilds the group only when it stored something.
#include "effects/modules/CompressorDsp.h"
#include "effects/modules/DistortionDsp.h"
#include "effects/modules/LoFiDsp.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SendLevelsDsp.h"
#include "engine/modules/DspSlot.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/ModulatorRecordBuilders.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace group_effect_parameters {

constexpr int32_t Address = 3 * 128 + 2;

float Word(int32_t i) { return std::bit_cast<float>(i); }

// Records the host parameters the engine reports, in order.
class ReportingHost final : public EngineHost {
public:
    void SendMidi(const HostMidiOutRecord&) override {}
    void ReportAutomation(int32_t parameter, float value, int32_t) override
    {
        reports.push_back(parameter);
        values.push_back(value);
    }
    bool HasHostValue() const override { return false; }
    float GetHostValue() const override { return 0.0f; }
    bool HasHostInterface() const override { return true; }

    std::vector<int32_t> reports;
    std::vector<float> values;
};

struct Rig {
    explicit Rig(int32_t groups = 2) : engine(MakeEngine())
    {
        engine->rack.SetDefaultOutputs();
        instrument = AddInstrument(*engine, Address);
        for (int32_t g = 0; g < groups; ++g)
            instrument->AddGroup(-1);
    }
    Group& G(int32_t g) { return *instrument->GetGroup(g); }
    EffectSlot& Insert(int32_t g, int32_t i, int32_t type, int32_t filterType = 0)
    {
        EffectSlot& s = *ProvideEffectSlot(G(g).insertFx[i]);
        s.effectType = type;
        s.filter.type = filterType;
        return s;
    }
    void Write(int32_t id, ValueForm form, float value, int32_t sub, int32_t group, int32_t third = 0,
               bool single = true)
    {
        engine->SetParameter(Address, id, form, value, sub, group, third, single, false);
    }
    ParameterValue Read(int32_t id, ValueForm form, int32_t sub, int32_t group, int32_t third = 0)
    {
        return engine->GetParameter(Address, id, form, sub, group, third);
    }

    std::unique_ptr<Engine> engine;
    Instrument* instrument;
};

// A group's lowpass at 0.4: its cutoff written by id reads back, in the
// field and through the group read, and the group's filter runs again.
TEST(GroupEffectParameters, TheCutoffWrittenInAGroupReadsBack)
{
    Rig rig;
    EffectSlot& slot = rig.Insert(1, 2, EffectFilter, 8);
    slot.filter.cutoff = 0.4f;
    rig.Write(15, ValueForm::Normalized, 0.65f, 2, 1);
    EXPECT_NEAR(slot.filter.cutoff, 0.65f, 1e-6f);
    EXPECT_NEAR(rig.Read(15, ValueForm::Normalized, 2, 1).AsFloat(), 0.65f, 1e-6f);
    EXPECT_TRUE(rig.G(1).insertObjects[2].HoldsObject()) << "the group is rebuilt with its filter";
}

// One row per family: the value written in group context (a fader
// position for a tag, a value word for a property) and whether the type
// tests let it be stored; a stored value reads back, a refused one leaves
// the field and the group's modules alone.
TEST(GroupEffectParameters, EachFamilyStoresWhatItsGroupReadReads)
{
    struct Case {
        const char* what;
        int32_t effect, filterType, id, third;
        bool tag;
        float value;
        bool stored;
    };
    const Case cases[] = {
        {"resonance of a 4-pole", EffectFilter, 8, 16, 0, true, 0.3f, true},
        {"stage gain of the three-stage", EffectFilter, 19, 28, 0, true, 0.7f, true},
        {"shift of the three-stage", EffectFilter, 19, 18, 0, true, 0.2f, true},
        {"band 2 of a two-band EQ", EffectFilter, 23, 34, 0, true, 0.45f, true},
        {"cutoff of an EQ", EffectFilter, 22, 15, 0, true, 0.3f, false},
        {"EQ band of the three-stage", EffectFilter, 19, 31, 0, true, 0.3f, false},
        {"distortion drive", EffectDistortion, 0, 43, 0, true, 0.6f, true},
        {"Lo-Fi noise colour", EffectLoFi, 0, 50, 0, true, 0.35f, true},
        {"compressor ratio", EffectCompressor, 0, 63, 0, true, 0.55f, true},
        {"panner divergence", EffectSurroundPanner, 0, 76, 0, true, 0.25f, true},
        {"send level 0", EffectSendLevels, 0, 79, 0, true, 0.4f, true},
        {"send level 7", EffectSendLevels, 0, 86, 0, true, 0.8f, true},
        {"bypass", EffectDistortion, 0, 248, 0, false, Word(1), true},
        {"filter type", EffectFilter, 8, 247, 0, false, Word(12), true},
        {"filter type of a distortion", EffectDistortion, 0, 247, 0, false, Word(12), false},
        {"distortion type", EffectDistortion, 0, 249, 0, false, Word(1), true},
        {"compressor model", EffectCompressor, 0, 251, 0, false, Word(2), true},
        {"panner crossover", EffectSurroundPanner, 0, 259, 0, false, 160.0f, true},
        {"speaker 3's x", EffectSurroundPanner, 0, 265, 3, false, 0.125f, true},
        {"source 2's role", EffectSurroundPanner, 0, 271, 2, false, Word(4), true},
        {"source count", EffectSurroundPanner, 0, 272, 0, false, Word(6), true},
        {"speaker 16 is out of range", EffectSurroundPanner, 0, 265, 16, false, 0.125f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.Insert(0, 1, c.effect, c.filterType);
        const ValueForm form = c.tag ? ValueForm::Normalized : ValueForm::Native;
        const ParameterValue before = rig.Read(c.id, form, 1, 0, c.third);
        rig.Write(c.id, form, c.value, 1, 0, c.third);
        const ParameterValue after = rig.Read(c.id, form, 1, 0, c.third);
        if (!c.stored)
            EXPECT_EQ(after.AsInteger(), before.AsInteger());
        else if (c.tag || c.id == 259 || c.id == 265)
            EXPECT_NEAR(after.AsFloat(), c.value, 1e-6f);
        else
            EXPECT_EQ(after.AsInteger(), std::bit_cast<int32_t>(c.value));
        const bool runs = rig.G(0).insertObjects[1].HoldsObject();
        if (c.effect != EffectSendLevels) {
            EXPECT_EQ(runs, c.stored) << "the group is rebuilt exactly when a value was stored";
        }
    }
}

// A value for another effect than the slot runs goes into that effect's
// dormant block, in a group and in the instrument's insert chain alike:
// the running objects are rebuilt, a tag reads 0 there and a property
// reads what was stored; once the slot is switched to that effect it runs
// with the stored value.
TEST(GroupEffectParameters, ADormantBlockTakesTheValueAndTheSlotIsRebuilt)
{
    struct Case {
        const char* what;
        int32_t running, dormant, id;
        bool tag;
        float value;
    };
    const Case cases[] = {
        {"a drive on a compressor", EffectCompressor, EffectDistortion, 43, true, 0.6f},
        {"a send level on a distortion", EffectDistortion, EffectSendLevels, 80, true, 0.7f},
        {"a compressor model on a distortion", EffectDistortion, EffectCompressor, 251, false, Word(2)},
        {"a Lo-Fi colour on a filter", EffectFilter, EffectLoFi, 50, true, 0.35f},
    };
    for (int32_t group : {0, -1})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (group < 0 ? " of the instrument" : " of a group"));
            Rig rig;
            EffectSlot& slot = group < 0 ? *ProvideEffectSlot(rig.instrument->insertEffects[3])
                                         : rig.Insert(group, 3, c.running, 8);
            slot.effectType = c.running;
            slot.filter.type = 8;
            DspSlot& running = group < 0 ? rig.instrument->insertModules[3] : rig.G(0).insertObjects[3];
            const ValueForm form = c.tag ? ValueForm::Normalized : ValueForm::Native;
            rig.Write(c.id, form, c.value, 3, group);
            EXPECT_TRUE(running.HoldsObject()) << "the slot's objects are rebuilt";
            const ParameterValue dormant = rig.Read(c.id, form, 3, group);
            EXPECT_EQ(dormant.AsInteger(), c.tag ? 0 : 2) << "a tag reads 0, a property what was stored";
            rig.Write(246, ValueForm::Native, Word(c.dormant), 3, group);
            ASSERT_EQ(slot.effectType, c.dormant);
            const ParameterValue now = rig.Read(c.id, form, 3, group);
            if (c.tag) {
                EXPECT_NEAR(now.AsFloat(), c.value, 1e-6f);
            } else {
                EXPECT_EQ(now.AsInteger(), 2);
            }
            ASSERT_TRUE(running.HoldsObject());
            switch (c.dormant) {
            case EffectDistortion: EXPECT_NE(dynamic_cast<DistortionDsp*>(running.object), nullptr); break;
            case EffectCompressor: EXPECT_NE(dynamic_cast<CompressorDsp*>(running.object), nullptr); break;
            case EffectLoFi: EXPECT_NE(dynamic_cast<LoFiDsp*>(running.object), nullptr); break;
            case EffectSendLevels: {
                auto* sends = dynamic_cast<SendLevelsDsp*>(running.object);
                ASSERT_NE(sends, nullptr);
                EXPECT_EQ(sends->levels[1], slot.sendLevels.level[1]);
                EXPECT_GT(sends->levels[1], 0.0f);
                break;
            }
            default: break;
            }
        }
}

// The write reaches the insert slot of each selected group that holds an
// effect of the given group's class there, and no other.
TEST(GroupEffectParameters, TheLoopReachesSlotsOfTheGivenClass)
{
    Rig rig(4);
    rig.G(3).selectedForEdit = 0;
    EffectSlot* slots[4] = {&rig.Insert(0, 5, EffectFilter, 8), &rig.Insert(1, 5, EffectFilter, 8),
                            &rig.Insert(2, 5, EffectFilter, 19), &rig.Insert(3, 5, EffectFilter, 8)};
    for (EffectSlot* s : slots)
        s->filter.cutoff = 0.4f;
    rig.Write(15, ValueForm::Native, 0.8f, 5, 1, 0, false);
    EXPECT_EQ(slots[0]->filter.cutoff, 0.8f);
    EXPECT_EQ(slots[1]->filter.cutoff, 0.8f);
    EXPECT_EQ(slots[2]->filter.cutoff, 0.4f) << "another filter module";
    EXPECT_EQ(slots[3]->filter.cutoff, 0.4f) << "not selected";
}

// Id 327 hands the value to the bindings of each group written, by object
// index and tag; each group is visited once, the last group in the given
// group's turn and the given group last, as the host's reports show.
TEST(GroupEffectParameters, TheAutomationUpdateReachesEachGroupsBindingsInOrder)
{
    Rig rig(5);
    ReportingHost host;
    rig.engine->SetHostObject(&host);
    Engine& engine = *rig.engine;
    for (int32_t g = 0; g < 5; ++g)
        engine.AddAutomationObject(Address, g, 2, false, 15, AutObjAddressHostParameter, 100 + g);
    engine.AddAutomationObject(Address, 0, 3, false, 15, AutObjAddressMidiController, 7);
    engine.AddAutomationObject(Address, 0, 2, false, 16, AutObjAddressMidiController, 8);
    engine.AddAutomationObject(Address, -1, 2, false, 15, AutObjAddressMidiController, 9);
    rig.G(0).selectedForEdit = 1;
    rig.Write(327, ValueForm::Native, 0.25f, 2, 0, 15);
    std::vector<float> values;
    for (uint32_t i = 0; i < rig.G(0).automation.GetCount(); ++i)
        values.push_back(rig.G(0).automation.GetElement(i)->currentValue);
    EXPECT_EQ(values, (std::vector<float>{0.25f, 0.0f, 0.0f}));
    EXPECT_EQ(rig.instrument->automation.GetElement(0)->currentValue, 0.0f) << "the instrument's bindings stay";
    EXPECT_EQ(rig.G(1).automation.GetElement(0)->currentValue, 0.0f) << "only the group written";

    host.reports.clear();
    for (int32_t g = 0; g < 5; ++g)
        rig.G(g).selectedForEdit = 1;
    rig.Write(327, ValueForm::Native, 0.5f, 2, 1, 15, false);
    EXPECT_EQ(host.reports, (std::vector<int32_t>{100, 104, 102, 103, 101})) << "the last group takes the given group's turn";
    for (int32_t g = 0; g < 5; ++g)
        EXPECT_EQ(rig.G(g).automation.GetElement(0)->currentValue, 0.5f) << g;
    rig.engine->SetHostObject(nullptr);
}

// Without a value (below 0) id 327 gives each binding its target's own
// position, and the host hears the value the binding then holds. The
// update changes no field of a group, so no group is rebuilt.
TEST(GroupEffectParameters, TheAutomationUpdateWithoutAValueReportsTheTargetsPosition)
{
    Rig rig;
    ReportingHost host;
    rig.engine->SetHostObject(&host);
    Engine& engine = *rig.engine;
    rig.Insert(0, 2, EffectFilter, 8).filter.cutoff = 0.4f;
    rig.Insert(0, 3, EffectDistortion);
    ModulatorRecordBuilders::AddIntMod(rig.G(0), 0, IntModLfo, 0, {{6, -1}});
    engine.AddAutomationObject(Address, 0, 2, false, 15, AutObjAddressHostParameter, 100);
    const float position = rig.Read(15, ValueForm::Normalized, 2, 0).AsFloat();
    ASSERT_GT(position, 0.0f);
    for (float value : {-1.0f, -0.5f, 0.25f}) {
        SCOPED_TRACE(value);
        host.values.clear();
        rig.Write(327, ValueForm::Native, value, 2, 0, 15);
        const float held = rig.G(0).automation.GetElement(0)->currentValue;
        EXPECT_EQ(held, value >= 0.0f ? value : position);
        EXPECT_EQ(host.values, std::vector<float>{held});
    }
    for (const DspSlot& object : rig.G(0).insertObjects)
        EXPECT_FALSE(object.HoldsObject());
    for (const DspSlot& object : rig.G(0).modulatorObjects)
        EXPECT_FALSE(object.HoldsObject());
    rig.engine->SetHostObject(nullptr);
}

// Fader positions past either end, and infinities, are held at the ends
// before a case stores or truncates them.
TEST(GroupEffectParameters, PositionsPastTheFadersEndsAreHeldThere)
{
    Rig rig;
    rig.G(0).playbackMode.type = PlaybackTimeMachine2;
    EffectSlot& slot = rig.Insert(0, 0, EffectFilter, 8);
    const std::pair<float, float> cases[] = {
        {1e30f, 1.0f}, {-1e30f, 0.0f}, {INFINITY, 1.0f}, {-INFINITY, 0.0f}, {NAN, 0.0f}, {1.5f, 1.0f}};
    for (auto [value, end] : cases) {
        SCOPED_TRACE(value);
        rig.Write(15, ValueForm::Normalized, value, 0, 0);
        EXPECT_EQ(slot.filter.cutoff, end);
        rig.Write(8, ValueForm::Normalized, value, 0, 0);
        EXPECT_NEAR(rig.Read(8, ValueForm::Normalized, 0, 0).AsFloat(), end, 1e-6f);
    }
}

} // namespace group_effect_parameters
