#pragma once
// What both kinds of scroll bar share: hit tests, the enlarged hit area of
// a short thumb, outlines without their corner pixels, the plus and minus
// glyphs of bar buttons.

#include "uia/src/Geometry.h"
#include "uia/src/Image.h"
#include "vgx/src/Detail/PixelCasts.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace OV::VGX {

inline bool ScrollHit(const OV::UIA::Rect& rect, int32_t x, int32_t y)
{
    return !rect.IsEmpty() && x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// A sum held to 32 bits: steps come from view sizes and wheel deltas.
inline int32_t AddPixels(int32_t position, int64_t step)
{
    return int32_t(std::clamp<int64_t>(int64_t(position) + step, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// A thumb shorter than 16 pixels along its bar is hit over 16 pixels
// centred on it, so that a long content still leaves it graspable.
inline OV::UIA::Rect ThumbHitArea(OV::UIA::Rect thumb, bool vertical)
{
    constexpr int32_t Grip = 16;
    int32_t& nearEnd = vertical ? thumb.top : thumb.left;
    int32_t& farEnd = vertical ? thumb.bottom : thumb.right;
    if (int64_t(farEnd) - nearEnd < Grip) {
        farEnd = int32_t((int64_t(nearEnd) + farEnd + Grip) / 2);
        nearEnd = farEnd - Grip;
    }
    return thumb;
}

// A frame whose four corner pixels stay as they were.
inline void OutlineWithoutCorners(OV::UIA::Image& image, const OV::UIA::Rect& rect, uint32_t colour)
{
    int32_t width = rect.Width(), height = rect.Height();
    if (width > 2 && height > 0) {
        image.DrawHorizontalLine(rect.left + 1, rect.top, width - 2, colour);
        image.DrawHorizontalLine(rect.left + 1, rect.bottom - 1, width - 2, colour);
    }
    if (height > 2 && width > 0) {
        image.DrawVerticalLine(rect.left, rect.top + 1, height - 2, colour);
        image.DrawVerticalLine(rect.right - 1, rect.top + 1, height - 2, colour);
    }
}

// Two lines thick, three pixels in from the button's edges.
inline void DrawPlusMinusGlyph(OV::UIA::Image& image, const OV::UIA::Rect& rect, bool plus, uint32_t colour)
{
    int32_t middleY = rect.top + (rect.bottom - rect.top) / 2;
    if (rect.Width() > 6) {
        image.DrawHorizontalLine(rect.left + 3, middleY - 1, rect.Width() - 6, colour);
        image.DrawHorizontalLine(rect.left + 3, middleY, rect.Width() - 6, colour);
    }
    if (!plus || rect.Height() <= 6)
        return;
    int32_t middleX = rect.left + (rect.right - rect.left) / 2;
    image.DrawVerticalLine(middleX - 1, rect.top + 3, rect.Height() - 6, colour);
    image.DrawVerticalLine(middleX, rect.top + 3, rect.Height() - 6, colour);
}

} // namespace OV::VGX
