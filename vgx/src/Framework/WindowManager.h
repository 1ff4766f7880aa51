#pragma once
// The form manager of a window: it owns the window's back buffer, stacks
// its shown forms in one column, paints their dirty areas into the buffer
// on every tick of the window's timer and invalidates what it painted in
// the native window, sizes the window to its forms, keeps the window's
// keyboard focus and key receiver, and shows one control at a time (a
// popup menu) in an overlay form drawn over all forms. Its host is the
// window class that shows it; without a host window every window
// operation is skipped.

#include "uia/src/graphics/Image.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/FormManager.h"

#include <cstdint>
#include <optional>
#include <string>

namespace OV::UIA {
class GraphicsContext;
class WindowBase;
} // namespace OV::UIA

namespace OV::VGX {

class ManagerContainer;

// A form's dirty region with more rectangles than this is painted as its
// bounding rectangle.
constexpr uint32_t DefaultMaxUpdateRects = 200;

class WindowManager : public FormManager {
public:
    WindowManager();
    // The back buffer and the overlay go first, then the forms.
    ~WindowManager() override;

    bool HandleEvent(int32_t code, void* data) override;
    bool OnEvent(int32_t code, void* data) override;
    void OnFormsChanged(Form* form) override { Update(form); }
    void OnControlEnabledChanged(Control* control) override { OnControlStateChanged(control); }
    void OnControlVisibilityChanged(Control* control) override { OnControlStateChanged(control); }
    void RequestKeyboardFocus(Control* control, Form* form, bool focus) override;
    bool SetKeyReceiver(Control* control, bool receive) override;
    bool SetCaptureForm(Form* form) override;
    bool ReleaseCaptureForm() override;
    void SetCursorForm(Form* form, OV::UIA::CursorHandle cursor) override;
    void ResetCursorForm() override;
    void DropKeyReceiver() override;
    void OnControlLeaving(Control* control) override;
    // One column: each shown form directly below the previous shown one,
    // left edges at 0; from the form on (all with null) they are moved and
    // marked wholly dirty.
    void Relayout(Form* form) override;
    void OnTimerTick(void* data) override;
    // The overlay form is not placed: the base leaves its coordinates as
    // they are, its origin being the manager's.
    bool FormRectToScreen(const Form* form, OV::UIA::Rect& rect) override;
    bool FormRectToWindow(const Form* form, OV::UIA::Rect& rect) override;
    bool FormPointToScreen(const Form* form, OV::UIA::Point& point) override;
    bool FormPointToWindow(const Form* form, OV::UIA::Point& point) override;
    ResourceContainer* GetResourceContainer() override;

    // After the window class presented the back buffer; the base does
    // nothing.
    virtual void OnPainted(OV::UIA::GraphicsContext& context);
    virtual bool ShowOverlayControl(Control* control);
    // The control leaves the overlay without being deleted.
    virtual bool HideOverlayControl();
    // A popup menu offers its placement here; it stays as it is.
    virtual void AdjustPopupPlacement(const OV::UIA::Rect& bounds, OV::UIA::Point& position, OV::UIA::Size& size);
    // A single resizable form follows the window's client size.
    virtual void ResizeToWindow(OV::UIA::Size size, bool created);
    // Hints are off in every window of the program.
    virtual void ShowHint(OV::UIA::Point position, const std::string& text, bool delayed);
    virtual void HideHint();
    virtual bool IsHintShown() const { return false; }

    void SetHost(ManagerContainer* host) { host_ = host; }
    ManagerContainer* GetHost() const { return host_; }
    // The host's window, or null.
    OV::UIA::WindowBase* GetHostWindow() const;
    // Paints the dirty areas (partial) or everything of the shown forms,
    // then the overlay over what changed; false while placements change.
    bool Paint(OV::UIA::Image& image, bool partial);
    // Fits the back buffer (and, with autoSizeWindow, the window) to the
    // forms; true when the window was sized.
    bool Update(Form* form);
    // With a size at least the extent each way the buffer takes it at once.
    bool SetFixedBufferSize(bool fixed, std::optional<OV::UIA::Size> size = std::nullopt);
    bool SetBackBufferSize(bool fixed, std::optional<OV::UIA::Size> size = std::nullopt)
    {
        return SetFixedBufferSize(fixed, size);
    }
    bool ShowOverlay(Control* control) { return ShowOverlayControl(control); }
    bool HideOverlay() { return HideOverlayControl(); }
    void SetFocusControl(Control* control, Form* form);
    void KillFocusControl();
    void OnControlStateChanged(Control* control);
    void RaiseUpdateDepth() { ++updateDepth_; }
    void LowerUpdateDepth() { --updateDepth_; }

    OV::UIA::Image& GetBackBuffer() { return backBuffer_; }
    Form& GetOverlay() { return overlay_; }
    Control* GetFocusControl() const { return focusControl_; }
    Form* GetFocusForm() const { return focusForm_; }
    Control* GetKeyReceiver() const { return keyReceiver_; }

    bool autoSizeWindow = true;
    uint32_t maxUpdateRects = DefaultMaxUpdateRects;

private:
    // Events of the native window that the manager answers itself;
    // nullopt for those that go on to the forms.
    std::optional<bool> OnWindowEvent(int32_t code, void* data);
    // With autoSizeWindow: a window whose client size differs from the
    // extent makes the forms follow it, and everything is painted again.
    void FollowWindowSize(bool created);
    // The one placed form, or null.
    Form* SingleForm() const { return GetCount() == 1 ? GetForm(0) : nullptr; }

    bool fixedBufferSize_ = false;
    ManagerContainer* host_ = nullptr;
    OV::UIA::Image backBuffer_;
    bool updating_ = false;
    Form* focusForm_ = nullptr;
    Control* focusControl_ = nullptr;
    Control* keyReceiver_ = nullptr;
    Form overlay_;
    int32_t overlayControlId_ = 0;
};

} // namespace OV::VGX
