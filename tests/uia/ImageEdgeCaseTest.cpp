#include "gp/src/Common/SystemInfo.h"
#include "tests/support/ReturnsWithin.h"
#include "uia/src/Image.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

using OV::UIA::Image;
using OV::UIA::Rect;

namespace {

constexpr uint32_t Background = 0xFF102030;

void Blank(Image& image, int width, int height, uint32_t colour = Background)
{
    ASSERT_TRUE(image.Resize(width, height, true));
    std::fill_n(image.GetPixels(), width * height, colour);
}

// The pixels that differ from the background.
std::set<std::pair<int, int>> Touched(const Image& image)
{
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
    source.PixelAt(0, 0) = 0x00FF00FF;
    source.PixelAt(1, 0) = 0x80FF0000;
    Image target;
    Blank(target, 2, 1);
    target.DrawImage(0, 0, 2, 1, source, 0, 0);
    EXPECT_EQ(target.PixelAt(0, 0), 0x00FF00FFu) << "without the flag alpha bytes are copied";
    EXPECT_EQ(target.PixelAt(1, 0), 0x80FF0000u);

    source.SetHasAlpha(true);
    Blank(target, 2, 1);
    target.DrawImage(0, 0, 2, 1, source, 0, 0);
    EXPECT_EQ(target.PixelAt(0, 0), Background) << "alpha 0 leaves the target";
    uint32_t red = (0xFF * 0x80 + 0x10 * 0x7F) >> 8, green = (0x20 * 0x7F) >> 8, blue = (0x30 * 0x7F) >> 8;
    EXPECT_EQ(target.PixelAt(1, 0), red << 16 | green << 8 | blue);
}

TEST(ImageEdgeCases, LinesAndOutlines)
{
    using Pixels = std::set<std::pair<int, int>>;
    struct Case {
        const char* name;
        void (*draw)(Image&);
        Pixels expected;
    };
    const Case cases[] = {
        {"line without its end point", [](Image& i) { i.DrawLine(0, 0, 3, 0, 0xFFFFFFFF); }, {{0, 0}, {1, 0}, {2, 0}}},
        {"line of length 0", [](Image& i) { i.DrawLine(5, 5, 5, 5, 0xFFFFFFFF); }, {}},
        {"steep line", [](Image& i) { i.DrawLine(1, 1, 2, 4, 0xFFFFFFFF); }, {{1, 1}, {1, 2}, {2, 3}}},
        {"outline of height 1", [](Image& i) { i.DrawRectangle(1, 1, 4, 1, 0xFFFFFFFF); },
         {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"outline of height 2", [](Image& i) { i.DrawRectangle(1, 1, 3, 2, 0xFFFFFFFF); },
         {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}},
        {"outline of height 3", [](Image& i) { i.DrawRectangle(1, 1, 3, 3, 0xFFFFFFFF); },
         {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}},
        {"outline cut by the image keeps only whole sides", [](Image& i) { i.DrawRectangle(6, 6, 4, 3, 0xFFFFFFFF); },
         {{6, 6}, {7, 6}, {6, 7}}},
        {"clipped line keeps its own pixels",
         [](Image& i) {
             i.SetClipRect({2, 0, 8, 8});
             i.DrawLine(0, 0, 8, 2, 0xFFFFFFFF);
         },
         {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}}},
        {"origin (10, 10) with clipping clips negative coordinates",
         [](Image& i) {
             i.SetOrigin({10, 10});
             i.SetClipRect({-100, -100, 100, 100});
             i.FillRect(-12, -12, 14, 14, 0xFFFFFFFF);
         },
         {}},
        {"origin without clipping reaches the whole image",
         [](Image& i) {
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
        strip.SetFrameCount(c.frameCount);
        Image target;
        Blank(target, 4, 8);
        target.DrawFrame(1, 1, strip, c.index);
        EXPECT_EQ(target.PixelAt(1, 1), c.expected);
        EXPECT_EQ(target.PixelAt(2, 2), c.expected);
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
    picture.PixelAt(1, 1) = 0xFF000002;
    picture.SetTopBottomBorders(true);
    picture.SetLeftRightBorders(true);
    for (auto set : {&Image::SetTopBorder, &Image::SetBottomBorder, &Image::SetLeftBorder, &Image::SetRightBorder})
        (picture.*set)(1);
    Image target;
    Blank(target, 8, 8);
    ReturnsWithin(std::chrono::seconds(20), [&] {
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
    image.SetOrigin({4, 1});
    EXPECT_EQ(image.GetClipRect(), (Rect{0, 2, 16, 7})) << "the clip keeps covering the same pixels";
    image.SetClipRect({30, 30, 40, 40});
    EXPECT_EQ(image.GetClipRect(), (Rect{}));
    EXPECT_TRUE(image.IsClipping());
    int cutX, cutY;
    image.ResetClip();
    EXPECT_FALSE(image.IsClipping());
    image.SetClipRect({3, 3, 10, 10});
    Rect rect{1, 2, 6, 6};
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
    const uint32_t features[] = {FeatureMmx | FeatureSse | FeatureSse2, FeatureMmx | FeatureSse, 0};
    std::mt19937 random(79);
    Image reference, other;
    ASSERT_TRUE(reference.Resize(67, 13, true));
    ASSERT_TRUE(other.Resize(67, 13, true));
    std::vector<uint32_t> start(67 * 13);
    for (uint32_t& p : start)
        p = random();
    for (int round = 0; round < 600; ++round) {
        uint32_t colour = random();
        if (round < 256)
            colour = (colour & 0xFFFFFF) | uint32_t(round) << 24;
        int x = int(random() % 70) - 2, y = int(random() % 15) - 2;
        int w = round % 5 == 0 ? 67 : int(random() % 40), h = int(random() % 14);
        if (round % 5 == 0)
            x = 0;
        std::copy(start.begin(), start.end(), reference.GetPixels());
        reference.SelectRoutines(0);
        reference.FillRect(x, y, w, h, colour);
        for (uint32_t f : features) {
            std::copy(start.begin(), start.end(), other.GetPixels());
            other.SelectRoutines(f);
            other.FillRect(x, y, w, h, colour);
            ASSERT_TRUE(std::equal(reference.GetPixels(), reference.GetPixels() + start.size(), other.GetPixels()))
                << "features " << f << " colour " << std::hex << colour;
        }
    }
}
