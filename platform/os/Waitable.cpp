#include "platform/os/Waitable.h"

#include <chrono>

namespace os {

Waitable::Waitable(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

void Waitable::AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }

void Waitable::Release()
{
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void Waitable::Signal()
{
    // Notified under the lock: a released waiter may drop the last reference
    // and delete this object as soon as it can run.
    std::lock_guard lock(mutex_);
    signalled_ = true;
    if (manualReset_)
        changed_.notify_all();
    else
        changed_.notify_one();
}

void Waitable::Unsignal()
{
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

bool Waitable::Wait(int milliseconds)
{
    std::unique_lock lock(mutex_);
    auto isSignalled = [this] { return signalled_; };
    if (milliseconds < 0)
        changed_.wait(lock, isSignalled);
    else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), isSignalled))
        return false;
    if (!manualReset_)
        signalled_ = false;
    return true;
}

} // namespace os
