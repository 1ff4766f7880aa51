#include "platform/os/Counter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Both counters read as close together as the calls allow: of a few tries
// the one whose clock readings bracket the fast one most narrowly, so a
// preemption between the calls cannot skew the pair. On a loaded machine
// every one of a few tries may be preempted: tries go on until one is
// bracketed within 20 us, up to a ceiling only a machine that never lets
// the test run reaches.
struct CounterReadings {
    int64_t clock;
    int64_t fast;
};

CounterReadings ReadBothCounters()
{
    constexpr int64_t Narrow = 200;
    CounterReadings best{0, 0};
    int64_t narrowest = INT64_MAX;
    for (int i = 0; i < 8 || (narrowest > Narrow && i < 1'000'000); ++i) {
        int64_t before = os::CounterNow();
        int64_t fast = os::FastCounterNow();
        int64_t after = os::CounterNow();
        if (after - before < narrowest) {
            narrowest = after - before;
            best = {before + (after - before) / 2, fast};
        }
    }
    return best;
}

} // namespace

// The cheaper counter is the same clock: same epoch, same rate, whether it
// reads the time-stamp counter or falls back to the clock.
TEST(FastCounter, KeepsTheClocksEpochAndRate)
{
    os::CalibrateFastCounter();
    CounterReadings first = ReadBothCounters();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    CounterReadings second = ReadBothCounters();

    // Within 0.1 ms of the clock.
    CounterReadings r = ReadBothCounters();
    EXPECT_LT(std::llabs(r.fast - r.clock), 1000);
    int64_t clockElapsed = second.clock - first.clock;
    int64_t fastElapsed = second.fast - first.fast;
    EXPECT_GE(clockElapsed, 300'000);
    EXPECT_NEAR(double(fastElapsed), double(clockElapsed), 0.002 * double(clockElapsed) + 2000.0);
    EXPECT_EQ(os::CalibrateFastCounter(), os::CalibrateFastCounter());
}
