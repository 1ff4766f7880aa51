#pragma once
// The program's signalling primitive: an auto- or manual-reset event behind
// one handle. The holder starts null and is created and destroyed explicitly.

namespace os {
class Waitable;
class Event;
} // namespace os

namespace OV::GP {

// Waits on any handle (event or thread). Negative milliseconds: no limit.
// Answers 1 when the handle was signalled, else 0 (also for a null handle).
int WaitForHandle(os::Waitable* handle, int milliseconds);

class Event {
public:
    // Unnamed and not signalled. Answers 1, or 0 when it cannot be created.
    int Create(bool manualReset);
    void Destroy();
    // Waits without limit; answers 0 when signalled (the system's wait result).
    int Wait();
    // Answers 1 when signalled in time, else 0. A wait of 0 ms on an
    // auto-reset event consumes a pending signal, which is how callers reset it.
    int WaitFor(int milliseconds);
    // Answers 1 on success.
    int Set();
    void Reset();
    bool IsCreated() const { return handle_ != nullptr; }

private:
    os::Event* handle_ = nullptr;
};

} // namespace OV::GP
