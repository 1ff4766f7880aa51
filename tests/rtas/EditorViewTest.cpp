// The instance's editor as the host's view, on the headless window system:
// the editor's window inside the host's window at the controller's size,
// the host asked for new sizes, touch gestures from the window's buttons,
// and the input hooks that pass the host's keys and wheel turns on to the
// open editors.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/frame/MainController.h"
#include "platform/hooks/InputHooks.h"
#include "platform/window/HeadlessConnection.h"
#include "rtas/SamplerEditor.h"
#include "tests/rtas/HeadlessHostTest.h"
#include "tests/rtas/KitHost.h"
#include "uia/src/windows/NativeDisplay.h"
#include "vgx/src/Framework/Form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace EditorViewTesting {

// A form over an editor's whole window that notes the keys, characters
// and wheel turns reaching it, and takes them when told to.
class InputProbe : public OV::VGX::Form {
public:
    bool OnEvent(int32_t code, void* data) override
    {
        if (code == OV::UIA::EventKeyDown || code == OV::UIA::EventKeyUp || code == OV::UIA::EventCharTyped ||
            code == OV::UIA::EventMouseWheel) {
            seen.push_back(code);
            if (code == OV::UIA::EventMouseWheel) {
                auto* wheel = static_cast<OV::UIA::MouseWheelEvent*>(data);
                wheelAt = {wheel->x, wheel->y};
                wheelModifiers = wheel->modifiers;
                wheelDelta = wheel->delta;
            }
            if (code == OV::UIA::EventKeyDown)
                firstPress = static_cast<OV::UIA::KeyEvent*>(data)->firstPress;
            return takes;
        }
        return Form::OnEvent(code, data);
    }

    std::vector<int32_t> seen;
    OV::UIA::Point wheelAt;
    uint32_t wheelModifiers = 0;
    int32_t wheelDelta = 0;
    int32_t firstPress = -1;
    bool takes = false;
};

constexpr OV::UIA::Size ProbeSize{400, 300};

window::WindowRequest TopLevel(window::Rect rect, const char* title)
{
    window::WindowRequest request;
    request.rect = rect;
    request.title = title;
    return request;
}

class EditorView : public HeadlessHostTest {
protected:
    void SetUp() override
    {
        HeadlessHostTest::SetUp();
        if (HasFatalFailure())
            return;
        host = std::make_unique<KitHost>();
        keyboard = GetPreferences().catchHostKeyboard.load();
        wheel = GetPreferences().catchHostMouseWheel.load();
    }
    void TearDown() override
    {
        host.reset();
        GetPreferences().catchHostKeyboard = keyboard;
        GetPreferences().catchHostMouseWheel = wheel;
        HeadlessHostTest::TearDown();
    }

    static SamplerEditor* EditorOf(KitProcessHandle* process)
    {
        return KitHost::Native(process)->GetSynth()->GetSamplerEditor();
    }

    // An instance whose view shows a probe instead of the panels.
    KitProcessHandle* ProbedView(InputProbe& probe)
    {
        KitProcessHandle* process = host->Create();
        MainController* controller = EditorOf(process)->GetController();
        probe.SetSize(ProbeSize);
        controller->AddForm(&probe, 0, 0, ProbeSize.width, ProbeSize.height, true);
        controller->SetBackBufferSize(false, ProbeSize);
        EXPECT_EQ(host->kit.OpenView(process, hostWindow), 1);
        return process;
    }
    // The view closed and the probe taken out again.
    void Close(KitProcessHandle* process)
    {
        host->kit.CloseView(process);
        EditorOf(process)->GetController()->RemoveAllForms();
    }

    int32_t Offer(int32_t kind, window::WindowId window, uint32_t keycode = 38, uint32_t keysym = 'a',
                  const char* text = "a", int32_t x = 0, int32_t y = 0, uint32_t state = 0)
    {
        KitHostInput input{};
        input.kind = kind;
        input.window = window;
        input.x = x;
        input.y = y;
        window::Point origin = screen->GetScreenOrigin(window);
        input.screenX = origin.x + x;
        input.screenY = origin.y + y;
        input.state = state;
        input.keycode = keycode;
        input.keysym = input.baseKeysym = keysym;
        std::strncpy(input.text, text, sizeof input.text - 1);
        input.wheelDelta = kind == KitInputWheel ? -120 : 0;
        return host->kit.OfferHostInput(&input);
    }

    std::unique_ptr<KitHost> host;
    bool keyboard = true;
    bool wheel = false;
};

struct HostResizeRecord {
    int calls = 0;
    int32_t width = 0;
    int32_t height = 0;
};

void RecordHostResize(void* context, int32_t width, int32_t height)
{
    auto* record = static_cast<HostResizeRecord*>(context);
    ++record->calls;
    record->width = width;
    record->height = height;
}

using Codes = std::vector<int32_t>;

} // namespace EditorViewTesting

using namespace EditorViewTesting;

// With its engine attached, the editor's window opens inside the host's at
// the size of the stored view (908 x 640 at first), and goes with the view.
TEST_F(EditorView, TheViewIsTheEditorsWindowInsideTheHostsAtTheControllersSize)
{
    KitProcessHandle* process = host->Create();
    host->kit.SetSampleRate(process, 44100);
    SamplerEditor* editor = EditorOf(process);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->IsOpened());
    ASSERT_EQ(host->kit.OpenView(process, hostWindow), 1);
    window::WindowId id = editor->GetHandle();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(screen->GetParent(id), hostWindow);
    EXPECT_TRUE(editor->IsOpened()) << "the window was made at the size asked for";
    int32_t width = 0, height = 0;
    host->kit.GetViewSize(process, &width, &height);
    EXPECT_EQ(width, 908);
    EXPECT_EQ(height, 640);
    EXPECT_EQ(screen->GetGeometry(id), (window::Rect{0, 0, 908, 640}));
    EXPECT_EQ(host->kit.OpenView(process, hostWindow), 1) << "an open view stays";
    EXPECT_EQ(editor->GetHandle(), id);

    host->kit.CloseView(process);
    EXPECT_EQ(editor->GetHandle(), 0u);
    host->kit.GetViewSize(process, &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(host->kit.OpenView(process, hostWindow), 1) << "opened again";
    EXPECT_NE(editor->GetHandle(), 0u);
    host->kit.CloseView(process);
}

// The window asks the host for a new size through the host's callback and
// takes it; without a callback the host hears nothing.
TEST_F(EditorView, ANewSizeGoesToTheHostAndTheWindowTakesIt)
{
    InputProbe probe;
    KitProcessHandle* process = ProbedView(probe);
    SamplerEditor* editor = EditorOf(process);
    HostResizeRecord record;
    host->kit.SetViewResizeCallback(process, &RecordHostResize, &record);
    editor->SetSize({1000, 700}, true);
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.width, 1000);
    EXPECT_EQ(record.height, 700);
    EXPECT_EQ(screen->GetGeometry(editor->GetHandle()), (window::Rect{0, 0, 1000, 700}));
    host->kit.SetViewResizeCallback(process, nullptr, nullptr);
    editor->SetSize({500, 400}, true);
    EXPECT_EQ(record.calls, 1);
    Close(process);
}

// A press in the editor's window begins the owner's touch gesture, the
// release ends it.
TEST_F(EditorView, PressesBeginTheTouchGestureAndReleasesEndIt)
{
    InputProbe probe;
    KitProcessHandle* process = ProbedView(probe);
    SamplerSynth* synth = KitHost::Native(process)->GetSynth();
    window::WindowId id = EditorOf(process)->GetHandle();
    screen->InjectButton(id, 1, true, 20, 20);
    screen->Dispatch();
    EXPECT_TRUE(synth->EndGesture()) << "the press began one";
    synth->BeginGesture();
    screen->InjectButton(id, 1, false, 20, 20);
    screen->Dispatch();
    EXPECT_FALSE(synth->EndGesture()) << "the release ended it";
    Close(process);
}

// Two editors in the host's focused window both receive a key; what either
// takes is kept from the host. Characters follow a key nobody took.
TEST_F(EditorView, TwoOpenEditorsBothReceiveTheHostsKeys)
{
    GetPreferences().catchHostKeyboard = true;
    InputProbe first, second;
    KitProcessHandle* a = ProbedView(first);
    KitProcessHandle* b = ProbedView(second);
    EXPECT_EQ(hooks::CountInstalled(hooks::HookKind::Keyboard), 1) << "one hook for the module";

    EXPECT_EQ(Offer(KitInputKeyDown, hostWindow), 0) << "nobody took it: the host sees it";
    EXPECT_EQ(first.seen, (Codes{OV::UIA::EventKeyDown, OV::UIA::EventCharTyped}));
    EXPECT_EQ(second.seen, first.seen);
    EXPECT_EQ(Offer(KitInputKeyUp, hostWindow), 0);
    EXPECT_EQ(second.seen.back(), OV::UIA::EventKeyUp);

    first.seen.clear();
    second.seen.clear();
    second.takes = true;
    EXPECT_EQ(Offer(KitInputKeyDown, hostWindow), 1) << "consumed by one of them";
    EXPECT_EQ(first.seen, (Codes{OV::UIA::EventKeyDown, OV::UIA::EventCharTyped}));
    EXPECT_EQ(second.seen, (Codes{OV::UIA::EventKeyDown}));

    // A key in a window holding neither editor is not theirs; a key without
    // a key code (Shift alone) goes to nobody.
    window::WindowId elsewhere = screen->Create(TopLevel({0, 0, 100, 100}, "other"));
    first.seen.clear();
    second.seen.clear();
    EXPECT_EQ(Offer(KitInputKeyDown, elsewhere), 0);
    EXPECT_EQ(Offer(KitInputKeyDown, hostWindow, 50, 0xFFE1, ""), 0);
    EXPECT_TRUE(first.seen.empty());
    EXPECT_TRUE(second.seen.empty());
    Close(a);
    Close(b);
}

// The hooks stay while any editor window is open and go with the last one;
// without "catchHostKeyboard" none is installed.
TEST_F(EditorView, TheHooksGoWithTheLastOpenEditorWindow)
{
    GetPreferences().catchHostKeyboard = true;
    InputProbe first, second;
    KitProcessHandle* a = ProbedView(first);
    KitProcessHandle* b = ProbedView(second);
    host->kit.CloseView(a);
    EXPECT_EQ(hooks::CountInstalled(hooks::HookKind::Keyboard), 1) << "one editor is still open";
    Offer(KitInputKeyDown, hostWindow);
    EXPECT_TRUE(first.seen.empty()) << "a closed editor gets nothing";
    EXPECT_FALSE(second.seen.empty());
    host->kit.CloseView(b);
    EXPECT_EQ(hooks::CountInstalled(hooks::HookKind::Keyboard), 0);
    second.seen.clear();
    EXPECT_EQ(Offer(KitInputKeyDown, hostWindow), 0);
    EXPECT_TRUE(second.seen.empty());

    GetPreferences().catchHostKeyboard = false;
    ASSERT_EQ(host->kit.OpenView(a, hostWindow), 1);
    EXPECT_EQ(hooks::CountInstalled(hooks::HookKind::Keyboard), 0);
    second.takes = first.takes = true;
    EXPECT_EQ(Offer(KitInputKeyDown, hostWindow), 0);
    EXPECT_TRUE(first.seen.empty());
    Close(a);
    Close(b);
}

// With "catchHostMouseWheel" off wheel turns never reach an editor; with it
// on the first editor that takes the turn gets it, at its own coordinates
// and with the modifiers held.
TEST_F(EditorView, WheelTurnsReachTheEditorOnlyWhenCaught)
{
    GetPreferences().catchHostMouseWheel = false;
    InputProbe first, second;
    first.takes = second.takes = true;
    KitProcessHandle* a = ProbedView(first);
    KitProcessHandle* b = ProbedView(second);
    EXPECT_EQ(hooks::CountInstalled(hooks::HookKind::Mouse), 0);
    EXPECT_EQ(Offer(KitInputWheel, hostWindow, 0, 0, "", 50, 60), 0);
    EXPECT_TRUE(first.seen.empty());
    EXPECT_TRUE(second.seen.empty());
    host->kit.CloseView(a);
    host->kit.CloseView(b);

    GetPreferences().catchHostMouseWheel = true;
    ASSERT_EQ(host->kit.OpenView(a, hostWindow), 1);
    ASSERT_EQ(host->kit.OpenView(b, hostWindow), 1);
    EXPECT_EQ(hooks::CountInstalled(hooks::HookKind::Mouse), 1);
    EXPECT_EQ(Offer(KitInputWheel, hostWindow, 0, 0, "", 50, 60, window::StateControl), 1);
    EXPECT_EQ(first.seen, (Codes{OV::UIA::EventMouseWheel})) << "the first editor took it";
    EXPECT_TRUE(second.seen.empty());
    EXPECT_EQ(first.wheelAt, (OV::UIA::Point{50, 60}));
    EXPECT_EQ(first.wheelModifiers, OV::UIA::ModifierCtrl);
    Close(a);
    Close(b);
    EXPECT_EQ(hooks::CountInstalled(hooks::HookKind::Mouse), 0);
}

// What an editor learns of a key and a wheel turn beyond its code: whether
// the key was up before (an auto-repeat is no first press), and the turn's
// delta as the host gave it, either way and any size.
TEST_F(EditorView, KeysCarryTheirFirstPressAndWheelTurnsTheirDelta)
{
    GetPreferences().catchHostKeyboard = true;
    GetPreferences().catchHostMouseWheel = true;
    InputProbe probe;
    probe.takes = true;
    KitProcessHandle* process = ProbedView(probe);
    struct Case {
        const char* name;
        int32_t kind;
        int32_t repeat;
        int32_t delta;
        int32_t firstPress;
    };
    const Case cases[] = {
        {"key pressed", KitInputKeyDown, 0, 0, 1},
        {"key held, repeated", KitInputKeyDown, 1, 0, 0},
        {"a new press after the repeat", KitInputKeyDown, 0, 0, 1},
        {"wheel one notch away", KitInputWheel, 0, 120, -1},
        {"wheel one notch back", KitInputWheel, 0, -120, -1},
        {"wheel three notches at once", KitInputWheel, 0, -360, -1},
        {"wheel part of a notch", KitInputWheel, 0, 30, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe.seen.clear();
        probe.firstPress = -1;
        probe.wheelDelta = 0;
        KitHostInput input{};
        input.kind = c.kind;
        input.window = hostWindow;
        window::Point origin = screen->GetScreenOrigin(hostWindow);
        input.x = input.y = 25;
        input.screenX = origin.x + 25;
        input.screenY = origin.y + 25;
        input.keycode = 38;
        input.keysym = input.baseKeysym = 'a';
        input.repeat = c.repeat;
        std::strncpy(input.text, "a", sizeof input.text - 1);
        input.wheelDelta = c.delta;
        EXPECT_EQ(host->kit.OfferHostInput(&input), 1);
        ASSERT_EQ(probe.seen.size(), 1u);
        EXPECT_EQ(probe.firstPress, c.firstPress);
        EXPECT_EQ(probe.wheelDelta, c.kind == KitInputWheel ? c.delta : 0);
    }
    Close(process);
}
