// What a tempo change rebuilds: the tempo-synchronised groups of the
// instruments, no others, and the slice loops of a group that plays its
// zones' slices.
#include "engine/model/GroupSettings.h"
#include "engine/model/GroupSubRecords.h"
#include "modulation/LfoModulator.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/voice/SliceTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A sine LFO on the volume in internal slot 0 of the group, at 2 Hz or, in
// step with the tempo, once a beat; its running object built.
IntMod& PutLfo(Group& group, bool synchronised)
{
    IntMod& lfo = *ProvideIntMod(group.intMods[0]);
    lfo.kind = IntModLfo;
    lfo.lfo.type = 0;
    lfo.frequency = synchronised ? 1.0f : 2.0f;
    lfo.noteValue_frequency.enabled = synchronised ? 1 : 0;
    lfo.noteValue_frequency.noteValue = 1.0f;
    lfo.targets[0] = {2, -1, 0.5f};
    lfo.targetCount = 1;
    group.RebuildDspObjects(true);
    return lfo;
}

float RunningFrequency(const Group& group)
{
    return static_cast<const LfoModulator*>(group.modulatorObjects[0].object)->frequency;
}

TEST(EngineTempo, AChangeRebuildsOnlyTheTempoSynchronisedGroups)
{
    SoundingEngine s;
    Group& synchronised = *s.group;
    Group& plain = *s.instrument->GetGroup(s.instrument->AddGroup(-1));
    PutLfo(synchronised, true);
    IntMod& plainRecord = PutLfo(plain, false);
    ASSERT_TRUE(synchronised.IsTempoSynchronised());
    ASSERT_FALSE(plain.IsTempoSynchronised());
    const float beatAt120 = RunningFrequency(synchronised);
    ASSERT_FLOAT_EQ(2.0f, RunningFrequency(plain));

    // A record changed without a rebuild: only a rebuild would apply it.
    plainRecord.frequency = 5.0f;
    ASSERT_TRUE(s.engine->SetTempo(60.0f));
    EXPECT_NEAR(beatAt120 / 2.0f, RunningFrequency(synchronised), 1e-3f * beatAt120);
    EXPECT_FLOAT_EQ(2.0f, RunningFrequency(plain)) << "a group that follows no tempo is left alone";

    // A tempo-synchronised insert effect of a group counts as well.
    EffectSlot& delay = *ProvideEffectSlot(plain.insertFx[0]);
    delay.effectType = EffectDelay;
    delay.delay.noteValue_time.enabled = 1;
    EXPECT_TRUE(plain.IsTempoSynchronised());
}

TEST(EngineTempo, AGroupOfZoneSlicesSnapsItsLoopsAgain)
{
    SoundingEngine s;
    Sample* sample = s.LoadSample(1, 4000, [](int32_t, int32_t) { return 0.5f; });
    Zone& zone = *s.AddZone(sample, 0, 127, 60);
    SetBoundaries(zone.slices, {0, 1000, 2000, 3000, 4000}, 4000);
    PlaybackMode& mode = s.group->playbackMode;
    mode.type = PlaybackSliceMachine;
    mode.noteValue_speed.enabled = 1;
    mode.noteValue_speed.noteValue = 1.0f;
    s.RebuildModulators();
    SoundingEngine::SetLoop(zone, 0, 1100, 1800);
    ASSERT_TRUE(s.engine->SetTempo(90.0f));
    EXPECT_EQ(1000, zone.loops[0].loopStart);
    EXPECT_EQ(2000, zone.loops[0].loopLength);
}

} // namespace
