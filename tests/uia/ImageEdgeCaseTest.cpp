/*
 * Pins down how Image stores, fills, copies, clips and draws at its limits. Small images are
 * filled with one background colour, drawn on, and then compared as pixel values or as the set of
 * pixels that changed. Where a result is hard to write out by hand, it comes from a second source:
 * a plain line walk, a snapshot image or the fill routines selected with no features. Work that
 * must not grow with far coordinates runs under ReturnsWithin, and refused sizes are watched
 * through the counting allocator.
 */
#include "gp/src/Common/SystemInfo.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/ReturnsWithin.h"
#include "uia/src/graphics/Image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using OV::UIA::Image;
using OV::UIA::Rect;

namespace {

constexpr uint32_t Background = 0xFF102030;

// Gives the image exactly this size and overwrites its width * height words, so the same image can
// be blanked again between draws. The assertion leaves just this helper, not the test that called
// it.
void Blank(Image& image, int width, int height, uint32_t colour = Background)
{
    ASSERT_TRUE(image.Resize(width, height, true));
    std::fill_n(image.GetPixels(), width * height, colour);
}

// The pixels that differ from the background.
std::set<std::pair<int, int>> Touched(const Image& image)
{
    // Compares words, so a draw that happens to store the background colour leaves no trace here;
    // the tests therefore draw in other colours.
    std::set<std::pair<int, int>> touched;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.PixelAt(x, y) != Background)
                touched.insert({x, y});
    return touched;
}

} // namespace

TEST(ImageEdgeCases, SolidColourWrites)
{
    struct Case {
        const char* name;
        uint32_t colour;
        uint32_t expected;
    };
    // Red 0x10, green 0x20, blue 0x30 under the colour.
    const Case cases[] = {
        {"alpha 0 leaves the pixel", 0x00FFFFFF, Background},
        {"alpha 255 stores the colour", 0xFFABCDEF, 0xFFABCDEF},
        {"translucent leaves alpha 0", 0x80FF0000, ((0xFF * 128 + 0x10 * 128) >> 8) << 16 | 0x10 << 8 | 0x18},
    };
    // For alpha 128 both sides weigh 128: red is (255 * 128 + 16 * 128) >> 8 = 135, green 16 and
    // blue 24, which makes 0x00871018, with the alpha byte cleared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        Blank(image, 3, 3);
        image.FillRect(0, 0, 3, 3, c.colour);
        EXPECT_EQ(image.PixelAt(1, 1), c.expected);
    }
}

TEST(ImageEdgeCases, CopiesWithAndWithoutAlpha)
{
    Image source;
    Blank(source, 2, 1, 0);
    // Alpha 0 with colour bits set, so that a copied pixel can be told from a skipped one.
    source.PixelAt(0, 0) = 0x00FF00FF;
    source.PixelAt(1, 0) = 0x80FF0000;
    Image target;
    Blank(target, 2, 1);
    target.DrawImage(0, 0, 2, 1, source, 0, 0);
    EXPECT_EQ(target.PixelAt(0, 0), 0x00FF00FFu) << "without the flag alpha bytes are copied";
    EXPECT_EQ(target.PixelAt(1, 0), 0x80FF0000u);

    // The flag belongs to the source. The target is blanked again because the plain copy has
    // overwritten it.
    source.SetHasAlpha(true);
    Blank(target, 2, 1);
    target.DrawImage(0, 0, 2, 1, source, 0, 0);
    EXPECT_EQ(target.PixelAt(0, 0), Background) << "alpha 0 leaves the target";
    // Here the background weighs 127, not the 128 it has in a solid fill of the same alpha: green
    // is (32 * 127) >> 8 = 15, where the fill gives 16. The two formulas must not be merged.
    uint32_t red = (0xFF * 0x80 + 0x10 * 0x7F) >> 8, green = (0x20 * 0x7F) >> 8, blue = (0x30 * 0x7F) >> 8;
    EXPECT_EQ(target.PixelAt(1, 0), red << 16 | green << 8 | blue);
}

TEST(ImageEdgeCases, LinesAndOutlines)
{
    using Pixels = std::set<std::pair<int, int>>;
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; each gets
        // its image as the argument.
        void (*draw)(Image&);
        Pixels expected;
    };
    // Coordinates are for an 8 by 8 image. The outline at (6, 6) of 4 by 3 has its right side in
    // column 9 and its bottom in row 8, both outside, so the top and left sides remain, each cut
    // at the image's edge.
    const Case cases[] = {
        {"line without its end point", [](Image& i) { i.DrawLine(0, 0, 3, 0, 0xFFFFFFFF); }, {{0, 0}, {1, 0}, {2, 0}}},
        {"line of length 0", [](Image& i) { i.DrawLine(5, 5, 5, 5, 0xFFFFFFFF); }, {}},
        {"vertical line", [](Image& i) { i.DrawVerticalLine(2, 5, 3, 0xFFFFFFFF); }, {{2, 5}, {2, 6}, {2, 7}}},
        {"horizontal line cut by the image", [](Image& i) { i.DrawHorizontalLine(6, 0, 5, 0xFFFFFFFF); },
         {{6, 0}, {7, 0}}},
        {"lines of negative or no length draw nothing, clipping on or off",
         [](Image& i) {
             for (int32_t length : {-2, 0}) {
                 i.DrawVerticalLine(1, 3, length, 0xFFFFFFFF);
                 i.DrawHorizontalLine(5, 6, length, 0xFFFFFFFF);
                 // This clip is the whole image, so it cuts nothing away and merely sends the same
                 // calls through the clipping case.
                 i.SetClipRect({0, 0, 8, 8});
                 i.DrawVerticalLine(1, 3, length, 0xFFFFFFFF);
                 i.DrawHorizontalLine(5, 6, length, 0xFFFFFFFF);
                 i.ResetClip();
             }
         },
         {}},
        {"steep line", [](Image& i) { i.DrawLine(1, 1, 2, 4, 0xFFFFFFFF); }, {{1, 1}, {1, 2}, {2, 3}}},
        {"outline of height 1", [](Image& i) { i.DrawRectangle(1, 1, 4, 1, 0xFFFFFFFF); },
         {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"outline of height 2", [](Image& i) { i.DrawRectangle(1, 1, 3, 2, 0xFFFFFFFF); },
         {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}},
        {"outline of height 3", [](Image& i) { i.DrawRectangle(1, 1, 3, 3, 0xFFFFFFFF); },
         {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}},
        {"outline cut by the image keeps only whole sides", [](Image& i) { i.DrawRectangle(6, 6, 4, 3, 0xFFFFFFFF); },
         {{6, 6}, {7, 6}, {6, 7}}},
        {"outline of width 1 is one column", [](Image& i) { i.DrawRectangle(2, 1, 1, 4, 0xFFFFFFFF); },
         {{2, 1}, {2, 2}, {2, 3}, {2, 4}}},
        {"outline of width 0 draws nothing", [](Image& i) { i.DrawRectangle(2, 1, 0, 4, 0xFFFFFFFF); }, {}},
        {"outline of height 0 draws nothing", [](Image& i) { i.DrawRectangle(2, 1, 4, 0, 0xFFFFFFFF); }, {}},
        {"clipped line keeps its own pixels",
         [](Image& i) {
             // The walk reaches row 1 at column 2 and row 2 at column 6. Starting it afresh at the
             // clip's edge would put the steps in other columns.
             i.SetClipRect({2, 0, 8, 8});
             i.DrawLine(0, 0, 8, 2, 0xFFFFFFFF);
         },
         {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}}},
        {"origin (10, 10) with clipping clips negative coordinates",
         [](Image& i) {
             i.SetOrigin({10, 10});
             // Measured from the origin, the image ends at 8 - 10 = -2, while the clip's left and
             // top are kept at 0 or more, so no pixel is left to draw on.
             i.SetClipRect({-100, -100, 100, 100});
             i.FillRect(-12, -12, 14, 14, 0xFFFFFFFF);
         },
         {}},
        {"origin without clipping reaches the whole image",
         [](Image& i) {
             // Without a clip, negative coordinates are allowed as long as they land in the image:
             // -2 + 2 gives pixel (0, 0).
             i.SetOrigin({2, 2});
             i.FillRect(-2, -2, 1, 1, 0xFFFFFFFF);
         },
         {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        Blank(image, 8, 8);
        c.draw(image);
        EXPECT_EQ(Touched(image), c.expected);
    }
}

// A translucent outline blends each of its pixels once, also where its
// left and right columns are one.
TEST(ImageEdgeCases, TranslucentOutlinesBlendEachPixelOnce)
{
    constexpr uint32_t colour = 0x80FF0000;
    Image once;
    Blank(once, 1, 1);
    // One blend of the same colour over the same background is the measure. Red goes from 0x10 to
    // 0x87 with one blend and would reach 0xC3 with a second.
    once.FillRect(0, 0, 1, 1, colour);
    // At width 1 both columns are the same one, at 2 they touch, and at 3 there is a gap between
    // them.
    for (int32_t width : {1, 2, 3}) {
        SCOPED_TRACE(width);
        Image image;
        Blank(image, 8, 8);
        image.DrawRectangle(1, 1, width, 4, colour);
        for (const auto& [x, y] : Touched(image))
            EXPECT_EQ(image.PixelAt(x, y), once.PixelAt(0, 0)) << x << "," << y;
    }
}

// Storage is kept when the new size fits and no shrink is asked for; sizes
// that are negative or whose bytes no block could hold are refused before
// any allocation, leaving no storage.
TEST(ImageEdgeCases, StorageIsKeptShrunkOrRefused)
{
    Image image;
    ASSERT_TRUE(image.Resize(8, 8, true));
    // The address serves to show that later sizes reuse the block; it is compared and not read
    // through.
    const uint32_t* first = image.GetPixels();
    EXPECT_TRUE(image.Resize(4, 4, false));
    EXPECT_EQ(image.GetPixels(), first) << "a smaller size keeps the block";
    EXPECT_TRUE(image.Resize(8, 8, false));
    EXPECT_EQ(image.GetPixels(), first);
    EXPECT_TRUE(image.Resize(2, 3, true));
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(image.GetHeight(), 3);

    struct Case {
        int32_t width;
        int32_t height;
    };
    // The last pair multiplies to 4295032832 pixels, which 32 bits would wrap to a harmless
    // looking 65536, so the product has to be formed in a wider type for the refusal to work.
    const Case refused[] = {{-1, 3}, {3, -1}, {0x7FFFFFFF, 0x7FFFFFFF}, {0x7FFFFFFF, 0x40000000}, {65536, 65537}};
    for (const Case& c : refused) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Starts from an image with storage, so that the null pointer and zero sizes below come
        // from the refusal.
        ASSERT_TRUE(image.Resize(2, 2, true));
        // Reset after the small resize, so that what is measured belongs to the refused call.
        // Small allocations are tolerated; the limit is 1 MiB.
        ResetLargestAllocation();
        EXPECT_FALSE(image.Resize(c.width, c.height, false));
        EXPECT_LT(LargestAllocation(), 1 << 20);
        EXPECT_EQ(image.GetPixels(), nullptr);
        EXPECT_EQ(image.GetWidth(), 0);
        EXPECT_EQ(image.GetHeight(), 0);
    }
    ASSERT_TRUE(image.Resize(65536, 1, true)) << "one long row is fine";
}

// Copying a block of an image onto itself gives what copying it from a
// second image with the same pixels gives, for every direction of overlap.
TEST(ImageEdgeCases, SelfCopiesActAsCopiesFromASnapshot)
{
    struct Case {
        int32_t x, y, sourceX, sourceY;
    };
    // The 6 by 4 block moves down and right, up and left, then right, left and down by one. In the
    // last case it moves up and right, and the two blocks share just columns 3 to 5 of row 3.
    // Walking in the wrong order would read pixels already written: for a move right by one,
    // column 0 would be smeared over the row.
    const Case cases[] = {{2, 3, 0, 0}, {0, 0, 2, 3}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {3, 0, 0, 3}};
    std::mt19937 random(79);
    for (bool alpha : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " from " + std::to_string(c.sourceX) +
                         "," + std::to_string(c.sourceY) + (alpha ? " blended" : ""));
            Image image, snapshot, expected;
            for (Image* i : {&image, &snapshot, &expected})
                ASSERT_TRUE(i->Resize(9, 7, true));
            // All three start with the same words, so the pixels outside the block and the ones
            // blended under it agree as well.
            for (int32_t n = 0; n < 9 * 7; ++n)
                image.GetPixels()[n] = snapshot.GetPixels()[n] = expected.GetPixels()[n] = random();
            // In the self copy one image is both source and target, so it carries the flag itself,
            // as the snapshot does for the other copy.
            image.SetHasAlpha(alpha);
            snapshot.SetHasAlpha(alpha);
            expected.DrawImage(c.x, c.y, 6, 4, snapshot, c.sourceX, c.sourceY);
            image.DrawImage(c.x, c.y, 6, 4, image, c.sourceX, c.sourceY);
            EXPECT_TRUE(std::equal(image.GetPixels(), image.GetPixels() + 9 * 7, expected.GetPixels()));
        }
}

namespace {

// The pixels of a line the plain Bresenham walk gives, inside `area`.
std::set<std::pair<int, int>> LineModel(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const Rect& area)
{
    std::set<std::pair<int, int>> pixels;
    // 64 bits wide, so that differences and their doubles cannot overflow for 32-bit end points.
    int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    int64_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    // A diagonal counts as steep; then both axes advance on every step, so the choice does not
    // change its pixels.
    bool steep = dy >= dx;
    int64_t steps = steep ? dy : dx, across = steep ? dx : dy;
    // The sign of the error decides whether the shorter axis moves too. From (1, 1) to (2, 4)
    // there are 3 steps and 1 across: the error runs -1, 1, -3, and the pixels are (1, 1), (1, 2)
    // and (2, 3).
    int64_t x = x0, y = y0, error = 2 * across - steps;
    for (int64_t k = 0; k < steps; ++k) {
        // The area filters what is recorded and leaves the walk alone, so a cut line must show the
        // same pixels as the uncut one. The end point is left out, since the loop draws before it
        // moves.
        if (x >= area.left && x < area.right && y >= area.top && y < area.bottom)
            pixels.insert({int(x), int(y)});
        (steep ? y : x) += steep ? sy : sx;
        if (error >= 0) {
            (steep ? x : y) += steep ? sx : sy;
            error -= 2 * steps;
        }
        error += 2 * across;
    }
    return pixels;
}

} // namespace

// Lines from far outside cost no more than the part in the image, and still
// draw the very pixels of the whole walk.
TEST(ImageEdgeCases, LinesFromFarAwayAreCutBeforeTheWalk)
{
    std::mt19937 random(79);
    // Gives -200 to 200, so most of a line lies outside the 8 by 8 image.
    auto far = [&] { return int32_t(random() % 401) - 200; };
    for (int round = 0; round < 3000; ++round) {
        int32_t x0 = far(), y0 = far(), x1 = far(), y1 = far();
        // Every third line starts between -2 and 9, in or near the image, which makes real
        // crossings more frequent.
        if (round % 3 == 0) {
            x0 = int32_t(random() % 12) - 2;
            y0 = int32_t(random() % 12) - 2;
        }
        // Odd rounds use a clip smaller than the image, so lines are cut at its edges as well as
        // at the image's.
        bool clipped = round % 2 == 1;
        Rect area = clipped ? Rect{1, 2, 6, 7} : Rect{0, 0, 8, 8};
        Image image;
        Blank(image, 8, 8);
        if (clipped)
            image.SetClipRect(area);
        image.DrawLine(x0, y0, x1, y1, 0xFFFFFFFF);
        ASSERT_EQ(Touched(image), LineModel(x0, y0, x1, y1, area))
            << x0 << "," << y0 << " to " << x1 << "," << y1 << (clipped ? " clipped" : "");
    }
    // Far ends in every direction, and lines whose box meets the image but
    // which pass it by; the expected pixels follow the walk's closed form.
    using Pixels = std::set<std::pair<int, int>>;
    struct Far {
        int32_t x0, y0, x1, y1;
        Pixels expected;
    };
    // After k steps the shorter axis has moved (2 * across * k + steps) / (2 * steps), rounded
    // down. In the first line k is 2000000000 at x = 0, giving (4000000000 + 4000000000) /
    // 8000000000 = 1, so row 1 begins exactly there. The third line spans 4294967295 rows, more
    // than int32_t holds. The fourth runs 1000 rows below the diagonal, and the fifth stays in
    // rows 8 and 9.
    const Far lines[] = {
        {-2000000000, 0, 2000000000, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        {2000000000, 7, -2000000000, 5, {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6}}},
        {3, -2147483647 - 1, 4, 2147483647, {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}}},
        {-2000000000, -1999999000, 2000000000, 2000001000, {}},
        {-2000000000, 9, 2000000000, 8, {}},
    };
    // Prepared before the timed call and compared after it, so that the limit applies to the line
    // drawing alone.
    Image images[std::size(lines)];
    for (Image& image : images)
        Blank(image, 8, 8);
    // The whole walks take a minute under the sanitizers.
    ReturnsWithin([&] {
        for (size_t n = 0; n < std::size(lines); ++n)
            images[n].DrawLine(lines[n].x0, lines[n].y0, lines[n].x1, lines[n].y1, 0xFFFFFFFF);
    });
    for (size_t n = 0; n < std::size(lines); ++n)
        EXPECT_EQ(Touched(images[n]), lines[n].expected) << lines[n].x0 << "," << lines[n].y0;
}

TEST(ImageEdgeCases, FramesPastTheLastAndSingleFrames)
{
    // Three stacked frames of 2 × 2, each filled with its number.
    Image strip;
    Blank(strip, 2, 6, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 2; ++x)
            strip.PixelAt(x, y) = 0xFF000000u | uint32_t(y / 2 + 1);
    strip.SetFrameCount(3);
    struct Case {
        const char* name;
        int frameCount;
        int index;
        uint32_t expected;
    };
    const Case cases[] = {
        {"middle frame", 3, 1, 0xFF000002},
        {"index past the last draws the last", 3, 9, 0xFF000003},
        {"a single picture ignores the index", 1, 2, 0xFF000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count also sets the frame height: the 6 rows make frames of 2 rows with a count of 3
        // and one picture of 6 rows with a count of 1.
        strip.SetFrameCount(c.frameCount);
        Image target;
        Blank(target, 4, 8);
        target.DrawFrame(1, 1, strip, c.index);
        EXPECT_EQ(target.PixelAt(1, 1), c.expected);
        EXPECT_EQ(target.PixelAt(2, 2), c.expected);
        // Row 3 is the third row below the drawing position. Frames of 2 rows stop before it,
        // while the single picture of 6 rows covers it.
        EXPECT_EQ(target.PixelAt(1, 3) == Background, c.frameCount > 1);
    }
}

TEST(ImageEdgeCases, BorderedPictureSmallerThanItsBorders)
{
    // A 1 × 5 picture: top border 2 rows (1, 2), middle 1 row (3), bottom
    // border 2 rows (4, 5).
    Image picture;
    Blank(picture, 1, 5, 0);
    for (int y = 0; y < 5; ++y)
        picture.PixelAt(0, y) = 0xFF000000u | uint32_t(y + 1);
    picture.SetTopBottomBorders(true);
    picture.SetTopBorder(2);
    picture.SetBottomBorder(2);
    Image target;
    Blank(target, 1, 8);
    // The rectangle has 3 rows, one less than the 2 + 2 of the borders. No room is left for the
    // middle row, value 3, and the last border row, value 5, would fall on row 4, outside.
    target.DrawBorderedPicture({0, 1, 1, 4}, picture, 0);
    // The top band, then the bottom band right below it, cut at the
    // rectangle's bottom.
    EXPECT_EQ(target.PixelAt(0, 0), Background);
    EXPECT_EQ(target.PixelAt(0, 1), 0xFF000001u);
    EXPECT_EQ(target.PixelAt(0, 2), 0xFF000002u);
    EXPECT_EQ(target.PixelAt(0, 3), 0xFF000004u);
    EXPECT_EQ(target.PixelAt(0, 4), Background);
    EXPECT_FALSE(target.IsClipping()) << "the clip is put back";
}

// Only the tiles inside the image are drawn, so a rectangle far larger than
// the image costs no more than the image.
TEST(ImageEdgeCases, BorderedPictureOverAHugeRectangle)
{
    Image picture;
    Blank(picture, 3, 3, 0xFF000001);
    // The one middle pixel differs from the border pixels, so the checks can tell which part was
    // tiled.
    picture.PixelAt(1, 1) = 0xFF000002;
    picture.SetTopBottomBorders(true);
    picture.SetLeftRightBorders(true);
    for (auto set : {&Image::SetTopBorder, &Image::SetBottomBorder, &Image::SetLeftBorder, &Image::SetRightBorder})
        (picture.*set)(1);
    Image target;
    Blank(target, 8, 8);
    ReturnsWithin([&] {
        // Each side is 2000000000 long, which still fits in int32_t. The borders lie about a
        // billion pixels away, so the image shows nothing but the middle tile.
        target.DrawBorderedPicture({-1000000000, -1000000000, 1000000000, 1000000000}, picture, 0);
    });
    EXPECT_EQ(target.PixelAt(0, 0), 0xFF000002u);
    EXPECT_EQ(target.PixelAt(7, 7), 0xFF000002u);
}

TEST(ImageEdgeCases, ClipAndOriginFollowEachOther)
{
    Image image;
    Blank(image, 20, 20);
    image.SetClipRect({-5, 3, 30, 8});
    EXPECT_EQ(image.GetClipRect(), (Rect{0, 3, 20, 8}));
    // Clip edges are relative to the origin: rows 3 to 8 become 2 to 7, and columns 0 to 20 become
    // -4 to 16, with the left edge then cut at 0.
    image.SetOrigin({4, 1});
    EXPECT_EQ(image.GetClipRect(), (Rect{0, 2, 16, 7})) << "the clip keeps covering the same pixels";
    // A clip that misses the image becomes empty but stays in force, which differs from having no
    // clip at all.
    image.SetClipRect({30, 30, 40, 40});
    EXPECT_EQ(image.GetClipRect(), (Rect{}));
    EXPECT_TRUE(image.IsClipping());
    int cutX, cutY;
    image.ResetClip();
    EXPECT_FALSE(image.IsClipping());
    image.SetClipRect({3, 3, 10, 10});
    Rect rect{1, 2, 6, 6};
    // The cuts are the old corner less the new one: 1 - 3 = -2 and 2 - 3 = -1.
    ASSERT_TRUE(image.ClipRectangle(rect, cutX, cutY));
    EXPECT_EQ(rect, (Rect{3, 3, 6, 6}));
    EXPECT_EQ(cutX, -2);
    EXPECT_EQ(cutY, -1);
}

// Every fill variant gives the very words of the plain loop, for short and
// long runs, whole rows and parts of rows, every alpha.
TEST(ImageEdgeCases, FillVariantsGiveIdenticalWords)
{
    using namespace OV::GP;
    // The masks go from most features to none. The last is also what the reference uses, so it
    // repeats the plain loop on the second image.
    const uint32_t features[] = {FeatureMmx | FeatureSse | FeatureSse2, FeatureMmx | FeatureSse, 0};
    std::mt19937 random(79);
    Image reference, other;
    // 67 is a multiple of neither 2 nor 4, so whole rows leave pixels over after steps of that
    // many.
    ASSERT_TRUE(reference.Resize(67, 13, true));
    ASSERT_TRUE(other.Resize(67, 13, true));
    std::vector<uint32_t> start(67 * 13);
    for (uint32_t& p : start)
        p = random();
    for (int round = 0; round < 600; ++round) {
        uint32_t colour = random();
        // The first 256 rounds go through each alpha value once; later ones take it from the
        // random word.
        if (round < 256)
            colour = (colour & 0xFFFFFF) | uint32_t(round) << 24;
        // Positions start at -2 and can pass the right edge, and width and height can be 0, so cut
        // and empty fills occur too. Every fifth round fills whole rows from column 0.
        int x = int(random() % 70) - 2, y = int(random() % 15) - 2;
        int w = round % 5 == 0 ? 67 : int(random() % 40), h = int(random() % 14);
        if (round % 5 == 0)
            x = 0;
        std::copy(start.begin(), start.end(), reference.GetPixels());
        reference.SelectRoutines(0);
        reference.FillRect(x, y, w, h, colour);
        for (uint32_t f : features) {
            // Restored before each variant, because a blend depends on what lies underneath.
            std::copy(start.begin(), start.end(), other.GetPixels());
            other.SelectRoutines(f);
            other.FillRect(x, y, w, h, colour);
            ASSERT_TRUE(std::equal(reference.GetPixels(), reference.GetPixels() + start.size(), other.GetPixels()))
                << "features " << f << " colour " << std::hex << colour;
        }
    }
}
