#pragma once
// Native threads: created held, released by Resume, waitable until they end.

#include "platform/os/Waitable.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace os {

using ThreadEntry = unsigned (*)(void* argument);

// The id of the calling thread (the kernel's thread id).
uint32_t CurrentThreadId();
// A number for the calling thread that no other thread of the process is
// ever given (never 0), unlike a thread id, which a thread started after
// another has ended may inherit: a thread kept as "the" thread of a role is
// never taken for a later one.
uint64_t CurrentThreadToken();

class Thread final : public Waitable {
public:
    // Starts a thread that waits, before it enters `entry`, until Resume is
    // called. Answers null when the system refuses the thread. The returned
    // handle holds one reference; the running thread holds its own.
    static Thread* Create(ThreadEntry entry, void* argument, std::size_t stackSize);

    // A handle of the calling thread, for threads this layer did not start.
    // It is never signalled: such a thread ends with the process.
    static Thread* OpenCurrent();

    // The handle that stands for "the calling thread" wherever it is used.
    // It is never deleted; AddRef and Release on it are harmless.
    static Thread* CurrentPseudo();

    void Resume();
    uint32_t Id() const { return id_; }
    // Waits until the thread has ended and is gone from the process, so
    // that none of its code runs any more (a library that started it may
    // then be unloaded). Nothing for the calling thread itself and for
    // handles of threads this layer did not start.
    void Join();

    // Best-effort: the system may refuse a priority (unprivileged processes
    // cannot raise theirs); a refusal is ignored.
    void SetPriority(int windowsPriority);

private:
    Thread(ThreadEntry entry, void* argument);
    // A thread nobody joined is joined now, or left to end by itself when
    // its own last reference goes.
    ~Thread() override;
    static void* Trampoline(void* self);

    ThreadEntry entry_;
    void* argument_;
    std::atomic<uint32_t> id_{0};
    Event released_{true};
    Event idKnown_{true};
    pthread_t native_{};
    bool started_ = false;
    std::mutex joinMutex_;
    bool joined_ = false;
};

} // namespace os
