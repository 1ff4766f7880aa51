#pragma once
// Keeps apart the blocks that the audio thread and the substitute thread
// render, and the voice releases of suspensions. It knows which thread holds
// it, so that code running inside a block can tell that it need not (and
// must not) wait for it.

#include <atomic>
#include <mutex>
#include <thread>

class RenderGate {
public:
    void Enter()
    {
        mutex_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_release);
    }
    bool TryEnter()
    {
        if (!mutex_.try_lock())
            return false;
        owner_.store(std::this_thread::get_id(), std::memory_order_release);
        return true;
    }
    void Leave()
    {
        owner_.store(std::thread::id(), std::memory_order_release);
        mutex_.unlock();
    }
    // Waits until no thread holds the gate, holding it for no longer than
    // the wait's end: another thread may take it at once afterwards.
    void AwaitFree() { std::lock_guard<std::mutex> guard(mutex_); }
    // Whether the thread holds the gate; never true for the empty id.
    bool IsHeldBy(std::thread::id thread) const
    {
        return thread != std::thread::id() && owner_.load(std::memory_order_acquire) == thread;
    }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};
