#pragma once
// The high-resolution timer.

#include <cstdint>

namespace OV::GP {

class PerformanceTimer {
public:
    void Reset() { start = stop = 0; }
    int64_t Start();
    int64_t Stop();

    int64_t start = 0;
    int64_t stop = 0;
};

// Low 32 bits of stop minus low 32 bits of start (modular).
uint32_t ElapsedTicks(int64_t start, int64_t stop);
// Low 32 bits of the counter's ticks per second.
uint32_t GetCounterFrequency();

} // namespace OV::GP
