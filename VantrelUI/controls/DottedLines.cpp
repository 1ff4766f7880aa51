#include "VantrelUI/controls/DottedLines.h"

#include <algorithm>

namespace {

// The drawable span [first, end) along one axis, in drawing coordinates:
// the image less the origin, cut to the clip when clipping is on.
struct Span {
    int64_t first, end;
};

Span Drawable(const OV::UIA::Image& image, bool horizontal)
{
    int64_t origin = horizontal ? image.GetOrigin().x : image.GetOrigin().y;
    int64_t size = horizontal ? image.GetWidth() : image.GetHeight();
    Span span{-origin, size - origin};
    if (image.IsClipping()) {
        const OV::UIA::Rect& clip = image.GetClipRect();
        span.first = std::max<int64_t>(span.first, horizontal ? clip.left : clip.top);
        span.end = std::min<int64_t>(span.end, horizontal ? clip.right : clip.bottom);
    }
    return span;
}

// The dots of a line from start over length pixels that fall inside the
// span, keeping their parity with the line's first pixel.
template <class Put>
void EachDot(int64_t start, int64_t length, Span span, Put put)
{
    int64_t first = std::max(start, span.first);
    first += (first - start) & 1;
    int64_t end = std::min(start + length, span.end);
    for (int64_t at = first; at < end; at += 2)
        put(int32_t(at));
}

} // namespace

void DrawDottedHorizontalLine(OV::UIA::Image& image, int32_t x, int32_t y, int64_t length, uint32_t colour)
{
    EachDot(x, length, Drawable(image, true), [&](int32_t at) { image.FillRect(at, y, 1, 1, colour); });
}

void DrawDottedVerticalLine(OV::UIA::Image& image, int32_t x, int32_t y, int64_t length, uint32_t colour)
{
    EachDot(y, length, Drawable(image, false), [&](int32_t at) { image.FillRect(x, at, 1, 1, colour); });
}
