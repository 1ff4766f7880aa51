#pragma once
// The window shown while the sampler prepares itself: a floating window
// centred on the desktop's work area, with a window manager of its own
// over the start-up form (FRM 10004, whose sub-form control 1 holds FRM
// 10005) drawn from picture map 10000 and font map 10000. The sub-form
// shows the program's version, the build date, a status line and a meter
// that the owner moves as the preparation goes on.

#include "uia/src/windows/Window.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <cstdint>
#include <memory>

namespace OV::VGX {
class Form;
}

constexpr int32_t StartupForm = 10004;
constexpr int32_t StartupResourceMaps = 10000;
// Controls of the start-up form and of its content.
constexpr int32_t StartupContentControl = 1;
constexpr int32_t StartupMeterControl = 4;
constexpr int32_t StartupStatusControl = 5;
constexpr int32_t StartupVersionControl = 14;
constexpr int32_t StartupBuildDateControl = 17;

class StartupWindow {
public:
    StartupWindow() = default;
    StartupWindow(const StartupWindow&) = delete;
    StartupWindow& operator=(const StartupWindow&) = delete;
    ~StartupWindow() { Close(); }

    // Opens the resources, the window (owned by the owner, which may be
    // null) and the form, fills in the version, shows the window and
    // paints it; false, with nothing left open, when any of them fails.
    bool Open(OV::UIA::WindowBase* owner);
    // The status text, and the meter at the percentage of its maximum; the
    // window is painted at once.
    void SetProgress(int32_t percent, const char* text);
    void SetBuildDate(const char* text);
    // The window, its form and its resources go.
    void Close();

    // The sub-form of control 1 of the start-up form, or null.
    OV::VGX::Form* GetContent() const;
    OV::UIA::WindowBase* GetWindow() const { return window_.get(); }

private:
    // Paints what changed into the back buffer and shows it now.
    void Repaint();

    OV::VGX::ResourceContainer resources_;
    std::unique_ptr<OV::VGX::Window<OV::UIA::FloatingWindow>> window_;
    OV::VGX::Form* form_ = nullptr;
};
