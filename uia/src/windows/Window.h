#pragma once
// The front objects of windows: what the rest of the system holds and
// derives from. Each forwards its operations to its peer, which owns the
// native window; without a peer (before creation, after destruction) every
// operation is harmless and answers the defaults stated here.

#include "uia/src/windows/EventTarget.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/graphics/Geometry.h"
#include "uia/src/windows/WindowParams.h"

#include "platform/window/WindowEvent.h"

namespace OV::UIA {

class WindowPeer;

class WindowBase : public EventTarget {
public:
    WindowBase() = default;
    // Destroys a live native window of its own first.
    ~WindowBase() override;

    virtual void SetCursor(CursorHandle cursor);
    virtual void ResetCursor();

    // 0 without a native window.
    window::WindowId GetHandle() const;
    // Destroys the native window; false without one.
    bool Close();
    void Show(bool shown);
    void Invalidate();
    void InvalidateRect(const Rect& rect);
    void Update();
    // A zero rectangle without a native window.
    void GetRect(Rect& rect, bool client) const;
    void SetRect(const Rect& rect, bool client);
    // (-1, -1) without a native window.
    void GetPosition(Point& point, bool client) const;
    void SetPosition(const Point& point, bool client);
    // (0, 0) without a native window.
    void GetSize(Size& size, bool client) const;
    void SetSize(const Size& size, bool client);
    void ClientToScreen(Point& point) const;
    void ClientToScreenRect(Rect& rect) const;
    void CaptureMouse();
    // False without a native window.
    bool ReleaseMouse();
    void SetFocus();
    bool ReleaseFocus();
    void AcceptDrops(DragFormat format);

    WindowPeer* GetPeer() const { return peer_; }
    void SetPeer(WindowPeer* peer) { peer_ = peer; }
    WindowBase* GetParent() const { return parent_; }
    void SetParent(WindowBase* parent) { parent_ = parent; }
    // Set by the creator: the front object is deleted after its native
    // window has been destroyed.
    void SetDeleteWithNativeWindow(bool flag) { deleteWithNative_ = flag; }
    bool GetDeleteWithNativeWindow() const { return deleteWithNative_; }

protected:
    // Destroys or lets go of the peer, as the kind of window asks.
    void ReleasePeer();

    WindowPeer* peer_ = nullptr;
    WindowBase* parent_ = nullptr;
    bool deleteWithNative_ = false;
};

// A top-level window of the desktop.
class Window : public WindowBase {
public:
    // Window flags become the style and the manager's hints: resizable, no
    // title bar, on top, never activated.
    void Create(const WindowParams& params);
};

// A window inside the window the params name as parent (a dialog's
// surface, for one), shown with its parent; without a parent it is a
// top-level window as Window makes it.
class ChildWindow : public Window {
public:
    void Create(const WindowParams& params);
};

// Told of the size the editor window wants; the host resizes its window.
class HostResizeCallback {
public:
    virtual ~HostResizeCallback() = default;
    virtual void OnHostResize(int32_t width, int32_t height) = 0;
};

// The editor's child window inside the host's plug-in window, which the
// params name as parent.
class RTASWindow : public ChildWindow {
public:
    void Create(const WindowParams& params);
    void SetHostResizeCallback(HostResizeCallback* callback);
    HostResizeCallback* GetHostResizeCallback() const { return callback_; }

private:
    HostResizeCallback* callback_ = nullptr;
};

// The program's free-floating windows.
class FloatingWindow : public Window {};

// A child window filling its parent, or a wrapper of a native window that
// somebody else made (the host's plug-in window), which then receives no
// events but serves as parent and answers size, position and handle.
// Deleting it destroys a child window of its own and lets go of a wrapped
// one.
class EmbeddedWindow : public Window {
public:
    // Without position and size it fills the parent's client area. The
    // params must name a parent.
    void Create(const WindowParams& params);
    // In place of any window it had.
    window::WindowId AttachNative(window::WindowId handle);
    // Lets go of a wrapped window (an own child window stays).
    void DetachNative();
};

} // namespace OV::UIA
