/*
 * Claims the clipboard from a 1x1 window that is never mapped, then counts the requests queued on
 * the connection without replying to them.
 */
#include "tests/support/SilentClipboardHolder.h"

#include <X11/Xlib.h>

SilentClipboardHolder::SilentClipboardHolder(const std::string& display)
    : display_(XOpenDisplay(display.c_str()))
{
    if (display_ == nullptr)
        return;
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, clipboard, window, CurrentTime);
    // XSetSelectionOwner does not tell whether the claim held, so the server is asked.
    holds_ = XGetSelectionOwner(display_, clipboard) == window;
}

SilentClipboardHolder::~SilentClipboardHolder()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

int SilentClipboardHolder::Requests()
{
    if (display_ == nullptr)
        return 0;
    // The round trip brings in every event the server sent before it.
    XSync(display_, False);
    // Counting removes the event, so none counts twice across calls.
    for (XEvent event; XCheckTypedEvent(display_, SelectionRequest, &event);)
        ++requests_;
    return requests_;
}
