#include "tests/support/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace {

thread_local bool counting = false;
thread_local long locks = 0;

} // namespace

void CountLocks(bool on) { counting = on; }

long LockCount() { return locks; }

// Every mutex of the program (std::mutex and the base library's critical
// sections alike) is locked through here, and handed on to what would have
// locked it: a sanitizer's interceptor where the runtime has one, so that
// the thread sanitizer still sees every lock, else the C library's lock.
// The interceptor is looked up by its own name: a runtime linked into the
// program (clang's) defines the lock there too, and the next definition
// after the program is then the C library's, past the sanitizer.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    using Lock = int (*)(pthread_mutex_t*);
    static std::atomic<Lock> real{nullptr};
    Lock lock = real.load(std::memory_order_acquire);
    if (lock == nullptr) {
        lock = reinterpret_cast<Lock>(dlsym(RTLD_DEFAULT, "__interceptor_pthread_mutex_lock"));
        if (lock == nullptr)
            lock = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        real.store(lock, std::memory_order_release);
    }
    if (counting)
        ++locks;
    return lock(mutex);
}
