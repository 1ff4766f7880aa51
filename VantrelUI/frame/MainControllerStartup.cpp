// The start-up window of the main controller: shown, moved on and hidden
// by the engine's preparation through the GUI services.
#include "VantrelUI/frame/MainController.h"

#include "VantrelUI/frame/StartupWindow.h"

#include <memory>
#include <new>
#include <utility>

namespace {

// The day this program was compiled, as the compiler writes it ("Mmm dd
// yyyy"); a reproducible build pins it through SOURCE_DATE_EPOCH.
constexpr const char* BuildDate = __DATE__;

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
