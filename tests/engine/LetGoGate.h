#pragma once
// Where an editor's call from another thread stands while the editor's own
// thread lets it go and destroys it, kept outside the editor so that it
// outlives it: the call waits until the engine has let the editor go, then
// gives the destruction a grace to come, and notes on leaving whether the
// editor is already gone (a call that outlives its editor).

#include "engine/core/Engine.h"
#include "tests/engine/ParameterJobRig.h"
#include "tests/support/HangCeiling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

class LetGoGate {
public:
    void Enter()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            entered_ = true;
        }
        changed_.notify_all();
    }
    // A detach that does not wait for the call destroys the editor within
    // the grace; one that waits never does.
    void HoldUntilLetGo(Engine& engine)
    {
        ASSERT_TRUE(PollUntil([&] { return engine.GetAttachedGui() == nullptr; }));
        std::unique_lock<std::mutex> guard(mutex_);
        changed_.wait_for(guard, DestructionGrace, [this] { return destroyed_; });
    }
    void Leave()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        destroyedWhileInside_ = destroyedWhileInside_ || destroyed_;
        left_ = true;
    }
    void NoteDestroyed()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            destroyed_ = true;
        }
        changed_.notify_all();
    }
    bool WaitUntilEntered()
    {
        std::unique_lock<std::mutex> guard(mutex_);
        return changed_.wait_for(guard, HangCeiling, [this] { return entered_; });
    }
    bool Left()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return left_;
    }
    bool DestroyedWhileInside()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return destroyedWhileInside_;
    }

private:
    static constexpr std::chrono::milliseconds DestructionGrace{300};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false, left_ = false, destroyed_ = false, destroyedWhileInside_ = false;
};
