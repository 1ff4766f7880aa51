#pragma once
// One connection to the native window system, the layer below the window
// layer's peers. Two backends share this interface: X11 (when DISPLAY is
// set) and a headless one held in memory for tests
// (VANTREL_WINDOW=headless). The connection has no loop of its own: its
// owner pumps it with Dispatch, from a host's idle call or from a nested
// modal loop, on one thread.

#include "platform/window/InputTranslation.h"
#include "platform/window/WindowEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace window {

enum class WindowKind {
    // A framed window of its own on the desktop.
    TopLevel,
    // A top-level window kept above its owner (dialogs).
    Transient,
    // A child inside a parent window, ours or a foreign one (by id).
    Child,
    // Unframed, unmanaged, above everything (menus, tips).
    Popup,
};

// How the window manager is asked to treat a top-level window (ignored for
// children and popups).
struct WindowHints {
    // False: the manager keeps the size the program sets.
    bool resizable = true;
    // False: no frame and no title bar.
    bool decorated = true;
    // Kept above ordinary windows.
    bool above = false;
    // False: never given the keyboard focus by the manager.
    bool focusable = true;
};

// A top-level window as the manager shows it.
enum class WindowState { Normal, Minimized, Maximized };

struct WindowRequest {
    WindowKind kind = WindowKind::TopLevel;
    // Transient: the owner, one of this connection's windows; Child: the
    // parent (any native id, also of a window another program or library
    // made). 0 otherwise.
    WindowId parent = 0;
    // Position relative to the parent (top-level: the screen) and size.
    Rect rect{0, 0, 1, 1};
    // UTF-8.
    std::string title;
    // The class other programs know the window by (WM_CLASS); "" for none.
    std::string className;
    WindowHints hints;
};

// The standard mouse cursors (named clear of Xlib's macros).
enum class PointerShape {
    Arrow,
    Cross,
    Hand,
    IBeam,
    NoEntry,
    SizeAll,
    SizeNeSw,
    SizeNs,
    SizeNwSe,
    SizeWe,
    UpArrow,
    Wait,
};

// A cursor made by a connection; 0 stands for a window's default cursor.
using CursorId = uint64_t;

// The largest cursor picture taken, in pixels each way.
constexpr int32_t MaxCursorSize = 256;

// The client sizes the user may give a resizable top-level window; 0
// leaves that bound open.
struct SizeLimits {
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    bool operator==(const SizeLimits& other) const = default;
};

// How long a paste waits for the program that holds the clipboard.
constexpr int32_t ClipboardWaitMilliseconds = 1000;

class EventHandler {
public:
    virtual ~EventHandler() = default;
    virtual void OnEvent(const Event& event) = 0;
    // Whether a drop on the window would reach it now; a window that takes
    // no input for the moment (held by a modal dialog) refuses the drag, so
    // that the dragging program is told no.
    virtual bool TakesDrop(WindowId /*window*/) const { return true; }
    // Delivers a Drop event; true when the window took the files, which
    // the dragging program is told.
    virtual bool OnDrop(const Event& drop)
    {
        OnEvent(drop);
        return true;
    }
};

class Connection {
public:
    virtual ~Connection() = default;

    // The backend VANTREL_WINDOW and DISPLAY ask for; null with the reason
    // when there is none ("no display").
    static std::unique_ptr<Connection> Open(std::string& error);

    // A descriptor that becomes readable when events wait, for the owner's
    // poll; -1 when the backend has none (headless).
    virtual int Descriptor() const = 0;

    // 0 when the window cannot be made (a parent that does not exist).
    virtual WindowId Create(const WindowRequest& request) = 0;
    // Its child windows go with it.
    virtual void Destroy(WindowId window) = 0;
    virtual void SetGeometry(WindowId window, const Rect& rect) = 0;
    // The last geometry known for the window, relative to its parent; for
    // a window another program made, what the window system tells now
    // (empty when it is gone).
    virtual Rect GetGeometry(WindowId window) const = 0;
    virtual void Show(WindowId window, bool shown) = 0;
    virtual void Raise(WindowId window) = 0;
    virtual void SetTitle(WindowId window, const std::string& utf8) = 0;
    // Kept for the window's life (ignored for children and popups); a
    // window that is not resizable keeps its fixed size whatever the
    // limits say.
    virtual void SetSizeLimits(WindowId window, const SizeLimits& limits) = 0;
    // The picture the desktop shows for the window (task bar, switcher):
    // `width` × `height` pixels of 0xAARRGGBB, row by row.
    virtual void SetIcon(WindowId window, const uint32_t* argb, int32_t width, int32_t height) = 0;
    virtual bool IsShown(WindowId window) const = 0;

    // The screen's area for windows, without the panels the desktop keeps
    // (_NET_WORKAREA of the current desktop); the whole screen when the
    // desktop tells none.
    virtual Rect GetWorkArea() const = 0;
    // Where the window's top-left corner is on the screen, also for a
    // window another program made.
    virtual Point GetScreenOrigin(WindowId window) const = 0;
    // How far the manager's frame reaches beyond the window on each side
    // (left, top, right, bottom); zero without a frame.
    virtual Rect GetFrameExtents(WindowId window) const = 0;

    // Maximizing and minimizing; Normal restores the normal geometry. Each
    // change, also one the window manager makes by itself, comes as a
    // StateChange event.
    virtual void SetState(WindowId window, WindowState state) = 0;
    virtual WindowState GetState(WindowId window) const = 0;
    // The geometry the window has, or returns to, in the Normal state;
    // setting it while the window is not normal only keeps it for then.
    virtual Rect GetNormalGeometry(WindowId window) const = 0;
    virtual void SetNormalGeometry(WindowId window, const Rect& rect) = 0;

    // Gives the window the keyboard focus.
    virtual void SetFocus(WindowId window) = 0;
    // The window that holds the keyboard focus now (any program's), 0 for
    // none; its focus events may still wait to be read.
    virtual WindowId GetFocus() const = 0;
    // All pointer events go to the window until released; false when
    // refused (another program holds the pointer, the window is not shown).
    virtual bool GrabPointer(WindowId window) = 0;
    virtual bool UngrabPointer() = 0;
    // A button's press or release (`event`, at its position in `target`'s
    // coordinates) sent on to `target`, ours or another program's, as the
    // pointer would have made it there.
    virtual void ForwardButton(WindowId target, const Event& event) = 0;
    // The area becomes part of the window's next Paint event. Only windows
    // that can be seen (shown, in shown parents) are painted; a hidden one
    // keeps its area until it is shown.
    virtual void Invalidate(WindowId window, const Rect& area) = 0;
    // The area waiting for the next Paint event (empty when none).
    virtual Rect GetInvalid(WindowId window) const = 0;
    // Delivers the window's Paint event now when an area waits.
    virtual void PaintNow(WindowId window) = 0;
    // Copies `source` of an image of 32-bit ARGB words (`stride` words per
    // row) into the window with its top-left corner at (x, y); parts
    // outside the window are dropped.
    virtual void Present(WindowId window, const uint32_t* pixels, int32_t stride, const Rect& source, int32_t x,
                         int32_t y) = 0;

    // The cursor of a standard shape, made at the first call and kept for
    // the connection's life; 0 when the window system has none.
    virtual CursorId StandardCursor(PointerShape shape) = 0;
    // A cursor from an ARGB picture (`width` x `height` words, rows top to
    // bottom) with its hot spot, which is held inside the picture. Pixels
    // of alpha below 128 are transparent; the X backend shows the others
    // black or white by their brightness. 0 for a size of 0 or above
    // MaxCursorSize.
    virtual CursorId CreateCursor(const uint32_t* argb, int32_t width, int32_t height, int32_t hotX,
                                  int32_t hotY) = 0;
    // Only cursors from CreateCursor; windows showing it go back to their
    // default.
    virtual void FreeCursor(CursorId cursor) = 0;
    // The cursor shown while the pointer is over the window; 0 for the
    // window's default.
    virtual void SetCursor(WindowId window, CursorId cursor) = 0;

    // Whether files other programs drag may be dropped on the window (Drop
    // events). Off for a new window.
    virtual void AcceptDrops(WindowId window, bool accept) = 0;

    // Waits until the window system has carried out every request so far,
    // so that other programs see the windows and pixels.
    virtual void Sync() = 0;

    // The one periodic timer: Timer events every `milliseconds` while
    // started; 0 stops it. Periods missed (the owner did not dispatch in
    // time) are not made up: one event, then the next period from there.
    virtual void SetTimer(int32_t milliseconds) = 0;

    void SetHandler(EventHandler* handler) { handler_ = handler; }
    // Delivers every event waiting now (input first, then changes of the
    // mount table, then due timer and paints) to the handler and returns;
    // never waits. Only the X backend watches the mount table; the headless
    // one delivers the changes tests inject. Once the connection to the
    // window system is lost (the server ended), it delivers Destroyed for
    // every window left, children before their parents, and nothing more:
    // from then on no window can be made, grabs and the clipboard answer
    // false and other requests do nothing.
    virtual void Dispatch() = 0;
    // Dispatches until `finished` answers true, waiting for events in
    // between; may nest inside a handler. False when the loop ended without
    // finishing (the connection was lost; headless: no script ended it).
    virtual bool RunModalLoop(const std::function<bool()>& finished) = 0;

    // The modifiers held and the buttons down (state bits) once the last
    // input event delivered has happened.
    uint32_t InputState() const { return inputState_; }

    // The desktop's text clipboard, in UTF-8. Offers the text to every
    // program until another one takes the clipboard; false when the
    // clipboard could not be taken.
    virtual bool SetClipboardText(const std::string& utf8) = 0;
    // The text the clipboard offers, from this program or another; false,
    // with `utf8` unchanged, when none is offered or its owner did not
    // answer within ClipboardWaitMilliseconds.
    virtual bool GetClipboardText(std::string& utf8) = 0;
    // Whether the clipboard offers text, with the same bounded wait.
    virtual bool HasClipboardText() = 0;

protected:
    bool HandlerTakesDrop(WindowId window) const { return handler_ == nullptr || handler_->TakesDrop(window); }
    bool DeliverDrop(const Event& drop) { return handler_ != nullptr && handler_->OnDrop(drop); }
    void Deliver(const Event& event)
    {
        inputState_ = StateAfter(event, inputState_, heldModifierKeys_);
        if (handler_ != nullptr)
            handler_->OnEvent(event);
    }

private:
    EventHandler* handler_ = nullptr;
    uint32_t inputState_ = 0;
    uint32_t heldModifierKeys_ = 0;
};

} // namespace window
