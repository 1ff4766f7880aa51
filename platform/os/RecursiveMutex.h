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
    void Unlock() { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
};

} // namespace os
