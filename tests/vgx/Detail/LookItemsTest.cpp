// The look items: text lines and alignment, panels and their transparency,
// fitting to pictures, the switching of their fonts and pictures between
// libraries, their records (every version, cut at every byte, newer
// versions fatal), and what they draw, pixel by pixel, against the font's
// own rendering and the picture's own pixels.
#include "tests/vgx/LookLibraries.h"
#include "tests/vgx/RecordBytes.h"
#include "vgx/src/Detail/TextPanelItem.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using LookTesting::GlyphStrip;
using LookTesting::MemoryResources;
using LookTesting::PictureMaking;
using LookTesting::UsersOf;
using OV::UIA::Image;
using OV::UIA::Rect;
using OV::VGX::PanelItem;
using OV::VGX::TextItem;
using OV::VGX::TextPanelItem;
using RecordTesting::Bytes;
using RecordTesting::ReadFrom;
using RecordTesting::WrittenBy;

namespace {

constexpr uint32_t Paper = 0xFFFFFFFF;
constexpr uint32_t StripId = 900, FontId = 31, MissingId = 4242;
constexpr int32_t LineHeight = 7;

// Widths run from 3 to 5 by character code: 'a' (97) is 4 wide, 'b' (98) is 5 and 'c' (99) is 3.
// Neighbouring letters differ in width, so a swapped or misplaced glyph shifts what follows it.
int32_t GlyphWidth(int c) { return 3 + c % 3; }

// A picture whose pixel (x, y) is 0xFF000000 | x << 8 | y.
PictureMaking Coordinates(int32_t width, int32_t height)
{
    PictureMaking making;
    // Captures the size by value, as the lambda is stored in the result and runs after this
    // function's parameters are gone.
    making.draw = [width, height](Image& picture) {
        picture.Resize(width, height, true);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                picture.PixelAt(x, y) = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
    };
    return making;
}

// The pixel Coordinates puts at (x, y), used as the expected value. Each coordinate has eight
// bits, so it names its place uniquely up to 255; the pictures in these tests stay far below that.
uint32_t At(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x) << 8 | uint32_t(y); }

// A failed ASSERT returns from this helper only, and the calling test goes on. The default size of
// 120 by 60 is the one the pixel counts further down rely on.
void Blank(Image& image, int32_t width = 120, int32_t height = 60)
{
    ASSERT_TRUE(image.Resize(width, height, true));
    image.FillRect(0, 0, width, height, Paper);
}

// Pixels that differ between two images of one size.
int Differences(const Image& a, const Image& b)
{
    // Walks the size of the first image and reads the second at the same places, so the second
    // must be at least as large.
    int count = 0;
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        for (int32_t x = 0; x < a.GetWidth(); ++x)
            count += a.PixelAt(x, y) != b.PixelAt(x, y);
    return count;
}

// Counts whatever is no longer Paper. Drawing in opaque white would go unnoticed, which is why the
// tests paint in other colours.
int Painted(const Image& image)
{
    int count = 0;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        for (int32_t x = 0; x < image.GetWidth(); ++x)
            count += image.PixelAt(x, y) != Paper;
    return count;
}

} // namespace

// Gives each test fresh libraries holding one font, 31, whose glyphs come from picture 900. Tests
// add their own pictures under small ids, and MissingId is never defined, so looking it up has to
// fail.
class LookItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources.Pictures().Define(StripId, GlyphStrip(LineHeight, GlyphWidth));
        resources.Fonts().Define(FontId, StripId);
    }
    OV::VGX::PictureLibrary* Pictures() { return resources.GetPictureLibrary(); }
    OV::VGX::FontLibrary* Fonts() { return resources.GetFontLibrary(); }

    MemoryResources resources;
};

// Setters report whether they changed anything, which this test checks from the initial state
// onwards: a new item has empty text, alignment 0 and mode 0, so setting those values again
// answers false.
TEST(LookItemTexts, LinesAndChangeTests)
{
    struct Case {
        std::string text;
        int32_t lines;
    };
    // Empty text has no lines; any other has one more than its line feeds, so "a\nb\n" has 2 + 1 =
    // 3. A zero byte neither ends the text nor starts a line, and the explicit length of 3 is
    // needed to get it into the string.
    for (const Case& k : std::vector<Case>{{"", 0}, {"a", 1}, {"a\nb\n", 3}, {"\n", 2}, {std::string("a\0b", 3), 1}}) {
        TextItem item;
        EXPECT_EQ(item.SetText(k.text), !k.text.empty());
        EXPECT_EQ(item.GetLineCount(), k.lines) << k.text;
        EXPECT_FALSE(item.SetText(k.text)) << "the same bytes again";
    }
    TextItem item;
    EXPECT_TRUE(item.SetText("ab"));
    EXPECT_TRUE(item.SetText(std::string("ab\0", 3))) << "compared byte for byte";
    // A null pointer stands for empty text; the answer is true because three bytes were held
    // before. The cast picks the const char* form.
    EXPECT_TRUE(item.SetText(static_cast<const char*>(nullptr)));
    EXPECT_EQ(item.GetLineCount(), 0);
    EXPECT_FALSE(item.SetHorizontalAlignment(0));
    EXPECT_TRUE(item.SetHorizontalAlignment(2));
    EXPECT_FALSE(item.SetHorizontalAlignment(2));
    EXPECT_TRUE(item.SetVerticalAlignment(1));
    EXPECT_FALSE(item.SetVerticalAlignment(1));

    PanelItem panel;
    // This grey is the colour a new panel starts with, which is why setting it again three lines
    // down reports no change.
    EXPECT_EQ(panel.GetColor(), 0xFFB0B0B0u);
    EXPECT_FALSE(panel.SetMode(0));
    EXPECT_TRUE(panel.SetMode(1));
    EXPECT_FALSE(panel.SetColor(0xFFB0B0B0));
    EXPECT_TRUE(panel.SetColor(0x80FF0000));

    TextPanelItem both;
    // The four insets start at 1 each.
    EXPECT_EQ(both.GetLeftInset() + both.GetRightInset() + both.GetTopInset() + both.GetBottomInset(), 4);
    // Top inset 1 plus bottom inset 1 plus 8 gives 10.
    EXPECT_EQ(both.GetPreferredHeight(), 10) << "insets + 8 without font";
}

TEST_F(LookItems, TransparencyByModeColourAndPicture)
{
    // Both pictures have the same fully covering pixels and differ only in the hasAlpha flag set
    // below, so it is the flag that decides and not the pixels.
    PictureMaking opaque = Coordinates(4, 4), clear = Coordinates(4, 4);
    clear.hasAlpha = true;
    resources.Pictures().Define(1, opaque);
    resources.Pictures().Define(2, clear);
    struct Case {
        const char* name;
        uint32_t mode, colour;
        int32_t picture;
        bool transparent;
    };
    // A panel counts as opaque in just two of these rows: a colour with alpha 0xFF in mode 1, and
    // a held picture without alpha in mode 2. Whatever cannot be drawn, such as a missing picture
    // or an unknown mode, leaves the background visible and so counts as transparent.
    for (const Case& k : std::vector<Case>{{"none", 0, 0xFFFF0000, 0, true},
                                           {"half-covering colour", 1, 0x80FF0000, 0, true},
                                           {"opaque colour", 1, 0xFFFF0000, 0, false},
                                           {"picture without alpha", 2, 0, 1, false},
                                           {"bordered picture with alpha", 3, 0, 2, true},
                                           {"missing picture", 2, 0, int32_t(MissingId), true},
                                           {"no picture id", 3, 0, 0, true},
                                           {"unknown mode", 9, 0xFFFF0000, 1, true}}) {
        SCOPED_TRACE(k.name);
        PanelItem panel;
        panel.SetMode(k.mode);
        panel.SetColor(k.colour);
        // Set in each row, including those with mode 0 or 1, where the picture has no part in the
        // answer.
        panel.SetPicture(k.picture, Pictures(), 0);
        EXPECT_EQ(panel.IsTransparent(), k.transparent);
        panel.ReleasePicture(Pictures());
    }
}

// Follows one item through recording an id, acquiring, switching and releasing, and checks the
// library's user count after the steps that move it. An item holds at most one use of its font,
// and each use taken must be given back to the library it came from.
TEST_F(LookItems, FontsAndPicturesSwitchBetweenLibraries)
{
    TextItem item;
    // Without a library only the id is recorded.
    EXPECT_FALSE(item.SetFont(FontId, nullptr, 0));
    EXPECT_EQ(item.GetFontId(), int32_t(FontId));
    // The id is set but there is no library to get it from, so the item is not ready. Compare id 0
    // further down, which succeeds without a library because nothing is needed.
    EXPECT_FALSE(item.AcquireFont(nullptr, 0));
    EXPECT_EQ(item.GetFont(), nullptr);
    // Attached: acquired once, however often asked.
    EXPECT_TRUE(item.AcquireFont(Fonts(), 0));
    ASSERT_NE(item.GetFont(), nullptr);
    // Asking again succeeds without taking a second use; the count on the next line would
    // otherwise be 2 and one release would not free the font.
    EXPECT_TRUE(item.AcquireFont(Fonts(), 0));
    EXPECT_EQ(UsersOf(*Fonts(), FontId), 1);
    EXPECT_FALSE(item.SetFont(FontId, Fonts(), 0)) << "the same id, held";
    // A held font keeps its id while no library takes it back.
    EXPECT_FALSE(item.SetFont(77, nullptr, 0));
    // Giving up the id here would leave the item holding a font under a number that no longer
    // matches it, and the later release could not name the right one.
    EXPECT_EQ(item.GetFontId(), int32_t(FontId));
    // Another id: the old font goes back, the new one is asked for; a
    // missing one is counted back at once.
    EXPECT_TRUE(item.SetFont(int32_t(MissingId), Fonts(), 0));
    EXPECT_EQ(UsersOf(*Fonts(), FontId), 0);
    EXPECT_EQ(item.GetFont(), nullptr);
    EXPECT_EQ(UsersOf(*Fonts(), MissingId), 0);
    EXPECT_TRUE(item.SetFont(FontId, Fonts(), 0));
    EXPECT_EQ(UsersOf(*Fonts(), FontId), 1);
    EXPECT_TRUE(item.SetFont(0, Fonts(), 0)) << "no font";
    EXPECT_EQ(UsersOf(*Fonts(), FontId), 0);
    EXPECT_TRUE(item.AcquireFont(nullptr, 0)) << "id 0 needs nothing";
    // Negative ids are looked up as any other and found missing.
    EXPECT_TRUE(item.SetFont(-5, Fonts(), 0));
    EXPECT_EQ(item.GetFont(), nullptr);
    item.ReleaseFont(Fonts());

    // A text panel: picture, then font; the font's failure decides.
    resources.Pictures().Define(5, Coordinates(8, 8));
    TextPanelItem panel;
    // Both setters get no library, so only the ids are recorded and the panel starts out holding
    // nothing.
    panel.SetPicture(5, nullptr, 0);
    panel.SetFont(FontId, nullptr, 0);
    // A failing font does not undo the picture: the call answers false, yet the picture stays
    // held, as the next line shows. The caller still has to release.
    EXPECT_FALSE(panel.AcquireResources(Pictures(), nullptr, 0));
    EXPECT_NE(panel.GetPicture(), nullptr);
    // The second call adds only what was lacking; the picture keeps a single user.
    EXPECT_TRUE(panel.AcquireResources(Pictures(), Fonts(), 0));
    // Now the font's height counts in place of the 8: 7 + 1 + 1 = 9.
    EXPECT_EQ(panel.GetPreferredHeight(), LineHeight + 2);
    EXPECT_EQ(UsersOf(*Pictures(), 5), 1);
    panel.ReleaseResources(Pictures(), Fonts());
    EXPECT_EQ(UsersOf(*Pictures(), 5), 0);
    EXPECT_EQ(UsersOf(*Fonts(), FontId), 0);
    EXPECT_EQ(panel.GetPicture(), nullptr);
    EXPECT_EQ(panel.GetFont(), nullptr);
    EXPECT_FALSE(panel.AcquireResources(nullptr, Fonts(), 0)) << "the picture's answer when the font succeeded";
    // The call above answered false but did acquire the font, so it has to be given back here.
    panel.ReleaseResources(Pictures(), Fonts());
}

TEST_F(LookItems, FittingToPictures)
{
    // All three pictures are 30 by 40. With two frames stacked, one frame is 30 by 20.
    PictureMaking frames = Coordinates(30, 40);
    frames.frames = 2;
    PictureMaking sides = Coordinates(30, 40), both = Coordinates(30, 40);
    sides.borderFlags = OV::UIA::BorderLeftRight;
    sides.borders[0] = sides.borders[1] = 3;
    both.borderFlags = OV::UIA::BorderLeftRight | OV::UIA::BorderTopBottom;
    resources.Pictures().Define(1, frames);
    resources.Pictures().Define(2, sides);
    resources.Pictures().Define(3, both);
    struct Case {
        const char* name;
        uint32_t mode;
        int32_t picture;
        Rect in, out;
    };
    // Without borders the rectangle takes one frame's size from its top left corner: 5 + 30 = 35
    // and 6 + 20 = 26. Borders on the left and right only let the width stretch, so just the
    // height is fitted: 6 + 40 = 46. Borders all round leave the rectangle alone. In the last row
    // the sums pass the largest 32-bit number and are held at INT32_MAX instead of wrapping to a
    // negative edge.
    for (const Case& k : std::vector<Case>{
             {"one frame of two, stacked", 2, 1, {5, 6, 100, 100}, {5, 6, 35, 26}},
             {"bordered, left and right only", 3, 2, {5, 6, 100, 100}, {5, 6, 100, 46}},
             {"bordered all round", 3, 3, {5, 6, 100, 100}, {5, 6, 100, 100}},
             {"solid colour", 1, 1, {5, 6, 100, 100}, {5, 6, 100, 100}},
             {"missing picture", 2, int32_t(MissingId), {5, 6, 100, 100}, {5, 6, 100, 100}},
             {"held at the end of the numbers", 2, 1, {INT32_MAX - 5, INT32_MAX, 0, 0}, {INT32_MAX - 5, INT32_MAX,
                                                                                       INT32_MAX, INT32_MAX}},
         }) {
        SCOPED_TRACE(k.name);
        PanelItem panel;
        panel.SetMode(k.mode);
        panel.SetPicture(k.picture, Pictures(), 0);
        // Fitting changes the rectangle in place, so it works on a copy of the row's input.
        Rect rect = k.in;
        panel.FitRectToPicture(rect);
        EXPECT_EQ(rect, k.out);
        panel.ReleasePicture(Pictures());
    }
}

TEST_F(LookItems, PanelsDrawTheirColourAndPicturesWithinTheClip)
{
    // Two stacked frames in a picture 20 high make each frame 20 by 10, exactly the size of the
    // rectangle used below, so picture pixels map one to one.
    PictureMaking twoFrames = Coordinates(20, 20);
    twoFrames.frames = 2;
    resources.Pictures().Define(1, twoFrames);
    PictureMaking bordered = Coordinates(6, 6);
    bordered.borderFlags = OV::UIA::BorderLeftRight | OV::UIA::BorderTopBottom;
    for (int32_t& border : bordered.borders)
        border = 2;
    resources.Pictures().Define(2, bordered);

    // A colour blends by its alpha, within the clip only.
    Image image;
    Blank(image);
    PanelItem colour;
    colour.SetMode(1);
    colour.SetColor(0x80FF0000);
    // The panel covers columns 10 to 49 and the clip columns 20 to 29. Column 25 lies in both, 15
    // only in the panel, and 30 is the first past the clip.
    colour.Draw(image, {10, 10, 50, 30}, 0, {20, 10, 30, 30});
    // Alpha 0x80 leaves 255 - 128 = 127, or 0x7F, of the white paper in green and blue, while red
    // stays full. The mask leaves the alpha byte out of the comparison.
    EXPECT_EQ(image.PixelAt(25, 15) & 0xFFFFFF, 0xFF7F7Fu);
    EXPECT_EQ(image.PixelAt(15, 15), Paper);
    EXPECT_EQ(image.PixelAt(30, 15), Paper);

    struct Case {
        const char* name;
        int32_t frame;
        Rect clip;
        int32_t frameOffset;
    };
    const Rect rect{5, 5, 25, 15};
    // The frame offset is the picture row where the expected frame starts: 10 for the second one.
    // Frame 9 is held to that last frame and -3 to the first. For the second row, image pixel (10,
    // 7) must show picture pixel (10 - 5, 7 - 5 + 10) = (5, 12).
    for (const Case& k : std::vector<Case>{{"whole", 0, rect, 0},
                                           {"part, second frame", 1, {10, 7, 40, 12}, 10},
                                           {"frame past the last held to it", 9, {10, 7, 40, 12}, 10},
                                           {"negative frame held to the first", -3, {0, 0, 12, 9}, 0}}) {
        SCOPED_TRACE(k.name);
        Blank(image);
        PanelItem panel;
        panel.SetMode(2);
        panel.SetPicture(1, Pictures(), 0);
        panel.Draw(image, rect, k.frame, k.clip);
        for (int32_t y = 0; y < image.GetHeight(); ++y)
            for (int32_t x = 0; x < image.GetWidth(); ++x) {
                bool inClip = x >= k.clip.left && x < k.clip.right && y >= k.clip.top && y < k.clip.bottom;
                bool inFrame = x >= 5 && x < 25 && y >= 5 && y < 15;
                // Covers the entire image, so it proves both what is drawn and that nothing lands
                // outside the clip or the rectangle.
                uint32_t expected = inClip && inFrame ? At(x - 5, y - 5 + k.frameOffset) : Paper;
                // Stops at the first wrong pixel instead of reporting thousands.
                ASSERT_EQ(image.PixelAt(x, y), expected) << x << ", " << y;
            }
        panel.ReleasePicture(Pictures());
    }

    // Bordered: corners and border strips kept, the middle repeated, all
    // within the clip.
    Blank(image);
    PanelItem frame;
    frame.SetMode(3);
    frame.SetPicture(2, Pictures(), 0);
    // The picture is 6 by 6 with borders of 2, which leaves a middle of 2 by 2 to repeat. Column 5
    // is (5 - 2) % 2 = 1 into the middle, so picture column 3; row 7 is likewise 1 into it, so row
    // 3. Row 11 is the last of 12 and takes the last picture row, 5.
    frame.Draw(image, {0, 0, 20, 12}, 0, {0, 0, 10, 12});
    EXPECT_EQ(image.PixelAt(0, 0), At(0, 0));
    EXPECT_EQ(image.PixelAt(1, 11), At(1, 5));
    EXPECT_EQ(image.PixelAt(5, 0), At(3, 0)) << "middle of the top strip, second tile";
    EXPECT_EQ(image.PixelAt(4, 7), At(2, 3));
    EXPECT_EQ(image.PixelAt(15, 5), Paper) << "outside the clip";
    // The same rectangle with the full clip reaches the right border, which starts at column 20 -
    // 2 = 18 and shows picture column 4. The clip only limits drawing; the rectangle alone places
    // the tiles.
    frame.Draw(image, {0, 0, 20, 12}, 0, {0, 0, 20, 12});
    EXPECT_EQ(image.PixelAt(19, 11), At(5, 5));
    EXPECT_EQ(image.PixelAt(18, 0), At(4, 0));
    frame.ReleasePicture(Pictures());

    // Nothing for mode 0, for a missing picture, or for a huge rectangle
    // outside the image.
    for (uint32_t mode : {0u, 2u, 3u}) {
        Blank(image);
        PanelItem none;
        none.SetMode(mode);
        none.SetPicture(int32_t(MissingId), Pictures(), 0);
        none.Draw(image, {0, 0, 50, 50}, 0, {0, 0, 50, 50});
        EXPECT_EQ(Painted(image), 0) << mode;
    }
    Blank(image);
    colour.SetColor(0xFF000000);
    // The rectangle's width does not fit in 32 bits, so the drawing must not depend on that
    // difference. The clip leaves rows 50 to 59 of the image, 10 rows of 120 pixels.
    colour.Draw(image, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0, {INT32_MIN, 50, INT32_MAX, INT32_MAX});
    EXPECT_EQ(Painted(image), 120 * 10);
}

// Compares each drawing with the font's own calls at offsets worked out by hand, so only the
// placement is under test and not the glyph shapes.
TEST_F(LookItems, TextIsPlacedAsTheFontDrawsItAtTheAlignedOffset)
{
    TextItem item;
    item.SetFont(FontId, Fonts(), 0);
    OV::VGX::Font* font = item.GetFont();
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->GetHeight(), LineHeight);
    // The box is 50 by 10, lower than two lines of 7, so centred and bottom-aligned pairs begin
    // above it.
    const Rect box{10, 20, 60, 30};
    auto width = [&](const char* text) { return font->GetTextWidth(text, -1); };

    struct Case {
        const char* name;
        const char* text;
        uint32_t horizontal, vertical;
        const char* overrideText;
        bool highlight;
        // Each line: text, x and y relative to the box.
        std::vector<std::tuple<const char*, int32_t, int32_t>> lines;
    };
    int32_t ab = width("ab"), cd = width("cd"), xy = width("xy");
    // Two lines take 14 rows. Centred they start at (10 - 14) / 2 = -2 and the second follows at
    // 5; at the bottom they start at 10 - 14 = -4, then 3. The override is placed as a single
    // line, (10 - 7) / 2 = 1 in whole numbers, although the item's own text has two.
    for (const Case& k : std::vector<Case>{
             {"two lines centred in 10 pixels start at -2", "ab\ncd", 1, 1, nullptr, false,
              {{"ab", (50 - ab) / 2, -2}, {"cd", (50 - cd) / 2, 5}}},
             {"right and bottom", "ab\ncd", 2, 2, nullptr, false, {{"ab", 50 - ab, -4}, {"cd", 50 - cd, 3}}},
             {"unknown alignments draw at the start", "ab\ncd", 7, 9, nullptr, false, {{"ab", 0, 0}, {"cd", 0, 7}}},
             {"an override of two lines draws its first, centred as one line", "ab\ncd", 1, 1, "xy\nzz", false,
              {{"xy", (50 - xy) / 2, (10 - 7) / 2}}},
             {"highlighted", "ab", 0, 0, nullptr, true, {{"ab", 0, 0}}},
             {"the last empty line draws nothing", "ab\n", 0, 0, nullptr, false, {{"ab", 0, 0}}},
         }) {
        SCOPED_TRACE(k.name);
        item.SetText(k.text);
        item.SetHorizontalAlignment(k.horizontal);
        item.SetVerticalAlignment(k.vertical);
        Image drawn, expected;
        Blank(drawn);
        Blank(expected);
        item.Draw(drawn, box, k.overrideText, k.highlight);
        // The room passed to the font shrinks by the offset, so it always ends at the box's edges:
        // at y = -2 the height is 12, which still stops at row 30.
        for (auto [text, x, y] : k.lines) {
            if (k.highlight)
                font->DrawHighlightedText(expected, box.left + x, box.top + y, 50 - x, 10 - y, text);
            else
                font->DrawText(expected, box.left + x, box.top + y, 50 - x, 10 - y, text);
        }
        // Two blank images would agree as well, so the expected one must contain something.
        EXPECT_GT(Painted(expected), 0);
        EXPECT_EQ(Differences(drawn, expected), 0);
    }

    // The -2 offset shown by the pixels themselves: the first glyph row of
    // "a" lies two rows above the box.
    item.SetText("ab\ncd");
    item.SetHorizontalAlignment(0);
    item.SetVerticalAlignment(1);
    Image image;
    Blank(image);
    item.Draw(image, box, nullptr, false);
    EXPECT_EQ(image.PixelAt(10, 17), Paper);
    // The glyph strip colours each pixel with its character code, so one pixel tells which letter
    // is there. The first line fills rows 18 to 24 and the second begins at 25; its 7 rows would
    // run to 31 but stop at 29 with the box.
    EXPECT_EQ(image.PixelAt(10, 18), 0xFF000000u | 'a');
    EXPECT_EQ(image.PixelAt(10, 24), 0xFF000000u | 'a');
    EXPECT_EQ(image.PixelAt(10, 25), 0xFF000000u | 'c');
    EXPECT_EQ(image.PixelAt(10, 29), 0xFF000000u | 'c');
    EXPECT_EQ(image.PixelAt(10, 30), Paper) << "the box's bottom ends the second line";

    // Nothing without text or without font; a huge box or many lines end.
    for (const char* text : {"", "ab"}) {
        TextItem plain;
        plain.SetText(text);
        // Each round lacks exactly one thing: the empty text gets a font, and "ab" gets none.
        if (*text == '\0')
            plain.SetFont(FontId, Fonts(), 0);
        Blank(image);
        plain.Draw(image, box, nullptr, false);
        EXPECT_EQ(Painted(image), 0) << text;
        plain.ReleaseFont(Fonts());
    }
    // Makes 1000001 lines, about seven million rows, centred far above the box. No pixels are
    // checked: the two draws only have to return, for a box with the largest possible extent and
    // for the ordinary one.
    item.SetText(std::string(1000000, '\n') + "ab");
    item.SetVerticalAlignment(1);
    Blank(image);
    item.Draw(image, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, nullptr, false);
    item.Draw(image, box, nullptr, false);
    item.ReleaseFont(Fonts());
}

TEST_F(LookItems, TextPanelsDrawThePanelThenTheTextInsideTheInsets)
{
    TextPanelItem item;
    item.SetMode(1);
    item.SetColor(0xFF102030);
    item.SetFont(FontId, Fonts(), 0);
    item.SetText("ab");
    // With right and bottom left at 1, the text box starts at (14, 12) and is 60 - 4 - 1 = 55 wide
    // and 20 - 2 - 1 = 17 high.
    item.SetLeftInset(4);
    item.SetTopInset(2);
    Image drawn, expected;
    Blank(drawn);
    Blank(expected);
    const Rect rect{10, 10, 70, 30};
    item.Draw(drawn, rect, 0, rect, nullptr, false);
    expected.FillRect(10, 10, 60, 20, 0xFF102030);
    item.GetFont()->DrawText(expected, 14, 12, 60 - 4 - 1, 20 - 2 - 1, "ab");
    EXPECT_EQ(Differences(drawn, expected), 0);
    EXPECT_EQ(drawn.PixelAt(14, 12), 0xFF000000u | 'a');
    // Only the vertical insets count: top 2, bottom 1 and a line of 7 give 10.
    EXPECT_EQ(item.GetPreferredHeight(), 2 + 1 + LineHeight);

    // Insets wider or taller than the rectangle: the panel, no text.
    for (auto [left, top] : std::vector<std::pair<int32_t, int32_t>>{{60, 2}, {4, 20}, {INT32_MAX, INT32_MAX}}) {
        item.SetLeftInset(left);
        item.SetTopInset(top);
        Blank(drawn);
        item.Draw(drawn, rect, 0, rect, nullptr, false);
        // The panel's colour still fills all of its 60 by 20 pixels, and the place where "a" stood
        // before shows that colour.
        EXPECT_EQ(Painted(drawn), 60 * 20);
        EXPECT_EQ(drawn.PixelAt(14, 12), 0xFF102030u);
    }
    item.ReleaseResources(Pictures(), Fonts());
}

// Records: each version, written back as the newest, cut at every byte.
namespace {

// Five words of four bytes in the order the reader takes them. The tests depend on this layout
// when they cut a record at a chosen byte.
std::string PanelRecord(uint32_t version, uint32_t mode, uint32_t colour, int32_t picture)
{
    return Bytes().U32(version).U32(mode).U32(colour).U32(1).I32(picture).data;
}

// Like the panel's record it opens with its own version, which is checked separately when the two
// are nested in a text panel's record.
std::string TextRecord(uint32_t version, int32_t font, uint32_t h, uint32_t v, const std::string& text)
{
    return Bytes().U32(version).U32(1).I32(font).U32(h).U32(v).Text(text).data;
}

// Tries each shorter beginning of the record, from nothing to one byte less than whole, with a
// fresh item each time so that no earlier read helps. The reader must fail and must not have moved
// past the bytes it was given. The record passed in has to be one that needs its last byte.
template <class Item>
void ExpectEveryCutFails(const std::string& record)
{
    for (size_t cut = 0; cut < record.size(); ++cut) {
        Item item;
        auto outcome = ReadFrom(record.substr(0, cut), [&](auto& reader) { return item.Read(reader); });
        ASSERT_FALSE(outcome.result) << "cut at " << cut;
        EXPECT_LE(outcome.position, int64_t(cut));
    }
}

} // namespace

// Reads each version and writes it back, expecting the newest layout whatever came in. Comparing
// whole records also catches fields that no getter shows.
TEST(LookItemRecords, EveryVersionReadsAndWritesBackTheNewest)
{
    // Panel: version 0 reads like 1.
    for (uint32_t version : {0u, 1u}) {
        PanelItem panel;
        std::string record = PanelRecord(version, 3, 0x80112233, 580);
        ASSERT_TRUE(ReadFrom(record, [&](auto& reader) { return panel.Read(reader); }).result);
        EXPECT_EQ(panel.GetMode(), 3u);
        EXPECT_EQ(panel.GetColor(), 0x80112233u);
        EXPECT_EQ(panel.GetPictureId(), 580);
        EXPECT_EQ(panel.GetPicture(), nullptr) << "reading acquires nothing";
        EXPECT_EQ(WrittenBy([&](auto& writer) { return panel.Write(writer); }), PanelRecord(1, 3, 0x80112233, 580));
        ExpectEveryCutFails<PanelItem>(record);
    }
    // Text: version 0 reads like 1; line feeds counted on reading.
    for (uint32_t version : {0u, 1u}) {
        TextItem text;
        std::string record = TextRecord(version, 26, 1, 2, "Gain\n\xE9\n");
        ASSERT_TRUE(ReadFrom(record, [&](auto& reader) { return text.Read(reader); }).result);
        EXPECT_EQ(text.GetFontId(), 26);
        EXPECT_EQ(text.GetHorizontalAlignment(), 1u);
        EXPECT_EQ(text.GetVerticalAlignment(), 2u);
        EXPECT_EQ(text.GetText(), "Gain\n\xE9\n");
        // The record does not store a line count; two line feeds in the text give 2 + 1 = 3.
        EXPECT_EQ(text.GetLineCount(), 3);
        EXPECT_EQ(WrittenBy([&](auto& writer) { return text.Write(writer); }),
                  TextRecord(1, 26, 1, 2, "Gain\n\xE9\n"));
        ExpectEveryCutFails<TextItem>(record);
    }
    // Text panel, version 2 whole.
    std::string inner = PanelRecord(1, 2, 0xFF000000, 12) + TextRecord(1, 3, 0, 1, "ok");
    // A text panel's record nests a complete panel record and a complete text record, followed by
    // the insets in the order left, right, top, bottom. Four different values make a mixed-up
    // order show.
    std::string full = Bytes().U32(2).Raw(inner).I32(6).I32(0).I32(-1).I32(2).data;
    TextPanelItem item;
    ASSERT_TRUE(ReadFrom(full, [&](auto& reader) { return item.Read(reader); }).result);
    EXPECT_EQ(item.GetPictureId(), 12);
    EXPECT_EQ(item.GetText(), "ok");
    EXPECT_EQ(item.GetLeftInset(), 6);
    EXPECT_EQ(item.GetRightInset(), 0);
    // Negative insets are kept as they stand in the record.
    EXPECT_EQ(item.GetTopInset(), -1);
    EXPECT_EQ(item.GetBottomInset(), 2);
    EXPECT_EQ(WrittenBy([&](auto& writer) { return item.Write(writer); }), full);
    ExpectEveryCutFails<TextPanelItem>(full);
    // Read through its text part: the whole record all the same.
    TextPanelItem viaText;
    TextItem& textPart = viaText;
    // Reading and writing through the base reference must reach the text panel's own methods;
    // otherwise the text part would take the outer version word and the panel's fields for its
    // own.
    ASSERT_TRUE(ReadFrom(full, [&](auto& reader) { return textPart.Read(reader); }).result);
    EXPECT_EQ(viaText.GetLeftInset(), 6);
    EXPECT_EQ(WrittenBy([&](auto& writer) { return textPart.Write(writer); }), full);

    // Version 1 keeps the insets it had and is written back as version 2.
    TextPanelItem old;
    // Set to something other than the default, so the test can tell an inset left alone (5) from
    // one reset to 1.
    old.SetRightInset(5);
    std::string one = Bytes().U32(1).Raw(inner).data;
    ASSERT_TRUE(ReadFrom(one, [&](auto& reader) { return old.Read(reader); }).result);
    EXPECT_EQ(old.GetLeftInset(), 1);
    EXPECT_EQ(old.GetRightInset(), 5);
    EXPECT_EQ(WrittenBy([&](auto& writer) { return old.Write(writer); }),
              Bytes().U32(2).Raw(inner).I32(1).I32(5).I32(1).I32(1).data);
    // Version 0 holds nothing after its version word.
    TextPanelItem empty;
    auto outcome = ReadFrom(Bytes().U32(0).Raw(inner).data, [&](auto& reader) { return empty.Read(reader); });
    EXPECT_TRUE(outcome.result);
    // Only the four bytes of the version were taken. The inner records that follow stay unread,
    // and the read still succeeds.
    EXPECT_EQ(outcome.position, 4);
    EXPECT_EQ(empty.GetText(), "");
}

TEST(LookItemRecords, CutRecordsKeepWhatWasReadAndHostileLengthsAreHeld)
{
    // Cut inside the colour: the mode was read, colour and picture not.
    PanelItem panel;
    // Ten bytes hold the version, the mode and two of the colour's four bytes. A field is stored
    // only once it has been read whole, so the colour keeps its default and the picture id stays
    // 0.
    EXPECT_FALSE(ReadFrom(PanelRecord(1, 3, 0x80112233, 580).substr(0, 10), [&](auto& reader) {
                     return panel.Read(reader);
                 }).result);
    EXPECT_EQ(panel.GetMode(), 3u);
    EXPECT_EQ(panel.GetColor(), 0xFFB0B0B0u);
    EXPECT_EQ(panel.GetPictureId(), 0);

    // A text longer than the record: refused without taking the part read.
    struct Case {
        const char* name;
        std::string record;
        bool result;
        std::string text;
    };
    // The first length claims far more bytes than the three that follow, so the read fails and the
    // old text stays. The second has its top bit set and is negative as a signed number; it reads
    // as an empty text, which succeeds and replaces "kept".
    for (const Case& k : std::vector<Case>{
             {"length past the end", Bytes().U32(1).U32(1).I32(0).U32(0).U32(0).U32(0x7FFFFFFF).Raw("abc").data,
              false, "kept"},
             {"negative length", Bytes().U32(1).U32(1).I32(0).U32(0).U32(0).U32(0x80000000).data, true, ""},
         }) {
        SCOPED_TRACE(k.name);
        TextItem text;
        text.SetText("kept");
        EXPECT_EQ(ReadFrom(k.record, [&](auto& reader) { return text.Read(reader); }).result, k.result);
        EXPECT_EQ(text.GetText(), k.text);
        // The line count has to follow the text in both outcomes: 1 for the text that was kept, 0
        // for the emptied one.
        EXPECT_EQ(text.GetLineCount(), k.text.empty() ? 0 : 1);
    }
    // A writer without stream fails.
    OV::GP::BinaryWriter nowhere;
    TextPanelItem item;
    EXPECT_FALSE(item.Write(nowhere));
}

TEST(LookItemRecords, NewerVersionsAreFatal)
{
    // Enough bytes for all remaining fields, so the exit can only come from the version and not
    // from a record that is too short.
    std::string padding(64, '\0');
    // The block runs in a child process, so its exit does not end the test run. The pattern is
    // matched against the error output, and (.|\n)* lets the message stand on a later line than
    // the code.
    EXPECT_EXIT(
        {
            PanelItem panel;
            ReadFrom(Bytes().U32(2).Raw(padding).data, [&](auto& reader) { return panel.Read(reader); });
        },
        ::testing::ExitedWithCode(1), "Error PanelItem_VGX:24(.|\n)*Invalid Panel Item resource version!");
    EXPECT_EXIT(
        {
            TextItem text;
            ReadFrom(Bytes().U32(2).Raw(padding).data, [&](auto& reader) { return text.Read(reader); });
        },
        ::testing::ExitedWithCode(1), "Error TextItem_VGX:22(.|\n)*Invalid Text Item resource version!");
    // A text panel's records go up to version 2, so 3 is the first one refused here, against 2 for
    // the panel and the text.
    EXPECT_EXIT(
        {
            TextPanelItem item;
            ReadFrom(Bytes().U32(3).Raw(padding).data, [&](auto& reader) { return item.Read(reader); });
        },
        ::testing::ExitedWithCode(1), "Error TextPanelItem_VGX:18(.|\n)*Invalid TextPanel Item resource version!");
    // The version of an inner record is checked too.
    EXPECT_EXIT(
        {
            TextPanelItem item;
            ReadFrom(Bytes().U32(2).Raw(PanelRecord(1, 0, 0, 0)).U32(5).Raw(padding).data,
                     [&](auto& reader) { return item.Read(reader); });
        },
        ::testing::ExitedWithCode(1), "Error TextItem_VGX:22(.|\n)*Invalid Text Item resource version!");
}
