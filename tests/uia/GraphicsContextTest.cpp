/*
 * Presents images to an in-memory window and compares the whole window, pixel for pixel, with what
 * the paint area allows. The fixture fills a window with one known colour; a test then binds a
 * context to it with Begin, sets a paint record, calls PresentImage and ends the binding.
 * PresentImage answers with the number of rows drawn, which is checked beside the pixels. The
 * second test takes away the binding, the paint record and the image's storage in turn and expects
 * 0 rows and an unchanged window.
 */
#include "platform/window/HeadlessConnection.h"
#include "uia/src/graphics/GraphicsContext.h"

#include <gtest/gtest.h>

#include <vector>

using OV::UIA::GraphicsContext;
using OV::UIA::Image;
using OV::UIA::Rect;

namespace {

constexpr int32_t WindowWidth = 10, WindowHeight = 8;
constexpr uint32_t Before = 0xFF0000EEu;

// Holds the position in the colour, so a pixel that lands in the wrong place shows by its value:
// (3, 2) gives 0xFF030211.
uint32_t Pattern(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x11u; }

void Painted(Image& image, int32_t width, int32_t height)
{
    ASSERT_TRUE(image.Resize(width, height, true));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.PixelAt(x, y) = Pattern(x, y);
}

class PresentedWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = connection.Create({window::WindowKind::TopLevel, 0, {0, 0, WindowWidth, WindowHeight}, ""});
        ASSERT_NE(window, 0u);
        // What the window showed before, so that untouched pixels show.
        std::vector<uint32_t> before(size_t(WindowWidth * WindowHeight), Before);
        connection.Present(window, before.data(), WindowWidth, {0, 0, WindowWidth, WindowHeight}, 0, 0);
    }

    // The window's pixels, with those of the image's pattern expected
    // inside `drawn` and the earlier content everywhere else.
    void ExpectShown(const Rect& drawn)
    {
        const std::vector<uint32_t>& pixels = connection.GetPixels(window);
        for (int32_t y = 0; y < WindowHeight; ++y)
            for (int32_t x = 0; x < WindowWidth; ++x) {
                // Right and bottom are exclusive, so an empty rectangle contains no pixel and the
                // whole window must keep its earlier content.
                bool inside = x >= drawn.left && x < drawn.right && y >= drawn.top && y < drawn.bottom;
                EXPECT_EQ(pixels[size_t(y * WindowWidth + x)], inside ? Pattern(x, y) : Before) << x << "," << y;
            }
    }

    window::HeadlessConnection connection;
    window::WindowId window = 0;
};

} // namespace

TEST_F(PresentedWindow, PaintAreasAreCutToTheImage)
{
    struct Case {
        const char* name;
        int32_t imageWidth, imageHeight;
        Rect paint;
        Rect drawn;
        int32_t rows;
    };
    // A zero right or bottom replaces both of these edges by the image's: {1, 1, 3, 0} becomes {1,
    // 1, 6, 4}, its right edge 3 being dropped too, which leaves 4 - 1 = 3 rows.
    const Case cases[] = {
        {"an empty paint record stands for the whole image", 6, 4, {0, 0, 0, 0}, {0, 0, 6, 4}, 4},
        {"a zero right edge: the whole image from left and top", 6, 4, {3, 2, 0, 5}, {3, 2, 6, 4}, 2},
        {"a zero bottom edge alone is enough", 6, 4, {1, 1, 3, 0}, {1, 1, 6, 4}, 3},
        {"an area inside the image", 6, 4, {2, 1, 5, 3}, {2, 1, 5, 3}, 2},
        {"an image smaller than the area", 6, 4, {0, 0, WindowWidth, WindowHeight}, {0, 0, 6, 4}, 4},
        {"an area reaching past the image's right and bottom", 6, 4, {4, 3, 9, 7}, {4, 3, 6, 4}, 1},
        {"an area before the image's left and top edges", 6, 4, {-3, -2, 4, 3}, {0, 0, 4, 3}, 3},
        {"an area beside the image", 6, 4, {7, 0, 10, 3}, {}, 0},
        {"an area below the image", 6, 4, {0, 5, 6, 8}, {}, 0},
        {"a reversed area", 6, 4, {5, 3, 2, 1}, {}, 0},
        {"an image as large as the window", WindowWidth, WindowHeight, {0, 0, 0, 0}, {0, 0, WindowWidth, WindowHeight},
         WindowHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has run this once already; running it again per case makes a new window
        // with the earlier content, so pixels drawn by the case before cannot pass for this one's.
        SetUp();
        Image image;
        Painted(image, c.imageWidth, c.imageHeight);
        GraphicsContext context;
        context.Begin(connection, window);
        context.SetPaintRecord(&c.paint);
        EXPECT_EQ(context.PresentImage(image), c.rows);
        ExpectShown(c.drawn);
        context.End();
    }
}

TEST_F(PresentedWindow, NothingIsDrawnOutsideAPaintCycleUnboundOrWithoutPixels)
{
    Image image;
    Painted(image, 6, 4);
    // An empty record stands for the whole image, so a result of 0 cannot come from the area.
    const Rect whole{};
    GraphicsContext context;
    context.SetPaintRecord(&whole);
    EXPECT_EQ(context.PresentImage(image), 0) << "not bound";

    context.Begin(connection, window);
    context.SetPaintRecord(nullptr);
    EXPECT_EQ(context.PresentImage(image), 0) << "no paint cycle";

    Image empty;
    context.SetPaintRecord(&whole);
    EXPECT_EQ(context.PresentImage(empty), 0) << "no storage";

    context.End();
    EXPECT_EQ(context.GetPaintRecord(), nullptr) << "the end of a binding ends its paint cycle";
    EXPECT_FALSE(context.IsBound());
    EXPECT_EQ(context.PresentImage(image), 0);
    // Covers the four calls above together, since none of them may have changed a pixel.
    ExpectShown({});
}
