#pragma once
// The monotonic high-resolution counter.

#include <cstdint>

namespace os {

// Ticks per second: 100-ns ticks, so that the low 32 bits of a difference
// stay meaningful for intervals of several minutes.
constexpr int64_t CounterFrequency = 10'000'000;

// CLOCK_MONOTONIC in ticks.
int64_t CounterNow();

} // namespace os
