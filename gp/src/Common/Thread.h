#pragma once
// The base of every thread the program starts, with its priority record and
// its handle. Threads are created held, given their priority, then started.

#include <cstddef>
#include <cstdint>

namespace os {
class Thread;
} // namespace os

namespace OV::GP {

// Windows thread priorities the program's levels map to.
enum WindowsPriority : int {
    PriorityIdle = -15,
    PriorityLowest = -2,
    PriorityBelowNormal = -1,
    PriorityNormal = 0,
    PriorityHighest = 2,
    PriorityTimeCritical = 15,
};

// A Windows priority set from a program priority level 0..8.
struct ThreadPriority {
    ThreadPriority() = default;
    explicit ThreadPriority(int level) { Set(level); }
    ThreadPriority& Set(int level);

    int value = PriorityNormal;
};

class Thread;

// A thread handle and the thread's id; null and 0 when no thread is attached.
class ThreadHandle {
public:
    // Creates the thread held, sets its priority and releases it unless it
    // must stay suspended. Answers 1, or 0 when the thread cannot be created.
    int Start(Thread* thread, int windowsPriority, std::size_t stackSize, bool staySuspended);
    // Releases a thread started suspended.
    void Resume();
    // Stores the pseudo handle of the calling thread and its id.
    uint32_t AttachToCurrentThread();
    // Both set with equal ids, or both handles null.
    bool Equals(const ThreadHandle& other) const;
    // Null without a handle; the pseudo handle only on its own thread.
    os::Thread* GetNativeHandle() const;
    void SetPriority(int windowsPriority);
    // Waits without limit for the thread to end; answers 0 when it ended,
    // -1 without a handle.
    int Wait();
    // Answers 1 when the thread ended within the time, else 0.
    int WaitFor(int milliseconds);
    // Closes the handle but keeps handle and id; answers whether it closed.
    bool CloseNative();
    // Closes the handle and clears handle and id.
    void Close();

    os::Thread* Native() const { return handle_; }
    uint32_t Id() const { return id_; }
    // Takes over a handle (used for a duplicated handle of a running thread).
    void Adopt(os::Thread* handle, uint32_t id);

private:
    os::Thread* handle_ = nullptr;
    uint32_t id_ = 0;
};

class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Does not close the handle: a derived class that owns its thread does.
    virtual ~Thread() = default;
    virtual void Run() = 0;

    // The thread start routine: -1 for a null object, else 0 after Run.
    // An auto-deleting thread closes its handle and deletes itself.
    static unsigned EntryPoint(void* thread);

    uint32_t userWord = 0;
    ThreadPriority priority;
    ThreadHandle handle;
    bool autoDelete = false;
};

} // namespace OV::GP
