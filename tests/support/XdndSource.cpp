/*
 * Plays the source side of one XDND drag in a forked child. Run announces the types and the
 * position, drops once the target accepts, serves the list when asked and ends with an
 * XdndOutcome. That value travels as the child's exit status, which the caller collects by polling
 * XdndDragEnded.
 */
#include "tests/support/XdndSource.h"

#include "tests/support/WindowPing.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

// Interned once for the connection. With False the server creates a name it does not know yet, so
// comparisons never meet None for lack of the atom.
struct Atoms {
    explicit Atoms(Display* d)
        : enter(XInternAtom(d, "XdndEnter", False)), position(XInternAtom(d, "XdndPosition", False)),
          status(XInternAtom(d, "XdndStatus", False)), leave(XInternAtom(d, "XdndLeave", False)),
          drop(XInternAtom(d, "XdndDrop", False)), finished(XInternAtom(d, "XdndFinished", False)),
          typeList(XInternAtom(d, "XdndTypeList", False)), selection(XInternAtom(d, "XdndSelection", False)),
          copy(XInternAtom(d, "XdndActionCopy", False)), uriList(XInternAtom(d, "text/uri-list", False)),
          aware(XInternAtom(d, "XdndAware", False)), proxy(XInternAtom(d, "XdndProxy", False))
    {
    }
    Atom enter, position, status, leave, drop, finished, typeList, selection, copy, uriList, aware, proxy;
};

// The one 32-bit value of a window's property; 0 for none.
unsigned long SingleValue(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    // Xlib hands out 32-bit items as longs, eight bytes each on 64-bit systems, hence the cast to
    // unsigned long. A missing property leaves the format 0 and so reads as 0.
    if (XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        format == 32 && count == 1)
        value = *reinterpret_cast<const unsigned long*>(data);
    if (data != nullptr)
        XFree(data);
    return value;
}

// Messages for the target go to the proxy it names when that proxy names
// itself, as dragging programs do; the target window stays in the message.
struct Destination {
    Window target;
    Window receiver;
};

void Send(Display* display, const Destination& to, Atom type, const long (&data)[5])
{
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = to.target;
    message.xclient.message_type = type;
    message.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        message.xclient.data.l[i] = data[i];
    XSendEvent(display, to.receiver, False, NoEventMask, &message);
    XFlush(display);
}

// Serves only the URI list: a request for any other type, those of otherTypes included, is refused
// by a notice whose property stays None. The list is written before the notice goes out, because
// the requestor reads the property once notified.
void AnswerRequest(Display* display, const XdndDrag& drag, const Atoms& atoms, const XSelectionRequestEvent& request)
{
    XEvent notice{};
    notice.xselection.type = SelectionNotify;
    notice.xselection.requestor = request.requestor;
    notice.xselection.selection = request.selection;
    notice.xselection.target = request.target;
    notice.xselection.time = request.time;
    notice.xselection.property = None;
    if (request.target == atoms.uriList && request.property != None) {
        XChangeProperty(display, request.requestor, request.property, atoms.uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(drag.uriList.data()), int(drag.uriList.size()));
        notice.xselection.property = request.property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &notice);
    XFlush(display);
}

XdndOutcome Run(const XdndDrag& drag)
{
    Display* display = XOpenDisplay(drag.display.c_str());
    if (display == nullptr)
        return XdndOutcome::Failed;
    Atoms atoms(display);
    Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Owned before the first message, so the target finds an owner however early it asks for the
    // list.
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);

    std::vector<Atom> types;
    if (drag.offersUriList)
        types.push_back(atoms.uriList);
    for (const std::string& name : drag.otherTypes)
        types.push_back(XInternAtom(display, name.c_str(), False));
    // The version sits in the top byte and bit 0 says that a type list is to be read: version 5
    // gives 0x05000000 with up to three types and 0x05000001 with four.
    long flags = long(drag.version) << 24;
    long listed[3] = {0, 0, 0};
    if (types.size() > 3) {
        flags |= 1;
        // Set before the enter message, which sends the target to read it here. All the types go
        // in, and the three slots of the message stay 0.
        XChangeProperty(display, source, atoms.typeList, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(types.data()), int(types.size()));
    } else {
        for (size_t i = 0; i < types.size(); ++i)
            listed[i] = long(types[i]);
    }
    Window target = Window(drag.target);
    Destination to{target, target};
    auto proxy = Window(SingleValue(display, target, atoms.proxy));
    if (proxy != None && SingleValue(display, proxy, atoms.proxy) == proxy)
        to.receiver = proxy;
    // A window without the protocol's mark is not dragged to.
    if (SingleValue(display, target, atoms.aware) < 3 || SingleValue(display, to.receiver, atoms.aware) < 3) {
        XCloseDisplay(display);
        return XdndOutcome::NotAware;
    }
    Send(display, to, atoms.enter, {long(source), flags, listed[0], listed[1], listed[2]});
    // The position packs x into the high 16 bits and y into the low ones: (300, 200) becomes
    // 19661000. The mask keeps a negative y from overwriting x.
    Send(display, to, atoms.position,
         {long(source), 0, long(drag.rootX) << 16 | long(drag.rootY & 0xFFFF), CurrentTime, long(atoms.copy)});
    // A target answers the position as it takes it: once it has answered a
    // ping sent after the position without a status, it gives none.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // The root window is selected first, or the answer could pass before this connection listens.
    const long asked = SendPing(display, to.receiver);

    // One deadline for the whole drag; no message extends it.
    auto end = std::chrono::steady_clock::now() + HangCeiling;
    bool dropped = false;
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // Requests are served before the drop as well as after it. A silent source still takes
            // them off the queue, but the requestor hears nothing.
            if (event.type == SelectionRequest) {
                if (!drag.silent)
                    AnswerRequest(display, drag, atoms, event.xselectionrequest);
                continue;
            }
            // Only meaningful until the target accepts: a status that came first has set dropped,
            // and the ping's answer is then passed over.
            if (!dropped && IsPingAnswer(event, asked)) {
                XCloseDisplay(display);
                return XdndOutcome::NoAnswer;
            }
            // Status and finish both name the target in their first value. Listening to the root
            // window also brings in messages meant for others, which stop here.
            if (event.type != ClientMessage || Window(event.xclient.data.l[0]) != target)
                continue;
            // Later statuses are ignored, so the drop is sent once.
            if (event.xclient.message_type == atoms.status && !dropped) {
                if ((event.xclient.data.l[1] & 1) == 0) {
                    Send(display, to, atoms.leave, {long(source), 0, 0, 0, 0});
                    XCloseDisplay(display);
                    return XdndOutcome::Refused;
                }
                dropped = true;
                Send(display, to, atoms.drop, {long(source), 0, CurrentTime, 0, 0});
            } else if (event.xclient.message_type == atoms.finished && dropped) {
                // With version 5 a finish whose bit 0 is clear means NotTaken; with version 4 the
                // same message counts as Taken.
                bool taken = drag.version < 5 || (event.xclient.data.l[1] & 1) != 0;
                XCloseDisplay(display);
                return taken ? XdndOutcome::Taken : XdndOutcome::NotTaken;
            }
        }
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        // Wakes at least every 20 ms, so that the deadline is checked even when nothing arrives.
        poll(&descriptor, 1, 20);
    }
    XCloseDisplay(display);
    return XdndOutcome::NoAnswer;
}

} // namespace

pid_t StartXdndDrag(const XdndDrag& drag)
{
    pid_t child = fork();
    if (child == 0)
        _exit(int(Run(drag)));
    return child;
}

bool XdndDragEnded(pid_t child, XdndOutcome& outcome)
{
    int status = 0;
    // WNOHANG makes this a poll: while the child runs it answers false and leaves outcome alone.
    // The call that answers true has reaped the child, so it is not to be asked about again.
    if (child <= 0 || waitpid(child, &status, WNOHANG) != child)
        return false;
    // A child ended by a signal has no exit status to read and counts as Failed.
    outcome = WIFEXITED(status) ? XdndOutcome(WEXITSTATUS(status)) : XdndOutcome::Failed;
    return true;
}
