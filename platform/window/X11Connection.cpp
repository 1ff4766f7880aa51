#include "platform/window/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

namespace window {

namespace {

// Xlib's own handler ends the process on any protocol error; a window that
// vanished under us (a host closing its window before the plug-in's child)
// is normal here, so errors are only noted, and only those of the requests
// an ErrorWatch checks.
struct Watched {
    Display* display = nullptr;
    unsigned long firstSerial = 0;
    int code = 0;
} watched;

// The requests for the keys of every connection in the process, counted:
// a request that waits for its window to show gives way to any later one,
// of whichever connection.
std::atomic<uint64_t> focusRequests{0};

// The handler is one for the whole process. Errors of displays other than
// our connections' (a host's own) go on to the handler that was there
// before ours, as they would without us.
std::vector<Display*> ourDisplays;
XErrorHandler previousHandler = nullptr;

int NoteError(Display* display, XErrorEvent* error)
{
    if (std::find(ourDisplays.begin(), ourDisplays.end(), display) == ourDisplays.end())
        return previousHandler != nullptr ? previousHandler(display, error) : 0;
    // An error arrives after the fact, often while later requests are under
    // way; its serial names the request that caused it.
    if (display == watched.display && error->serial >= watched.firstSerial && watched.code == 0)
        watched.code = error->error_code;
    return 0;
}

// Xlib's own handler ends the process when the connection to the server
// breaks, which inside a host would end the host with the plug-in's
// connection. For our displays the handler returns, and the display's exit
// handler then marks the connection lost instead of exiting; other
// displays keep the handler that was there before ours.
XIOErrorHandler previousIOHandler = nullptr;

int NoteIOError(Display* display)
{
    if (std::find(ourDisplays.begin(), ourDisplays.end(), display) == ourDisplays.end() &&
        previousIOHandler != nullptr)
        return previousIOHandler(display);
    return 0;
}

// Checks the requests made during its life: Finish waits until the server
// has carried them out and answers the first error among them (0 for none),
// never one of an earlier request.
class ErrorWatch {
public:
    explicit ErrorWatch(Display* display) { watched = {display, NextRequest(display), 0}; }
    ~ErrorWatch() { watched = {}; }
    ErrorWatch(const ErrorWatch&) = delete;
    ErrorWatch& operator=(const ErrorWatch&) = delete;

    int Finish()
    {
        XSync(watched.display, False);
        return watched.code;
    }
};

constexpr uint32_t KnownStateBits = StateShift | StateCapsLock | StateControl | StateAlt | StateNumLock | StateSuper |
                                    StateLeftButton | StateMiddleButton | StateRightButton;

constexpr long InputMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                           KeyReleaseMask | StructureNotifyMask | FocusChangeMask;

// The timer keeps its times in microseconds: a deadline taken in whole
// milliseconds could fall up to one before its period had passed.
int64_t NowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Rect SizeRect(const Rect& rect) { return {0, 0, rect.Width(), rect.Height()}; }

} // namespace

std::unique_ptr<X11Connection> X11Connection::Open(const char* displayName, std::string& error, bool sharedImages)
{
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr) {
        error = std::string("cannot open display ") + (displayName != nullptr ? displayName : "");
        return nullptr;
    }
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    int depth = DefaultDepth(display, DefaultScreen(display));
    if (depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
        XCloseDisplay(display);
        error = "the display has no 24-bit TrueColor visual";
        return nullptr;
    }
    XErrorHandler replaced = XSetErrorHandler(&NoteError);
    if (replaced != &NoteError)
        previousHandler = replaced;
    XIOErrorHandler replacedIO = XSetIOErrorHandler(&NoteIOError);
    if (replacedIO != &NoteIOError)
        previousIOHandler = replacedIO;
    ourDisplays.push_back(display);
    return std::unique_ptr<X11Connection>(new X11Connection(display, sharedImages));
}

void X11Connection::NoteLost(Display*, void* connection) { static_cast<X11Connection*>(connection)->lost_ = true; }

X11Connection::X11Connection(Display* display, bool sharedImages)
    : display_(display), visual_(DefaultVisual(display, DefaultScreen(display))),
      depth_(DefaultDepth(display, DefaultScreen(display))),
      protocols_(XInternAtom(display, "WM_PROTOCOLS", False)),
      deleteWindow_(XInternAtom(display, "WM_DELETE_WINDOW", False)),
      netWmPing_(XInternAtom(display, "_NET_WM_PING", False)),
      netWmName_(XInternAtom(display, "_NET_WM_NAME", False)), utf8String_(XInternAtom(display, "UTF8_STRING", False)),
      netWmPid_(XInternAtom(display, "_NET_WM_PID", False)),
      netWmState_(XInternAtom(display, "_NET_WM_STATE", False)),
      netWmStateAbove_(XInternAtom(display, "_NET_WM_STATE_ABOVE", False)),
      netWmStateMaximizedVert_(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
      netWmStateMaximizedHorz_(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
      netWmStateHidden_(XInternAtom(display, "_NET_WM_STATE_HIDDEN", False)),
      wmState_(XInternAtom(display, "WM_STATE", False)),
      netWorkArea_(XInternAtom(display, "_NET_WORKAREA", False)),
      netCurrentDesktop_(XInternAtom(display, "_NET_CURRENT_DESKTOP", False)),
      netFrameExtents_(XInternAtom(display, "_NET_FRAME_EXTENTS", False)),
      netSupportingWmCheck_(XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False)),
      motifWmHints_(XInternAtom(display, "_MOTIF_WM_HINTS", False)),
      netWmIcon_(XInternAtom(display, "_NET_WM_ICON", False)),
      sharedUsable_(sharedImages && XShmQueryExtension(display) == True), drops_(display)
{
    XSetIOErrorExitHandler(display, &NoteLost, this);
    keyboard_.Open(display);
    clipboard_ = std::make_unique<X11Clipboard>(display);
}

X11Connection::~X11Connection()
{
    ReleaseShared();
    keyboard_.Close();
    clipboard_.reset();
    XCloseDisplay(display_);
    ourDisplays.erase(std::find(ourDisplays.begin(), ourDisplays.end(), display_));
    // With our last display gone the handlers go back to what was there
    // before: a plug-in's code that is unloaded next must not stay the
    // handler of the host's display. One put in over ours stays.
    if (ourDisplays.empty()) {
        XErrorHandler current = XSetErrorHandler(previousHandler);
        if (current != &NoteError)
            XSetErrorHandler(current);
        XIOErrorHandler currentIO = XSetIOErrorHandler(previousIOHandler);
        if (currentIO != &NoteIOError)
            XSetIOErrorHandler(currentIO);
    }
}

WindowId X11Connection::Create(const WindowRequest& request)
{
    // Xlib would still hand out an id for a window nobody made.
    if (lost_)
        return 0;
    Window parent = DefaultRootWindow(display_);
    if (request.kind == WindowKind::Child) {
        if (request.parent == 0)
            return 0;
        parent = Window(request.parent);
    }
    // Only our own windows own transients, as in the headless backend.
    if (request.kind == WindowKind::Transient && windows_.count(request.parent) == 0)
        return 0;
    bool topLevel = request.kind == WindowKind::TopLevel || request.kind == WindowKind::Transient;
    XSetWindowAttributes attributes{};
    // The manager tells a top-level window's state in its properties.
    attributes.event_mask = InputMask | (topLevel ? PropertyChangeMask : 0);
    attributes.bit_gravity = NorthWestGravity;
    attributes.background_pixmap = None;
    attributes.override_redirect = request.kind == WindowKind::Popup ? True : False;
    unsigned width = unsigned(std::max(request.rect.Width(), 1));
    unsigned height = unsigned(std::max(request.rect.Height(), 1));
    // A foreign parent may be gone (or never have been); the server says so
    // only in an error.
    ErrorWatch watch(display_);
    Window window = XCreateWindow(display_, parent, request.rect.left, request.rect.top, width, height, 0, depth_,
                                  InputOutput, visual_, CWEventMask | CWBitGravity | CWBackPixmap | CWOverrideRedirect,
                                  &attributes);
    if (window == None || (request.kind == WindowKind::Child && watch.Finish() != 0))
        return 0;
    if (!request.className.empty()) {
        char* name = const_cast<char*>(request.className.c_str());
        XClassHint classHint{name, name};
        XSetClassHint(display_, window, &classHint);
    }
    Known& known = windows_[window];
    known.geometry = {request.rect.left, request.rect.top, request.rect.left + int32_t(width),
                      request.rect.top + int32_t(height)};
    if (request.kind == WindowKind::Child && windows_.count(request.parent) != 0)
        known.parent = request.parent;
    known.hints = request.hints;
    known.topLevel = topLevel;
    if (topLevel) {
        Atom protocols[] = {deleteWindow_, netWmPing_};
        XSetWMProtocols(display_, window, protocols, 2);
        SetHints(window, request);
        WriteSizeHints(window, known);
        if (request.kind == WindowKind::Transient)
            XSetTransientForHint(display_, window, Window(request.parent));
        // Tools and window managers find a program's windows by its process.
        long pid = long(getpid());
        XChangeProperty(display_, window, netWmPid_, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
    }
    SetTitle(window, request.title);
    XFlush(display_);
    return window;
}

void X11Connection::Destroy(WindowId window)
{
    if (windows_.erase(window) == 0)
        return;
    if (focusWaiting_ == window)
        focusWaiting_ = 0;
    WithdrawProxy(window);
    XDestroyWindow(display_, Window(window));
    XFlush(display_);
}

void X11Connection::SetGeometry(WindowId window, const Rect& rect)
{
    auto found = windows_.find(window);
    if (found == windows_.end() || rect.Empty())
        return;
    MoveResize(window, found->second, rect);
}

void X11Connection::MoveResize(WindowId window, Known& known, const Rect& rect)
{
    known.geometry = rect;
    if (known.topLevel && !known.hints.resizable)
        WriteSizeHints(Window(window), known);
    XMoveResizeWindow(display_, Window(window), rect.left, rect.top, unsigned(rect.Width()),
                      unsigned(rect.Height()));
    XFlush(display_);
}

void X11Connection::WriteSizeHints(Window window, const Known& known)
{
    XSizeHints hints{};
    // Place the window where asked, not where the manager likes.
    hints.flags = USPosition | USSize;
    if (!known.hints.resizable) {
        hints.flags |= PMinSize | PMaxSize;
        hints.min_width = hints.max_width = known.geometry.Width();
        hints.min_height = hints.max_height = known.geometry.Height();
    } else {
        const SizeLimits& limits = known.limits;
        if (limits.minWidth > 0 || limits.minHeight > 0) {
            hints.flags |= PMinSize;
            hints.min_width = std::max(limits.minWidth, 1);
            hints.min_height = std::max(limits.minHeight, 1);
        }
        if (limits.maxWidth > 0 || limits.maxHeight > 0) {
            // The protocol's largest window edge stands for an open bound; a
            // maximum below the minimum would leave no size at all.
            hints.flags |= PMaxSize;
            hints.max_width = std::max({limits.maxWidth > 0 ? limits.maxWidth : 32767, hints.min_width, 1});
            hints.max_height = std::max({limits.maxHeight > 0 ? limits.maxHeight : 32767, hints.min_height, 1});
        }
    }
    XSetWMNormalHints(display_, window, &hints);
}

void X11Connection::SetSizeLimits(WindowId window, const SizeLimits& limits)
{
    auto found = windows_.find(window);
    if (found == windows_.end() || !found->second.topLevel || found->second.limits == limits)
        return;
    found->second.limits = limits;
    WriteSizeHints(Window(window), found->second);
    XFlush(display_);
}

void X11Connection::ForwardButton(WindowId target, const Event& event)
{
    static constexpr unsigned numbers[] = {0, 1, 2, 3};
    if (target == 0 || event.button == MouseButton::NoButton)
        return;
    bool press = event.kind != EventKind::ButtonUp;
    XEvent native{};
    XButtonEvent& b = native.xbutton;
    b.type = press ? ButtonPress : ButtonRelease;
    b.display = display_;
    b.window = Window(target);
    b.root = DefaultRootWindow(display_);
    b.subwindow = None;
    // The press's own time, so that the receiver tells double clicks by
    // their interval, and its place on the screen.
    b.time = Time(event.time);
    b.x = event.x;
    b.y = event.y;
    Window child = None;
    if (!XTranslateCoordinates(display_, Window(target), b.root, event.x, event.y, &b.x_root, &b.y_root, &child))
        b.x_root = b.y_root = 0;
    b.state = event.state;
    b.button = numbers[int(event.button)];
    b.same_screen = True;
    XSendEvent(display_, Window(target), False, press ? ButtonPressMask : ButtonReleaseMask, &native);
    XFlush(display_);
}

void X11Connection::SetHints(Window window, const WindowRequest& request)
{
    XWMHints wmHints{};
    wmHints.flags = InputHint;
    wmHints.input = request.hints.focusable ? True : False;
    XSetWMHints(display_, window, &wmHints);
    if (!request.hints.decorated) {
        // The Motif hints that managers read for decorations: flags (bit 1:
        // decorations given), functions, decorations (none), input mode,
        // status.
        long motif[5] = {2, 0, 0, 0, 0};
        XChangeProperty(display_, window, motifWmHints_, motifWmHints_, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(motif), 5);
    }
    if (request.hints.above) {
        // Before the window is mapped the manager reads the property itself.
        long above = long(netWmStateAbove_);
        XChangeProperty(display_, window, netWmState_, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&above), 1);
    }
}

Rect X11Connection::GetGeometry(WindowId window) const
{
    auto found = windows_.find(window);
    return found != windows_.end() ? found->second.geometry : ForeignGeometry(window);
}

Rect X11Connection::ForeignGeometry(WindowId window) const
{
    // A window another program made (a host's window wrapped by the
    // layer): the server knows it; a vanished one answers an empty rect.
    Window root = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (window == 0 || !XGetGeometry(display_, Window(window), &root, &x, &y, &width, &height, &border, &depth))
        return {};
    return {x, y, x + int32_t(width), y + int32_t(height)};
}

void X11Connection::Show(WindowId window, bool shown)
{
    if (windows_.count(window) == 0)
        return;
    windows_[window].shown = shown;
    if (shown)
        XMapRaised(display_, Window(window));
    else
        XUnmapWindow(display_, Window(window));
    XFlush(display_);
}

bool X11Connection::IsShown(WindowId window) const
{
    auto found = windows_.find(window);
    return found != windows_.end() && found->second.shown;
}

bool X11Connection::ReadCardinals(Window window, Atom property, std::vector<long>& values) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    values.clear();
    if (XGetWindowProperty(display_, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success)
        return false;
    if (data != nullptr && format == 32)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data != nullptr)
        XFree(data);
    return !values.empty();
}

Rect X11Connection::GetWorkArea() const
{
    Window root = DefaultRootWindow(display_);
    std::vector<long> area;
    if (ReadCardinals(root, netWorkArea_, area) && area.size() % 4 == 0) {
        std::vector<long> current;
        size_t desktop = ReadCardinals(root, netCurrentDesktop_, current) ? size_t(current[0]) : 0;
        if (desktop >= area.size() / 4)
            desktop = 0;
        const long* a = area.data() + desktop * 4;
        if (a[2] > 0 && a[3] > 0)
            return {int32_t(a[0]), int32_t(a[1]), int32_t(a[0] + a[2]), int32_t(a[1] + a[3])};
    }
    int screen = DefaultScreen(display_);
    return {0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

Point X11Connection::GetScreenOrigin(WindowId window) const
{
    int x = 0, y = 0;
    Window child = None;
    // Also for windows other programs made; a vanished one answers (0, 0).
    if (window == 0 ||
        !XTranslateCoordinates(display_, Window(window), DefaultRootWindow(display_), 0, 0, &x, &y, &child))
        return {};
    return {x, y};
}

Rect X11Connection::GetFrameExtents(WindowId window) const
{
    std::vector<long> extents;
    if (windows_.count(window) == 0 || !ReadCardinals(Window(window), netFrameExtents_, extents) ||
        extents.size() != 4)
        return {};
    // Stored as left, right, top, bottom.
    return {int32_t(extents[0]), int32_t(extents[2]), int32_t(extents[1]), int32_t(extents[3])};
}

bool X11Connection::HasWindowManager() const
{
    std::vector<long> check;
    return ReadCardinals(DefaultRootWindow(display_), netSupportingWmCheck_, check);
}

void X11Connection::SendNetState(Window window, bool add, Atom first, Atom second)
{
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = netWmState_;
    message.xclient.format = 32;
    message.xclient.data.l[0] = add ? 1 : 0;
    message.xclient.data.l[1] = long(first);
    message.xclient.data.l[2] = long(second);
    // Source: a normal program.
    message.xclient.data.l[3] = 1;
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &message);
}

void X11Connection::SetState(WindowId window, WindowState state)
{
    auto found = windows_.find(window);
    if (found == windows_.end() || found->second.state == state)
        return;
    Known& known = found->second;
    // Without a manager the program does its work: maximized fills the work
    // area, minimized is unmapped.
    bool managed = HasWindowManager();
    if (known.state == WindowState::Normal)
        known.normal = known.geometry;
    if (known.state == WindowState::Minimized && known.shown)
        XMapWindow(display_, Window(window));
    if (known.state == WindowState::Maximized && managed)
        SendNetState(Window(window), false, netWmStateMaximizedVert_, netWmStateMaximizedHorz_);
    known.state = state;
    stateChanged_.push_back(window);
    switch (state) {
    case WindowState::Normal:
        if (!managed)
            MoveResize(window, known, known.normal);
        break;
    case WindowState::Maximized:
        if (managed)
            SendNetState(Window(window), true, netWmStateMaximizedVert_, netWmStateMaximizedHorz_);
        else
            MoveResize(window, known, GetWorkArea());
        break;
    case WindowState::Minimized:
        if (managed)
            XIconifyWindow(display_, Window(window), DefaultScreen(display_));
        else
            XUnmapWindow(display_, Window(window));
        break;
    }
    XFlush(display_);
}

WindowState X11Connection::ReadState(Window window) const
{
    std::vector<long> values;
    // ICCCM: the first word of WM_STATE is the state, 3 iconic.
    if (ReadCardinals(window, wmState_, values) && values[0] == IconicState)
        return WindowState::Minimized;
    ReadCardinals(window, netWmState_, values);
    bool vertical = false, horizontal = false;
    for (long value : values) {
        Atom atom = Atom(value);
        if (atom == netWmStateHidden_)
            return WindowState::Minimized;
        vertical = vertical || atom == netWmStateMaximizedVert_;
        horizontal = horizontal || atom == netWmStateMaximizedHorz_;
    }
    // Maximized one way only is a normal window of another size.
    return vertical && horizontal ? WindowState::Maximized : WindowState::Normal;
}

void X11Connection::FollowState(WindowId window, Known& known)
{
    WindowState state = ReadState(Window(window));
    if (state == known.managerState)
        return;
    known.managerState = state;
    if (state == known.state)
        return;
    if (known.state == WindowState::Normal)
        known.normal = known.geometry;
    known.state = state;
    DeliverStateChange(window);
}

void X11Connection::DeliverStateChange(WindowId window)
{
    Event event;
    event.kind = EventKind::StateChange;
    event.window = window;
    Deliver(event);
}

WindowState X11Connection::GetState(WindowId window) const
{
    auto found = windows_.find(window);
    return found != windows_.end() ? found->second.state : WindowState::Normal;
}

Rect X11Connection::GetNormalGeometry(WindowId window) const
{
    auto found = windows_.find(window);
    if (found == windows_.end())
        return ForeignGeometry(window);
    return found->second.state == WindowState::Normal ? found->second.geometry : found->second.normal;
}

void X11Connection::SetNormalGeometry(WindowId window, const Rect& rect)
{
    auto found = windows_.find(window);
    if (found == windows_.end() || rect.Empty())
        return;
    if (found->second.state == WindowState::Normal)
        MoveResize(window, found->second, rect);
    else
        found->second.normal = rect;
}

void X11Connection::SetFocus(WindowId window)
{
    if (windows_.count(window) == 0)
        return;
    // The server refuses the focus to a window that cannot be seen: a
    // dialog gives it to the window inside it before the dialog is shown,
    // and would otherwise never take the keys.
    const uint64_t request = focusRequests.fetch_add(1, std::memory_order_relaxed) + 1;
    focusWaiting_ = Viewable(window) ? 0 : window;
    if (focusWaiting_ != 0) {
        focusWaitingRequest_ = request;
        return;
    }
    XSetInputFocus(display_, Window(window), RevertToParent, CurrentTime);
    XFlush(display_);
}

void X11Connection::GiveWaitingFocus()
{
    const WindowId waiting = focusWaiting_;
    if (waiting != 0 && focusRequests.load(std::memory_order_relaxed) != focusWaitingRequest_)
        focusWaiting_ = 0;
    if (focusWaiting_ == 0 || !Viewable(waiting))
        return;
    focusWaiting_ = 0;
    XSetInputFocus(display_, Window(waiting), RevertToParent, CurrentTime);
}

WindowId X11Connection::GetFocus() const
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    // PointerRoot: no window holds it.
    return focus == PointerRoot ? 0 : WindowId(focus);
}

bool X11Connection::GrabPointer(WindowId window)
{
    // A lost connection answers every grab with success.
    if (lost_ || windows_.count(window) == 0)
        return false;
    unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    return XGrabPointer(display_, Window(window), False, mask, GrabModeAsync, GrabModeAsync, None, None,
                        CurrentTime) == GrabSuccess;
}

bool X11Connection::UngrabPointer()
{
    XUngrabPointer(display_, CurrentTime);
    XFlush(display_);
    return true;
}

void X11Connection::Raise(WindowId window)
{
    if (windows_.count(window) == 0)
        return;
    XRaiseWindow(display_, Window(window));
    XFlush(display_);
}

void X11Connection::SetTitle(WindowId window, const std::string& utf8)
{
    if (windows_.count(window) == 0)
        return;
    auto bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    XChangeProperty(display_, Window(window), netWmName_, utf8String_, 8, PropModeReplace, bytes, int(utf8.size()));
    XChangeProperty(display_, Window(window), XA_WM_NAME, utf8String_, 8, PropModeReplace, bytes, int(utf8.size()));
}

void X11Connection::SetIcon(WindowId window, const uint32_t* argb, int32_t width, int32_t height)
{
    if (windows_.count(window) == 0 || width <= 0 || height <= 0)
        return;
    // Width, height, then the pixels; Xlib takes 32-bit items as longs.
    std::vector<long> icon;
    icon.reserve(2 + size_t(width) * size_t(height));
    icon.push_back(width);
    icon.push_back(height);
    icon.insert(icon.end(), argb, argb + size_t(width) * size_t(height));
    XChangeProperty(display_, Window(window), netWmIcon_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon.data()), int(icon.size()));
    XFlush(display_);
}

void X11Connection::Invalidate(WindowId window, const Rect& area)
{
    auto found = windows_.find(window);
    if (found == windows_.end())
        return;
    Known& known = found->second;
    known.invalid = Union(known.invalid, Intersection(area, SizeRect(known.geometry)));
}

Rect X11Connection::GetInvalid(WindowId window) const
{
    auto found = windows_.find(window);
    return found != windows_.end() ? found->second.invalid : Rect{};
}

bool X11Connection::Viewable(WindowId window) const
{
    // A foreign ancestor's state is known only to the server.
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, Window(window), &attributes) != 0 && attributes.map_state == IsViewable;
}

bool X11Connection::PaintWaits(WindowId window) const
{
    auto found = windows_.find(window);
    return found != windows_.end() && !found->second.invalid.Empty() && Viewable(window);
}

void X11Connection::PaintNow(WindowId window)
{
    auto found = windows_.find(window);
    if (!PaintWaits(window))
        return;
    Event paint;
    paint.kind = EventKind::Paint;
    paint.window = window;
    paint.area = found->second.invalid;
    found->second.invalid = Rect{};
    Deliver(paint);
}

void X11Connection::Present(WindowId window, const uint32_t* pixels, int32_t stride, const Rect& source, int32_t x,
                            int32_t y)
{
    auto found = windows_.find(window);
    if (found == windows_.end() || pixels == nullptr || source.Empty())
        return;
    Rect target = Intersection({x, y, x + source.Width(), y + source.Height()}, SizeRect(found->second.geometry));
    if (target.Empty())
        return;
    Rect from{source.left + target.left - x, source.top + target.top - y, 0, 0};
    from.right = from.left + target.Width();
    from.bottom = from.top + target.Height();
    if (sharedUsable_ && PresentShared(window, pixels, stride, from, target.left, target.top))
        return;
    // The image borrows the caller's rows; Xlib splits large requests.
    char* first = reinterpret_cast<char*>(const_cast<uint32_t*>(pixels + ptrdiff_t(from.top) * stride));
    XImage* image = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0, first, unsigned(from.right),
                                 unsigned(from.Height()), 32, stride * 4);
    if (image == nullptr)
        return;
    // The words are in this machine's byte order; Xlib swaps them for a
    // server of the other order. (Shared memory is always this machine's.)
    image->byte_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
    XPutImage(display_, Window(window), DefaultGC(display_, DefaultScreen(display_)), image, from.left, 0,
              target.left, target.top, unsigned(target.Width()), unsigned(target.Height()));
    image->data = nullptr;
    XDestroyImage(image);
    XFlush(display_);
}

bool X11Connection::PresentShared(WindowId window, const uint32_t* pixels, int32_t stride, const Rect& from,
                                  int32_t x, int32_t y)
{
    if (sharedImage_ == nullptr || sharedImage_->width < from.Width() || sharedImage_->height < from.Height()) {
        ReleaseShared();
        int width = std::max(from.Width(), 256);
        int height = std::max(from.Height(), 256);
        sharedImage_ = XShmCreateImage(display_, visual_, unsigned(depth_), ZPixmap, nullptr, &shared_,
                                       unsigned(width), unsigned(height));
        if (sharedImage_ == nullptr) {
            sharedUsable_ = false;
            return false;
        }
        shared_.shmid = shmget(IPC_PRIVATE, size_t(sharedImage_->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
        void* address = shared_.shmid >= 0 ? shmat(shared_.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (address == reinterpret_cast<void*>(-1)) {
            if (shared_.shmid >= 0)
                shmctl(shared_.shmid, IPC_RMID, nullptr);
            XDestroyImage(sharedImage_);
            sharedImage_ = nullptr;
            sharedUsable_ = false;
            return false;
        }
        shared_.shmaddr = sharedImage_->data = static_cast<char*>(address);
        shared_.readOnly = False;
        ErrorWatch watch(display_);
        XShmAttach(display_, &shared_);
        const bool refused = watch.Finish() != 0;
        // Gone once both sides detach, even when we end abruptly.
        shmctl(shared_.shmid, IPC_RMID, nullptr);
        if (refused) {
            // A server on another machine cannot share our memory.
            shmdt(shared_.shmaddr);
            XDestroyImage(sharedImage_);
            sharedImage_ = nullptr;
            sharedUsable_ = false;
            return false;
        }
    }
    for (int32_t row = 0; row < from.Height(); ++row)
        std::memcpy(sharedImage_->data + ptrdiff_t(row) * sharedImage_->bytes_per_line,
                    pixels + ptrdiff_t(from.top + row) * stride + from.left, size_t(from.Width()) * 4);
    XShmPutImage(display_, Window(window), DefaultGC(display_, DefaultScreen(display_)), sharedImage_, 0, 0, x, y,
                 unsigned(from.Width()), unsigned(from.Height()), False);
    // The segment is ours again only once the server has read it.
    XSync(display_, False);
    return true;
}

void X11Connection::ReleaseShared()
{
    if (sharedImage_ == nullptr)
        return;
    XShmDetach(display_, &shared_);
    XSync(display_, False);
    shmdt(shared_.shmaddr);
    XDestroyImage(sharedImage_);
    sharedImage_ = nullptr;
}

void X11Connection::SetTimer(int32_t milliseconds)
{
    period_ = std::max(milliseconds, 0);
    nextTimer_ = NowMicroseconds() + period_ * 1000;
}

void X11Connection::Translate(XEvent& native)
{
    Event event;
    WindowId window = native.xany.window;
    event.window = window;
    switch (native.type) {
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent& b = native.xbutton;
        if (buttons_.Translate(window, b.button, native.type == ButtonPress, b.x, b.y, b.state & KnownStateBits,
                               b.time, event))
            Deliver(event);
        return;
    }
    case MotionNotify:
        event.kind = EventKind::Motion;
        event.x = native.xmotion.x;
        event.y = native.xmotion.y;
        event.state = native.xmotion.state & KnownStateBits;
        Deliver(event);
        return;
    case KeyPress:
    case KeyRelease:
        keyboard_.Translate(native.xkey, event);
        event.x = native.xkey.x;
        event.y = native.xkey.y;
        event.state = native.xkey.state & KnownStateBits;
        Deliver(event);
        return;
    case Expose: {
        auto found = windows_.find(window);
        if (found != windows_.end()) {
            const XExposeEvent& e = native.xexpose;
            Rect area{e.x, e.y, e.x + e.width, e.y + e.height};
            found->second.invalid = Union(found->second.invalid, area);
        }
        // A window manager may show the frame around ours after ours: the
        // window is seen once it is exposed.
        if (window == focusWaiting_)
            GiveWaitingFocus();
        return;
    }
    case MapNotify:
        GiveWaitingFocus();
        return;
    case ConfigureNotify: {
        const XConfigureEvent& c = native.xconfigure;
        window = event.window = c.window;
        auto found = windows_.find(window);
        if (found == windows_.end())
            return;
        // A manager that resizes a window it maximizes may say so before
        // the new size arrives: the size from before is the normal one.
        if (found->second.topLevel && found->second.state == WindowState::Normal) {
            FollowState(window, found->second);
            found = windows_.find(window);
            if (found == windows_.end())
                return;
        }
        event.kind = EventKind::Configure;
        event.area = {c.x, c.y, c.x + c.width, c.y + c.height};
        found->second.geometry = event.area;
        Deliver(event);
        return;
    }
    case PropertyNotify: {
        const XPropertyEvent& p = native.xproperty;
        if (p.atom != netWmState_ && p.atom != wmState_)
            return;
        auto found = windows_.find(window);
        if (found != windows_.end() && found->second.topLevel)
            FollowState(window, found->second);
        return;
    }
    case DestroyNotify:
        // Windows destroyed through Destroy are forgotten already.
        window = event.window = native.xdestroywindow.window;
        if (focusWaiting_ == window)
            focusWaiting_ = 0;
        if (windows_.erase(window) != 0) {
            WithdrawProxy(window);
            event.kind = EventKind::Destroyed;
            Deliver(event);
        }
        return;
    case FocusIn:
    case FocusOut: {
        // Keys released while the focus is elsewhere never reach us.
        if (native.type == FocusOut)
            keyboard_.FocusLost();
        // Not a change of the window that takes the keys: another program
        // holding the keyboard for a moment (its shortcut, a menu), the
        // focus moving between this window and one inside it, or the
        // window under the pointer inside the focused one.
        const XFocusChangeEvent& f = native.xfocus;
        if (f.mode == NotifyGrab || f.mode == NotifyUngrab || f.detail == NotifyInferior || f.detail == NotifyPointer)
            return;
        event.kind = native.type == FocusIn ? EventKind::FocusGained : EventKind::FocusLost;
        Deliver(event);
        return;
    }
    case SelectionRequest:
    case SelectionClear:
    case SelectionNotify:
        clipboard_->Handle(native);
        return;
    case MappingNotify:
        // Programs that type symbols the keyboard lacks remap a key first.
        XRefreshKeyboardMapping(&native.xmapping);
        return;
    case ClientMessage: {
        auto locate = [this](Window outer, int32_t rootX, int32_t rootY) { return LocateDrop(outer, rootX, rootY); };
        auto deliver = [this](const Event& drop) { return windows_.count(drop.window) != 0 && DeliverDrop(drop); };
        WindowId receiver = DropReceiver(window);
        if (receiver != 0 && drops_.Handle(native.xclient, Window(receiver), locate, deliver))
            return;
        if (native.xclient.message_type != protocols_ || native.xclient.format != 32)
            return;
        if (Atom(native.xclient.data.l[0]) == deleteWindow_) {
            event.kind = EventKind::CloseRequest;
            Deliver(event);
        }
        if (Atom(native.xclient.data.l[0]) == netWmPing_)
            pings_.push_back(native.xclient);
        return;
    }
    default:
        return;
    }
}

bool X11Connection::DeliverTimerAndPaints()
{
    bool ticked = false;
    if (period_ > 0) {
        int64_t now = NowMicroseconds();
        if (now >= nextTimer_) {
            // Missed periods are not made up: one event, then the next period.
            nextTimer_ = now + period_ * 1000;
            Event timer;
            timer.kind = EventKind::Timer;
            Deliver(timer);
            ticked = true;
        }
    }
    // Hidden windows keep their invalid areas until shown.
    std::vector<WindowId> painted;
    for (const auto& [id, known] : windows_)
        if (PaintWaits(id))
            painted.push_back(id);
    for (WindowId id : painted) {
        auto found = windows_.find(id);
        if (found == windows_.end())
            continue;
        Event paint;
        paint.kind = EventKind::Paint;
        paint.window = id;
        paint.area = found->second.invalid;
        found->second.invalid = Rect{};
        Deliver(paint);
    }
    return ticked;
}

void X11Connection::AnswerPings()
{
    const Window root = DefaultRootWindow(display_);
    for (XClientMessageEvent ping : std::exchange(pings_, {})) {
        XEvent answer{};
        ping.window = root;
        answer.xclient = ping;
        XSendEvent(display_, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &answer);
    }
}

void X11Connection::DeliverLoss()
{
    // As the server would have told of its windows ending: children before
    // their parents. A handler may destroy others meanwhile.
    while (!windows_.empty()) {
        WindowId next = windows_.begin()->first;
        for (bool descended = true; descended;) {
            descended = false;
            for (const auto& [id, known] : windows_)
                if (known.parent == next) {
                    next = id;
                    descended = true;
                    break;
                }
        }
        windows_.erase(next);
        Event gone;
        gone.kind = EventKind::Destroyed;
        gone.window = next;
        Deliver(gone);
    }
}

void X11Connection::Dispatch()
{
    // Only what waits now, so that a steady stream cannot hold the caller;
    // a modal loop inside a handler may have taken the rest already.
    for (int waiting = XPending(display_); waiting > 0 && XQLength(display_) > 0; --waiting) {
        XEvent native;
        XNextEvent(display_, &native);
        Translate(native);
    }
    // The states SetState changed, told after what the server said.
    for (std::vector<WindowId> changed = std::exchange(stateChanged_, {}); WindowId window : changed)
        if (windows_.count(window) != 0)
            DeliverStateChange(window);
    if (!lost_) {
        DeliverVolumeChanges();
        if (DeliverTimerAndPaints() || period_ == 0)
            AnswerPings();
        XFlush(display_);
    }
    if (lost_)
        DeliverLoss();
}

bool X11Connection::RunModalLoop(const std::function<bool()>& finished)
{
    while (!finished()) {
        Dispatch();
        if (finished())
            break;
        if (lost_)
            return false;
        if (XPending(display_) > 0 || lost_)
            continue;
        int timeout = -1;
        if (period_ > 0)
            timeout = int((std::max<int64_t>(nextTimer_ - NowMicroseconds(), 0) + 999) / 1000);
        bool paints = std::any_of(windows_.begin(), windows_.end(), [this](const auto& w) { return PaintWaits(w.first); });
        if (paints)
            timeout = 0;
        pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
        if (poll(&descriptor, 1, timeout) < 0 && errno != EINTR)
            return false;
        if (descriptor.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            // Xlib finds the loss on its next read; the windows go with it.
            Dispatch();
            return false;
        }
    }
    return true;
}

} // namespace window
