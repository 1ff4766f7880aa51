#pragma once
// The engine's two-pole low-pass cutoff curve, apart from the converter:
// at the normalised cutoff x, in Hz, the angle (t + 0.002) 0.99 pi / 2 at
// 44.1 kHz (over 1.002), t the exponential series of 6.15 x to its eighth
// power, less 1, over its value at 1.
#include <algorithm>

inline double LowpassCurveHertz(double x)
{
    double series = 1.0, term = 1.0;
    for (int n = 1; n <= 8; ++n)
        series += term *= 6.15 * x / n;
    const double t = std::clamp((series - 1.0) / 388.67682, 0.0, 1.0);
    return (t + 0.002) * 0.99 / 1.002 * 22050.0;
}

// The normalised cutoff at which the curve reaches the frequency.
inline double LowpassCurvePosition(double hertz)
{
    double low = 0.0, high = 1.0;
    for (int i = 0; i < 60; ++i)
        (LowpassCurveHertz((low + high) / 2.0) >= hertz ? high : low) = (low + high) / 2.0;
    return high;
}
