// The clipboard against owners that misbehave: one that starts a transfer
// in pieces and goes on writing pieces after it was given up, and one that
// never answers.
#include "platform/window/X11Connection.h"
#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/SilentClipboardHolder.h"
#include "tests/support/XvfbSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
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

int64_t MillisecondsOf(const std::function<void()>& call)
{
    auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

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

// Each question to an owner that does not answer would hold the program
// for the whole wait: its silence is kept until another owner comes. The
// owner counts the questions it was asked.
TEST_F(X11ClipboardOwners, AnOwnerThatDoesNotAnswerIsWaitedForOnce)
{
    SilentClipboardHolder silent(display);
    ASSERT_TRUE(silent.Holds());

    bool offered = true;
    EXPECT_GE(MillisecondsOf([&] { offered = connection->HasClipboardText(); }), ClipboardWaitMilliseconds - 50)
        << "the first question waits for the answer";
    EXPECT_FALSE(offered);
    connection->Sync();
    EXPECT_EQ(silent.Requests(), 1);
    offered = connection->HasClipboardText();
    EXPECT_FALSE(offered);
    connection->Sync();
    EXPECT_EQ(silent.Requests(), 1) << "not asked again";

    // Another program takes the clipboard: it is asked, and answers.
    std::string output = testing::TempDir() + "clipboard-owner-" + std::to_string(getpid());
    RunCommand("export DISPLAY=" + display + "; printf 'from xclip' | xclip -i -selection clipboard -loops 1 > " +
               output + " 2>&1 &");
    // A ceiling only an owner that never starts reaches.
    auto end = std::chrono::steady_clock::now() + HangCeiling;
    offered = false;
    while (!offered && std::chrono::steady_clock::now() < end) {
        offered = connection->HasClipboardText();
        if (!offered)
            poll(nullptr, 0, 50);
    }
    EXPECT_TRUE(offered);
    std::remove(output.c_str());
}
