#include "effects/filters/FilterDesign.h"

#include <cmath>
#include <numbers>

namespace FilterDesign {

namespace {

// Held to 0..1; NaN counts as 0.
double Unit(double x) { return !(x > 0.0) ? 0.0 : (x > 1.0 ? 1.0 : x); }

bool NearZero(double y) { return y > -0.0001 && y < 0.0001; }

// 2 tan 0.5: the prototype's corner prewarped for the bilinear transform.
constexpr double PrewarpedCorner = 1.092604979687581;

} // namespace

float RateFactor(float sampleRate) { return float(44100.0 / double(sampleRate) / (1.0 + double(CutoffFloor))); }

double ExpSeries(double t)
{
    if (NearZero(t))
        return 1.0;
    const FastExp e;
    double t2 = t * t;
    double t3 = t2 * t;
    double t4 = t3 * t;
    double t5 = t4 * t;
    double t6 = t5 * t;
    double t7 = t6 * t;
    double t8 = double(float(t7 * t));
    return 1.0 + t + t2 * e.c2 + t3 * e.c3 + t4 * e.c4 + t5 * e.c5 + t6 * e.c6 + t7 * e.c7 + t8 * e.c8;
}

float ExpSeries6(float x)
{
    if (std::fabs(x) < 0.00001f)
        return 1.0f;
    const FastExp e;
    const float x2 = x * x;
    const float x3 = x2 * x;
    const float x4 = x3 * x;
    const float x5 = x4 * x;
    const float x6 = x5 * x;
    return 1.0f + x + x2 * e.c2 + x3 * e.c3 + x4 * e.c4 + x5 * e.c5 + x6 * e.c6;
}

double CutoffCurve(float cutoff, float rateFactor)
{
    // 1 / (E(6.15) − 1): the curve runs from 0 to 1.
    double f = Unit((ExpSeries(6.15 * Unit(cutoff)) - 1.0) * 0.0025728315955780086);
    return Unit((f + double(CutoffFloor)) * double(rateFactor));
}

double Warp(double g, float warp) { return g * (std::numbers::pi / 2.0) * double(warp); }

double ResonanceCurve(float resonance)
{
    double d = 1.0 - double(resonance);
    return Unit(1.0 - d * d);
}

double SeriesSine(double y)
{
    if (NearZero(y))
        return 0.0;
    const FastExp e;
    double y2 = y * y;
    double y3 = y2 * y;
    double y5 = y3 * y2;
    double y7 = y5 * y2;
    return y - y3 * e.c3 + y5 * e.c5 - y7 * e.c7;
}

double SeriesCosine(double y)
{
    if (NearZero(y))
        return 1.0;
    const FastExp e;
    double y2 = y * y;
    double y4 = y2 * y2;
    double y6 = y4 * y2;
    return 1.0 - y2 * e.c2 + y4 * e.c4 - y6 * e.c6;
}

double LowpassShift(double a) { return SeriesSine(0.5 - a) / SeriesSine(0.5 + a); }

double HighpassShift(double a) { return -SeriesCosine(0.5 + a) / SeriesCosine(a - 0.5); }

FirstOrderDesign TransformFirstOrder(const FirstOrderSection& prototype, double k, Shift shift)
{
    double p0 = prototype.b0;
    double p1 = prototype.b1;
    double q = prototype.a1;
    double m = 1.0 / (q * k + 1.0);
    FirstOrderDesign d{};
    double x = (p0 - k * p1) * m;
    if (shift == Shift::Lowpass) {
        d.a1 = (k + q) * m;
        double y = (p1 - k * p0) * m;
        double z = (1.0 - d.a1) / (x + y);
        d.b0 = x * z;
        d.b1 = y * z;
    } else {
        d.a1 = -(k + q) * m;
        double y = -(p1 - k * p0) * m;
        double z = (1.0 + d.a1) / (x - y);
        d.b0 = x * z;
        d.b1 = y * z;
    }
    return d;
}

SectionDesign TransformSection(const BiquadSection& prototype, double k, float rho1, float rho2, double s,
                               Shift shift)
{
    double q0 = prototype.b0;
    double q1 = prototype.b1;
    double q2 = prototype.b2;
    double d1 = double(prototype.a1) * (1.0 + double(rho1) * s);
    double d2 = double(prototype.a2) * (1.0 + double(rho2) * s);
    double k2 = k * k;
    double n = 1.0 / (1.0 + k * d1 - k2 * d2);
    SectionDesign d{};
    d.a1 = (d1 * (1.0 + k2) + 2.0 * k - 2.0 * k * d2) * n;
    d.a2 = (d2 - k * d1 - k2) * n;
    d.b0 = (q0 - k * q1 + k2 * q2) * n;
    d.b1 = (q1 * (1.0 + k2) - 2.0 * k * (q0 + q2)) * n;
    d.b2 = (q2 - k * q1 + k2 * q0) * n;
    if (shift == Shift::Highpass) {
        d.a1 = -d.a1;
        d.b1 = -d.b1;
    }
    return d;
}

void Normalize(SectionDesign* sections, int32_t count, double gain, Shift shift)
{
    double sign = shift == Shift::Lowpass ? 1.0 : -1.0;
    double denominators = 0.0;
    double numerators = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const SectionDesign& d = sections[i];
        denominators += 1.0 - sign * d.a1 - d.a2;
        numerators += d.b0 + sign * d.b1 + d.b2;
    }
    double factor = gain * denominators / numerators;
    for (int32_t i = 0; i < count; ++i) {
        sections[i].b0 *= factor;
        sections[i].b1 *= factor;
        sections[i].b2 *= factor;
    }
}

BiquadSection Store(const SectionDesign& d)
{
    return BiquadSection{float(d.b1), float(d.b2), float(d.a1), float(d.a2), float(d.b0)};
}

FirstOrderSection Store(const FirstOrderDesign& d) { return FirstOrderSection{float(d.b0), float(d.b1), float(d.a1)}; }

BiquadSection ButterworthSection(int32_t k, int32_t order)
{
    const double w = PrewarpedCorner;
    const double w2 = w * w;
    double theta = std::numbers::pi * double(2 * k + 1) / double(2 * order);
    // The section design runs only when the sample rate is set, off the
    // coefficient updates, so it takes the library's cosine.
    double c = std::cos(theta);
    double d = w2 + 4.0 + 4.0 * w * c;
    BiquadSection s;
    s.b1 = float(2.0 * w2 / d);
    s.b2 = float(w2 / d);
    s.a1 = float((8.0 - 2.0 * w2) / d);
    s.a2 = float((-4.0 + 4.0 * w * c - w2) / d);
    s.b0 = float(w2 / d);
    return s;
}

FirstOrderSection FirstOrderPrototype() { return FirstOrderSection{0.2618715167045593f, 0.2618715167045593f, 0.29340800642967224f}; }

}
