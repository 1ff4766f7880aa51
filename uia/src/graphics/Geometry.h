#pragma once
// Rectangles, points and sizes of the window layer, in pixels. Rectangles
// are (left, top, right, bottom) with right and bottom exclusive.

#include <cstdint>

namespace OV::UIA {

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int32_t width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

} // namespace OV::UIA
