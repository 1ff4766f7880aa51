// The layer's windows turn the window system's events into the layer's
// events: each native event gives its code and record, keys and commands go
// on to the application when the window leaves them, and a window destroyed
// while one of its events is being handled is deleted once, afterwards.
#include "tests/uia/LayerFixture.h"
#include "uia/src/dialogs/Dialog.h"
#include "uia/src/graphics/GraphicsContext.h"
#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/Menu.h"
#include "uia/src/windows/TimerEntry.h"
#include "uia/src/windows/NativeWindowPeer.h"
#include "uia/src/windows/Window.h"
#include "uia/src/windows/WindowClasses.h"

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace WindowProcedureTestScope {

using namespace OV::UIA;

const char ModuleHandle = 0;

// An event as a receiver saw it: the code and the record's fields.
struct Seen {
    int32_t code;
    std::vector<int64_t> fields;
    bool operator==(const Seen& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    out << seen.code << " {";
    for (int64_t field : seen.fields)
        out << " " << std::hex << field << std::dec;
    return out << " }";
}

Seen Read(int32_t code, const void* data)
{
    switch (code) {
    case EventMouseButton: {
        auto* r = static_cast<const MouseButtonEvent*>(data);
        return {code, {r->x, r->y, r->modifiers, r->button, r->action}};
    }
    case EventMouseMove: {
        auto* r = static_cast<const MouseMoveEvent*>(data);
        return {code, {r->x, r->y, r->modifiers}};
    }
    case EventMouseWheel: {
        auto* r = static_cast<const MouseWheelEvent*>(data);
        return {code, {r->x, r->y, r->modifiers, r->delta}};
    }
    case EventKeyDown: {
        auto* r = static_cast<const KeyEvent*>(data);
        return {code, {int32_t(r->keyCode), int32_t(r->physicalKeyCode), r->firstPress}};
    }
    case EventKeyUp: {
        // A release has no first-press byte.
        auto* r = static_cast<const KeyUpEvent*>(data);
        return {code, {int32_t(r->keyCode), int32_t(r->physicalKeyCode)}};
    }
    case EventCharTyped:
        return {code, {static_cast<const CharEvent*>(data)->character}};
    case EventWindowResized:
        return {code, {static_cast<const ResizedEvent*>(data)->maximized}};
    case EventCommand:
        return {code, {static_cast<const CommandEvent*>(data)->id}};
    case EventMenuItemUpdate:
    case EventMenuOpening:
        return {code, {static_cast<const MenuEvent*>(data)->id}};
    default:
        return {code, {}};
    }
}

// A window that records what it is sent and may react to it.
class Probe : public Window {
public:
    ~Probe() override { ++deleted; }
    bool OnEvent(int32_t code, void* data) override
    {
        seen.push_back(Read(code, data));
        return reaction ? reaction(code, data) : false;
    }
    std::vector<Seen> seen;
    std::function<bool(int32_t, void*)> reaction;
    static inline int deleted = 0;
};

class Editor : public RTASWindow {
public:
    bool OnEvent(int32_t code, void* data) override
    {
        seen.push_back(Read(code, data));
        return false;
    }
    std::vector<Seen> seen;
};

class WindowProcedure : public layer_fixture::Layer {
protected:
    void SetUp() override
    {
        Layer::SetUp();
        Module::SetInstance(&ModuleHandle);
        ASSERT_TRUE(RegisterWindowClasses());
        // As the layer's start-up builds them.
        BuildKeyCodeTables();
        Probe::deleted = 0;
    }
    void TearDown() override
    {
        UnregisterWindowClasses();
        Module::SetInstance(nullptr);
        Layer::TearDown();
    }

    // A shown top-level window, its creation events forgotten.
    void Make(Probe& window, uint32_t flags = 0)
    {
        WindowParams params;
        params.mask = ParamSize | ParamPosition;
        params.rect = {100, 100, 300, 250};
        params.flags = flags;
        window.Create(params);
        ASSERT_NE(window.GetHandle(), 0u);
        window.Show(true);
        screen->Dispatch();
        window.seen.clear();
        application->codes.clear();
    }

    NativeWindowPeer* PeerOf(const WindowBase& window) { return dynamic_cast<NativeWindowPeer*>(window.GetPeer()); }
};

// Raw X buttons: 1 left, 2 middle, 3 right, 4/5 wheel up/down, 6/7
// sideways. A second press of a button within 500 ms is a double click.
TEST_F(WindowProcedure, PointerEventsBecomeButtonMoveAndWheelRecords)
{
    Probe other, window;
    Make(other);
    Make(window);
    window::WindowId id = window.GetHandle();
    constexpr uint32_t Shift = window::StateShift, Ctrl = window::StateControl, Alt = window::StateAlt,
                       Super = window::StateSuper;
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<Seen> seen;
    };
    const Case cases[] = {
        {"left press", [&] { screen->InjectButton(id, 1, true, 5, 6, Shift); },
         {{EventMouseButton, {5, 6, ModifierShift, 1, 1}}}},
        {"left release", [&] { screen->InjectButton(id, 1, false, 5, 6); }, {{EventMouseButton, {5, 6, 0, 1, 2}}}},
        {"left again soon: double click", [&] { screen->InjectButton(id, 1, true, 6, 7, Ctrl); },
         {{EventMouseButton, {6, 7, ModifierCtrl, 1, 3}}}},
        {"middle press", [&] { screen->InjectButton(id, 2, true, -3, 400); },
         {{EventMouseButton, {-3, 400, 0, 4, 1}}}},
        {"right press: the window goes to the top first", [&] { screen->InjectButton(id, 3, true, 1, 2, Super | Alt); },
         {{EventWindowRaised, {}}, {EventMouseButton, {1, 2, ModifierAlt | ModifierWindows, 2, 1}}}},
        {"right release", [&] { screen->InjectButton(id, 3, false, 1, 2, Super); },
         {{EventMouseButton, {1, 2, 0, 2, 2}}}},
        {"motion", [&] { screen->InjectMotion(id, 40, 50, Ctrl | Shift); },
         {{EventMouseMove, {40, 50, ModifierCtrl | ModifierShift}}}},
        {"wheel away from the user", [&] { screen->InjectButton(id, 4, true, 8, 9); },
         {{EventMouseWheel, {8, 9, 0, 120}}}},
        {"wheel towards the user", [&] { screen->InjectButton(id, 5, true, 8, 9, Alt); },
         {{EventMouseWheel, {8, 9, ModifierAlt, -120}}}},
        {"a wheel button's release", [&] { screen->InjectButton(id, 5, false, 8, 9); }, {}},
        {"sideways wheel", [&] { screen->InjectButton(id, 6, true, 8, 9); }, {}},
    };
    for (const Case& c : cases) {
        window.seen.clear();
        c.act();
        screen->Dispatch();
        EXPECT_EQ(window.seen, c.seen) << c.what;
    }
    EXPECT_TRUE(application->codes.empty()) << "pointer events stay with the window";

    // A right press raises its window first; the other buttons do not.
    other.GetPeer()->BringToTop();
    EXPECT_EQ(other.seen, (std::vector<Seen>{{EventWindowRaised, {}}}));
    screen->InjectButton(id, 1, true, 1, 1);
    screen->Dispatch();
    EXPECT_EQ(screen->Topmost(), other.GetHandle());
    screen->InjectButton(id, 3, true, 1, 1);
    screen->Dispatch();
    EXPECT_EQ(screen->Topmost(), id);
}

// X keycodes are the kernel's plus 8: a 38, x 53, Caps Lock 66, Alt_L 64,
// F4 70, F10 76, Home 110. Presses not taken by the window go to the
// application; a system key (Alt held, or F10) nobody takes on its first
// press becomes command 0; typed text follows as Windows-1252 characters,
// not for system keys.
TEST_F(WindowProcedure, KeysBecomeKeyCharacterAndCommandEvents)
{
    Probe window;
    Make(window);
    window::WindowId id = window.GetHandle();
    constexpr uint32_t Ctrl = window::StateControl, Alt = window::StateAlt;
    struct Key {
        uint32_t keycode, keysym;
        bool pressed;
        uint32_t state;
    };
    struct Case {
        const char* what;
        std::vector<Key> keys;
        std::vector<Seen> seen;
        std::vector<int32_t> application;
        // Codes the window takes.
        std::vector<int32_t> handled = {};
    };
    const Case cases[] = {
        {"a", {{38, 'a', true, 0}},
         {{EventKeyDown, {65, 65, 1}}, {EventCharTyped, {'a'}}},
         {EventKeyDown, EventCharTyped}},
        {"a held: a repeat", {{38, 'a', true, 0}},
         {{EventKeyDown, {65, 65, 0}}, {EventCharTyped, {'a'}}},
         {EventKeyDown, EventCharTyped}},
        {"a released", {{38, 'a', false, 0}}, {{EventKeyUp, {65, 65}}}, {EventKeyUp}},
        {"a taken by the window", {{38, 'a', true, 0}},
         {{EventKeyDown, {65, 65, 1}}, {EventCharTyped, {'a'}}},
         {},
         {EventKeyDown, EventCharTyped}},
        {"Ctrl+a types 0x01", {{38, 'a', false, 0}, {38, 'a', true, Ctrl}},
         {{EventKeyUp, {65, 65}}, {EventKeyDown, {65 | int32_t(ModifierCtrl), 65, 1}}, {EventCharTyped, {1}}},
         {EventKeyUp, EventKeyDown, EventCharTyped}},
        {"Home types nothing", {{110, 0xFF50, true, 0}}, {{EventKeyDown, {22, 22, 1}}}, {EventKeyDown}},
        {"Delete types nothing", {{119, 0xFFFF, true, 0}}, {{EventKeyDown, {21, 21, 1}}}, {EventKeyDown}},
        {"Caps Lock has no code", {{66, 0xFFE5, true, 0}, {66, 0xFFE5, false, 0}}, {}, {}},
        {"a key without a code still types", {{47, 0xE9, true, 0}}, {{EventCharTyped, {0xE9}}}, {EventCharTyped}},
        // The symbol has no key code of its own: the key counts as the letter
        // at its place (E), as on every layout, and types the euro sign.
        {"the euro sign in the code page", {{26, 0x10020AC, true, 0}},
         {{EventKeyDown, {69, 69, 1}}, {EventCharTyped, {0x80}}},
         {EventKeyDown, EventCharTyped}},
        {"F10 alone is a system key", {{76, 0xFFC7, true, 0}},
         {{EventKeyDown, {170, 170, 1}}, {EventCommand, {0}}},
         {EventKeyDown, EventCommand}},
        {"F10 repeated: no command", {{76, 0xFFC7, true, 0}}, {{EventKeyDown, {170, 170, 0}}}, {EventKeyDown}},
        {"Alt+x: no character", {{53, 'x', true, Alt}},
         {{EventKeyDown, {88 | int32_t(ModifierAlt), 88, 1}}, {EventCommand, {0}}},
         {EventKeyDown, EventCommand}},
        {"Alt+x taken as a key: no command", {{53, 'x', false, Alt}, {53, 'x', true, Alt}},
         {{EventKeyUp, {88 | int32_t(ModifierAlt), 88}}, {EventKeyDown, {88 | int32_t(ModifierAlt), 88, 1}}},
         {EventKeyUp},
         {EventKeyDown}},
        {"Alt alone is not taken", {{64, 0xFFE9, true, Alt}, {64, 0xFFE9, false, Alt}}, {}, {}},
        // Ctrl and Alt together stand for AltGr: not a system key.
        {"Ctrl+Alt+x: a key, no command", {{53, 'x', false, Alt}, {53, 'x', true, Ctrl | Alt}},
         {{EventKeyUp, {88 | int32_t(ModifierAlt), 88}},
          {EventKeyDown, {88 | int32_t(ModifierCtrl | ModifierAlt), 88, 1}},
          {EventCharTyped, {0x18}}},
         {EventKeyUp, EventKeyDown, EventCharTyped}},
        {"Ctrl+Alt+F4 does not close", {{70, 0xFFC1, true, Ctrl | Alt}},
         {{EventKeyDown, {164 | int32_t(ModifierCtrl | ModifierAlt), 164, 1}}},
         {EventKeyDown}},
    };
    for (const Case& c : cases) {
        window.seen.clear();
        application->codes.clear();
        window.reaction = [&](int32_t code, void*) {
            return std::find(c.handled.begin(), c.handled.end(), code) != c.handled.end();
        };
        for (const Key& key : c.keys)
            screen->InjectKey(id, key.keycode, key.keysym, key.pressed, key.state);
        screen->Dispatch();
        EXPECT_EQ(window.seen, c.seen) << c.what;
        EXPECT_EQ(application->codes, c.application) << c.what;
    }
}

// Alt+F4 that neither the window nor the application takes closes the
// window the way its frame's close button does: through the close query.
TEST_F(WindowProcedure, AnUntakenAltF4AsksToCloseTheWindow)
{
    for (bool refused : {true, false}) {
        Probe window;
        Make(window);
        window::WindowId id = window.GetHandle();
        window.reaction = [&](int32_t code, void* data) {
            if (code == EventCloseQuery && refused)
                static_cast<PermissionQuery*>(data)->allowed = 0;
            return false;
        };
        screen->InjectKey(id, 70, 0xFFC1, true, window::StateAlt);
        screen->InjectKey(id, 70, 0xFFC1, false, window::StateAlt);
        screen->Dispatch();
        const std::vector<Seen> expected = {{EventKeyDown, {164 | int32_t(ModifierAlt), 164, 1}},
                                            {EventCommand, {0}},
                                            {EventCloseQuery, {}},
                                            {EventWindowDestroying, {}}};
        std::vector<Seen> seen(expected.begin(), expected.begin() + (refused ? 3 : 4));
        // The release reaches only a window that is still there.
        if (refused)
            seen.push_back({EventKeyUp, {164 | int32_t(ModifierAlt), 164}});
        EXPECT_EQ(window.seen, seen) << refused;
        EXPECT_EQ(screen->Exists(id), refused);
    }
    // Taken as a command: nothing closes.
    Probe window;
    Make(window);
    window.reaction = [](int32_t code, void*) { return code == EventCommand; };
    screen->InjectKey(window.GetHandle(), 70, 0xFFC1, true, window::StateAlt);
    screen->Dispatch();
    EXPECT_TRUE(screen->Exists(window.GetHandle()));
    EXPECT_EQ(window.seen.size(), 2u);
}

// A top-level window is activated and deactivated with the focus, and the
// application is told when the program's windows became active or
// inactive; a child only loses the keyboard focus.
TEST_F(WindowProcedure, FocusActivatesTopLevelWindowsAndTellsTheApplication)
{
    Probe window;
    Make(window);
    window::WindowId id = window.GetHandle();
    struct Case {
        bool in;
        std::vector<Seen> seen;
        std::vector<int32_t> application;
    };
    const Case cases[] = {
        {true, {{EventWindowActivated, {}}}, {EventApplicationActivated}},
        {true, {{EventWindowActivated, {}}}, {}},
        {false, {{EventWindowDeactivated, {}}, {EventFocusLost, {}}}, {EventApplicationDeactivated}},
        {false, {{EventWindowDeactivated, {}}, {EventFocusLost, {}}}, {}},
    };
    for (const Case& c : cases) {
        window.seen.clear();
        application->codes.clear();
        screen->InjectFocus(id, c.in);
        screen->Dispatch();
        EXPECT_EQ(window.seen, c.seen) << c.in;
        EXPECT_EQ(application->codes, c.application) << c.in;
    }

    class Child : public EmbeddedWindow {
    public:
        bool OnEvent(int32_t code, void*) override
        {
            codes.push_back(code);
            return false;
        }
        std::vector<int32_t> codes;
    } child;
    WindowParams params;
    params.mask = ParamParent;
    params.parent = &window;
    child.Create(params);
    screen->Dispatch();
    child.codes.clear();
    application->codes.clear();
    screen->InjectFocus(child.GetHandle(), true);
    screen->InjectFocus(child.GetHandle(), false);
    screen->Dispatch();
    EXPECT_EQ(child.codes, std::vector<int32_t>{EventFocusLost});
    EXPECT_TRUE(application->codes.empty());

    // The active window closed: the program's windows are inactive.
    screen->InjectFocus(id, true);
    screen->Dispatch();
    application->codes.clear();
    window.Close();
    EXPECT_EQ(application->codes, std::vector<int32_t>{EventApplicationDeactivated});
}

// The application is told when the program's windows as a whole gain or
// lose the focus: not when it moves between two of them, nor to and from a
// dialog of theirs.
TEST_F(WindowProcedure, TheApplicationHearsOnlyOfFocusEnteringOrLeavingAllItsWindows)
{
    Probe first, second;
    Make(first);
    Make(second);
    window::WindowId a = first.GetHandle(), b = second.GetHandle();
    class Quiet : public Dialog {
    } dialog;
    window::WindowId box = 0;
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<int32_t> application;
    };
    const Step steps[] = {
        {"into the first", [&] { screen->InjectFocus(a, true); }, {EventApplicationActivated}},
        {"from the first to the second",
         [&] {
             screen->InjectFocus(a, false);
             screen->InjectFocus(b, true);
         },
         {}},
        {"from the second to a dialog and back",
         [&] {
             screen->ScriptModalLoop([&] {
                 box = dialog.GetHandle();
                 screen->InjectFocus(b, false);
                 screen->InjectFocus(box, true);
                 screen->Dispatch();
                 screen->InjectFocus(box, false);
                 screen->InjectFocus(b, true);
                 screen->Dispatch();
                 screen->InjectCloseRequest(box);
             });
             WindowParams params;
             params.mask = ParamParent;
             params.parent = &second;
             dialog.Create(params, DialogModal);
         },
         {}},
        {"out of the second", [&] { screen->InjectFocus(b, false); }, {EventApplicationDeactivated}},
        {"into a dialog, then out",
         [&] {
             screen->ScriptModalLoop([&] {
                 box = dialog.GetHandle();
                 screen->InjectFocus(box, true);
                 screen->Dispatch();
                 screen->InjectFocus(box, false);
                 screen->Dispatch();
                 screen->InjectCloseRequest(box);
             });
             WindowParams params;
             params.mask = ParamParent;
             params.parent = &second;
             dialog.Create(params, DialogModal);
         },
         {EventApplicationActivated, EventApplicationDeactivated}},
    };
    for (const Step& step : steps) {
        application->codes.clear();
        step.act();
        screen->Dispatch();
        std::vector<int32_t> told;
        for (int32_t code : application->codes)
            if (code == EventApplicationActivated || code == EventApplicationDeactivated)
                told.push_back(code);
        EXPECT_EQ(told, step.application) << step.what;
    }
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

// Without an application, what would go on to it is dropped: the window
// still gets its events.
TEST_F(WindowProcedure, WithoutAnApplicationTheWindowStillGetsItsEvents)
{
    Probe window;
    Make(window);
    module.DeleteApplication();
    application = nullptr;
    window::WindowId id = window.GetHandle();
    screen->InjectFocus(id, true);
    screen->InjectKey(id, 76, 0xFFC7, true);
    screen->InjectKey(id, 38, 'a', true);
    screen->InjectFocus(id, false);
    screen->Dispatch();
    MenuModel model;
    model.AppendCommand(7, "seven");
    EXPECT_FALSE(PeerOf(window)->OpenMenu(Menu(&model)));
    EXPECT_EQ(window.seen, (std::vector<Seen>{{EventWindowActivated, {}},
                                              {EventKeyDown, {170, 170, 1}},
                                              {EventCommand, {0}},
                                              {EventKeyDown, {65, 65, 1}},
                                              {EventCharTyped, {'a'}},
                                              {EventWindowDeactivated, {}},
                                              {EventFocusLost, {}},
                                              {EventMenuOpening, {-1}},
                                              {EventMenuItemUpdate, {7}}}));
}

// The limits the window answers are told to the window manager as client
// sizes when the window is shown and again after each resize; unanswered
// or not given, a bound stays open.
TEST_F(WindowProcedure, SizeLimitsAnsweredBecomeTheManagersLimits)
{
    struct Case {
        bool answers;
        SizeLimitsQuery answer;
        window::SizeLimits limits;
    };
    const Case cases[] = {
        {false, {3, 200, 100, 800, 600}, {}},
        {true, {3, 200, 100, 800, 600}, {200, 100, 800, 600}},
        {true, {1, 200, 100, 800, 600}, {200, 100, 0, 0}},
        {true, {2, 200, 100, 800, 600}, {0, 0, 800, 600}},
        {true, {0, 200, 100, 800, 600}, {}},
        {true, {1, -5, 100, 0, 0}, {0, 100, 0, 0}},
    };
    for (const Case& c : cases) {
        Probe window;
        SizeLimitsQuery seenPreset{7, 7, 7, 7, 7};
        window.reaction = [&](int32_t code, void* data) {
            if (code != EventSizeLimits)
                return false;
            auto* query = static_cast<SizeLimitsQuery*>(data);
            seenPreset = *query;
            *query = c.answer;
            return c.answers;
        };
        Make(window, WindowResizable);
        EXPECT_EQ(screen->GetSizeLimits(window.GetHandle()), c.limits) << c.answer.flags << c.answers;
        EXPECT_EQ(seenPreset.flags, 0u);
    }

    Probe window;
    int32_t minimum = 50;
    window.reaction = [&](int32_t code, void* data) {
        if (code != EventSizeLimits)
            return false;
        *static_cast<SizeLimitsQuery*>(data) = {1, minimum, minimum, 0, 0};
        return true;
    };
    Make(window, WindowResizable);
    EXPECT_EQ(screen->GetSizeLimits(window.GetHandle()), (window::SizeLimits{50, 50, 0, 0}));
    minimum = 70;
    window.SetSize({400, 300}, true);
    screen->Dispatch();
    EXPECT_EQ(screen->GetSizeLimits(window.GetHandle()), (window::SizeLimits{70, 70, 0, 0}));
}

// A paint cycle hands the front the window's graphics context bound to the
// window, with the area to draw; what the front presents lands there and
// nowhere else. Outside a cycle the context presents nothing.
TEST_F(WindowProcedure, PaintCyclesHandTheFrontItsContextWithTheAreaToDraw)
{
    Probe window;
    Make(window);
    Size size;
    window.GetSize(size, true);
    Image image;
    ASSERT_TRUE(image.Resize(size.width, size.height, true));
    auto pattern = [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x) << 12 | uint32_t(y); };
    for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x)
            image.PixelAt(x, y) = pattern(x, y);
    std::vector<Rect> areas;
    GraphicsContext* painted = nullptr;
    window.reaction = [&](int32_t code, void* data) {
        if (code != EventWindowPaint)
            return false;
        painted = static_cast<PaintEvent*>(data)->context;
        EXPECT_TRUE(painted->IsBound());
        EXPECT_EQ(painted->GetWindow(), window.GetHandle());
        areas.push_back(*painted->GetPaintRecord());
        EXPECT_EQ(painted->PresentImage(image), areas.back().Height());
        return true;
    };
    std::vector<uint32_t> before = screen->GetPixels(window.GetHandle());
    window.InvalidateRect({2, 3, 12, 13});
    screen->Dispatch();
    ASSERT_EQ(areas, (std::vector<Rect>{{2, 3, 12, 13}}));
    const std::vector<uint32_t>& pixels = screen->GetPixels(window.GetHandle());
    for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x) {
            size_t at = size_t(y * size.width + x);
            bool inside = x >= 2 && x < 12 && y >= 3 && y < 13;
            ASSERT_EQ(pixels[at], inside ? pattern(x, y) : before[at]) << x << "," << y;
        }
    EXPECT_FALSE(painted->IsBound()) << "the cycle is over";
    EXPECT_EQ(painted->GetPaintRecord(), nullptr);

    GraphicsContext* borrowed = window.GetPeer()->GetGraphicsContext();
    ASSERT_NE(borrowed, nullptr);
    EXPECT_TRUE(borrowed->IsBound());
    EXPECT_EQ(borrowed->PresentImage(image), 0) << "no paint cycle";
    window.GetPeer()->ReleaseGraphicsContext(borrowed);
    EXPECT_FALSE(borrowed->IsBound());

    // A window closed while it paints lets go of its context at once:
    // nothing drawn after reaches the window that went.
    bool drawnAfter = true;
    window.reaction = [&](int32_t code, void* data) {
        if (code != EventWindowPaint)
            return false;
        GraphicsContext* context = static_cast<PaintEvent*>(data)->context;
        EXPECT_TRUE(window.Close());
        EXPECT_FALSE(context->IsBound());
        drawnAfter = context->PresentImage(image) != 0;
        return true;
    };
    window.InvalidateRect({0, 0, 4, 4});
    screen->Dispatch();
    EXPECT_EQ(window.GetHandle(), 0u);
    EXPECT_FALSE(drawnAfter);

    // A peer without a window has no context to lend.
    NativeWindowPeer unmade(nullptr);
    EXPECT_EQ(unmade.GetGraphicsContext(), nullptr);
    unmade.ReleaseGraphicsContext(nullptr);
}

// A window with a background has the area to draw filled with it before
// its front draws: what the front leaves shows the background, what it
// draws lands over it. Without a background nothing is filled.
TEST_F(WindowProcedure, ABackgroundFillsTheAreaToDrawBeforeTheFrontDraws)
{
    const Rect area{2, 3, 12, 13};
    auto inside = [&](int32_t x, int32_t y) { return x >= area.left && x < area.right && y >= area.top && y < area.bottom; };
    auto pattern = [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x) << 12 | uint32_t(y); };
    for (bool coloured : {true, false})
        for (bool draws : {false, true}) {
            Probe window;
            WindowParams params;
            params.mask = ParamSize | ParamPosition | (coloured ? ParamBackground : 0);
            params.rect = {100, 100, 300, 250};
            params.background = 0x00332211;
            window.Create(params);
            window.Show(true);
            screen->Dispatch();
            Size size;
            window.GetSize(size, true);
            Image image;
            ASSERT_TRUE(image.Resize(size.width, size.height, true));
            for (int32_t y = 0; y < size.height; ++y)
                for (int32_t x = 0; x < size.width; ++x)
                    image.PixelAt(x, y) = pattern(x, y);
            std::vector<uint32_t> before = screen->GetPixels(window.GetHandle());
            window.reaction = [&](int32_t code, void* data) {
                if (code == EventWindowPaint && draws)
                    static_cast<PaintEvent*>(data)->context->PresentImage(image);
                return code == EventWindowPaint;
            };
            window.InvalidateRect(area);
            screen->Dispatch();
            const std::vector<uint32_t>& pixels = screen->GetPixels(window.GetHandle());
            for (int32_t y = 0; y < size.height; ++y)
                for (int32_t x = 0; x < size.width; ++x) {
                    size_t at = size_t(y * size.width + x);
                    uint32_t expected = !inside(x, y) ? before[at]
                                        : draws      ? pattern(x, y)
                                        : coloured   ? 0xFF112233u
                                                     : before[at];
                    ASSERT_EQ(pixels[at], expected) << x << "," << y << " coloured " << coloured << " draws " << draws;
                }
        }
}

// The pointer taken by another window of the layer is lost to the one that
// held it; let go, nobody is told.
TEST_F(WindowProcedure, APointerTakenByAnotherWindowIsLostToTheFirst)
{
    Probe first, second;
    Make(first);
    Make(second);
    first.CaptureMouse();
    first.CaptureMouse();
    EXPECT_TRUE(first.seen.empty()) << "taken again by its holder";
    second.CaptureMouse();
    EXPECT_EQ(first.seen, (std::vector<Seen>{{EventCaptureLost, {}}}));
    EXPECT_EQ(screen->Grabbed(), second.GetHandle());
    EXPECT_TRUE(second.ReleaseMouse());
    first.CaptureMouse();
    EXPECT_TRUE(second.seen.empty());
    first.Close();
    second.CaptureMouse();
    EXPECT_TRUE(second.seen.empty()) << "the holder went";
    EXPECT_EQ(first.seen, (std::vector<Seen>{{EventCaptureLost, {}}, {EventWindowDestroying, {}}}));
}

// A window destroyed inside one of its own handlers (a button's release, a
// modal loop the handler runs) outlives every call in progress for it and
// is then deleted once, with its front.
TEST_F(WindowProcedure, AWindowDestroyedInItsOwnHandlerIsDeletedOnceAfterwards)
{
    auto* window = new Probe;
    window->SetDeleteWithNativeWindow(true);
    Make(*window);
    window::WindowId id = window->GetHandle();
    WindowPeer* peer = window->GetPeer();
    std::vector<int32_t> nesting;
    window->reaction = [&](int32_t code, void* data) {
        if (code == EventMouseButton && static_cast<MouseButtonEvent*>(data)->action == 2) {
            EXPECT_TRUE(window->Close());
            nesting.push_back(peer->GetNesting());
            EXPECT_EQ(Probe::deleted, 0);
        }
        return true;
    };
    screen->InjectButton(id, 1, true, 1, 1);
    screen->InjectButton(id, 1, false, 1, 1);
    screen->InjectButton(id, 1, true, 1, 1);
    screen->Dispatch();
    EXPECT_EQ(nesting, std::vector<int32_t>{1});
    EXPECT_EQ(Probe::deleted, 1);
    EXPECT_FALSE(screen->Exists(id));

    // Closed from a modal loop inside its own handler: two calls are in
    // progress, and the outer one deletes it.
    window = new Probe;
    window->SetDeleteWithNativeWindow(true);
    Make(*window);
    id = window->GetHandle();
    peer = window->GetPeer();
    nesting.clear();
    bool closed = false;
    window->reaction = [&](int32_t code, void*) {
        if (code == EventMouseButton) {
            screen->ScriptModalLoop([&] { screen->InjectCloseRequest(id); });
            EXPECT_TRUE(screen->RunModalLoop([&] { return closed; }));
            nesting.push_back(peer->GetNesting());
            EXPECT_EQ(Probe::deleted, 1) << "not while the outer handler runs";
        }
        if (code == EventCloseQuery)
            nesting.push_back(peer->GetNesting());
        if (code == EventWindowDestroying)
            closed = true;
        return true;
    };
    screen->InjectButton(id, 1, true, 1, 1);
    screen->Dispatch();
    EXPECT_EQ(nesting, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(Probe::deleted, 2);
    EXPECT_FALSE(screen->Exists(id));
    EXPECT_EQ(screen->FailedModalLoops(), 0);

    // Closed from a query the window is asked outside any event of its own:
    // its size limits when shown, its zoom size. The caller reads nothing
    // of the peer afterwards, and the peer goes once, with its front.
    struct Trigger {
        const char* what;
        int32_t closingCode;
        bool made;
        std::function<void(Probe&)> act;
    };
    const Trigger triggers[] = {
        {"shown", EventSizeLimits, true, [](Probe& w) { w.Show(true); }},
        {"zoomed", EventZoomSize, true, [](Probe& w) { w.GetPeer()->Zoom(); }},
        {"asked for its zoom size", EventZoomSize, true, [](Probe& w) { w.GetPeer()->IsAtZoomSize(); }},
        {"made visible", EventSizeLimits, false,
         [](Probe& w) {
             auto* made = new NativeWindowPeer(&w);
             w.SetPeer(made);
             WindowParams params;
             params.mask = ParamSize;
             params.rect = {0, 0, 200, 100};
             made->CreateNative(params, WindowClassKind::Normal, StylePopup | StyleCaption | StyleVisible, 0, true);
         }},
    };
    for (const Trigger& t : triggers) {
        Probe::deleted = 0;
        window = new Probe;
        window->SetDeleteWithNativeWindow(true);
        if (t.made)
            Make(*window);
        window->reaction = [&, code = t.closingCode](int32_t seen, void*) {
            if (seen == code)
                window->Close();
            return false;
        };
        t.act(*window);
        EXPECT_EQ(Probe::deleted, 1) << t.what;
    }

    // A handler that closes its window and then throws: the peer still
    // goes once the call is left, and the exception goes on.
    Probe::deleted = 0;
    window = new Probe;
    window->SetDeleteWithNativeWindow(true);
    Make(*window);
    id = window->GetHandle();
    window->reaction = [&](int32_t code, void*) -> bool {
        if (code != EventMouseButton)
            return false;
        window->Close();
        throw std::runtime_error("handler failed");
    };
    screen->InjectButton(id, 1, true, 1, 1);
    EXPECT_THROW(screen->Dispatch(), std::runtime_error);
    EXPECT_EQ(Probe::deleted, 1);
    EXPECT_FALSE(screen->Exists(id));
}

// Memory that runs out in a window's handler, for a click or for a tick of
// its timer, is reported and the dispatch returns: nothing of it reaches the
// connection's caller, and the next event is handled.
TEST_F(WindowProcedure, ExhaustedMemoryInAHandlerIsReportedAndTheNextEventIsHandled)
{
    Probe window;
    Make(window);
    const window::WindowId id = window.GetHandle();
    int clicks = 0;
    int ticks = 0;
    window.reaction = [&](int32_t code, void*) -> bool {
        if (code == EventMouseButton && ++clicks == 1)
            throw std::bad_alloc();
        if (code == EventTimerTick && ++ticks == 1)
            throw std::bad_alloc();
        return code == EventMouseButton || code == EventTimerTick;
    };
    struct Case {
        const char* what;
        std::function<void()> send;
        const int& handled;
    };
    TimerEntry* timer = nullptr;
    const Case cases[] = {
        {"a click", [&] { screen->InjectButton(id, 1, true, 1, 1); screen->Dispatch(); }, clicks},
        {"a tick", [&] { Ticks(1); }, ticks},
    };
    timer = window.StartTimer(0, 0);
    for (const Case& c : cases) {
        layer_fixture::LastBoxText().clear();
        EXPECT_NO_THROW(c.send()) << c.what;
        EXPECT_EQ(layer_fixture::LastBoxText(), "Out of memory:\nCannot process GUI event!\n") << c.what;
        layer_fixture::LastBoxText().clear();
        const int before = c.handled;
        EXPECT_NO_THROW(c.send()) << c.what;
        EXPECT_GT(c.handled, before) << c.what << ": the next one is handled";
        EXPECT_EQ(layer_fixture::LastBoxText(), "") << c.what;
    }
    window.StopTimer(timer);
    EXPECT_TRUE(screen->Exists(id));
}

// Right clicks made with Ctrl and Alt over the editor are the host's: they
// go to the parent window at the place they were made there. Other clicks
// stay with the editor.
TEST_F(WindowProcedure, CtrlAltRightClicksOnTheEditorGoToItsParent)
{
    for (bool foreignHost : {true, false}) {
        Probe own;
        EmbeddedWindow foreign;
        WindowBase* host = &own;
        if (foreignHost) {
            foreign.AttachNative(0x7777);
            host = &foreign;
        } else {
            Make(own);
        }
        Editor editor;
        WindowParams params;
        params.mask = ParamSize | ParamPosition | ParamParent;
        params.rect = {20, 30, 220, 130};
        params.parent = host;
        editor.Create(params);
        ASSERT_NE(editor.GetHandle(), 0u);
        screen->Dispatch();
        editor.seen.clear();
        constexpr uint32_t held = window::StateControl | window::StateAlt;
        screen->InjectButton(editor.GetHandle(), 3, true, 5, 6, held);
        screen->InjectButton(editor.GetHandle(), 3, false, 5, 6, held);
        // Far from the first: no double click.
        screen->InjectButton(editor.GetHandle(), 3, true, 50, 60, window::StateControl);
        screen->InjectButton(editor.GetHandle(), 1, true, 5, 6, held);
        screen->Dispatch();
        screen->Dispatch();
        EXPECT_EQ(editor.seen, (std::vector<Seen>{{EventWindowRaised, {}},
                                                  {EventMouseButton, {50, 60, ModifierCtrl, 2, 1}},
                                                  {EventMouseButton, {5, 6, ModifierCtrl | ModifierAlt, 1, 1}}}))
            << foreignHost;
        const auto& forwarded = screen->Forwarded();
        ASSERT_EQ(forwarded.size(), foreignHost ? 2u : 4u);
        const auto& press = forwarded[forwarded.size() - 2];
        const auto& release = forwarded.back();
        EXPECT_EQ(press.first, host->GetHandle());
        EXPECT_EQ(press.second.kind, window::EventKind::ButtonDown);
        EXPECT_EQ(release.second.kind, window::EventKind::ButtonUp);
        EXPECT_EQ(press.second.button, window::MouseButton::Right);
        EXPECT_EQ(press.second.x, 25);
        EXPECT_EQ(press.second.y, 36);
        if (!foreignHost)
            EXPECT_EQ(own.seen, (std::vector<Seen>{{EventWindowRaised, {}},
                                                   {EventMouseButton, {25, 36, ModifierCtrl | ModifierAlt, 2, 1}},
                                                   {EventMouseButton, {25, 36, ModifierCtrl | ModifierAlt, 2, 2}}}));
        editor.Close();
    }
}

// Opening a menu asks about the whole menu (1202) and, when nobody takes
// that, about each command item (1201) in order, the front window first,
// then the application. The zoom item nobody takes is enabled only for a
// normal window. The layer took the opening when the last command item
// was taken or was the zoom item, or when there is no command item.
TEST_F(WindowProcedure, OpeningAMenuAsksAboutTheMenuThenEachCommandItem)
{
    enum Taker { Nobody, TheWindow, TheApplication };
    struct Case {
        const char* what;
        std::vector<int32_t> ids; // 0: a separator, -1: a submenu
        bool maximized;
        Taker menuTaker;
        std::vector<int32_t> itemsTheWindowTakes;
        std::vector<Seen> seen;
        std::vector<int32_t> application;
        bool taken;
        bool zoomEnabled;
    };
    const Seen whole{EventMenuOpening, {-1}};
    const Case cases[] = {
        {"the window takes the menu", {100, 0, -1, ZoomWindowCommand}, false, TheWindow, {}, {whole}, {}, true,
         false},
        {"the application takes the menu", {100, ZoomWindowCommand}, false, TheApplication, {}, {whole},
         {EventMenuOpening}, true, false},
        {"nobody: the zoom item of a normal window is enabled",
         {100, 0, -1, ZoomWindowCommand},
         false,
         Nobody,
         {},
         {whole, {EventMenuItemUpdate, {100}}, {EventMenuItemUpdate, {ZoomWindowCommand}}},
         {EventMenuOpening, EventMenuItemUpdate, EventMenuItemUpdate},
         true,
         true},
        {"nobody: the zoom item of a maximized window is grey",
         {ZoomWindowCommand},
         true,
         Nobody,
         {},
         {whole, {EventMenuItemUpdate, {ZoomWindowCommand}}},
         {EventMenuOpening, EventMenuItemUpdate},
         true,
         false},
        {"the zoom item taken: its handler decides", {ZoomWindowCommand}, false, Nobody, {ZoomWindowCommand},
         {whole, {EventMenuItemUpdate, {ZoomWindowCommand}}}, {EventMenuOpening}, true, false},
        {"the last item not taken",
         {100, 200},
         false,
         Nobody,
         {100},
         {whole, {EventMenuItemUpdate, {100}}, {EventMenuItemUpdate, {200}}},
         {EventMenuOpening, EventMenuItemUpdate},
         false,
         false},
        {"the last item taken",
         {100, 200, 0},
         false,
         Nobody,
         {200},
         {whole, {EventMenuItemUpdate, {100}}, {EventMenuItemUpdate, {200}}},
         {EventMenuOpening, EventMenuItemUpdate},
         true,
         false},
        {"no command item", {0, -1}, false, Nobody, {}, {whole}, {EventMenuOpening}, true, false},
    };
    for (const Case& c : cases) {
        Probe window;
        Make(window, WindowResizable);
        if (c.maximized)
            window.GetPeer()->Maximize();
        screen->Dispatch();
        MenuModel model;
        for (int32_t id : c.ids) {
            if (id == 0)
                model.AppendSeparator();
            else if (id == -1)
                model.AppendSubMenu("More")->AppendCommand(300, "inside");
            else
                model.AppendCommand(id, "item");
        }
        MenuModel::Item* zoom = nullptr;
        for (int32_t at = 0; at < model.Count(); ++at)
            if (model.At(at)->id == ZoomWindowCommand)
                zoom = model.At(at);
        if (zoom != nullptr)
            zoom->enabled = false;
        window.seen.clear();
        application->codes.clear();
        application->handleAll = c.menuTaker == TheApplication;
        window.reaction = [&](int32_t code, void* data) {
            auto* event = static_cast<MenuEvent*>(data);
            if (code == EventMenuOpening)
                return c.menuTaker == TheWindow;
            if (code != EventMenuItemUpdate)
                return false;
            EXPECT_EQ(event->menu->GetHandle(), &model);
            return std::find(c.itemsTheWindowTakes.begin(), c.itemsTheWindowTakes.end(), event->id) !=
                   c.itemsTheWindowTakes.end();
        };
        EXPECT_EQ(PeerOf(window)->OpenMenu(Menu(&model)), c.taken) << c.what;
        EXPECT_EQ(window.seen, c.seen) << c.what;
        EXPECT_EQ(application->codes, c.application) << c.what;
        if (zoom != nullptr)
            EXPECT_EQ(zoom->enabled, c.zoomEnabled) << c.what;
        application->handleAll = false;
        window.reaction = nullptr;
    }

    // A window closed while its menu opens goes once the opening is over.
    Probe::deleted = 0;
    auto* window = new Probe;
    window->SetDeleteWithNativeWindow(true);
    Make(*window);
    NativeWindowPeer* peer = PeerOf(*window);
    window->reaction = [&](int32_t code, void*) {
        if (code == EventMenuOpening) {
            window->Close();
            EXPECT_EQ(Probe::deleted, 0);
        }
        return true;
    };
    MenuModel model;
    model.AppendCommand(1, "one");
    EXPECT_TRUE(peer->OpenMenu(Menu(&model)));
    EXPECT_EQ(Probe::deleted, 1);
}

// A top-level window keeps the menu it is given as its menu bar and
// deletes it when another replaces it or with the window; a child keeps
// none.
TEST_F(WindowProcedure, TopLevelWindowsOwnTheirMenuBar)
{
    Probe window;
    Make(window);
    NativeWindowPeer* peer = PeerOf(window);
    EXPECT_EQ(peer->GetMenuBar(), nullptr);
    Size before;
    window.GetSize(before, true);
    auto* first = new MenuModel;
    peer->SetMenu(Menu(first));
    EXPECT_EQ(peer->GetMenuBar(), first);
    Size after;
    window.GetSize(after, true);
    EXPECT_EQ(after, before) << "the first menu bar takes nothing from the client area";
    peer->SetMenu(Menu(first));
    EXPECT_EQ(peer->GetMenuBar(), first) << "the same menu again stays";
    auto* second = new MenuModel;
    second->AppendCommand(5, "five");
    peer->SetMenu(Menu(second));
    EXPECT_EQ(peer->GetMenuBar(), second);

    EmbeddedWindow child;
    WindowParams params;
    params.mask = ParamParent;
    params.parent = &window;
    child.Create(params);
    MenuModel kept;
    child.GetPeer()->SetMenu(Menu(&kept));
    EXPECT_EQ(static_cast<NativeWindowPeerBase*>(child.GetPeer())->GetMenuBar(), nullptr);
}

// A menu bar replaced while it opens (by an item's handler) lasts until
// the outermost opening is over: the items left are still asked about.
// A menu lying inside the current bar cannot become the bar, which would
// free it with the bar it replaces.
TEST_F(WindowProcedure, AMenuBarReplacedWhileItOpensLastsUntilTheOpeningEnds)
{
    Probe window;
    Make(window);
    NativeWindowPeer* peer = PeerOf(window);
    auto* first = new MenuModel;
    first->AppendCommand(1, "one");
    MenuModel* inside = first->AppendSubMenu("More");
    inside->AppendCommand(3, "three");
    first->AppendCommand(2, "two");
    peer->SetMenu(Menu(first));
    auto* second = new MenuModel;
    auto* third = new MenuModel;
    third->AppendCommand(4, "four");
    int nested = 0;
    window.reaction = [&](int32_t code, void* data) {
        if (code != EventMenuItemUpdate)
            return false;
        int32_t id = static_cast<MenuEvent*>(data)->id;
        if (id == 1 && nested == 0) {
            peer->SetMenu(Menu(second));
            // An opening inside the first, of the first bar still walked.
            ++nested;
            EXPECT_TRUE(peer->OpenMenu(Menu(first)));
            --nested;
            peer->SetMenu(Menu(third));
        }
        return true;
    };
    EXPECT_TRUE(peer->OpenMenu(Menu(first)));
    EXPECT_EQ(window.seen, (std::vector<Seen>{{EventMenuOpening, {-1}},
                                              {EventMenuItemUpdate, {1}},
                                              {EventMenuOpening, {-1}},
                                              {EventMenuItemUpdate, {1}},
                                              {EventMenuItemUpdate, {2}},
                                              {EventMenuItemUpdate, {2}}}))
        << "each opening walks the first bar to its end";
    EXPECT_EQ(peer->GetMenuBar(), third);

    // A submenu of the bar is refused; the bar stays whole.
    window.reaction = nullptr;
    window.seen.clear();
    MenuModel* four = third->AppendSubMenu("Four");
    four->AppendCommand(5, "five");
    peer->SetMenu(Menu(four));
    EXPECT_EQ(peer->GetMenuBar(), third);
    EXPECT_FALSE(peer->OpenMenu(Menu(third)));
    EXPECT_EQ(window.seen, (std::vector<Seen>{{EventMenuOpening, {-1}}, {EventMenuItemUpdate, {4}}}));
}

// The window manager maximizes, minimizes and restores the window by
// itself: each change to normal or maximized is a resize (1000003) with
// the new state, also when the size stays; minimized tells nothing. The
// rectangle the window has when normal stays the one from before, and
// the zoom item is enabled only while the window is normal.
TEST_F(WindowProcedure, StatesTheManagerChangesAreResizesWithTheState)
{
    Probe window;
    Make(window, WindowResizable);
    window::WindowId id = window.GetHandle();
    NativeWindowPeer* peer = PeerOf(window);
    Rect normal;
    window.GetRect(normal, true);
    using State = window::WindowState;
    struct Case {
        const char* what;
        State state;
        std::vector<Seen> resized;
    };
    const Seen toNormal{EventWindowResized, {0}}, toMaximized{EventWindowResized, {1}};
    const Case cases[] = {
        {"maximized", State::Maximized, {toMaximized}},
        {"minimized from maximized", State::Minimized, {}},
        {"back to maximized, the same size", State::Maximized, {toMaximized}},
        {"restored", State::Normal, {toNormal}},
        {"minimized", State::Minimized, {}},
        {"restored, the same size", State::Normal, {toNormal}},
        {"restored again: no change", State::Normal, {}},
    };
    for (const Case& c : cases) {
        window.seen.clear();
        screen->InjectState(id, c.state);
        screen->Dispatch();
        std::vector<Seen> resized;
        for (const Seen& seen : window.seen)
            if (seen.code == EventWindowResized)
                resized.push_back(seen);
        EXPECT_EQ(resized, c.resized) << c.what;
        EXPECT_EQ(peer->IsMaximized(), c.state == State::Maximized) << c.what;
        EXPECT_EQ(peer->IsMinimized(), c.state == State::Minimized) << c.what;
        Rect restored;
        peer->GetRestoredRect(restored, true);
        EXPECT_EQ(restored, normal) << c.what;
        MenuModel model;
        model.AppendCommand(ZoomWindowCommand, "zoom");
        EXPECT_TRUE(peer->OpenMenu(Menu(&model)));
        EXPECT_EQ(model.At(0)->enabled, c.state == State::Normal) << c.what;
    }
}

} // namespace WindowProcedureTestScope
} // namespace
