/*
 * Keeps the application's timers in a doubly linked list, highest priority first, and walks it at
 * each tick. AddTimer starts the native driver and RemoveTimer stops it with the last entry. An
 * entry removed while it is being advanced is only marked, and OnTick deletes it once its handler
 * has returned. Events pass through HandleEvent, which guards DispatchEvent, to OnEvent.
 */
#include "uia/src/windows/Application.h"

#include "gp/src/Screen/CursorScope.h"
#include "uia/src/windows/GuiEventEntry.h"
#include "uia/src/windows/Module.h"
#include "uia/src/windows/TimerEntry.h"

namespace OV::UIA {

Application::Application() : driver_(std::make_unique<TimerDriver>(*this)) {}

Application::~Application()
{
    while (first_ != nullptr) {
        TimerEntry* next = first_->next_;
        delete first_;
        first_ = next;
    }
    last_ = nullptr;
}

bool Application::HandleEvent(int32_t code, void* data)
{
    return HandleGuiEvent([&] { return DispatchEvent(code, data); });
}

bool Application::OnEvent(int32_t, void*) { return false; }

bool Application::OnStart() { return true; }

void Application::OnOpenUrl(const char*, bool) {}

void Application::OnStop(bool)
{
    // With an empty list RemoveTimer has already stopped the driver, or it was never started.
    if (first_ != nullptr)
        driver_->Stop();
}

bool Application::DispatchEvent(int32_t code, void* data) { return OnEvent(code, data); }

TimerEntry* Application::AddTimer(EventTarget* target, int32_t interval, int32_t priority)
{
    bool wasEmpty = first_ == nullptr;
    auto* entry = new TimerEntry(target, interval, priority);
    TimerEntry* before = first_;
    // Stops at the first lower priority: a new 3 in the list 5, 3, 3, 1 goes before the 1, so
    // equal priorities run in the order they were added.
    while (before != nullptr && before->priority_ >= priority)
        before = before->next_;
    if (before == nullptr) {
        entry->previous_ = last_;
        (last_ != nullptr ? last_->next_ : first_) = entry;
        last_ = entry;
    } else {
        entry->next_ = before;
        entry->previous_ = before->previous_;
        (before->previous_ != nullptr ? before->previous_->next_ : first_) = entry;
        before->previous_ = entry;
    }
    if (wasEmpty || driver_->GetTimerId() == 0)
        driver_->Start();
    return entry;
}

void Application::RemoveTimer(TimerEntry* entry)
{
    // Deleting a busy entry here would leave OnTick reading the link of a freed one.
    if (entry->busy_ > 0) {
        entry->remove_ = true;
        return;
    }
    (entry->previous_ != nullptr ? entry->previous_->next_ : first_) = entry->next_;
    (entry->next_ != nullptr ? entry->next_->previous_ : last_) = entry->previous_;
    delete entry;
    if (first_ == nullptr)
        driver_->Stop();
}

void Application::OnTick()
{
    // A scope of another thread may have changed the process-wide cursor.
    ShowCurrentCursor();
    for (TimerEntry* entry = first_; entry != nullptr;) {
        entry->Advance(tick_);
        // Read after Advance, because the handler may have changed the list, but before
        // RemoveTimer, which deletes the entry.
        TimerEntry* next = entry->next_;
        if (entry->remove_)
            RemoveTimer(entry);
        entry = next;
    }
}

Application* GetApplication()
{
    Module* module = GetModule();
    return module != nullptr ? module->GetApplication() : nullptr;
}

bool SendToApplication(int32_t code, void* data)
{
    Application* application = GetApplication();
    return application != nullptr && application->HandleEvent(code, data);
}

} // namespace OV::UIA
