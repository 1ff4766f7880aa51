/*
 * Starts, waits for and closes native threads on behalf of Thread objects. ThreadHandle::Start
 * passes EntryPoint to the native layer, and EntryPoint calls the object's Run. A handle is either
 * a native one, which is joined and released, or the calling thread's pseudo handle, for which
 * both steps are skipped.
 */
#include "gp/src/Common/Thread.h"

#include "gp/src/Common/Event.h"
#include "platform/os/Thread.h"

#include <iterator>

namespace OV::GP {

ThreadPriority& ThreadPriority::Set(int level)
{
    // The levels are not in rising order: 1 gives PriorityHighest, 2 gives PriorityLowest, and 3
    // and 4 both give PriorityTimeCritical. A level outside 0 to 8 gives PriorityNormal.
    static constexpr int byLevel[] = {
        PriorityNormal,       PriorityHighest,      PriorityLowest,
        PriorityTimeCritical, PriorityTimeCritical, PriorityIdle,
        PriorityBelowNormal,  PriorityBelowNormal,  PriorityNormal,
    };
    value = level >= 0 && level < int(std::size(byLevel)) ? byLevel[level] : PriorityNormal;
    return *this;
}

int ThreadHandle::Start(Thread* thread, int windowsPriority, std::size_t stackSize, bool staySuspended)
{
    os::Thread* native = os::Thread::Create(&Thread::EntryPoint, thread, stackSize);
    if (!native)
        return 0;
    // Handle and id are stored while the thread is still held, so Run finds them set.
    handle_ = native;
    id_ = native->Id();
    native->SetPriority(windowsPriority);
    // Once resumed, an auto-deleting thread may already have destroyed the object this handle is
    // part of, so no member is touched after this.
    if (!staySuspended)
        native->Resume();
    return 1;
}

void ThreadHandle::Resume()
{
    if (handle_ && handle_ != os::Thread::CurrentPseudo())
        handle_->Resume();
}

uint32_t ThreadHandle::AttachToCurrentThread()
{
    handle_ = os::Thread::CurrentPseudo();
    id_ = os::CurrentThreadId();
    return id_;
}

bool ThreadHandle::Equals(const ThreadHandle& other) const
{
    if (!handle_ || !other.handle_)
        return !handle_ && !other.handle_;
    // Ids are compared because a pseudo handle and a native handle can stand for the same thread.
    return id_ == other.id_;
}

os::Thread* ThreadHandle::GetNativeHandle() const
{
    if (handle_ == os::Thread::CurrentPseudo())
        return os::CurrentThreadId() == id_ ? handle_ : nullptr;
    return handle_;
}

void ThreadHandle::SetPriority(int windowsPriority)
{
    if (os::Thread* native = GetNativeHandle())
        native->SetPriority(windowsPriority);
}

// A thread that ended is also joined: once a wait answers, none of the
// thread's code runs any more.
int ThreadHandle::Wait()
{
    if (!handle_ || !WaitForHandle(handle_, -1))
        return -1;
    if (handle_ != os::Thread::CurrentPseudo())
        handle_->Join();
    return 0;
}

int ThreadHandle::WaitFor(int milliseconds)
{
    int ended = WaitForHandle(handle_, milliseconds);
    // Joined only after it ended, so a timeout never turns into an unlimited wait.
    if (ended && handle_ != os::Thread::CurrentPseudo())
        handle_->Join();
    return ended;
}

bool ThreadHandle::CloseNative()
{
    if (!handle_)
        return false;
    if (handle_ != os::Thread::CurrentPseudo())
        handle_->Release();
    return true;
}

void ThreadHandle::Close()
{
    if (!handle_)
        return;
    CloseNative();
    handle_ = nullptr;
    id_ = 0;
}

void ThreadHandle::Adopt(os::Thread* handle, uint32_t id)
{
    handle_ = handle;
    id_ = id;
}

unsigned Thread::EntryPoint(void* object)
{
    auto* thread = static_cast<Thread*>(object);
    if (!thread)
        return unsigned(-1);
    thread->Run();
    if (thread->autoDelete) {
        // CloseNative leaves the old pointer in place, so Adopt clears it before the object goes.
        // autoDelete is read after Run, which may therefore still set it.
        thread->handle.CloseNative();
        thread->handle.Adopt(nullptr, 0);
        delete thread;
    }
    return 0;
}

} // namespace OV::GP
