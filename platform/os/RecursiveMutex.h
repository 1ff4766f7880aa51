#pragma once
// The platform's critical section: a recursive mutex that is initialised and
// destroyed explicitly, so that a record reused for a new lock is a new lock
// to the system (and to ThreadSanitizer). It knows which thread holds it, so
// that a thread can tell whether it holds it itself.

#include <pthread.h>

#include <atomic>
#include <thread>

namespace os {

class RecursiveMutex {
public:
    void Init();
    void Destroy();
    void Lock()
    {
        pthread_mutex_lock(&mutex_);
        Took();
    }
    // Takes the mutex when it is free or already held by the caller.
    bool TryLock()
    {
        if (pthread_mutex_trylock(&mutex_) != 0)
            return false;
        Took();
        return true;
    }
    void Unlock()
    {
        if (--depth_ == 0)
            owner_.store(std::thread::id(), std::memory_order_relaxed);
        pthread_mutex_unlock(&mutex_);
    }
    // The holder writes its own id and clears it before it lets go, so the
    // caller reads its own id exactly while it holds the mutex.
    bool IsHeldByCaller() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    // Only the holder counts its levels.
    void Took()
    {
        if (depth_++ == 0)
            owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }

    pthread_mutex_t mutex_;
    int depth_ = 0;
    std::atomic<std::thread::id> owner_{};
};

} // namespace os
