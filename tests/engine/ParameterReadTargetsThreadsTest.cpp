// An editor thread reads modulator and effect-slot ids while the audio
// thread's own writes change what the read looks for: the target row that
// keeps a modulator in use, an external source, and the effect a slot holds.
// Which modulator or slot a read reaches is looked up under the same lock
// as its fields, so the reads meet the writes cleanly and always find the
// objects whole.
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "tests/engine/ModulatorRecordBuilders.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/StandInAudioThread.h"

#include <atomic>
#include <bit>
#include <thread>

namespace readtargetsthreads {

TEST(ParameterReadTargetsThreads, ReadsMeetTheAudioThreadsTargetWrites)
{
    SoundingEngine rig;
    Engine& engine = *rig.engine;
    Instrument& instrument = *rig.instrument;
    Group& group = *rig.group;
    // Row 1 keeps the LFO in use while the audio thread clears and sets row 0.
    ModulatorRecordBuilders::AddIntMod(group, 0, IntModLfo, 0, {{6, -1, 0.25f}, {2, -1, 0.5f}});
    ModulatorRecordBuilders::AddExtMod(group, 1, ExtModSourceVelocity, {{3, -1, 0.75f}});
    ProvideEffectSlot(group.insertFx[0])->effectType = EffectDistortion;
    group.RebuildDspObjects(true);
    ProvideEffectSlot(instrument.insertEffects[0])->effectType = EffectDistortion;
    instrument.RebuildInsertEffects(false);
    auto word = [](int32_t v) { return std::bit_cast<float>(v); };
    auto intensity = [&](int32_t id, int32_t subIndex, int32_t row) {
        return engine.GetParameter(0, id, ValueForm::Normalized, subIndex, 0, row).AsFloat();
    };
    const float lfoIntensity = intensity(181, 0, 1), sourceIntensity = intensity(187, 1, 0);
    ASSERT_NE(lfoIntensity, 0.0f);
    ASSERT_NE(sourceIntensity, 0.0f);

    StandInAudioThread audio(engine);
    audio.RunInRenderCall([] {});
    std::atomic<bool> done{false};
    int32_t kinds = 0, intensities = 0, sources = 0, types = 0, reads = 0;
    std::thread editor([&] {
        while (!done.load()) {
            kinds += engine.GetParameter(0, 293, ValueForm::Normalized, 0, 0, 0).AsInteger() == IntModLfo;
            intensities += intensity(181, 0, 1) == lfoIntensity;
            sources += intensity(187, 1, 0) == sourceIntensity;
            for (int32_t g : {0, -1}) {
                const int32_t type = engine.GetParameter(0, 246, ValueForm::Normalized, 0, g, 0).AsInteger();
                types += type == EffectDistortion || type == EffectFilter;
            }
            ++reads;
        }
    });
    for (int32_t round = 0; round < 200; ++round) {
        const bool odd = round % 2 != 0;
        audio.RunInRenderCall([&] {
            engine.SetParameter(0, 296, ValueForm::Normalized, word(odd ? 6 : 0), 0, 0, 0, true, false);
            engine.SetParameter(0, 317, ValueForm::Normalized,
                                word(odd ? ExtModSourceMidiCC : ExtModSourceVelocity), 1, 0, 0, true, false);
            const int32_t type = odd ? EffectFilter : EffectDistortion;
            engine.SetParameter(0, 246, ValueForm::Normalized, word(type), 0, 0, 0, true, false);
            engine.SetParameter(0, 246, ValueForm::Normalized, word(type), 0, -1, 0, true, false);
        });
    }
    done = true;
    editor.join();
    audio.Stop();
    // Every read found the modulator, the source and both slots in use.
    ASSERT_GT(reads, 0);
    EXPECT_EQ(kinds, reads);
    EXPECT_EQ(intensities, reads);
    EXPECT_EQ(sources, reads);
    EXPECT_EQ(types, 2 * reads);
    // The audio thread's writes were made.
    EXPECT_EQ(group.intMods[0]->targets[0].target, 6);
    EXPECT_EQ(group.extMods[1]->source, ExtModSourceMidiCC);
    EXPECT_EQ(group.insertFx[0]->effectType, EffectFilter);
    EXPECT_EQ(instrument.insertEffects[0]->effectType, EffectFilter);
}

} // namespace readtargetsthreads
