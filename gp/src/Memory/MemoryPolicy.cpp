/*
 * Holds the process-wide memory switches as atomics and delivers memory messages to the sink, or
 * to a message box when none is set. A heap operation collects its messages in a
 * PendingMemoryMessages under its lock and calls Show once the lock is released.
 */
#include "gp/src/Memory/MemoryPolicy.h"

#include "gp/src/Common/MessageBox.h"

#include <atomic>

namespace {

std::atomic<bool> lockingEnabled{false};
std::atomic<bool> lowMemoryWarningPending{true};
std::atomic<MemoryMessageSink*> messageSink{nullptr};

// Each message with its icon (OV::GP::MessageIcon), for the box and for the
// message sink alike.
struct MessageText {
    const char* text;
    int icon;
};

// Indexed by the value of MemoryMessage, so the order must match that enum.
constexpr MessageText messageTexts[] = {
    {"WARNING: memory is getting low.\nThis may cause dropouts or other artefacts!", OV::GP::IconInformation},
    {"PANIC: could not allocate enough memory.\nApplication is likely to become unstable", OV::GP::IconStop},
    {"ERROR: memory corruption!", OV::GP::IconStop},
};

} // namespace

void SetMemoryLocking(bool enabled) { lockingEnabled = enabled; }

bool IsMemoryLockingEnabled() { return lockingEnabled; }

void ArmLowMemoryWarning() { lowMemoryWarningPending = true; }

bool IsLowMemoryWarningPending() { return lowMemoryWarningPending; }

// Reading and clearing are one step: of several threads failing at once, one gets true until the
// warning is armed again.
bool TakeLowMemoryWarning() { return lowMemoryWarningPending.exchange(false); }

void SetMemoryMessageSink(MemoryMessageSink* sink) { messageSink = sink; }

MemoryMessageSink* GetMemoryMessageSink() { return messageSink; }

void ReportMemoryMessage(MemoryMessage message)
{
    const MessageText& entry = messageTexts[uint32_t(message)];
    // Loaded once, so the pointer tested is the pointer called.
    if (MemoryMessageSink* sink = messageSink)
        sink->ShowMessage(entry.text, entry.icon);
    else
        OV::GP::ShowMessageBox(entry.text, OV::GP::ButtonsOk, OV::GP::AnswerNoDefault, entry.icon);
}

void PendingMemoryMessages::Show()
{
    // One bit per table entry: kinds_ of 5 shows entries 0 and 2.
    for (uint32_t kind = 0; kind < sizeof messageTexts / sizeof messageTexts[0]; ++kind)
        if (kinds_ & (1u << kind))
            ReportMemoryMessage(MemoryMessage(kind));
    kinds_ = 0;
}
