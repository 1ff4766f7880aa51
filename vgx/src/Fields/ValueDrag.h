#pragma once
// The number a value field's vertical drag gives, before the field clamps it
// into its range.

#include <cstdint>

namespace OV::VGX {

enum ValueDragMode : uint32_t {
    DragNone = 0,
    DragLinear = 1,
    DragLogarithmic = 2, // decades per pixel
};

// The pointer moved dy pixels (downwards positive) from the drag's anchor,
// at sensitivity units (linear) or decades (logarithmic) per pixel; moving up
// raises the value. A logarithmic drag stays within the decades of the
// minimum and maximum. The logarithm needs a positive minimum, maximum and
// anchor: with any of them 0 or below the drag runs linear, so no
// not-a-number reaches the value. Other modes, and a non-finite anchor or
// sensitivity, keep the anchor.
double DragValue(uint32_t mode, double anchor, int32_t dy, double sensitivity, double minimum, double maximum);

} // namespace OV::VGX
