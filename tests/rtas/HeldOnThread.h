// Something an engine's other threads wait for, held on a thread of its own
// until it goes out of scope: the thread that renders then takes nothing an
// audio thread would not.
#pragma once

#include "engine/core/Engine.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class HeldOnThread {
public:
    HeldOnThread(std::function<void()> take, std::function<void()> give, const char* neverFree)
        : holder_([this, take, give] {
              take();
              std::unique_lock<std::mutex> guard(mutex_);
              held_ = true;
              changed_.notify_all();
              WaitNotified(changed_, guard, [this] { return released_; }, "the held lock was never let go");
              give();
          })
    {
        std::unique_lock<std::mutex> guard(mutex_);
        if (!changed_.wait_for(guard, HangCeiling, [this] { return held_; }))
            ADD_FAILURE() << neverFree;
    }
    virtual ~HeldOnThread()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        holder_.join();
    }
    HeldOnThread(const HeldOnThread&) = delete;
    HeldOnThread& operator=(const HeldOnThread&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    std::thread holder_;
};

// Keeps the parameter-job worker from carrying out a job, as a load on
// another thread does, by holding the lock the worker takes before any job.
class HeldWorker : public HeldOnThread {
public:
    explicit HeldWorker(Engine& engine)
        : HeldOnThread([&engine] { engine.loadMutex.lock(); }, [&engine] { engine.loadMutex.unlock(); },
                       "the worker's lock was never free")
    {
    }
};

// Holds the engine lock, as an editor, the worker or a configuration may.
class HeldEngineLock : public HeldOnThread {
public:
    explicit HeldEngineLock(Engine& engine)
        : HeldOnThread([&engine] { engine.lock.Enter(); }, [&engine] { engine.lock.Leave(); },
                       "the engine lock was never free")
    {
    }
};

// Holds the render gate, as the substitute does while it renders a block.
class HeldGate : public HeldOnThread {
public:
    explicit HeldGate(Engine& engine)
        : HeldOnThread([&engine] { engine.renderGate.Enter(); }, [&engine] { engine.renderGate.Leave(); },
                       "the render gate was never free")
    {
    }
};
