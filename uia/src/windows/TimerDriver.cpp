/*
 * Runs the connection's periodic timer at the application's tick and leads its callbacks back to
 * the application. The driver's id is the shared state: it is nonzero while the timer is armed,
 * and the callback ticks the application only when its own id matches.
 */
#include "uia/src/windows/TimerDriver.h"

#include "platform/window/Connection.h"
#include "uia/src/windows/Application.h"
#include "uia/src/windows/GuiEventEntry.h"
#include "uia/src/windows/NativeDisplay.h"

namespace OV::UIA {

namespace {

// The connection has one periodic timer; this is its id here.
constexpr uint32_t LayerTimerId = 1;

} // namespace

void TimerDriver::Start()
{
    if (timerId_ != 0)
        return;
    window::Connection* connection = GetNativeConnection();
    if (connection == nullptr)
        return;
    connection->SetTimer(application_.GetTick());
    timerId_ = LayerTimerId;
}

void TimerDriver::Stop()
{
    if (timerId_ == 0)
        return;
    // A callback that still comes after this fails the id check in WindowLayerTimerProc and is
    // dropped.
    timerId_ = 0;
    if (window::Connection* connection = FindNativeConnection())
        connection->SetTimer(0);
}

void TimerDriver::Rearm(bool wanted)
{
    // Forgotten first, so that when no timer is set below the id is 0 and a later Start can arm
    // one.
    timerId_ = 0;
    window::Connection* connection = FindNativeConnection();
    if (!wanted || connection == nullptr)
        return;
    connection->SetTimer(application_.GetTick());
    timerId_ = LayerTimerId;
}

void WindowLayerTimerProc(uint32_t id)
{
    HandleGuiEvent([&] {
        Application* application = GetApplication();
        // A stopped driver's id is 0 too, so without the separate test an id of 0 would match it
        // and tick.
        if (application != nullptr && id != 0 && application->GetTimerDriver().GetTimerId() == id)
            application->OnTick();
        return true;
    });
}

} // namespace OV::UIA
