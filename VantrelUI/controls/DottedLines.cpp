/*
 * Draws horizontal and vertical dotted lines as single pixels, visiting only the dots that can be
 * seen. Each line function gets the drawable area from VisibleArea, gives up if the line lies
 * outside it, and lets EveryNth step along the rest. Positions are 64-bit so that far-off lines
 * can be cut before they are narrowed.
 */
#include "VantrelUI/controls/DottedLines.h"

#include <algorithm>

namespace {

// Calls point(position) for first, first + spacing, ... below first +
// length that lie in [low, high).
template <class Point>
void EveryNth(int64_t first, int64_t length, int64_t spacing, int64_t low, int64_t high, Point point)
{
    if (spacing < 1)
        return;
    int64_t end = std::min(first + std::max<int64_t>(length, 0), high);
    int64_t at = first;
    // Jumps to the first dot at or after low without shifting the pattern: first -5, spacing 4 and
    // low 0 add 8 and start at 3.
    if (at < low)
        at += (low - at + spacing - 1) / spacing * spacing;
    for (; at < end; at += spacing)
        point(int32_t(at));
}

} // namespace

OV::UIA::Rect VisibleArea(const OV::UIA::Image& image)
{
    OV::UIA::Point origin = image.GetOrigin();
    auto hold = [](int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
    // In drawing coordinates: an image 100 wide with origin 20 covers -20 to 80.
    OV::UIA::Rect area{hold(-int64_t(origin.x)), hold(-int64_t(origin.y)), hold(int64_t(image.GetWidth()) - origin.x),
                       hold(int64_t(image.GetHeight()) - origin.y)};
    if (image.IsClipping()) {
        const OV::UIA::Rect& clip = image.GetClipRect();
        area = {std::max(area.left, clip.left), std::max(area.top, clip.top), std::min(area.right, clip.right),
                std::min(area.bottom, clip.bottom)};
    }
    return area;
}

void DrawDottedHorizontalLine(OV::UIA::Image& image, int64_t x, int64_t y, int64_t length, uint32_t colour,
                              int32_t spacing)
{
    OV::UIA::Rect area = VisibleArea(image);
    // Past this test y fits 32 bits, so the cast below loses nothing.
    if (area.IsEmpty() || y < area.top || y >= area.bottom)
        return;
    EveryNth(x, length, spacing, area.left, area.right,
                [&](int32_t at) { image.FillRect(at, int32_t(y), 1, 1, colour); });
}

void DrawDottedVerticalLine(OV::UIA::Image& image, int64_t x, int64_t y, int64_t length, uint32_t colour,
                            int32_t spacing)
{
    OV::UIA::Rect area = VisibleArea(image);
    if (area.IsEmpty() || x < area.left || x >= area.right)
        return;
    EveryNth(y, length, spacing, area.top, area.bottom,
                [&](int32_t at) { image.FillRect(int32_t(x), at, 1, 1, colour); });
}
