#pragma once
// Float results turned into whole pixels or counts without leaving 32 bits.

#include <algorithm>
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

// A rectangle from a record may span more than 32 bits; no image is that
// large, so a fill's sides are held to a range whose width still fits.
constexpr int64_t FillReach = (int64_t(1) << 30) - 1;

inline int32_t HoldToFillReach(int32_t side)
{
    return int32_t(std::clamp<int64_t>(side, -FillReach, FillReach));
}

} // namespace OV::VGX
