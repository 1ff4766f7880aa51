#pragma once
// The monotonic high-resolution counter.

#include <cstdint>

namespace os {

// Ticks per second: 100-ns ticks, so that the low 32 bits of a difference
// stay meaningful for intervals of several minutes.
constexpr int64_t CounterFrequency = 10'000'000;

// CLOCK_MONOTONIC in ticks.
int64_t CounterNow();

// The same counter read from the processor's time-stamp counter, scaled to
// ticks, once CalibrateFastCounter has found an invariant one that is
// cheaper to read than the clock; CounterNow otherwise. Meant for short
// intervals measured on one thread (the load of an audio block): a thread
// moved between processors whose counters disagree may read a value below
// its previous one, so callers that subtract must not let the difference
// go negative.
int64_t FastCounterNow();

// Measures the time-stamp counter against CLOCK_MONOTONIC (a few
// milliseconds, once per process; later calls return the first answer).
// Call it before any thread reads FastCounterNow. True when FastCounterNow
// reads the time-stamp counter.
bool CalibrateFastCounter();

} // namespace os
