/*
 * Walks a line of single-byte text with a running pen, to draw it, to measure it, or to find the
 * character boundary nearest a pixel. These walks all take a byte's advance from AdvanceOf, so
 * measured positions match drawn ones. Derived sources change the outcome through GetGlyphWidth
 * and DrawGlyph.
 */
#include "vgx/src/Resources/GlyphSource.h"

#include "platform/os/Windows1252.h"

#include <algorithm>
#include <limits>

namespace OV::VGX {

namespace {

constexpr int64_t Int32Max = std::numeric_limits<int32_t>::max();

bool EndsLine(char byte) { return byte == '\0' || byte == '\n'; }

thread_local uint64_t advancesTaken = 0;

} // namespace

uint32_t GlyphSource::CodeOf(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return os::Windows1252ToUnicode(byte);
    return byte;
}

uint64_t GlyphSource::AdvancesTaken() { return advancesTaken; }

int32_t GlyphSource::AdvanceOf(unsigned char byte) const
{
    ++advancesTaken;
    return fixedPitch_ ? fixedWidth_ : GetGlyphWidth(CodeOf(byte));
}

void GlyphSource::DrawText(OV::UIA::Image& image, int32_t x, int32_t y, int32_t width, int32_t height,
                           uint32_t colour, const char* text)
{
    if (text == nullptr || text[0] == '\0' || width <= 0 || height <= 0)
        return;
    // The sums are made in 64 bits and capped: x 2147483600 with width 100 gives a right edge of
    // 2147483647 rather than a wrapped negative one.
    OV::UIA::ClipScope clip(image, {x, y, int32_t(std::min(x + int64_t(width), Int32Max)),
                                    int32_t(std::min(y + int64_t(height), Int32Max))});
    int64_t pen = 0;
    // The last test also keeps the cast of x + pen within 32 bits.
    for (const char* at = text; !EndsLine(*at) && pen < width && x + pen <= Int32Max; ++at) {
        unsigned char byte = static_cast<unsigned char>(*at);
        DrawGlyph(CodeOf(byte), image, int32_t(x + pen), y, colour);
        pen += AdvanceOf(byte);
    }
}

int32_t GlyphSource::GetTextWidth(const char* text, int32_t length) const
{
    if (text == nullptr || length == 0)
        return 0;
    int64_t width = 0;
    for (int64_t i = 0; (length < 0 || i < length) && !EndsLine(text[i]); ++i)
        width += AdvanceOf(static_cast<unsigned char>(text[i]));
    return int32_t(std::min(width, Int32Max));
}

int32_t GlyphSource::GetCharIndexAt(const char* text, int32_t x) const
{
    if (text == nullptr || text[0] == '\0' || x < 1)
        return 0;
    int64_t pen = 0;
    for (int32_t i = 0;; ++i) {
        int64_t next = pen + AdvanceOf(static_cast<unsigned char>(text[i]));
        // With a glyph from 0 to 10, x 7 gives index 1, while x 5 is halfway and stays at 0.
        if (x < next)
            return next - x < x - pen ? i + 1 : i;
        if (text[i + 1] == '\0')
            return i + 1;
        pen = next;
    }
}

} // namespace OV::VGX
