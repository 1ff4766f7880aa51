#pragma once
// A test's waits for what another thread does, on a condition. A condition
// that does not come before a hang's ceiling has passed ends the test
// program with the message, as a call that never returns does under
// ReturnsWithin: the threads the test waits on could not be joined, and a
// test that went on would hang the run instead.

#include "tests/support/HangCeiling.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

[[noreturn]] inline void EndHungTest(const char* never)
{
    std::fprintf(stderr, "FAILED: %s (nothing changed within %lld s)\n", never,
                 static_cast<long long>(HangCeiling.count()));
    std::fflush(stderr);
    std::abort();
}

// Looks again until the condition holds: after a yield, or after the pause
// where each look costs another thread something (a lock it needs). False
// once the ceiling has passed, for a test that can still end by itself.
template <class Condition> bool ComesBeforeHang(Condition condition, std::chrono::microseconds pause = {})
{
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > ceiling)
            return false;
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
        else
            std::this_thread::yield();
    }
    return true;
}

// The same, for a test that cannot end without the condition.
template <class Condition>
void WaitUntil(Condition condition, const char* never, std::chrono::microseconds pause = {})
{
    if (!ComesBeforeHang(condition, pause))
        EndHungTest(never);
}

// Sleeps on the condition variable, the guard held, until the condition
// holds.
template <class Condition>
void WaitNotified(std::condition_variable& changed, std::unique_lock<std::mutex>& guard, Condition condition,
                  const char* never)
{
    if (!changed.wait_for(guard, HangCeiling, condition))
        EndHungTest(never);
}

// Until the future's result is ready.
template <class Future> void WaitReady(const Future& future, const char* never)
{
    if (future.wait_for(HangCeiling) != std::future_status::ready)
        EndHungTest(never);
}
