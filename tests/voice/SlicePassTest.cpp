// The beat machine's passes on a float ramp whose frame f holds
// (f + 1) × 2^-16: a ratio not yet set, slices shorter than their fades, no
// tail after a jump back into a slice loop, a new speed held by the first
// channel of a stereo voice for its block, and the voice's position.

#include "tests/voice/SliceTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

float RampAt(int32_t f) { return float(f + 1) / 65536.0f; }

// A beat-machine voice of channels channels on the ramp, sliced at the
// boundaries, at the speed.
struct RampSlices : SourceVoice<FloatSamples, SliceCursor> {
    RampSlices(int32_t channels, const std::vector<int32_t>& boundaries, double speed)
        : SourceVoice(channels, 4000)
    {
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t f = 0; f < 4000; ++f)
                data.SetFloat(c, f, RampAt(f));
        SetBoundaries(slices, boundaries, 4000);
        speedAtStart = speed;
    }
    void Start()
    {
        PlaceSliceCursor(cursor, slices, speedAtStart);
        Begin();
    }
    double speedAtStart;
};

const std::vector<int32_t> EvenSlices{0, 1000, 2000, 3000, 4000};

TEST(SlicePass, APassWithoutARatioTakesThePendingOne)
{
    RampSlices v(1, EvenSlices, 0.5);
    v.Start();
    v.cursor.rateRatio = 0.0;
    const std::vector<float> out = v.Render(2100, 2100)[0];
    EXPECT_EQ(2.0, v.cursor.rateRatio);
    EXPECT_EQ(0.0f, out[1500]) << "the slice read to its end, its slot not";
    EXPECT_EQ(0.0f, out[2000]) << "the next slice enters at its slot of 2000 frames";
    EXPECT_EQ(RampAt(1001) / 32.0f, out[2001]);
}

TEST(SlicePass, SlicesShorterThanTheirFadesOnlyFadeOut)
{
    // Slice 0 of 300 frames under the 600-frame fade-out, slice 1 of 20
    // under the 32-frame fade-in as well: each fades out from 1 over its
    // whole length.
    RampSlices v(1, {0, 300, 320, 4000}, 1.0);
    v.Start();
    const std::vector<float> out = v.Render(320, 320)[0];
    const struct {
        int32_t first, length;
    } slices[] = {{0, 300}, {300, 20}};
    for (const auto& s : slices) {
        float gain = 1.0f;
        for (int32_t k = 0; k < s.length; ++k) {
            EXPECT_EQ(gain * RampAt(s.first + k), out[size_t(s.first + k)]) << s.first + k;
            gain -= 1.0f / float(s.length);
        }
    }
}

TEST(SlicePass, AJumpBackIntoASliceLoopBringsNoTail)
{
    // Sped up, every slice is cut at its slot's end and fades on under the
    // next; slices 1 and 2 repeat once. Back at slice 1 the tail would
    // read from slice 3 up to slice 1's start: nothing.
    RampSlices v(1, EvenSlices, 2.0);
    SetSliceLoop(v.slices, 0, SampleLoopUntilEnd, 1, 2, 1);
    v.Start();
    const std::vector<float> out = v.Render(2000, 256)[0];
    float gain = 0.0f;
    bool tailed = false;
    for (int32_t k = 0; k < 32; ++k) {
        EXPECT_EQ(gain * RampAt(1000 + k), out[size_t(1500 + k)]) << "the repeat of slice 1, frame " << k;
        tailed = tailed || out[size_t(500 + k)] != gain * RampAt(1000 + k);
        gain += 1.0f / 32.0f;
    }
    EXPECT_TRUE(tailed) << "its first play, after slice 0, carries slice 0's tail";
}

TEST(SlicePass, ANewSpeedWaitsForTheBlockOnTheFirstOfSeveralChannels)
{
    RampSlices v(2, EvenSlices, 1.0);
    v.Start();
    std::vector<std::vector<float>> out = v.Render(700, 700);
    v.cursor.SetRateBase(2.0);
    std::vector<std::vector<float>> next = v.Render(1300, 1300);
    // Frames 700 … 1999: channel 0 keeps its ratio and plays slice 1 on,
    // fading out from 1400; channel 1 takes the new ratio at the end of
    // slice 0's slot and cuts slice 1 500 frames later, at 1500, where
    // slice 2 enters.
    for (size_t f = 0; f < 800; ++f)
        ASSERT_EQ(next[0][f], next[1][f]) << 700 + f;
    float gain = 1.0f;
    for (int32_t k = 0; k < 101; ++k)
        gain -= 1.0f / 600.0f;
    EXPECT_EQ(gain * RampAt(1501), next[0][801]) << "channel 0: slice 1 fading out";
    EXPECT_GE(next[1][801], RampAt(2001) / 32.0f) << "channel 1: slice 2 fading in";
    // The last channel's state stays: from here on both follow the new
    // speed, and the voice's position is the cursor's.
    EXPECT_EQ(v.voice.position, v.cursor.outputPosition);
    std::vector<std::vector<float>> after = v.Render(500, 500);
    EXPECT_EQ(after[0], after[1]);
    EXPECT_EQ(v.voice.position, v.cursor.outputPosition);
}

} // namespace
