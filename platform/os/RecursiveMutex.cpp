/*
 * Sets up and tears down the pthread mutex behind the header's inline locking; Init must come
 * before the first Lock.
 */
#include "platform/os/RecursiveMutex.h"

namespace os {

void RecursiveMutex::Init()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void RecursiveMutex::Destroy() { pthread_mutex_destroy(&mutex_); }

} // namespace os
