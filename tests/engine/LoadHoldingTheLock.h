#pragma once
// A load on a thread of its own that holds the load lock and asks the user a
// question before it changes what the editor shows: an editor's thread that
// waits for loads answers the question (with its default), one that does not
// leaves it open.
#include "engine/core/Engine.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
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

// A load on another thread that replaces the instrument at an address the
// editor shows: its change, then a load counted in the address's slot.
// Held, it holds the lock from Start's return until the editor's thread
// waits for it; else it is wholly over by Start's return.
class ReplacingLoad {
public:
    ReplacingLoad(Engine& engine, int32_t address, bool held) : engine_(engine), address_(address), held_(held) {}

    void Start(std::function<void()> change)
    {
        auto replace = [this, change = std::move(change)] {
            change();
            engine_.rack.GetSlot(address_ / InstrumentRack::ProgramCount)->CountLoad();
        };
        if (held_) {
            load_.emplace(engine_, std::move(replace));
            return;
        }
        std::thread([&] {
            std::lock_guard<std::recursive_mutex> loading(engine_.loadMutex);
            replace();
        }).join();
    }
    // Ends a held load (see LoadHoldingTheLock::End).
    void End()
    {
        if (load_)
            load_->End();
        load_.reset();
    }

private:
    Engine& engine_;
    const int32_t address_;
    const bool held_;
    std::optional<LoadHoldingTheLock> load_;
};
