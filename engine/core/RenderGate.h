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
    // The audio thread leaves the gate at the end of every render call, so
    // with no one waiting for the gate a leave must make no system call. The
    // library's own count of waiters cannot tell: it is shared with whatever
    // sleeps on an atomic keyed to the same slot of its table (another
    // engine's render helper, say), so the gate counts its own.
    //
    // No wake-up is lost: the store of 0 here and the count's increment and
    // the load of the word in AwaitFree are sequentially consistent, so they
    // fall in one total order with the load of the count below. If that load
    // comes before the waiter's increment, the store of 0 comes before the
    // waiter's load of the word, which reads 0 (or a later holder's 1, whose
    // own leave then answers for it) and the waiter does not sleep on this
    // holder. Otherwise the load sees the waiter counted and wakes it.
    void Leave()
    {
        owner_.store(std::thread::id(), std::memory_order_release);
        held_.store(0, std::memory_order_seq_cst);
        mutex_.unlock();
        if (waiters_.load(std::memory_order_seq_cst) != 0)
            held_.notify_all();
    }
    // Waits until no thread holds the gate; another thread may take it at
    // once afterwards. The wait never holds the gate itself, so a render
    // call that tries it as it comes free is not turned away into silence.
    void AwaitFree()
    {
        waiters_.fetch_add(1, std::memory_order_seq_cst);
        while (held_.load(std::memory_order_seq_cst) != 0)
            held_.wait(1, std::memory_order_acquire);
        waiters_.fetch_sub(1, std::memory_order_release);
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
    // waiter sleeps on.
    std::atomic<uint32_t> held_{0};
    // The threads in AwaitFree.
    std::atomic<uint32_t> waiters_{0};
};
