/*
 * Base behaviour of an event receiver: senders enter through HandleEvent, which forwards to the
 * overridable OnEvent, and timers are made and removed through the one registered application.
 */
#include "uia/src/windows/EventTarget.h"

#include "uia/src/windows/Application.h"
#include "uia/src/windows/DragDrop.h"
#include "uia/src/windows/TimerEntry.h"

namespace OV::UIA {

EventTarget::~EventTarget() { ForgetDragTarget(this); }

bool EventTarget::HandleEvent(int32_t code, void* data) { return OnEvent(code, data); }

bool EventTarget::OnEvent(int32_t, void*) { return false; }

TimerEntry* EventTarget::StartTimer(int32_t interval, int32_t priority)
{
    Application* application = GetApplication();
    if (application == nullptr)
        return nullptr;
    if (interval == 0)
        interval = application->GetTick();
    return application->AddTimer(this, interval, priority);
}

void EventTarget::StopTimer(TimerEntry* entry)
{
    Application* application = GetApplication();
    // A non-null entry is read before the application is tested, so it must still be alive even
    // when no application is registered.
    if (entry != nullptr && entry->GetTarget() == this && application != nullptr)
        application->RemoveTimer(entry);
}

} // namespace OV::UIA
