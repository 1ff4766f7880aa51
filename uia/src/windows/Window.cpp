/*
 * Implements the front windows as thin forwarders to a peer, and builds the peer that suits each
 * kind of window. Every Create turns its params into style bits, releases the old peer, stores a
 * new one in peer_ and only then makes the native window. AttachNative instead wraps a window that
 * exists already. Since peer_ can be null at any time outside these steps, each operation tests it
 * first.
 */
#include "uia/src/windows/Window.h"

#include "uia/src/windows/DragDrop.h"
#include "uia/src/windows/NativeWindowPeer.h"
#include "uia/src/windows/WindowPeer.h"

#include <utility>

namespace OV::UIA {

// The derived parts are already destroyed here, so the peer must be cut off from this object
// before its window goes.
WindowBase::~WindowBase() { ReleasePeer(); }

void WindowBase::ReleasePeer()
{
    // Emptied before anything is destroyed, so a nested call finds no peer and cannot release it
    // twice.
    WindowPeer* peer = std::exchange(peer_, nullptr);
    if (peer == nullptr)
        return;
    // Nothing more reaches this object; the peer goes with its native
    // window (later, when a call for it is still in progress). A window
    // somebody else made is only let go.
    peer->ForgetFront();
    // After true the peer belongs to its native window's end and may already be deleted, so it
    // must not be touched; after false nothing else would delete it.
    if (!peer->Destroy())
        delete peer;
}

void WindowBase::SetCursor(CursorHandle cursor)
{
    if (peer_ != nullptr)
        peer_->SetCursor(cursor);
}

void WindowBase::ResetCursor()
{
    if (peer_ != nullptr)
        peer_->ResetCursor();
}

window::WindowId WindowBase::GetHandle() const { return peer_ != nullptr ? peer_->GetHandle() : 0; }

// Unlike ReleasePeer, this leaves the front bound while the window goes. A front flagged with
// SetDeleteWithNativeWindow may be deleted during the call, so the caller must not use it
// afterwards.
bool WindowBase::Close() { return peer_ != nullptr && peer_->Destroy(); }

void WindowBase::Show(bool shown)
{
    if (peer_ != nullptr)
        peer_->Show(shown);
}

void WindowBase::Invalidate()
{
    if (peer_ != nullptr)
        peer_->InvalidateAll();
}

void WindowBase::InvalidateRect(const Rect& rect)
{
    if (peer_ != nullptr)
        peer_->InvalidateRect(rect);
}

void WindowBase::Update()
{
    if (peer_ != nullptr)
        peer_->Update();
}

void WindowBase::GetRect(Rect& rect, bool client) const
{
    if (peer_ != nullptr)
        peer_->GetRect(rect, client);
    else
        rect = Rect{};
}

void WindowBase::SetRect(const Rect& rect, bool client)
{
    if (peer_ != nullptr)
        peer_->SetRect(rect, client);
}

void WindowBase::GetPosition(Point& point, bool client) const
{
    if (peer_ != nullptr)
        peer_->GetPosition(point, client);
    else
        point = {-1, -1};
}

void WindowBase::SetPosition(const Point& point, bool client)
{
    if (peer_ != nullptr)
        peer_->SetPosition(point, client);
}

void WindowBase::GetSize(Size& size, bool client) const
{
    if (peer_ != nullptr)
        peer_->GetSize(size, client);
    else
        size = Size{};
}

void WindowBase::SetSize(const Size& size, bool client)
{
    if (peer_ != nullptr)
        peer_->SetSize(size, client);
}

void WindowBase::ClientToScreen(Point& point) const
{
    if (peer_ != nullptr)
        peer_->ClientToScreen(point);
}

void WindowBase::ClientToScreenRect(Rect& rect) const
{
    if (peer_ != nullptr)
        peer_->ClientToScreenRect(rect);
}

void WindowBase::CaptureMouse()
{
    if (peer_ != nullptr)
        peer_->CaptureMouse();
}

bool WindowBase::ReleaseMouse() { return peer_ != nullptr && peer_->ReleaseMouse(); }

void WindowBase::SetFocus()
{
    if (peer_ != nullptr)
        peer_->SetFocus();
}

bool WindowBase::ReleaseFocus() { return peer_ != nullptr && peer_->ReleaseFocus(); }

void WindowBase::AcceptDrops(DragFormat format)
{
    if (peer_ != nullptr)
        peer_->AcceptDrops(format);
}

void Window::Create(const WindowParams& params)
{
    // A framed popup with a system menu; a tool window unless resizable.
    uint32_t style = StylePopup | StyleClipChildren | StyleCaption | StyleSystemMenu;
    uint32_t exStyle = ExStyleToolWindow | ExStyleWindowEdge;
    bool resizable = (params.flags & WindowResizable) != 0;
    // Without other flags a fixed window gets style 0x82C80000 and extended style 0x180, a
    // resizable one 0x82CC0000 and 0.
    if (resizable) {
        style |= StyleThickFrame;
        exStyle = 0;
    }
    // StyleCaption (0x00C00000) contains StyleBorder (0x00800000), so this leaves 0x00400000 of it
    // and the full caption mask no longer matches.
    if (params.flags & WindowNoTitleBar)
        style &= ~StyleBorder;
    if (params.flags & WindowNoSystemMenu)
        style &= ~StyleSystemMenu;
    if (params.flags & WindowNoTitleBarNoSystemMenu)
        style &= ~(StyleCaption | StyleSystemMenu);
    if (params.flags & WindowAlwaysOnTop)
        exStyle |= ExStyleTopmost;
    // Assigned, not added: the tool window, edge and topmost bits chosen above are dropped, so
    // this test has to stay last.
    if (params.flags & WindowNeverActivated)
        exStyle = ExStyleNoActivate;
    ReleasePeer();
    auto* peer = new NativeWindowPeer(this);
    // Stored before the native window is made, so that handlers running during creation can
    // already use this object's operations.
    peer_ = peer;
    peer->CreateNative(params, WindowClassKind::Normal, style, exStyle, resizable);
}

// Create is not virtual: called through a Window pointer or reference, it is Window's version that
// runs and makes a top-level window even when a parent is named.
void ChildWindow::Create(const WindowParams& params)
{
    if (!(params.mask & ParamParent) || params.parent == nullptr) {
        Window::Create(params);
        return;
    }
    ReleasePeer();
    auto* peer = new NativeWindowPeer(this);
    peer_ = peer;
    peer->CreateNative(params, WindowClassKind::Normal, StyleChild | StyleVisible | StyleClipChildren, 0, false);
}

void RTASWindow::Create(const WindowParams& params)
{
    WindowParams copy = params;
    // Cleared in a copy, so the window is made without a background whatever the caller asked for,
    // and the caller's params stay as they were.
    copy.mask &= ~ParamBackground;
    ReleasePeer();
    auto* peer = new RTASChildPeer(this);
    peer_ = peer;
    // Given first: a created handler that closes the window deletes the
    // peer inside CreateNative.
    peer->SetHostResizeCallback(callback_);
    peer->CreateNative(copy, WindowClassKind::RtasChild, StyleChild | StyleVisible, 0, false);
}

void RTASWindow::SetHostResizeCallback(HostResizeCallback* callback)
{
    if (callback == callback_)
        return;
    callback_ = callback;
    // Before Create and after the window is gone peer_ is null and the cast gives null; the stored
    // callback then waits for the next Create.
    if (auto* peer = dynamic_cast<RTASChildPeer*>(peer_))
        peer->SetHostResizeCallback(callback);
}

void EmbeddedWindow::Create(const WindowParams& params)
{
    WindowParams copy = params;
    // Both bits are needed: with only a size or only a position given, the caller's rectangle is
    // ignored and the parent is filled.
    if ((copy.mask & (ParamSize | ParamPosition)) != (ParamSize | ParamPosition)) {
        Rect parentArea;
        if ((copy.mask & ParamParent) && copy.parent != nullptr)
            copy.parent->GetRect(parentArea, true);
        // Only the parent's extent counts, as a child is placed from its parent's corner: a client
        // area of 400 by 300 gives {0, 0, 400, 300}.
        copy.rect = {0, 0, parentArea.Width(), parentArea.Height()};
        // The client bits go, so the new rectangle is not read as the client measurements the
        // caller may have flagged.
        copy.mask = (copy.mask | ParamSize | ParamPosition) & ~(ParamClientSize | ParamClientPosition);
    }
    ReleasePeer();
    auto* peer = new NativeWindowPeer(this);
    peer_ = peer;
    peer->CreateNative(copy, WindowClassKind::Normal, StyleChild | StyleVisible | StyleTabStop, ExStyleControlParent,
                       false);
}

window::WindowId EmbeddedWindow::AttachNative(window::WindowId handle)
{
    ReleasePeer();
    // The base peer only wraps the handle; it creates no window and does not count as the owner of
    // this one.
    peer_ = new NativeWindowPeerBase(this);
    peer_->AttachHandle(handle);
    return handle;
}

void EmbeddedWindow::DetachNative()
{
    // Without the ownership test this would also destroy a child window that Create made.
    if (peer_ != nullptr && !peer_->OwnsNativeWindow())
        ReleasePeer();
}

} // namespace OV::UIA
