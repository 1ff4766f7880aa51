#pragma once
// What both kinds of scroll bar share: hit tests, the enlarged hit area of
// a short thumb, outlines without their corner pixels, the plus and minus
// glyphs of bar buttons.

#include "uia/src/graphics/Geometry.h"
#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/PixelCasts.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace OV::VGX {

inline bool ScrollHit(const OV::UIA::Rect& rect, int32_t x, int32_t y)
{
    return !rect.IsEmpty() && x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Held to 32 bits.
inline int32_t Pixels(int64_t value)
{
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A rectangle from edges summed in 64 bits (insets, margins and thicknesses
// are the host's to choose), held to 32 bits so that its width and height
// fit in 32 bits as well.
inline OV::UIA::Rect HeldRect(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    int32_t l = Pixels(left), t = Pixels(top);
    return {l, t, Pixels(l + int64_t(Pixels(right - l))), Pixels(t + int64_t(Pixels(bottom - t)))};
}

// A sum held to 32 bits: steps come from view sizes and wheel deltas.
inline int32_t AddPixels(int32_t position, int64_t step)
{
    return int32_t(std::clamp<int64_t>(int64_t(position) + step, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// The lowest scroll position, where the content's end meets the view's: 0
// when the content fits. A view of negative extent (a frame narrower than
// its bars and insets) would put it below −2^31 + 1; it stops there, so
// that every position can be negated.
inline int32_t LowestScrollPosition(int64_t view, int64_t content)
{
    return int32_t(std::clamp<int64_t>(view - content, -int64_t(std::numeric_limits<int32_t>::max()), 0));
}

// A position held to the content: within [LowestScrollPosition, 0].
inline int32_t HoldScrollPosition(int64_t position, int32_t view, int32_t content)
{
    return int32_t(std::clamp<int64_t>(position, LowestScrollPosition(view, content), 0));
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
