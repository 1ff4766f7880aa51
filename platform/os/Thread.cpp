#include "platform/os/Thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace os {

namespace {

// The calling thread's id, asked of the kernel once: the audio thread asks
// for it every block. A forked child's one thread has an id of its own, so
// the child forgets the id it inherited.
thread_local uint32_t cachedThreadId = 0;

// The calling thread's token, drawn once; 0 until then.
thread_local uint64_t cachedThreadToken = 0;
std::atomic<uint64_t> lastThreadToken{0};

void ForgetThreadIdInChild() { cachedThreadId = 0; }

const bool forkHandlerRegistered = ::pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild) == 0;

} // namespace

uint32_t CurrentThreadId()
{
    (void)forkHandlerRegistered;
    if (cachedThreadId == 0)
        cachedThreadId = static_cast<uint32_t>(::syscall(SYS_gettid));
    return cachedThreadId;
}

uint64_t CurrentThreadToken()
{
    if (cachedThreadToken == 0)
        cachedThreadToken = lastThreadToken.fetch_add(1, std::memory_order_relaxed) + 1;
    return cachedThreadToken;
}

Thread::Thread(ThreadEntry entry, void* argument) : Waitable(true), entry_(entry), argument_(argument) {}

Thread* Thread::Create(ThreadEntry entry, void* argument, std::size_t stackSize)
{
    auto* thread = new Thread(entry, argument);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stackSize, PTHREAD_STACK_MIN));
    thread->AddRef(); // the running thread's own reference
    int failed = pthread_create(&thread->native_, &attributes, &Thread::Trampoline, thread);
    pthread_attr_destroy(&attributes);
    if (failed) {
        thread->Release();
        thread->Release();
        return nullptr;
    }
    thread->started_ = true;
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
    // It holds one reference nobody releases, so it is never deleted; it is a
    // static object rather than a heap one so that a library unloaded from
    // the process leaves no memory behind.
    static Thread pseudo(nullptr, nullptr);
    return &pseudo;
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

void Thread::Join()
{
    if (!started_)
        return;
    std::lock_guard lock(joinMutex_);
    if (joined_ || pthread_equal(native_, pthread_self()))
        return;
    pthread_join(native_, nullptr);
    joined_ = true;
}

Thread::~Thread()
{
    if (!started_ || joined_)
        return;
    // The last reference goes on the thread itself when nobody waited for
    // it; otherwise the thread has already let go of its own reference and
    // is on its way out.
    if (pthread_equal(native_, pthread_self()))
        pthread_detach(native_);
    else
        pthread_join(native_, nullptr);
}

void Thread::SetPriority(int windowsPriority)
{
    // Windows priorities from idle (-15) to time-critical (15) as nice values.
    int nice = windowsPriority >= 15 ? -20 : windowsPriority <= -15 ? 19 : -windowsPriority * 5;
    uint32_t target = this == CurrentPseudo() ? CurrentThreadId() : id_.load();
    if (target != 0)
        ::setpriority(PRIO_PROCESS, target, nice);
}

} // namespace os
