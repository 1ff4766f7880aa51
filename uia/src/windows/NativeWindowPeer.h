#pragma once
// The peers over the native window system. NativeWindowPeerBase is the
// peer of any native window, also used alone to wrap a window that another
// program or library made; NativeWindowPeer is the peer of the windows of
// the layer's own four classes, which it creates and whose events it
// receives; RTASChildPeer is the editor's child window inside the host's
// plug-in window, whose size the host decides.

#include "platform/window/Connection.h"
#include "uia/src/graphics/GraphicsContext.h"
#include "uia/src/windows/MenuModel.h"
#include "uia/src/windows/WindowPeer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace OV::UIA {

class HostResizeCallback;

// The four kinds of native window, each with a class of its own.
enum class WindowClassKind { Normal = 0, MdiChild = 1, Frameless = 2, RtasChild = 3 };

// Style bits that decide how a window is made and shown.
constexpr uint32_t StylePopup = 0x80000000;
constexpr uint32_t StyleChild = 0x40000000;
constexpr uint32_t StyleVisible = 0x10000000;
constexpr uint32_t StyleClipChildren = 0x02000000;
constexpr uint32_t StyleCaption = 0x00C00000;
constexpr uint32_t StyleBorder = 0x00800000;
constexpr uint32_t StyleSystemMenu = 0x00080000;
constexpr uint32_t StyleThickFrame = 0x00040000;
constexpr uint32_t StyleTabStop = 0x00010000;
constexpr uint32_t ExStyleTopmost = 0x00000008;
constexpr uint32_t ExStyleMdiChild = 0x00000040;
constexpr uint32_t ExStyleToolWindow = 0x00000080;
constexpr uint32_t ExStyleWindowEdge = 0x00000100;
constexpr uint32_t ExStyleControlParent = 0x00010000;
constexpr uint32_t ExStyleNoActivate = 0x08000000;

class NativeWindowPeerBase : public WindowPeer {
public:
    explicit NativeWindowPeerBase(WindowBase* front) : WindowPeer(front) {}

    bool IsVisible() const override;
    void SetTitle(const char* text) override;
    void SetIcon(const Module* module, int32_t iconId) override;
    // A top-level window takes the menu as its menu bar and owns it from
    // then on: the caller gives a menu made with new, to one window only,
    // and never deletes it. The bar is deleted with the window or when
    // another one replaces it; a bar replaced while one of the window's
    // menus opens lasts until that opening is over. A menu inside the
    // current bar is refused (replacing the bar would delete it). A child
    // window keeps no menu bar and leaves the menu to the caller.
    void SetMenu(const Menu& menu) override;
    // Stored and shown at once.
    void SetCursor(CursorHandle cursor) override;
    // A stored cursor is forgotten and the arrow shown.
    void ResetCursor() override;
    void Show(bool shown) override;
    void BringToTop() override;
    bool Destroy() override;
    void Maximize() override;
    void Minimize() override;
    void Restore() override;
    // The zoom size's handler may close the window: the peer outlives the
    // call and goes after it.
    void Zoom() override;
    bool IsAtZoomSize() override;
    bool IsMaximized() const override;
    bool IsMinimized() const override;
    void InvalidateAll() override;
    void InvalidateRect(const Rect& rect) override;
    void Update() override;
    bool GetUpdateRect(Rect& rect) override;
    void GetRect(Rect& rect, bool client) override;
    void SetRect(const Rect& rect, bool client) override;
    void SetPosition(const Point& point, bool client) override;
    void SetSize(const Size& size, bool client) override;
    void GetRestoredRect(Rect& rect, bool client) override;
    void SetRestoredRect(const Rect& rect, bool client) override;
    void GetPlacement(WindowPlacement& placement) override;
    void SetPlacement(const WindowPlacement& placement) override;
    void ClientToScreenRect(Rect& rect) override;
    void ClientToScreen(Point& point) override;
    // Another window of the layer that held the pointer is told it lost
    // it (1000007); a window that lets go tells nobody.
    void CaptureMouse() override;
    bool ReleaseMouse() override;
    void SetFocus() override;
    void SetModified(bool modified) override;
    // The files' format lets other programs drop files on the window.
    void AcceptDrops(DragFormat format) override;
    void AttachHandle(window::WindowId handle) override { handle_ = handle; }
    window::WindowId GetHandle() const override { return handle_; }

    // The window loses the pointer it held to something modal (1000007,
    // then 1000008): what it had captured lets go.
    void CancelMode();

    CursorHandle GetCursor() const { return cursor_; }
    bool IsModified() const { return modified_; }
    // The title without the modified marker.
    const std::string& GetTitle() const { return title_; }
    window::WindowId GetParentHandle() const { return parentHandle_; }
    MenuModel* GetMenuBar() const { return menuBar_.get(); }
    // A child of another window; the base wraps a window of the desktop.
    virtual bool IsChild() const { return false; }

    // Runs one window procedure call for `peer`: raises its nesting count
    // around `event`'s handling, then deletes the peer (and, when flagged,
    // its front window) once its native window is gone and no call for it
    // is in progress.
    static void CommonEntry(NativeWindowPeerBase* peer, const window::Event& event);

protected:
    // One call for the peer in progress: counted while the scope lasts,
    // and the peer deleted when it is finished as the scope is left, also
    // by an exception. Nothing may touch the peer after the scope.
    class CallScope {
    public:
        explicit CallScope(NativeWindowPeerBase& peer) : peer_(peer) { ++peer_.nesting_; }
        ~CallScope()
        {
            --peer_.nesting_;
            peer_.DeleteIfFinished();
        }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        NativeWindowPeerBase& peer_;
    };

    // The handling of one event of the native window; the base knows only
    // that the window can vanish.
    virtual void WindowProc(const window::Event& event);
    // The native window is gone: unbinds the peer and clears the front's
    // peer.
    void NativeWindowGone();
    // Deletes the peer when it is finished (see CommonEntry).
    void DeleteIfFinished();
    window::Connection* Connection() const;
    // The frame the manager draws around the client area.
    Rect Frame() const;
    Rect Expand(const Rect& client) const;
    Rect Shrink(const Rect& window) const;
    void ShowTitle();

    window::WindowId handle_ = 0;
    window::WindowId parentHandle_ = 0;
    CursorHandle cursor_ = 0;
    bool destroyed_ = false;
    // The destroying event has been sent; the window is going.
    bool destroying_ = false;
    bool modified_ = false;
    // Whether a title was stored; the window's text otherwise stands in.
    bool titled_ = false;
    std::string title_;
    // What the window shows (narrow text).
    std::string text_;
    // The client size last reported to the front.
    Size reportedSize_;
    std::unique_ptr<MenuModel> menuBar_;
    // Openings of the window's menus in progress, and the bars replaced
    // during them, kept until the outermost one is over.
    int32_t menusOpening_ = 0;
    std::vector<std::unique_ptr<MenuModel>> replacedMenuBars_;
};

class NativeWindowPeer : public NativeWindowPeerBase {
public:
    explicit NativeWindowPeer(WindowBase* front) : NativeWindowPeerBase(front) {}

    // Makes the native window of class `kind`; the caller learns of success
    // through the front's handle. Refused while another window is being
    // made.
    void CreateNative(const WindowParams& params, WindowClassKind kind, uint32_t style, uint32_t exStyle,
                      bool resizable);

    void GetPlacement(WindowPlacement& placement) override;
    bool OwnsNativeWindow() const override { return true; }
    bool IsChild() const override { return (style_ & StyleChild) != 0; }
    // A top-level window asks its front for its size limits first; when
    // that handler closes the window, the peer goes after the call.
    void Show(bool shown) override;
    // The front is told that its window went to the top (1000004).
    void BringToTop() override;
    // The window's graphics context bound to the window, until released;
    // null without a window.
    GraphicsContext* GetGraphicsContext() override;
    void ReleaseGraphicsContext(GraphicsContext* context) override;
    // The context is let go with the window it was bound to.
    void AttachHandle(window::WindowId handle) override;

    // The steps when one of the window's menus opens (only tests open
    // them: X has no menus): the menu's event (1202) and, when nobody
    // takes it, one event per command item (1201), the zoom item enabled
    // only for a normal window. True when the layer took the opening.
    bool OpenMenu(const Menu& menu);

    uint32_t GetStyle() const { return style_; }
    uint32_t GetExtendedStyle() const { return exStyle_; }
    WindowClassKind GetClassKind() const { return kind_; }
    // 0x00RRGGBB, turned from the params' 0x00BBGGRR; absent without a
    // background.
    std::optional<uint32_t> GetBackground() const { return background_; }

protected:
    void WindowProc(const window::Event& event) override;
    // The limits the front answers (1000009), told to the window manager.
    void AskSizeLimits();

private:
    bool RouteMenu(const Menu& menu);
    // The front is told of a new client size or state (1000003).
    void ReportResize(const Size& size);
    void Paint(const window::Event& event);
    void MouseButton(const window::Event& event);
    void KeyPress(const window::Event& event);
    void KeyRelease(const window::Event& event);
    void FocusChange(bool gained);
    // What the window system would do with an Alt+F4 or an Escape nobody
    // took.
    void DefaultKeyPress(uint32_t virtualKey, bool altFirstPress);
    // The cancel query of the dialog this window lies in, if any.
    void CancelEnclosingDialog();
    void CloseRequested();

    WindowClassKind kind_ = WindowClassKind::Normal;
    uint32_t style_ = 0;
    uint32_t exStyle_ = 0;
    std::optional<uint32_t> background_;
    GraphicsContext context_;
    // The state last reported with the client size.
    window::WindowState reportedState_ = window::WindowState::Normal;
};

class RTASChildPeer : public NativeWindowPeer {
public:
    explicit RTASChildPeer(WindowBase* front) : NativeWindowPeer(front) {}

    // The host decides the size: it is asked through the callback, and
    // nothing else happens.
    void SetSize(const Size& size, bool client) override;
    void SetHostResizeCallback(HostResizeCallback* callback) { callback_ = callback; }

protected:
    // Right clicks with Ctrl and Alt held are the host's: they go to the
    // parent window at the same place.
    void WindowProc(const window::Event& event) override;

private:
    HostResizeCallback* callback_ = nullptr;
};

// The peer whose native window is being made, or null.
NativeWindowPeer* GetCreatingPeer();

// Something modal starts: the window of the layer that holds the pointer
// lets go of it and is told, so that the modal window can be clicked.
void CancelPointerHold();

// A top-level window of ours (a dialog too) took the focus: the program's
// windows are active through it, and the application is told when they
// were not.
void NoteActiveWindow(window::WindowId id);
// The window lost the focus or is gone: when the program's windows were
// active through it and the focus is not in another of them now, they are
// inactive (the application is told).
void ForgetActiveWindow(window::WindowId id);

} // namespace OV::UIA
