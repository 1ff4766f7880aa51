#pragma once
// Keeps apart the blocks that the audio thread and the substitute thread
// render, and the voice releases of suspensions. It knows which thread holds
// it, so that code running inside a block can tell that it need not (and
// must not) wait for it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class RenderGate {
public:
    void Enter()
    {
        mutex_.lock();
        Took();
    }
    bool TryEnter()
    {
        if (!mutex_.try_lock())
            return false;
        Took();
        return true;
    }
    void Leave()
    {
        owner_.store(std::thread::id(), std::memory_order_release);
        held_.store(0, std::memory_order_release);
        mutex_.unlock();
        held_.notify_all();
    }
    // Waits until no thread holds the gate; another thread may take it at
    // once afterwards. The wait never holds the gate itself, so a render
    // call that tries it as it comes free is not turned away into silence.
    void AwaitFree()
    {
        while (held_.load(std::memory_order_acquire) != 0)
            held_.wait(1, std::memory_order_acquire);
    }
    // Whether the thread holds the gate; never true for the empty id.
    bool IsHeldBy(std::thread::id thread) const
    {
        return thread != std::thread::id() && owner_.load(std::memory_order_acquire) == thread;
    }

private:
    void Took()
    {
        owner_.store(std::this_thread::get_id(), std::memory_order_release);
        held_.store(1, std::memory_order_release);
    }

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    // 1 while a thread holds the gate, written by its holder alone: what a
    // waiter sleeps on. With no one waiting, a leave's wake-up is one read
    // of the waiters' count.
    std::atomic<uint32_t> held_{0};
};
