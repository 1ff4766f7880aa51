#include "tests/support/WindowPing.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace {

// Tells this process's pings apart, and ours from a window manager's.
std::atomic<uint32_t> pingCount{0};

// A window that went meanwhile is no failure of the test's own connection
// (Xlib's default handler would end the process).
bool windowLost = false;

int NoteLostWindow(Display*, XErrorEvent* error)
{
    if (error->error_code == BadWindow)
        windowLost = true;
    return 0;
}

// A connection of the test's own with the handler in place while it lives.
class Connection {
public:
    explicit Connection(const std::string& display)
        : display_(XOpenDisplay(display.c_str())), previous_(XSetErrorHandler(&NoteLostWindow))
    {
        windowLost = false;
    }
    ~Connection()
    {
        if (display_ != nullptr)
            XCloseDisplay(display_);
        XSetErrorHandler(previous_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* Get() const { return display_; }

private:
    Display* display_;
    XErrorHandler previous_;
};

} // namespace

long SendPing(Display* connection, unsigned long window)
{
    // 31 bits: the message carries 32, which Xlib reads back signed.
    const long stamp = long((uint32_t(getpid()) << 16 ^ uint32_t(++pingCount)) & 0x7FFFFFFFu);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = Window(window);
    message.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(XInternAtom(connection, "_NET_WM_PING", False));
    message.xclient.data.l[1] = stamp;
    message.xclient.data.l[2] = long(window);
    // No event mask: the event goes to the client that made the window.
    XSendEvent(connection, Window(window), False, NoEventMask, &message);
    XFlush(connection);
    return stamp;
}

bool IsPingAnswer(const XEvent& event, long stamp)
{
    Display* connection = event.xany.display;
    return event.type == ClientMessage && event.xclient.format == 32 &&
           event.xclient.message_type == XInternAtom(connection, "WM_PROTOCOLS", True) &&
           Atom(event.xclient.data.l[0]) == XInternAtom(connection, "_NET_WM_PING", True) &&
           event.xclient.data.l[1] == stamp;
}

Ping PingWindow(const std::string& display, unsigned long window, std::chrono::seconds limit)
{
    Connection opened(display);
    Display* connection = opened.Get();
    if (connection == nullptr)
        return Ping::NoAnswer;
    // The answer goes to the root window, to whoever listens there.
    XSelectInput(connection, DefaultRootWindow(connection), SubstructureNotifyMask);
    const long stamp = SendPing(connection, window);
    XSync(connection, False);
    if (windowLost)
        return Ping::NoWindow;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (XPending(connection) > 0) {
            XEvent event;
            XNextEvent(connection, &event);
            if (IsPingAnswer(event, stamp))
                return Ping::Answered;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return Ping::NoAnswer;
        pollfd descriptor{ConnectionNumber(connection), POLLIN, 0};
        poll(&descriptor, 1, int(std::min<long long>(left.count(), 1000)));
    }
}

unsigned long FirstChild(const std::string& display, unsigned long window)
{
    Connection opened(display);
    if (opened.Get() == nullptr)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    unsigned long first = 0;
    if (XQueryTree(opened.Get(), Window(window), &root, &parent, &children, &count) != 0 && !windowLost)
        first = count > 0 ? children[0] : window;
    if (children != nullptr)
        XFree(children);
    return first;
}
