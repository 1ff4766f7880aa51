#pragma once
// Threads that wait for an answer, as a test sees them: whether a thread of
// this process sleeps, and a worker that runs one request and can be
// waited on until it sleeps on it.

#include "tests/support/WaitUntil.h"

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace ThreadTesting {

// Whether the thread sleeps in the kernel: for a thread that asked for
// something, that it waits for its answer (or for its turn).
inline bool Asleep(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text;
    std::getline(stat, text);
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// A thread that makes one request of another part of the program (an
// editor, say) and may sleep until it is answered.
class Worker {
public:
    explicit Worker(std::function<void()> request)
        : thread_([this, request = std::move(request)] {
              id_.store(gettid());
              request();
              done_.store(true);
          }),
          stdId_(thread_.get_id())
    {
    }
    ~Worker()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // Until the worker sleeps on its request (or is done): asleep at every
    // one of a run of looks, which a passing wait for an allocator's lock
    // is not.
    void WaitUntilAsleep() const
    {
        constexpr int Looks = 20;
        int asleep = 0;
        WaitUntil(
            [&] {
                asleep = id_.load() != 0 && Asleep(id_.load()) ? asleep + 1 : 0;
                return asleep >= Looks || done_.load();
            },
            "the worker never slept on its request");
    }
    bool Done() const { return done_.load(); }
    void Join() { thread_.join(); }
    std::thread::id Id() const { return stdId_; }

private:
    std::atomic<pid_t> id_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
    std::thread::id stdId_;
};

} // namespace ThreadTesting
