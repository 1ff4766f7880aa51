#pragma once
// The one periodic timer of the window system behind the application's
// timer service: while it runs, every tick of the native connection reaches
// WindowLayerTimerProc and so the application's OnTick.

#include <cstdint>

namespace OV::UIA {

class Application;

class TimerDriver {
public:
    explicit TimerDriver(Application& application) : application_(application) {}
    TimerDriver(const TimerDriver&) = delete;
    TimerDriver& operator=(const TimerDriver&) = delete;

    // Starts the native timer at the application's tick when none runs; the
    // id stays 0 when there is no window system to ask.
    void Start();
    // Clears the id first, then stops the native timer.
    void Stop();
    // The native connection was replaced and its timer went with it: the
    // new connection (when there is one) runs the timer when `wanted`.
    void Rearm(bool wanted);
    // 0 while no native timer runs.
    uint32_t GetTimerId() const { return timerId_; }

private:
    Application& application_;
    uint32_t timerId_ = 0;
};

// The native timer's callback: ticks the registered application when `id`
// is its driver's running timer; other ids are ignored.
void WindowLayerTimerProc(uint32_t id);

} // namespace OV::UIA
