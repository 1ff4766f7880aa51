// A note of a group that snaps its loop to zero crossings: the voice takes
// the group's setting and the sample's crossings when it starts, and while
// an LFO stretches the loop every window it plays through ends on a rising
// crossing of a sine, so the wraps land on the same phase and the tone runs
// on without a step.
#include "engine/model/GroupSubRecords.h"
#include "tests/engine/SoundingEngine.h"

#include <cmath>
#include <set>

namespace {

TEST(LoopSnapSound, AModulatedLoopOfASnappingGroupWrapsOnWholePeriods)
{
    constexpr int32_t Period = 64;
    constexpr int32_t Frames = 20000;
    SoundingEngine s;
    // Half a frame on, so that frame k·64 is the first at or above 0.
    Sample* sine = s.LoadSample(1, Frames, [](int32_t f, int32_t) {
        return 0.5f * float(std::sin(2.0 * 3.14159265358979323846 * (f + 0.5) / Period));
    });
    Zone* zone = s.AddZone(sine, 0, 127, 60);
    // Neither end lies on a crossing, nor is the length whole periods.
    SoundingEngine::SetLoop(*zone, 0, 1000, 1000);
    s.group->loopOffset.snapToZero = 1;
    s.instrument->PrepareGroupOffsets();
    ASSERT_EQ(s.group->loopOffset.snapToZero, 1);
    IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
    lfo.kind = IntModLfo;
    lfo.lfo.type = 0;
    lfo.frequency = 3.0f;
    // Loop length: up to 2 % of the sample, 400 frames, longer.
    lfo.targets[0] = {8, -1, 0.02f};
    lfo.targetCount = 1;
    s.group->RebuildDspObjects(true);

    std::vector<float> played;
    std::set<int32_t> lengths;
    for (int32_t chunk = 0; chunk < 20; ++chunk) {
        StereoOut out = s.Play(chunk == 0 ? std::vector<MidiEvent>{NoteOn(0, 60)} : std::vector<MidiEvent>{}, 2205);
        played.insert(played.end(), out.left.begin(), out.left.end());
        const Voice* voice = s.engine->voicePool.GetHead();
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->loopSnapToZero, 1);
        EXPECT_EQ(voice->zeroCrossings, &sine->zeroCrossings.markers);
        EXPECT_EQ(voice->loopStart % Period, 0) << chunk;
        EXPECT_EQ(voice->loopLength % Period, 0) << chunk;
        lengths.insert(voice->loopLength);
    }
    EXPECT_GT(lengths.size(), 3u) << "the LFO moves the loop end";
    // A sine of amplitude a sampled half a frame off its peaks reaches
    // a·cos(π/64) and steps by at most 2a·sin(π/64) from one frame to the
    // next; a wrap onto another phase steps further.
    float largest = 0.0f;
    for (float v : played)
        largest = std::max(largest, std::fabs(v));
    EXPECT_GT(largest, 0.1f);
    const double largestStep = 2.0 * largest * std::tan(3.14159265358979323846 / Period) * 1.0001 + 1e-6;
    for (size_t k = 1; k < played.size(); ++k)
        ASSERT_LE(std::fabs(played[k] - played[k - 1]), largestStep) << "frame " << k;
}

} // namespace
