#pragma once
// The one object per module that stands for the program as a GUI
// application: the last receiver of events no window handles, and the
// window layer's only clock, a timer service that gives every event target
// periodic timer events from one native timer ticking every 40 ms. The
// plug-in's application class derives from it and registers with the
// module object.

#include "uia/src/windows/EventTarget.h"
#include "uia/src/windows/TimerDriver.h"

#include <cstdint>
#include <memory>
#include <string>

namespace OV::UIA {

class Module;
class TimerEntry;

class Application : public EventTarget {
public:
    Application();
    // Deletes every timer entry; the native timer must have been stopped
    // by OnStop before.
    ~Application() override;

    // DispatchEvent, with exhausted memory reported ("Cannot process GUI
    // event!") as false.
    bool HandleEvent(int32_t code, void* data) override;
    // The base handles nothing.
    bool OnEvent(int32_t code, void* data) override;
    // When the application is registered; the base answers true.
    virtual bool OnStart();
    // When the application is unregistered, with the module's open result;
    // the base stops the native timer (the entries stay).
    virtual void OnStop(bool openResult);
    // Told before the module opens a document or address with the
    // desktop's program; waits tells whether the result is awaited. The
    // base does nothing.
    virtual void OnOpenUrl(const char* text, bool waits);
    // The base calls OnEvent.
    virtual bool DispatchEvent(int32_t code, void* data);

    // Null restores the empty name.
    void SetName(const char* name) { name_ = name != nullptr ? name : ""; }
    const std::string& GetName() const { return name_; }
    int32_t GetTick() const { return tick_; }
    Module* GetModule() const { return module_; }
    void SetModule(Module* module) { module_ = module; }
    // Kept by the widget library's window manager; the layer does not read
    // it.
    bool HasKeyboardFocus() const { return keyboardFocus_; }
    void SetKeyboardFocus(bool focus) { keyboardFocus_ = focus; }

    // A timer of `target`, inserted behind the entries of the same or a
    // higher priority; the first timer starts the native one, and so does
    // any later one while the native timer could not be started (no
    // window system yet).
    TimerEntry* AddTimer(EventTarget* target, int32_t interval, int32_t priority);
    // Deleted at once, or only flagged while it is being advanced; the
    // last one stops the native timer.
    void RemoveTimer(TimerEntry* entry);
    // Advances every timer by one tick, in list order, reading each link
    // after the handler ran so that what handlers stop or add is respected.
    void OnTick();

    // The layer's native connection was replaced: the native timer runs on
    // the new one while there are timers.
    void RearmTimer() { driver_->Rearm(first_ != nullptr); }

    TimerEntry* GetFirstTimer() const { return first_; }
    const TimerDriver& GetTimerDriver() const { return *driver_; }

private:
    std::unique_ptr<TimerDriver> driver_;
    Module* module_ = nullptr;
    std::string name_;
    // Milliseconds per timer tick.
    int32_t tick_ = 40;
    bool keyboardFocus_ = false;
    TimerEntry* first_ = nullptr;
    TimerEntry* last_ = nullptr;
};

// The application registered with the window layer's module, or null.
Application* GetApplication();

// An event for the application: false, and nothing sent, while none is
// registered.
bool SendToApplication(int32_t code, void* data);

} // namespace OV::UIA
