#include "platform/os/Counter.h"

#include <ctime>

namespace os {

int64_t CounterNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * CounterFrequency + now.tv_nsec / 100;
}

} // namespace os
