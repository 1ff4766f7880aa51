#include "platform/os/Waitable.h"

#include <chrono>

namespace os {

Waitable::Waitable(bool manualReset, bool signalled) : manualReset_(manualReset), state_(signalled ? 1u : 0u) {}

void Waitable::AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }

void Waitable::Release()
{
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

namespace {

constexpr uint32_t SignalledBit = 1;
constexpr uint32_t Sleeper = 2;

} // namespace

bool Waitable::SignalWithoutSleeper()
{
    uint32_t state = state_.load();
    while (state < Sleeper)
        if (state_.compare_exchange_weak(state, state | SignalledBit))
            return true;
    return false;
}

// A sleeper looks at the word only under the lock, so it cannot see the
// signal and return (a released waiter may delete this object) before the
// notification is done; the caller holds the lock.
void Waitable::SignalSleepers()
{
    state_.fetch_or(SignalledBit);
    if (manualReset_)
        changed_.notify_all();
    else
        changed_.notify_one();
}

void Waitable::Signal()
{
    if (SignalWithoutSleeper())
        return;
    std::lock_guard lock(mutex_);
    SignalSleepers();
}

bool Waitable::TrySignal()
{
    if (SignalWithoutSleeper())
        return true;
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    SignalSleepers();
    return true;
}

void Waitable::Unsignal() { state_.fetch_and(~SignalledBit); }

bool Waitable::TakeSignal()
{
    uint32_t state = state_.load();
    if (manualReset_)
        return (state & SignalledBit) != 0;
    while ((state & SignalledBit) != 0)
        if (state_.compare_exchange_weak(state, state & ~SignalledBit))
            return true;
    return false;
}

bool Waitable::Wait(int milliseconds)
{
    if (TakeSignal())
        return true;
    if (milliseconds == 0)
        return false;
    std::unique_lock lock(mutex_);
    // Counted before the word is looked at again: a signal that saw no
    // sleeper was set before this count, and the look below finds it.
    state_.fetch_add(Sleeper);
    auto taken = [this] { return TakeSignal(); };
    bool result = true;
    if (milliseconds < 0)
        changed_.wait(lock, taken);
    else
        result = changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), taken);
    state_.fetch_sub(Sleeper);
    return result;
}

} // namespace os
