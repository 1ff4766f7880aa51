#pragma once
// Whatever receives events of the window layer: the application, every
// window front object and, through them, the widget library. An event is a
// code (EventCodes.h) and a pointer to its record; it is delivered
// synchronously on the GUI thread, and the answer says whether it was
// handled (true stops further routing).

#include <cstdint>

namespace OV::UIA {

class TimerEntry;

class EventTarget {
public:
    EventTarget() = default;
    EventTarget(const EventTarget&) = delete;
    EventTarget& operator=(const EventTarget&) = delete;
    // A drag that still names the target forgets it.
    virtual ~EventTarget();

    // What senders call; the base passes the event to OnEvent.
    virtual bool HandleEvent(int32_t code, void* data);
    // What subclasses override; the base handles nothing.
    virtual bool OnEvent(int32_t code, void* data);

    // A timer whose ticks (event 2) come to this target; interval 0 is the
    // application's tick. Null while no application is registered.
    TimerEntry* StartTimer(int32_t interval, int32_t priority);
    // Stops one of this target's timers; another target's entry, or null,
    // is ignored.
    void StopTimer(TimerEntry* entry);
};

// The wheel delta of one notch.
constexpr int32_t GetWheelDelta() { return 120; }

} // namespace OV::UIA
