#pragma once
// One running timer of the application's timer service. Entries are owned
// by the application and kept in its list by descending priority.

#include <cstdint>

namespace OV::UIA {

class EventTarget;

class TimerEntry {
public:
    TimerEntry(EventTarget* target, int32_t interval, int32_t priority)
        : interval_(interval), remaining_(interval), priority_(priority), target_(target)
    {
    }
    TimerEntry(const TimerEntry&) = delete;
    TimerEntry& operator=(const TimerEntry&) = delete;

    // One tick of `tick` milliseconds: when the interval is used up, the
    // remaining time is reloaded from it (lateness never accumulates) and the
    // target gets event 2, unless the timer is more than half a tick late
    // or was stopped.
    void Advance(int32_t tick);

    EventTarget* GetTarget() const { return target_; }
    int32_t GetInterval() const { return interval_; }
    int32_t GetPriority() const { return priority_; }
    // Advances in progress: a handler's nested loop can nest them.
    int32_t GetBusyCount() const { return busy_; }
    bool IsRemoveFlagged() const { return remove_; }

private:
    friend class Application;

    TimerEntry* previous_ = nullptr;
    TimerEntry* next_ = nullptr;
    int32_t interval_;
    int32_t remaining_;
    int32_t priority_;
    EventTarget* target_;
    int32_t busy_ = 0;
    // Stopped while busy: removed once no advance of it is in progress.
    bool remove_ = false;
};

} // namespace OV::UIA
