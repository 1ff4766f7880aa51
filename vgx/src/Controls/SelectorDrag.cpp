// The selector's three drags: each turns a pointer position into a new
// position of the selector.
#include "vgx/src/Controls/SelectorControl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::VGX {

namespace {
// The rotary centre lies this far right of and below the shifted corner.
constexpr double RotaryRadius = 16.0;
} // namespace

float SelectorControl::DragTo(int32_t x, int32_t y, bool start, float speed)
{
    switch (dragMode) {
    case DragRelative:
        return DragRelativeTo(x, y, start, speed);
    case DragAbsolute:
        return DragAbsoluteTo(x, y, start);
    case DragRotary:
        return DragRotaryTo(x, y);
    default:
        return position;
    }
}

float SelectorControl::DragRelativeTo(int32_t x, int32_t y, bool start, float speed)
{
    int32_t coordinate = vertical ? y : x;
    if (start) {
        anchorPosition_ = position;
        anchorCoordinate_ = coordinate;
        return position;
    }
    const OV::UIA::Rect& rect = GetRect();
    int64_t travel = vertical ? int64_t(rect.bottom) - rect.top - 1 : int64_t(rect.right) - rect.left - 1;
    int64_t moved = vertical ? int64_t(anchorCoordinate_) - coordinate : int64_t(coordinate) - anchorCoordinate_;
    float p = anchorPosition_ + speed * float(moved) / float(travel);
    // A control of one pixel has no travel, and a speed that is no number
    // or infinite gives no position: the handle stays.
    if (travel <= 0 || !std::isfinite(p))
        return position;
    // Beyond the range the anchor stays where the pointer left it, so the
    // pointer has to come back there before the position moves again.
    if (p > 1.0f)
        return 1.0f;
    if (p < 0.0f)
        return 0.0f;
    anchorPosition_ = p;
    anchorCoordinate_ = coordinate;
    return p;
}

float SelectorControl::DragAbsoluteTo(int32_t x, int32_t y, bool start)
{
    if (start)
        absoluteOffset_ = margin;
    const OV::UIA::Rect& rect = GetRect();
    int32_t m = absoluteOffset_;
    float p;
    if (vertical) {
        uint32_t divisor = uint32_t(int64_t(rect.bottom) - rect.top - 2 * int64_t(m) - 1);
        p = 1.0f - float(int64_t(y) - (int64_t(rect.top) + m)) / float(divisor);
    } else {
        uint32_t divisor = uint32_t(int64_t(rect.right) - rect.left - 2 * int64_t(m) - 1);
        p = float(int64_t(x) - (int64_t(rect.left) + m)) / float(divisor);
    }
    // A control no larger than its margins gives no number at all.
    if (std::isnan(p))
        return 0.0f;
    return std::clamp(p, 0.0f, 1.0f);
}

float SelectorControl::DragRotaryTo(int32_t x, int32_t y) const
{
    const OV::UIA::Rect& rect = GetRect();
    int64_t dx = int64_t(x) - rect.left + int32_t(rotaryOffsetX);
    int64_t dy = int64_t(y) - rect.top + int32_t(rotaryOffsetY);
    bool leftOfCorner = dx < 0, aboveCorner = dy < 0;
    if (leftOfCorner)
        dx = (int64_t(rect.right) - rect.left) - dx;
    if (aboveCorner)
        dy = (int64_t(rect.bottom) - rect.top) - dy;
    double u = double(dx) / RotaryRadius - 1.0, v = 1.0 - double(dy) / RotaryRadius;
    double r = std::sqrt(u * u + v * v);
    double a = r == 0.0 ? 0.0 : std::acos(std::clamp(-v / r, -1.0, 1.0)) / (2.0 * std::numbers::pi);
    if (!leftOfCorner && dx > RotaryRadius)
        a = 1.0 - a;
    if (aboveCorner) {
        a = 0.5 - a;
        if (a < 0.0)
            a += 1.0;
    }
    if (a >= 1.0 || a < 0.0)
        a = 0.0;
    // Without free rotation the knob does not jump across the gap between
    // its ends.
    if (!freeRotation && ((a >= 0.75 && position <= 0.25f) || (a <= 0.25 && position >= 0.75f)))
        return position;
    return float(a);
}

} // namespace OV::VGX
