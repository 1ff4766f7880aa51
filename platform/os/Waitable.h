#pragma once
// Kernel-style waitable objects (events and threads) behind one handle type.
// Handles are reference counted: duplicating a handle adds a reference and
// closing one drops it, so a thread that ends on its own never frees an object
// another thread still waits on.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace os {

class Waitable {
public:
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;

    void AddRef();
    // Drops one reference; the object is deleted with the last one.
    void Release();

    // Waits until the object is signalled or the time runs out; a negative
    // time waits without limit. Answers true when it was signalled; a
    // successful wait on an auto-reset object resets it.
    bool Wait(int milliseconds);

protected:
    explicit Waitable(bool manualReset, bool signalled = false);
    virtual ~Waitable() = default;

    void Signal();
    // As Signal, but never waits: false, with nothing changed, when a
    // sleeper must be woken and another thread holds the lock meanwhile.
    bool TrySignal();
    void Unsignal();

private:
    // Sets the signal when nobody sleeps, without the lock; false when a
    // sleeper must be woken.
    bool SignalWithoutSleeper();
    void SignalSleepers();
    // Takes the signal (an auto-reset object's only for this wait).
    bool TakeSignal();

    std::atomic<int> references_{1};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool manualReset_;
    // Bit 0: signalled; the other bits count the threads asleep in a wait
    // (in steps of 2). Signalling with nobody asleep changes the word alone
    // and takes no lock, so that an audio thread can signal.
    std::atomic<uint32_t> state_;
};

// An event that is either reset by the one wait it releases (auto-reset) or
// stays signalled until reset (manual reset). Created not signalled.
class Event final : public Waitable {
public:
    explicit Event(bool manualReset) : Waitable(manualReset) {}
    void Set() { Signal(); }
    bool TrySet() { return TrySignal(); }
    void Reset() { Unsignal(); }
};

} // namespace os
