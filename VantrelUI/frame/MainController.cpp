#include "VantrelUI/frame/MainController.h"

#include <new>

MainController* CreateMainController()
{
    return new (std::nothrow) MainController();
}

MainController::MainController() : context_(this) {}

MainController::~MainController()
{
    destroying_.store(true);
    AnswerWaitingRequests();
}

bool MainController::SetKeyReceiver(OV::VGX::Control*, bool active)
{
    textEntryActive_ = active;
    return true;
}

bool MainController::ReleaseCaptureForm()
{
    return destroying_.load() || WindowManager::ReleaseCaptureForm();
}

void MainController::Relayout(OV::VGX::Form*) {}

bool MainController::OnEvent(int32_t code, void* data)
{
    return WindowManager::OnEvent(code, data);
}

bool MainController::Tick(int32_t code, void* data)
{
    PerformPendingRequests();
    return WindowManager::OnEvent(code, data);
}

void MainController::AttachEngine(Engine* engine) { context_.SetEngine(engine); }
void MainController::NotifyStateLoaded() {}
void MainController::ResetWarnings()
{
    latencyWarningShown_ = false;
    resetNotice = true;
}
void MainController::RefreshAll() {}
void MainController::OnEngineDetached() { AnswerWaitingRequests(); }
void MainController::SetBusy(bool busy) { context_.AdjustBusyCount(busy); }
void MainController::EndTextEditing(OV::VGX::Control*) {}
void MainController::UpdateLayout() {}
void MainController::ComputeContentSize() {}
void MainController::ResizeWindow(int32_t, int32_t) {}
void* MainController::GetNativeWindowHandle() const { return nullptr; }
OV::UIA::Rect MainController::GetWindowRect() const { return {}; }
void MainController::ShowHint(OV::UIA::Point, OV::UIA::Size, const char*) {}
void MainController::HideHint() {}
void MainController::Repaint(OV::UIA::Image& target, bool partial) { Paint(target, partial); }
