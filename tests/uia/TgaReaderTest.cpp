/*
 * Tests how an image reads TGA data: against pixels decoded by another program, against small
 * hand-built files with known results, and against broken or oversized ones. The hand-built files
 * are byte strings made of a header and pixel data. They reach the image through a memory reader
 * that knows its length or through a stream that cannot tell it. A refused file must leave size,
 * pixels and alpha flag alone. The largest allocation is recorded to show that the size claimed in
 * a header cannot demand unbounded memory; that record is shared state and is reset before the
 * calls it measures.
 */
#include "gp/src/Streams/StreamReaders.h"
#include "tests/support/Commands.h"
#include "tests/support/CountingAllocator.h"
#include "uia/src/graphics/Image.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using OV::UIA::Image;

namespace {

// With detectAlpha the pixels decide the image's alpha flag; without it the flag keeps its value.
bool ReadTgaBytes(Image& image, std::string bytes, bool detectAlpha)
{
    OV::GP::MemoryBinaryReader reader;
    reader.OpenOnData(OV::GP::StreamModeRead, bytes.data(), bytes.size());
    return image.ReadTGA(reader, detectAlpha);
}

// A stream that cannot tell its position or length, as a pipe would be.
class UntoldStream final : public OV::GP::Stream {
public:
    // Nothing opens this stream, so the constructor sets the mode and the open state that
    // transfers depend on.
    explicit UntoldStream(std::string bytes) : bytes_(std::move(bytes))
    {
        mode_ = OV::GP::StreamModeRead;
        state_ = OV::GP::StreamOpen;
    }
    size_t Read(void* buffer, size_t count) override
    {
        if (!CanTransfer())
            return 0;
        // A request beyond the end hands over what is left and then marks an error: asking for 8
        // bytes with 3 left copies 3 and returns 3.
        size_t got = std::min(count, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, got);
        position_ += got;
        if (got < count)
            state_ = OV::GP::StreamError;
        return got;
    }
    size_t Write(const void*, size_t) override { return 0; }
    // The -1 reports an unknown position. Seek below moves nothing, so bytes can be skipped only
    // by reading them.
    int64_t Tell() override { return -1; }
    void Seek(int64_t, int) override {}

private:
    std::string bytes_;
    size_t position_ = 0;
};

bool ReadTgaUntold(Image& image, std::string bytes, bool detectAlpha)
{
    UntoldStream stream(std::move(bytes));
    OV::GP::BinaryReader reader(&stream);
    return image.ReadTGA(reader, detectAlpha);
}

// The largest block a picture at the size cap takes.
constexpr long CapBytes = long(OV::UIA::MaxTgaPixels) * 4 + 128;

// Low byte first, as TGA stores its numbers: 8192 becomes 00 20.
void Put16(std::string& out, unsigned value)
{
    out += char(value & 0xFF);
    out += char(value >> 8);
}

// Builds the 18-byte TGA header with an empty colour map and the origin at zero. Bit 0x20 of the
// descriptor means that the top row comes first; 0 stores the bottom row first. idLength only
// declares an ID field, whose bytes the caller would have to append.
std::string Header(int type, int width, int height, int depth, int descriptor = 0x20, int idLength = 0)
{
    std::string out;
    out += char(idLength);
    out += char(0);
    out += char(type);
    Put16(out, 0);
    Put16(out, 0);
    out += char(0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, unsigned(width));
    Put16(out, unsigned(height));
    out += char(depth);
    out += char(descriptor);
    return out;
}

// Writes each word low byte first, so a pixel 0xAARRGGBB lands in the file as blue, green, red,
// alpha.
std::string Words32(std::initializer_list<uint32_t> words)
{
    std::string out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out += char((w >> (8 * i)) & 0xFF);
    return out;
}

// A 2 × 2 image filled with a pattern, to see that a refused file leaves it.
void Prefill(Image& image)
{
    // A failed assertion here leaves only this helper, not the test that called it.
    ASSERT_TRUE(image.Resize(2, 2, true));
    for (int i = 0; i < 4; ++i)
        image.GetPixels()[i] = 0x12345600u + uint32_t(i);
}

} // namespace

TEST(TgaReader, DecodesAsPillowDoesForTrueColourFiles)
{
    std::string folder = ProcessScratchFile("tga_cases");
    // The script writes a .tga and a .rgba file for each case and prints one line per case, which
    // the loop below parses.
    std::string manifest = RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                                     "import tga_files\ntga_files.write_cases('" +
                                     folder + "')\n");
    std::istringstream lines(manifest);
    std::string name;
    int type, depth, width, height, transparent;
    int cases = 0;
    while (lines >> name >> type >> depth >> width >> height >> transparent) {
        ++cases;
        SCOPED_TRACE(name + " type " + std::to_string(type) + " depth " + std::to_string(depth));
        Image image;
        ASSERT_TRUE(ReadTgaBytes(image, ReadBytes(folder + "/" + name + ".tga"), true));
        ASSERT_EQ(image.GetWidth(), width);
        ASSERT_EQ(image.GetHeight(), height);
        EXPECT_EQ(image.HasAlpha(), transparent != 0);
        std::string rgba = ReadBytes(folder + "/" + name + ".rgba");
        ASSERT_EQ(rgba.size(), size_t(width) * height * 4);
        int wrong = 0;
        for (int i = 0; i < width * height; ++i) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(rgba.data()) + 4 * i;
            // The reference holds red, green, blue, alpha, while the image packs alpha into the
            // top byte: 01 02 03 FF becomes 0xFF010203. The casts come before the shifts because a
            // byte of 0x80 or more, promoted to int, would not fit after a shift by 24.
            uint32_t expected = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            // Counts each wrong pixel but prints only the first three, so a badly decoded picture
            // does not flood the log.
            if (image.GetPixels()[i] != expected && wrong++ < 3)
                ADD_FAILURE() << "pixel " << i << ": " << std::hex << image.GetPixels()[i] << " against " << expected;
        }
        EXPECT_EQ(wrong, 0);
    }
    // The loop also ends at a line it cannot parse, or at once on an empty manifest; the count
    // keeps that from passing unnoticed.
    EXPECT_EQ(cases, 96);
}

// What the reader promises for the pixel formats and row orders.
TEST(TgaReader, PixelFormatsAndRowOrder)
{
    Image image;
    std::string rgb = Header(2, 2, 1, 24) + std::string("\x01\x02\x03\xFF\xFE\xFD", 6);
    ASSERT_TRUE(ReadTgaBytes(image, rgb, true));
    // The file stores blue first, so 01 02 03 reads as red 03, green 02, blue 01, with full alpha
    // filled in.
    EXPECT_EQ(image.PixelAt(0, 0), 0xFF030201u);
    EXPECT_EQ(image.PixelAt(1, 0), 0xFFFDFEFFu);
    EXPECT_FALSE(image.HasAlpha());

    std::string highColour = Header(2, 2, 1, 16);
    Put16(highColour, 0x7FFF);
    Put16(highColour, 0);
    ASSERT_TRUE(ReadTgaBytes(image, highColour, true));
    // Each colour has 5 bits, and 31 shifted left by 3 gives F8; the low bits are not filled up to
    // FF. The zero word comes out fully transparent, which sets the alpha flag.
    EXPECT_EQ(image.PixelAt(0, 0), 0xFFF8F8F8u);
    EXPECT_EQ(image.PixelAt(1, 0), 0u);
    EXPECT_TRUE(image.HasAlpha());

    // Bottom-up: the first stored row is the last one shown.
    std::string bottomUp = Header(2, 1, 2, 32, 0) + Words32({0xFF000001, 0x80000002});
    ASSERT_TRUE(ReadTgaBytes(image, bottomUp, true));
    EXPECT_EQ(image.PixelAt(0, 0), 0x80000002u);
    EXPECT_EQ(image.PixelAt(0, 1), 0xFF000001u);
    EXPECT_TRUE(image.HasAlpha());

    // Without detection the flag stays as it was.
    image.SetHasAlpha(false);
    // The same bytes raised the flag when detection was on, so a flag that is still false was not
    // touched.
    ASSERT_TRUE(ReadTgaBytes(image, bottomUp, false));
    EXPECT_FALSE(image.HasAlpha());
}

// Run-length packets at every depth, a packet crossing rows, and a packet
// running past the last pixel cut there.
TEST(TgaReader, RunLengthPacketsStopAtTheLastPixel)
{
    struct Case {
        const char* name;
        int depth;
        std::string pixel;
        uint32_t word;
    };
    // The 16-bit word 0x001F has only its five blue bits set and so gives F8 in the lowest byte.
    const Case cases[] = {
        {"16 bits", 16, std::string("\x1F\x00", 2), 0xFF0000F8u},
        {"24 bits", 24, std::string("\x10\x20\x30", 3), 0xFF302010u},
        {"32 bits", 32, std::string("\x10\x20\x30\x40", 4), 0x40302010u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 3 × 2 pixels: a literal of 2, then a run of 128 that covers the
        // other 4 and would run far past them.
        std::string file = Header(10, 3, 2, c.depth);
        // A packet byte holds the count less one, and its high bit marks a run: 1 means two
        // literal pixels, 0xFF a run of 128. The literals end one pixel short of the first row, so
        // the run also crosses into the second.
        file += char(1);
        file += c.pixel + c.pixel;
        file += char(0xFF);
        file += c.pixel;
        Image image;
        ASSERT_TRUE(ReadTgaBytes(image, file, false));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(image.GetPixels()[i], c.word) << i;
    }
}

// Files no true-colour picture can come from, or that end too soon: refused,
// the image as it was. A stream that tells its length gets no block larger
// than it could fill; one that cannot tell none above the size cap.
TEST(TgaReader, HostileFilesAreRefusedWithinBounds)
{
    // Sixteen bytes are exactly what a 2 × 2 picture of 32 bits needs, so the cases with an
    // unsupported type or depth cannot fail for lack of data.
    std::string pixels4 = Words32({1, 2, 3, 4});
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string header16 = Header(2, 2, 2, 16);
    // The short cases stop just before the end of what they need: 13 of 16 bytes, 11 of 12, or a
    // run of 4 whose pixel has 3 of its 4 bytes. The 8193 x 8192 case is a single column over the
    // largest size.
    const Case cases[] = {
        {"empty", ""},
        {"half a header", Header(2, 2, 2, 32).substr(0, 9)},
        {"header only", Header(2, 2, 2, 32)},
        {"truncated pixels", Header(2, 2, 2, 32) + pixels4.substr(0, 13)},
        {"truncated 24-bit pixels", Header(2, 2, 2, 24) + std::string(11, '\x7F')},
        {"truncated run-length data", Header(10, 2, 2, 32) + std::string("\x83\x01\x02\x03", 4)},
        {"literal packet cut short", Header(10, 2, 2, 32) + std::string("\x03\x01\x02\x03\x04\x05", 6)},
        {"colour-mapped", Header(1, 2, 2, 32) + pixels4},
        {"grey", Header(3, 2, 2, 32) + pixels4},
        {"colour-mapped run-length", Header(9, 2, 2, 32) + pixels4},
        {"grey run-length", Header(11, 2, 2, 32) + pixels4},
        {"8 bits", Header(2, 2, 2, 8) + pixels4},
        {"15 bits", Header(2, 2, 2, 15) + pixels4},
        {"zero width", Header(2, 0, 2, 32) + pixels4},
        {"zero height", Header(2, 2, 0, 32) + pixels4},
        {"65535 x 65535", Header(2, 65535, 65535, 32) + pixels4},
        {"65535 x 65535 run-length", Header(10, 65535, 65535, 32) + std::string("\xFF\x01\x02\x03\x04", 5)},
        {"8193 x 8192", Header(2, 8193, 8192, 16) + pixels4},
        {"ID field longer than the file", Header(2, 1, 1, 32, 0x20, 200) + pixels4},
    };
    for (bool told : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (told ? "" : ", stream of unknown length"));
            Image image;
            Prefill(image);
            image.SetHasAlpha(true);
            // Reset after the image is prepared, so its own memory does not count.
            ResetLargestAllocation();
            EXPECT_FALSE(told ? ReadTgaBytes(image, c.bytes, true) : ReadTgaUntold(image, c.bytes, true));
            // At 32 bits, 65535 x 65535 would take about 17 GB. With a known length the few bytes
            // present set the limit; without one the size cap does.
            EXPECT_LE(LargestAllocation(), told ? 4096 : CapBytes);
            ASSERT_EQ(image.GetWidth(), 2);
            ASSERT_EQ(image.GetHeight(), 2);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(image.GetPixels()[i], 0x12345600u + uint32_t(i));
            EXPECT_TRUE(image.HasAlpha());
        }
    }
}

// A header that claims the largest size with too little data behind it.
TEST(TgaReader, PicturesAtTheSizeCapNeedTheirBytes)
{
    Image image;
    ResetLargestAllocation();
    // These ten bytes are two complete runs of 128, so they give 256 of the 67,108,864 pixels
    // claimed. The raw 16-bit file after it would need 134,217,728 bytes and has 1000.
    EXPECT_FALSE(ReadTgaBytes(image, Header(10, 8192, 8192, 32) + std::string(10, '\xFF'), true));
    EXPECT_FALSE(ReadTgaBytes(image, Header(2, 8192, 8192, 16) + std::string(1000, '\x01'), true));
    EXPECT_LT(LargestAllocation(), 4096);
    EXPECT_EQ(image.GetWidth(), 0);
}
