#include "effects/modules/PannerTrig.h"

#include "dsp/src/SaturatingCast.h"

#include <cmath>

namespace {

constexpr int32_t TableSize = 1025;
constexpr double Pi = 3.14159265358979323846;
constexpr double TwoPi = 2.0 * Pi;

float sineTable[TableSize];
float arcsineTable[TableSize];
bool tablesFilled = false;

// Module load fills the tables, so the audio thread never finds them empty.
const bool filledAtLoad = (InitTrigTables(), true);

}

void InitTrigTables()
{
    if (tablesFilled)
        return;
    for (int32_t n = 0; n < TableSize; ++n) {
        sineTable[n] = float(std::sin(double(n) * Pi / 2048.0));
        arcsineTable[n] = float(std::asin(-1.0 + double(n) / 512.0));
    }
    tablesFilled = true;
}

float FastSin(double phi)
{
    double p = phi;
    if (!std::isfinite(p) || (p > -1e-7 && p < 1e-7))
        return 0.0f;
    // One reduction into 0 .. 2π, whatever the size of the angle (an angle
    // within ±2π is its own remainder: the common case skips the call).
    if (!(p > -TwoPi && p < TwoPi))
        p = std::fmod(p, TwoPi);
    if (p < 0.0)
        p += TwoPi;
    float sign = 1.0f;
    if (p >= Pi) {
        p -= Pi;
        sign = -1.0f;
    }
    if (p >= Pi / 2.0)
        p = Pi - p;
    int32_t n = SaturatingTruncate(float(p * (2.0 / Pi) * 1024.0 + 0.5));
    n = n < 0 ? 0 : (n > TableSize - 1 ? TableSize - 1 : n);
    return sign * sineTable[n];
}

float FastCos(double theta) { return FastSin(theta + Pi / 2.0); }

float FastAsin(double c)
{
    int32_t n = SaturatingTruncate(0.5 + (0.5 * c + 0.5) * 1024.0);
    n = n < 0 ? 0 : (n > TableSize - 1 ? TableSize - 1 : n);
    return arcsineTable[n];
}

float FastAcos(double c) { return float(Pi / 2.0 - double(FastAsin(c))); }

double WarpSine(double u)
{
    if (std::fabs(u) < 9.999999747378752e-05)
        return 0.0;
    const double u2 = u * u;
    return u + u * u2 * (-0.1666666716337204 + u2 * (0.008333333767950535 + u2 * -0.00019841270113829523));
}
