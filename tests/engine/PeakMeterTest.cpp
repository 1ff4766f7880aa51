#include "engine/kernels/PeakMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One block of the given peak (reached by a negative sample in the middle).
std::vector<float> BlockWithPeak(float peak, int32_t frames = 256)
{
    std::vector<float> block(frames);
    for (int32_t i = 0; i < frames; ++i)
        block[i] = peak * 0.5f * std::sin(float(i));
    block[frames / 2] = -peak;
    return block;
}

TEST(PeakMeter, StartsIdleAndEmpty)
{
    PeakMeter meter;
    EXPECT_TRUE(meter.IsIdle());
    EXPECT_EQ(meter.GetPeak(), 0.0f);
    EXPECT_EQ(meter.GetPosition(), 0);
    for (int32_t i = 0; i < PeakMeter::HistoryLength; ++i)
        EXPECT_EQ(meter.GetHistory(i), 0.0f);
    EXPECT_EQ(meter.ReadLevel(), 0.0f);
}

// The level read after each block trails the blocks by the latency in
// 1024-frame blocks, at least one; the ring wraps after 32 blocks.
TEST(PeakMeter, ReportedPeakTrailsTheInputByTheLatencyInBlocks)
{
    // A latency of 32 blocks or more wraps around the ring.
    struct Case {
        int32_t delayFrames, blocksBack;
    } cases[] = {{0, 1}, {1023, 1}, {1024, 1}, {2048, 2}, {3000, 2}, {31 * 1024, 31}, {40 * 1024, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delayFrames);
        PeakMeter meter;
        std::vector<float> peaks;
        for (int32_t block = 0; block < 80; ++block) {
            float peak = 0.01f + 0.012f * float((block * 7) % 80);
            peaks.push_back(peak);
            auto samples = BlockWithPeak(peak);
            meter.Process(samples.data(), int32_t(samples.size()), c.delayFrames, 1.0f, true);
            EXPECT_FALSE(meter.IsIdle());
            float expected = block >= c.blocksBack ? peaks[block - c.blocksBack] : 0.0f;
            ASSERT_FLOAT_EQ(meter.GetPeak(), expected) << "block " << block;
            meter.ReadLevel();
        }
    }
}

TEST(PeakMeter, PeakGathersUntilReadAndBlocksWithoutAdvanceShareOneEntry)
{
    PeakMeter meter;
    auto loud = BlockWithPeak(0.8f), quiet = BlockWithPeak(0.1f);
    // Two channels of one block: the second call closes the entry.
    meter.Process(quiet.data(), 256, 0, 1.0f, false);
    meter.Process(loud.data(), 256, 0, 0.5f, true);
    EXPECT_FLOAT_EQ(meter.GetHistory(0), 0.4f);
    EXPECT_EQ(meter.GetPosition(), 1);
    meter.Process(quiet.data(), 256, 0, 1.0f, true);
    meter.Process(quiet.data(), 256, 0, 1.0f, true);
    // Not read in between: the largest delayed peak stays.
    EXPECT_FLOAT_EQ(meter.GetPeak(), 0.4f);
    EXPECT_NEAR(meter.ReadLevel(), PeakMeter::DisplayLevel(0.4f), 0.0f);
    EXPECT_EQ(meter.GetPeak(), 0.0f);
}

// The block's entry is its largest |sample| × gain wherever it lies, at
// any length and alignment; a NaN sample is passed over.
TEST(PeakMeter, EntryTakesTheLargestMagnitudeAnywhereInTheBlock)
{
    std::vector<float> samples(1100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.001f * std::sin(float(i) * 0.37f);
    for (int32_t start : {0, 1, 3})
        for (int32_t count : {0, 1, 3, 4, 5, 255, 1024})
            for (int32_t at = 0; at < count; at += std::max(1, count / 7)) {
                std::vector<float> block(samples.begin() + start, samples.begin() + start + count);
                block[size_t(at)] = at % 2 ? -0.75f : 0.75f;
                if (count > 2)
                    block[size_t((at + 1) % count)] = std::nanf("");
                PeakMeter meter;
                meter.Process(block.data(), count, 0, 0.5f, false);
                ASSERT_EQ(meter.GetHistory(0), 0.375f) << start << " " << count << " " << at;
            }
    // The entry is raised from what it holds, never lowered.
    PeakMeter meter;
    std::vector<float> loud(40, 0.9f), quiet(40, 0.1f);
    meter.Process(loud.data(), 40, 0, 1.0f, false);
    meter.Process(quiet.data(), 40, 0, 1.0f, false);
    EXPECT_EQ(meter.GetHistory(0), 0.9f);
}

// The truncated series, as a double-precision reference.
double SeriesLevel(double v)
{
    double e = 0.0;
    while (v < 0.125) {
        v *= 2.0;
        e -= 1.0;
    }
    double x = v - 1.0, sum = 0.0, power = 1.0;
    for (int k = 1; k <= 8; ++k) {
        power *= x;
        sum += (k % 2 == 1 ? 1.0 : -1.0) * power / k;
    }
    return 1.0 + (e + sum / std::log(2.0)) / 9.0;
}

TEST(PeakMeter, DisplayLevelCoversNineOctaves)
{
    EXPECT_FLOAT_EQ(PeakMeter::DisplayLevel(1.0f), 1.0f + 1.0f / 9.0f);
    EXPECT_FLOAT_EQ(PeakMeter::DisplayLevel(1.7f), 1.0f + 1.0f / 9.0f);
    EXPECT_FLOAT_EQ(PeakMeter::DisplayLevel(0.99995f), 1.0f + 1.0f / 9.0f);
    EXPECT_NEAR(PeakMeter::DisplayLevel(0.5f), 0.889f, 0.0005f);
    EXPECT_NEAR(PeakMeter::DisplayLevel(0.125f), 0.695f, 0.0005f);
    EXPECT_NEAR(PeakMeter::DisplayLevel(1.0f / 512.0f), 0.028f, 0.0005f);
    EXPECT_EQ(PeakMeter::DisplayLevel(1.0f / 512.0f * 0.999f), 0.0f);
    EXPECT_EQ(PeakMeter::DisplayLevel(0.0f), 0.0f);

    for (float v = 1.0f / 512.0f; v < 0.9999f; v *= 1.037f) {
        ASSERT_NEAR(PeakMeter::DisplayLevel(v), SeriesLevel(v), 2e-6) << v;
        // Never far from the exact logarithm, and rising with the peak.
        ASSERT_NEAR(PeakMeter::DisplayLevel(v), 1.0 + std::log2(double(v)) / 9.0, 0.03) << v;
        ASSERT_LE(PeakMeter::DisplayLevel(v / 1.037f), PeakMeter::DisplayLevel(v)) << v;
    }
}

} // namespace
