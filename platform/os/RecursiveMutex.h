#pragma once
// The platform's critical section: a recursive mutex that is initialised and
// destroyed explicitly, so that a record reused for a new lock is a new lock
// to the system (and to ThreadSanitizer).

#include <pthread.h>

namespace os {

class RecursiveMutex {
public:
    void Init();
    void Destroy();
    void Lock() { pthread_mutex_lock(&mutex_); }
    // Takes the mutex when it is free or already held by the caller.
    bool TryLock() { return pthread_mutex_trylock(&mutex_) == 0; }
    void Unlock() { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
};

} // namespace os
