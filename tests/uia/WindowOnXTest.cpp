/*
 * Runs the layer's windows against a real X server and checks them from outside with xprop,
 * xwininfo and xdotool. Each test opens a connection to the server, sets the module instance,
 * hands the connection to the layer and registers the window classes, then undoes this once its
 * windows are closed. Requests are synced before an outside tool looks, because the tool is a
 * separate client of the server. Modal dialogs block the test while they run, so the dialog
 * classes do their checks and clicks from timer ticks.
 */
#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/XvfbSession.h"
#include "tests/uia/LayerFixture.h"
#include "uia/src/dialogs/Dialog.h"
#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/NativeWindowPeer.h"
#include "uia/src/windows/Window.h"
#include "uia/src/windows/WindowClasses.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace WindowOnXTestScope {

using namespace OV::UIA;

// Its address serves as the module instance and ends up in the names of the window classes; the
// value is not used.
const char XModuleHandle = 0;

// The layer opens the backend the environment names, as in the host.
std::unique_ptr<window::Connection> OpenX(const std::string& display, std::string& error)
{
    const char* backend = std::getenv("VANTREL_WINDOW");
    // Copied, because the pointer getenv returned may no longer be valid once the variable is
    // unset.
    std::string savedBackend = backend != nullptr ? backend : "";
    // DISPLAY is not put back, so it still names this server after the call.
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("VANTREL_WINDOW");
    auto connection = window::Connection::Open(error);
    // A variable that was set but empty is treated as unset and stays unset.
    if (!savedBackend.empty())
        setenv("VANTREL_WINDOW", savedBackend.c_str(), 1);
    return connection;
}

// A modal dialog that looks at itself from outside on its first tick,
// then ends.
class LookingDialog : public Dialog {
public:
    explicit LookingDialog(std::function<void(LookingDialog&)> look) : look_(std::move(look)) {}
    bool OnEvent(int32_t code, void* data) override
    {
        // The timer waits for the window to exist and is stopped when the window is about to go;
        // in between, its ticks come from the modal loop.
        if (code == EventWindowCreated)
            timer_ = StartTimer(0, 0);
        if (code == EventWindowDestroying)
            StopTimer(timer_);
        if (code == EventTimerTick && !looked_) {
            // Set before the call, so a tick that arrives while look_ runs, or after End, does not
            // look a second time.
            looked_ = true;
            look_(*this);
            End();
        }
        // The base class gets each event too, also those handled above, so the dialog's own
        // behaviour is kept.
        return Dialog::OnEvent(code, data);
    }

private:
    std::function<void(LookingDialog&)> look_;
    TimerEntry* timer_ = nullptr;
    bool looked_ = false;
};

// The layer's windows as other programs see them on a real server: their
// class, the hints their flags ask for, and a position kept inside the
// desktop's work area.
TEST(WindowsOnX, ClassHintsAndWorkAreaThroughTheLayer)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string error;
    auto connection = OpenX(display, error);
    ASSERT_NE(connection, nullptr) << error;
    // The headless connection has no descriptor to wait on, so a negative value here would mean
    // the wrong backend was opened.
    ASSERT_GE(connection->Descriptor(), 0) << "not the headless one";
    layer_fixture::OpenModule module;
    ASSERT_EQ(GetModule(), &module);
    // Set before the classes are registered, since the address becomes part of their names.
    Module::SetInstance(&XModuleHandle);
    SetNativeConnection(std::move(connection));
    ASSERT_TRUE(RegisterWindowClasses());
    auto tool = [&](const std::string& command) { return RunCommand("DISPLAY=" + display + " " + command); };
    // The property holds x, y, width and height, while Rect holds edges: 20,30,600,400 is read
    // back below as {20, 30, 620, 430}.
    tool("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 20,30,600,400");

    WindowParams params;
    params.mask = ParamSize | ParamPosition | ParamTitle;
    // 120 by 80 pixels, placed far outside the work area on purpose.
    params.rect = {5000, 5000, 5120, 5080};
    params.flags = WindowAlwaysOnTop | WindowNoTitleBarNoSystemMenu;
    params.SetTitle("On X");
    Window window;
    window.Create(params);
    ASSERT_NE(window.GetHandle(), 0u);
    window.Show(true);
    // Waits until the server has handled the requests so far; without it xprop could look before
    // the properties are there.
    FindNativeConnection()->Sync();
    std::string id = std::to_string(window.GetHandle());
    char name[64];
    // The address is cut to its low 32 bits: 0x55D012345678 would give OVNormalWindow12345678.
    std::snprintf(name, sizeof name, "OVNormalWindow%08X", unsigned(reinterpret_cast<uintptr_t>(&XModuleHandle)));
    // WM_CLASS holds two strings, the instance and the class; the layer puts the same name in
    // both.
    EXPECT_EQ(tool("xprop -id " + id + " WM_CLASS"),
              "WM_CLASS(STRING) = \"" + std::string(name) + "\", \"" + name + "\"\n");
    EXPECT_EQ(tool("xprop -id " + id + " _NET_WM_STATE"), "_NET_WM_STATE(ATOM) = _NET_WM_STATE_ABOVE\n");
    // The flags do not ask for a resizable window, so its own size, 5120 - 5000 by 5080 - 5000, is
    // also its largest.
    EXPECT_NE(tool("xprop -id " + id + " WM_NORMAL_HINTS").find("maximum size: 120 by 80"), std::string::npos);
    // The fields are flags, functions and decorations: 0x2 says that the decorations field counts,
    // and its 0 asks for a window without a frame.
    EXPECT_NE(tool("xprop -id " + id + " _MOTIF_WM_HINTS").find("0x2, 0x0, 0x0"), std::string::npos);
    // The asked 5000, 5000 is drawn back to the work area's right and bottom edges, 20 + 600 and
    // 30 + 400; the limit holds for the window's top left corner.
    EXPECT_EQ(tool("xdotool getwindowgeometry --shell " + id + " | grep -E '^(X|Y)='"), "X=620\nY=430\n");
    Rect work;
    GetWorkArea(work);
    EXPECT_EQ(work, (Rect{20, 30, 620, 430}));

    // A 2 × 1 TGA picture, one pixel half transparent, as the icon.
    const std::vector<unsigned char> picture = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x28,
                                                0x30, 0x20, 0x10, 0x80, 3, 2, 1, 0xFF};
    const os::Resource pictures[] = {{"PICTURE", 530, picture.data(), picture.size()}};
    module.SetResources(pictures);
    window.GetPeer()->SetIcon(nullptr, 530);
    // The list points at local data, so it is emptied again; the icon has been handed over by
    // then, as the next check shows.
    module.SetResources({});
    FindNativeConnection()->Sync();
    // Width and height come first, then one ARGB number for each pixel. The picture stores blue,
    // green, red, alpha, so 30 20 10 80 becomes 0x80102030, which is 2148540464, and 03 02 01 FF
    // becomes 0xFF010203, which is 4278256131.
    EXPECT_EQ(tool("xprop -notype -id " + id + " -f _NET_WM_ICON 32c _NET_WM_ICON"),
              "_NET_WM_ICON = 2, 1, 2148540464, 4278256131\n");
    window.Close();
    // The property belongs to the root window and would outlast this connection on the server.
    tool("xprop -root -remove _NET_WORKAREA");
    UnregisterWindowClasses();
    SetNativeConnection(nullptr);
    Module::SetInstance(nullptr);
}

// A window of the MDI-child kind made with a fixed size cannot be resized:
// the manager is told its size as both the smallest and the largest, also
// once the program has set size limits; a resizable one is not pinned.
TEST(WindowsOnX, AFixedSizeWindowOfTheMdiChildKindIsPinned)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string error;
    auto connection = OpenX(display, error);
    ASSERT_NE(connection, nullptr) << error;
    layer_fixture::OpenModule module;
    ASSERT_EQ(GetModule(), &module);
    Module::SetInstance(&XModuleHandle);
    SetNativeConnection(std::move(connection));
    ASSERT_TRUE(RegisterWindowClasses());
    char name[64];
    std::snprintf(name, sizeof name, "OVMDIChildWindow%08X", unsigned(reinterpret_cast<uintptr_t>(&XModuleHandle)));

    for (bool resizable : {false, true}) {
        Window window;
        // The peer is made by hand because the test picks the class kind, the styles and the
        // resizable flag itself. The window gets it before the native window is created.
        auto* peer = new NativeWindowPeer(&window);
        window.SetPeer(peer);
        WindowParams params;
        params.mask = ParamSize | ParamPosition;
        params.rect = {40, 50, 340, 250};
        peer->CreateNative(params, WindowClassKind::MdiChild, StylePopup | StyleCaption | StyleSystemMenu,
                           ExStyleMdiChild, resizable);
        ASSERT_NE(window.GetHandle(), 0u) << resizable;
        // These limits differ from the window's own 300 by 200 in each bound, so the hints show
        // which of the two the manager was told.
        FindNativeConnection()->SetSizeLimits(window.GetHandle(), {100, 80, 900, 700});
        FindNativeConnection()->Sync();
        std::string id = std::to_string(window.GetHandle());
        auto tool = [&](const std::string& command) { return RunCommand("DISPLAY=" + display + " " + command); };
        EXPECT_EQ(tool("xprop -id " + id + " WM_CLASS"),
                  "WM_CLASS(STRING) = \"" + std::string(name) + "\", \"" + name + "\"\n");
        std::string hints = tool("xprop -id " + id + " WM_NORMAL_HINTS");
        // The fixed window keeps 340 - 40 by 250 - 50 in both hints despite the limits set above;
        // the resizable one passes them on unchanged.
        const char* minimum = resizable ? "minimum size: 100 by 80" : "minimum size: 300 by 200";
        const char* maximum = resizable ? "maximum size: 900 by 700" : "maximum size: 300 by 200";
        EXPECT_NE(hints.find(minimum), std::string::npos) << resizable << hints;
        EXPECT_NE(hints.find(maximum), std::string::npos) << resizable << hints;
        window.Close();
    }
    UnregisterWindowClasses();
    SetNativeConnection(nullptr);
    Module::SetInstance(nullptr);
}

// A dialog is kept above its owner by the window manager: it is transient
// for the owner's window, and its modal loop runs on the real server.
TEST(WindowsOnX, AModalDialogIsTransientForItsOwner)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string error;
    auto connection = OpenX(display, error);
    ASSERT_NE(connection, nullptr) << error;
    ASSERT_GE(connection->Descriptor(), 0) << "not the headless one";
    layer_fixture::OpenModule module;
    ASSERT_EQ(GetModule(), &module);
    Module::SetInstance(&XModuleHandle);
    SetNativeConnection(std::move(connection));
    ASSERT_TRUE(RegisterWindowClasses());
    ASSERT_TRUE(module.Open());
    // The application made here is taken down by DeleteApplication at the end, before the module
    // is closed.
    ASSERT_TRUE(module.SetApplication(new layer_fixture::RecordingApplication));

    WindowParams params;
    params.mask = ParamSize | ParamPosition;
    params.rect = {50, 50, 450, 350};
    Window owner;
    owner.Create(params);
    ASSERT_NE(owner.GetHandle(), 0u);
    owner.Show(true);
    char ownerId[32];
    // xprop prints window ids in hexadecimal with a leading 0x, although it also accepts the
    // decimal ids used in the commands.
    std::snprintf(ownerId, sizeof ownerId, "%#lx", static_cast<unsigned long>(owner.GetHandle()));

    std::string transientFor, mapState;
    // Runs inside the modal loop while the dialog is on screen. What it finds goes into strings
    // outside the dialog, since the window is gone by the time they are compared.
    LookingDialog dialog([&](LookingDialog& self) {
        FindNativeConnection()->Sync();
        std::string id = std::to_string(self.GetHandle());
        transientFor = RunCommand("DISPLAY=" + display + " xprop -id " + id + " WM_TRANSIENT_FOR");
        mapState = RunCommand("DISPLAY=" + display + " xwininfo -id " + id + " | grep 'Map State'");
    });
    WindowParams dialogParams;
    dialogParams.mask = ParamParent | ParamTitle;
    dialogParams.parent = &owner;
    dialogParams.SetTitle("Dialog on X");
    // Does not return until the dialog has ended itself, so the checks below come after its single
    // look, and its peer is already gone.
    EXPECT_TRUE(dialog.Create(dialogParams, DialogModal));
    EXPECT_EQ(transientFor, "WM_TRANSIENT_FOR(WINDOW): window id # " + std::string(ownerId) + "\n");
    EXPECT_NE(mapState.find("IsViewable"), std::string::npos) << mapState;
    EXPECT_EQ(dialog.GetPeer(), nullptr);

    owner.Close();
    module.DeleteApplication();
    module.Close();
    UnregisterWindowClasses();
    SetNativeConnection(nullptr);
    Module::SetInstance(nullptr);
}

// A window that keeps the pointer, key and closing events it is sent,
// each with the fields of its record.
class InputProbe : public Window {
public:
    // Each entry starts with the event's code, followed by fields in a fixed order, so a whole run
    // can be compared with one list. Other codes, such as moves and paints, are left out because
    // their number depends on the server.
    bool OnEvent(int32_t code, void* data) override
    {
        switch (code) {
        case EventMouseButton: {
            auto* r = static_cast<MouseButtonEvent*>(data);
            seen.push_back({code, r->x, r->y, int64_t(r->modifiers), r->button, r->action});
            break;
        }
        case EventKeyDown: {
            auto* r = static_cast<KeyEvent*>(data);
            seen.push_back({code, r->keyCode, r->physicalKeyCode, r->firstPress});
            break;
        }
        case EventKeyUp: {
            auto* r = static_cast<KeyUpEvent*>(data);
            seen.push_back({code, r->keyCode, r->physicalKeyCode});
            break;
        }
        case EventCharTyped:
            seen.push_back({code, static_cast<CharEvent*>(data)->character});
            break;
        case EventCommand:
            seen.push_back({code, static_cast<CommandEvent*>(data)->id});
            break;
        case EventCloseQuery:
        case EventWindowDestroying:
            seen.push_back({code});
            break;
        default:
            break;
        }
        // Nothing is taken, and the closing test relies on that: an untaken Alt+F4 goes on to
        // become a command and then a close query.
        return false;
    }
    std::vector<std::vector<int64_t>> seen;
};

// Clicks and keys a user makes on a real server reach the layer's window
// as its events; an Alt+F4 nobody takes closes it through the close query.
TEST(WindowsOnX, ClicksAndKeysFromXdotoolBecomeTheLayersEvents)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string error;
    const char* backend = std::getenv("VANTREL_WINDOW");
    std::string savedBackend = backend != nullptr ? backend : "";
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("VANTREL_WINDOW");
    auto connection = window::Connection::Open(error);
    if (!savedBackend.empty())
        setenv("VANTREL_WINDOW", savedBackend.c_str(), 1);
    ASSERT_NE(connection, nullptr) << error;
    layer_fixture::OpenModule module;
    ASSERT_EQ(GetModule(), &module);
    Module::SetInstance(&XModuleHandle);
    SetNativeConnection(std::move(connection));
    ASSERT_TRUE(RegisterWindowClasses());
    // This test does not go through the layer's full start-up, so it builds the tables that turn X
    // keycodes into key codes itself.
    BuildKeyCodeTables();
    WindowParams params;
    params.mask = ParamSize | ParamPosition | ParamTitle;
    params.rect = {50, 50, 250, 200};
    params.SetTitle("input");
    InputProbe window;
    window.Create(params);
    ASSERT_NE(window.GetHandle(), 0u);
    window.Show(true);
    window::Connection* x = FindNativeConnection();
    x->Sync();
    std::string id = std::to_string(window.GetHandle());
    // The steps run in this order in one command. Both --sync options wait for the pointer and the
    // focus to arrive, because the keys go to whichever window has the focus at that moment.
    RunCommand("DISPLAY=" + display + " xdotool mousemove --sync --window " + id +
               " 20 30 click 1 windowfocus --sync " + id + " key a alt+F4");
    auto end = std::chrono::steady_clock::now() + HangCeiling;
    // The input arrives in its own time, so the loop runs until Alt+F4 has closed the window; the
    // ceiling turns a lost event into a failed comparison instead of a hang.
    while (window.GetHandle() != 0 && std::chrono::steady_clock::now() < end) {
        // Dispatch comes before the wait, because events already read from the connection would
        // not wake poll. The 20 ms limit lets the loop look at the clock again.
        x->Dispatch();
        pollfd descriptor{x->Descriptor(), POLLIN, 0};
        poll(&descriptor, 1, 20);
    }
    const int64_t altF4 = 164 | int64_t(AltFlag);
    // In the button rows the last number is 1 for a press and 2 for a release. The key code
    // carries the Alt flag while the physical code stays 164. F4's release is missing because the
    // window is gone by then, and the Alt key itself leaves no entry.
    const std::vector<std::vector<int64_t>> expected = {
        {EventMouseButton, 20, 30, 0, 1, 1},
        {EventMouseButton, 20, 30, 0, 1, 2},
        {EventKeyDown, 65, 65, 1},
        {EventCharTyped, 'a'},
        {EventKeyUp, 65, 65},
        {EventKeyDown, altF4, 164, 1},
        {EventCommand, 0},
        {EventCloseQuery},
        {EventWindowDestroying},
    };
    EXPECT_EQ(window.seen, expected);
    EXPECT_EQ(window.GetHandle(), 0u);
    UnregisterWindowClasses();
    SetNativeConnection(nullptr);
    Module::SetInstance(nullptr);
}

// A window inside a dialog that counts the presses it is sent.
class PressCounter : public ChildWindow {
public:
    bool OnEvent(int32_t code, void* data) override
    {
        // Action 1 is a single press; the release that follows it is not counted, so one click
        // gives one.
        if (code == EventMouseButton && static_cast<MouseButtonEvent*>(data)->action == 1)
            ++presses;
        return false;
    }
    int presses = 0;
};

// A modal dialog that fills itself with a press counter, has xdotool click
// on it on its first tick, and ends once the click arrived or after a
// few seconds of ticks.
class ClickedDialog : public Dialog {
public:
    explicit ClickedDialog(std::string display) : display_(std::move(display)) {}
    bool OnEvent(int32_t code, void* data) override
    {
        if (code == EventWindowCreated)
            timer_ = StartTimer(20, 0);
        if (code == EventWindowDestroying)
            StopTimer(timer_);
        if (code == EventTimerTick)
            Tick();
        return Dialog::OnEvent(code, data);
    }
    // A member of the dialog, so the test can still read its count after the dialog has ended.
    PressCounter counter;

private:
    void Tick()
    {
        // The first tick makes the child and clicks on it; later ticks wait for the press. The
        // click cannot be seen in the same tick, since its event is still to be dispatched by the
        // modal loop.
        if (ticks_++ == 0) {
            WindowParams params;
            params.mask = ParamParent | ParamSize | ParamPosition;
            params.parent = this;
            params.rect = {0, 0, 60, 40};
            counter.Create(params);
            FindNativeConnection()->Sync();
            // The place 10, 10 is counted from the child's corner and lies inside its 60 by 40
            // area.
            RunCommand("DISPLAY=" + display_ + " xdotool mousemove --window " + std::to_string(counter.GetHandle()) +
                       " 10 10 click 1");
            return;
        }
        // The limit ends the dialog on tick 251 if no press has come, so a click that went to the
        // wrong window shows as a count of 0 and not as a hang.
        if (counter.presses > 0 || ticks_ > 250)
            End();
    }
    std::string display_;
    TimerEntry* timer_ = nullptr;
    int ticks_ = 0;
};

// A window that holds the pointer when a modal dialog opens lets go of it
// and is told: the user's click on the dialog reaches the dialog, not the
// holder whose input the dialog holds back.
TEST(WindowsOnX, AModalDialogOpenedWhileItsOwnerHoldsThePointerCanBeClicked)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string error;
    auto connection = OpenX(display, error);
    ASSERT_NE(connection, nullptr) << error;
    layer_fixture::OpenModule module;
    ASSERT_EQ(GetModule(), &module);
    Module::SetInstance(&XModuleHandle);
    SetNativeConnection(std::move(connection));
    ASSERT_TRUE(RegisterWindowClasses());
    ASSERT_TRUE(module.Open());
    ASSERT_TRUE(module.SetApplication(new layer_fixture::RecordingApplication));

    class Holder : public Window {
    public:
        bool OnEvent(int32_t code, void*) override
        {
            // Other codes are dropped, so the check below compares just these two and their order.
            if (code == EventCaptureLost || code == EventFocusLost)
                codes.push_back(code);
            return false;
        }
        std::vector<int32_t> codes;
    } owner;
    WindowParams params;
    params.mask = ParamSize | ParamPosition;
    params.rect = {0, 0, 600, 500};
    owner.Create(params);
    ASSERT_NE(owner.GetHandle(), 0u);
    owner.Show(true);
    // X refuses to grab the pointer for a window that is not yet viewable, so showing it has to be
    // complete before the capture.
    FindNativeConnection()->Sync();
    owner.CaptureMouse();
    ASSERT_EQ(GetInputOwners().capture, owner.GetHandle()) << "the server refused the grab";

    ClickedDialog dialog(display);
    WindowParams dialogParams;
    dialogParams.mask = ParamParent;
    dialogParams.parent = &owner;
    EXPECT_TRUE(dialog.Create(dialogParams, DialogModal));
    EXPECT_EQ(dialog.counter.presses, 1);
    // The capture goes first and the focus second, and each is reported once.
    EXPECT_EQ(owner.codes, (std::vector<int32_t>{EventCaptureLost, EventFocusLost}));

    owner.Close();
    module.DeleteApplication();
    module.Close();
    UnregisterWindowClasses();
    SetNativeConnection(nullptr);
    Module::SetInstance(nullptr);
}

// The host's plug-in window, made by another program, wrapped: it answers
// its size, position and screen origin, and a window made inside it without
// a size fills it.
TEST(WindowsOnX, AWrappedWindowOfAnotherProgramAnswersItsGeometry)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string error;
    // A second connection to the same server plays the other program; it is never given to the
    // layer.
    auto host = OpenX(display, error);
    ASSERT_NE(host, nullptr) << error;
    window::WindowId hostWindow = host->Create({window::WindowKind::TopLevel, 0, {40, 50, 360, 290}, "host"});
    ASSERT_NE(hostWindow, 0u);
    host->Show(hostWindow, true);
    // The window has to exist on the server before the layer's own connection asks about it.
    host->Sync();
    auto connection = OpenX(display, error);
    ASSERT_NE(connection, nullptr) << error;
    layer_fixture::OpenModule module;
    ASSERT_EQ(GetModule(), &module);
    Module::SetInstance(&XModuleHandle);
    SetNativeConnection(std::move(connection));
    ASSERT_TRUE(RegisterWindowClasses());

    EmbeddedWindow wrapper;
    ASSERT_EQ(wrapper.AttachNative(hostWindow), hostWindow);
    Rect rect;
    wrapper.GetRect(rect, true);
    EXPECT_EQ(rect, (Rect{40, 50, 360, 290}));
    Size size;
    wrapper.GetSize(size, true);
    // Taken from the edges: 360 - 40 by 290 - 50.
    EXPECT_EQ(size, (Size{320, 240}));
    Point origin{3, 4};
    wrapper.ClientToScreen(origin);
    // The window's corner is added to the point: 40 + 3 and 50 + 4.
    EXPECT_EQ(origin, (Point{43, 54}));

    EmbeddedWindow editor;
    WindowParams params;
    // No size or position is given, so the child has to take over the wrapper's 320 by 240,
    // starting at its corner.
    params.mask = ParamParent;
    params.parent = &wrapper;
    editor.Create(params);
    ASSERT_NE(editor.GetHandle(), 0u);
    FindNativeConnection()->Sync();
    EXPECT_EQ(RunCommand("DISPLAY=" + display + " xdotool getwindowgeometry --shell " +
                         std::to_string(editor.GetHandle()) + " | grep -E '^(X|Y|WIDTH|HEIGHT)='"),
              "X=40\nY=50\nWIDTH=320\nHEIGHT=240\n");

    // The child is closed while its parent is still attached. Detaching lets go of the host's
    // window without destroying it; the host does that itself at the end, over its own connection.
    editor.Close();
    wrapper.DetachNative();
    UnregisterWindowClasses();
    SetNativeConnection(nullptr);
    Module::SetInstance(nullptr);
    host->Destroy(hostWindow);
}

} // namespace WindowOnXTestScope
} // namespace
