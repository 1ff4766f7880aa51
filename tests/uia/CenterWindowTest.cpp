/*
 * Checks how a window is centred in a rectangle, first as bare arithmetic on sizes and areas, then
 * on windows made on the test layer's screen. The window tests share one fixture, which registers
 * the window classes before a test and takes them back after it. They create a window away from
 * the middle, centre it and read its rectangles back. The last case centres a window that was
 * never created.
 */
#include "tests/uia/LayerFixture.h"
#include "uia/src/dialogs/CenterWindow.h"
#include "uia/src/windows/Window.h"
#include "uia/src/windows/WindowClasses.h"

namespace {
namespace CenterWindowTestScope {

using namespace OV::UIA;

// Only its address is used, as the module instance while a test runs.
const char ModuleHandle = 0;

class Centring : public layer_fixture::Layer {
protected:
    void SetUp() override
    {
        Layer::SetUp();
        Module::SetInstance(&ModuleHandle);
        ASSERT_TRUE(RegisterWindowClasses());
    }
    // Undoes SetUp in reverse, so that a later test does not find these classes or this instance
    // still set; the layer itself goes last.
    void TearDown() override
    {
        UnregisterWindowClasses();
        Module::SetInstance(nullptr);
        Layer::TearDown();
    }
};

TEST(CentredPosition, HalvesRoundTowardZeroAndNothingIsClamped)
{
    struct Case {
        const char* what;
        Size size;
        Rect area;
        Point at;
    };
    // The area and the size are halved apart, each toward zero: left + width / 2 - size / 2. A
    // width of 201 gives 512 - 100 = 412, where halving the difference of 823 would give 411. Left
    // of the origin it is -101 + 50 - 25 = -76.
    const Case cases[] = {
        {"the screen", {200, 100}, {0, 0, 1024, 768}, {412, 334}},
        {"an odd width", {201, 100}, {0, 0, 1024, 768}, {412, 334}},
        {"an odd height", {200, 101}, {0, 0, 1024, 768}, {412, 334}},
        {"an odd area", {200, 100}, {0, 0, 1025, 769}, {412, 334}},
        {"an area away from the origin", {200, 100}, {100, 50, 301, 151}, {100, 50}},
        {"larger than the area", {1200, 900}, {0, 0, 1024, 768}, {-88, -66}},
        {"an area left of the origin", {51, 31}, {-101, -41, 0, 0}, {-76, -36}},
        {"an empty area", {20, 10}, {300, 200, 300, 200}, {290, 195}},
        {"an inverted area", {20, 10}, {0, 0, -101, -41}, {-60, -25}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CentredPosition(c.size, c.area), c.at) << c.what;
}

TEST_F(Centring, TheWholeWindowFrameIncludedMovesAndKeepsItsSize)
{
    struct Case {
        const char* what;
        window::Rect frame;
        Size client;
        Rect area;
        Rect outer;
    };
    const Case cases[] = {
        {"no frame", {}, {200, 100}, {0, 0, 1024, 768}, {412, 334, 612, 434}},
        {"a frame", {3, 20, 3, 3}, {194, 77}, {0, 0, 1024, 768}, {412, 334, 612, 434}},
        {"an odd width", {}, {201, 100}, {0, 0, 1024, 768}, {412, 334, 613, 434}},
        {"larger than the area", {}, {300, 300}, {10, 10, 110, 60}, {-90, -115, 210, 185}},
    };
    for (const Case& c : cases) {
        screen->SetFrame(c.frame);
        WindowParams params;
        // ParamClientSize makes the rectangle's size that of the client area, so 194 by 77 inside
        // a frame of 3, 20, 3, 3 is 200 by 100 outside.
        params.mask = ParamSize | ParamClientSize | ParamPosition;
        params.rect = {30, 40, 30 + c.client.width, 40 + c.client.height};
        Window window;
        window.Create(params);
        ASSERT_NE(window.GetHandle(), 0u) << c.what;
        CenterWindowInRect(window, c.area);
        Rect outer, client;
        window.GetRect(outer, false);
        window.GetRect(client, true);
        EXPECT_EQ(outer, c.outer) << c.what;
        EXPECT_EQ((Size{client.Width(), client.Height()}), c.client) << c.what;
        EXPECT_EQ(screen->GetInvalid(window.GetHandle()), (window::Rect{0, 0, c.client.width, c.client.height}))
            << c.what << ": drawn again";
    }
}

// A maximized or minimized window keeps its state: the rectangle it
// returns to is centred, with its own size (not the maximized one).
TEST_F(Centring, AMaximizedOrMinimizedWindowHasItsRestoredRectangleCentred)
{
    for (bool maximized : {true, false}) {
        WindowParams params;
        params.mask = ParamSize | ParamPosition;
        params.rect = {30, 40, 230, 140};
        params.flags = WindowResizable;
        Window window;
        window.Create(params);
        window.Show(true);
        ASSERT_NE(window.GetHandle(), 0u);
        if (maximized)
            window.GetPeer()->Maximize();
        else
            window.GetPeer()->Minimize();
        Rect before;
        window.GetRect(before, false);
        CenterWindowInRect(window, {0, 0, 1024, 768});
        Rect now, restored;
        window.GetRect(now, false);
        EXPECT_EQ(window.GetPeer()->IsMaximized(), maximized);
        EXPECT_EQ(window.GetPeer()->IsMinimized(), !maximized);
        // A minimized window's current rectangle is not compared, only its restored one below.
        if (maximized)
            EXPECT_EQ(now, before);
        window.GetPeer()->GetRestoredRect(restored, false);
        EXPECT_EQ(restored, (Rect{412, 334, 612, 434})) << maximized;
    }
}

TEST_F(Centring, AWindowWithoutNativeWindowStaysWithout)
{
    Window window;
    CenterWindowInRect(window, {0, 0, 1024, 768});
    // Set to something other than the empty rectangle, so that the check shows GetRect wrote to
    // it.
    Rect rect{1, 1, 1, 1};
    window.GetRect(rect, false);
    EXPECT_EQ(rect, Rect{});
}

} // namespace CenterWindowTestScope
} // namespace
