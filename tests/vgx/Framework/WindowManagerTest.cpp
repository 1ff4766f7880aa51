// Forms shown in a window through its window manager on the headless
// window system: painted whole when the window appears, ticked by the
// application's timer while it lives, the dirty areas painted and presented
// on later ticks, mouse and key events routed to controls, the capture and
// the keyboard focus kept by the manager; and the manager's column of forms
// and answers to the window's queries without a window.
#include "gp/src/Screen/CursorScope.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Screen/RectNodePool.h"
#include "platform/window/HeadlessConnection.h"
#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/XvfbSession.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/Framework/HeadlessLayer.h"
#include "tests/vgx/LookLibraries.h"
#include "tests/vgx/ModuleResources.h"
#include "uia/src/windows/Application.h"
#include "uia/src/windows/CursorTable.h"
#include "uia/src/Init_UIA.h"
#include "uia/src/windows/Module.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/windows/TimerEntry.h"
#include "vgx/src/Forms/ScrollForm.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <tuple>

using FormTesting::Log;
using FormTesting::Plate;
using FormTesting::Probe;
using OV::UIA::Rect;
using OV::UIA::Size;
using OV::VGX::Form;
using OV::VGX::WindowManager;

namespace WindowManagerTesting {

// Ids shared by three places that must agree: the pictures and fonts defined in SetUp, the id
// lists handed to CompileForms, and the numbers written in the Panel text. The two strips are
// pictures as well, but no form names them; they are reached through the fonts.
constexpr int32_t BackgroundPicture = 501, FramePicture = 502, WideStrip = 601, NarrowStrip = 602;
constexpr int32_t WideFont = 26, NarrowFont = 15;

// Each pixel carries its own picture coordinates, x in the green byte and y in the blue one, so a
// test can tell which source pixel landed where. Background(5, 5) is 0xFF800505. The coding holds
// for coordinates below 256.
uint32_t Background(int32_t x, int32_t y) { return 0xFF800000u | uint32_t(x) << 8 | uint32_t(y); }
// Same coding with another red byte, so a pixel of the frame cannot be taken for one of the
// background: Frame(11, 11) is 0xFF400B0B.
uint32_t Frame(int32_t x, int32_t y) { return 0xFF400000u | uint32_t(x) << 8 | uint32_t(y); }

using LookTesting::Drawn;

// A panel picture, a bordered picture with a text over a plate, and a text
// of another font beneath everything.
const char* const Panel = R"(
form 900
size 120 80
background picture 501

control 1 Plate
    rect 10 10 50 30
    look.mode colour
    look.colour 0xFF00FF00

control 2 Plate
    rect 40 20 80 50
    layer 5
    transparent 0
    look.mode bordered
    look.picture 502
    look.font 26
    look.text "AB"

control 3 Plate
    rect 0 60 120 80
    layer 0
    look.mode colour
    look.colour 0xFF0000FF
    look.font 15
    look.text "xy"
)";

// The window layer with the headless window system, the module open and an
// application registered.
struct Layer : public WidgetTesting::HeadlessLayer {
    // The mask names the fields of the params that count. Callers may widen it before Create, as
    // the editor test does when it adds ParamParent together with a parent.
    static OV::UIA::WindowParams Params(const Rect& rect)
    {
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = rect;
        return params;
    }
    // Reads what was presented to the window, which can differ from the manager's back buffer. The
    // pixels lie row by row, so the index is y times the width plus x. There is no range check: x
    // and y must lie inside the window's present geometry.
    uint32_t WindowPixel(window::WindowId id, int32_t x, int32_t y) const
    {
        window::Rect geometry = screen->GetGeometry(id);
        return screen->GetPixels(id)[size_t(y) * size_t(geometry.Width()) + size_t(x)];
    }
};

struct WindowedForms : public Layer {
    // The base layer is set up first, as the rest needs the open module. The name registered here
    // is the type name used in the Panel text, and the strips are defined under the ids that the
    // two fonts are then built from.
    void SetUp() override
    {
        Layer::SetUp();
        OV::VGX::RegisterControlType("Plate", []() -> OV::VGX::Control* { return new Plate; });
        resources.Pictures().Define(BackgroundPicture, Drawn(120, 80, Background));
        LookTesting::PictureMaking frame = Drawn(12, 12, Frame);
        // Both directions get borders of 3 pixels, so the corners of the 12 by 12 picture are
        // copied unscaled. Control 2 spans 40,20 to 80,50 with right and bottom exclusive, hence
        // its first pixel is Frame(0, 0) and its last, at 79,49, is Frame(11, 11).
        frame.borderFlags = OV::UIA::BorderLeftRight | OV::UIA::BorderTopBottom;
        for (int32_t& border : frame.borders)
            border = 3;
        resources.Pictures().Define(FramePicture, frame);
        resources.Pictures().Define(WideStrip, LookTesting::GlyphStrip(9, [](int) { return 6; }));
        resources.Pictures().Define(NarrowStrip, LookTesting::GlyphStrip(5, [](int) { return 3; }));
        resources.Fonts().Define(WideFont, WideStrip);
        resources.Fonts().Define(NarrowFont, NarrowStrip);
        // Static, so the form text is compiled once per process, by the first test that gets here.
        // The resulting bytes are put into the module again for each test, since each has its own
        // fixture.
        static const std::map<int, std::string> compiled = FormTesting::CompileForms(
            {{"plate.schema", FormTesting::PlateSchema}, {"panel.form", Panel}}, "501, 502", "15, 26");
        for (const auto& [id, bytes] : compiled)
            SetModuleResource("FRM", id, bytes);
    }

    // Windows in the tests keep using this through SetResourceContainer. As a member of the
    // fixture it outlives the windows, which are locals of the test bodies.
    LookTesting::MemoryResources resources;
};

} // namespace WindowManagerTesting

using WindowManagerTesting::Background;
using WindowManagerTesting::Frame;
using WindowManagerTesting::Layer;
using WindowManagerTesting::WindowedForms;

TEST_F(WindowedForms, AFormInAWindowIsPaintedWholeTickedAndItsDirtyAreasPresented)
{
    // Declared before the window, so it is destroyed after it. The form belongs to the test and
    // not to the manager, which is why RemoveAllForms is called before either goes out of scope.
    Form form;
    OV::VGX::Window<OV::UIA::Window> window;
    window.SetResourceContainer(&resources);
    WindowManager& manager = *window.GetManager();
    EXPECT_EQ(manager.AddFormFromResource(&form, 900, true), 1u);
    EXPECT_FALSE(manager.Update(nullptr)) << "no native window yet";

    // The client size of 60 by 60 is smaller than the 120 by 80 form on purpose: the size found
    // after Update can then only come from the manager's layout.
    window.Create(Params({10, 10, 60, 60}));
    window.Show(true);
    window::WindowId id = window.GetHandle();
    ASSERT_NE(id, 0u);
    OV::UIA::TimerEntry* tick = window.GetTick();
    ASSERT_NE(tick, nullptr) << "the application's tick starts with the native window";
    EXPECT_EQ(tick->GetTarget(), &window);
    EXPECT_EQ(tick->GetInterval(), OV::UIA::GetApplication()->GetTick()) << "the application's tick";
    EXPECT_EQ(tick->GetPriority(), OV::VGX::WindowTickPriority);

    // A placement change sizes the window to the forms, painted whole.
    EXPECT_TRUE(manager.Update(nullptr));
    OV::UIA::Size client;
    window.GetSize(client, true);
    EXPECT_EQ(client, (Size{120, 80}));
    Ticks(1);
    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t expected;
    };
    // The points are picked where one drawing must win over another. Pixel 40,20 lies in both
    // control 1 and control 2 and shows the frame, as control 2 has layer 5; pixel 100,70 lies in
    // control 3 to the right of its short text. Glyph pixels carry the character code, so a text
    // pixel also names its letter.
    const Probe probes[] = {
        {"background", 5, 5, Background(5, 5)},
        {"green plate", 15, 15, 0xFF00FF00},
        {"frame corner over the plate", 40, 20, Frame(0, 0)},
        {"frame bottom-right corner", 79, 49, Frame(11, 11)},
        {"wide 'A' inside the frame", 41, 21, 0xFF000000u | 'A'},
        {"narrow 'x' beneath", 2, 62, 0xFF000000u | 'x'},
        {"blue plate after the text", 100, 70, 0xFF0000FF},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(WindowPixel(id, probe.x, probe.y), probe.expected) << probe.what;

    // One control made dirty: the next tick paints and invalidates its
    // area alone, and only that is presented.
    OV::UIA::Image& buffer = manager.GetBackBuffer();
    // Two false pixels are written straight into the buffer, with nothing invalidated. The one at
    // 15,15 lies in the control about to be made dirty and must be painted over. The one at 100,5
    // lies outside and would reach the window if more than the dirty area were presented.
    buffer.PixelAt(100, 5) = 0xFF123456;
    buffer.PixelAt(15, 15) = 0xFF654321;
    // Index 1 is the green plate, although it comes first in the form's text: its rectangle, 10,10
    // to 50,30, is the invalid area expected below.
    form.GetControls()[1]->Invalidate(0);
    // With true, Paint draws just the dirty areas, and with false the whole. Either way it fills
    // the buffer and marks the window's area invalid; the transfer to the window comes with the
    // next tick.
    EXPECT_TRUE(manager.Paint(buffer, true));
    EXPECT_EQ(screen->GetInvalid(id), (window::Rect{10, 10, 50, 30}));
    EXPECT_EQ(buffer.PixelAt(15, 15), 0xFF00FF00u) << "painted again";
    // Earlier presents are dropped, so the list compared below holds those of a single tick.
    screen->ClearPresents();
    Ticks(1);
    EXPECT_EQ(screen->Presents(), (std::vector<std::pair<window::WindowId, window::Rect>>{{id, {10, 10, 50, 30}}}))
        << "one present of the dirty area";
    screen->ClearPresents();
    Ticks(1);
    EXPECT_TRUE(screen->Presents().empty()) << "nothing dirty, nothing presented";
    EXPECT_EQ(WindowPixel(id, 15, 15), 0xFF00FF00u);
    EXPECT_EQ(WindowPixel(id, 100, 5), Background(100, 5)) << "outside the dirty area nothing is presented";
    EXPECT_EQ(WindowPixel(id, 41, 21), 0xFF000000u | 'A') << "the frame above is painted over it";

    // Placements are changing: no paint.
    manager.RaiseUpdateDepth();
    EXPECT_FALSE(manager.Paint(buffer, false));
    manager.LowerUpdateDepth();

    // The tick stops with the native window.
    EXPECT_TRUE(window.Close());
    EXPECT_EQ(window.GetTick(), nullptr);
    EXPECT_EQ(OV::UIA::GetApplication()->GetFirstTimer(), nullptr);
    manager.RemoveAllForms();
}

TEST_F(WindowedForms, MouseKeysCaptureAndFocusReachTheControlsThroughTheWindow)
{
    Form top, below;
    OV::VGX::Window<OV::UIA::Window> window;
    window.SetResourceContainer(&resources);
    WindowManager& manager = *window.GetManager();
    Log log;
    // Probes note what they hear as name, code and, for mouse events, the position. The form takes
    // over a probe handed to AddControl, so the test keeps plain pointers and deletes none of
    // them.
    auto* upper = new Probe(log, "upper", {0, 0, 20, 20}, 7);
    auto* lower = new Probe(log, "lower", {5, 5, 25, 25}, 8);
    upper->focusable = lower->focusable = true;
    manager.AddFormFromResource(&top, 900, true);
    // The first form is 80 high and this one is placed under it, so it covers 0,80 to 100,120 of
    // the window. The mouse positions below are worked out from that offset.
    below.SetSize({100, 40});
    below.Realize();
    manager.AddFormBelow(&below, true);
    top.AddControl(upper);
    below.AddControl(lower);
    window.Create(Params({0, 0, 10, 10}));
    window.Show(true);
    window::WindowId id = window.GetHandle();
    manager.Update(nullptr);
    const OV::VGX::FormEntry* entry = manager.GetEntry(&below);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ((Rect{entry->left, entry->top, entry->right, entry->bottom}), (Rect{0, 80, 100, 120}));

    // A press on the lower form reaches its control in form coordinates.
    screen->InjectButton(id, 1, true, 10, 90);
    screen->Dispatch();
    EXPECT_NE(std::find(log.begin(), log.end(), "lower:1000@10,10"), log.end());

    // Capture: the native window holds the pointer while a control does.
    lower->CaptureMouse();
    EXPECT_EQ(manager.GetCaptureForm(), &below);
    EXPECT_EQ(screen->Grabbed(), id);
    log.clear();
    // The point 5,5 lies over the upper form, but the capture sends the release to the lower one.
    // There y is 5 less 80, that is -75; a captured control must be ready for negative positions.
    screen->InjectButton(id, 1, false, 5, 5);
    screen->Dispatch();
    EXPECT_NE(std::find(log.begin(), log.end(), "lower:1000@5,-75"), log.end()) << "captured, outside its form";
    lower->ReleaseMouse();
    EXPECT_EQ(manager.GetCaptureForm(), nullptr);
    EXPECT_EQ(screen->Grabbed(), 0u);

    // Focus moves between controls of different forms; the native window
    // takes the keyboard focus.
    manager.SetFocusControl(upper, &top);
    EXPECT_TRUE(upper->focused);
    EXPECT_EQ(screen->Focused(), id);
    manager.RequestKeyboardFocus(lower, &below, true);
    EXPECT_FALSE(upper->focused);
    EXPECT_TRUE(lower->focused);
    EXPECT_EQ(manager.GetFocusForm(), &below);
    lower->SetEnabled(false);
    EXPECT_EQ(manager.GetFocusControl(), nullptr) << "a disabled control loses the focus";
    EXPECT_FALSE(lower->focused);
    // Enabled again to restore the control; the check above has shown that losing the focus is
    // tied to being disabled.
    lower->SetEnabled(true);

    // The key receiver hears keys first; a click that no form handles ends
    // its key input.
    upper->BeginKeyInput();
    EXPECT_EQ(manager.GetKeyReceiver(), upper);
    EXPECT_TRUE(OV::UIA::GetApplication()->HasKeyboardFocus());
    log.clear();
    screen->InjectKey(id, 38, 'a', true);
    screen->Dispatch();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "upper:1100");
    log.clear();
    // The point 110,100 is inside the 120 wide window but beside the lower form, which ends at x
    // 100, and under the upper one, which ends at y 80. So no form is hit. The log must hold
    // exactly the notice that key input ended, with no mouse entry.
    screen->InjectButton(id, 1, true, 110, 100);
    screen->Dispatch();
    EXPECT_EQ(log, (Log{"upper:100002"}));
    EXPECT_EQ(manager.GetKeyReceiver(), nullptr);

    window.Close();
    manager.RemoveAllForms();
}

TEST_F(WindowedForms, TheEditorsChildWindowShowsItsManagerAndStopsTheTickWhenDestroyed)
{
    OV::UIA::EmbeddedWindow host;
    // The host wraps a native handle given from outside, without creating a window. It is detached
    // again at the end, after the editor that names it as parent is gone.
    host.AttachNative(0x7777);
    Form form;
    // Held by pointer so that the editor can be destroyed in the middle of the test and the
    // application's timers looked at afterwards. Its manager belongs to it, so the form has to be
    // removed before the reset.
    auto editor = std::make_unique<OV::VGX::Window<OV::UIA::RTASWindow>>();
    editor->SetResourceContainer(&resources);
    editor->GetManager()->AddFormFromResource(&form, 900, true);
    OV::UIA::WindowParams params = Params({0, 0, 120, 80});
    params.mask |= OV::UIA::ParamParent;
    params.parent = &host;
    editor->Create(params);
    window::WindowId id = editor->GetHandle();
    ASSERT_NE(id, 0u);
    ASSERT_NE(editor->GetTick(), nullptr);
    // Neither Show nor Update is called on the editor: creating it as a child with the form
    // already added is enough for the first tick to present the form.
    Ticks(1);
    EXPECT_EQ(WindowPixel(id, 15, 15), 0xFF00FF00u) << "painted whole when created, presented on the paint";
    editor->GetManager()->RemoveAllForms();
    editor.reset();
    EXPECT_EQ(OV::UIA::GetApplication()->GetFirstTimer(), nullptr);
    host.DetachNative();
}

TEST_F(WindowedForms, AScopeOverAControlShowsItsKindInTheWindowAndTheArrowAfter)
{
    ASSERT_TRUE(Init_VGX(OV::VGX::LibraryVersion, OV::VGX::LibraryBuild));
    // The cursor resource has to be in the module before LoadCursorTable reads it.
    // ReleaseCursorTable at the end is the counterpart of that load.
    SetModuleResource("CURSOR", 500, ReadBytes(std::string(VANTREL_RESOURCE_RECORDS) + "/CURSOR/500"));
    OV::UIA::LoadCursorTable();
    Form form;
    OV::VGX::Window<OV::UIA::Window> window;
    window.SetResourceContainer(&resources);
    Log log;
    auto* control = new Probe(log, "control", {0, 0, 20, 20}, 4);
    window.GetManager()->AddFormFromResource(&form, 900, true);
    form.AddControl(control);
    window.Create(Params({0, 0, 120, 80}));
    window.Show(true);
    window::WindowId id = window.GetHandle();
    // Taken before the scopes, to show afterwards that a scope given a control changes the cursor
    // of that control's window and leaves the shared one as it was.
    int32_t processWide = GetCurrentCursorKind();
    {
        // Given a control, this kind is shown as the system's hand. The same kind in a scope
        // without a control shows the module's own picture instead, as the resize and cursor test
        // below checks.
        CursorScope hand(CursorModule502, control);
        EXPECT_TRUE(screen->IsStandardCursor(screen->GetCursor(id), window::PointerShape::Hand))
            << "the system's hand over a widget";
        {
            CursorScope own(CursorModule500, control);
            const window::HeadlessConnection::CursorPicture* picture =
                screen->FindCursorPicture(screen->GetCursor(id));
            ASSERT_NE(picture, nullptr) << "the module's own cursor";
            EXPECT_EQ(picture->width, 16);
        }
        // The end of the inner scope sets the arrow and does not bring back the hand of the outer
        // scope, which is still open. Nested scopes over a control therefore do not restore each
        // other.
        EXPECT_TRUE(screen->IsStandardCursor(screen->GetCursor(id), window::PointerShape::Arrow));
    }
    EXPECT_TRUE(screen->IsStandardCursor(screen->GetCursor(id), window::PointerShape::Arrow));
    EXPECT_EQ(GetCurrentCursorKind(), processWide) << "the process-wide cursor is left alone";
    window.Close();
    window.GetManager()->RemoveAllForms();
    OV::UIA::ReleaseCursorTable();
}

// The same form's window on this process's own X server, read back with
// import, shows what the headless window system got.
TEST_F(WindowedForms, WindowManagerUnderXvfbShowsTheHeadlessImage)
{
    // The pixels are copied out before the headless layer is shut down. The block makes sure that
    // the window and its form are gone by then as well.
    std::vector<uint32_t> headless;
    {
        Form form;
        OV::VGX::Window<OV::UIA::Window> window;
        window.SetResourceContainer(&resources);
        window.GetManager()->AddFormFromResource(&form, 900, true);
        window.Create(Params({0, 0, 120, 80}));
        window.Show(true);
        Ticks(1);
        headless = screen->GetPixels(window.GetHandle());
        window.Close();
        window.GetManager()->RemoveAllForms();
    }
    ASSERT_EQ(headless.size(), size_t(120 * 80));
    WindowLayerShutdown();

    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    // The environment has to be changed before the connection is opened. Both changes last for the
    // rest of the process, not just for this test.
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("VANTREL_WINDOW");
    std::string error;
    std::unique_ptr<window::Connection> opened = window::Connection::Open(error);
    ASSERT_NE(opened, nullptr) << error;
    // The connection is handed over to the library in the next statement; this plain pointer
    // remains for dispatching and does not own it.
    window::Connection* x = opened.get();
    OV::UIA::SetNativeConnection(std::move(opened));
    // The headless connection is no longer the one in use, so the fixture's pointer to it is
    // cleared before the layer is started on the X server.
    screen = nullptr;
    ASSERT_TRUE(InitWindowLayer(OV::UIA::LibraryVersion, OV::UIA::LibraryBuild));
    // OnPainted is counted because a real server asks for the paint in its own time. The manager
    // is declared before the form and the window, and so outlives both.
    struct Presenting : WindowManager {
        void OnPainted(OV::UIA::GraphicsContext&) override { ++presented; }
        int presented = 0;
    } manager;
    Form form;
    OV::VGX::Window<OV::UIA::Window> window(nullptr, &manager, false);
    window.SetResourceContainer(&resources);
    manager.AddFormFromResource(&form, 900, true);
    window.Create(Params({0, 0, 120, 80}));
    window.Show(true);
    window::WindowId id = window.GetHandle();
    ASSERT_NE(id, 0u);
    // Until the server asked for the window's paint and got it.
    auto end = std::chrono::steady_clock::now() + HangCeiling;
    // Each round handles what has arrived and then waits at most 20 ms for more. The result of
    // poll is not needed, as the next Dispatch copes with both outcomes. The deadline uses the
    // steady clock, so setting the system time cannot lengthen or cut the wait.
    while (manager.presented == 0 && std::chrono::steady_clock::now() < end) {
        x->Dispatch();
        pollfd descriptor{x->Descriptor(), POLLIN, 0};
        poll(&descriptor, 1, 20);
    }
    ASSERT_GT(manager.presented, 0);
    // The picture is read by another process with its own connection, so what this one has sent
    // must have reached the server first.
    x->Sync();
    // The rgb format has no header: three bytes per pixel, row by row from the top, 28800 bytes
    // for 120 by 80. A failed command or a window of another size shows up in the size check
    // below.
    std::string rgb = RunCommand("DISPLAY=" + display + " import -window " + std::to_string(id) + " -depth 8 rgb:-");
    ASSERT_EQ(rgb.size(), size_t(120 * 80 * 3));
    int32_t differing = 0;
    for (size_t i = 0; i < headless.size(); ++i) {
        // The cast to uint8_t comes first because char may be signed: a byte 0xFF would otherwise
        // widen to 0xFFFFFFFF and spoil the other colour parts.
        uint32_t shown = uint32_t(uint8_t(rgb[3 * i])) << 16 | uint32_t(uint8_t(rgb[3 * i + 1])) << 8 |
                         uint32_t(uint8_t(rgb[3 * i + 2]));
        // The alpha byte is masked off, as the picture read back has none. The count goes up for
        // each differing pixel, but just the first five are reported one by one, so a wholly wrong
        // picture does not flood the output.
        if (shown != (headless[i] & 0xFFFFFFu) && differing++ < 5)
            ADD_FAILURE() << "pixel " << i % 120 << "," << i / 120 << ": " << std::hex << shown << " against "
                          << headless[i];
    }
    EXPECT_EQ(differing, 0);
    window.Close();
    manager.RemoveAllForms();
}

// What the native window tells the manager: a new client size makes the
// one resizable form follow it, painted whole; focus lost ends key input;
// capture lost cancels every form's capture; a process-wide kind 10 is the
// module's own cursor in the window, not the widgets' hand.
TEST_F(WindowedForms, TheWindowsResizeFocusCaptureAndCursorReachTheForms)
{
    ASSERT_TRUE(Init_VGX(OV::VGX::LibraryVersion, OV::VGX::LibraryBuild));
    for (int id = 500; id <= 502; ++id)
        SetModuleResource("CURSOR", id,
                          ReadBytes(std::string(VANTREL_RESOURCE_RECORDS) + "/CURSOR/" + std::to_string(id)));
    OV::UIA::LoadCursorTable();
    Log log;
    // This form writes to the same log as its probe, so the capture case below can check that both
    // of them hear the loss.
    FormTesting::LoggedForm form(log, "form");
    OV::VGX::Window<OV::UIA::Window> window;
    window.SetResourceContainer(&resources);
    WindowManager& manager = *window.GetManager();
    manager.AddFormFromResource(&form, 900, true);
    form.SetResizable(true, {40, 30});
    auto* probe = new Probe(log, "probe", {0, 0, 20, 20}, 7);
    form.AddControl(probe);
    window.Create(Params({0, 0, 120, 80}));
    window.Show(true);
    window::WindowId id = window.GetHandle();
    Ticks(1);

    // Resize: the form takes the client size and all is painted again.
    manager.GetBackBuffer().PixelAt(5, 5) = 0xFF123456;
    window.SetSize({150, 90}, true);
    // The forms follow when the size event is delivered, not within SetSize itself, so the checks
    // come after the dispatch.
    screen->Dispatch();
    EXPECT_EQ(form.GetSize(), (Size{150, 90}));
    EXPECT_EQ(manager.GetExtent(), (Size{150, 90}));
    EXPECT_EQ(manager.GetBackBuffer().PixelAt(5, 5), Background(5, 5)) << "painted whole";

    // One case: before brings about the state, code is the event sent, heard lists entries that
    // must be in the log, in no fixed order and with others allowed, and after checks that the
    // manager let go of the state.
    struct WindowEvent {
        const char* what;
        std::function<void()> before;
        int32_t code;
        std::vector<std::string> heard;
        std::function<void()> after;
    };
    const WindowEvent events[] = {
        {"focus lost", [&] { probe->BeginKeyInput(); }, OV::UIA::EventFocusLost, {"probe:100002"},
         [&] { EXPECT_EQ(manager.GetKeyReceiver(), nullptr); }},
        {"capture lost", [&] { probe->CaptureMouse(); }, OV::UIA::EventCaptureLost,
         {"form:100001", "probe:100001"}, [&] { EXPECT_EQ(manager.GetCaptureForm(), nullptr); }},
    };
    for (const WindowEvent& event : events) {
        event.before();
        // Cleared after the preparation, so that entries made by starting key input or capturing
        // do not count as answers to the event.
        log.clear();
        // These events carry no record, so null is a proper argument here. Mouse and key events
        // need theirs and are refused without it.
        EXPECT_TRUE(manager.HandleEvent(event.code, nullptr)) << event.what;
        for (const std::string& heard : event.heard)
            EXPECT_NE(std::find(log.begin(), log.end(), heard), log.end()) << event.what << ": " << heard;
        event.after();
    }

    {
        // No control is given, so the scope sets the process-wide cursor, and the window follows
        // it with the module's own picture.
        CursorScope own(CursorModule502);
        const window::HeadlessConnection::CursorPicture* picture = screen->FindCursorPicture(screen->GetCursor(id));
        ASSERT_NE(picture, nullptr) << "the module's cursor 502, not the system's hand";
        EXPECT_EQ(picture->hotX, 7);
    }
    // After a process-wide scope the window has no cursor of its own, which reads as 0. After a
    // scope over a control it has the arrow.
    EXPECT_EQ(screen->GetCursor(id), 0u);
    window.Close();
    manager.RemoveAllForms();
    OV::UIA::ReleaseCursorTable();
}

// A control's timer that ticks the manager again gets no second tick, and
// the paint follows the outer tick once.
TEST(WindowManagerLayout, ATickFromWithinATickIsNotRun)
{
    // Without the window layer the test starts the regions itself. The inner block destroys the
    // manager and the forms, which work with regions, before ExitRegions is called.
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    {
        WindowManager manager;
        Log log;
        Form form;
        form.SetSize({40, 40});
        form.Realize();
        manager.AddForm(&form, 0, 0, 40, 40, true);
        auto* ticking = new Probe(log, "ticking", {0, 0, 40, 40}, 1);
        form.AddControl(ticking);
        // With an interval of 0 the timer is due on each tick of the manager, so three outer ticks
        // give three entries.
        ticking->StartTimer(1, 0);
        int inner = 0;
        // The manager is ticked again from inside its own tick, but on the first call only, so the
        // test would still end if the nested tick were run. In that case the count below would be
        // 4 and not 3.
        ticking->action = [&](int32_t code) {
            if (code == OV::UIA::EventTimerTick && inner++ == 0)
                manager.OnTimerTick(nullptr);
        };
        ASSERT_TRUE(manager.Paint(manager.GetBackBuffer(), false));
        for (int tick = 0; tick < 3; ++tick)
            manager.OnTimerTick(nullptr);
        EXPECT_EQ(std::count(log.begin(), log.end(), "ticking:" + std::to_string(OV::UIA::EventTimerTick)), 3);
        manager.RemoveAllForms();
    }
    OV::GP::ExitRegions();
}

// Remembers how many rectangles the last area painted over it held.
class Counting : public OV::VGX::Control {
public:
    bool Paint(OV::UIA::Image&, const OV::GP::Region& region) override
    {
        // A region that is one plain rectangle can report a count of 0 while not being empty. It
        // is counted as 1 here, which leaves 0 for a truly empty region.
        rects = region.Count() == 0 && !region.IsEmpty() ? 1 : region.Count();
        return true;
    }
    // Stays -1 until the first paint, so a control that was never painted differs from one painted
    // with an empty region.
    int rects = -1;
};

TEST_F(Layer, AManagersHostIsTheWindowShowingItUntilTheWindowLetsGo)
{
    WindowManager shared, other;
    EXPECT_EQ(shared.GetHost(), nullptr) << "a new manager has no host";
    {
        OV::VGX::Window<OV::UIA::Window> window(nullptr, &shared, false);
        // The manager knows its host by this base type. Converting once up front lets the checks
        // compare pointers of the same type.
        OV::VGX::ManagerContainer* container = &window;
        EXPECT_EQ(shared.GetHost(), container);
        window.SetManager(&other, false);
        EXPECT_EQ(shared.GetHost(), nullptr) << "the manager given up";
        EXPECT_EQ(other.GetHost(), container);
    }
    EXPECT_EQ(other.GetHost(), nullptr) << "the window is gone";

    // A window sharing a manager that another window shows again leaves
    // that window its host, whether it goes or takes another manager.
    OV::VGX::Window<OV::UIA::Window> parent(nullptr, &shared, false);
    OV::VGX::ManagerContainer* parentContainer = &parent;
    // In each pass the dialog becomes the host when it is constructed, and the parent then takes
    // the place back. When the dialog lets go afterwards it is no longer the host, so it must
    // leave the entry alone; clearing it blindly would cut off the parent.
    for (bool goes : {true, false}) {
        auto dialog = std::make_unique<OV::VGX::Window<OV::UIA::Window>>(&parent, &shared, false);
        // The parent already has this manager, yet setting it again has an effect: it makes the
        // parent the host once more.
        parent.SetManager(&shared, false);
        if (goes)
            dialog.reset();
        else
            dialog->SetManager(&other, false);
        EXPECT_EQ(shared.GetHost(), parentContainer) << (goes ? "the dialog went" : "the dialog changed manager");
    }
}

// A control that takes key input without being focusable never carries
// the focused flag; the manager still names it as the key receiver and the
// focus control, and must forget it however it leaves its form.
TEST(WindowManagerLayout, AKeyReceiverLeavingItsFormIsForgottenBeforeTheNextKey)
{
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    // Each entry takes the form pointer by reference, so that one which deletes the form can set
    // it to null and the loop knows not to delete it again. RemoveControl hands the control back
    // to the caller, hence the delete there, while DeleteControl and RemoveAllControls need none.
    const std::pair<const char*, std::function<void(Form*&)>> leavings[] = {
        {"control deleted", [](Form*& form) { form->DeleteControl(4); }},
        {"control removed", [](Form*& form) { delete form->RemoveControl(4); }},
        {"all controls removed", [](Form*& form) { form->RemoveAllControls(); }},
        {"form unrealized", [](Form*& form) { form->Unrealize(); }},
        {"form removed, then deleted", [](Form*& form) {
             form->GetHost()->RemoveForm(form);
             delete form;
             form = nullptr;
         }},
        {"form deleted", [](Form*& form) {
             delete form;
             form = nullptr;
         }},
    };
    for (const auto& [what, leave] : leavings) {
        WindowManager manager;
        Log log;
        auto* form = new Form;
        form->SetSize({40, 40});
        form->Realize();
        manager.AddForm(form, 0, 0, 40, 40, true);
        auto* receiver = new Probe(log, "receiver", {0, 0, 20, 20}, 4);
        form->AddControl(receiver);
        receiver->BeginKeyInput();
        ASSERT_EQ(manager.GetKeyReceiver(), receiver) << what;
        // The precondition that gives the test its point: code that cleans up only controls with
        // the focused flag would miss this one and leave the manager with a dangling pointer.
        ASSERT_FALSE(receiver->focused) << what;
        leave(form);
        EXPECT_EQ(manager.GetKeyReceiver(), nullptr) << what;
        EXPECT_EQ(manager.GetFocusControl(), nullptr) << what;
        // In most cases the receiver's memory is freed by now. The key must find no receiver and
        // come back unhandled; a pointer left behind would be used here.
        OV::UIA::KeyEvent key{};
        key.keyCode = 'a';
        key.firstPress = 1;
        EXPECT_FALSE(manager.HandleEvent(OV::UIA::EventKeyDown, &key)) << what;
        // Null after the two entries that delete the form themselves. RemoveForm is called first,
        // so that the manager does not keep a form that is about to be deleted.
        if (form != nullptr) {
            manager.RemoveForm(form);
            delete form;
        }
    }
    OV::GP::ExitRegions();
}

// A probe that paints its rectangle in one colour.
class Solid : public Probe {
public:
    Solid(Log& log, const char* name, Rect rect, int32_t id, uint32_t colour)
        : Probe(log, name, rect, id), colour_(colour)
    {
    }
    // The rectangle is in the form's own coordinates: the lower form's control fills from 0,0, yet
    // its colour appears in the buffer from y 50 on. FillRect takes a width and a height, not a
    // right and bottom edge.
    void Draw(OV::UIA::Image& image) override
    {
        Rect rect = GetRect();
        image.FillRect(rect.left, rect.top, rect.Width(), rect.Height(), colour_);
    }

private:
    uint32_t colour_;
};

// The overlay (a popup menu) lies over two stacked forms: its control is
// attached, so it can start timers and capture the mouse; it hears mouse
// events and the wheel before any form, and the capture's loss; hidden, it
// leaves its control alive and the forms beneath paint its area again.
TEST(WindowManagerLayout, TheOverlaysControlIsAttachedHearsEventsFirstAndLeavesItsAreaRepainted)
{
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    {
        constexpr uint32_t Red = 0xFFFF0000, Blue = 0xFF0000FF, Green = 0xFF00FF00;
        WindowManager manager;
        Log log;
        Form upper, lower;
        // The upper form takes y 0 to 50 and the lower one 50 to 100. The menu, from y 30 to 70,
        // thus covers a part of each.
        for (auto [form, name, colour] : {std::tuple{&upper, "upper", Red}, std::tuple{&lower, "lower", Blue}}) {
            form->SetSize({100, 50});
            form->AddControl(new Solid(log, name, {0, 0, 100, 50}, 1, colour));
            form->Realize();
            manager.AddFormBelow(form, true);
        }
        OV::UIA::Image& buffer = manager.GetBackBuffer();
        ASSERT_TRUE(manager.Paint(buffer, false));
        // A local of the test: showing it lends it to the overlay without giving it away. It has
        // to be hidden before it goes out of scope, or the overlay would keep a pointer to it.
        Solid menu(log, "menu", {20, 30, 60, 70}, 9, Green);
        menu.answer = true;
        ASSERT_TRUE(manager.ShowOverlayControl(&menu));
        EXPECT_EQ(menu.GetOwner(), &manager.GetOverlay()) << "attached";
        // Painting just the dirty areas is enough, as showing the overlay marks the area it
        // covers. Hiding it does the same, which the last paint of this test relies on.
        ASSERT_TRUE(manager.Paint(buffer, true));
        EXPECT_EQ(buffer.PixelAt(40, 40), Green);
        EXPECT_EQ(buffer.PixelAt(40, 60), Green) << "over both forms";
        EXPECT_EQ(buffer.PixelAt(10, 60), Blue);

        // Its timers run on the manager's tick.
        menu.StartTimer(1, 0);
        manager.OnTimerTick(nullptr);
        EXPECT_NE(std::find(log.begin(), log.end(), "menu:" + std::to_string(OV::UIA::EventTimerTick)), log.end());

        struct Heard {
            const char* what;
            int32_t code, x, y;
            std::string first;
        };
        // The press lies inside the menu, while the wheel at 90,90 lies outside it and over the
        // lower form. The menu hears both, with positions counted from the window's corner.
        const Heard events[] = {
            {"a press over it", OV::UIA::EventMouseButton, 40, 60, "menu:1000@40,60"},
            {"the wheel over the lower form", OV::UIA::EventMouseWheel, 90, 90, "menu:1002@90,90"},
        };
        for (const Heard& event : events) {
            log.clear();
            OV::UIA::MouseWheelEvent data{event.x, event.y, 0, 120};
            OV::UIA::MouseButtonEvent press{event.x, event.y, 0, 1, 1};
            // Both records are filled and the one that fits the code is passed. The handler gets
            // an untyped pointer, so a record of the wrong kind would be misread without notice.
            void* record = event.code == OV::UIA::EventMouseWheel ? static_cast<void*>(&data) : &press;
            EXPECT_TRUE(manager.HandleEvent(event.code, record)) << event.what;
            EXPECT_NE(std::find(log.begin(), log.end(), event.first), log.end()) << event.what;
            // Counts entries that do not begin with the menu's name; searching backwards from
            // position 0 tests the start of the string alone. One such entry would mean that a
            // form underneath was reached too.
            EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                    [](const std::string& entry) { return entry.rfind("menu", 0) != 0; }),
                      0)
                << event.what << ": no form beneath hears it";
        }

        // The window's capture lost: the overlay hears it as cancelled.
        menu.CaptureMouse();
        EXPECT_EQ(manager.GetCaptureForm(), &manager.GetOverlay());
        log.clear();
        // The loss is reported while the capture is still held, so the overlay's control must be
        // told before the manager forgets it.
        manager.HandleEvent(OV::UIA::EventCaptureLost, nullptr);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "menu:" + std::to_string(OV::VGX::EventCaptureCancelled));

        // Hidden: the control lives on, the forms beneath paint its area.
        log.clear();
        // The calls on the menu after this line rely on it being detached and not deleted.
        ASSERT_TRUE(manager.HideOverlayControl());
        EXPECT_EQ(menu.GetOwner(), nullptr);
        EXPECT_EQ(manager.GetCaptureForm(), nullptr);
        ASSERT_TRUE(manager.Paint(buffer, true));
        EXPECT_EQ(buffer.PixelAt(40, 40), Red);
        EXPECT_EQ(buffer.PixelAt(40, 60), Blue);
        manager.RemoveAllForms();
    }
    OV::GP::ExitRegions();
}

// A form record may give any 32-bit size: a form nearly 2^31 high stacks
// one below it past the range, and both are laid out and painted.
TEST(WindowManagerLayout, AFormNearlyTheRangeHighStacksAndPaintsWithoutOverflow)
{
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    {
        // This is 2147483632, 15 below the largest 32-bit value. Adding the next form's height of
        // 200 goes past the range and wraps to -2147483464.
        constexpr int32_t tallHeight = 0x7FFFFFF0;
        WindowManager manager;
        Form tall, below, last;
        tall.SetSize({300, tallHeight});
        below.SetSize({300, 200});
        last.SetSize({300, 10});
        for (Form* form : {&tall, &below, &last})
            manager.AddFormBelow(form, true);
        const OV::VGX::FormEntry* entry = manager.GetEntry(&below);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->top, tallHeight);
        // Added as unsigned, where wrapping is defined, and then converted back; a signed sum
        // would be undefined behaviour in the test itself. The last form starts at this negative
        // top.
        EXPECT_EQ(entry->bottom, int32_t(uint32_t(tallHeight) + 200u));
        EXPECT_EQ(manager.GetEntry(&last)->top, int32_t(uint32_t(tallHeight) + 200u)) << "wrapped as placed";
        manager.Relayout(nullptr);
        EXPECT_TRUE(manager.Paint(manager.GetBackBuffer(), false));
        // Painting the dirty parts is tried too, with the form whose top and bottom lie on either
        // side of the wrap.
        below.SetDirtyFlag();
        EXPECT_TRUE(manager.Paint(manager.GetBackBuffer(), true));
        manager.RemoveAllForms();
    }
    OV::GP::ExitRegions();
}

// Mouse and key events carry their record; one without is nobody's.
TEST(WindowManagerLayout, AMouseOrKeyEventWithoutItsRecordIsIgnored)
{
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    {
        WindowManager manager;
        Log log;
        Form form;
        form.SetSize({40, 40});
        form.Realize();
        manager.AddForm(&form, 0, 0, 40, 40, true);
        auto* receiver = new Probe(log, "receiver", {0, 0, 40, 40}, 4);
        // The probe would claim whatever reached it; it covers the whole form and is the key
        // receiver as well. A false answer and an empty log therefore show that the manager
        // dropped the event before passing it on.
        receiver->answer = true;
        form.AddControl(receiver);
        receiver->BeginKeyInput();
        log.clear();
        for (int32_t code : {OV::UIA::EventMouseButton, OV::UIA::EventMouseWheel, OV::UIA::EventKeyDown})
            EXPECT_FALSE(manager.HandleEvent(code, nullptr)) << code;
        EXPECT_TRUE(log.empty());
        manager.RemoveAllForms();
    }
    OV::GP::ExitRegions();
}

TEST(WindowManagerLayout, ADirtyRegionOfMoreThanTheLimitIsPaintedAsItsBoundingRectangle)
{
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    {
        WindowManager manager;
        Form form;
        form.SetSize({500, 10});
        auto* counting = new Counting;
        counting->SetRect({0, 0, 500, 10});
        form.AddControl(counting);
        form.Realize();
        manager.AddForm(&form, 0, 0, 500, 10, true);
        // Uses up the dirtiness left from adding the form, so the next paint holds just the
        // rectangles added below.
        ASSERT_TRUE(manager.Paint(manager.GetBackBuffer(), false));
        // The two sides of the limit: 200 rectangles are passed on as they are, while 201 are
        // replaced by the one rectangle around them.
        for (int count : {200, 201}) {
            // The rectangles are one pixel wide with one pixel between them, 0 to 1, 2 to 3 and so
            // on, so the region cannot join neighbours. The last of 201 ends at 401, still within
            // the 500 wide form.
            for (int i = 0; i < count; ++i)
                form.InvalidateRect({2 * i, 0, 2 * i + 1, 1});
            ASSERT_TRUE(manager.Paint(manager.GetBackBuffer(), true));
            EXPECT_EQ(counting->rects, count == 200 ? 200 : 1) << count;
        }
        manager.RemoveAllForms();
    }
    OV::GP::ExitRegions();
}

TEST(WindowManagerLayout, ShownFormsStackInOneColumnAndTheWindowQueriesNeedOneResizableForm)
{
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    {
        WindowManager manager;
        Form first, second, third;
        // Each form is added at 0,0, but the manager stacks them: the heights 100, 50 and 200 give
        // the tops 0, 100 and 150 and an extent of 350.
        for (auto [form, height] : {std::pair{&first, 100}, std::pair{&second, 50}, std::pair{&third, 200}}) {
            form->SetSize({80, height});
            manager.AddForm(form, 0, 0, 80, height, true);
        }
        auto top = [&](const Form& form) { return manager.GetEntry(&form)->top; };
        EXPECT_EQ(top(first), 0);
        EXPECT_EQ(top(second), 100);
        EXPECT_EQ(top(third), 150);
        EXPECT_EQ(manager.GetExtent(), (Size{80, 350}));
        EXPECT_EQ(manager.GetBackBuffer().GetHeight(), 350) << "the buffer follows the extent";
        // A hidden form stays with the manager but takes no room: the third moves up from 150 to
        // 100 and the height falls from 350 to 300.
        manager.ShowForm(&second, false);
        EXPECT_EQ(top(third), 100);
        EXPECT_EQ(manager.GetBackBuffer().GetHeight(), 300);

        OV::UIA::SizeLimitsQuery limits{0, 0, 0, 0, 0};
        EXPECT_FALSE(manager.HandleEvent(OV::UIA::EventSizeLimits, &limits)) << "three forms";
        manager.RemoveAllForms();
        // The minimum given here answers the size limits query, and the default size answers the
        // zoom query. The 80 by 100 at which the form is placed plays no part in either.
        first.SetResizable(true, {40, 30});
        first.SetDefaultSize({90, 110});
        manager.AddForm(&first, 0, 0, 80, 100, true);
        EXPECT_TRUE(manager.HandleEvent(OV::UIA::EventSizeLimits, &limits));
        EXPECT_EQ(limits.flags, 1u);
        EXPECT_EQ(limits.minWidth, 40);
        EXPECT_EQ(limits.minHeight, 30);
        OV::UIA::ZoomSizeQuery zoom{0, 0};
        EXPECT_TRUE(manager.HandleEvent(OV::UIA::EventZoomSize, &zoom));
        EXPECT_EQ(zoom.width, 90);
        EXPECT_EQ(zoom.height, 110);
        // Being the sole form is not enough: once it cannot be resized, the query goes unanswered.
        first.SetResizable(false, {});
        EXPECT_FALSE(manager.HandleEvent(OV::UIA::EventZoomSize, &zoom));

        // A fixed buffer grows but never shrinks below a size given.
        EXPECT_TRUE(manager.SetFixedBufferSize(true, Size{500, 400}));
        EXPECT_EQ(manager.GetBackBuffer().GetWidth(), 500);
        // A later update sizes the image to the extent in the storage it
        // has; an unfixed buffer lets its storage go.
        const uint32_t* storage = manager.GetBackBuffer().GetPixels();
        // The image becomes 80 by 150, the heights 100 and 50 together. That fits easily into the
        // storage for 500 by 400, so the pixel pointer must not change.
        manager.AddForm(&second, 0, 0, 80, 50, true);
        EXPECT_EQ(manager.GetBackBuffer().GetWidth(), 80);
        EXPECT_EQ(manager.GetBackBuffer().GetHeight(), 150);
        EXPECT_EQ(manager.GetBackBuffer().GetPixels(), storage) << "the fixed buffer keeps its storage";
        // Lifting the fixed size is followed by a change of layout, and the checks come after
        // that: the image is then 100 high and lies in new storage. Pixel pointers taken earlier
        // must not be used past this point.
        manager.SetFixedBufferSize(false);
        manager.ShowForm(&second, false);
        EXPECT_EQ(manager.GetBackBuffer().GetHeight(), 100);
        EXPECT_NE(manager.GetBackBuffer().GetPixels(), storage) << "unfixed, it shrinks";
        manager.RemoveAllForms();
    }
    OV::GP::ExitRegions();
}

// A scrolling form in a window: its bars answer clicks, the held button
// repeats on the application's tick while the window holds the pointer,
// the wheel turns, and the window shows the content through the view.
TEST_F(WindowedForms, AScrollingFormInAWindowScrollsByItsBarsAndShowsItsContentThroughTheView)
{
    constexpr uint32_t Green = 0xFF00FF00, Red = 0xFFFF0000, Thumb = 0xFF516861, Track = 0xFFB0B0B0;
    OV::VGX::ScrollForm form;
    form.SetSize({400, 300});
    form.Realize();
    // The red plate lies at content y 250 to 290, below the 150 high view, so it can show only
    // after scrolling. Its layer 3 puts it above the green one.
    for (auto [rect, colour, layer] : {std::tuple{Rect{0, 0, 400, 300}, Green, 0u},
                                       std::tuple{Rect{10, 250, 60, 290}, Red, 3u}}) {
        auto* plate = new Plate;
        plate->SetRect(rect);
        plate->SetLayer(layer);
        plate->look.SetMode(OV::VGX::PanelColour);
        plate->look.SetColor(colour);
        form.AddControl(plate);
    }
    OV::VGX::Window<OV::UIA::Window> window;
    window.SetResourceContainer(&resources);
    WindowManager& manager = *window.GetManager();
    manager.AddForm(&form, 0, 0, 200, 150, true);
    window.Create(Params({0, 0, 200, 150}));
    window.Show(true);
    window::WindowId id = window.GetHandle();
    manager.Update(nullptr);
    Ticks(1);
    // The position is the offset of the content and so runs from 0 downwards into negative values.
    // The view shows 138 of 300 rows, the bar below taking 12, which makes -162 the end.
    auto position = [&] { return form.GetScrollView().GetScrollPosition().y; };
    // The vertical bar runs from 188 to 200 between its buttons at
    // 0 .. 12 and 126 .. 138; its thumb is 138 / 300 of 110 pixels.
    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t expected;
    };
    const Probe before[] = {
        {"content", 20, 100, Green},
        {"thumb", 194, 40, Thumb},
        {"track below it", 194, 100, Track},
        {"up button's face", 194, 5, Track},
        {"up button's outline", 188, 5, Thumb},
        {"corner", 194, 144, Track},
    };
    for (const Probe& probe : before)
        EXPECT_EQ(WindowPixel(id, probe.x, probe.y), probe.expected) << probe.what;

    // Presses the lower button, which spans y 126 to 138. The press itself scrolls by one line of
    // 10 at once, before any tick.
    screen->InjectButton(id, 1, true, 194, 130);
    screen->Dispatch();
    EXPECT_EQ(position(), -10);
    EXPECT_EQ(screen->Grabbed(), id) << "the window holds the pointer while the button is down";
    // The tenth, eleventh and twelfth ticks repeat the step, so 3 times 10 is added to the first
    // 10.
    Ticks(12);
    EXPECT_EQ(position(), -40) << "a repeat on the tenth tick and one on each after";
    screen->InjectButton(id, 1, false, 194, 130);
    screen->Dispatch();
    EXPECT_EQ(screen->Grabbed(), 0u);
    // No further movement shows that the release ended the repeating and not just the capture.
    Ticks(3);
    EXPECT_EQ(position(), -40);

    // Button 5 is the wheel turned down in the X convention, where a notch arrives as a button
    // press. The pointer is over the content, not over a bar.
    screen->InjectButton(id, 5, true, 50, 50);
    screen->Dispatch();
    EXPECT_EQ(position(), -50) << "a notch down by a line";

    // Press and release are queued together, so no tick falls between them and the page step
    // happens once. From -50 a full page would pass the end, so the position stops at -162.
    screen->InjectButton(id, 1, true, 194, 110);
    screen->InjectButton(id, 1, false, 194, 110);
    screen->Dispatch();
    EXPECT_EQ(position(), -162) << "a page below the thumb, held to the content's end";
    Ticks(1);
    // With the content moved up by 162, window y 100 shows content row 262, inside the red plate,
    // and y 80 shows row 242, just above it.
    EXPECT_EQ(WindowPixel(id, 20, 100), Red) << "content y 262";
    EXPECT_EQ(WindowPixel(id, 20, 80), Green) << "content y 242";
    EXPECT_EQ(WindowPixel(id, 194, 120), Thumb) << "the thumb at the track's end";

    window.Close();
    manager.RemoveAllForms();
}
