// The beat machine's passes on a float ramp whose frame f holds
// (f + 1) × 2^-16: a ratio not yet set, slices shorter than their fades, no
// tail after a jump back into a slice loop, a new speed taken up by every
// channel of a stereo voice where a mono voice takes it, and the voice's
// position.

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

TEST(SlicePass, ANewSpeedReachesEveryChannelAtTheSameSlotEnd)
{
    // A speed doubled while slice 1 plays: every channel of a stereo voice
    // takes it up where a mono voice does, at the end of slice 0's slot
    // (1000), which moves onto the new grid (500): slice 1 is cut 500
    // frames later and slice 2 enters at 1500.
    RampSlices mono(1, EvenSlices, 1.0);
    mono.Start();
    RampSlices stereo(2, EvenSlices, 1.0);
    stereo.Start();
    const std::vector<float> monoFirst = mono.Render(700, 700)[0];
    std::vector<std::vector<float>> first = stereo.Render(700, 700);
    mono.cursor.SetRateBase(2.0);
    stereo.cursor.SetRateBase(2.0);
    const std::vector<float> monoNext = mono.Render(1300, 1300)[0];
    std::vector<std::vector<float>> next = stereo.Render(1300, 1300);
    for (size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(monoFirst, first[c]) << "channel " << c;
        EXPECT_EQ(monoNext, next[c]) << "channel " << c;
    }
    EXPECT_EQ(0.5, stereo.cursor.rateRatio);
    EXPECT_GE(next[1][801], RampAt(2001) / 32.0f) << "slice 2 fading in at 1501";
    EXPECT_EQ(stereo.voice.position, stereo.cursor.outputPosition);
    const std::vector<std::vector<float>> after = stereo.Render(500, 500);
    EXPECT_EQ(mono.Render(500, 500)[0], after[0]);
    EXPECT_EQ(after[0], after[1]);
    EXPECT_EQ(stereo.voice.position, stereo.cursor.outputPosition);
}

TEST(SlicePass, TheVoiceEndsInTheBlockAfterItsLastSliceFadedOut)
{
    // Two slices; the last fades out over 512 frames to exactly 0 at 2000,
    // the end of its slot: at a block's end, or inside a block.
    const struct {
        int32_t block;
        // Blocks rendered when the voice is finished.
        int32_t blocks;
    } cases[] = {{500, 5}, {300, 8}};
    for (const auto& c : cases) {
        RampSlices v(1, {0, 1000, 2000}, 1.0);
        v.Start();
        v.cursor.fadeOutLength = 512;
        std::vector<float> out;
        for (int32_t b = 1; b <= c.blocks; ++b) {
            EXPECT_EQ(VoicePlaying, v.voice.state) << "blocks of " << c.block << ", block " << b;
            const std::vector<float> block = v.Render(c.block, c.block)[0];
            out.insert(out.end(), block.begin(), block.end());
        }
        EXPECT_EQ(VoiceFinished, v.voice.state) << "blocks of " << c.block;
        EXPECT_EQ(RampAt(1487), out[1487]) << "the last slice's full gain";
        EXPECT_EQ(RampAt(1488), out[1488]);
        EXPECT_EQ(RampAt(1999) / 512.0f, out[1999]);
        for (size_t f = 2000; f < out.size(); ++f)
            ASSERT_EQ(0.0f, out[f]) << "blocks of " << c.block << ", frame " << f;
    }
}

} // namespace
