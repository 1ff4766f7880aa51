#pragma once
// Float-to-integer conversion that never overflows: truncates towards zero,
// holds values beyond the int32 range at its ends and turns NaN into 0.

#include <cstdint>

inline int32_t SaturatingTruncate(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}
