#include "tests/engine/SoundingEngine.h"
#include "tests/voice/SliceTestSupport.h"

#include "engine/GroupSettings.h"
#include "voice/SliceCursor.h"
#include "voice/TimeMachineSource.h"

#include <gtest/gtest.h>

namespace {

TEST(SourceModeEngineTest, GroupInSliceModePlaysItsZoneSlicesOnTheirSlots)
{
    SoundingEngine s;
    Sample* sample = s.LoadSample(1, 4000, [](int32_t, int32_t) { return 0.5f; });
    Zone* zone = s.AddZone(sample, 0, 127, 60);
    SetBoundaries(zone->slices, {0, 1000, 2000, 3000, 4000}, 4000);
    s.group->playbackMode.type = PlaybackSliceMachine;
    s.group->playbackMode.speed = 0.5f;
    s.RebuildModulators();
    ASSERT_TRUE(s.group->sourceObject.IsActive());
    auto& prototype = static_cast<SliceCursor&>(*s.group->sourceObject.object);
    EXPECT_EQ(SourceCursorClassId(PlaybackSliceMachine, false), prototype.classId);
    EXPECT_EQ(int32_t(3.0 * 0.001 * 44100), prototype.fadeInLength);

    const StereoOut out = s.Play({NoteOn(0, 60)}, 10000, {256, 1000, 77});
    for (int32_t k = 0; k < 4; ++k) {
        const auto slot = size_t(2000 * k);
        EXPECT_GT(out.left[slot + 500], 0.1f) << "slice " << k << " sounds in its slot";
        for (size_t f = slot + 1000; f < slot + 2000; ++f)
            ASSERT_EQ(0.0f, out.left[f]) << "and leaves silence to the next slot at half speed";
    }
    for (size_t f = 8000; f < 10000; ++f)
        ASSERT_EQ(0.0f, out.left[f]);
    EXPECT_EQ(0, s.allocationsInEngine);

    // Back in sampler mode the group has no source object and plays the
    // sample straight through.
    s.group->playbackMode.type = PlaybackSampler;
    s.RebuildModulators();
    EXPECT_FALSE(s.group->sourceObject.HoldsObject());
    const StereoOut plain = s.Play({NoteOn(0, 60)}, 3000);
    EXPECT_GT(plain.left[1500], 0.1f);
}

TEST(SourceModeEngineTest, GroupInTimeMachineModeStretchesItsSample)
{
    SoundingEngine s;
    Sample* sample = s.LoadSample(1, 4000, [](int32_t, int32_t) { return 0.5f; });
    s.AddZone(sample, 0, 127, 60);
    SetBoundaries(sample->grains, {0, 4000}, 4000);
    s.group->playbackMode.type = PlaybackTimeMachine;
    s.group->playbackMode.speed = 0.5f;
    s.group->playbackMode.hiQuality = 0;
    s.RebuildModulators();
    ASSERT_TRUE(s.group->sourceObject.IsActive());
    EXPECT_EQ(SourceCursorClassId(PlaybackTimeMachine, false), s.group->sourceObject.object->classId);
    const StereoOut out = s.Play({NoteOn(0, 60)}, 12000, {256, 1000, 77});
    EXPECT_GT(out.left[7000], 0.1f) << "at half speed the sample lasts twice as long";
    // The last grid grain repeats until the time position reaches the next
    // grid point: the voice ends within one grain (6 ms) of time position,
    // two grains of output at half speed.
    const auto grain = size_t(0.006 * 44100);
    for (size_t f = 8000 + 2 * grain; f < 12000; ++f)
        ASSERT_EQ(0.0f, out.left[f]);
    EXPECT_EQ(0, s.allocationsInEngine);
}

} // namespace
