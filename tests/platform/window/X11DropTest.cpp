#include "platform/window/Connection.h"
#include "tests/platform/window/EventRecorder.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/XdndSource.h"
#include "tests/support/XvfbSession.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>

using namespace window;

namespace {

// Where the windows stand: a top-level window (the server has no window
// manager to move it) with a child that takes drops.
constexpr int32_t TopX = 30, TopY = 40;
constexpr Rect ChildRect{50, 20, 150, 120};

std::string Outcome(XdndOutcome outcome)
{
    switch (outcome) {
    case XdndOutcome::Taken:
        return "taken";
    case XdndOutcome::NotTaken:
        return "not taken";
    case XdndOutcome::Refused:
        return "refused";
    case XdndOutcome::NoAnswer:
        return "no answer";
    case XdndOutcome::Failed:
        return "failed";
    case XdndOutcome::NotAware:
        return "not aware";
    }
    return "?";
}

} // namespace

// Other programs drag lists onto the window: the child that takes drops
// gets the local names, item by item; the top-level window around it,
// which takes none, refuses the drag.
TEST(X11Drops, FilesDraggedByAnotherProgramArriveAsOneDrop)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("VANTREL_WINDOW");
    std::string error;
    std::unique_ptr<Connection> connection = Connection::Open(error);
    ASSERT_NE(connection, nullptr) << error;
    EventRecorder recorder;
    connection->SetHandler(&recorder);
    auto dispatchUntil = [&](const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + HangCeiling;
        while (std::chrono::steady_clock::now() < end) {
            connection->Dispatch();
            if (done())
                return true;
            pollfd descriptor{connection->Descriptor(), POLLIN, 0};
            poll(&descriptor, 1, 10);
        }
        return false;
    };

    WindowId top = connection->Create({WindowKind::TopLevel, 0, {TopX, TopY, TopX + 200, TopY + 150}, "drops"});
    WindowId child = connection->Create({WindowKind::Child, top, ChildRect, ""});
    ASSERT_NE(child, 0u);
    connection->AcceptDrops(child, true);
    connection->Show(child, true);
    connection->Show(top, true);
    ASSERT_TRUE(dispatchUntil([&] { return recorder.Of(EventKind::Paint).size() >= 2; }));

    const std::string folderAndFile = "file:///tmp/drop/Kits\r\nfile:///tmp/drop/a.wav\r\n";
    struct Case {
        const char* name;
        int version;
        std::vector<std::string> otherTypes;
        int32_t x, y; // in the top-level window
        std::string list;
        bool silent;
        XdndOutcome outcome;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a folder and a file", 5, {}, 110, 50, folderAndFile, false, XdndOutcome::Taken,
         {"/tmp/drop/Kits", "/tmp/drop/a.wav"}},
        {"version 3 offering more types than a message holds", 3, {"text/plain", "UTF8_STRING", "text/x-moz-url"},
         60, 25, folderAndFile, false, XdndOutcome::Taken, {"/tmp/drop/Kits", "/tmp/drop/a.wav"}},
        {"items of other kinds are left out", 4, {"text/plain"}, 149, 119,
         "http://example.com/a.wav\nfile:///ok%20a\nfile:///bad%zz\nrelative.wav\nfile://server/x\nfile:///last",
         false, XdndOutcome::Taken, {"/ok a", "/last"}},
        {"a list of nothing local", 5, {}, 100, 100, "http://example.com/a.wav\r\n", false, XdndOutcome::NotTaken, {}},
        {"a source that never hands over its list", 5, {}, 100, 100, folderAndFile, true, XdndOutcome::NotTaken, {}},
        {"over the window that takes no drops", 5, {}, 10, 10, folderAndFile, false, XdndOutcome::Refused, {}},
        {"just beside the child", 5, {}, 150, 60, folderAndFile, false, XdndOutcome::Refused, {}},
        {"no list offered", 5, {"text/plain"}, 100, 100, "", false, XdndOutcome::Refused, {}},
        {"a version before the third", 2, {}, 100, 100, folderAndFile, false, XdndOutcome::NoAnswer, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        XdndDrag drag{display, top, TopX + c.x, TopY + c.y, c.version, c.list, c.otherTypes, !c.list.empty(),
                      c.silent};
        pid_t source = StartXdndDrag(drag);
        ASSERT_GT(source, 0);
        XdndOutcome outcome = XdndOutcome::Failed;
        ASSERT_TRUE(dispatchUntil([&] { return XdndDragEnded(source, outcome); }));
        connection->Dispatch();
        EXPECT_EQ(Outcome(outcome), Outcome(c.outcome));
        std::vector<Event> drops = recorder.Of(EventKind::Drop);
        if (c.names.empty()) {
            EXPECT_TRUE(drops.empty());
            continue;
        }
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0].window, child);
        EXPECT_EQ(drops[0].x, c.x - ChildRect.left);
        EXPECT_EQ(drops[0].y, c.y - ChildRect.top);
        EXPECT_EQ(drops[0].names, c.names);
    }

    // A window that takes no input for now refuses the drag.
    recorder.events.clear();
    recorder.refusesDrops = true;
    pid_t source = StartXdndDrag({display, top, TopX + 110, TopY + 50, 5, folderAndFile, {}, true, false});
    ASSERT_GT(source, 0);
    XdndOutcome outcome = XdndOutcome::Failed;
    ASSERT_TRUE(dispatchUntil([&] { return XdndDragEnded(source, outcome); }));
    connection->Dispatch();
    EXPECT_EQ(Outcome(outcome), Outcome(XdndOutcome::Refused));
    EXPECT_TRUE(recorder.Of(EventKind::Drop).empty());

    // A drop the window got but did not take is reported as not taken.
    recorder.refusesDrops = false;
    recorder.keepsDrops = false;
    source = StartXdndDrag({display, top, TopX + 110, TopY + 50, 5, folderAndFile, {}, true, false});
    ASSERT_GT(source, 0);
    ASSERT_TRUE(dispatchUntil([&] { return XdndDragEnded(source, outcome); }));
    EXPECT_EQ(Outcome(outcome), Outcome(XdndOutcome::NotTaken));
    EXPECT_EQ(recorder.Of(EventKind::Drop).size(), 1u);
}

// Our window inside another program's top-level window (an editor in a
// host's window): dragging programs look at the host's window, which then
// names ours as its proxy, so that drops on the editor arrive; the host's
// window no longer does once ours is gone, and a host that takes drops
// itself keeps its own.
TEST(X11Drops, DropsOnAHostsWindowReachOursInsideIt)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("VANTREL_WINDOW");
    std::string error;
    std::unique_ptr<Connection> host = Connection::Open(error);
    ASSERT_NE(host, nullptr) << error;
    std::unique_ptr<Connection> ours = Connection::Open(error);
    ASSERT_NE(ours, nullptr) << error;
    EventRecorder recorder;
    ours->SetHandler(&recorder);
    auto dispatchUntil = [&](const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + HangCeiling;
        while (std::chrono::steady_clock::now() < end) {
            host->Dispatch();
            ours->Dispatch();
            if (done())
                return true;
            pollfd descriptor{ours->Descriptor(), POLLIN, 0};
            poll(&descriptor, 1, 10);
        }
        return false;
    };
    Display* observer = XOpenDisplay(display.c_str());
    ASSERT_NE(observer, nullptr);
    auto hasProperty = [&](WindowId window, const char* name) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(observer, Window(window), XInternAtom(observer, name, False), 0, 1, False,
                           AnyPropertyType, &type, &format, &count, &after, &data);
        if (data != nullptr)
            XFree(data);
        return type != None;
    };

    WindowId hostWindow = host->Create({WindowKind::TopLevel, 0, {TopX, TopY, TopX + 200, TopY + 150}, "host"});
    ASSERT_NE(hostWindow, 0u);
    host->Show(hostWindow, true);
    // Ours names the host's window to the server on a connection of its
    // own: the server must have made that window first, as a host has
    // before it hands its window to an editor.
    host->Sync();
    WindowId editor = ours->Create({WindowKind::Child, hostWindow, ChildRect, ""});
    ASSERT_NE(editor, 0u);
    ours->AcceptDrops(editor, true);
    ours->Show(editor, true);
    ASSERT_TRUE(dispatchUntil([&] { return !recorder.Of(EventKind::Paint).empty(); }));

    struct Case {
        const char* name;
        int32_t x, y; // in the host's window
        XdndOutcome outcome;
    };
    const Case cases[] = {
        {"on ours", 110, 50, XdndOutcome::Taken},
        {"on the host's window beside ours", 10, 10, XdndOutcome::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        pid_t source = StartXdndDrag({display, hostWindow, TopX + c.x, TopY + c.y, 5,
                                      "file:///tmp/drop/Kits\r\nfile:///tmp/drop/a.wav\r\n", {}, true, false});
        ASSERT_GT(source, 0);
        XdndOutcome outcome = XdndOutcome::Failed;
        ASSERT_TRUE(dispatchUntil([&] { return XdndDragEnded(source, outcome); }));
        ours->Dispatch();
        EXPECT_EQ(Outcome(outcome), Outcome(c.outcome));
        std::vector<Event> drops = recorder.Of(EventKind::Drop);
        if (c.outcome != XdndOutcome::Taken) {
            EXPECT_TRUE(drops.empty());
            continue;
        }
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0].window, editor);
        EXPECT_EQ(drops[0].x, c.x - ChildRect.left);
        EXPECT_EQ(drops[0].y, c.y - ChildRect.top);
        EXPECT_EQ(drops[0].names, (std::vector<std::string>{"/tmp/drop/Kits", "/tmp/drop/a.wav"}));
    }

    ours->Destroy(editor);
    ours->Sync();
    EXPECT_FALSE(hasProperty(hostWindow, "XdndProxy"));
    EXPECT_FALSE(hasProperty(hostWindow, "XdndAware"));

    // A host that takes drops itself keeps its mark and gets no proxy.
    host->AcceptDrops(hostWindow, true);
    host->Sync();
    editor = ours->Create({WindowKind::Child, hostWindow, ChildRect, ""});
    ASSERT_NE(editor, 0u);
    ours->AcceptDrops(editor, true);
    ours->Sync();
    EXPECT_FALSE(hasProperty(hostWindow, "XdndProxy"));
    EXPECT_TRUE(hasProperty(hostWindow, "XdndAware"));
    ours->Destroy(editor);
    ours->Sync();
    EXPECT_TRUE(hasProperty(hostWindow, "XdndAware"));
    XCloseDisplay(observer);
}
