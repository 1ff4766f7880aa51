#pragma once
// The window system over Xlib: one display connection, windows of the
// default visual (24-bit TrueColor, 32 bits a pixel, so ARGB words go out
// as they are), images through the shared-memory extension when the server
// offers it and XPutImage otherwise.

#include "platform/window/Connection.h"
#include "platform/window/InputTranslation.h"
#include "platform/window/MountWatch.h"
#include "platform/window/XdndTarget.h"
#include "platform/window/X11Clipboard.h"
#include "platform/window/X11Keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace window {

class X11Connection : public Connection {
public:
    // Null with the reason when the display cannot be opened or has a
    // visual other than 24-bit TrueColor. Without `sharedImages` every
    // image goes through the connection, as it must to a remote server.
    static std::unique_ptr<X11Connection> Open(const char* displayName, std::string& error, bool sharedImages = true);
    ~X11Connection() override;

    int Descriptor() const override { return ConnectionNumber(display_); }
    WindowId Create(const WindowRequest& request) override;
    void Destroy(WindowId window) override;
    void SetGeometry(WindowId window, const Rect& rect) override;
    Rect GetGeometry(WindowId window) const override;
    void Show(WindowId window, bool shown) override;
    void Raise(WindowId window) override;
    void SetTitle(WindowId window, const std::string& utf8) override;
    void SetSizeLimits(WindowId window, const SizeLimits& limits) override;
    void SetIcon(WindowId window, const uint32_t* argb, int32_t width, int32_t height) override;
    bool IsShown(WindowId window) const override;
    Rect GetWorkArea() const override;
    Point GetScreenOrigin(WindowId window) const override;
    Rect GetFrameExtents(WindowId window) const override;
    void SetState(WindowId window, WindowState state) override;
    WindowState GetState(WindowId window) const override;
    Rect GetNormalGeometry(WindowId window) const override;
    void SetNormalGeometry(WindowId window, const Rect& rect) override;
    void SetFocus(WindowId window) override;
    WindowId GetFocus() const override;
    bool GrabPointer(WindowId window) override;
    void ForwardButton(WindowId target, const Event& event) override;
    bool UngrabPointer() override;
    void Invalidate(WindowId window, const Rect& area) override;
    Rect GetInvalid(WindowId window) const override;
    void PaintNow(WindowId window) override;
    void Present(WindowId window, const uint32_t* pixels, int32_t stride, const Rect& source, int32_t x,
                 int32_t y) override;
    CursorId StandardCursor(PointerShape shape) override;
    CursorId CreateCursor(const uint32_t* argb, int32_t width, int32_t height, int32_t hotX, int32_t hotY) override;
    void FreeCursor(CursorId cursor) override;
    void SetCursor(WindowId window, CursorId cursor) override;
    void AcceptDrops(WindowId window, bool accept) override;
    void Sync() override { XSync(display_, False); }
    void SetTimer(int32_t milliseconds) override;
    void Dispatch() override;
    bool RunModalLoop(const std::function<bool()>& finished) override;
    bool SetClipboardText(const std::string& utf8) override { return !lost_ && clipboard_->SetText(utf8); }
    bool GetClipboardText(std::string& utf8) override { return !lost_ && clipboard_->GetText(utf8); }
    bool HasClipboardText() override { return !lost_ && clipboard_->HasText(); }
    // The longest text other programs can take from the clipboard, in bytes.
    size_t ClipboardLimit() const { return clipboard_->Limit(); }

private:
    X11Connection(Display* display, bool sharedImages);
    static void NoteLost(Display* display, void* connection);
    void DeliverLoss();
    void Translate(XEvent& native);
    // Answers whether the timer's event was delivered.
    bool DeliverTimerAndPaints();
    // A window manager's pings, sent back to the root window as the
    // protocol has it.
    void AnswerPings();
    bool Viewable(WindowId window) const;
    // The focus asked for a window before it could be seen, given once the
    // window is.
    void GiveWaitingFocus();
    // An invalid area waits and the window can be seen.
    bool PaintWaits(WindowId window) const;
    bool PresentShared(WindowId window, const uint32_t* pixels, int32_t stride, const Rect& source, int32_t x,
                       int32_t y);
    void ReleaseShared();
    // Our outermost window above the window (itself when it has no parent
    // of ours).
    WindowId Outermost(WindowId window) const;
    std::optional<XdndTarget::Place> LocateDrop(Window outer, int32_t rootX, int32_t rootY) const;
    // Our outermost window a drag message came to: the window itself, or
    // the one another program's top-level window names as its proxy.
    WindowId DropReceiver(WindowId window) const;
    // The window goes: a top-level window of another program no longer
    // names it as its proxy.
    void WithdrawProxy(WindowId window);
    void DeliverVolumeChanges();

    struct Known {
        Rect geometry;
        Rect invalid;
        // Ours, or 0 for a top-level window or a foreign parent.
        WindowId parent = 0;
        CursorId cursor = 0;
        bool acceptsDrops = false;
        WindowHints hints;
        SizeLimits limits;
        bool topLevel = false;
        bool shown = false;
        WindowState state = WindowState::Normal;
        // The state last read from the manager's properties: only a change
        // of it is the manager's doing (they also change for other reasons).
        WindowState managerState = WindowState::Normal;
        Rect normal;
    };

    void SetHints(Window window, const WindowRequest& request);
    void WriteSizeHints(Window window, const Known& known);
    void MoveResize(WindowId window, Known& known, const Rect& rect);
    bool HasWindowManager() const;
    Rect ForeignGeometry(WindowId window) const;
    void SendNetState(Window window, bool add, Atom first, Atom second);
    // The state the window manager gives the window in its properties.
    WindowState ReadState(Window window) const;
    // Reads the manager's state; when the manager changed it, the window
    // takes it, keeps the geometry it had while normal, and the change is
    // told.
    void FollowState(WindowId window, Known& known);
    void DeliverStateChange(WindowId window);
    bool ReadCardinals(Window window, Atom property, std::vector<long>& values) const;

    Display* display_;
    Visual* visual_;
    int depth_;
    Atom protocols_;
    Atom deleteWindow_;
    Atom netWmPing_;
    Atom netWmName_;
    Atom utf8String_;
    Atom netWmPid_;
    Atom netWmState_;
    Atom netWmStateAbove_;
    Atom netWmStateMaximizedVert_;
    Atom netWmStateMaximizedHorz_;
    Atom netWmStateHidden_;
    Atom wmState_;
    Atom netWorkArea_;
    Atom netCurrentDesktop_;
    Atom netFrameExtents_;
    Atom netSupportingWmCheck_;
    Atom motifWmHints_;
    Atom netWmIcon_;
    std::unordered_map<WindowId, Known> windows_;
    // Windows whose state SetState changed, told at the next dispatch.
    std::vector<WindowId> stateChanged_;
    ButtonTranslator buttons_;
    X11Keyboard keyboard_;
    std::unique_ptr<X11Clipboard> clipboard_;
    int64_t period_ = 0;
    // In microseconds of the steady clock.
    int64_t nextTimer_ = 0;
    // Pings taken since the last tick: a ping is answered after the next
    // tick and its paints, so that its answer tells the manager that the
    // whole loop turns, not only that the events are read.
    std::vector<XClientMessageEvent> pings_;
    // The window last asked to take the keys while it could not be seen
    // (0: none) and the number of its request among the process's; a later
    // request, of this connection or another, replaces it.
    WindowId focusWaiting_ = 0;
    uint64_t focusWaitingRequest_ = 0;
    // The server went away; Xlib then does nothing on this display.
    bool lost_ = false;
    bool sharedUsable_;
    XShmSegmentInfo shared_{};
    XImage* sharedImage_ = nullptr;
    std::map<PointerShape, CursorId> standardCursors_;
    std::vector<CursorId> madeCursors_;
    XdndTarget drops_;
    // Top-level windows of other programs that name one of ours as their
    // proxy, by ours.
    std::unordered_map<WindowId, Window> proxiedBy_;
    MountWatch mounts_;
};

} // namespace window
