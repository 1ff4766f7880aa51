#include "tests/engine/SoundingEngine.h"
#include "tests/voice/SliceTestSupport.h"

#include "engine/GroupSettings.h"
#include "engine/GroupSubRecords.h"
#include "voice/SliceCursor.h"
#include "voice/TimeMachineSource.h"
#include "voice/ToneMachineCursor.h"

#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

namespace {

// A zone of decaying pulses every 441 frames on an offset, a grain mark on
// each, in a group playing it through a tone machine at unit speed.
void AddPulseToneMachine(SoundingEngine& s, int32_t frames, double offset)
{
    Sample* sample = s.LoadSample(1, frames, [offset](int32_t f, int32_t) {
        return float(offset + 0.5 * std::exp(-(f % 441) / 20.0) * std::sin(0.3 * (f % 441)));
    });
    s.AddZone(sample, 0, 127, 60);
    std::vector<int32_t> marks;
    for (int32_t f = 0; f <= frames; f += 441)
        marks.push_back(f);
    SetBoundaries(sample->grains, marks, frames);
    s.group->playbackMode.type = PlaybackToneMachine;
    s.group->playbackMode.speed = 1.0f;
}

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

TEST(SourceModeEngineTest, GroupInToneMachineModeRebuildsItsSampleFromGrains)
{
    SoundingEngine s;
    const int32_t frames = 8820;
    AddPulseToneMachine(s, frames, 0.3);
    PlaybackMode& mode = s.group->playbackMode;
    mode.speed = 0.5f;
    mode.smooth = 0.495f;
    mode.formantShift = 1.5f;
    mode.dcFilter = 0;
    s.RebuildModulators();
    ASSERT_TRUE(s.group->sourceObject.IsActive());
    auto& prototype = static_cast<ToneMachineSource&>(*s.group->sourceObject.object);
    EXPECT_EQ(SourceCursorClassId(PlaybackToneMachine, false), prototype.classId);
    EXPECT_FLOAT_EQ(0.5f, prototype.smoothing);
    EXPECT_EQ(1.5f, prototype.formantRateBase);
    EXPECT_EQ(0.5f, prototype.rateBase);

    // Without the DC filter the offset stays; at half speed the voice lasts
    // twice the sample.
    const auto mean = [](const std::vector<float>& x, size_t from, size_t to) {
        return std::accumulate(x.begin() + long(from), x.begin() + long(to), 0.0) / double(to - from);
    };
    const StereoOut plain = s.Play({NoteOn(0, 69)}, 24000, {256, 1000, 77});
    EXPECT_GT(mean(plain.left, 8000, 16000), 0.05);
    for (size_t f = 2 * frames + 2000; f < 24000; ++f)
        ASSERT_EQ(0.0f, plain.left[f]);
    EXPECT_GT(std::fabs(plain.left[2 * frames - 2000]), 0.0f);
    EXPECT_EQ(0, s.allocationsInEngine);

    // The DC-filter switch is part of the class: a new object filters.
    mode.dcFilter = 1;
    s.RebuildModulators();
    EXPECT_EQ(SourceCursorClassId(PlaybackToneMachine, true), s.group->sourceObject.object->classId);
    const StereoOut filtered = s.Play({NoteOn(0, 69)}, 24000, {256, 1000, 77});
    EXPECT_LT(std::fabs(mean(filtered.left, 8000, 16000)), 0.2 * mean(plain.left, 8000, 16000));
    EXPECT_EQ(0, s.allocationsInEngine);
}

TEST(SourceModeEngineTest, AModulatorReachesTheGrainSpeedOfAToneMachine)
{
    SoundingEngine s;
    const int32_t frames = 8820;
    AddPulseToneMachine(s, frames, 0.0);
    s.RebuildModulators();
    const auto length = [&] {
        const StereoOut out = s.Play({NoteOn(0, 69)}, 30000, {256, 1000, 77});
        int32_t end = int32_t(out.left.size());
        while (end > 0 && out.left[size_t(end - 1)] == 0.0f)
            --end;
        return end;
    };
    const int32_t plain = length();
    EXPECT_NEAR(double(frames), double(plain), 541.0);

    // A slow rectangle LFO holds its level for the whole note: half an
    // octave of 4 on the grain speed doubles or halves the speed.
    IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
    lfo.kind = IntModLfo;
    lfo.lfo.type = 1;
    lfo.frequency = 0.05f;
    lfo.targets[0] = {12, -1, 0.5f};
    lfo.targetCount = 1;
    s.group->RebuildDspObjects(true);
    const int32_t modulated = length();
    const double ratio = double(plain) / double(modulated);
    EXPECT_TRUE(std::fabs(ratio - 2.0) < 0.1 || std::fabs(ratio - 0.5) < 0.03) << ratio;
    EXPECT_EQ(0, s.allocationsInEngine);
}

TEST(SourceModeEngineTest, WithLegatoANewVoiceGoesOnInStepWithTheSoundingOne)
{
    SoundingEngine s;
    const int32_t frames = 17640;
    AddPulseToneMachine(s, frames, 0.0);
    for (uint8_t legato : {0, 1}) {
        s.group->playbackMode.legato = legato;
        s.RebuildModulators();
        const StereoOut out = s.Play({NoteOn(0, 69), NoteOn(8000, 72)}, 40000, {256, 1000, 77});
        int32_t end = int32_t(out.left.size());
        while (end > 0 && out.left[size_t(end - 1)] == 0.0f)
            --end;
        // Both voices reach the sample's end together, or the second one
        // 8000 frames later.
        EXPECT_NEAR(double(legato ? frames : frames + 8000), double(end), 541.0) << int(legato);
    }
}

TEST(SourceModeEngineTest, ATempoSynchronisedSpeedFitsTheSampleToItsNoteValuesAndFollowsTheTempo)
{
    SoundingEngine s;
    // One second of sample.
    s.AddZone(s.LoadSample(1, 44100, [](int32_t, int32_t) { return 0.5f; }), 0, 127, 60);
    PlaybackMode& mode = s.group->playbackMode;
    mode.type = PlaybackToneMachine;
    mode.speed = 2.0f;
    mode.noteValue_speed.enabled = 1;
    mode.noteValue_speed.noteValue = 1.0f;
    s.engine->SetTempo(120.0f);
    s.RebuildModulators();
    const auto speed = [&] { return static_cast<PlayCursor&>(*s.group->sourceObject.object).rateBase; };
    EXPECT_FLOAT_EQ(1.0f, speed()) << "two beats at 120 bpm last the sample's second";
    s.engine->SetTempo(240.0f);
    EXPECT_FLOAT_EQ(2.0f, speed());
    mode.noteValue_speed.enabled = 0;
    s.RebuildModulators();
    EXPECT_FLOAT_EQ(2.0f, speed()) << "without sync the setting is the speed";
}

} // namespace
