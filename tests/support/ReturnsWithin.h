#pragma once
// Runs an action on a thread of its own and ends the test program when it
// has not returned before a hang's ceiling has passed: a call that would
// wait for ever must fail its test, not hang the whole run.

#include "tests/support/HangCeiling.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

inline void ReturnsWithin(std::function<void()> action)
{
    constexpr std::chrono::seconds limit = HangCeiling;
    std::packaged_task<void()> task(std::move(action));
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: the call did not return within %lld s\n", (long long)limit.count());
        std::fflush(stderr);
        std::abort();
    }
    thread.join();
}
