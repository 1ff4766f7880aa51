#pragma once
// The divisor between an integer value and the number a knob or value
// field shows, and the decimals the shown number takes from it.

#include <cmath>
#include <cstdint>

// Scripts pass their own ratio: one of 0, below 0 or no number would make
// every shown value infinite or meaningless, so it acts as 1.
inline float UsableDivisor(float divisor) { return std::isfinite(divisor) && divisor > 0.0f ? divisor : 1.0f; }

// 0 up to a divisor of 1, else one more than the whole decades of divisor
// - 1, between 0 and 3: 10 gives 1, 100 gives 2, 1000 and above 3. A ratio
// just above 1 (1.001) has negative decades, which would make the value
// format no format at all: it shows no decimals.
inline int32_t DivisorDecimals(float divisor)
{
    if (divisor <= 1.0f)
        return 0;
    const double decades = std::log(double(divisor) - 1.0) / std::log(10.0);
    const int32_t decimals = int32_t(std::trunc(decades)) + 1;
    return decimals < 0 ? 0 : decimals < 3 ? decimals : 3;
}
