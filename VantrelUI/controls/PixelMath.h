#pragma once
// Number conversions of the custom controls. Positions, step values and
// pixel columns come from floats that an owner may set to anything: each
// conversion to an integer is held at the ends of the 32-bit range and
// turns not-a-number into 0 (SaturatingTruncate), where the plain
// conversion is undefined.

#include "dsp/src/SaturatingCast.h"

#include <cstdint>

// Halves away from zero: trunc(x + 0.5) from 0 upwards, trunc(x - 0.5)
// below.
inline int32_t RoundHalfAwayToInt32(double number)
{
    return SaturatingTruncate(number >= 0.0 ? number + 0.5 : number - 0.5);
}
