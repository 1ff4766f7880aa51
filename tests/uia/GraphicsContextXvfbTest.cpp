/*
 * Presents an image on a real X display and reads the window back through a separate program. The
 * test opens the connection, shows a window, waits for its first paint event, lays down a plain
 * colour and then presents an image smaller than the window through a GraphicsContext. The
 * expected bytes are worked out from the same shade formula and compared with the bytes the other
 * program returns.
 */
#include "platform/window/Connection.h"
#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/XvfbSession.h"
#include "uia/src/graphics/GraphicsContext.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>

using OV::UIA::GraphicsContext;
using OV::UIA::Image;
using OV::UIA::Rect;

namespace {

struct PaintWatch : window::EventHandler {
    void OnEvent(const window::Event& event) override
    {
        if (event.kind == window::EventKind::Paint)
            painted = true;
    }
    bool painted = false;
};

// Each channel stays within its byte for the 40 by 24 image: at (39, 23) red is 234, green 207 and
// blue 39 + 69 = 108.
uint32_t Shade(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 9) << 8 | uint32_t(x + y * 3); }

} // namespace

// The back buffer presented through the context, read back by another
// program: the image where the paint area meets it, the earlier content
// beyond the image's edge.
TEST(GraphicsContextOnX, APresentedImageReadsBackPixelExact)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    // The backend the program itself would choose for this display.
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("VANTREL_WINDOW");
    std::string error;
    std::unique_ptr<window::Connection> connection = window::Connection::Open(error);
    ASSERT_NE(connection, nullptr) << error;
    PaintWatch watch;
    // Set before the window is created and shown, so that its first paint event finds the handler.
    connection->SetHandler(&watch);

    constexpr int32_t W = 48, H = 32, IW = 40, IH = 24;
    constexpr uint32_t Before = 0xFF2040A0u;
    window::WindowId id = connection->Create({window::WindowKind::TopLevel, 0, {10, 10, 10 + W, 10 + H}, "context"});
    ASSERT_NE(id, 0u);
    connection->Show(id, true);
    auto end = std::chrono::steady_clock::now() + HangCeiling;
    // Dispatch runs before each wait, and a wait lasts at most 20 ms, so the deadline is looked at
    // again even when no event arrives.
    while (!watch.painted && std::chrono::steady_clock::now() < end) {
        connection->Dispatch();
        pollfd descriptor{connection->Descriptor(), POLLIN, 0};
        poll(&descriptor, 1, 20);
    }
    ASSERT_TRUE(watch.painted);
    std::vector<uint32_t> before(size_t(W * H), Before);
    connection->Present(id, before.data(), W, {0, 0, W, H}, 0, 0);

    Image image;
    ASSERT_TRUE(image.Resize(IW, IH, true));
    for (int32_t y = 0; y < IH; ++y)
        for (int32_t x = 0; x < IW; ++x)
            image.PixelAt(x, y) = Shade(x, y);
    // A paint area from (4, 2) that reaches past the image into the rest of
    // the window.
    const Rect paint{4, 2, W, H};
    GraphicsContext context;
    context.Begin(*connection, id);
    context.SetPaintRecord(&paint);
    EXPECT_EQ(context.PresentImage(image), IH - 2);
    context.End();
    // The read-back below is made by another process, so the drawing has to reach the display
    // before that starts.
    connection->Sync();

    std::string expected;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            // Columns 4 to 39 and rows 2 to 23 show the image; the paint area goes on to 48 by 32,
            // but the image ends first.
            uint32_t p = x >= 4 && x < IW && y >= 2 && y < IH ? Shade(x, y) : Before;
            expected += char(p >> 16 & 0xFF);
            expected += char(p >> 8 & 0xFF);
            expected += char(p & 0xFF);
        }
    std::string shown =
        RunCommand("DISPLAY=" + display + " import -silent -window " + std::to_string(id) + " -depth 8 rgb:-");
    // Three bytes a pixel, 48 * 32 * 3 = 4608 in all; equal sizes are needed before the loop
    // indexes both strings.
    ASSERT_EQ(shown.size(), expected.size());
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        differing += shown[i] != expected[i];
    EXPECT_EQ(differing, 0u);
}
