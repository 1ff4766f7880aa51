// Edge cases of the resampling kernel's frame: the weights of a loop
// cross-fade at a stepped rate, frame by frame and four frames at a time, in
// both directions; and an alternating loop whose passes run out at a turn,
// after which the voice plays on backwards to the start of its playable
// range.

#include "dsp/src/SimdFlag.h"
#include "tests/voice/KernelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32_t EdgeFrames = 1000;

// Positions are frames forward and frame count − 1 − position backward.
void SetAtPosition(KernelSample<FloatSamples>& data, int32_t direction, int32_t m, float v)
{
    data.SetFloat(0, direction > 0 ? m : EdgeFrames - 1 - m, v);
}

TEST(KernelEdge, AFadeAtASteppedRateWeighsEachFrameByItsExactPosition)
{
    // Loop positions 400 … 600 with a fade of 100: positions 480 … 620 hold
    // 0 and their partners one loop earlier, 280 … 420, hold 1, so every
    // frame read at position x in the fade sounds its weight (x − 500) /
    // 100. At step 0.5 the fade takes 200 output frames, rendered one by
    // one and, with the vector paths, four at a time.
    const bool saved = SseAvailable;
    for (int32_t direction : {1, -1}) {
        for (bool vector : {false, true}) {
            SseAvailable = vector;
            const int32_t block = vector ? 64 : 7;
            SCOPED_TRACE(testing::Message() << "direction " << direction << " vector " << vector);
            KernelSample<FloatSamples> data(1, EdgeFrames);
            for (int32_t m = 0; m < EdgeFrames; ++m)
                SetAtPosition(data, direction, m, m >= 480 && m < 620 ? 0.0f : m >= 280 && m < 420 ? 1.0f : 0.25f);
            LoopTable table;
            table.Set(0, SampleLoopUntilEnd, direction > 0 ? 400 : EdgeFrames - 600, 200);
            table[0].xfadeLength = 100;
            Voice voice;
            StartVoice(voice, data.sample, table, 0, 490, direction);
            KernelOutputs out(1, 220);
            for (int32_t done = 0; done < 220; done += block)
                out.Render(data, voice, std::min(block, 220 - done), 0.5f);
            for (int32_t k = 0; k < 220; ++k) {
                const double x = 490.0 + 0.5 * k;
                const double weight = x < 500.0 ? 0.0 : (x - 500.0) / 100.0;
                ASSERT_NEAR(weight, out.channels[0][size_t(k)], 1e-6) << "frame " << k;
            }
            EXPECT_EQ(voice.position, 400) << "wrapped at the loop end";
        }
    }
    SseAvailable = saved;
}

TEST(KernelEdge, AnAlternatingLoopUsedUpAtATurnPlaysOnBackwardsToTheStartOfTheRange)
{
    // Frame f holds f + 1 over 2^-16. The loop over frames 200 … 299 turns
    // twice: forward to 299, backward to 200; its passes run out at the
    // second turn, and with no loop after it the voice goes on backwards,
    // down to the start of its range at frame 50.
    KernelSample<FloatSamples> data(1, EdgeFrames);
    for (int32_t f = 0; f < EdgeFrames; ++f)
        data.SetFloat(0, f, float(f + 1) / 65536.0f);
    LoopTable table;
    table.Set(0, SampleLoopUntilEnd, 200, 100, 2, true);
    Voice voice;
    StartVoice(voice, data.sample, table, 0, 250);
    voice.startBound = 50;
    KernelOutputs out(1, 320);
    out.Render(data, voice, 320);
    std::vector<int32_t> expected;
    for (int32_t f = 250; f <= 299; ++f)
        expected.push_back(f);
    for (int32_t f = 298; f >= 50; --f)
        expected.push_back(f);
    expected.resize(320, -1);
    std::vector<int32_t> read;
    for (float v : out.channels[0])
        read.push_back(int32_t(std::lround(v * 65536.0f)) - 1);
    EXPECT_EQ(expected, read);
    EXPECT_EQ(-1, voice.direction);
    EXPECT_EQ(VoiceFinished, voice.state);
}

} // namespace
