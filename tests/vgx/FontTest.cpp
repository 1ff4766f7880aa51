#include "tests/support/Commands.h"
#include "tests/vgx/RecordBytes.h"
#include "tests/vgx/ModuleResources.h"
#include "tests/vgx/TrueTypeText.h"
#include "vgx/src/Resources/BitmapGlyphSource.h"
#include "vgx/src/Resources/FontLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using OV::UIA::Image;
using OV::VGX::BitmapGlyphSource;
using OV::VGX::Font;
using OV::VGX::FontLibrary;
using OV::VGX::PictureLibrary;

namespace {

// A strip of the given size whose glyph i is filled with colour 0xFF000000
// | i and whose top row holds markers at the given columns.
void MakeStrip(Image& strip, int width, int height, const std::vector<int>& markers)
{
    ASSERT_TRUE(strip.Resize(width, height, true));
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            strip.PixelAt(x, y) = 0xFF000000u | uint32_t(x);
    for (int x = 0; x < width; ++x)
        strip.PixelAt(x, 0) = 0;
    for (int x : markers)
        strip.PixelAt(x, 0) = 0xFFFF0000;
}

std::vector<int> EveryTenth(int count)
{
    std::vector<int> columns;
    for (int i = 0; i < count; ++i)
        columns.push_back(10 * i);
    return columns;
}

} // namespace

TEST(BitmapGlyphSource, StripLayouts)
{
    struct Case {
        const char* name;
        int width, height, markers;
        bool fixed;
        int lineHeight, widthOf0, widthOf255, fixedWidth;
    };
    // 256 markers every tenth column of 2561: the last glyph reaches the
    // right edge (11 wide), the widest.
    for (const Case& c : std::vector<Case>{{"proportional", 2561, 13, 256, false, 12, 10, 11, 11},
                                           {"255 markers", 2561, 13, 255, true, 13, 10, 10, 10},
                                           {"no markers", 2561, 13, 0, true, 13, 10, 10, 10},
                                           {"narrow", 200, 4, 0, true, 4, 0, 0, 0},
                                           {"empty", 0, 0, 0, true, 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.name);
        Image strip;
        MakeStrip(strip, c.width, c.height, EveryTenth(c.markers));
        BitmapGlyphSource source(strip);
        EXPECT_EQ(source.IsFixedPitch(), c.fixed);
        EXPECT_EQ(source.GetHeight(), c.lineHeight);
        EXPECT_EQ(source.GetGlyphWidth(0), c.widthOf0);
        EXPECT_EQ(source.GetGlyphWidth(255), c.widthOf255);
        EXPECT_EQ(source.GetFixedWidth(), c.fixedWidth);
        // Characters of Windows-1252 above 255 are the glyphs of their
        // bytes; other codes above 255 measure as "?".
        EXPECT_EQ(source.GetGlyphWidth(0x20AC), source.GetGlyphWidth(0x80));
        EXPECT_EQ(source.GetGlyphWidth(0x263A), source.GetGlyphWidth('?'));
        // Glyph pixels carry their strip column: "a" starts at column 970
        // in every layout with glyphs 10 wide; a fixed strip is drawn from
        // its top row, a proportional one from below its markers.
        Image target;
        ASSERT_TRUE(target.Resize(40, 20, true));
        std::fill_n(target.GetPixels(), 40 * 20, 0xFFFFFFFFu);
        source.DrawText(target, 0, 0, 40, 20, 0, "ab");
        if (c.widthOf0 == 0) {
            EXPECT_EQ(target.PixelAt(3, 2), 0xFFFFFFFFu);
            continue;
        }
        EXPECT_EQ(target.PixelAt(3, 2), 0xFF000000u | 973u);
        EXPECT_EQ(target.PixelAt(13, c.lineHeight - 1), 0xFF000000u | 983u);
        EXPECT_EQ(target.PixelAt(3, c.lineHeight), 0xFFFFFFFFu) << "one line high";
    }
}

TEST(BitmapGlyphSource, TextEdgeCases)
{
    // Glyph i is 10 + (i % 3) wide; its pixels carry their column.
    std::vector<int> markers{0};
    for (int i = 1; i < 256; ++i)
        markers.push_back(markers.back() + 10 + (i - 1) % 3);
    Image strip;
    MakeStrip(strip, markers.back() + 12, 9, markers);
    strip.SetHasAlpha(false);
    BitmapGlyphSource source(strip);
    ASSERT_FALSE(source.IsFixedPitch());
    auto glyphAt = [&](Image& image, int x) { return int(image.PixelAt(x, 2) & 0xFFFFFF); };

    Image target;
    ASSERT_TRUE(target.Resize(100, 10, true));
    target.FillRect(0, 0, 100, 10, 0xFFFFFFFF);
    source.DrawText(target, 0, 0, 100, 10, 0, "ab\ncd");
    EXPECT_EQ(glyphAt(target, 0), markers['a']);
    EXPECT_EQ(glyphAt(target, source.GetGlyphWidth('a')), markers['b']);
    int abWidth = source.GetGlyphWidth('a') + source.GetGlyphWidth('b');
    EXPECT_EQ(target.PixelAt(abWidth, 2), 0xFFFFFFFFu) << "nothing after the line feed";
    EXPECT_EQ(source.GetTextWidth("ab\ncd", -1), abWidth);
    EXPECT_EQ(source.GetTextWidth("ab\ncd", 1), source.GetGlyphWidth('a'));
    EXPECT_EQ(source.GetTextWidth("ab\ncd", 0), 0);
    // The strip's glyphs 0x80-0x9F are the typographic characters of
    // Windows-1252, as the text's bytes are: byte 0x85 draws glyph 0x85.
    ASSERT_NE(source.GetGlyphWidth(0x85), source.GetGlyphWidth('?'));
    source.DrawText(target, 50, 0, 20, 10, 0, "\x85");
    EXPECT_EQ(glyphAt(target, 50), markers[0x85]);
    EXPECT_EQ(source.GetTextWidth("\x85", -1), source.GetGlyphWidth(0x85));
    // Other codes above 255 draw as "?".
    source.DrawGlyph(0x263A, target, 50, 0, 0);
    EXPECT_EQ(glyphAt(target, 50), markers['?']);
    // The box cuts the glyph that starts inside it.
    target.FillRect(0, 0, 100, 10, 0xFFFFFFFF);
    source.DrawText(target, 3, 0, 5, 10, 0, "ab");
    EXPECT_EQ(glyphAt(target, 7), markers['a'] + 4);
    EXPECT_EQ(target.PixelAt(8, 2), 0xFFFFFFFFu);

    // "c" is 10 + 99 % 3 = 10 wide, line feed 11: boundaries 0, 10, 21.
    ASSERT_EQ(source.GetGlyphWidth('c'), 10);
    struct Case {
        const char* text;
        int x, index;
    };
    for (const Case& c : std::vector<Case>{{"cb", 0, 0}, {"cb", 4, 0}, {"cb", 5, 0}, {"cb", 6, 1}, {"cb", 10, 1},
                                           {"cb", 500, 2}, {"", 5, 0}, {"c\nb", 15, 1}, {"c\nb", 16, 2},
                                           {"c", -3, 0}})
        EXPECT_EQ(source.GetCharIndexAt(c.text, c.x), c.index) << c.text << " at " << c.x;
}

class FontLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = std::string(VANTREL_TEST_BINARY_DIR) + "/font_resources." + std::to_string(getpid());
        RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                  "import font_resources\nfont_resources.write('" +
                  folder + "', 12)\n");
    }

    static void TearDownTestSuite() { RunCommand("rm -rf '" + folder + "'"); }

    void SetUp() override
    {
        ClearModuleResources();
        SetModuleResource("PICTURE", 7, ReadBytes(folder + "/strip.tga"));
        SetModuleResource("PICTURE", 8, ReadBytes(folder + "/strip.tga"));
        // A 3 × 5 caret picture, 24 bits, top-first, all one colour.
        std::string caret("\0\0\x02\0\0\0\0\0\0\0\0\0\x03\0\x05\0\x18\x20", 18);
        for (int i = 0; i < 15; ++i)
            caret += std::string("\x30\x20\x10", 3);
        SetModuleResource("PICTURE", 9, caret);
        for (int id = 1; id <= 6; ++id)
            SetModuleResource("FNT", id, ReadBytes(folder + "/font-" + std::to_string(id) + ".fnt"));
        SetModuleResource("FM", 1, ReadBytes(folder + "/map.fm"));
        SetModuleResource("TTFd", 1, ReadBytes(DejaVuSansPath));
        ASSERT_TRUE(pictures.LoadMap(0));
        ASSERT_TRUE(fonts.LoadMap(1));
    }

    void TearDown() override
    {
        fonts.Clear();
        pictures.Clear();
    }

    static std::string folder;
    PictureLibrary pictures;
    FontLibrary fonts{&pictures};
};

std::string FontLibraryTest::folder;

TEST_F(FontLibraryTest, StripAdvancesMatchPillow)
{
    EXPECT_EQ(fonts.GetEntryCount(), 6u);
    Font* font = fonts.Acquire(1, 0);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->GetGlyphSource(), nullptr);
    EXPECT_FALSE(font->GetGlyphSource()->IsFixedPitch()) << "the strip has 256 markers";
    EXPECT_EQ(font->GetHeight(), 15);
    std::istringstream lengths(ReadBytes(folder + "/lengths.txt"));
    for (int code = 0; code < 256; ++code) {
        double pillow = 0;
        lengths >> pillow;
        // Controls and the five bytes the code page leaves undefined have
        // no glyph of their own; 0x80-0x9F hold its typographic characters.
        if (code < 0x20 || code == 0x7F || code == 0x81 || code == 0x8D || code == 0x8F || code == 0x90 ||
            code == 0x9D)
            continue;
        char text[2] = {char(code), 0};
        EXPECT_LE(std::abs(font->GetTextWidth(text, -1) - pillow), 1.0) << code;
    }
    ASSERT_FALSE(lengths.fail());
    EXPECT_EQ(fonts.Acquire(1, 0), font);
    EXPECT_FALSE(fonts.Release(1));
    EXPECT_TRUE(fonts.Release(1));
    // The last font over the strip let go of it.
    EXPECT_EQ(pictures.FindEntry(7)->referenceCount, 0);
    EXPECT_FALSE(pictures.FindEntry(7)->HasObject());
}

TEST_F(FontLibraryTest, HighlightAndCaret)
{
    Font* plain = fonts.Acquire(1, 0);
    Font* marked = fonts.Acquire(2, 0);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(pictures.FindEntry(7)->referenceCount, 3);
    Image image;
    ASSERT_TRUE(image.Resize(60, 20, true));

    // A transparent highlight background draws no background.
    image.FillRect(0, 0, 60, 20, 0xFF00FF00);
    plain->DrawHighlightedText(image, 0, 0, 60, 20, " ");
    EXPECT_EQ(image.PixelAt(1, 5), 0xFF00FF00u);
    // Without a caret picture: a line as tall as the font's line.
    plain->DrawCaret(image, 30, 2);
    EXPECT_EQ(image.PixelAt(30, 2), 0xFF112233u);
    EXPECT_EQ(image.PixelAt(30, 2 + plain->GetHeight() - 1), 0xFF112233u);
    EXPECT_EQ(image.PixelAt(30, 2 + plain->GetHeight()), 0xFF00FF00u);

    // With a highlight strip: its glyphs, no background.
    image.FillRect(0, 0, 60, 20, 0xFF00FF00);
    marked->DrawHighlightedText(image, 0, 0, 60, 20, " ");
    EXPECT_EQ(image.PixelAt(1, 5), 0xFF00FF00u);
    // The caret picture is drawn as it is.
    marked->DrawCaret(image, 40, 4);
    EXPECT_EQ(image.PixelAt(42, 8), 0xFF102030u);
    EXPECT_EQ(image.PixelAt(43, 8), 0xFF00FF00u);
    // Without the highlight strip the translucent background is laid first.
    marked->SetHighlightStripPicture(0);
    EXPECT_EQ(marked->GetHighlightGlyphSource(), nullptr);
    EXPECT_NE(marked->GetGlyphSource(), nullptr);
    EXPECT_EQ(pictures.FindEntry(7)->referenceCount, 2);
    image.FillRect(0, 0, 60, 20, 0xFF000000);
    marked->DrawHighlightedText(image, 0, 0, 60, 20, " ");
    EXPECT_NE(image.PixelAt(1, 5), 0xFF000000u);
    fonts.Release(1);
    fonts.Release(2);
    EXPECT_EQ(pictures.FindEntry(7)->referenceCount, 0);
    EXPECT_EQ(pictures.FindEntry(9)->referenceCount, 0);
}

TEST_F(FontLibraryTest, RecordsThatCannotServe)
{
    // Cut short, or no resource at all: no font.
    EXPECT_EQ(fonts.Acquire(4, 0), nullptr);
    EXPECT_EQ(fonts.Acquire(40, 0), nullptr);
    // A kind no font has is returned, measuring and drawing nothing.
    Font* unknown = fonts.Acquire(6, 0);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->GetGlyphSource(), nullptr);
    EXPECT_EQ(unknown->GetTextWidth("abc", -1), 0);
    EXPECT_EQ(pictures.FindEntry(7) == nullptr ? 0 : pictures.FindEntry(7)->referenceCount, 0);
    // Made a bitmap font, it realises again over its strip.
    unknown->SetKind(0);
    EXPECT_GT(unknown->GetTextWidth("abc", -1), 0);
    EXPECT_EQ(pictures.FindEntry(7)->referenceCount, 1);
    unknown->SetKind(1);
    EXPECT_EQ(unknown->GetTextWidth("abc", -1), 0);
    EXPECT_EQ(pictures.FindEntry(7)->referenceCount, 0);
    // A kind-2 font without a face has no glyphs either.
    Font* trueType = fonts.Acquire(5, 0);
    ASSERT_NE(trueType, nullptr);
    EXPECT_EQ(trueType->GetHeight(), 0);
    // Fonts holding faces survive the library's clearing (at tear-down)
    // and its end without one.
    trueType->SetTrueTypeFace(1, 10);
    EXPECT_GT(trueType->GetHeight(), 0);
    {
        FontLibrary local(&pictures);
        ASSERT_TRUE(local.LoadMap(1));
        Font* held = local.Acquire(5, 0);
        ASSERT_NE(held, nullptr);
        held->SetTrueTypeFace(1, 11);
        EXPECT_GT(held->GetTextWidth("x", -1), 0);
    }
    // Without a picture library there are no fonts.
    FontLibrary bare(nullptr);
    ASSERT_TRUE(bare.LoadMap(1));
    EXPECT_EQ(bare.Acquire(1, 0), nullptr);
}

TEST_F(FontLibraryTest, NewerRecordVersionIsFatal)
{
    EXPECT_EXIT(fonts.Acquire(3, 0), ::testing::ExitedWithCode(1), "Invalid Font resource version!");
}

TEST_F(FontLibraryTest, TrueTypeFontDrawsASentenceLikePillow)
{
    Font* font = fonts.Acquire(5, 0);
    ASSERT_NE(font, nullptr);
    font->SetTrueTypeFace(1, 15);
    ASSERT_NE(font->GetGlyphSource(), nullptr);
    EXPECT_EQ(fonts.GetSizeLibrary().FindEntryOf(OV::VGX::TrueTypeFaceKey(1, 15))->referenceCount, 1);
    const std::string text = "Fl\xFC" "chtige \x84Zw\xF6lf\x93 \x96 50 \x80 & \xBD kg";
    Image image;
    ASSERT_TRUE(image.Resize(300, 30, true));
    image.FillRect(0, 0, 300, 30, 0xFFFFFFFF);
    font->DrawText(image, 3, 2, 297, 28, text.c_str());
    ExpectInkLikePillow(InkOnWhite(image), PillowInk(DejaVuSansPath, {15}, text, 3, 2, 300, 30)[0]);

    // Another size opens another face over the same data; the old one closes.
    font->SetTrueTypeFace(1, 12);
    EXPECT_FALSE(fonts.GetSizeLibrary().FindEntryOf(OV::VGX::TrueTypeFaceKey(1, 15))->HasObject());
    EXPECT_EQ(fonts.GetFaceDataLibrary().FindEntryOf(1)->referenceCount, 1);
    fonts.Release(5);
    EXPECT_EQ(fonts.GetFaceDataLibrary().FindEntryOf(1)->referenceCount, 0);
}

// A realised font takes new pictures at once, holding exactly the ones it
// uses: another strip, a caret picture and back to the plain caret line.
TEST_F(FontLibraryTest, ARealisedFontTakesNewPictures)
{
    Font* font = fonts.Acquire(1, 0);
    ASSERT_NE(font, nullptr);
    const int32_t width = font->GetTextWidth("Ab", -1);
    ASSERT_GT(width, 0);
    font->SetStripPicture(8);
    EXPECT_EQ(pictures.FindEntry(7)->referenceCount, 0);
    EXPECT_EQ(pictures.FindEntry(8)->referenceCount, 1);
    ASSERT_NE(font->GetGlyphSource(), nullptr);
    EXPECT_EQ(font->GetTextWidth("Ab", -1), width) << "the same glyphs from the other strip";

    Image image;
    ASSERT_TRUE(image.Resize(20, 20, true));
    image.FillRect(0, 0, 20, 20, 0xFF00FF00);
    font->SetCaretPicture(9);
    EXPECT_EQ(pictures.FindEntry(9)->referenceCount, 1);
    font->DrawCaret(image, 4, 2);
    EXPECT_EQ(image.PixelAt(6, 6), 0xFF102030u);
    EXPECT_EQ(image.PixelAt(7, 6), 0xFF00FF00u);
    font->SetCaretPicture(0);
    EXPECT_EQ(pictures.FindEntry(9)->referenceCount, 0);
    font->DrawCaret(image, 12, 2);
    EXPECT_EQ(image.PixelAt(12, 2), 0xFF112233u);
    EXPECT_EQ(image.PixelAt(12, 2 + font->GetHeight() - 1), 0xFF112233u);
    fonts.Release(1);
    EXPECT_EQ(pictures.FindEntry(8)->referenceCount, 0);
}

// Highlighted TrueType text: the record's background, then the glyphs in
// the highlight text colour when it has alpha, else in the text colour.
TEST_F(FontLibraryTest, HighlightedTrueTypeTextTakesTheHighlightColourWhenItHasOne)
{
    Font* font = fonts.Acquire(5, 0);
    ASSERT_NE(font, nullptr);
    font->SetTrueTypeFace(1, 15);
    font->SetTextColour(0xFF0000FFu);
    struct Case {
        uint32_t highlight;
        bool red;
    };
    for (const Case& c : {Case{0xFFFF0000u, true}, Case{0x00FF0000u, false}}) {
        SCOPED_TRACE(c.red ? "highlight colour" : "text colour");
        font->SetHighlightTextColour(c.highlight);
        Image image;
        ASSERT_TRUE(image.Resize(40, 20, true));
        image.FillRect(0, 0, 40, 20, 0xFF000000);
        font->DrawHighlightedText(image, 0, 0, 40, 20, "HI");
        EXPECT_EQ(image.PixelAt(39, 19), 0xFFFFFFFFu) << "the record's white background";
        // Ink over white keeps the ink colour's own channel at full.
        int inked = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                uint32_t p = image.PixelAt(x, y);
                if ((p & 0xFF00) >= 0x8000)
                    continue;
                ++inked;
                EXPECT_EQ(c.red ? p >> 16 & 0xFF : p & 0xFF, 0xFFu) << x << "," << y;
            }
        EXPECT_GT(inked, 10);
    }
    fonts.Release(5);
}

// Reading a record into a realised font lets go of everything it held and
// of its picture library; realised again, it holds what the new record
// names.
TEST_F(FontLibraryTest, ReadingARealisedFontLetsGoOfWhatItHeld)
{
    // Entries appear with their first use.
    auto users = [&](uint32_t id) {
        return pictures.FindEntry(id) != nullptr ? pictures.FindEntry(id)->referenceCount : 0;
    };
    Font* font = fonts.Acquire(1, 0);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(users(7), 1);
    const RecordTesting::ReadOutcome outcome = RecordTesting::ReadFrom(
        ReadBytes(folder + "/font-2.fnt"), [&](OV::GP::BinaryReader& reader) { return font->Read(reader); });
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.position, 40);
    EXPECT_EQ(users(7), 0);
    EXPECT_EQ(font->GetGlyphSource(), nullptr);
    EXPECT_EQ(font->GetTextWidth("Ab", -1), 0);
    // Without a picture library a new picture is only named.
    font->SetCaretPicture(9);
    EXPECT_EQ(users(9), 0);

    ASSERT_TRUE(font->Realize(&pictures, &fonts));
    EXPECT_EQ(users(7), 2) << "strip and highlight strip";
    EXPECT_EQ(users(9), 1);
    EXPECT_NE(font->GetHighlightGlyphSource(), nullptr);
    fonts.Release(1);
    EXPECT_EQ(users(7), 0);
    EXPECT_EQ(users(9), 0);
}
