#include "platform/os/Counter.h"

#include <atomic>
#include <ctime>
#include <mutex>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace os {

namespace {

// Ticks = base + (stamp − stampBase) × scale / 2^64, published by the release
// store of fastCounterReady.
int64_t tickBase = 0;
uint64_t stampBase = 0;
uint64_t stampScale = 0;
std::atomic<bool> fastCounterReady{false};

int64_t ClockTicks(const timespec& t) { return int64_t(t.tv_sec) * CounterFrequency + t.tv_nsec / 100; }

#if defined(__x86_64__)

bool HasInvariantStampCounter()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000007u)
        return false;
    __cpuid(0x80000007u, a, b, c, d);
    return (d & (1u << 8)) != 0;
}

// One clock reading and the stamp counter read just before and after it;
// of a few tries the one with the narrowest bracket, its middle as the
// stamp that goes with the clock.
struct PairedReading {
    int64_t ticks;
    uint64_t stamp;
};

PairedReading ReadPair()
{
    PairedReading best{0, 0};
    uint64_t narrowest = UINT64_MAX;
    for (int i = 0; i < 8; ++i) {
        timespec t;
        uint64_t before = __rdtsc();
        clock_gettime(CLOCK_MONOTONIC, &t);
        uint64_t after = __rdtsc();
        if (after >= before && after - before < narrowest) {
            narrowest = after - before;
            best = {ClockTicks(t), before + (after - before) / 2};
        }
    }
    return best;
}

// The cost of the same number of reads of each source, in stamps.
bool StampCounterIsCheaper()
{
    constexpr int Reads = 2000;
    timespec t;
    uint64_t start = __rdtsc();
    for (int i = 0; i < Reads; ++i)
        clock_gettime(CLOCK_MONOTONIC, &t);
    uint64_t clockCost = __rdtsc() - start;
    start = __rdtsc();
    for (int i = 0; i < Reads; ++i)
        __rdtsc();
    uint64_t stampCost = __rdtsc() - start;
    return stampCost < clockCost;
}

bool Calibrate()
{
    if (!HasInvariantStampCounter() || !StampCounterIsCheaper())
        return false;
    PairedReading first = ReadPair();
    timespec pause{0, 5'000'000};
    while (nanosleep(&pause, &pause) != 0) {}
    PairedReading second = ReadPair();
    if (second.stamp <= first.stamp || second.ticks <= first.ticks)
        return false;
    // Ticks per stamp as a 0.64 fixed-point factor: below 1 while the stamp
    // counter runs faster than 10 MHz, which every invariant one does.
    unsigned __int128 stamps = second.stamp - first.stamp;
    unsigned __int128 ticks = uint64_t(second.ticks - first.ticks);
    if (ticks >= stamps)
        return false;
    stampScale = uint64_t((ticks << 64) / stamps);
    stampBase = second.stamp;
    tickBase = second.ticks;
    fastCounterReady.store(true, std::memory_order_release);
    return true;
}

#else

bool Calibrate() { return false; }

#endif

} // namespace

int64_t CounterNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return ClockTicks(now);
}

int64_t FastCounterNow()
{
#if defined(__x86_64__)
    if (fastCounterReady.load(std::memory_order_acquire)) {
        // Signed: another processor's counter may lag the calibrating one.
        __int128 elapsed = int64_t(__rdtsc() - stampBase);
        return tickBase + int64_t((elapsed * __int128(stampScale)) >> 64);
    }
#endif
    return CounterNow();
}

bool CalibrateFastCounter()
{
    static std::once_flag once;
    static bool calibrated = false;
    std::call_once(once, [] { calibrated = Calibrate(); });
    return calibrated;
}

} // namespace os
