#pragma once
// A load on a thread of its own that holds the load lock and asks the user a
// question before it changes what the editor shows: an editor's thread that
// waits for loads answers the question (with its default), one that does not
// leaves it open.
#include "engine/core/Engine.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

class LoadHoldingTheLock {
public:
    // Returns once the load holds the lock.
    LoadHoldingTheLock(Engine& engine, std::function<void()> change) : engine_(engine), change_(std::move(change))
    {
        WaitUntil([&] { return held_.load(); }, "the load never took the lock");
    }
    ~LoadHoldingTheLock()
    {
        if (loader_.joinable())
            End();
    }
    LoadHoldingTheLock(const LoadHoldingTheLock&) = delete;
    LoadHoldingTheLock& operator=(const LoadHoldingTheLock&) = delete;

    // A step that did not wait left the question open: this wait ends it.
    void End()
    {
        { std::unique_lock<std::recursive_mutex> after = engine_.LockLoads(); }
        loader_.join();
    }

private:
    Engine& engine_;
    const std::function<void()> change_;
    std::atomic<bool> held_{false};
    std::thread loader_{[this] {
        std::lock_guard<std::recursive_mutex> loading(engine_.loadMutex);
        held_ = true;
        // Open until the editor's thread waits for the load.
        engine_.AskYesNo("Go on?");
        change_();
    }};
};
