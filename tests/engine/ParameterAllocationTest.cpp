// Host automation of table ids that change no object class (mix, effect
// and modulator settings), applied
// between the blocks of a sounding engine, allocates nothing: a conversion,
// a store and a rebuild that finds every running object in place.
#include "effects/base/ModuleClassId.h"
#include "engine/model/AutObj.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/GroupSubRecords.h"
#include "tests/engine/ModulatorRecordBuilders.h"
#include "tests/engine/SoundingEngine.h"

#include <cmath>

namespace {

TEST(ParameterAllocation, AutomationBetweenBlocksAllocatesNothing)
{
    SoundingEngine rig;
    Engine& engine = *rig.engine;
    Instrument& instrument = *rig.instrument;
    Sample* tone = rig.LoadSample(2, 4410, [](int32_t f, int32_t) { return 0.25f * std::sin(0.05f * float(f)); });
    SoundingEngine::SetLoop(*rig.AddZone(tone, 0, 127, 60), 0, 0, 4410);
    ProvideEffectSlot(instrument.insertEffects[0])->effectType = EffectGainer;
    ProvideEffectSlot(instrument.insertEffects[1])->effectType = EffectReverb;
    ProvideEffectSlot(instrument.sendEffects[2])->effectType = EffectDelay;
    ProvideEffectSlot(rig.group->insertFx[0])->effectType = EffectGainer;
    ModulatorRecordBuilders::AddIntMod(*rig.group, 0, IntModLfo, 0, {{6, -1, 0.1f}});
    ModulatorRecordBuilders::AddIntMod(*rig.group, 1, IntModEnvelope, 0, {{2, -1}});
    instrument.RebuildInsertEffects(false);
    instrument.RebuildSendEffects(false);
    rig.group->RebuildDspObjects(true);
    struct Binding {
        int32_t group, objIdx, tag;
        bool insertChain;
    };
    // Every id with a store here, and ids of the chains whose rebuild finds
    // its objects in place: a reverb setting moved to the inserts, a delay
    // setting in the sends, a group's gainer.
    const Binding bindings[] = {{-1, 0, 12, false},  {-1, -1, 138, false}, {-1, -1, 139, false},
                                {-1, -1, 140, false}, {-1, -1, 142, false}, {-1, -1, 143, false},
                                {-1, -1, 144, false}, {-1, -1, 147, false}, {-1, 1, 116, true},
                                {-1, 2, 127, false},  {0, 0, 12, false},    {0, 0, 2, false},
                                {0, 0, 182, false},   {0, 0, 183, false},   {0, 0, 181, false},
                                {0, 1, 152, false},   {0, 1, 155, false}};
    int32_t index = 0;
    for (const Binding& b : bindings)
        engine.AddAutomationObject(0, b.group, b.objIdx, b.insertChain, b.tag, AutObjAddressHostParameter, index++);

    rig.Play({NoteOn(0, 60)}, 2048);
    for (int32_t round = 0; round < 3; ++round)
        for (int32_t i = 0; i < index; ++i) {
            SCOPED_TRACE(i);
            long before = AllocationCount();
            engine.SetParameter(i, round % 2 == 0 ? 0.3f : 0.7f, 0);
            EXPECT_EQ(AllocationCount(), before) << "host parameter " << i;
            rig.Play({}, 256);
        }
    EXPECT_EQ(rig.allocationsInEngine, 0);
    EXPECT_FLOAT_EQ(instrument.volume,
                    float(ConvertParameterValue(138, ValueForm::Normalized, ValueForm::Native, 0.3f, nullptr)));
}

} // namespace
