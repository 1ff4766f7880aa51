// The start-up window of the main controller: shown, moved on and hidden
// by the engine's preparation through the GUI services.
#include "VantrelUI/frame/MainController.h"

#include "VantrelUI/frame/StartupWindow.h"

#include <memory>
#include <new>
#include <utility>

namespace {

constexpr const char* BuildDate = "May 30 2006";

} // namespace

void MainController::ShowStartupWindow(void* owner)
{
    HideStartupWindow();
    std::unique_ptr<StartupWindow> window(new (std::nothrow) StartupWindow());
    if (window == nullptr || !window->Open(static_cast<OV::UIA::WindowBase*>(owner)))
        return;
    startupWindow_ = std::move(window);
    startupWindow_->SetBuildDate(BuildDate);
}

void MainController::SetStartupProgress(int32_t percent, const char* text)
{
    if (startupWindow_ != nullptr)
        startupWindow_->SetProgress(percent, text);
}

void MainController::HideStartupWindow() { startupWindow_.reset(); }
