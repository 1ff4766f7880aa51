#include "engine/kernels/HighResolutionCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(HighResolutionCounter, ScaleIsMillisecondsPerTick)
{
    EXPECT_NEAR(ClockScaleForFrequency(3579545.0), 0.000279365, 1e-9);
    EXPECT_EQ(ClockScaleForFrequency(0.0), 0.0);
    EXPECT_EQ(ClockScaleForFrequency(-1.0), 0.0);
}

TEST(HighResolutionCounter, MeasuresElapsedTimeInMilliseconds)
{
    ASSERT_GT(ClockScale, 0.0);
    // The system's monotonic clock around the readings bounds them from
    // above however long a loaded machine keeps the thread asleep.
    const auto outerStart = std::chrono::steady_clock::now();
    double start = ReadHighResolutionCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double elapsed = GetClockMilliseconds(ReadHighResolutionCounter() - start);
    const std::chrono::duration<double, std::milli> outer = std::chrono::steady_clock::now() - outerStart;
    EXPECT_GE(elapsed, 19.0);
    EXPECT_LE(elapsed, outer.count() * 1.01 + 0.1);
}

TEST(HighResolutionCounter, MillisecondsAreZeroWhileTheScaleIsUnset)
{
    double saved = ClockScale;
    ClockScale = 0.0;
    EXPECT_EQ(GetClockMilliseconds(123456.0), 0.0);
    ClockScale = saved;
}

TEST(HighResolutionCounter, SseFlagComesFromTheProcessorFeatureWord)
{
    // Every x86-64 processor has SSE; the start-up must have found it.
    EXPECT_TRUE(SseAvailable);
}

} // namespace
