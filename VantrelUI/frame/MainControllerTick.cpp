// The editor's 40 ms tick: the requests other threads left for the GUI
// thread, then, unless a job holds the busy count, the refresh for a state
// another thread loaded, the notifications, the engine's warnings, the
// widget library's timers and the engine's end of its display cycle.
#include "VantrelUI/frame/MainController.h"

#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/base/Preferences.h"
#include "engine/core/Engine.h"

namespace {

// Blocks below this many frames are too short for rendering on two
// processors.
constexpr int32_t EfficientBlockFrames = 192;

} // namespace

bool MainController::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick)
        return Tick(code, data);
    if (code == OV::UIA::EventWindowDestroying)
        StopTicking();
    return WindowManager::OnEvent(code, data);
}

bool MainController::Tick(int32_t code, void* data)
{
    if (!BeginTicking())
        return false;
    PerformPendingRequests();
    LoadQueuedSlotPictures();

    OV::GP::CriticalSection& busy = context_.GetBusyLock();
    busy.Enter();
    if (context_.GetBusyCount() > 0) {
        busy.Leave();
        return false;
    }
    // Posted after what the GUI thread posted meanwhile: the multi's
    // notification tells every view of the whole state.
    if (stateLoadedPending_.exchange(false))
        RefreshLoadedState();
    context_.DeliverPendingNotifications(true);
    Engine* engine = context_.GetEngine();
    if (engine == nullptr) {
        busy.Leave();
        return WindowManager::OnEvent(code, data);
    }
    ShowEngineWarnings(*engine);
    const bool handled = WindowManager::OnEvent(code, data);
    engine->EndGuiCycle();
    // The automation view shows the sources that moved during one tick.
    engine->ClearAutomationActivity();
    busy.Leave();
    return handled;
}

void MainController::ShowEngineWarnings(Engine& engine)
{
    if (GetPreferences().multiProcessorInEffect && !latencyWarningShown_) {
        const int32_t largest = engine.GetLargestProcessedBlock();
        if (largest > 0 && largest < EfficientBlockFrames) {
            latencyWarningShown_ = true;
            ShowMessageBox("latency is too low for efficient multiprocessor support!",
                           MessageButtonsOk | MessageIconExclamation, 0);
        }
    }
    // A failure reported while its box is open (a tick nested in the box's
    // loop) is dropped.
    if (engine.TakeDfdVoiceFailure() && !dfdWarningShowing_) {
        dfdWarningShowing_ = true;
        ShowMessageBox("not enough DFD memory! Could not start voice!", MessageButtonsOk | MessageIconStop, 0);
        dfdWarningShowing_ = false;
    }
}
