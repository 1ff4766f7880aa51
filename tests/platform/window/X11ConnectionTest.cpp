#include "platform/window/X11Connection.h"
#include "tests/platform/window/EventRecorder.h"
#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WindowPing.h"
#include "tests/support/XvfbSession.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace window;

namespace {

class X11Windows : public ::testing::Test {
protected:
    void SetUp() override { Connect(true); }

    void Connect(bool sharedImages)
    {
        display = XvfbDisplay();
        ASSERT_FALSE(display.empty());
        std::string error;
        connection = X11Connection::Open(display.c_str(), error, sharedImages);
        ASSERT_NE(connection, nullptr) << error;
        connection->SetHandler(&recorder);
    }

    // Dispatches until `done` holds, up to a ceiling only a hang reaches.
    bool WaitFor(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + HangCeiling;
        while (std::chrono::steady_clock::now() < end) {
            connection->Dispatch();
            if (done())
                return true;
            pollfd descriptor{connection->Descriptor(), POLLIN, 0};
            poll(&descriptor, 1, 20);
        }
        return false;
    }

    // Dispatches until the window has been told to paint.
    bool WaitForPaint(WindowId id)
    {
        return WaitFor([&] {
            for (const Event& e : recorder.Of(EventKind::Paint))
                if (e.window == id)
                    return true;
            return false;
        });
    }

    WindowId ShownAndPainted(const WindowRequest& request)
    {
        WindowId id = connection->Create(request);
        connection->Show(id, true);
        EXPECT_TRUE(WaitForPaint(id));
        return id;
    }

    void CheckPresentedPatterns();
    std::string Tool(const std::string& command) { return RunCommand("DISPLAY=" + display + " " + command); }

    std::string display;
    std::unique_ptr<X11Connection> connection;
    EventRecorder recorder;
};

uint32_t Outer(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | uint32_t(x * 3 + y * 2 & 0xFF); }
uint32_t Inner(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(255 - x * 7) << 16 | uint32_t(y * 11) << 8 | 0x5Au; }

std::string RgbBytes(int32_t width, int32_t height, int32_t childX, int32_t childY, int32_t childW, int32_t childH)
{
    std::string bytes;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            bool inChild = x >= childX && x < childX + childW && y >= childY && y < childY + childH;
            uint32_t p = inChild ? Inner(x - childX, y - childY) : Outer(x, y);
            bytes += char(p >> 16 & 0xFF);
            bytes += char(p >> 8 & 0xFF);
            bytes += char(p & 0xFF);
        }
    return bytes;
}

// Gives a key without symbols the symbol, as a keyboard with that key has
// it: typing tools then press that key instead of remapping one for a
// moment (which a reader sees only after the mapping is back).
void MapSpareKey(const std::string& display, KeySym keysym)
{
    Display* other = XOpenDisplay(display.c_str());
    ASSERT_NE(other, nullptr);
    int low = 0, high = 0, perKey = 0;
    XDisplayKeycodes(other, &low, &high);
    KeySym* map = XGetKeyboardMapping(other, KeyCode(low), high - low + 1, &perKey);
    int spare = 0;
    for (int code = high; code >= low && spare == 0; --code) {
        bool empty = true;
        for (int i = 0; i < perKey; ++i)
            empty = empty && map[(code - low) * perKey + i] == NoSymbol;
        if (empty)
            spare = code;
    }
    XFree(map);
    ASSERT_NE(spare, 0);
    KeySym symbols[2] = {keysym, keysym};
    XChangeKeyboardMapping(other, spare, 2, symbols, 1);
    XSync(other, False);
    XCloseDisplay(other);
}

// What a window manager sends for the close button.
void SendCloseRequest(const std::string& display, WindowId id)
{
    Display* other = XOpenDisplay(display.c_str());
    ASSERT_NE(other, nullptr);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = Window(id);
    message.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(XInternAtom(other, "WM_DELETE_WINDOW", False));
    XSendEvent(other, Window(id), False, NoEventMask, &message);
    XSync(other, False);
    XCloseDisplay(other);
}

// Writes the window's property as a window manager would: the atoms of
// `names`, or the cardinals of `words`; nothing given removes it.
void SetManagerProperty(const std::string& display, WindowId id, const char* property,
                        const std::vector<const char*>& names, const std::vector<long>& words = {})
{
    Display* other = XOpenDisplay(display.c_str());
    ASSERT_NE(other, nullptr);
    Atom atom = XInternAtom(other, property, False);
    std::vector<long> values = words;
    for (const char* name : names)
        values.push_back(long(XInternAtom(other, name, False)));
    if (values.empty())
        XDeleteProperty(other, Window(id), atom);
    else
        XChangeProperty(other, Window(id), atom, names.empty() ? atom : XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(values.data()), int(values.size()));
    XSync(other, False);
    XCloseDisplay(other);
}

} // namespace

// What the window shows, read back by another program through the server:
// the top-level window with a child window over part of it; the images go
// through shared memory, or through the connection as to a remote server.
TEST_F(X11Windows, PresentedPatternsReadBackPixelExact)
{
    for (bool sharedImages : {true, false}) {
        SCOPED_TRACE(sharedImages ? "shared memory" : "through the connection");
        Connect(sharedImages);
        if (HasFatalFailure())
            return;
        recorder.events.clear();
        CheckPresentedPatterns();
    }
}

void X11Windows::CheckPresentedPatterns()
{
    constexpr int32_t W = 64, H = 48, CX = 8, CY = 6, CW = 20, CH = 16;
    WindowId top = ShownAndPainted({WindowKind::TopLevel, 0, {30, 40, 30 + W, 40 + H}, "pattern"});
    WindowId child = connection->Create({WindowKind::Child, top, {CX, CY, CX + CW, CY + CH}, ""});
    ASSERT_NE(child, 0u);
    connection->Show(child, true);
    ASSERT_TRUE(WaitFor([&] { return !recorder.Of(EventKind::Paint).empty() && recorder.Of(EventKind::Paint).back().window == child; }));

    // Both images sit inside larger buffers, offset, so that stride and
    // source position count.
    constexpr int32_t stride = 100;
    std::vector<uint32_t> outer(size_t(stride) * 60, 0xFFFF00FFu), inner(size_t(stride) * 60, 0xFF00FF00u);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            outer[size_t((y + 3) * stride + x + 5)] = Outer(x, y);
    for (int32_t y = 0; y < CH; ++y)
        for (int32_t x = 0; x < CW; ++x)
            inner[size_t((y + 7) * stride + x + 2)] = Inner(x, y);
    connection->Present(top, outer.data(), stride, {5, 3, 5 + W, 3 + H}, 0, 0);
    connection->Present(child, inner.data(), stride, {2, 7, 2 + CW, 7 + CH}, 0, 0);
    connection->Sync();

    std::string expected = RgbBytes(W, H, CX, CY, CW, CH);
    std::string ofWindow = Tool("import -silent -window " + std::to_string(top) + " -depth 8 rgb:-");
    EXPECT_TRUE(ofWindow == expected) << "import -window <id> differs";
    std::string ofRoot = Tool("import -silent -window root -crop 64x48+30+40 -depth 8 rgb:-");
    EXPECT_TRUE(ofRoot == expected) << "import -window root differs";
}

TEST_F(X11Windows, PointerAndKeysFromXdotoolArriveTranslated)
{
    WindowId id = ShownAndPainted({WindowKind::TopLevel, 0, {100, 100, 300, 250}, "input"});
    std::string window = std::to_string(id);
    MapSpareKey(display, 0xE9);
    recorder.events.clear();
    // Pauses keep the groups of presses from counting as double clicks.
    Tool("xdotool mousemove --sync --window " + window + " 20 30 click 1 sleep 0.6 click --repeat 2 --delay 80 1 "
         "sleep 0.6 click 3 click 2 click 4 click 5 click 6 click 7 keydown shift click 1 keyup shift "
         "windowfocus --sync " + window + " key shift+a ctrl+Return eacute");
    auto pointer = [this] {
        std::vector<Event> found;
        for (const Event& e : recorder.events)
            if (e.kind == EventKind::ButtonDown || e.kind == EventKind::ButtonUp || e.kind == EventKind::DoubleClick ||
                e.kind == EventKind::Wheel)
                found.push_back(e);
        return found;
    };
    auto keyDowns = [this] {
        std::vector<Event> found;
        for (const Event& e : recorder.Of(EventKind::KeyDown))
            if (!(e.keysym >= 0xFFE1 && e.keysym <= 0xFFEE))
                found.push_back(e);
        return found;
    };
    ASSERT_TRUE(WaitFor([&] { return pointer().size() >= 16 && keyDowns().size() >= 3; }))
        << pointer().size() << " pointer events, " << keyDowns().size() << " keys";

    struct Expected {
        EventKind kind;
        MouseButton button;
        int32_t wheel;
        bool horizontal;
        uint32_t state;
    };
    const Expected expected[] = {
        {EventKind::ButtonDown, MouseButton::Left, 0, false, 0},
        {EventKind::ButtonUp, MouseButton::Left, 0, false, StateLeftButton},
        {EventKind::ButtonDown, MouseButton::Left, 0, false, 0},
        {EventKind::ButtonUp, MouseButton::Left, 0, false, StateLeftButton},
        {EventKind::DoubleClick, MouseButton::Left, 0, false, 0},
        {EventKind::ButtonUp, MouseButton::Left, 0, false, StateLeftButton},
        {EventKind::ButtonDown, MouseButton::Right, 0, false, 0},
        {EventKind::ButtonUp, MouseButton::Right, 0, false, StateRightButton},
        {EventKind::ButtonDown, MouseButton::Middle, 0, false, 0},
        {EventKind::ButtonUp, MouseButton::Middle, 0, false, StateMiddleButton},
        {EventKind::Wheel, MouseButton::NoButton, 120, false, 0},
        {EventKind::Wheel, MouseButton::NoButton, -120, false, 0},
        {EventKind::Wheel, MouseButton::NoButton, -120, true, 0},
        {EventKind::Wheel, MouseButton::NoButton, 120, true, 0},
        {EventKind::ButtonDown, MouseButton::Left, 0, false, StateShift},
        {EventKind::ButtonUp, MouseButton::Left, 0, false, StateShift | StateLeftButton},
    };
    std::vector<Event> got = pointer();
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, expected[i].kind) << i;
        EXPECT_EQ(got[i].button, expected[i].button) << i;
        EXPECT_EQ(got[i].wheelDelta, expected[i].wheel) << i;
        EXPECT_EQ(got[i].horizontal, expected[i].horizontal) << i;
        EXPECT_EQ(got[i].state & ~StateNumLock, expected[i].state) << i;
        EXPECT_EQ(got[i].window, id) << i;
        EXPECT_EQ(got[i].x, 20) << i;
        EXPECT_EQ(got[i].y, 30) << i;
    }

    std::vector<Event> keys = keyDowns();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].keysym, uint32_t('A'));
    EXPECT_EQ(keys[0].state & ~StateNumLock, StateShift);
    EXPECT_EQ(keys[0].text, "A");
    EXPECT_EQ(keys[1].keysym, 0xFF0Du);
    EXPECT_EQ(keys[1].state & ~StateNumLock, StateControl);
    EXPECT_EQ(keys[2].keysym, 0xE9u);
    EXPECT_EQ(keys[2].text, "\xC3\xA9");
    for (const Event& key : keys) {
        EXPECT_EQ(key.window, id);
        EXPECT_NE(key.keycode, 0u);
    }
    EXPECT_EQ(recorder.Of(EventKind::KeyUp).size(), recorder.Of(EventKind::KeyDown).size());
    ASSERT_FALSE(recorder.Of(EventKind::FocusGained).empty());
    EXPECT_EQ(recorder.Of(EventKind::FocusGained)[0].window, id);
}

// Locks or unlocks Num Lock on the server's keyboard, as its key would.
void SetNumLock(const std::string& display, bool on)
{
    Display* other = XOpenDisplay(display.c_str());
    ASSERT_NE(other, nullptr);
    unsigned mask = XkbKeysymToModifiers(other, XK_Num_Lock);
    ASSERT_NE(mask, 0u);
    XkbLockModifiers(other, XkbUseCoreKbd, mask, on ? mask : 0);
    XSync(other, False);
    XCloseDisplay(other);
}

// The text a key types is what X types with the modifiers held: Ctrl+A the
// control character, keypad digits under Num Lock, symbols beyond Latin-1.
// A held key repeats as presses marked as repeats, with one release.
TEST_F(X11Windows, KeyTextsFollowTheModifiersAndHeldKeysRepeat)
{
    WindowId id = ShownAndPainted({WindowKind::TopLevel, 0, {0, 0, 80, 60}, "keys"});
    std::string window = std::to_string(id);
    MapSpareKey(display, XK_EuroSign);
    SetNumLock(display, true);
    recorder.events.clear();
    Tool("xdotool windowfocus --sync " + window + " key ctrl+a EuroSign KP_End keydown b sleep 1.2 keyup b");
    SetNumLock(display, false);
    auto keyDowns = [this] {
        std::vector<Event> found;
        for (const Event& e : recorder.Of(EventKind::KeyDown))
            if (!(e.keysym >= 0xFFE1 && e.keysym <= 0xFFEE))
                found.push_back(e);
        return found;
    };
    auto releasesOfB = [this] {
        size_t count = 0;
        for (const Event& e : recorder.Of(EventKind::KeyUp))
            count += e.keysym == 'b';
        return count;
    };
    ASSERT_TRUE(WaitFor([&] { return releasesOfB() > 0; }));
    std::vector<Event> keys = keyDowns();
    ASSERT_GE(keys.size(), 5u) << "b is held long enough to repeat";
    EXPECT_EQ(keys[0].keysym, uint32_t('a'));
    EXPECT_EQ(keys[0].text, "\x01");
    EXPECT_EQ(keys[1].keysym, uint32_t(XK_EuroSign));
    EXPECT_EQ(keys[1].text, "\xE2\x82\xAC");
    EXPECT_EQ(keys[2].keysym, uint32_t(XK_KP_1));
    EXPECT_EQ(keys[2].baseKeysym, uint32_t(XK_KP_End));
    EXPECT_EQ(keys[2].text, "1");
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(keys[i].repeat) << i;
    EXPECT_FALSE(keys[3].repeat) << "the first press of b";
    for (size_t i = 4; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].keysym, uint32_t('b')) << i;
        EXPECT_TRUE(keys[i].repeat) << i;
    }
    EXPECT_EQ(releasesOfB(), 1u);

    // Delete edits: it types nothing, on the keypad neither.
    recorder.events.clear();
    Tool("xdotool windowfocus --sync " + window + " key Delete KP_Delete");
    ASSERT_TRUE(WaitFor([&] { return recorder.Of(EventKind::KeyUp).size() >= 2; }));
    keys = keyDowns();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].keysym, uint32_t(XK_Delete));
    EXPECT_EQ(keys[1].keysym, uint32_t(XK_KP_Delete));
    for (const Event& key : keys)
        EXPECT_EQ(key.text, "") << key.keysym;
}

// A copied text travels in one property: up to the server's largest
// request another program reads it whole, beyond it the request is refused
// rather than answered in part.
TEST_F(X11Windows, ClipboardTextsUpToTheRequestLimitGoOutWhole)
{
    ASSERT_GT(connection->ClipboardLimit(), 65536u);
    std::string output = testing::TempDir() + "clipboard-out-" + std::to_string(getpid());
    for (size_t size : {connection->ClipboardLimit(), connection->ClipboardLimit() + 1}) {
        std::string text(size, 'x');
        for (size_t i = 0; i < size; i += 1000)
            text[i] = char('a' + i / 1000 % 26);
        ASSERT_TRUE(connection->SetClipboardText(text));
        std::remove((output + ".status").c_str());
        // In the background: this process must answer while xclip asks.
        RunCommand("export DISPLAY=" + display + "; (xclip -o -selection clipboard > " + output +
                   " 2> /dev/null; echo $? > " + output + ".status) > /dev/null 2>&1 &");
        ASSERT_TRUE(WaitFor([&] { return ReadBytes(output + ".status").find('\n') != std::string::npos; }));
        bool whole = size <= connection->ClipboardLimit();
        EXPECT_EQ(ReadBytes(output + ".status"), whole ? "0\n" : "1\n") << size;
        EXPECT_TRUE(ReadBytes(output) == (whole ? text : std::string())) << size;
    }
    std::remove(output.c_str());
    std::remove((output + ".status").c_str());
}

// The title and geometry as other programs read them; a close button's
// request reaches the program as a request, the window staying until the
// program destroys it.
TEST_F(X11Windows, TitleGeometryAndACloseRequestAsOtherProgramsSeeThem)
{
    WindowId id = ShownAndPainted({WindowKind::TopLevel, 0, {0, 0, 40, 30}, "Schließen ✓"});
    EXPECT_EQ(Tool("xdotool getwindowname " + std::to_string(id)), "Schließen ✓\n");
    Tool("xdotool search --sync --pid " + std::to_string(getpid()));
    recorder.events.clear();
    connection->SetGeometry(id, {5, 6, 55, 26});
    ASSERT_TRUE(WaitFor([&] { return !recorder.Of(EventKind::Configure).empty(); }));
    EXPECT_EQ(recorder.Of(EventKind::Configure).back().area, (Rect{5, 6, 55, 26}));
    EXPECT_EQ(Tool("xdotool getwindowgeometry --shell " + std::to_string(id) + " | grep -E '^(X|Y|WIDTH|HEIGHT)='"),
              "X=5\nY=6\nWIDTH=50\nHEIGHT=20\n");
    SendCloseRequest(display, id);
    ASSERT_TRUE(WaitFor([&] { return !recorder.Of(EventKind::CloseRequest).empty(); }));
    EXPECT_EQ(recorder.Of(EventKind::CloseRequest)[0].window, id);
    connection->Destroy(id);
}

// A handler that runs a modal loop takes the events queued behind its own;
// the dispatch it was called from must then return, not wait for more.
TEST_F(X11Windows, AModalLoopInsideAHandlerLeavesTheOuterDispatchFree)
{
    WindowId id = ShownAndPainted({WindowKind::TopLevel, 0, {0, 0, 60, 40}, "modal"});
    bool closed = false;
    bool looped = false;
    recorder.reaction = [&](const Event& e) {
        if (e.kind == EventKind::CloseRequest)
            closed = true;
        if (e.kind == EventKind::ButtonDown && !looped) {
            looped = true;
            EXPECT_TRUE(connection->RunModalLoop([&] { return closed; }));
        }
    };
    Tool("xdotool mousemove --sync --window " + std::to_string(id) + " 5 5 click 1");
    SendCloseRequest(display, id);
    // The press reaches the connection when the server gets to it, with the
    // release and the close request behind it; the dispatch that hands it
    // to the handler returns once the handler's loop is done.
    ASSERT_TRUE(WaitFor([&] { return looped; }));
    EXPECT_TRUE(closed);
    EXPECT_EQ(recorder.Of(EventKind::ButtonUp).size(), 1u);
}

// The class and the manager's hints as other programs read them: fixed
// size, no decorations, above others, never focused; and a plain window
// that asks for none of these.
TEST_F(X11Windows, ClassAndHintsAsOtherProgramsReadThem)
{
    WindowRequest request{WindowKind::TopLevel, 0, {10, 20, 130, 100}, "hinted", "OVNormalWindow0000BEEF"};
    request.hints = {false, false, true, false};
    WindowId hinted = connection->Create(request);
    WindowId plain = connection->Create({WindowKind::TopLevel, 0, {0, 0, 50, 40}, "plain"});
    connection->Sync();
    std::string id = std::to_string(hinted);
    EXPECT_EQ(Tool("xprop -id " + id + " WM_CLASS"),
              "WM_CLASS(STRING) = \"OVNormalWindow0000BEEF\", \"OVNormalWindow0000BEEF\"\n");
    std::string normal = Tool("xprop -id " + id + " WM_NORMAL_HINTS");
    EXPECT_NE(normal.find("program specified minimum size: 120 by 80"), std::string::npos) << normal;
    EXPECT_NE(normal.find("program specified maximum size: 120 by 80"), std::string::npos) << normal;
    EXPECT_NE(Tool("xprop -id " + id + " WM_HINTS").find("Client accepts input or input focus: False"),
              std::string::npos);
    EXPECT_EQ(Tool("xprop -id " + id + " _NET_WM_STATE"), "_NET_WM_STATE(ATOM) = _NET_WM_STATE_ABOVE\n");
    EXPECT_EQ(Tool("xprop -id " + id + " _MOTIF_WM_HINTS"),
              "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0\n");
    // A fixed size follows the program's own changes.
    connection->SetGeometry(hinted, {10, 20, 70, 50});
    connection->Sync();
    EXPECT_NE(Tool("xprop -id " + id + " WM_NORMAL_HINTS").find("program specified maximum size: 60 by 30"),
              std::string::npos);

    std::string other = std::to_string(plain);
    EXPECT_NE(Tool("xprop -id " + other + " WM_HINTS").find("input or input focus: True"), std::string::npos);
    EXPECT_EQ(Tool("xprop -id " + other + " WM_NORMAL_HINTS").find("maximum size"), std::string::npos);
    EXPECT_NE(Tool("xprop -id " + other + " _NET_WM_STATE").find("not found"), std::string::npos);
    EXPECT_NE(Tool("xprop -id " + other + " _MOTIF_WM_HINTS").find("not found"), std::string::npos);
    connection->Destroy(hinted);
    connection->Destroy(plain);
}

// A resizable window's limits reach the manager as open or given bounds; a
// fixed size stays fixed. A button sent on to a window arrives there as
// the pointer's.
TEST_F(X11Windows, SizeLimitsAndForwardedButtonsAsOtherProgramsSeeThem)
{
    WindowId plain = connection->Create({WindowKind::TopLevel, 0, {0, 0, 300, 200}, "limited"});
    WindowRequest fixedRequest{WindowKind::TopLevel, 0, {0, 0, 120, 80}, "fixed"};
    fixedRequest.hints.resizable = false;
    WindowId fixed = connection->Create(fixedRequest);
    std::string id = std::to_string(plain);
    struct Case {
        SizeLimits limits;
        const char* minimum;
        const char* maximum;
    };
    for (const Case& c : {Case{{200, 100, 0, 0}, "minimum size: 200 by 100", nullptr},
                          Case{{0, 0, 800, 600}, nullptr, "maximum size: 800 by 600"},
                          Case{{0, 50, 640, 0}, "minimum size: 1 by 50", "maximum size: 640 by 32767"},
                          Case{{}, nullptr, nullptr}}) {
        connection->SetSizeLimits(plain, c.limits);
        connection->SetSizeLimits(fixed, c.limits);
        connection->Sync();
        std::string normal = Tool("xprop -id " + id + " WM_NORMAL_HINTS");
        EXPECT_EQ(normal.find("minimum size") != std::string::npos, c.minimum != nullptr) << normal;
        EXPECT_EQ(normal.find("maximum size") != std::string::npos, c.maximum != nullptr) << normal;
        if (c.minimum != nullptr)
            EXPECT_NE(normal.find(c.minimum), std::string::npos) << normal;
        if (c.maximum != nullptr)
            EXPECT_NE(normal.find(c.maximum), std::string::npos) << normal;
        EXPECT_NE(Tool("xprop -id " + std::to_string(fixed) + " WM_NORMAL_HINTS")
                      .find("program specified maximum size: 120 by 80"),
                  std::string::npos);
    }

    connection->Show(plain, true);
    connection->Sync();
    Event click;
    click.kind = EventKind::ButtonDown;
    click.button = MouseButton::Right;
    click.x = 7;
    click.y = 8;
    click.state = StateControl | StateAlt;
    connection->ForwardButton(plain, click);
    click.kind = EventKind::ButtonUp;
    connection->ForwardButton(plain, click);
    std::vector<Event> buttons;
    EXPECT_TRUE(WaitFor([&] {
        buttons.clear();
        for (const Event& e : recorder.events)
            if (e.window == plain && (e.kind == EventKind::ButtonDown || e.kind == EventKind::ButtonUp))
                buttons.push_back(e);
        return buttons.size() == 2;
    }));
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].kind, EventKind::ButtonDown);
    EXPECT_EQ(buttons[1].kind, EventKind::ButtonUp);
    for (const Event& e : buttons) {
        EXPECT_EQ(e.button, MouseButton::Right);
        EXPECT_EQ(e.x, 7);
        EXPECT_EQ(e.y, 8);
        EXPECT_EQ(e.state & (StateControl | StateAlt), StateControl | StateAlt);
    }

    // Two presses sent on a second apart are two clicks, not a double one.
    recorder.events.clear();
    click.kind = EventKind::ButtonDown;
    click.time = 1000;
    connection->ForwardButton(plain, click);
    click.time = 2000;
    connection->ForwardButton(plain, click);
    EXPECT_TRUE(WaitFor([&] {
        return recorder.Of(EventKind::ButtonDown).size() + recorder.Of(EventKind::DoubleClick).size() == 2;
    }));
    EXPECT_EQ(recorder.Of(EventKind::ButtonDown).size(), 2u);

    // Another program's window gets the press with its place on the screen
    // and its time.
    Display* other = XOpenDisplay(display.c_str());
    ASSERT_NE(other, nullptr);
    Window foreign = XCreateSimpleWindow(other, DefaultRootWindow(other), 40, 50, 100, 100, 0, 0, 0);
    XSelectInput(other, foreign, ButtonPressMask);
    XSync(other, False);
    click.time = 123456;
    connection->ForwardButton(WindowId(foreign), click);
    XEvent arrived{};
    XNextEvent(other, &arrived);
    EXPECT_EQ(arrived.type, ButtonPress);
    EXPECT_EQ(arrived.xbutton.x_root, 47);
    EXPECT_EQ(arrived.xbutton.y_root, 58);
    EXPECT_EQ(arrived.xbutton.time, 123456u);
    XDestroyWindow(other, foreign);
    XCloseDisplay(other);
    connection->Destroy(plain);
    connection->Destroy(fixed);
}

// Size limits become the manager's minimum and maximum size hints; a window
// that is not resizable keeps its fixed size, and children take none.
TEST_F(X11Windows, SizeLimitsAsOtherProgramsReadThem)
{
    WindowId window = connection->Create({WindowKind::TopLevel, 0, {0, 0, 300, 200}, "limited"});
    WindowRequest fixedRequest{WindowKind::TopLevel, 0, {0, 0, 120, 80}, "fixed"};
    fixedRequest.hints.resizable = false;
    WindowId fixed = connection->Create(fixedRequest);
    WindowId child = connection->Create({WindowKind::Child, window, {0, 0, 20, 20}, ""});
    auto hints = [&](WindowId id) { return Tool("xprop -id " + std::to_string(id) + " WM_NORMAL_HINTS"); };
    struct Case {
        const char* what;
        SizeLimits limits;
        const char* minimum; // "" for none
        const char* maximum;
    };
    const Case cases[] = {
        {"both", {200, 100, 800, 600}, "minimum size: 200 by 100", "maximum size: 800 by 600"},
        {"a minimum only", {250, 150, 0, 0}, "minimum size: 250 by 150", ""},
        {"a maximum only", {0, 0, 640, 480}, "", "maximum size: 640 by 480"},
        {"a maximum below the minimum", {400, 300, 100, 350}, "minimum size: 400 by 300",
         "maximum size: 400 by 350"},
        {"none", {}, "", ""},
    };
    for (const Case& c : cases) {
        connection->SetSizeLimits(window, c.limits);
        connection->SetSizeLimits(fixed, c.limits);
        connection->SetSizeLimits(child, c.limits);
        connection->Sync();
        std::string normal = hints(window);
        EXPECT_EQ(normal.find("minimum size") != std::string::npos, *c.minimum != 0) << c.what << normal;
        EXPECT_EQ(normal.find("maximum size") != std::string::npos, *c.maximum != 0) << c.what << normal;
        if (*c.minimum != 0)
            EXPECT_NE(normal.find(std::string("program specified ") + c.minimum), std::string::npos) << c.what;
        if (*c.maximum != 0)
            EXPECT_NE(normal.find(std::string("program specified ") + c.maximum), std::string::npos) << c.what;
        EXPECT_NE(normal.find("user specified location"), std::string::npos) << c.what << normal;
        std::string pinned = hints(fixed);
        EXPECT_NE(pinned.find("program specified minimum size: 120 by 80"), std::string::npos) << c.what << pinned;
        EXPECT_NE(pinned.find("program specified maximum size: 120 by 80"), std::string::npos) << c.what << pinned;
        EXPECT_EQ(hints(child).find("size"), std::string::npos) << c.what;
    }
    // The limits stay when the program moves the window.
    connection->SetSizeLimits(window, {200, 100, 0, 0});
    connection->SetGeometry(window, {10, 10, 410, 310});
    connection->Sync();
    EXPECT_NE(hints(window).find("program specified minimum size: 200 by 100"), std::string::npos);
    connection->Destroy(fixed);
    connection->Destroy(window);
}

// The work area is the desktop's _NET_WORKAREA entry of the current
// desktop, else the screen; without a manager maximizing fills it and
// restoring returns to the normal geometry.
TEST_F(X11Windows, WorkAreaScreenOriginAndMaximizingWithoutAManager)
{
    EXPECT_EQ(connection->GetWorkArea(), (Rect{0, 0, 1024, 768}));
    Tool("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 0,0,800,600,10,24,700,500");
    Tool("xprop -root -f _NET_CURRENT_DESKTOP 32c -set _NET_CURRENT_DESKTOP 1");
    EXPECT_EQ(connection->GetWorkArea(), (Rect{10, 24, 710, 524}));
    Tool("xprop -root -remove _NET_CURRENT_DESKTOP");
    EXPECT_EQ(connection->GetWorkArea(), (Rect{0, 0, 800, 600}));

    Tool("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 10,24,700,500");
    WindowId id = ShownAndPainted({WindowKind::TopLevel, 0, {30, 40, 130, 110}, "max"});
    WindowId child = ShownAndPainted({WindowKind::Child, id, {5, 7, 25, 27}, ""});
    EXPECT_EQ(connection->GetScreenOrigin(child), (Point{35, 47}));
    EXPECT_EQ(connection->GetFrameExtents(id), Rect{});
    connection->SetState(id, WindowState::Maximized);
    connection->Sync();
    EXPECT_EQ(Tool("xdotool getwindowgeometry --shell " + std::to_string(id) + " | grep -E '^(X|Y|WIDTH|HEIGHT)='"),
              "X=10\nY=24\nWIDTH=700\nHEIGHT=500\n");
    EXPECT_EQ(connection->GetNormalGeometry(id), (Rect{30, 40, 130, 110}));
    connection->SetState(id, WindowState::Normal);
    connection->Sync();
    EXPECT_EQ(Tool("xdotool getwindowgeometry --shell " + std::to_string(id) + " | grep -E '^(X|Y|WIDTH|HEIGHT)='"),
              "X=30\nY=40\nWIDTH=100\nHEIGHT=70\n");
    Tool("xprop -root -remove _NET_WORKAREA");
    connection->Destroy(id);
}

// A window manager changes a window's state by itself: it writes the
// window's _NET_WM_STATE or WM_STATE (written here by the test, as no
// manager runs) and resizes the window. The window follows, each change is
// told once, and the geometry it had while normal is kept, whether the new
// size or the new state comes first. A state the program sets is told too.
TEST_F(X11Windows, StatesTheManagerSetsAreFollowedAndTheNormalGeometryKept)
{
    const Rect normal{30, 40, 130, 110};
    WindowId id = ShownAndPainted({WindowKind::TopLevel, 0, normal, "states"});
    const std::string w = std::to_string(id);
    auto netState = [&](std::vector<const char*> names) {
        return [&, names] { SetManagerProperty(display, id, "_NET_WM_STATE", names); };
    };
    auto wmState = [&](long state) {
        return [&, state] { SetManagerProperty(display, id, "WM_STATE", {}, {state, 0}); };
    };
    auto size = [&](const char* wide) { return [&, wide] { Tool("xdotool windowsize " + w + " " + wide); }; };
    const auto maximized = netState({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
    const auto cleared = netState({});
    const auto filled = size("800 600"), unfilled = size("100 70");
    struct Case {
        const char* what;
        std::vector<std::function<void()>> steps;
        WindowState state;
        bool told;
    };
    const Case cases[] = {
        {"maximized, then filled", {maximized, filled}, WindowState::Maximized, true},
        {"restored", {cleared, unfilled}, WindowState::Normal, true},
        {"filled, then maximized", {filled, maximized}, WindowState::Maximized, true},
        {"restored again", {cleared, unfilled}, WindowState::Normal, true},
        {"maximized one way only", {netState({"_NET_WM_STATE_MAXIMIZED_VERT"})}, WindowState::Normal, false},
        {"iconic", {wmState(IconicState)}, WindowState::Minimized, true},
        {"normal", {wmState(NormalState)}, WindowState::Normal, true},
        {"hidden", {netState({"_NET_WM_STATE_HIDDEN"})}, WindowState::Minimized, true},
        {"shown", {cleared}, WindowState::Normal, true},
    };
    auto told = [&] {
        size_t count = 0;
        for (const Event& e : recorder.Of(EventKind::StateChange))
            count += e.window == id ? 1 : 0;
        return count;
    };
    for (const Case& c : cases) {
        recorder.events.clear();
        for (const auto& step : c.steps)
            step();
        // What the tools did is on the server: its events are ours to read.
        connection->Sync();
        connection->Dispatch();
        EXPECT_EQ(connection->GetState(id), c.state) << c.what;
        EXPECT_EQ(told(), c.told ? 1u : 0u) << c.what;
        EXPECT_EQ(connection->GetNormalGeometry(id), normal) << c.what;
    }

    for (WindowState state : {WindowState::Maximized, WindowState::Minimized, WindowState::Normal}) {
        recorder.events.clear();
        connection->SetState(id, state);
        connection->Sync();
        connection->Dispatch();
        EXPECT_EQ(told(), 1u) << int(state);
        EXPECT_EQ(connection->GetState(id), state);
    }
    connection->Destroy(id);
}

TEST_F(X11Windows, FocusAndPointerGrab)
{
    WindowId id = ShownAndPainted({WindowKind::TopLevel, 0, {0, 0, 60, 40}, "focus"});
    recorder.events.clear();
    connection->SetFocus(id);
    ASSERT_TRUE(WaitFor([&] { return !recorder.Of(EventKind::FocusGained).empty(); }));
    EXPECT_EQ(Tool("xdotool getwindowfocus"), std::to_string(id) + "\n");
    EXPECT_TRUE(connection->GrabPointer(id));
    // Another client cannot take the pointer while we hold it.
    Display* other = XOpenDisplay(display.c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                           None, CurrentTime),
              AlreadyGrabbed);
    EXPECT_TRUE(connection->UngrabPointer());
    connection->Sync();
    EXPECT_EQ(XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                           None, CurrentTime),
              GrabSuccess);
    XUngrabPointer(other, CurrentTime);
    XCloseDisplay(other);
    connection->Destroy(id);
}

// A dialog gives the keys to the window inside it before it shows itself.
// The window takes them once it can be seen, whichever window held them
// before and wherever the pointer stands: a key typed then reaches it.
TEST_F(X11Windows, TheKeysAskedForBeforeAWindowShowsAreItsOnceItShows)
{
    WindowId elsewhere = ShownAndPainted({WindowKind::TopLevel, 0, {400, 300, 460, 340}, "elsewhere"});
    Tool("xdotool mousemove --sync --window " + std::to_string(elsewhere) + " 5 5");
    for (const bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "a window inside the one shown" : "the window shown");
        connection->SetFocus(elsewhere);
        connection->Sync();
        ASSERT_EQ(Tool("xdotool getwindowfocus -f"), std::to_string(elsewhere) + "\n");
        WindowId top = connection->Create({WindowKind::TopLevel, 0, {100, 100, 200, 180}, "dialog"});
        WindowId child = connection->Create({WindowKind::Child, top, {20, 20, 60, 60}, ""});
        connection->Show(child, true);
        const WindowId keys = inside ? child : top;
        connection->SetFocus(keys);
        connection->Sync();
        recorder.events.clear();
        connection->Show(top, true);
        ASSERT_TRUE(WaitForPaint(keys));
        connection->Sync();
        EXPECT_EQ(Tool("xdotool getwindowfocus -f"), std::to_string(keys) + "\n");
        Tool("xdotool key Return");
        ASSERT_TRUE(WaitFor([&] { return !recorder.Of(EventKind::KeyDown).empty(); }));
        EXPECT_EQ(recorder.Of(EventKind::KeyDown)[0].window, keys);
        connection->Destroy(child);
        connection->Destroy(top);
    }
    connection->Destroy(elsewhere);
}

// A window asked to take the keys before it can be seen takes them as it
// shows only while no later request gave them elsewhere: one of this
// connection or of another of ours in the process (a host's own window
// beside a plug-in's), which the waiting request must not undo.
TEST_F(X11Windows, AWindowWaitingForTheKeysYieldsThemToALaterRequest)
{
    std::string error;
    std::unique_ptr<X11Connection> other = X11Connection::Open(display.c_str(), error, false);
    ASSERT_NE(other, nullptr) << error;
    EventRecorder otherEvents;
    other->SetHandler(&otherEvents);
    const WindowId ours = ShownAndPainted({WindowKind::TopLevel, 0, {400, 300, 460, 340}, "ours"});
    const WindowId theirs = other->Create({WindowKind::TopLevel, 0, {300, 300, 340, 340}, "theirs"});
    other->Show(theirs, true);
    other->Sync();
    struct Case {
        const char* name;
        X11Connection* later;
        WindowId keys;
    };
    const Case cases[] = {
        {"another connection of ours", other.get(), theirs},
        {"the same connection", connection.get(), ours},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const WindowId dialog = connection->Create({WindowKind::TopLevel, 0, {100, 100, 200, 180}, "dialog"});
        connection->SetFocus(dialog);
        connection->Sync();
        k.later->SetFocus(k.keys);
        k.later->Sync();
        recorder.events.clear();
        connection->Show(dialog, true);
        ASSERT_TRUE(WaitForPaint(dialog));
        connection->Sync();
        EXPECT_EQ(Tool("xdotool getwindowfocus -f"), std::to_string(k.keys) + "\n");
        connection->Destroy(dialog);
    }
    other->Destroy(theirs);
    connection->Destroy(ours);
}

// Only real changes of the window that takes the keys are focus events:
// not another program's keyboard grab (a shortcut, a menu of its own), not
// the focus moving between a window and its child, and not the window
// under the pointer inside the focused one.
TEST_F(X11Windows, FocusEventsOnlyForRealChangesOfTheKeysWindow)
{
    WindowId other = ShownAndPainted({WindowKind::TopLevel, 0, {400, 300, 460, 340}, "elsewhere"});
    WindowId top = ShownAndPainted({WindowKind::TopLevel, 0, {100, 100, 200, 180}, "focus"});
    WindowId child = ShownAndPainted({WindowKind::Child, top, {20, 20, 60, 60}, ""});
    Tool("xdotool mousemove --sync --window " + std::to_string(child) + " 5 5");
    Display* grabber = XOpenDisplay(display.c_str());
    ASSERT_NE(grabber, nullptr);
    auto focusEvents = [this] {
        std::vector<Event> found;
        for (const Event& e : recorder.events)
            if (e.kind == EventKind::FocusGained || e.kind == EventKind::FocusLost)
                found.push_back(e);
        return found;
    };
    auto setFocus = [this](WindowId window) {
        connection->SetFocus(window);
        connection->Sync();
    };
    recorder.events.clear();
    setFocus(other);
    // The child under the pointer hears of the focus its parent takes.
    setFocus(top);
    ASSERT_EQ(XGrabKeyboard(grabber, DefaultRootWindow(grabber), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(grabber, False);
    XUngrabKeyboard(grabber, CurrentTime);
    XSync(grabber, False);
    setFocus(child);
    setFocus(top);
    setFocus(other);
    XCloseDisplay(grabber);

    struct Expected {
        EventKind kind;
        WindowId window;
    };
    const Expected expected[] = {
        {EventKind::FocusGained, other}, {EventKind::FocusLost, other},  {EventKind::FocusGained, top},
        {EventKind::FocusGained, child}, {EventKind::FocusLost, child},  {EventKind::FocusLost, top},
        {EventKind::FocusGained, other},
    };
    ASSERT_TRUE(WaitFor([&] {
        std::vector<Event> found = focusEvents();
        return !found.empty() && found.back().kind == EventKind::FocusGained && found.back().window == other &&
               found.size() > 1;
    }));
    std::vector<Event> got = focusEvents();
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, expected[i].kind) << i;
        EXPECT_EQ(got[i].window, expected[i].window) << i;
    }
}

// X reports an error after the fact, while later requests are under way. A
// host closing its window (and so the plug-in's child with it) and opening
// a new one must not make the plug-in's next child fail with the error of
// destroying the old, already gone, child.
TEST_F(X11Windows, AnEarlierErrorIsNotBlamedOnALaterChild)
{
    std::string error;
    std::unique_ptr<X11Connection> host = X11Connection::Open(display.c_str(), error, false);
    ASSERT_NE(host, nullptr) << error;
    const Rect hostRect{0, 0, 60, 40};
    const Rect childRect{2, 2, 30, 20};
    WindowId parent = host->Create({WindowKind::TopLevel, 0, hostRect, "host"});
    host->Sync();
    for (int round = 0; round < 10; ++round) {
        WindowId child = connection->Create({WindowKind::Child, parent, childRect, ""});
        ASSERT_NE(child, 0u) << round;
        host->Destroy(parent);
        host->Sync();
        // The child went with its parent; destroying it again is an error
        // the server reports later.
        connection->Destroy(child);
        parent = host->Create({WindowKind::TopLevel, 0, hostRect, "host"});
        host->Sync();
    }
    // A parent that is gone still refuses the child.
    WindowId gone = host->Create({WindowKind::TopLevel, 0, hostRect, "gone"});
    host->Destroy(gone);
    host->Sync();
    EXPECT_EQ(connection->Create({WindowKind::Child, gone, childRect, ""}), 0u);
    EXPECT_NE(connection->Create({WindowKind::Child, parent, childRect, ""}), 0u);
}

// The kinds of window as another program reads them: a popup is left
// alone by window managers, a transient names its owner.
TEST_F(X11Windows, WindowKindsAsOtherProgramsSeeThem)
{
    WindowId owner = ShownAndPainted({WindowKind::TopLevel, 0, {0, 0, 80, 60}, "owner"});
    struct Row {
        WindowKind kind;
        WindowId parent;
        const char* overrideRedirect;
        std::string transientFor;
    };
    char ownerHex[32];
    std::snprintf(ownerHex, sizeof ownerHex, "0x%lx", static_cast<unsigned long>(owner));
    const Row rows[] = {
        {WindowKind::TopLevel, 0, "no", "WM_TRANSIENT_FOR:  not found.\n"},
        {WindowKind::Transient, owner, "no", std::string("WM_TRANSIENT_FOR(WINDOW): window id # ") + ownerHex + "\n"},
        {WindowKind::Popup, 0, "yes", "WM_TRANSIENT_FOR:  not found.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.kind));
        WindowId id = ShownAndPainted({row.kind, row.parent, {10, 10, 50, 40}, "kind"});
        ASSERT_NE(id, 0u);
        connection->Sync();
        const std::string window = std::to_string(id);
        EXPECT_EQ(Tool("xwininfo -id " + window + " | grep -E 'Override Redirect State|Map State'"),
                  std::string("  Map State: IsViewable\n  Override Redirect State: ") + row.overrideRedirect + "\n");
        EXPECT_EQ(Tool("xprop -id " + window + " WM_TRANSIENT_FOR"), row.transientFor);
        connection->Destroy(id);
    }
}

// As in the headless backend: a window that cannot be seen (hidden, or in
// a hidden parent) keeps its invalid area until it is shown, and only our
// own windows own transients.
TEST_F(X11Windows, HiddenWindowsWaitForTheirPaintAndTransientsNeedAnOwnerOfOurs)
{
    WindowId top = connection->Create({WindowKind::TopLevel, 0, {0, 0, 60, 40}, "hidden"});
    WindowId child = connection->Create({WindowKind::Child, top, {5, 5, 25, 25}, ""});
    connection->Show(child, true);
    connection->Invalidate(top, {0, 0, 10, 10});
    connection->Invalidate(child, {0, 0, 10, 10});
    connection->Sync();
    connection->Dispatch();
    EXPECT_TRUE(recorder.Of(EventKind::Paint).empty()) << "nothing of a hidden window is drawn";
    EXPECT_EQ(connection->GetInvalid(child), (Rect{0, 0, 10, 10}));

    connection->Show(top, true);
    ASSERT_TRUE(WaitFor([&] {
        std::vector<Event> paints = recorder.Of(EventKind::Paint);
        return std::count_if(paints.begin(), paints.end(), [&](const Event& e) { return e.window == child; }) > 0 &&
               std::count_if(paints.begin(), paints.end(), [&](const Event& e) { return e.window == top; }) > 0;
    }));

    connection->Show(top, false);
    connection->Sync();
    recorder.events.clear();
    connection->Invalidate(child, {0, 0, 5, 5});
    connection->PaintNow(child);
    connection->Dispatch();
    EXPECT_TRUE(recorder.Of(EventKind::Paint).empty()) << "a child of a hidden window is not drawn";

    Display* other = XOpenDisplay(display.c_str());
    ASSERT_NE(other, nullptr);
    Window foreign = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 50, 50, 0, 0, 0);
    XSync(other, False);
    EXPECT_EQ(connection->Create({WindowKind::Transient, WindowId(foreign), {0, 0, 20, 20}, "dialog"}), 0u);
    EXPECT_NE(connection->Create({WindowKind::Transient, top, {0, 0, 20, 20}, "dialog"}), 0u);
    XCloseDisplay(other);
    connection->Destroy(top);
}

// Pointer motion arrives with the window's coordinates and the buttons held.
TEST_F(X11Windows, MotionArrivesWithPositionAndButtons)
{
    WindowId id = ShownAndPainted({WindowKind::TopLevel, 0, {20, 20, 220, 170}, "motion"});
    const std::string window = std::to_string(id);
    Tool("xdotool mousemove --sync --window " + window + " 10 12");
    ASSERT_TRUE(WaitFor([&] { return !recorder.Of(EventKind::Motion).empty(); }));
    recorder.events.clear();
    Tool("xdotool mousemove --sync --window " + window + " 40 35 mousedown 1 mousemove --sync --window " + window +
         " 90 70 mouseup 1");
    ASSERT_TRUE(WaitFor([&] { return !recorder.Of(EventKind::ButtonUp).empty(); }));
    std::vector<Event> moves = recorder.Of(EventKind::Motion);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].window, id);
    EXPECT_EQ(moves[0].x, 40);
    EXPECT_EQ(moves[0].y, 35);
    EXPECT_EQ(moves[0].state & ~StateNumLock, 0u);
    EXPECT_EQ(moves[1].x, 90);
    EXPECT_EQ(moves[1].y, 70);
    EXPECT_EQ(moves[1].state & ~StateNumLock, StateLeftButton);
}

// The one timer wakes a modal loop that has no other events, at its period;
// stopped, it stays quiet. The loop's work is counted in its turns (each
// asks its condition twice): a turn is a wait that the timer or the server
// ended, so three ticks take a few turns, where a loop that did not wait for
// the timer would spin through thousands. A loop the timer never wakes is
// woken by a message from another connection once a ceiling only a hang
// reaches has passed, and then fails.
TEST_F(X11Windows, TheTimerTicksInsideAModalLoop)
{
    using Clock = std::chrono::steady_clock;
    const WindowId id = ShownAndPainted({WindowKind::TopLevel, 0, {0, 0, 40, 30}, "timer"});
    recorder.events.clear();
    constexpr int32_t period = 40;
    const auto ceiling = Clock::now() + HangCeiling;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_until(lock, ceiling, [&] { return done; }))
            SendCloseRequest(display, id);
    });
    int asked = 0;
    const auto start = Clock::now();
    connection->SetTimer(period);
    EXPECT_TRUE(connection->RunModalLoop([&] {
        ++asked;
        return recorder.Of(EventKind::Timer).size() >= 3 || Clock::now() > ceiling;
    }));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
    EXPECT_EQ(recorder.Of(EventKind::Timer).size(), 3u);
    EXPECT_GE(elapsed, 3 * period) << "never before its period";
    EXPECT_LE(asked, 2 * (3 + 3)) << "a turn for each tick, and a few for what the server sends";

    connection->SetTimer(0);
    recorder.events.clear();
    const auto quietUntil = Clock::now() + std::chrono::milliseconds(4 * period);
    WaitFor([&] { return Clock::now() > quietUntil; });
    EXPECT_TRUE(recorder.Of(EventKind::Timer).empty());
}

// The plug-in's case: a child of a window another program made. It sits in
// that window, and when the other program destroys its window the child
// goes with it and its connection hears so.
TEST_F(X11Windows, AChildOfAForeignWindowGoesWithIt)
{
    Display* other = XOpenDisplay(display.c_str());
    ASSERT_NE(other, nullptr);
    Window foreign = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 100, 80, 0, 0, 0);
    XMapWindow(other, foreign);
    XSync(other, False);

    WindowId child = connection->Create({WindowKind::Child, WindowId(foreign), {5, 6, 45, 36}, ""});
    ASSERT_NE(child, 0u);
    connection->Show(child, true);
    connection->Sync();
    char foreignHex[32];
    std::snprintf(foreignHex, sizeof foreignHex, "0x%lx", static_cast<unsigned long>(foreign));
    EXPECT_EQ(Tool("xwininfo -tree -id " + std::to_string(child) + " | grep -o 'Parent window id: 0x[0-9a-f]*'"),
              std::string("Parent window id: ") + foreignHex + "\n");
    EXPECT_EQ(Tool("xwininfo -id " + std::to_string(child) +
                   " | grep -E 'Relative upper-left|Width|Height|Map State'"),
              "  Relative upper-left X:  5\n  Relative upper-left Y:  6\n  Width: 40\n  Height: 30\n"
              "  Map State: IsViewable\n");

    recorder.events.clear();
    XDestroyWindow(other, foreign);
    XSync(other, False);
    XCloseDisplay(other);
    ASSERT_TRUE(WaitFor([&] { return !recorder.Of(EventKind::Destroyed).empty(); }));
    std::vector<Event> destroyed = recorder.Of(EventKind::Destroyed);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].window, child);
    EXPECT_TRUE(connection->GetGeometry(child).Empty());
}

// A host's window wrapped by the layer is not one this connection made: its
// size, position and screen origin come from the server, and a window that
// is gone answers empty.
TEST_F(X11Windows, WindowsOfAnotherProgramAnswerGeometryAndOrigin)
{
    Display* other = XOpenDisplay(display.c_str());
    ASSERT_NE(other, nullptr);
    Window host = XCreateSimpleWindow(other, DefaultRootWindow(other), 30, 40, 100, 80, 0, 0, 0);
    Window inner = XCreateSimpleWindow(other, host, 7, 9, 20, 10, 0, 0, 0);
    XMapWindow(other, inner);
    XMapWindow(other, host);
    XSync(other, False);
    EXPECT_EQ(connection->GetGeometry(WindowId(host)), (Rect{30, 40, 130, 120}));
    EXPECT_EQ(connection->GetNormalGeometry(WindowId(host)), (Rect{30, 40, 130, 120}));
    EXPECT_EQ(connection->GetGeometry(WindowId(inner)), (Rect{7, 9, 27, 19}));
    EXPECT_EQ(connection->GetScreenOrigin(WindowId(inner)), (Point{37, 49}));
    // Changes the other program makes are seen at once.
    XMoveResizeWindow(other, host, 50, 60, 200, 150);
    XSync(other, False);
    EXPECT_EQ(connection->GetGeometry(WindowId(host)), (Rect{50, 60, 250, 210}));
    EXPECT_EQ(connection->GetScreenOrigin(WindowId(inner)), (Point{57, 69}));

    XDestroyWindow(other, host);
    XSync(other, False);
    XCloseDisplay(other);
    EXPECT_EQ(connection->GetGeometry(WindowId(inner)), Rect{});
    EXPECT_EQ(connection->GetScreenOrigin(WindowId(inner)), Point{});
    // The connection stays usable after the errors.
    WindowId mine = connection->Create({WindowKind::TopLevel, 0, {1, 2, 11, 12}, "mine"});
    EXPECT_EQ(connection->GetGeometry(mine), (Rect{1, 2, 11, 12}));
    connection->Destroy(mine);
}

// A host's own display keeps its own error handler: only the errors of our
// connections are taken.
TEST_F(X11Windows, ErrorsOfAnotherDisplayReachItsOwnHandler)
{
    static int hostErrors = 0;
    hostErrors = 0;
    XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) {
        ++hostErrors;
        return 0;
    });
    std::string error;
    std::unique_ptr<X11Connection> ours = X11Connection::Open(display.c_str(), error, false);
    ASSERT_NE(ours, nullptr) << error;
    Display* host = XOpenDisplay(display.c_str());
    ASSERT_NE(host, nullptr);
    Window gone = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(host, gone);
    XDestroyWindow(host, gone);
    XSync(host, False);
    EXPECT_EQ(hostErrors, 1);
    EXPECT_EQ(ours->Create({WindowKind::Child, WindowId(gone), {0, 0, 5, 5}, ""}), 0u);
    EXPECT_EQ(hostErrors, 1) << "our own error stays ours";
    XCloseDisplay(host);
    ours.reset();
    XSetErrorHandler(before);
}

namespace {

XErrorHandler InstalledErrorHandler()
{
    XErrorHandler installed = XSetErrorHandler(nullptr);
    XSetErrorHandler(installed);
    return installed;
}

XIOErrorHandler InstalledIOErrorHandler()
{
    XIOErrorHandler installed = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(installed);
    return installed;
}

} // namespace

// A plug-in's connections close before its code is unloaded: by then the
// process's handlers must be the host's again, or the host's next error
// jumps into code that is gone. Ours stay while any of our connections is
// open; a handler put in over ours stays too.
TEST(X11ConnectionHandlers, TheLastConnectionClosedHandsTheHandlersBack)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    const XErrorHandler hostErrors = [](Display*, XErrorEvent*) { return 0; };
    const XIOErrorHandler hostBreaks = [](Display*) { return 0; };
    const XErrorHandler before = XSetErrorHandler(hostErrors);
    const XIOErrorHandler beforeIO = XSetIOErrorHandler(hostBreaks);
    std::string error;
    for (int count : {1, 2}) {
        SCOPED_TRACE(count);
        std::vector<std::unique_ptr<X11Connection>> ours;
        for (int i = 0; i < count; ++i) {
            ours.push_back(X11Connection::Open(display.c_str(), error, false));
            ASSERT_NE(ours.back(), nullptr) << error;
        }
        EXPECT_NE(InstalledErrorHandler(), hostErrors);
        EXPECT_NE(InstalledIOErrorHandler(), hostBreaks);
        while (ours.size() > 1) {
            ours.pop_back();
            EXPECT_NE(InstalledErrorHandler(), hostErrors) << "one of ours is still open";
            EXPECT_NE(InstalledIOErrorHandler(), hostBreaks) << "one of ours is still open";
        }
        ours.clear();
        EXPECT_EQ(InstalledErrorHandler(), hostErrors);
        EXPECT_EQ(InstalledIOErrorHandler(), hostBreaks);
    }

    const XErrorHandler laterErrors = [](Display*, XErrorEvent*) { return 1; };
    const XIOErrorHandler laterBreaks = [](Display*) { return 1; };
    std::unique_ptr<X11Connection> ours = X11Connection::Open(display.c_str(), error, false);
    ASSERT_NE(ours, nullptr) << error;
    XSetErrorHandler(laterErrors);
    XSetIOErrorHandler(laterBreaks);
    ours.reset();
    EXPECT_EQ(InstalledErrorHandler(), laterErrors);
    EXPECT_EQ(InstalledIOErrorHandler(), laterBreaks);
    XSetErrorHandler(before);
    XSetIOErrorHandler(beforeIO);
}

// A server that goes away (it crashed, the session ended) must not take the
// process with it, as Xlib's own handling would: inside a host that would
// end the host. The connection reports its windows gone, children first,
// and answers nothing more; the host's display keeps the handling it chose.
TEST(X11ConnectionLoss, AServerThatEndsLeavesTheProcessAndReportsTheWindowsGone)
{
    static int hostBreaks = 0;
    hostBreaks = 0;
    XIOErrorHandler before = XSetIOErrorHandler([](Display*) {
        ++hostBreaks;
        return 0;
    });
    XvfbServer server;
    ASSERT_FALSE(server.Display().empty());
    std::string error;
    std::unique_ptr<X11Connection> connection = X11Connection::Open(server.Display().c_str(), error);
    ASSERT_NE(connection, nullptr) << error;
    EventRecorder recorder;
    connection->SetHandler(&recorder);
    WindowId top = connection->Create({WindowKind::TopLevel, 0, {0, 0, 60, 40}, "lost"});
    WindowId child = connection->Create({WindowKind::Child, top, {2, 2, 20, 20}, ""});
    WindowId inner = connection->Create({WindowKind::Child, child, {1, 1, 5, 5}, ""});
    ASSERT_NE(inner, 0u);
    connection->Show(top, true);
    connection->Sync();
    connection->SetTimer(10);

    server.Kill();
    pollfd descriptor{connection->Descriptor(), POLLIN, 0};
    // Ceilings only a connection that never hears of the loss reaches.
    EXPECT_EQ(poll(&descriptor, 1, int(std::chrono::milliseconds(HangCeiling).count())), 1);
    const auto deadline = std::chrono::steady_clock::now() + HangCeiling;
    EXPECT_FALSE(connection->RunModalLoop([&] { return std::chrono::steady_clock::now() > deadline; }));
    EXPECT_LT(std::chrono::steady_clock::now(), deadline);
    std::vector<Event> gone = recorder.Of(EventKind::Destroyed);
    ASSERT_EQ(gone.size(), 3u);
    EXPECT_EQ(gone[0].window, inner);
    EXPECT_EQ(gone[1].window, child);
    EXPECT_EQ(gone[2].window, top);
    EXPECT_EQ(recorder.events.back().window, top) << "the loss is the last news";
    EXPECT_TRUE(connection->GetGeometry(top).Empty());
    EXPECT_EQ(hostBreaks, 0);

    recorder.events.clear();
    // Long enough for the timer to be due.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(connection->Create({WindowKind::TopLevel, 0, {0, 0, 10, 10}, "after"}), 0u);
    EXPECT_FALSE(connection->GrabPointer(top));
    EXPECT_FALSE(connection->SetClipboardText("x"));
    connection->Present(top, nullptr, 0, {}, 0, 0);
    connection->Sync();
    connection->Dispatch();
    EXPECT_TRUE(recorder.events.empty());
    connection.reset();

    // The host's own broken display still goes to the host's handler.
    XvfbServer hostServer;
    ASSERT_FALSE(hostServer.Display().empty());
    Display* host = XOpenDisplay(hostServer.Display().c_str());
    ASSERT_NE(host, nullptr);
    XSetIOErrorExitHandler(host, [](Display*, void*) {}, nullptr);
    hostServer.Kill();
    XSync(host, False);
    EXPECT_EQ(hostBreaks, 1);
    XCloseDisplay(host);
    XSetIOErrorHandler(before);
}

// A window manager's ping, the way a manager tells a hung program: the
// top-level window offers the protocol; the ping goes back to the root
// window with its time stamp, not before the connection's next tick (so
// the answer also tells that the tick and its paints ran), and at once on
// a connection without a timer. What the server says is read back through
// a second connection after both have synced with the server.
TEST_F(X11Windows, APingIsAnsweredOnTheRootWindowAfterTheNextTick)
{
    const WindowId id = ShownAndPainted({WindowKind::TopLevel, 0, {0, 0, 40, 30}, "ping"});
    Display* manager = XOpenDisplay(display.c_str());
    ASSERT_NE(manager, nullptr);
    const Window root = DefaultRootWindow(manager);
    const Atom ping = XInternAtom(manager, "_NET_WM_PING", False);
    Atom* offered = nullptr;
    int count = 0;
    ASSERT_NE(XGetWMProtocols(manager, Window(id), &offered, &count), 0);
    EXPECT_NE(std::find(offered, offered + count, ping), offered + count);
    XFree(offered);
    XSelectInput(manager, root, SubstructureNotifyMask);
    XSync(manager, False);

    // The answers that came so far.
    const auto answers = [&](long stamp) {
        connection->Sync();
        XSync(manager, False);
        int found = 0;
        while (XPending(manager) > 0) {
            XEvent event;
            XNextEvent(manager, &event);
            if (!IsPingAnswer(event, stamp))
                continue;
            EXPECT_EQ(event.xclient.window, root);
            EXPECT_EQ(event.xclient.data.l[2], long(id));
            ++found;
        }
        return found;
    };

    connection->SetTimer(60 * 60 * 1000);
    recorder.events.clear();
    long stamp = SendPing(manager, id);
    XSync(manager, False);
    connection->Dispatch();
    EXPECT_EQ(answers(stamp), 0) << "not before the tick";
    connection->SetTimer(1);
    int answered = 0;
    EXPECT_TRUE(WaitFor([&] { return (answered += answers(stamp)) > 0; }));
    EXPECT_EQ(answered, 1);
    EXPECT_FALSE(recorder.Of(EventKind::Timer).empty());

    connection->SetTimer(0);
    stamp = SendPing(manager, id);
    XSync(manager, False);
    connection->Dispatch();
    EXPECT_EQ(answers(stamp), 1) << "without a timer, at once";
    XCloseDisplay(manager);
}
