#include "gp/src/Common/PerformanceTimer.h"

#include "platform/os/Counter.h"

#include <algorithm>

namespace OV::GP {

int64_t PerformanceTimer::Start() { return start = os::FastCounterNow(); }

// Never before the start, even on a thread moved to a processor whose
// counter lags.
int64_t PerformanceTimer::Stop() { return stop = std::max(os::FastCounterNow(), start); }

uint32_t ElapsedTicks(int64_t start, int64_t stop) { return uint32_t(stop) - uint32_t(start); }

uint32_t GetCounterFrequency() { return uint32_t(os::CounterFrequency); }

} // namespace OV::GP
