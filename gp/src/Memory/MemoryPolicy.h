#pragma once
// The process-wide memory policy: whether blocks may be locked in RAM, the
// one-time low-memory warning, and where the memory layer's three messages
// go. Every field may be read and written from any thread.

#include <cstdint>

void SetMemoryLocking(bool enabled);
bool IsMemoryLockingEnabled();

// Arms the low-memory warning so that it can be shown once more (at start-up
// and whenever a patch file load begins).
void ArmLowMemoryWarning();
bool IsLowMemoryWarningPending();
// Answers whether the warning was armed, and disarms it.
bool TakeLowMemoryWarning();

enum class MemoryMessage : uint32_t {
    LowMemory,       // a block could not be locked in RAM
    ChunkRefused,    // a heap could not get a new chunk
    Corruption,      // a block header was found broken
};

// Takes the memory messages while a progress window is open, so that they
// appear inside it instead of in a box of their own. The GUI frame's
// progress reporter implements it.
class MemoryMessageSink {
public:
    virtual void ShowMessage(const char* text, int iconCode) = 0;

protected:
    ~MemoryMessageSink() = default;
};

void SetMemoryMessageSink(MemoryMessageSink* sink);
MemoryMessageSink* GetMemoryMessageSink();

// Shows the message through the sink, or else in a message box with an OK
// button.
void ReportMemoryMessage(MemoryMessage message);

// Messages met while a heap's lock is held, shown once the lock is left so
// that no box waits for the user with the heap locked. Each kind is shown
// once per operation.
class PendingMemoryMessages {
public:
    void Add(MemoryMessage message) { kinds_ |= 1u << uint32_t(message); }
    void Show();

private:
    uint32_t kinds_ = 0;
};
