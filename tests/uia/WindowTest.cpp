/*
 * Exercises the window classes and their native peers against a simulated screen, without a real
 * desktop. The fixture registers the window classes and sets a work area before a test body runs.
 * A test then fills a parameter block, creates a window from it, and compares what the window and
 * its peer report with what the screen recorded. Outside input is injected into the screen and
 * reaches the windows on Dispatch. Probe windows log the events they receive and can run a
 * reaction inside the handler, which is how closing, deleting and refusing from within are tested.
 */
#include "tests/uia/LayerFixture.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/windows/NativeWindowPeer.h"
#include "uia/src/windows/Window.h"
#include "uia/src/windows/WindowClasses.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace WindowTestScope {

using namespace OV::UIA;

// Only the address matters, never the value: it serves as the module instance and supplies the
// number at the end of the window class names.
const char ModuleHandle = 0;

// Builds an expected class name by putting the address of ModuleHandle, cut to the width of
// unsigned, into the format's %08X. The format must take exactly that one argument, and a result
// beyond 63 characters would be cut short.
std::string ClassName(const char* format)
{
    char name[64];
    std::snprintf(name, sizeof name, format, unsigned(reinterpret_cast<uintptr_t>(&ModuleHandle)));
    return name;
}

// A true-colour TGA of `pixels` as stored (blue, green, red[, alpha]),
// rows from the top when `topFirst`.
std::vector<unsigned char> Tga(int width, int height, int depth, bool topFirst, std::vector<unsigned char> pixels)
{
    // The first twelve header bytes: no id field, no colour map, image type 2 for uncompressed
    // true colour, and an origin of zero.
    std::vector<unsigned char> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Width and height are 16-bit little-endian fields whose high byte is fixed at 0, so pictures
    // must stay below 256 in both directions.
    bytes.insert(bytes.end(), {uint8_t(width), 0, uint8_t(height), 0, uint8_t(depth)});
    // The descriptor byte holds the row order in bit 0x20 and the number of alpha bits in its low
    // bits: a 32-bit picture stored from the top gets 0x28, a 24-bit one stored from the bottom
    // gets 0.
    bytes.push_back(uint8_t((topFirst ? 0x20 : 0) | (depth == 32 ? 8 : 0)));
    // The pixel bytes are not checked against the header, so a truncated picture can be made on
    // purpose: CutIcon claims 2 x 2 pixels at 3 bytes, which is 12, but carries only 3.
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

const std::vector<unsigned char> SeeThroughIcon = Tga(2, 1, 32, true, {0x30, 0x20, 0x10, 0x80, 3, 2, 1, 0xFF});
const std::vector<unsigned char> OpaqueIcon = Tga(1, 2, 24, false, {1, 1, 1, 2, 2, 2});
const std::vector<unsigned char> CutIcon = Tga(2, 2, 24, true, {1, 1, 1});

// The entries point into the vectors above, so those must be defined earlier in this file and must
// not change. Entry 533 holds a well-formed picture under another resource type, so only its type
// can be the reason it is not found.
const os::Resource Pictures[] = {
    {"PICTURE", 530, SeeThroughIcon.data(), SeeThroughIcon.size()},
    {"PICTURE", 531, OpaqueIcon.data(), OpaqueIcon.size()},
    {"PICTURE", 532, CutIcon.data(), CutIcon.size()},
    {"FRM", 533, OpaqueIcon.data(), OpaqueIcon.size()},
};

// A window that records its events and may react to them.
class Probe : public Window {
public:
    // The count is shared by all probes and survives them, so a test can tell after the fact
    // whether a heap-allocated probe was deleted, and how often.
    ~Probe() override { ++deleted; }
    bool OnEvent(int32_t code, void* data) override
    {
        // Recorded before the reaction runs, because a reaction may delete this probe; after it
        // returns, no member may be touched.
        codes.push_back(code);
        if (code == EventWindowResized)
            resized.push_back(static_cast<ResizedEvent*>(data)->maximized);
        if (reaction)
            return reaction(code, data);
        return false;
    }
    std::vector<int32_t> codes;
    // The maximized flag of each resize event, in order of arrival.
    std::vector<int32_t> resized;
    // When set, its result becomes the handler's answer; when empty, events are only recorded and
    // answered with false.
    std::function<bool(int32_t, void*)> reaction;
    static inline int deleted = 0;
};

class ChildProbe : public EmbeddedWindow {
public:
    ~ChildProbe() override { ++deleted; }
    bool OnEvent(int32_t code, void*) override
    {
        codes.push_back(code);
        // The reaction cannot influence the answer, which stays false.
        if (reaction)
            reaction(code);
        return false;
    }
    std::function<void(int32_t)> reaction;
    static inline int deleted = 0;
    // Static, unlike the log in Probe, because the tests read it after the children have been
    // deleted. Children share one log, so a test must clear it before use.
    static inline std::vector<int32_t> codes;
};

class Callback : public HostResizeCallback {
public:
    // Only notes the requested size and resizes nothing, so a test can see that the window leaves
    // the decision to the host.
    void OnHostResize(int32_t width, int32_t height) override { asked.push_back({width, height}); }
    std::vector<Size> asked;
};

class Windows : public layer_fixture::Layer {
protected:
    void SetUp() override
    {
        Layer::SetUp();
        // Set before registering, since the registered class names carry this address; TearDown
        // undoes the steps in reverse order.
        Module::SetInstance(&ModuleHandle);
        // A fatal failure here keeps GoogleTest from running the test body, so the tests can rely
        // on the classes being registered.
        ASSERT_TRUE(RegisterWindowClasses());
        // The area starts at y = 20 rather than 0, so a window placed at the work area's corner
        // can be told from one placed at the origin.
        screen->SetWorkArea({0, 20, 1000, 700});
        // Static counters outlive a test, so the count left by an earlier one has to be cleared.
        Probe::deleted = 0;
    }
    void TearDown() override
    {
        UnregisterWindowClasses();
        Module::SetInstance(nullptr);
        Layer::TearDown();
    }

    // Sets only these three fields. The mask says which fields count, so a caller that adds
    // ParamParent or ParamBackground must also fill in the matching field.
    static WindowParams Params(uint32_t mask, const Rect& rect, uint32_t flags = 0)
    {
        WindowParams params;
        params.mask = mask;
        params.rect = rect;
        params.flags = flags;
        return params;
    }

    // Yields null when the window has no peer or one of another type, so callers first make sure
    // that creation succeeded.
    static NativeWindowPeer* PeerOf(const WindowBase& window)
    {
        return dynamic_cast<NativeWindowPeer*>(window.GetPeer());
    }

    // The rectangle as the screen knows it: the client area without the frame, relative to the
    // parent for a child window.
    window::Rect Geometry(const WindowBase& window) const { return screen->GetGeometry(window.GetHandle()); }
};

TEST_F(Windows, CreationFlagsBecomeStylesHintsAndTheClass)
{
    struct Case {
        uint32_t flags;
        uint32_t style, exStyle;
        window::WindowHints hints; // resizable, decorated, above, focusable
    };
    // The hints follow the style bits. A window is resizable where the style has 0x00040000,
    // decorated where both bits of 0x00C00000 are set, above where the extended style has 0x8, and
    // not focusable where it has 0x08000000. Flag 0x200 wins over 0x100: together they leave out
    // 0x8, and the window is not kept above.
    const Case cases[] = {
        {0, 0x82C80000, 0x180, {false, true, false, true}},
        {0x2, 0x82CC0000, 0, {true, true, false, true}},
        {0x2 | 0x100, 0x82CC0000, 0x8, {true, true, true, true}},
        {0x2 | 0x100 | 0x200, 0x82CC0000, 0x08000000, {true, true, false, false}},
        {0x100, 0x82C80000, 0x188, {false, true, true, true}},
        {0x8, 0x82480000, 0x180, {false, false, false, true}},
        {0x20, 0x82C00000, 0x180, {false, true, false, true}},
        {0x80, 0x82000000, 0x180, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        Window window;
        window.Create(Params(ParamSize | ParamPosition, {10, 30, 110, 90}, c.flags));
        // Fatal, because the peer is dereferenced in the lines that follow.
        ASSERT_NE(window.GetHandle(), 0u);
        NativeWindowPeer* peer = PeerOf(window);
        EXPECT_EQ(peer->GetStyle(), c.style) << std::hex << c.flags;
        EXPECT_EQ(peer->GetExtendedStyle(), c.exStyle) << std::hex << c.flags;
        window::WindowHints hints = screen->GetHints(window.GetHandle());
        EXPECT_EQ(hints.resizable, c.hints.resizable) << std::hex << c.flags;
        EXPECT_EQ(hints.decorated, c.hints.decorated) << std::hex << c.flags;
        EXPECT_EQ(hints.above, c.hints.above) << std::hex << c.flags;
        EXPECT_EQ(hints.focusable, c.hints.focusable) << std::hex << c.flags;
        EXPECT_EQ(screen->GetClassName(window.GetHandle()), ClassName("OVNormalWindow%08X"));
        EXPECT_EQ(screen->GetKind(window.GetHandle()), window::WindowKind::TopLevel);
    }
    EXPECT_EQ(GetWindowClassName(WindowClassKind::MdiChild), ClassName("OVMDIChildWindow%08X"));
    EXPECT_EQ(GetWindowClassName(WindowClassKind::Frameless), ClassName("OVFramelessWindow%08X"));
    // Unregistered early to show that creation then fails without a crash. TearDown unregisters
    // once more, so a second call has to be harmless.
    UnregisterWindowClasses();
    Window refused;
    refused.Create(Params(ParamSize, {0, 0, 50, 50}));
    EXPECT_EQ(refused.GetHandle(), 0u) << "no classes, no windows";
}

// With a frame of 4, 24, 4, 4 the client area is 8 x 28 smaller than the
// window; given sizes and positions are the window's unless the mask says
// client; top-level windows stay inside the work area, children do not.
TEST_F(Windows, RectanglesSizesAndPositionsWithAFrame)
{
    // The frame must be set before the windows are created, since their client areas are derived
    // from it.
    screen->SetFrame({4, 24, 4, 4});
    struct Case {
        uint32_t mask;
        Rect given;
        window::Rect client;
    };
    // Second row: a 300 x 200 window at 100, 100 has its client area from 100 + 4, 100 + 24 to 400
    // - 4, 300 - 4. Fourth row: the corner 5000, 5000 is pulled back to 1000, 700, so the client
    // area of the 100 x 50 window runs from 1004, 724 to 1096, 746. The clamp limits the corner,
    // not the whole window.
    const Case cases[] = {
        {ParamSize | ParamClientSize | ParamPosition, {100, 100, 400, 300}, {104, 124, 404, 324}},
        {ParamSize | ParamPosition, {100, 100, 400, 300}, {104, 124, 396, 296}},
        {ParamSize | ParamClientSize | ParamPosition | ParamClientPosition, {100, 100, 400, 300}, {100, 100, 400, 300}},
        // Lands at the work area's right and bottom edges.
        {ParamSize | ParamPosition, {5000, 5000, 5100, 5050}, {1004, 724, 1096, 746}},
        {ParamSize | ParamPosition, {-300, -300, -200, -250}, {4, 44, 96, 66}},
        // No position: the work area's corner.
        {ParamSize | ParamClientSize, {0, 0, 50, 40}, {4, 44, 54, 84}},
    };
    for (const Case& c : cases) {
        Window window;
        window.Create(Params(c.mask, c.given, WindowResizable));
        EXPECT_EQ(Geometry(window), c.client) << std::hex << c.mask << " " << std::dec << c.given.left;
    }

    Window window;
    window.Create(Params(ParamSize | ParamClientSize | ParamPosition, {100, 100, 400, 300}, WindowResizable));
    Rect rect;
    window.GetRect(rect, false);
    // The client size 300 x 200 grows by 8 and 28 to 308 x 228, while the position given stays
    // that of the window.
    EXPECT_EQ(rect, (Rect{100, 100, 408, 328}));
    window.GetRect(rect, true);
    EXPECT_EQ(rect, (Rect{104, 124, 404, 324}));
    Size size;
    window.GetSize(size, true);
    EXPECT_EQ(size, (Size{300, 200}));
    window.GetSize(size, false);
    EXPECT_EQ(size, (Size{308, 228}));
    window.SetRect({10, 30, 210, 130}, true);
    EXPECT_EQ(Geometry(window), (window::Rect{10, 30, 210, 130}));
    // The same numbers now mean the outer rectangle, so the client area shrinks to 10 + 4, 30 +
    // 24, 210 - 4, 130 - 4.
    window.SetRect({10, 30, 210, 130}, false);
    EXPECT_EQ(Geometry(window), (window::Rect{14, 54, 206, 126}));
    // A resize keeps the top left corner. As a client size, 100 x 50 is taken as it is; as a
    // window size in the next call it leaves 92 x 22 for the client area.
    window.SetSize({100, 50}, true);
    EXPECT_EQ(Geometry(window), (window::Rect{14, 54, 114, 104}));
    window.SetSize({100, 50}, false);
    EXPECT_EQ(Geometry(window), (window::Rect{14, 54, 106, 76}));
    // Moves keep a corner inside the work area.
    window.SetPosition({5000, 5000}, false);
    Point at;
    window.GetPosition(at, false);
    // A move stops 4 short of the work area's right and bottom edges, 1000 - 4 and 700 - 4,
    // whereas creation above lands on the edges themselves.
    EXPECT_EQ(at, (Point{996, 696}));
    window.SetPosition({50, 60}, true);
    window.GetPosition(at, true);
    EXPECT_EQ(at, (Point{50, 60}));

    WindowParams childParams = Params(ParamSize | ParamPosition | ParamParent, {5000, 5000, 5020, 5010});
    childParams.parent = &window;
    EmbeddedWindow child;
    child.Create(childParams);
    EXPECT_EQ(Geometry(child), (window::Rect{5000, 5000, 5020, 5010})) << "children are not clamped";
    EXPECT_EQ(screen->GetKind(child.GetHandle()), window::WindowKind::Child);
    EXPECT_EQ(child.GetParent(), &window);
    child.SetRect({2, 3, 12, 13}, false);
    // The parent's client corner 50, 60 plus the child's position 2, 3 plus the point 1, 1 gives
    // 53, 64. The rectangle below is shifted by the same 52, 63. The child has no frame, so its
    // outer and client corners are the same.
    Point corner{1, 1};
    child.ClientToScreen(corner);
    EXPECT_EQ(corner, (Point{53, 64}));
    Rect area{0, 0, 10, 10};
    child.ClientToScreenRect(area);
    EXPECT_EQ(area, (Rect{52, 63, 62, 73}));
}

TEST_F(Windows, MaximizedWindowsKeepTheirRestoredRectangleAndPlacement)
{
    screen->SetFrame({4, 24, 4, 4});
    Probe window;
    window.Create(Params(ParamSize | ParamPosition, {100, 100, 300, 250}, WindowResizable));
    WindowPeer* peer = window.GetPeer();
    window.Show(true);
    WindowPlacement placement;
    peer->GetPlacement(placement);
    EXPECT_EQ(placement.state, 1);
    EXPECT_EQ(placement.normalLeft, 100);
    EXPECT_EQ(placement.normalTop, 100);
    // A placement mixes two measures: the position is that of the window, but width and height are
    // those of the client area, here 200 - 8 and 150 - 28.
    EXPECT_EQ(placement.normalClientWidth, 192);
    EXPECT_EQ(placement.normalClientHeight, 122);

    peer->Maximize();
    EXPECT_TRUE(peer->IsMaximized());
    Rect rect;
    window.GetRect(rect, false);
    EXPECT_EQ(rect, (Rect{0, 20, 1000, 700}));
    // While the window is maximized, a new rectangle, position or size changes only the rectangle
    // it will return to; the one on screen keeps filling the work area.
    window.SetRect({50, 60, 250, 160}, false);
    EXPECT_EQ(window.resized, std::vector<int32_t>{0});
    window.GetRect(rect, false);
    EXPECT_EQ(rect, (Rect{0, 20, 1000, 700})) << "stays maximized";
    peer->GetRestoredRect(rect, false);
    EXPECT_EQ(rect, (Rect{50, 60, 250, 160}));
    window.SetPosition({70, 80}, false);
    window.SetSize({300, 200}, false);
    peer->GetRestoredRect(rect, false);
    // Position and size were set in separate calls and each kept the other's part: 70 + 300 and 80
    // + 200.
    EXPECT_EQ(rect, (Rect{70, 80, 370, 280}));
    peer->GetPlacement(placement);
    EXPECT_EQ(placement.state, 3);
    EXPECT_EQ(placement.normalClientWidth, 292);
    peer->Restore();
    window.GetRect(rect, false);
    EXPECT_EQ(rect, (Rect{70, 80, 370, 280}));

    // Fields not given keep what the window has.
    WindowPlacement wanted;
    wanted.state = 3;
    // With the left edge not given, the top of 5 is not used either, and the position stays at 70,
    // 80. The width of 120 is taken and the height of 0 keeps the old one. The restored client
    // area is therefore 74, 104 to 74 + 120, 104 + 172, where 172 is 200 - 28.
    wanted.normalLeft = PlacementNotGiven;
    wanted.normalTop = 5;
    wanted.normalClientWidth = 120;
    wanted.normalClientHeight = 0;
    peer->SetPlacement(wanted);
    EXPECT_TRUE(peer->IsMaximized());
    peer->GetRestoredRect(rect, true);
    EXPECT_EQ(rect, (Rect{74, 104, 194, 276}));
    // The first five values are the state, the window's position 10, 40 and the client size 60 x
    // 30, which puts the client area at 14, 64, 74, 94.
    wanted = {1, 10, 40, 60, 30, 0, 0, 0, 0};
    peer->SetPlacement(wanted);
    EXPECT_TRUE(peer->IsNormal());
    window.GetRect(rect, true);
    EXPECT_EQ(rect, (Rect{14, 64, 74, 94}));
    peer->Minimize();
    EXPECT_TRUE(peer->IsMinimized());
    // A minimized window still answers with its normal rectangle.
    window.GetRect(rect, true);
    EXPECT_EQ(rect, (Rect{14, 64, 74, 94}));
    wanted.state = 0;
    peer->SetPlacement(wanted);
    peer->GetPlacement(placement);
    EXPECT_EQ(placement.state, 0);
}

TEST_F(Windows, PlacementLayerKinds)
{
    struct Case {
        uint32_t flags;
        int32_t kind;
    };
    // Flag 0x100 changes the kind only together with 0x2: alone it gives 5, just as no flags do,
    // but 0x102 gives 4. Flag 0x200 gives 0 even without 0x2.
    for (const Case& c : {Case{0, 5}, Case{0x100, 5}, Case{0x2, 0}, Case{0x2 | 0x100, 4}, Case{0x200, 0}}) {
        Window window;
        window.Create(Params(ParamSize, {0, 0, 50, 50}, c.flags));
        WindowPlacement placement;
        window.GetPeer()->GetPlacement(placement);
        EXPECT_EQ(placement.layerKind, c.kind) << std::hex << c.flags;
    }
}

TEST_F(Windows, ZoomTakesTheAnsweredClientSizeOnlyWhenNormal)
{
    Probe window;
    window.Create(Params(ParamSize | ParamPosition, {0, 30, 100, 130}, WindowResizable));
    WindowPeer* peer = window.GetPeer();
    // With no answer to the zoom query there is no size to compare with, and the window counts as
    // being at its zoom size already.
    EXPECT_TRUE(peer->IsAtZoomSize()) << "nobody answers";
    // Answers only the zoom query, by writing the wanted client size into the event's data and
    // returning true; other events are declined.
    window.reaction = [](int32_t code, void* data) {
        if (code != EventZoomSize)
            return false;
        *static_cast<ZoomSizeQuery*>(data) = {240, 160};
        return true;
    };
    EXPECT_FALSE(peer->IsAtZoomSize());
    peer->Zoom();
    Size size;
    window.GetSize(size, true);
    EXPECT_EQ(size, (Size{240, 160}));
    EXPECT_TRUE(peer->IsAtZoomSize());
    peer->Maximize();
    EXPECT_FALSE(peer->IsAtZoomSize());
    // Counted after the IsAtZoomSize check above, so that events it may have caused are left out.
    // An equal count afterwards shows that Zoom did not even ask.
    size_t asked = window.codes.size();
    peer->Zoom();
    EXPECT_EQ(window.codes.size(), asked) << "a maximized window is not zoomed";
}

TEST_F(Windows, ModifiedTitlesCarryOneMarker)
{
    WindowParams params = Params(ParamSize, {0, 0, 50, 50});
    // The title goes in with é as the single byte E9 and is expected on the screen as UTF-8, so
    // the peer has to convert it.
    params.SetTitle("Caf\xE9");
    Window window;
    window.Create(params);
    auto* peer = PeerOf(window);
    window::WindowId id = window.GetHandle();
    EXPECT_EQ(screen->GetTitle(id), "Café");
    struct Step {
        std::function<void()> act;
        std::string shown;
    };
    // The steps run in turn on one window and build on each other. Setting the mark twice must not
    // give two stars, and a new title given while the mark is set must still show it.
    const Step steps[] = {
        {[&] { peer->SetModified(true); }, "Café*"},
        {[&] { peer->SetModified(true); }, "Café*"},
        {[&] { peer->SetModified(false); }, "Café"},
        {[&] { peer->SetModified(true); }, "Café*"},
        {[&] { peer->SetTitle("Other"); }, "Other*"},
        {[&] { peer->SetModified(false); }, "Other"},
        {[&] { peer->SetTitle(nullptr); }, ""},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(screen->GetTitle(id), step.shown);
    }
    Window untitled;
    untitled.Create(Params(ParamSize, {0, 0, 50, 50}));
    PeerOf(untitled)->SetModified(true);
    EXPECT_EQ(screen->GetTitle(untitled.GetHandle()), "*");
    // The marker exists only in the title shown; the peer returns the title without it.
    EXPECT_EQ(PeerOf(untitled)->GetTitle(), "");
}

// The icon is the picture of that id from the layer's module, whatever
// module is named; a picture without transparency is opaque.
TEST_F(Windows, IconsComeFromTheLayersPictures)
{
    module.SetResources(Pictures);
    struct Case {
        const char* what;
        int32_t id;
        std::vector<uint32_t> icon; // width, height, pixels; empty: none
    };
    // Pixels are expected as alpha, red, green, blue from the top row down. The stored bytes 30 20
    // 10 80 become 0x80102030. In picture 531 the row stored last is the top one, so the 2s come
    // before the 1s, and the missing alpha becomes FF.
    const Case cases[] = {
        {"with transparency", 530, {2, 1, 0x80102030, 0xFF010203}},
        {"opaque, rows from the bottom", 531, {1, 2, 0xFF020202, 0xFF010101}},
        {"cut short", 532, {}},
        {"not a picture", 533, {}},
        {"missing", 534, {}},
        {"out of range", -1, {}},
    };
    for (const Case& c : cases) {
        // A fresh window for each case, so an icon set by an earlier case cannot hide a failed
        // lookup or pass for a successful one.
        Window window;
        window.Create(Params(ParamSize, {0, 0, 60, 40}));
        window.GetPeer()->SetIcon(nullptr, c.id);
        EXPECT_EQ(screen->GetIcon(window.GetHandle()), c.icon) << c.what;
    }
    // A peer that never got a native window must accept the call too; the check is simply that it
    // returns.
    NativeWindowPeer unmade(nullptr);
    unmade.SetIcon(nullptr, 530);
}

TEST_F(Windows, WithoutANativeWindowEveryOperationIsHarmless)
{
    Window window;
    // The outputs start with other values, so the checks prove that they are overwritten and not
    // just left alone.
    Point point{7, 7};
    window.GetPosition(point, false);
    EXPECT_EQ(point, (Point{-1, -1}));
    Size size{7, 7};
    window.GetSize(size, true);
    EXPECT_EQ(size, Size{});
    Rect rect{1, 2, 3, 4};
    window.GetRect(rect, false);
    EXPECT_EQ(rect, Rect{});
    EXPECT_EQ(window.GetHandle(), 0u);
    EXPECT_FALSE(window.Close());
    EXPECT_FALSE(window.ReleaseMouse());
    EXPECT_FALSE(window.ReleaseFocus());
    // From here on nothing is compared: the calls have no result to look at and only have to
    // return without a window to act on.
    window.Show(true);
    window.SetRect({0, 0, 10, 10}, true);
    window.SetCursor(5);
    window.Invalidate();
    window.Update();
    window.CaptureMouse();
}

// A failed creation leaves the front with a peer and no window, and must
// not keep later windows from being made.
TEST_F(Windows, AFailedCreationRefusesNoLaterOne)
{
    RTASWindow orphan;
    // Given no parent, this editor window gets no native window, unlike a ChildWindow, which
    // becomes a top-level one.
    orphan.Create(Params(ParamSize, {0, 0, 50, 50}));
    EXPECT_EQ(orphan.GetHandle(), 0u);
    EXPECT_NE(orphan.GetPeer(), nullptr);
    // The peer noted as being created must be cleared on failure too, or the next creation would
    // find the stale one.
    EXPECT_EQ(GetCreatingPeer(), nullptr);
    Point point;
    orphan.GetPosition(point, false);
    // A peer without a window answers with a default point, not with the -1, -1 of a window that
    // has no peer.
    EXPECT_EQ(point, Point{});
    Window later;
    later.Create(Params(ParamSize, {0, 0, 50, 50}));
    EXPECT_NE(later.GetHandle(), 0u);
}

TEST_F(Windows, OurWindowsAndTheHostsWindowAroundThemAreTold)
{
    // Both windows are made directly on the screen and not through the window classes, so neither
    // counts as ours by itself.
    const window::WindowId hostId = screen->Create(window::WindowRequest{});
    window::WindowRequest other;
    other.title = "another program";
    const window::WindowId foreign = screen->Create(other);
    ASSERT_NE(hostId, 0u);
    ASSERT_NE(foreign, 0u);
    EmbeddedWindow host;
    // The wrapper must hold the host's window before the editor is created, because the editor
    // takes its native parent from it.
    host.AttachNative(hostId);
    RTASWindow editor;
    WindowParams params = Params(ParamSize | ParamPosition | ParamParent, {0, 0, 300, 200});
    params.parent = &host;
    editor.Create(params);
    ASSERT_NE(editor.GetHandle(), 0u);
    Window dialog;
    dialog.Create(Params(ParamSize, {0, 0, 50, 50}));
    ASSERT_NE(dialog.GetHandle(), 0u);
    struct Case {
        const char* what;
        window::WindowId id;
        bool ours;
    };
    for (Case c : {Case{"the editor's window", editor.GetHandle(), true}, Case{"a window of ours", dialog.GetHandle(), true},
                   Case{"the host's window holding the editor's", hostId, true},
                   Case{"another program's window", foreign, false}, Case{"none", 0, false}})
        EXPECT_EQ(IsOursOrHoldsOurs(c.id), c.ours) << c.what;
    editor.Close();
    // The wrapper is still attached at this point, so wrapping a window does not make it ours;
    // only a window of ours inside it does.
    EXPECT_FALSE(IsOursOrHoldsOurs(hostId)) << "once the editor's window is gone";
    dialog.Close();
    // The wrapper lets go before the window it refers to is destroyed.
    host.DetachNative();
    screen->Destroy(foreign);
    screen->Destroy(hostId);
}

TEST_F(Windows, TheEditorsChildAsksTheHostForItsSize)
{
    EmbeddedWindow host;
    // An arbitrary id with no window created for it. It shows that the wrapper passes the id on
    // unchanged as the editor's native parent.
    host.AttachNative(0x7777);
    EXPECT_EQ(host.GetHandle(), 0x7777u);
    Callback callback;
    RTASWindow editor;
    editor.SetHostResizeCallback(&callback);
    WindowParams params = Params(ParamSize | ParamPosition | ParamParent | ParamBackground, {0, 0, 300, 200});
    params.parent = &host;
    editor.Create(params);
    ASSERT_NE(editor.GetHandle(), 0u);
    EXPECT_EQ(screen->GetClassName(editor.GetHandle()), ClassName("OVRTASChildWindow%08X"));
    EXPECT_EQ(screen->GetParent(editor.GetHandle()), 0x7777u);
    EXPECT_TRUE(screen->IsShown(editor.GetHandle())) << "made visible";
    // The mask asks for a background, yet the editor's peer keeps none.
    EXPECT_FALSE(PeerOf(editor)->GetBackground().has_value());
    // The size goes to the callback instead of the window, and the geometry stays at 300 x 200
    // until the host acts.
    editor.SetSize({640, 480}, true);
    ASSERT_EQ(callback.asked.size(), 1u);
    EXPECT_EQ(callback.asked[0], (Size{640, 480}));
    EXPECT_EQ(Geometry(editor), (window::Rect{0, 0, 300, 200})) << "the host decides";
    // Without a callback the request is dropped; it does not fall back to resizing the window
    // directly.
    editor.SetHostResizeCallback(nullptr);
    editor.SetSize({10, 10}, true);
    EXPECT_EQ(callback.asked.size(), 1u);
    EXPECT_EQ(Geometry(editor), (window::Rect{0, 0, 300, 200}));
    editor.Close();

    // An editor whose created handler closes it is left without a window;
    // its creation reads nothing of the peer that went.
    class Closing : public RTASWindow {
    public:
        bool OnEvent(int32_t code, void*) override
        {
            if (code == EventWindowCreated)
                Close();
            return false;
        }
    } closing;
    closing.SetHostResizeCallback(&callback);
    // The created event arrives while Create is still running, so Close removes the peer beneath
    // it. Create must not use the peer after sending that event.
    closing.Create(params);
    EXPECT_EQ(closing.GetHandle(), 0u);
    EXPECT_EQ(closing.GetPeer(), nullptr);
    host.DetachNative();
    EXPECT_EQ(host.GetHandle(), 0u);
}

// A child window sits inside the window it names as parent, at the
// parent's corner unless a position is given; without a parent a
// ChildWindow is a top-level window like any Window.
TEST_F(Windows, ChildWindowsSitInsideTheirParentAtItsCorner)
{
    Window parent;
    parent.Create(Params(ParamSize | ParamPosition, {100, 120, 500, 420}));
    ASSERT_NE(parent.GetHandle(), 0u);
    struct Case {
        const char* what;
        bool rtas;
        bool parented;
        uint32_t mask;
        Rect rect;
        window::WindowKind kind;
        window::Rect geometry;
    };
    // Without a position a child starts at 0, 0 of its parent, while the last row, having no
    // parent, starts at the work area's corner 0, 20 and so ends at 80, 80.
    const Case cases[] = {
        {"no position", false, true, ParamSize, {0, 0, 80, 60}, window::WindowKind::Child, {0, 0, 80, 60}},
        {"a position", false, true, ParamSize | ParamPosition, {5, 6, 85, 66}, window::WindowKind::Child,
         {5, 6, 85, 66}},
        {"far outside, not clamped", false, true, ParamSize | ParamPosition, {5000, 6000, 5080, 6060},
         window::WindowKind::Child, {5000, 6000, 5080, 6060}},
        {"the editor's child, no position", true, true, ParamSize, {0, 0, 80, 60}, window::WindowKind::Child,
         {0, 0, 80, 60}},
        {"no parent", false, false, ParamSize, {0, 0, 80, 60}, window::WindowKind::TopLevel, {0, 20, 80, 80}},
    };
    for (const Case& c : cases) {
        WindowParams params = Params(c.mask | (c.parented ? ParamParent : 0), c.rect);
        params.parent = c.parented ? &parent : nullptr;
        ChildWindow plain;
        RTASWindow editor;
        // Both objects exist in each round, but only the one chosen by the case is created; the
        // checks go through this reference.
        ChildWindow& child = c.rtas ? editor : plain;
        if (c.rtas)
            editor.Create(params);
        else
            plain.Create(params);
        ASSERT_NE(child.GetHandle(), 0u) << c.what;
        EXPECT_EQ(screen->GetKind(child.GetHandle()), c.kind) << c.what;
        EXPECT_EQ(screen->GetParent(child.GetHandle()), c.parented ? parent.GetHandle() : 0u) << c.what;
        EXPECT_EQ(Geometry(child), c.geometry) << c.what;
        // Child windows are shown as soon as they are created, whereas a top-level window stays
        // hidden until Show is called.
        EXPECT_EQ(screen->IsShown(child.GetHandle()), c.parented) << c.what;
        EXPECT_EQ(child.GetParent(), c.parented ? &parent : nullptr) << c.what;
    }
    // A child goes with its parent.
    ChildWindow child;
    WindowParams params = Params(ParamParent | ParamSize, {0, 0, 10, 10});
    params.parent = &parent;
    child.Create(params);
    // Kept because the child's handle reads 0 once its window has gone.
    window::WindowId id = child.GetHandle();
    parent.Close();
    EXPECT_FALSE(screen->Exists(id));
    EXPECT_EQ(child.GetHandle(), 0u);
}

TEST_F(Windows, AnEmbeddedWindowFillsItsParent)
{
    // Backgrounds are given as 0x00BBGGRR and kept as pixel words; 0 is the
    // system's window colour.
    const std::pair<uint32_t, uint32_t> colours[] = {
        {0x00332211, 0x112233}, {0xFF332211, 0x112233}, {0x000000FF, 0xFF0000}, {1, 0x010000}};
    for (const auto& [given, kept] : colours) {
        Window coloured;
        WindowParams colouredParams = Params(ParamSize | ParamBackground, {0, 0, 20, 20});
        // The red and blue bytes change places and the top byte is dropped: 0x00332211 has red 11,
        // green 22 and blue 33, so it is kept as 0x112233. The value 1 is an ordinary colour; only
        // 0 stands for the system's.
        colouredParams.background = given;
        coloured.Create(colouredParams);
        EXPECT_EQ(PeerOf(coloured)->GetBackground(), kept) << std::hex << given;
    }
    Window parent;
    WindowParams parentParams = Params(ParamSize | ParamPosition | ParamBackground, {10, 30, 210, 130});
    parentParams.background = 0;
    parent.Create(parentParams);
    EXPECT_EQ(PeerOf(parent)->GetBackground(), 0xFFFFFFu);
    // The 5 x 5 asked for is ignored: the embedded window takes the parent's client area, 210 - 10
    // by 130 - 30.
    WindowParams params = Params(ParamParent | ParamSize | ParamClientSize, {0, 0, 5, 5});
    params.parent = &parent;
    auto* embedded = new EmbeddedWindow;
    embedded->Create(params);
    EXPECT_EQ(Geometry(*embedded), (window::Rect{0, 0, 200, 100}));
    window::WindowId id = embedded->GetHandle();
    delete embedded;
    EXPECT_FALSE(screen->Exists(id)) << "its own child window goes with it";
    EXPECT_TRUE(screen->Exists(parent.GetHandle()));
    // A wrapper lets go of the window it wraps, also when it is replaced.
    auto* wrapper = new EmbeddedWindow;
    wrapper->AttachNative(parent.GetHandle());
    // Close refuses because the wrapper does not own the window it was attached to.
    EXPECT_FALSE(wrapper->Close());
    EXPECT_TRUE(screen->Exists(parent.GetHandle()));
    wrapper->AttachNative(parent.GetHandle());
    // Creating through an attached wrapper drops the attachment and makes a child window that the
    // wrapper does own, which is why the next attach destroys that one but not the parent.
    wrapper->Create(params);
    window::WindowId own = wrapper->GetHandle();
    EXPECT_NE(own, parent.GetHandle());
    wrapper->AttachNative(parent.GetHandle());
    EXPECT_FALSE(screen->Exists(own)) << "its own window made way";
    wrapper->DetachNative();
    wrapper->AttachNative(parent.GetHandle());
    delete wrapper;
    EXPECT_TRUE(screen->Exists(parent.GetHandle()));
}

// A window closed or deleted from inside its own handlers: the peer and the
// front flagged for deletion outlive the handler and go exactly once, and
// no other window goes with them.
TEST_F(Windows, AWindowDestroyedInItsOwnHandlerIsDeletedOnce)
{
    enum class Way { CloseOnQuery, CloseWhileDestroying, DeleteWhileDestroying };
    for (Way way : {Way::CloseOnQuery, Way::CloseWhileDestroying, Way::DeleteWhileDestroying}) {
        SCOPED_TRACE(int(way));
        Probe::deleted = 0;
        // A bystander whose handle must be unchanged after each way of closing.
        Window other;
        other.Create(Params(ParamSize, {0, 0, 30, 20}));
        window::WindowId otherId = other.GetHandle();
        // Allocated on the heap because the flag on the next line has it deleted along with its
        // native window; the test must not delete it again.
        auto* window = new Probe;
        window->SetDeleteWithNativeWindow(true);
        window->Create(Params(ParamSize, {0, 0, 60, 40}));
        window::WindowId id = window->GetHandle();
        // Fetched beforehand, as the window no longer gives out its peer once closed. It may be
        // used only inside the handler, which the peer is kept alive for.
        WindowPeer* peer = window->GetPeer();
        int inside = 0;
        window->reaction = [&, window](int32_t code, void*) {
            if (way == Way::CloseOnQuery && code == EventCloseQuery) {
                ++inside;
                EXPECT_TRUE(window->Close());
                EXPECT_EQ(window->GetPeer(), nullptr);
                // One handler is still running on the peer, and that holds back its deletion and
                // the front's until the handler returns.
                EXPECT_EQ(peer->GetNesting(), 1);
                EXPECT_EQ(Probe::deleted, 0) << "not while its handler runs";
                return true;
            }
            if (way == Way::CloseWhileDestroying && code == EventWindowDestroying) {
                ++inside;
                // The nested call reports success but does not start over: a second destroying
                // event would raise the count of inside past 1.
                EXPECT_TRUE(window->Close()) << "the closing under way answers";
                return true;
            }
            if (way == Way::DeleteWhileDestroying && code == EventWindowDestroying) {
                ++inside;
                // The front goes at once here, so the deletion due with the native window must
                // notice that and not happen a second time.
                delete window;
                return true;
            }
            return false;
        };
        screen->InjectCloseRequest(id);
        screen->Dispatch();
        EXPECT_EQ(inside, 1);
        EXPECT_EQ(Probe::deleted, 1);
        EXPECT_FALSE(screen->Exists(id));
        EXPECT_EQ(other.GetHandle(), otherId) << "another window stays";
        EXPECT_TRUE(screen->Exists(otherId));
        // A late close request for the id that is gone must find nothing, neither a deleted front
        // nor the other window.
        screen->InjectCloseRequest(id);
        screen->Dispatch();
        EXPECT_EQ(Probe::deleted, 1);
    }
}

TEST_F(Windows, CloseQueriesAndWindowsGoneUnderUs)
{
    Probe window;
    window.Create(Params(ParamSize, {0, 0, 60, 40}));
    window::WindowId id = window.GetHandle();
    EXPECT_EQ(window.codes, std::vector<int32_t>{EventWindowCreated});
    window.reaction = [](int32_t code, void* data) {
        // The event's data carries the permission, and setting it to 0 refuses the close.
        // Returning false does not undo that.
        if (code == EventCloseQuery)
            static_cast<PermissionQuery*>(data)->allowed = 0;
        return false;
    };
    screen->InjectCloseRequest(id);
    screen->Dispatch();
    EXPECT_TRUE(screen->Exists(id)) << "refused";
    // With no reaction the permission keeps its initial value, so the second request goes through.
    window.reaction = nullptr;
    screen->InjectCloseRequest(id);
    screen->Dispatch();
    EXPECT_FALSE(screen->Exists(id));
    EXPECT_EQ(window.GetPeer(), nullptr);
    // The refused request left only its query behind; the destroying event belongs to the second
    // one.
    EXPECT_EQ(window.codes, (std::vector<int32_t>{EventWindowCreated, EventCloseQuery, EventCloseQuery,
                                                  EventWindowDestroying}));


    // A child goes first when its parent is closed, and when another
    // program destroys the parent, with its own steps; both are deleted
    // with their front.
    for (bool closedHere : {true, false}) {
        ChildProbe::deleted = 0;
        ChildProbe::codes.clear();
        Window parent;
        parent.Create(Params(ParamSize, {0, 0, 60, 40}));
        auto* child = new ChildProbe;
        child->SetDeleteWithNativeWindow(true);
        WindowParams params = Params(ParamParent, {});
        params.parent = &parent;
        child->Create(params);
        ASSERT_NE(child->GetHandle(), 0u);
        if (closedHere) {
            parent.Close();
        } else {
            // Destroying the window on the screen goes round our Close, so the news reaches the
            // peers only with Dispatch.
            screen->Destroy(parent.GetHandle());
            screen->Dispatch();
        }
        EXPECT_EQ(ChildProbe::deleted, 1) << closedHere;
        // The child is not asked for permission: there is no close query, whichever way the parent
        // goes.
        EXPECT_EQ(ChildProbe::codes, (std::vector<int32_t>{EventWindowCreated, EventWindowDestroying}));
    }
}

// A child's handler may close its sibling while their parent closes: each
// child still goes once, with its own steps.
TEST_F(Windows, AChildClosingItsSiblingWhileTheParentCloses)
{
    ChildProbe::deleted = 0;
    ChildProbe::codes.clear();
    Window parent;
    parent.Create(Params(ParamSize, {0, 0, 60, 40}));
    WindowParams params = Params(ParamParent, {});
    params.parent = &parent;
    ChildProbe* children[2] = {new ChildProbe, new ChildProbe};
    for (int i = 0; i < 2; ++i) {
        children[i]->SetDeleteWithNativeWindow(true);
        children[i]->Create(params);
        ASSERT_NE(children[i]->GetHandle(), 0u);
        // Whichever goes first takes the other with it.
        children[i]->reaction = [&children, i](int32_t code) {
            if (code != EventWindowDestroying)
                return;
            // The sibling's slot is emptied before it is closed, because its own handler runs
            // inside that Close. If child 0 goes first, it takes child 1 and clears both slots;
            // child 1's handler then finds nothing in slot 0 and the recursion ends.
            ChildProbe* sibling = std::exchange(children[1 - i], nullptr);
            children[i] = nullptr;
            if (sibling != nullptr)
                sibling->Close();
        };
    }
    parent.Close();
    EXPECT_EQ(parent.GetHandle(), 0u);
    EXPECT_EQ(ChildProbe::deleted, 2);
    EXPECT_EQ(std::count(ChildProbe::codes.begin(), ChildProbe::codes.end(), EventWindowDestroying), 2);
}

TEST_F(Windows, ResizesFocusCaptureAndPaintsPassThrough)
{
    Probe window;
    window.Create(Params(ParamSize | ParamPosition, {0, 30, 60, 70}, WindowResizable));
    window.Show(true);
    // This changes the size from 60 x 40 to 80 x 40; the next call keeps 80 x 40 and only moves
    // the window, so one resize is expected from the two.
    window.SetRect({0, 30, 80, 70}, true);
    window.SetRect({10, 30, 90, 70}, true);
    screen->Dispatch();
    EXPECT_EQ(window.resized, std::vector<int32_t>{0}) << "a move alone is no resize";
    window.GetPeer()->Maximize();
    screen->Dispatch();
    EXPECT_EQ(window.resized, (std::vector<int32_t>{0, 1}));

    window.SetFocus();
    EXPECT_EQ(screen->Focused(), window.GetHandle());
    window.CaptureMouse();
    EXPECT_EQ(screen->Grabbed(), window.GetHandle());
    EXPECT_TRUE(window.ReleaseMouse());
    EXPECT_EQ(screen->Grabbed(), 0u);
    EXPECT_TRUE(window.ReleaseFocus());

    // Handles paints still pending from the steps above, so that the update rectangle starts out
    // empty.
    screen->Dispatch();
    Rect update;
    EXPECT_FALSE(window.GetPeer()->GetUpdateRect(update));
    window.InvalidateRect({1, 2, 3, 4});
    EXPECT_TRUE(window.GetPeer()->GetUpdateRect(update));
    EXPECT_EQ(update, (Rect{1, 2, 3, 4}));
    // Paints at once, without waiting for Dispatch, and leaves nothing to update; the query then
    // also resets the rectangle passed to it.
    window.Update();
    EXPECT_FALSE(window.GetPeer()->GetUpdateRect(update));
    EXPECT_EQ(update, Rect{});

    Rect work;
    GetWorkArea(work);
    EXPECT_EQ(work, (Rect{0, 20, 1000, 700}));
}

} // namespace WindowTestScope
} // namespace
