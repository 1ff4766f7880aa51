#pragma once
// What a font draws its characters with: a line height, an advance per
// character code and a way to put one glyph into an image. Text is one
// line of Windows-1252 bytes, ending at NUL or line feed.

#include "uia/src/graphics/Image.h"

#include <cstdint>

namespace OV::VGX {

class GlyphSource {
public:
    GlyphSource() = default;
    GlyphSource(const GlyphSource&) = delete;
    GlyphSource& operator=(const GlyphSource&) = delete;
    virtual ~GlyphSource() = default;

    // The advance of a character code, in pixels.
    virtual int32_t GetGlyphWidth(uint32_t) const { return fixedWidth_; }
    // The glyph of a code with its pen at x; y is the top of the line. The
    // base draws nothing.
    virtual void DrawGlyph(uint32_t, OV::UIA::Image&, int32_t, int32_t, uint32_t) {}

    // The character code of a text byte: the byte itself, except that
    // 0x80..0x9F are the typographic characters of Windows-1252.
    static uint32_t CodeOf(unsigned char byte);

    // Draws the text's first line from (x, y), cut to the box of width ×
    // height there (and to the image's clip when clipping is on). A glyph
    // that starts inside the box is drawn whole, then cut.
    void DrawText(OV::UIA::Image& image, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour,
                  const char* text);
    // The advance of the first length bytes of the line (all of it when
    // length is negative).
    int32_t GetTextWidth(const char* text, int32_t length) const;
    // The character boundary nearest to x (the left one when halfway).
    // Line feeds count as ordinary characters here.
    int32_t GetCharIndexAt(const char* text, int32_t x) const;

    // The advances the calling thread has taken of any glyph source so far,
    // one for each character measured or drawn: the work text costs, which
    // tests hold to the length of the text.
    static uint64_t AdvancesTaken();

    int32_t GetHeight() const { return height_; }
    int32_t GetFixedWidth() const { return fixedWidth_; }
    bool IsFixedPitch() const { return fixedPitch_; }

protected:
    // The advance of a text byte as drawing moves the pen.
    int32_t AdvanceOf(unsigned char byte) const;

    int32_t height_ = 0;
    int32_t fixedWidth_ = 0;
    bool fixedPitch_ = true;
};

} // namespace OV::VGX
