#pragma once
// An editor whose requests from other threads wait for its own thread, as
// its tick answers them, and which answers none: a request ends only when
// the engine lets the editor go or its thread waits for a load, with the
// defaults (no, abort loading). Its
// destructor waits, as the editor's does, until no request is counted in.
// A woken request touches the editor once more after giving a destruction
// that does not wait for it time to happen, so that an editor destroyed
// under a request is a use after free under the address sanitizer.

#include "engine/core/GuiServices.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class WaitingRequestEditor final : public GuiServices {
public:
    ~WaitingRequestEditor()
    {
        WaitUntil([this] { return RequestsInProgress() == 0; }, "the editor's requests never ended");
    }

    void OnEngineDetached() override
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            detached_ = true;
        }
        changed_.notify_all();
    }
    void SetWaitingForLoad(bool waiting) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            waitingForLoad_ += waiting ? 1 : -1;
        }
        changed_.notify_all();
    }
    bool AskYesNo(const char*) override
    {
        WaitForTheEditorsThread();
        return false;
    }
    SamplesMissingResult ShowSamplesMissing(const Path&, MissingSampleList&, bool) override
    {
        WaitForTheEditorsThread();
        return AbortLoading;
    }

    bool WaitUntilAsked()
    {
        std::unique_lock<std::mutex> guard(mutex_);
        return changed_.wait_for(guard, HangCeiling, [this] { return asked_ > 0; });
    }
    int32_t Asked()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return asked_;
    }
    // The waits for a load it was told of that have not ended.
    int32_t WaitingForLoad()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return waitingForLoad_;
    }

private:
    void WaitForTheEditorsThread()
    {
        {
            std::unique_lock<std::mutex> guard(mutex_);
            ++asked_;
            changed_.notify_all();
            WaitNotified(changed_, guard, [this] { return detached_ || waitingForLoad_ > 0; },
                         "the editor's thread never came to the request");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard<std::mutex> guard(mutex_);
        ++woken_;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool detached_ = false;
    int32_t waitingForLoad_ = 0;
    int32_t asked_ = 0;
    int32_t woken_ = 0;
};
