/*
 * Reads a true-colour TGA picture, plain or run-length packed, into an image of ARGB words.
 * ReadTGA checks the header, skips what lies before the pixels and has ReadPlain or ReadRunLength
 * fill a local image, which it takes over only once everything was read, so a failed read leaves
 * the image's old pixels alone. One decoder sees every pixel and notes on the way whether one was
 * not opaque; ReadTGA asks it afterwards. The stream stays wherever a failure left it.
 */
#include "uia/src/graphics/Image.h"

#include <algorithm>
#include <cstring>

namespace OV::UIA {

namespace {

constexpr int TypeTrueColour = 2;
constexpr int TypeTrueColourRle = 10;
constexpr int DescriptorTopFirst = 0x20;
constexpr int64_t MaxPacketPixels = 128;

// Reads forward and throws the bytes away, in pieces of at most 256: a count of 600 takes 256, 256
// and 88. A count of 0 reads nothing and succeeds.
bool Skip(OV::GP::BinaryReader& reader, int64_t count)
{
    unsigned char scratch[256];
    while (count > 0) {
        size_t step = size_t(std::min<int64_t>(count, sizeof scratch));
        if (reader.ReadBytes(scratch, step) != step)
            return false;
        count -= int64_t(step);
    }
    return true;
}

// Turns the stored pixels of one depth into ARGB words.
class PixelDecoder {
public:
    PixelDecoder(int depth, bool leastSignificantFirst) : depth_(depth), littleEndian_(leastSignificantFirst) {}

    int BytesPerPixel() const { return depth_ / 8; }
    bool SawTransparency() const { return sawTransparency_; }

    uint32_t Decode(const unsigned char* at)
    {
        // Bytes are blue, green, red whatever the reader's byte order: 10 20 30 (hex) becomes
        // 0xFF302010.
        if (depth_ == 24)
            return 0xFF000000u | uint32_t(at[2]) << 16 | uint32_t(at[1]) << 8 | at[0];
        if (depth_ == 16) {
            uint32_t v = littleEndian_ ? uint32_t(at[0]) | uint32_t(at[1]) << 8
                                       : uint32_t(at[1]) | uint32_t(at[0]) << 8;
            // Only the word 0 is transparent. 0x8000 has no colour bits either but becomes opaque
            // black, and 0x7FFF becomes 0xFFF8F8F8, since five bits fill only the top of each
            // byte.
            if (v == 0) {
                sawTransparency_ = true;
                return 0;
            }
            // 5-5-5 red, green, blue; the top bit carries nothing.
            return 0xFF000000u | (v & 0x1F) << 3 | (v & 0x3E0) << 6 | (v & 0x7C00) << 9;
        }
        uint32_t word = littleEndian_ ? uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 |
                                            uint32_t(at[3]) << 24
                                      : uint32_t(at[3]) | uint32_t(at[2]) << 8 | uint32_t(at[1]) << 16 |
                                            uint32_t(at[0]) << 24;
        // Any alpha below 255 counts, not just 0; the word itself is kept as stored.
        if ((word >> 24) != 255)
            sawTransparency_ = true;
        return word;
    }

private:
    int depth_;
    bool littleEndian_;
    bool sawTransparency_ = false;
};

// The stored pixels are read into the tail of the pixel block and widened
// front to back: each stored pixel is read before its word is written, and
// no word reaches a stored pixel not yet read.
bool ReadPlain(OV::GP::BinaryReader& reader, uint32_t* pixels, int64_t count, PixelDecoder& decoder)
{
    int64_t size = decoder.BytesPerPixel();
    unsigned char* block = reinterpret_cast<unsigned char*>(pixels);
    // Two-byte pixels, count 10: the block has 40 bytes and the stored pixels start at byte 20.
    // Pixel 9 is read at 38 and written to 36 to 39, over its own bytes, so the word must be
    // complete before it is copied. Four-byte pixels start at byte 0 and are replaced in place.
    unsigned char* stored = block + (4 - size) * count;
    if (reader.ReadBytes(stored, size_t(size * count)) != size_t(size * count))
        return false;
    for (int64_t i = 0; i < count; ++i) {
        uint32_t word = decoder.Decode(stored + i * size);
        std::memcpy(block + 4 * i, &word, 4);
    }
    return true;
}

// Packets of up to 128 pixels; a packet that runs past the last pixel is cut
// there.
bool ReadRunLength(OV::GP::BinaryReader& reader, uint32_t* pixels, int64_t count, PixelDecoder& decoder)
{
    int64_t size = decoder.BytesPerPixel();
    unsigned char packet[MaxPacketPixels * 4];
    int64_t filled = 0;
    while (filled < count) {
        unsigned char head;
        if (reader.ReadBytes(&head, 1) != 1)
            return false;
        // The low seven bits hold the length less one: 0x85 is a run of 6 pixels, 0x02 is 3
        // separate ones. The result is at least 1, so the loop always advances.
        int64_t take = std::min<int64_t>((head & 0x7F) + 1, count - filled);
        if (head & 0x80) {
            // A run stores its pixel once, so it is decoded once and repeated.
            if (reader.ReadBytes(packet, size_t(size)) != size_t(size))
                return false;
            std::fill_n(pixels + filled, take, decoder.Decode(packet));
        } else {
            if (reader.ReadBytes(packet, size_t(take * size)) != size_t(take * size))
                return false;
            for (int64_t i = 0; i < take; ++i)
                pixels[filled + i] = decoder.Decode(packet + i * size);
        }
        filled += take;
    }
    return true;
}

} // namespace

bool Image::ReadTGA(OV::GP::BinaryReader& reader, bool detectAlpha)
{
    // The header's 18 bytes are read in order; fields nobody needs are still read to keep the
    // position right. The stream is checked once after the last field, before any value is used.
    int64_t idLength = reader.ReadUInt8();
    int colourMapType = reader.ReadUInt8();
    int imageType = reader.ReadUInt8();
    reader.ReadUInt16();
    int64_t colourMapLength = reader.ReadUInt16();
    int64_t colourMapEntryBits = reader.ReadUInt8();
    reader.ReadUInt16();
    reader.ReadUInt16();
    int32_t width = reader.ReadUInt16();
    int32_t height = reader.ReadUInt16();
    int depth = reader.ReadUInt8();
    int descriptor = reader.ReadUInt8();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    if (imageType != TypeTrueColour && imageType != TypeTrueColourRle)
        return false;
    if (depth != 16 && depth != 24 && depth != 32)
        return false;
    // Computed in 64 bits, as two 16-bit sides can exceed 32 signed bits.
    int64_t count = int64_t(width) * height;
    if (count == 0 || count > MaxTgaPixels)
        return false;
    // The image ID and a colour map lie between the header and the pixels.
    if (!Skip(reader, idLength))
        return false;
    // Entry sizes round up to whole bytes: 256 entries of 15 bits take 512 bytes.
    if (colourMapType == 1 && !Skip(reader, colourMapLength * ((colourMapEntryBits + 7) / 8)))
        return false;
    // Pixels the stream cannot hold are refused before any block is taken
    // for them.
    PixelDecoder decoder(depth, reader.GetByteOrder() == OV::GP::LeastSignificantFirst);
    int64_t size = decoder.BytesPerPixel();
    // The packed minimum assumes full runs: 300 pixels of 4 bytes need at least 3 packets of 5
    // bytes, so 15. A negative remaining count skips the test and leaves short data to the reads.
    int64_t least = imageType == TypeTrueColour ? count * size
                                                : (count + MaxPacketPixels - 1) / MaxPacketPixels * (1 + size);
    int64_t remaining = reader.RemainingBytes();
    if (remaining >= 0 && remaining < least)
        return false;
    Image decoded;
    if (!decoded.Resize(width, height, true))
        return false;
    bool read = imageType == TypeTrueColour ? ReadPlain(reader, decoded.pixels_, count, decoder)
                                            : ReadRunLength(reader, decoded.pixels_, count, decoder);
    if (!read || !OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    // Without this bit the bottom row is stored first.
    if ((descriptor & DescriptorTopFirst) == 0)
        decoded.FlipVertical();
    TakePixels(decoded);
    if (detectAlpha)
        SetHasAlpha(decoder.SawTransparency());
    return true;
}

} // namespace OV::UIA
