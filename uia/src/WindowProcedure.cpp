// The table of native events of the layer's windows: each event the
// window system reports becomes the layer's event with its record, sent to
// the front window and, for keys and commands, on to the application.
// What the window system does by itself with an event nobody took (the
// default) happens outside the program, except the close keys.

#include "platform/os/Utf8.h"
#include "platform/os/Windows1252.h"
#include "platform/window/Connection.h"
#include "uia/src/windows/Application.h"
#include "uia/src/windows/FileDrops.h"
#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/Menu.h"
#include "uia/src/dialogs/NativeDialogPeer.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/NativeKeys.h"
#include "uia/src/windows/NativeWindowPeer.h"
#include "uia/src/windows/NestingScope.h"
#include "uia/src/windows/Window.h"

#include <algorithm>
#include <vector>

namespace OV::UIA {

namespace {

constexpr uint32_t VkF4 = VkF1 + 3;
constexpr uint32_t VkF10 = VkF1 + 9;

int32_t ButtonNumber(window::MouseButton button)
{
    switch (button) {
    case window::MouseButton::Left:
        return 1;
    case window::MouseButton::Right:
        return 2;
    case window::MouseButton::Middle:
        return 4;
    default:
        return 0;
    }
}

int32_t ButtonAction(window::EventKind kind)
{
    return kind == window::EventKind::ButtonDown ? 1 : kind == window::EventKind::ButtonUp ? 2 : 3;
}

bool IsButton(window::EventKind kind)
{
    return kind == window::EventKind::ButtonDown || kind == window::EventKind::ButtonUp ||
           kind == window::EventKind::DoubleClick;
}

} // namespace

void NoteActiveWindow(window::WindowId id)
{
    InputOwners& owners = GetInputOwners();
    owners.active = id;
    if (owners.applicationActive)
        return;
    owners.applicationActive = true;
    SendToApplication(EventApplicationActivated, nullptr);
}

void ForgetActiveWindow(window::WindowId id)
{
    InputOwners& owners = GetInputOwners();
    if (id == 0 || id != owners.active)
        return;
    owners.active = 0;
    // The focus went to another window of ours (a dialog, another
    // top-level window): the program's windows stay active.
    window::Connection* connection = FindNativeConnection();
    window::WindowId focus = connection != nullptr ? connection->GetFocus() : 0;
    if (focus != 0 && focus != id && FindBoundPeer(focus) != nullptr)
        return;
    if (!owners.applicationActive)
        return;
    owners.applicationActive = false;
    SendToApplication(EventApplicationDeactivated, nullptr);
}

void NativeWindowPeer::WindowProc(const window::Event& event)
{
    switch (event.kind) {
    case window::EventKind::Paint:
        Paint(event);
        return;
    case window::EventKind::CloseRequest:
        CloseRequested();
        return;
    case window::EventKind::Configure:
        ReportResize({event.area.Width(), event.area.Height()});
        return;
    case window::EventKind::StateChange:
        if (window::Connection* connection = Connection()) {
            window::Rect geometry = connection->GetGeometry(handle_);
            ReportResize({geometry.Width(), geometry.Height()});
        }
        return;
    case window::EventKind::FocusGained:
    case window::EventKind::FocusLost:
        FocusChange(event.kind == window::EventKind::FocusGained);
        return;
    case window::EventKind::ButtonDown:
    case window::EventKind::ButtonUp:
    case window::EventKind::DoubleClick:
        MouseButton(event);
        return;
    case window::EventKind::Motion: {
        MouseMoveEvent move{event.x, event.y, uint32_t(GetModifiers())};
        DispatchEvent(EventMouseMove, &move, false);
        return;
    }
    case window::EventKind::Wheel: {
        // Sideways turns have no event of their own.
        if (event.horizontal)
            return;
        MouseWheelEvent wheel{event.x, event.y, uint32_t(GetModifiers()), event.wheelDelta};
        DispatchEvent(EventMouseWheel, &wheel, false);
        return;
    }
    case window::EventKind::KeyDown:
        KeyPress(event);
        return;
    case window::EventKind::KeyUp:
        KeyRelease(event);
        return;
    case window::EventKind::Drop:
        DeliverFileDrop(front_, event);
        return;
    default:
        NativeWindowPeerBase::WindowProc(event);
        return;
    }
}

// A window coming back from minimized is told so even at the size it had,
// as is a change between normal and maximized; a minimized window is told
// nothing.
void NativeWindowPeer::ReportResize(const Size& size)
{
    window::Connection* connection = Connection();
    if (connection == nullptr)
        return;
    window::WindowState state = connection->GetState(handle_);
    if (state == window::WindowState::Minimized) {
        reportedState_ = state;
        return;
    }
    if (size == reportedSize_ && state == reportedState_)
        return;
    reportedSize_ = size;
    reportedState_ = state;
    ResizedEvent resized{state == window::WindowState::Maximized ? 1 : 0};
    DispatchEvent(EventWindowResized, &resized, false);
    // What the window holds may bound its size differently now.
    if (handle_ != 0 && !IsChild())
        AskSizeLimits();
}

// One paint cycle: the window's graphics context is bound to the window
// with the area to draw as its paint record while the front draws.
void NativeWindowPeer::Paint(const window::Event& event)
{
    window::Connection* connection = Connection();
    if (connection == nullptr)
        return;
    Rect area{event.area.left, event.area.top, event.area.right, event.area.bottom};
    // The server keeps no background of the window: the area shows the
    // window's colour wherever the front leaves it.
    if (background_ && !area.IsEmpty()) {
        std::vector<uint32_t> fill(size_t(area.Width()) * size_t(area.Height()), 0xFF000000u | *background_);
        connection->Present(handle_, fill.data(), area.Width(), {0, 0, area.Width(), area.Height()}, area.left,
                            area.top);
    }
    context_.Begin(*connection, handle_);
    context_.SetPaintRecord(&area);
    PaintEvent paint{&context_};
    DispatchEvent(EventWindowPaint, &paint, false);
    context_.End();
}

GraphicsContext* NativeWindowPeer::GetGraphicsContext()
{
    window::Connection* connection = Connection();
    if (connection == nullptr)
        return nullptr;
    context_.Begin(*connection, handle_);
    return &context_;
}

void NativeWindowPeer::ReleaseGraphicsContext(GraphicsContext* context)
{
    if (context == &context_)
        context_.End();
}

void NativeWindowPeer::AttachHandle(window::WindowId handle)
{
    if (handle != handle_)
        context_.End();
    NativeWindowPeerBase::AttachHandle(handle);
}

void NativeWindowPeer::CloseRequested()
{
    PermissionQuery query{1};
    DispatchEvent(EventCloseQuery, &query, false);
    // A handler may have closed the window itself.
    if (query.allowed != 0 && handle_ != 0)
        Destroy();
}

void NativeWindowPeer::FocusChange(bool gained)
{
    // Only a top-level window is activated; a child only gains and loses
    // the keyboard focus.
    if (IsChild()) {
        if (!gained)
            DispatchEvent(EventFocusLost, nullptr, false);
        return;
    }
    if (gained) {
        NoteActiveWindow(handle_);
        // A handler of the application's event may have closed the window.
        if (handle_ == 0)
            return;
        DispatchEvent(EventWindowActivated, nullptr, false);
        return;
    }
    window::WindowId self = handle_;
    DispatchEvent(EventWindowDeactivated, nullptr, false);
    ForgetActiveWindow(self);
    if (handle_ != 0)
        DispatchEvent(EventFocusLost, nullptr, false);
}

void NativeWindowPeer::MouseButton(const window::Event& event)
{
    int32_t button = ButtonNumber(event.button);
    if (button == 0)
        return;
    if (event.kind == window::EventKind::ButtonDown && event.button == window::MouseButton::Right)
        BringToTop();
    MouseButtonEvent record{event.x, event.y, uint32_t(GetModifiers()), button, ButtonAction(event.kind)};
    DispatchEvent(EventMouseButton, &record, false);
}

// Keys pressed with Alt held (without Ctrl: Ctrl and Alt together stand
// for AltGr), and F10, are system keys: a first press nobody takes becomes
// command 0 for the application. The text a key types follows as
// characters, except for system keys.
void NativeWindowPeer::KeyPress(const window::Event& event)
{
    uint32_t virtualKey = VirtualKeyOf(event);
    bool alt = (event.state & window::StateAlt) != 0 && (event.state & window::StateControl) == 0;
    bool system = alt || virtualKey == VkF10;
    bool firstPress = !event.repeat;
    window::WindowId self = handle_;
    int32_t physical = NoKey;
    // Alt itself, like every modifier key, has no key code: it is not taken.
    int32_t code = TranslateKeyEvent(event, &physical);
    bool handled = false;
    if (code != NoKey) {
        KeyEvent key{};
        key.keyCode = uint32_t(code);
        key.physicalKeyCode = uint32_t(physical);
        key.firstPress = firstPress ? 1 : 0;
        handled = DispatchEvent(EventKeyDown, &key, true);
        if (!handled && system && firstPress) {
            CommandEvent command{0};
            handled = DispatchEvent(EventCommand, &command, true);
        }
    }
    // A handler may have closed the window.
    if (handle_ != self)
        return;
    if (!handled)
        DefaultKeyPress(virtualKey, alt && firstPress);
    if (system || event.text.empty())
        return;
    std::string narrow = os::Utf16ToWindows1252(os::Utf8ToUtf16(event.text));
    for (char character : narrow) {
        if (handle_ != self)
            return;
        CharEvent typed{uint8_t(character)};
        DispatchEvent(EventCharTyped, &typed, true);
    }
}

void NativeWindowPeer::DefaultKeyPress(uint32_t virtualKey, bool altFirstPress)
{
    // Alt+F4 closes a window of the desktop as its frame's close button
    // does (a window manager that takes the keys itself never lets them
    // through).
    if (altFirstPress && virtualKey == VkF4 && !IsChild())
        CloseRequested();
    // A dialog hands its keyboard focus to a window inside it; an Escape
    // that window leaves is the dialog's, as if pressed on the dialog.
    if (virtualKey == VkEscape)
        CancelEnclosingDialog();
}

void NativeWindowPeer::CancelEnclosingDialog()
{
    for (window::WindowId up = parentHandle_; up != 0;) {
        NativeWindowPeerBase* peer = FindBoundPeer(up);
        if (peer == nullptr)
            return;
        if (auto* dialog = dynamic_cast<NativeDialogPeer*>(peer)) {
            dialog->Cancel();
            return;
        }
        up = peer->GetParentHandle();
    }
}

void NativeWindowPeer::KeyRelease(const window::Event& event)
{
    int32_t physical = NoKey;
    int32_t code = TranslateKeyEvent(event, &physical);
    if (code == NoKey)
        return;
    KeyUpEvent key{uint32_t(code), uint32_t(physical)};
    DispatchEvent(EventKeyUp, &key, true);
}

void NativeWindowPeer::AskSizeLimits()
{
    window::Connection* connection = Connection();
    if (connection == nullptr)
        return;
    SizeLimitsQuery query{};
    window::SizeLimits limits;
    if (DispatchEvent(EventSizeLimits, &query, false)) {
        if (query.flags & 1) {
            limits.minWidth = std::max(query.minWidth, 0);
            limits.minHeight = std::max(query.minHeight, 0);
        }
        if (query.flags & 2) {
            limits.maxWidth = std::max(query.maxWidth, 0);
            limits.maxHeight = std::max(query.maxHeight, 0);
        }
    }
    if (handle_ != 0)
        connection->SetSizeLimits(handle_, limits);
}

bool NativeWindowPeer::OpenMenu(const Menu& opened)
{
    // A handler may close the window: the peer goes after the opening.
    CallScope call(*this);
    NestingScope opening(menusOpening_);
    bool taken = RouteMenu(opened);
    // The outermost opening is over: no bar it walked is walked any more.
    if (menusOpening_ == 1)
        replacedMenuBars_.clear();
    return taken;
}

bool NativeWindowPeer::RouteMenu(const Menu& opened)
{
    Menu menu(opened.GetHandle());
    MenuEvent whole{-1, &menu};
    if (DispatchEvent(EventMenuOpening, &whole, true))
        return true;
    bool taken = true;
    for (int32_t position = 0; position < menu.GetItemCount(); ++position) {
        if (menu.GetItemKind(position) != int32_t(MenuItemKind::Command))
            continue;
        MenuEvent item{menu.GetItemId(position), &menu};
        taken = DispatchEvent(EventMenuItemUpdate, &item, true);
        if (!taken && item.id == ZoomWindowCommand) {
            menu.EnableCommand(ZoomWindowCommand, IsNormal());
            taken = true;
        }
    }
    return taken;
}

void RTASChildPeer::WindowProc(const window::Event& event)
{
    constexpr uint32_t held = window::StateControl | window::StateAlt;
    if (!IsButton(event.kind) || event.button != window::MouseButton::Right || (event.state & held) != held) {
        NativeWindowPeer::WindowProc(event);
        return;
    }
    WindowBase* parent = front_ != nullptr ? front_->GetParent() : nullptr;
    window::Connection* connection = Connection();
    if (parent == nullptr || parent->GetHandle() == 0 || connection == nullptr)
        return;
    Point at;
    GetPosition(at, true);
    window::Event moved = event;
    moved.x += at.x;
    moved.y += at.y;
    connection->ForwardButton(parent->GetHandle(), moved);
}

} // namespace OV::UIA
