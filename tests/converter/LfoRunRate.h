#pragma once
// The module's LFO rate law, apart from the converter and in double
// precision: a written frequency, held to 0.02 .. 210 Hz, runs at
// 0.125 E(ln 8f), E the exponential series cut at its eighth power.
#include <algorithm>
#include <cmath>

inline double ModuleLfoRunHertz(double written)
{
    const double z = std::log(8.0 * std::clamp(written, 0.02, 210.0));
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 8; ++n)
        sum += term *= z / n;
    return 0.125 * sum;
}
