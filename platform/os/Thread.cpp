#include "platform/os/Thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace os {

uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

Thread::Thread(ThreadEntry entry, void* argument) : Waitable(true), entry_(entry), argument_(argument) {}

Thread* Thread::Create(ThreadEntry entry, void* argument, std::size_t stackSize)
{
    auto* thread = new Thread(entry, argument);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stackSize, PTHREAD_STACK_MIN));
    thread->AddRef(); // the running thread's own reference
    pthread_t native;
    int failed = pthread_create(&native, &attributes, &Thread::Trampoline, thread);
    pthread_attr_destroy(&attributes);
    if (failed) {
        thread->Release();
        thread->Release();
        return nullptr;
    }
    thread->idKnown_.Wait(-1);
    return thread;
}

Thread* Thread::OpenCurrent()
{
    auto* thread = new Thread(nullptr, nullptr);
    thread->id_ = CurrentThreadId();
    return thread;
}

Thread* Thread::CurrentPseudo()
{
    // Intentionally immortal: it holds one reference nobody releases.
    static Thread* pseudo = new Thread(nullptr, nullptr);
    return pseudo;
}

void* Thread::Trampoline(void* self)
{
    auto* thread = static_cast<Thread*>(self);
    thread->id_ = CurrentThreadId();
    thread->idKnown_.Set();
    thread->released_.Wait(-1);
    thread->entry_(thread->argument_);
    thread->Signal();
    thread->Release();
    return nullptr;
}

void Thread::Resume() { released_.Set(); }

void Thread::SetPriority(int windowsPriority)
{
    // Windows priorities from idle (-15) to time-critical (15) as nice values.
    int nice = windowsPriority >= 15 ? -20 : windowsPriority <= -15 ? 19 : -windowsPriority * 5;
    uint32_t target = this == CurrentPseudo() ? CurrentThreadId() : id_.load();
    if (target != 0)
        ::setpriority(PRIO_PROCESS, target, nice);
}

} // namespace os
