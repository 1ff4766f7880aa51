// The clipboard against owners that misbehave: one that starts a transfer
// in pieces and goes on writing pieces after it was given up.
#include "platform/window/X11Connection.h"
#include "tests/support/XvfbSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

using namespace window;

namespace {

// Another program holding the clipboard: its first answer announces a text
// in pieces; at the second request it writes the real text into the
// property asked for, and then, as a transfer it still runs for the first
// request would, a piece into the property of that first request.
void RunPiecesOwner(const std::string& displayName, int ready)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr)
        _exit(1);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom incremental = XInternAtom(display, "INCR", False);
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    XSync(display, False);
    char byte = 1;
    if (write(ready, &byte, 1) != 1)
        _exit(1);
    Atom firstProperty = None;
    for (int answered = 0; answered < 2;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent notice{};
        notice.xselection.type = SelectionNotify;
        notice.xselection.requestor = request.requestor;
        notice.xselection.selection = request.selection;
        notice.xselection.target = request.target;
        notice.xselection.time = request.time;
        notice.xselection.property = request.property;
        if (request.target != utf8) {
            notice.xselection.property = None;
        } else if (answered++ == 0) {
            long size = 1 << 20;
            XChangeProperty(display, request.requestor, request.property, incremental, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&size), 1);
            firstProperty = request.property;
        } else {
            const std::string fresh = "the text", stale = "a piece of the old one";
            XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(fresh.data()), int(fresh.size()));
            XChangeProperty(display, request.requestor, firstProperty, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(stale.data()), int(stale.size()));
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &notice);
        XSync(display, False);
    }
    XCloseDisplay(display);
    _exit(0);
}

class X11ClipboardOwners : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = XvfbDisplay();
        ASSERT_FALSE(display.empty());
        std::string error;
        connection = X11Connection::Open(display.c_str(), error);
        ASSERT_NE(connection, nullptr) << error;
    }

    std::string display;
    std::unique_ptr<X11Connection> connection;
};

} // namespace

TEST_F(X11ClipboardOwners, APieceOfATransferGivenUpIsNeverTakenForALaterAnswer)
{
    int pipe_[2];
    ASSERT_EQ(pipe(pipe_), 0);
    pid_t owner = fork();
    ASSERT_GE(owner, 0);
    if (owner == 0)
        RunPiecesOwner(display, pipe_[1]);
    char byte = 0;
    ASSERT_EQ(read(pipe_[0], &byte, 1), 1);
    close(pipe_[0]);
    close(pipe_[1]);

    std::string text = "unchanged";
    EXPECT_FALSE(connection->GetClipboardText(text)) << "a text in pieces is not taken";
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(connection->GetClipboardText(text));
    EXPECT_EQ(text, "the text");
    int status = 0;
    EXPECT_EQ(waitpid(owner, &status, 0), owner);
}
