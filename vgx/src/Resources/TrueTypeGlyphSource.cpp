/*
 * Measures and draws text with the glyphs of a TrueType face, blending their coverage bytes into
 * the image's pixels. Initialise must succeed first: without a face nothing is drawn and widths
 * are 0. The face is borrowed, so it must outlive its use here.
 */
#include "vgx/src/Resources/TrueTypeGlyphSource.h"

#include <algorithm>

namespace OV::VGX {

namespace {

uint32_t Blend(uint32_t colour, uint32_t old, uint32_t coverage, int shift)
{
    uint32_t c = colour >> shift & 0xFF;
    uint32_t o = old >> shift & 0xFF;
    // The weights add up to 256, so a channel cannot spill into the next: 200 over 100 at coverage
    // 128 gives 38400 >> 8, which is 150.
    return (c * coverage + o * (256 - coverage)) >> 8 << shift;
}

} // namespace

bool TrueTypeGlyphSource::Initialise(TrueTypeFace& face, int32_t pixelSize)
{
    if (pixelSize <= 0)
        return false;
    face_ = &face;
    pixelSize_ = pixelSize;
    fixedPitch_ = false;
    fixedWidth_ = 0;
    // Rounds 26.6 fixed point to the nearest pixel: 1000, or 15.625 pixels, gives 16.
    height_ = int32_t((face.GetLineHeight() + 32) >> 6);
    return true;
}

int32_t TrueTypeGlyphSource::GetGlyphWidth(uint32_t code) const
{
    const TrueTypeGlyph* glyph = face_ == nullptr ? nullptr : face_->Lookup(code);
    // Rounds up, so an advance of 577, just over 9 pixels, takes 10.
    return glyph == nullptr ? fixedWidth_ : int32_t((glyph->advance + 63) / 64);
}

void TrueTypeGlyphSource::DrawGlyph(uint32_t code, OV::UIA::Image& image, int32_t x, int32_t y, uint32_t colour)
{
    const TrueTypeGlyph* glyph = face_ == nullptr ? nullptr : face_->Lookup(code);
    if (glyph == nullptr || image.GetPixels() == nullptr)
        return;
    // The image in drawing coordinates, cut to the clip when clipping is on.
    const OV::UIA::Point origin = image.GetOrigin();
    // Origin 10 and width 100 make the area run from -10 up to, but not including, 90.
    int64_t areaLeft = -int64_t(origin.x), areaTop = -int64_t(origin.y);
    int64_t areaRight = areaLeft + image.GetWidth(), areaBottom = areaTop + image.GetHeight();
    if (image.IsClipping()) {
        const OV::UIA::Rect& clip = image.GetClipRect();
        areaLeft = std::max<int64_t>(areaLeft, clip.left);
        areaTop = std::max<int64_t>(areaTop, clip.top);
        areaRight = std::min<int64_t>(areaRight, clip.right);
        areaBottom = std::min<int64_t>(areaBottom, clip.bottom);
    }
    int64_t left = int64_t(x) + glyph->left;
    // The baseline lies pixelSize_ below y: at size 16, a glyph with top 12 starts 4 rows down.
    int64_t top = int64_t(y) + pixelSize_ - glyph->top;
    for (int32_t row = 0; row < glyph->rows; ++row) {
        int64_t py = top + row;
        if (py < areaTop || py >= areaBottom)
            continue;
        const unsigned char* coverage = glyph->coverage.data() + size_t(row) * glyph->width;
        for (int32_t column = 0; column < glyph->width; ++column) {
            int64_t px = left + column;
            uint32_t l = coverage[column];
            if (l == 0 || px < areaLeft || px >= areaRight)
                continue;
            uint32_t& pixel = image.PixelAt(int32_t(px + origin.x), int32_t(py + origin.y));
            // All three channels are blended from the old pixel before the result is stored.
            pixel = Blend(colour, pixel, l, 16) | Blend(colour, pixel, l, 8) | Blend(colour, pixel, l, 0);
        }
    }
}

} // namespace OV::VGX
