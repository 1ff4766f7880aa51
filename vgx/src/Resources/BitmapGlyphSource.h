#pragma once
// Glyphs cut from a strip picture holding the 256 glyphs side by side.
// When the strip's top row holds exactly 256 marker pixels (any non-zero
// word) the strip is proportional: each marker starts a glyph, glyph 0 at
// column 0, and the glyphs lie in the rows below the markers. Otherwise the
// strip is fixed-pitch: its whole height is the line, and each glyph is the
// strip's width ÷ 256 wide. Glyph n is the Windows-1252 character of byte
// n: a code above 255 draws as the glyph of its byte in that code page, or
// as "?" when it has none. Glyphs keep the strip's own colours.

#include "vgx/src/Resources/GlyphSource.h"

#include <array>

namespace OV::VGX {

class BitmapGlyphSource final : public GlyphSource {
public:
    // The strip is not owned and must outlive the source.
    explicit BitmapGlyphSource(const OV::UIA::Image& strip);

    int32_t GetGlyphWidth(uint32_t code) const override;
    void DrawGlyph(uint32_t code, OV::UIA::Image& image, int32_t x, int32_t y, uint32_t colour) override;

private:
    const OV::UIA::Image& strip_;
    std::array<int32_t, 256> start_{};
    std::array<int32_t, 256> width_{};
};

} // namespace OV::VGX
