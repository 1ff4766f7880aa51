#pragma once
// Number conversions of the custom controls. Positions, step values and
// pixel columns come from floats that an owner may set to anything: each
// conversion to an integer is held at the ends of the 32-bit range and
// turns not-a-number into 0, where the plain conversion is undefined.

#include <cmath>
#include <cstdint>

// Truncation toward zero.
inline int32_t TruncateToInt32(double number)
{
    if (std::isnan(number))
        return 0;
    if (number >= 2147483647.0)
        return INT32_MAX;
    if (number <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(number);
}

// Halves away from zero: trunc(x + 0.5) from 0 upwards, trunc(x - 0.5)
// below.
inline int32_t RoundHalfAwayToInt32(double number)
{
    return TruncateToInt32(number >= 0.0 ? number + 0.5 : number - 0.5);
}
