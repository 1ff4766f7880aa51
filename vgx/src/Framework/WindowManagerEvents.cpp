// How the window manager answers its window's events and the forms'
// requests for the keyboard focus, the key receiver, the mouse capture,
// the cursor and conversions to the window and the screen.
#include "vgx/src/Framework/WindowManager.h"

#include "uia/src/windows/Application.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Detail/ControlEvents.h"

namespace OV::VGX {

namespace {

// One range test serves both kinds, which relies on the key codes lying after the mouse codes.
bool IsMouseOrKey(int32_t code) { return code >= OV::UIA::FirstMouseEvent && code <= OV::UIA::LastKeyEvent; }

bool IsKey(int32_t code) { return code >= OV::UIA::FirstKeyEvent && code <= OV::UIA::LastKeyEvent; }

} // namespace

// The overlay comes before everything else: while it is shown, a mouse or key event it handles
// goes no further, and what it leaves continues to OnEvent and the forms.
bool WindowManager::HandleEvent(int32_t code, void* data)
{
    // Every route below reads the event's record.
    if (IsMouseOrKey(code) && data == nullptr)
        return false;
    if (overlay_.IsShown()) {
        if (IsMouseOrKey(code) && overlay_.HandleEvent(code, data))
            return true;
        // The overlay is told under the code that controls know, and the event still goes on to
        // OnEvent, so that a form holding the capture hears of it too.
        if (code == OV::UIA::EventCaptureLost)
            overlay_.HandleEvent(EventCaptureCancelled, nullptr);
    }
    return OnEvent(code, data);
}

bool WindowManager::OnEvent(int32_t code, void* data)
{
    // The key receiver is asked before any form; a key it does not handle takes the usual way.
    if (IsKey(code) && keyReceiver_ != nullptr && keyReceiver_->HandleEvent(code, data))
        return true;
    if (code >= OV::UIA::FirstWindowEvent) {
        // An answer of false ends the event here just as true does; only nullopt lets it go on to
        // the forms.
        if (std::optional<bool> answer = OnWindowEvent(code, data))
            return *answer;
    }
    // The wheel is offered straight to the overlay's control, without regard to the pointer's
    // position. Looking the control up by id copes with one that has already left.
    if (code == OV::UIA::EventMouseWheel && overlay_.IsShown()) {
        Control* control = overlay_.FindControl(overlayControlId_);
        if (control != nullptr && control->HandleEvent(code, data))
            return true;
    }
    // Button events with any action but 2 count as a press. The record can be read because
    // HandleEvent has turned away mouse events without one.
    bool pressed = code == OV::UIA::EventMouseButton && static_cast<OV::UIA::MouseButtonEvent*>(data)->action != 2;
    bool handled = FormManager::OnEvent(code, data);
    // A click elsewhere ends key input.
    if (pressed && !handled && keyReceiver_ != nullptr) {
        keyReceiver_->HandleEvent(EventKeyFocusTaken, nullptr);
        DropKeyReceiver();
    }
    return handled;
}

std::optional<bool> WindowManager::OnWindowEvent(int32_t code, void* data)
{
    switch (code) {
    case OV::UIA::EventWindowCreated:
    case OV::UIA::EventWindowResized:
        FollowWindowSize(code == OV::UIA::EventWindowCreated);
        // After the forms have followed the new size, a single form also hears of the event
        // itself.
        [[fallthrough]];
    case OV::UIA::EventWindowDestroying:
    case OV::UIA::EventWindowPaint:
    case OV::UIA::EventWindowRaised:
    case OV::UIA::EventWindowActivated:
    case OV::UIA::EventWindowDeactivated:
        if (Form* form = SingleForm())
            form->HandleEvent(code, data);
        // False whatever the form answered: Window::OnEvent joins this with its own result, so a
        // paint it presented still counts as handled.
        return false;
    case OV::UIA::EventCaptureLost:
        FormManager::OnEvent(EventCaptureCancelled, nullptr);
        return true;
    case OV::UIA::EventFocusLost:
        // Only key input ends here; focusControl_ and focusForm_ are not cleared.
        if (keyReceiver_ != nullptr) {
            keyReceiver_->HandleEvent(EventKeyFocusTaken, nullptr);
            DropKeyReceiver();
        }
        return true;
    case OV::UIA::EventSizeLimits: {
        Form* form = SingleForm();
        // Without a single resizable form the query is left untouched, and false tells the window
        // that nothing was filled in.
        if (form == nullptr || !form->IsResizable())
            return false;
        auto* query = static_cast<OV::UIA::SizeLimitsQuery*>(data);
        query->flags |= 1;
        query->minWidth = form->GetMinimumSize().width;
        query->minHeight = form->GetMinimumSize().height;
        return true;
    }
    case OV::UIA::EventZoomSize: {
        Form* form = SingleForm();
        if (form == nullptr || !form->IsResizable())
            return false;
        auto* query = static_cast<OV::UIA::ZoomSizeQuery*>(data);
        query->width = form->GetDefaultSize().width;
        query->height = form->GetDefaultSize().height;
        return true;
    }
    default:
        // Codes from EventCloseQuery to 1000999 without a case of their own go to a single form
        // and stop here; any other code returns nullopt and takes the usual way.
        if (code >= OV::UIA::EventCloseQuery && code <= 1000999) {
            if (Form* form = SingleForm())
                form->HandleEvent(code, data);
            return false;
        }
        return std::nullopt;
    }
}

void WindowManager::FollowWindowSize(bool created)
{
    OV::UIA::WindowBase* window = GetHostWindow();
    if (!autoSizeWindow || window == nullptr)
        return;
    OV::UIA::Size client;
    window->GetSize(client, true);
    // An empty client area counts as one unit each way, so that no form is sized to nothing: 0 by
    // 240 becomes 1 by 240.
    client = {std::max(client.width, 1), std::max(client.height, 1)};
    if (client == GetExtent())
        return;
    // The counterpart of the switch in Update: resizing a form may report a change and lead there,
    // and with this off Update fits the buffer but leaves the window's size alone.
    autoSizeWindow = false;
    ResizeToWindow(client, created);
    // Paints everything, since a new window size can uncover parts that no form has marked dirty.
    Paint(backBuffer_, false);
    autoSizeWindow = true;
}

void WindowManager::RequestKeyboardFocus(Control* control, Form* form, bool focus)
{
    if (focus)
        SetFocusControl(control, form);
    else
        KillFocusControl();
}

void WindowManager::SetFocusControl(Control* control, Form* form)
{
    // Asking again for the control that has the focus sends no event and keeps the key receiver;
    // the control is only marked focused once more.
    if (control == focusControl_) {
        if (control != nullptr)
            control->SetFocused(true);
        return;
    }
    FocusMovedEvent moved{nullptr};
    // Sent while focusControl_ still names the old control. The key receiver is dropped next, so
    // that keys do not go on to a control that has lost the focus.
    HandleEvent(EventFocusMoved, &moved);
    DropKeyReceiver();
    if (OV::UIA::WindowBase* window = GetHostWindow())
        window->SetFocus();
    focusControl_ = control;
    focusForm_ = form;
    // Comes after both members are set, so that a control which calls back from here finds itself
    // recorded as the focus.
    if (control != nullptr)
        control->SetFocused(true);
}

void WindowManager::KillFocusControl()
{
    // With no focus control nothing is announced and the key receiver stays.
    if (focusControl_ != nullptr) {
        FocusMovedEvent moved{nullptr};
        HandleEvent(EventFocusMoved, &moved);
        DropKeyReceiver();
    }
    focusControl_ = nullptr;
    focusForm_ = nullptr;
}

void WindowManager::OnControlStateChanged(Control* control)
{
    // The null test matters when nothing has the focus, because a null control would then equal
    // focusControl_.
    if (control == focusControl_ && control != nullptr && !(control->IsVisible() && control->IsEnabled()))
        KillFocusControl();
}

bool WindowManager::SetKeyReceiver(Control* control, bool receive)
{
    OV::UIA::WindowBase* window = GetHostWindow();
    OV::UIA::Application* application = OV::UIA::GetApplication();
    if (receive) {
        // Recorded before the focus moves to the window, so that events raised by the move already
        // find the new receiver.
        keyReceiver_ = control;
        if (window != nullptr)
            window->SetFocus();
        if (application != nullptr && !application->HasKeyboardFocus())
            application->SetKeyboardFocus(true);
    } else {
        // Ends key input for whichever control is the receiver; the one passed in is not compared.
        keyReceiver_ = nullptr;
        if (window != nullptr)
            window->ReleaseFocus();
        if (application != nullptr)
            application->SetKeyboardFocus(false);
    }
    return true;
}

void WindowManager::DropKeyReceiver()
{
    // Kept in a local because OnFocusLost may call back and change keyReceiver_.
    Control* receiver = keyReceiver_;
    if (receiver == nullptr)
        return;
    receiver->OnFocusLost();
    // A different receiver chosen during the call stays; only the old one is cleared.
    if (keyReceiver_ == receiver)
        keyReceiver_ = nullptr;
}

// Keeps the manager from holding pointers to a control on its way out. The key receiver is let go
// before the focus, as the two may be the same control.
void WindowManager::OnControlLeaving(Control* control)
{
    // Null would match the empty members below.
    if (control == nullptr)
        return;
    if (control == keyReceiver_)
        DropKeyReceiver();
    // Its focus-lost answer may have made it the receiver again.
    if (control == keyReceiver_)
        keyReceiver_ = nullptr;
    if (control == focusControl_)
        KillFocusControl();
}

bool WindowManager::SetCaptureForm(Form* form)
{
    // The base decides first; the window takes the mouse only when the form's capture was
    // accepted, and ReleaseCaptureForm keeps the same order.
    if (!FormManager::SetCaptureForm(form))
        return false;
    if (OV::UIA::WindowBase* window = GetHostWindow())
        window->CaptureMouse();
    return true;
}

bool WindowManager::ReleaseCaptureForm()
{
    if (!FormManager::ReleaseCaptureForm())
        return false;
    if (OV::UIA::WindowBase* window = GetHostWindow())
        window->ReleaseMouse();
    return true;
}

void WindowManager::SetCursorForm(Form* form, OV::UIA::CursorHandle cursor)
{
    FormManager::SetCursorForm(form, cursor);
    if (OV::UIA::WindowBase* window = GetHostWindow())
        window->SetCursor(cursor);
}

void WindowManager::ResetCursorForm()
{
    FormManager::ResetCursorForm();
    OV::UIA::WindowBase* window = GetHostWindow();
    // Unlike setting the cursor, the reset needs a living native window, as it can be asked for
    // before one is created or after it has gone.
    if (window != nullptr && window->GetHandle() != 0)
        window->ResetCursor();
}

bool WindowManager::FormRectToScreen(const Form* form, OV::UIA::Rect& rect)
{
    FormRectToManager(form, rect);
    if (OV::UIA::WindowBase* window = GetHostWindow())
        window->ClientToScreenRect(rect);
    return true;
}

// The manager's origin is that of the window's client area, so the manager's coordinates are
// already the window's.
bool WindowManager::FormRectToWindow(const Form* form, OV::UIA::Rect& rect)
{
    FormRectToManager(form, rect);
    return true;
}

bool WindowManager::FormPointToScreen(const Form* form, OV::UIA::Point& point)
{
    // For a form at y = 100 the point 5, 20 becomes 5, 120; with the client area at 300, 200 on
    // the screen it ends as 305, 320. Without a host window it stays at 5, 120 and the answer is
    // still true.
    FormPointToManager(form, point);
    if (OV::UIA::WindowBase* window = GetHostWindow())
        window->ClientToScreen(point);
    return true;
}

bool WindowManager::FormPointToWindow(const Form* form, OV::UIA::Point& point)
{
    FormPointToManager(form, point);
    return true;
}

} // namespace OV::VGX
