#pragma once
// Float results turned into whole pixels or counts without leaving 32 bits.

#include <cmath>
#include <cstdint>
#include <limits>

namespace OV::VGX {

// Cut toward zero and held to 32 bits; a result that is no number (a view
// of no extent) is 0.
inline int32_t TruncToPixels(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

} // namespace OV::VGX
