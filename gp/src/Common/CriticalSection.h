#pragma once
// The program's lock: a recursive critical section behind one pointer. The
// holder starts null and is created and destroyed explicitly by its owner;
// the records come from the library's record pool.

#include "platform/os/RecursiveMutex.h"

#include <cstdint>

namespace OV::GP {

struct CriticalSectionRecord {
    os::RecursiveMutex mutex;
    uint32_t initialised = 0;
};

class CriticalSection {
public:
    // Answers 1 when the lock exists or was created. Throws PoolExhausted
    // when the record pool is exhausted; the holder then stays null.
    int Create();
    void Destroy();
    void Enter() { record_->mutex.Lock(); }
    void Leave() { record_->mutex.Unlock(); }
    // Enters without waiting: false (and not entered) while another thread
    // holds the lock.
    bool TryEnter() { return record_->mutex.TryLock(); }
    // Whether the calling thread holds the lock.
    bool IsHeldByCaller() const { return record_->mutex.IsHeldByCaller(); }
    bool IsCreated() const { return record_ != nullptr; }

private:
    CriticalSectionRecord* record_ = nullptr;
};

// Holds a lock for the lifetime of a scope.
template <typename Lock>
class ScopedLock {
public:
    explicit ScopedLock(Lock& lock) : lock_(lock) { lock_.Enter(); }
    ~ScopedLock() { lock_.Leave(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Lock& lock_;
};

// The library's pool of lock records, set up by Init and released by Exit.
int InitCriticalSectionPool();
void ReleaseCriticalSectionPool();

} // namespace OV::GP
