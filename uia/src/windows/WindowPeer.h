#pragma once
// The half of a window that owns the native window and performs each
// operation of the front object (WindowBase) on it. The base holds what
// every peer shares: the front window, the nesting count of window
// procedure calls in progress and the routing of events.

#include "uia/src/windows/EventCodes.h"
#include "uia/src/graphics/Geometry.h"
#include "uia/src/windows/WindowParams.h"

#include "platform/window/WindowEvent.h"

#include <cstdint>

namespace OV::GP {
class Region;
}

namespace OV::UIA {

class GraphicsContext;
class Menu;
class Module;
class WindowBase;

class WindowPeer {
public:
    explicit WindowPeer(WindowBase* front) : front_(front) {}
    WindowPeer(const WindowPeer&) = delete;
    WindowPeer& operator=(const WindowPeer&) = delete;
    virtual ~WindowPeer() = default;

    virtual bool IsVisible() const = 0;
    // Bound to the window for drawing outside a paint; the base has none.
    virtual GraphicsContext* GetGraphicsContext() { return nullptr; }
    virtual void ReleaseGraphicsContext(GraphicsContext*) {}
    // Narrow text; null is empty. A modified window shows it with "*".
    virtual void SetTitle(const char* text) = 0;
    // The "PICTURE" of that id from the window layer's own module becomes
    // the window's icon (whatever module is given); nothing when it cannot
    // be loaded.
    virtual void SetIcon(const Module*, int32_t) {}
    // The window's menu bar. The wrapper does not own the menu, but a peer
    // that keeps it as its bar does: see the peers.
    virtual void SetMenu(const Menu&) {}
    virtual void SetCursor(CursorHandle cursor) = 0;
    virtual void ResetCursor() = 0;
    virtual void Show(bool shown) = 0;
    virtual void BringToTop() = 0;
    // True when there was a native window of its own to destroy.
    virtual bool Destroy() = 0;
    virtual void Maximize() = 0;
    virtual void Minimize() = 0;
    virtual void Restore() = 0;
    // A normal window asks its front for the zoom size (1000010) and takes
    // it as its client size.
    virtual void Zoom();
    virtual bool IsMaximized() const { return false; }
    virtual bool IsMinimized() const { return false; }
    bool IsNormal() const { return !IsMaximized() && !IsMinimized(); }
    // False when not normal; true when nobody answers the zoom size, else
    // whether the client size is that size.
    virtual bool IsAtZoomSize();
    virtual void InvalidateAll() = 0;
    virtual void InvalidateRect(const Rect& rect) = 0;
    // Each rectangle of the region; a region held as its box alone, that.
    virtual void InvalidateRegion(const OV::GP::Region& region);
    // Paints what is invalid now.
    virtual void Update() = 0;
    // False and a zero rectangle when nothing is invalid.
    virtual bool GetUpdateRect(Rect& rect) = 0;
    // Relative to the parent's client area (the screen for top-level
    // windows); `client` asks for the client area instead of the frame.
    virtual void GetRect(Rect& rect, bool client) = 0;
    virtual void SetRect(const Rect& rect, bool client) = 0;
    virtual void GetPosition(Point& point, bool client);
    virtual void SetPosition(const Point& point, bool client) = 0;
    virtual void GetSize(Size& size, bool client);
    virtual void SetSize(const Size& size, bool client) = 0;
    // The rectangle the window has when normal; the base: GetRect.
    virtual void GetRestoredRect(Rect& rect, bool client);
    virtual void SetRestoredRect(const Rect& rect, bool client);
    virtual void GetPlacement(WindowPlacement& placement) = 0;
    virtual void SetPlacement(const WindowPlacement& placement) = 0;
    virtual void ClientToScreenRect(Rect& rect) = 0;
    virtual void ClientToScreen(Point& point) = 0;
    virtual void CaptureMouse() = 0;
    virtual bool ReleaseMouse() = 0;
    virtual void SetFocus() = 0;
    virtual bool ReleaseFocus() { return true; }
    virtual void SetModified(bool modified) = 0;
    virtual void AcceptDrops(DragFormat) {}
    // To the front window; when it does not handle the event and
    // `alsoToApplication`, to the application.
    virtual bool DispatchEvent(int32_t code, void* data, bool alsoToApplication);
    virtual void AttachHandle(window::WindowId handle) = 0;
    virtual window::WindowId GetHandle() const = 0;
    // Whether destroying the front destroys the native window (not for a
    // foreign window only wrapped).
    virtual bool OwnsNativeWindow() const { return false; }

    WindowBase* GetFront() const { return front_; }
    // The front is being deleted: nothing is sent to it any more.
    void ForgetFront() { front_ = nullptr; }
    bool GetDeleteFront() const { return deleteFront_; }
    int32_t GetNesting() const { return nesting_; }

protected:
    WindowBase* front_;
    // Delete the front with the native window.
    bool deleteFront_ = false;
    // Window procedure calls for this peer in progress.
    int32_t nesting_ = 0;
};

} // namespace OV::UIA
