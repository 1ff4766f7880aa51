#include "vgx/src/Resources/BitmapGlyphSource.h"

#include "platform/os/Windows1252.h"

#include <algorithm>
#include <vector>

namespace OV::VGX {

namespace {

constexpr int32_t GlyphCount = 256;
constexpr uint32_t QuestionMark = 63;

// Glyph n of a strip is the Windows-1252 character of byte n, the code page
// of all text, so the typographic characters the text's bytes 0x80-0x9F
// stand for find their glyphs there. Other codes above 255 draw as "?".
uint32_t IndexOf(uint32_t code)
{
    if (code <= 255)
        return code;
    auto byte = static_cast<unsigned char>(os::UnicodeToWindows1252(char32_t(code)));
    return byte >= 0x80 && byte <= 0x9F ? byte : QuestionMark;
}

} // namespace

BitmapGlyphSource::BitmapGlyphSource(const OV::UIA::Image& strip) : strip_(strip)
{
    // The marker row is the strip's top row as seen from its origin.
    const OV::UIA::Point origin = strip.GetOrigin();
    int32_t columns = 0;
    std::vector<int32_t> markers;
    if (strip.GetPixels() != nullptr && origin.x >= 0 && origin.y >= 0 && origin.x <= strip.GetWidth() &&
        origin.y < strip.GetHeight()) {
        columns = strip.GetWidth() - origin.x;
        for (int32_t column = 0; column < columns; ++column)
            if (strip.PixelAt(origin.x + column, origin.y) != 0)
                markers.push_back(column);
    }
    if (int32_t(markers.size()) == GlyphCount) {
        fixedPitch_ = false;
        height_ = strip.GetHeight() - 1;
        start_[0] = 0;
        // Glyph i + 1 starts at the first marker right of glyph i's start.
        auto next = markers.begin();
        for (int32_t i = 1; i < GlyphCount; ++i) {
            next = std::upper_bound(next, markers.end(), start_[i - 1]);
            start_[i] = *next;
        }
        for (int32_t i = 0; i + 1 < GlyphCount; ++i)
            width_[i] = start_[i + 1] - start_[i];
        width_[GlyphCount - 1] = columns - start_[GlyphCount - 1];
        fixedWidth_ = *std::max_element(width_.begin(), width_.end());
        return;
    }
    fixedPitch_ = true;
    height_ = strip.GetHeight();
    fixedWidth_ = std::max(strip.GetWidth(), 0) / GlyphCount;
    for (int32_t i = 0; i < GlyphCount; ++i) {
        start_[i] = i * fixedWidth_;
        width_[i] = fixedWidth_;
    }
}

int32_t BitmapGlyphSource::GetGlyphWidth(uint32_t code) const { return width_[IndexOf(code)]; }

void BitmapGlyphSource::DrawGlyph(uint32_t code, OV::UIA::Image& image, int32_t x, int32_t y, uint32_t)
{
    uint32_t index = IndexOf(code);
    if (fixedPitch_)
        image.DrawImage(x, y, fixedWidth_, height_, strip_, start_[index], 0);
    else
        image.DrawImage(x, y, width_[index], height_, strip_, start_[index], 1);
}

} // namespace OV::VGX
