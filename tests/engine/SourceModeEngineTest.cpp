#include "tests/engine/SoundingEngine.h"
#include "tests/voice/SliceTestSupport.h"

#include "engine/model/GroupSettings.h"
#include "engine/model/GroupSubRecords.h"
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

// The last frame that sounds, + 1.
int32_t SoundEnd(const std::vector<float>& x)
{
    auto end = int32_t(x.size());
    while (end > 0 && x[size_t(end - 1)] == 0.0f)
        --end;
    return end;
}

TEST(SourceModeEngineTest, ALegatoVoiceJoinsTheVoiceWhereItWillBeAtItsOwnStart)
{
    SoundingEngine s;
    const int32_t frames = 17640;
    AddPulseToneMachine(s, frames, 0.0);
    s.group->playbackMode.legato = 1;
    s.RebuildModulators();
    // Both notes start in one block, the second 950 frames after the first:
    // it goes on from where the first will be by then, and both end
    // together, 50 frames after the sample's length.
    const StereoOut out = s.Play({NoteOn(50, 69), NoteOn(1000, 72)}, 30000, {1024});
    EXPECT_NEAR(double(frames + 50), double(SoundEnd(out.left)), 541.0);
}

TEST(SourceModeEngineTest, ALegatoVoiceJoinsTheNewestVoiceOfItsInstrument)
{
    SoundingEngine s;
    const int32_t frames = 17640;
    AddPulseToneMachine(s, frames, 0.0);
    // Group 0 plays keys 0..63 from their start; a copy of it plays keys
    // 64..127 legato.
    Zone& low = *s.instrument->GetZone(0);
    low.highKey = 63;
    Group& legato = *s.instrument->GetGroup(s.instrument->AddGroup(0));
    legato.playbackMode.legato = 1;
    legato.volume = 1.0f;
    legato.channelCount = 2;
    legato.ResetOutputRouting();
    s.AddZone(low.sample, 64, 127, 69, 1);
    s.RebuildModulators();
    legato.RebuildDspObjects(true);
    // Notes of group 0 at 0 and 4000, released soon after the legato note at
    // 8000, which goes on from the newer one and so ends 4000 frames after
    // the sample's length.
    const StereoOut out = s.Play({NoteOn(0, 40), NoteOn(4000, 42), NoteOn(8000, 69), NoteOff(8100, 40),
                                  NoteOff(8100, 42)},
                                 30000, {1024});
    EXPECT_NEAR(double(frames + 4000), double(SoundEnd(out.left)), 541.0);
}

TEST(SourceModeEngineTest, ALegatoVoiceJoinsOnlyAVoiceOfItsOwnInstrument)
{
    SoundingEngine s;
    const int32_t frames = 17640;
    AddPulseToneMachine(s, frames, 0.0);
    s.group->playbackMode.legato = 1;
    s.RebuildModulators();
    // The same tone machine in slot 1 (MIDI channel 2), playing to "st. 2".
    Instrument& other = *AddInstrument(*s.engine, 128);
    other.volume = 1.0f;
    s.engine->rack.GetSlot(1)->SetOutput(1, true);
    other.EnsureGroup();
    Group& group = *other.GetGroup(0);
    group.volume = 1.0f;
    group.channelCount = 2;
    group.ResetOutputRouting();
    group.playbackMode = s.group->playbackMode;
    Zone& zone = *other.GetZone(other.AddZone(0));
    zone.sample = s.engine->samplePool.AddReference(s.instrument->GetZone(0)->sample);
    zone.lowKey = 0;
    zone.highKey = 127;
    zone.rootKey = 60;
    zone.lowVelocity = 0;
    zone.highVelocity = 127;
    other.RebuildKeyMap();
    group.RebuildDspObjects(true);
    // Slot 1 sounds from the start; slot 0's note 8000 frames later plays
    // its sample from the beginning.
    const StereoOut out = s.Play({{0, 0x91, 69, 100}, NoteOn(8000, 69)}, 40000, {1024});
    EXPECT_NEAR(double(frames + 8000), double(SoundEnd(out.left)), 541.0);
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
