#pragma once
// Anti-aliased glyphs of an opened TrueType face, blended in the text
// colour. Never fixed-pitch; the line height is the face's, in whole
// pixels, and the baseline lies one pixel size below the line's top.

#include "vgx/src/Resources/GlyphSource.h"
#include "vgx/src/Resources/TrueTypeFaces.h"

namespace OV::VGX {

class TrueTypeGlyphSource final : public GlyphSource {
public:
    // False for a pixel size below 1. The face is not owned.
    bool Initialise(TrueTypeFace& face, int32_t pixelSize);

    // The glyph's advance rounded up to whole pixels; 0 without a glyph.
    int32_t GetGlyphWidth(uint32_t code) const override;
    // Each covered pixel inside the image and its clip moves towards the
    // colour by the coverage (the colour's alpha is not used) and gets
    // alpha 0.
    void DrawGlyph(uint32_t code, OV::UIA::Image& image, int32_t x, int32_t y, uint32_t colour) override;

private:
    TrueTypeFace* face_ = nullptr;
    int32_t pixelSize_ = 0;
};

} // namespace OV::VGX
