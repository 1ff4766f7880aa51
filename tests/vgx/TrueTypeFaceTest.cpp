/*
 * Checks glyph widths, ink and clipping of TrueType text against Pillow's rendering of the same
 * font file, and the sharing of font data between sizes. The fixture publishes DejaVu Sans as face
 * 1 and opens a library of face data with a library of sized faces on top. A key made of face id
 * and pixel size acquires a face, and a glyph source initialised with that face measures and
 * draws. Open sizes hold references to the face data, so the sizes have to be cleared first.
 */
#include "tests/support/Commands.h"
#include "tests/vgx/ModuleResources.h"
#include "tests/vgx/TrueTypeText.h"
#include "vgx/src/Resources/TrueTypeFaces.h"
#include "vgx/src/Resources/TrueTypeGlyphSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using OV::UIA::Image;
using OV::VGX::GlyphSource;
using OV::VGX::TrueTypeFace;
using OV::VGX::TrueTypeFaceDataLibrary;
using OV::VGX::TrueTypeFaceKey;
using OV::VGX::TrueTypeGlyphSource;
using OV::VGX::TrueTypeSizeLibrary;

namespace {

// Bytes whose character DejaVu Sans lacks, so that the program draws "?"
// where Pillow draws the face's empty box: DEL and the five bytes
// Windows-1252 leaves undefined.
bool FaceLacks(int byte)
{
    return byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

void PaintWhite(Image& image, int width, int height)
{
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(image.Resize(width, height, true));
    image.FillRect(0, 0, width, height, 0xFFFFFFFF);
}

} // namespace

class TrueTypeFaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearModuleResources();
        SetModuleResource("TTFd", 1, ReadBytes(DejaVuSansPath));
        // Map 0 needs no map resource, so entries arise from the ids and keys the tests acquire.
        ASSERT_TRUE(faceData.LoadMap(0));
        ASSERT_TRUE(sizes.LoadMap(0));
    }

    void TearDown() override
    {
        // Faces still open hold references into faceData, hence this order.
        sizes.Clear();
        faceData.Clear();
    }

    // A source over DejaVu Sans at the size; one that draws nothing when
    // the face cannot open.
    std::unique_ptr<TrueTypeGlyphSource> SourceAt(int pixelSize)
    {
        auto source = std::make_unique<TrueTypeGlyphSource>();
        TrueTypeFace* face = sizes.Acquire(TrueTypeFaceKey(1, pixelSize), 0);
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        EXPECT_NE(face, nullptr);
        if (face != nullptr) {
            EXPECT_TRUE(source->Initialise(*face, pixelSize));
        }
        return source;
    }

    TrueTypeFaceDataLibrary faceData;
    // Built over faceData, so it must be declared after it, which also means it is destroyed
    // before it.
    TrueTypeSizeLibrary sizes{faceData};
};

TEST_F(TrueTypeFaceTest, EveryAdvanceIsWithinAPixelOfPillows)
{
    const std::vector<int> pixelSizes{9, 12, 17};
    std::istringstream lengths(RunTrueTypeOracle("lengths('" + std::string(DejaVuSansPath) + "', [9, 12, 17])"));
    for (int size : pixelSizes) {
        std::unique_ptr<TrueTypeGlyphSource> source = SourceAt(size);
        EXPECT_FALSE(source->IsFixedPitch());
        for (int byte = 0x20; byte <= 0xFF; ++byte) {
            double pillow = 0;
            // Read before the skip below: the answer has a value for each byte, 224 per size, and
            // skipping first would shift all that follow.
            lengths >> pillow;
            // Pillow's text shaping drops the soft hyphen (0xAD), which
            // the face draws all the same.
            if (FaceLacks(byte) || byte == 0xAD)
                continue;
            int advance = source->GetGlyphWidth(GlyphSource::CodeOf(byte));
            EXPECT_LE(std::abs(advance - pillow), 1.0) << "byte " << byte << " at " << size;
            // Rounded up, as bitmap fonts advance by whole pixels.
            EXPECT_EQ(advance, int(std::ceil(pillow))) << "byte " << byte << " at " << size;
        }
    }
    // A stream that has failed stays failed, so this one check catches an answer that was short or
    // malformed anywhere.
    ASSERT_FALSE(lengths.fail());
}

TEST_F(TrueTypeFaceTest, SentencesHavePillowsInkBoxAndCoverage)
{
    // Windows-1252: an en dash, curly quotes and the euro sign among Latin-1.
    const std::string text = "Gr\xF6\xDF" "e: 12,5 dB \x96 \x93Qu\xE4ntchen\x94 \x80";
    // The literal above is split after \xDF because the hex escape would otherwise take the "e" as
    // another digit.
    const std::vector<int> pixelSizes{9, 14, 23};
    std::vector<TextInk> pillow = PillowInk(DejaVuSansPath, pixelSizes, text, 4, 6, 400, 40);
    for (size_t i = 0; i < pixelSizes.size(); ++i) {
        SCOPED_TRACE(pixelSizes[i]);
        Image image;
        PaintWhite(image, 400, 40);
        std::unique_ptr<TrueTypeGlyphSource> source = SourceAt(pixelSizes[i]);
        // The box reaches the image's far corner, 4 + 396 = 400 and 6 + 34 = 40, so it cuts off no
        // more than the canvas itself.
        source->DrawText(image, 4, 6, 396, 34, 0xFF000000, text.c_str());
        ExpectInkLikePillow(InkOnWhite(image), pillow[i]);
        // Blended pixels lose their alpha; the others keep theirs.
        for (int p = 0; p < 400 * 40; ++p) {
            uint32_t pixel = image.GetPixels()[p];
            ASSERT_TRUE(pixel == 0xFFFFFFFF || pixel >> 24 == 0) << p;
        }
    }
    // DejaVu Sans: 1.164 em from line to line.
    EXPECT_EQ(SourceAt(14)->GetHeight(), 16);
}

TEST_F(TrueTypeFaceTest, MissingCharactersDrawTheQuestionMarkOrNothing)
{
    std::unique_ptr<TrueTypeGlyphSource> source = SourceAt(12);
    Image question;
    PaintWhite(question, 24, 20);
    Image missing;
    PaintWhite(missing, 24, 20);
    source->DrawText(question, 2, 2, 20, 18, 0xFF000000, "?");
    // 0x81 stands for U+0081, which the face has no glyph for.
    source->DrawText(missing, 2, 2, 20, 18, 0xFF000000, "\x81");
    EXPECT_EQ(source->GetTextWidth("\x81", -1), source->GetTextWidth("?", -1));
    // Without this, two blank images would pass the comparison below.
    EXPECT_GT(InkOnWhite(question).coverage, 0);
    EXPECT_EQ(0, std::memcmp(question.GetPixels(), missing.GetPixels(), 24 * 20 * 4));

    // A face without "?" draws nothing for what it lacks, and advances 0.
    std::string folder = std::string(VANTREL_TEST_BINARY_DIR) + "/truetype." + std::to_string(getpid());
    // The process id in the folder's name keeps test processes running side by side apart.
    RunCommand("mkdir -p '" + folder + "'");
    RunTrueTypeOracle("subset('" + std::string(DejaVuSansPath) + "', 'AB', '" + folder + "/ab.ttf')");
    SetModuleResource("TTFd", 2, ReadBytes(folder + "/ab.ttf"));
    RunCommand("rm -rf '" + folder + "'");
    TrueTypeFace* ab = sizes.Acquire(TrueTypeFaceKey(2, 12), 0);
    ASSERT_NE(ab, nullptr);
    TrueTypeGlyphSource abSource;
    ASSERT_TRUE(abSource.Initialise(*ab, 12));
    EXPECT_GT(abSource.GetGlyphWidth('A'), 0);
    EXPECT_EQ(abSource.GetGlyphWidth('C'), 0);
    EXPECT_EQ(abSource.GetGlyphWidth('?'), 0);
    Image none;
    PaintWhite(none, 24, 20);
    abSource.DrawText(none, 2, 2, 20, 18, 0xFF000000, "C?C");
    EXPECT_EQ(InkOnWhite(none).coverage, 0);
    // The lacking "C" must not end the text: the "A" after it is still drawn.
    abSource.DrawText(none, 2, 2, 20, 18, 0xFF000000, "CA");
    EXPECT_GT(InkOnWhite(none).coverage, 0);
}

TEST_F(TrueTypeFaceTest, CoverageBlendsTowardsTheColourWithoutItsAlpha)
{
    TrueTypeFace* face = sizes.Acquire(TrueTypeFaceKey(1, 20), 0);
    ASSERT_NE(face, nullptr);
    TrueTypeGlyphSource source;
    ASSERT_TRUE(source.Initialise(*face, 20));
    const OV::VGX::TrueTypeGlyph* glyph = face->Lookup('l');
    ASSERT_NE(glyph, nullptr);
    // The stem of "l" has full coverage somewhere.
    int full = -1;
    for (int i = 0; i < int(glyph->coverage.size()) && full < 0; ++i)
        if (glyph->coverage[i] == 255)
            full = i;
    ASSERT_GE(full, 0);
    Image image;
    PaintWhite(image, 30, 30);
    const uint32_t colour = 0x12C47B3A;
    source.DrawGlyph('l', image, 5, 2, colour);
    // The index into the row-by-row bitmap splits into column and row: with a width of 3, index 7
    // is column 1 of row 2. The baseline lies the pixel size, 20, below the line's top at 2, and
    // the bitmap begins glyph->top above it.
    int x = 5 + glyph->left + full % glyph->width;
    int y = 2 + 20 - glyph->top + full / glyph->width;
    // At full coverage the white beneath drops out and a channel keeps its value: 0xC4 is 196, 196
    // * 255 + 255 = 50235, and shifted right by 8 that is 196 again. The expected pixel is
    // 0x00C47B3A, without the colour's alpha 0x12.
    auto channel = [](uint32_t c, int shift) { return ((c >> shift & 0xFF) * 255 + 255) >> 8; };
    EXPECT_EQ(image.PixelAt(x, y), channel(colour, 16) << 16 | channel(colour, 8) << 8 | channel(colour, 0));
    // Outside the glyph's bitmap nothing changed.
    EXPECT_EQ(image.PixelAt(0, 0), 0xFFFFFFFFu);
}

TEST_F(TrueTypeFaceTest, DrawingStaysInsideTheBoxAndTheImage)
{
    std::unique_ptr<TrueTypeGlyphSource> source = SourceAt(16);
    Image image;
    PaintWhite(image, 40, 24);
    source->DrawText(image, 10, 4, 6, 9, 0xFF000000, "WWW");
    TextInk ink = InkOnWhite(image);
    // A blank image would pass the four bounds below, since its ink box starts at INT_MAX and ends
    // at INT_MIN.
    EXPECT_GT(ink.coverage, 0);
    EXPECT_GE(ink.left, 10);
    // The box ends at 10 + 6 = 16 across and 4 + 9 = 13 down, both exclusive like the ink's edges.
    EXPECT_LE(ink.right, 16);
    EXPECT_GE(ink.top, 4);
    EXPECT_LE(ink.bottom, 13);

    // Glyphs hanging over every edge of a small image, with an origin.
    Image small;
    PaintWhite(small, 7, 5);
    small.SetOrigin({2, 1});
    source->DrawText(small, -6, -9, 40, 40, 0xFF000000, "Wg|");
    source->DrawText(small, 3, -2, 40, 40, 0xFF000000, "Wg|");
    EXPECT_GT(InkOnWhite(small).coverage, 0);
}

TEST_F(TrueTypeFaceTest, SizesShareTheirFaceDataAndLetGoOfItWhenClosed)
{
    const uint32_t key12 = TrueTypeFaceKey(1, 12), key14 = TrueTypeFaceKey(1, 14);
    // The pixel size takes the top 8 bits and the face id the lower 24: 12 << 24 | 1.
    EXPECT_EQ(key12, 0x0C000001u);
    TrueTypeFace* face12 = sizes.Acquire(key12, 0);
    TrueTypeFace* face14 = sizes.Acquire(key14, 0);
    ASSERT_NE(face12, nullptr);
    ASSERT_NE(face14, nullptr);
    EXPECT_NE(face12, face14);
    // Each open size holds one reference to the data. Acquiring a size again counts on that size's
    // own entry, so the data's count stays at 2.
    EXPECT_EQ(faceData.FindEntryOf(1)->referenceCount, 2);
    EXPECT_EQ(sizes.Acquire(key12, 0), face12);
    EXPECT_EQ(faceData.FindEntryOf(1)->referenceCount, 2);

    // This size was acquired twice, so only the second release closes it and gives back its hold
    // on the data.
    EXPECT_FALSE(sizes.Release(key12));
    EXPECT_TRUE(sizes.Release(key12));
    EXPECT_FALSE(sizes.FindEntryOf(key12)->HasObject());
    EXPECT_EQ(faceData.FindEntryOf(1)->referenceCount, 1);
    EXPECT_TRUE(faceData.FindEntryOf(1)->HasObject());
    EXPECT_TRUE(sizes.Release(key14));
    EXPECT_EQ(faceData.FindEntryOf(1)->referenceCount, 0);
    EXPECT_FALSE(faceData.FindEntryOf(1)->HasObject());
}

TEST_F(TrueTypeFaceTest, FacesThatCannotOpenLeaveTheDataOfOthersAlone)
{
    SetModuleResource("TTFd", 3, std::string(200, 'x'));
    TrueTypeFace* face = sizes.Acquire(TrueTypeFaceKey(1, 12), 0);
    ASSERT_NE(face, nullptr);
    // No pixel size, data that is no face, a face id without data.
    for (uint32_t key : {1u, TrueTypeFaceKey(3, 12), TrueTypeFaceKey(4, 12)}) {
        EXPECT_EQ(sizes.Acquire(key, 0), nullptr) << key;
        EXPECT_TRUE(sizes.Release(key)) << key;
    }
    // One reference is left, that of the open face; the failed attempts have given back whatever
    // they took.
    EXPECT_EQ(faceData.FindEntryOf(1)->referenceCount, 1);
    EXPECT_EQ(faceData.FindEntryOf(3)->referenceCount, 0);
    EXPECT_FALSE(faceData.FindEntryOf(3)->HasObject());
    // The open face still reads its data for glyphs it has not drawn yet.
    EXPECT_NE(face->Lookup('Q'), nullptr);
}

TEST_F(TrueTypeFaceTest, FreeTypeLivesWhileAnyFaceDataLibraryDoes)
{
    EXPECT_NE(faceData.GetFreeType(), nullptr);
    {
        TrueTypeFaceDataLibrary second;
        EXPECT_EQ(second.GetFreeType(), faceData.GetFreeType());
    }
    // This size is first opened after the second library is gone, so both opening and glyph lookup
    // need FreeType to be still alive.
    TrueTypeFace* face = sizes.Acquire(TrueTypeFaceKey(1, 11), 0);
    ASSERT_NE(face, nullptr);
    EXPECT_NE(face->Lookup('k'), nullptr);
}

TEST(TrueTypeFaceKey, FaceIdAndPixelSizeMustFit)
{
    // The largest id, 24 bits, and the largest size, 8 bits, together fill the key.
    EXPECT_EQ(TrueTypeFaceKey(0xFFFFFF, 255), 0xFFFFFFFFu);
    for (auto [faceId, size] : std::vector<std::pair<uint32_t, int>>{{0, 12}, {0x1000000, 12}, {1, 0}, {1, 256}, {1, -1}})
        EXPECT_EQ(TrueTypeFaceKey(faceId, size), 0u) << faceId << " " << size;
}
