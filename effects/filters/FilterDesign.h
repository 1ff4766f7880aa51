#pragma once
// The coefficient design shared by the filter classes. A fixed digital
// low-pass prototype with its corner at one radian per sample (Butterworth
// sections by the bilinear transform, or a first-order section) is moved to
// the wanted corner by the low-pass to low-pass or low-pass to high-pass
// spectral transformation. Sine, cosine and the exponential are fixed
// truncated series, so that an update costs a few dozen multiplications and
// can run every 32 samples on the audio thread; no library function is
// called. Every step is a pure function of doubles; the classes store the
// results as floats. The steps are defined here and always inlined, so that
// a class's update compiles to one stretch of arithmetic whose independent
// chains the processor overlaps, not a call per step (left to itself the
// compiler calls the lane forms of the steps the two-pole classes share).
//
// The steps that take a control value are templates over the number type:
// double, or DoubleLanes, two designs side by side in the lanes of an SSE2
// vector. Each lane takes the operations of the double form in the same
// order (the tree builds with -ffp-contract=off), and where the double form
// takes a branch a lane selects the same value, so a lane gives the double
// form's result to the bit.

#include "effects/filters/BiquadSection.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <type_traits>

typedef double DoubleLanes __attribute__((vector_size(16)));

// The coefficients of the exponential series after the linear term, then ln 2
// and 2 ln 2, as the floats every coefficient update uses.
struct FastExp {
    float c2 = 0.5f;
    float c3 = 1.0f / 6.0f;
    float c4 = 1.0f / 24.0f;
    float c5 = 1.0f / 120.0f;
    float c6 = 1.0f / 720.0f;
    float c7 = 1.0f / 5040.0f;
    float c8 = 1.0f / 40320.0f;
    float ln2 = 0.693147180559945f;
    float twoLn2 = 1.38629436111989f;
};

namespace FilterDesign {

// Held to 0..1; NaN counts as 0.
template <typename T = double>
[[gnu::always_inline]] inline T HeldToUnit(std::type_identity_t<T> x)
{
    return !(x > 0.0) ? 0.0 : (x > 1.0 ? 1.0 : x);
}

// Where the series give their value at 0 exactly: a bool, or a lane mask.
template <typename T = double>
[[gnu::always_inline]] inline auto NearZero(std::type_identity_t<T> y)
{
    return y > -0.0001 && y < 0.0001;
}

// The value rounded to a float and back.
inline double ThroughFloat(double x) { return double(float(x)); }
inline DoubleLanes ThroughFloat(DoubleLanes x)
{
    return __builtin_convertvector(__builtin_convertvector(x, float __attribute__((vector_size(8)))), DoubleLanes);
}

// The half-angle factors of the two shifts: the target corner in radians per
// sample is twice the half-angle.
constexpr double LowpassHalfAngle = 0.9987809049669;
constexpr double HighpassHalfAngle = 0.99713317384107;
// The float 0.002 by which the rate factor and the cutoff curve lift the
// lowest corner off zero.
constexpr float CutoffFloor = 0.002f;

// (44100 / rate) / (1 + 0.002): makes a cutoff value mean the same hertz at
// every rate.
float RateFactor(float sampleRate);

// The degree-8 polynomial of e^t with the FastExp coefficients (its last
// power rounded to a float); 1 for t within ±0.0001.
template <typename T = double>
[[gnu::always_inline]] inline T ExpSeries(std::type_identity_t<T> t)
{
    const FastExp e;
    T t2 = t * t;
    T t3 = t2 * t;
    T t4 = t3 * t;
    T t5 = t4 * t;
    T t6 = t5 * t;
    T t7 = t6 * t;
    T t8 = ThroughFloat(t7 * t);
    T series = 1.0 + t + t2 * e.c2 + t3 * e.c3 + t4 * e.c4 + t5 * e.c5 + t6 * e.c6 + t7 * e.c7 + t8 * e.c8;
    return NearZero<T>(t) ? 1.0 : series;
}

// The degree-6 polynomial of e^x in floats with the FastExp coefficients; 1
// for x within ±0.00001.
inline float ExpSeries6(float x)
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

// The cutoff control (held to 0..1) as a fraction g of the Nyquist
// frequency, along the degree-8 polynomial of the exponential. (The lanes
// hold float cutoffs as doubles.)
template <typename T = double>
[[gnu::always_inline]] inline T CutoffCurve(std::type_identity_t<T> cutoff, float rateFactor)
{
    // 1 / (E(6.15) − 1): the curve runs from 0 to 1.
    T f = HeldToUnit<T>((ExpSeries<T>(6.15 * HeldToUnit<T>(cutoff)) - 1.0) * 0.0025728315955780086);
    return HeldToUnit<T>((f + double(CutoffFloor)) * double(rateFactor));
}

// g · π/2 · W: the warped angle the classes store.
template <typename T = double>
[[gnu::always_inline]] inline T Warp(std::type_identity_t<T> g, float warp)
{
    return g * (std::numbers::pi / 2.0) * double(warp);
}

// r = 1 − (1 − res)², held to 0..1 (res itself is not held first; the lanes
// hold float resonances as doubles).
template <typename T = double>
[[gnu::always_inline]] inline T ResonanceCurve(std::type_identity_t<T> resonance)
{
    T d = 1.0 - resonance;
    return HeldToUnit<T>(1.0 - d * d);
}

// The sine and cosine series to the seventh and sixth power; 0 and 1 for
// arguments within ±0.0001.
template <typename T = double>
[[gnu::always_inline]] inline T SeriesSine(std::type_identity_t<T> y)
{
    const FastExp e;
    T y2 = y * y;
    T y3 = y2 * y;
    T y5 = y3 * y2;
    T y7 = y5 * y2;
    T series = y - y3 * e.c3 + y5 * e.c5 - y7 * e.c7;
    return NearZero<T>(y) ? 0.0 : series;
}

template <typename T = double>
[[gnu::always_inline]] inline T SeriesCosine(std::type_identity_t<T> y)
{
    const FastExp e;
    T y2 = y * y;
    T y4 = y2 * y2;
    T y6 = y4 * y2;
    T series = 1.0 - y2 * e.c2 + y4 * e.c4 - y6 * e.c6;
    return NearZero<T>(y) ? 1.0 : series;
}

// The transformation parameter K of the prototype (half-angle 0.5) for a
// target half-angle a.
template <typename T = double>
[[gnu::always_inline]] inline T LowpassShift(std::type_identity_t<T> a)
{
    return SeriesSine<T>(0.5 - a) / SeriesSine<T>(0.5 + a);
}

template <typename T = double>
[[gnu::always_inline]] inline T HighpassShift(std::type_identity_t<T> a)
{
    return -SeriesCosine<T>(0.5 + a) / SeriesCosine<T>(a - 0.5);
}

enum class Shift { Lowpass, Highpass };

struct FirstOrderDesign {
    double b0, b1, a1;
};

// The first-order prototype moved by K; unity gain at DC (low-pass) or at
// the Nyquist frequency (high-pass).
inline FirstOrderDesign TransformFirstOrder(const FirstOrderSection& prototype, double k, Shift shift)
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

template <typename T>
struct SectionDesignOf {
    T b0, b1, b2, a1, a2;
};
using SectionDesign = SectionDesignOf<double>;

// Lane l of two designs side by side.
inline SectionDesign LaneOf(const SectionDesignOf<DoubleLanes>& d, int32_t l)
{
    return SectionDesign{d.b0[l], d.b1[l], d.b2[l], d.a1[l], d.a2[l]};
}

// The second-order prototype (q1, q2, d1, d2, q0) moved by K, with its
// feedback scaled by the class's resonance factors: d1 (1 + rho1 s) and
// d2 (1 + rho2 s). The numerator is raw until normalised.
template <typename T = double>
[[gnu::always_inline]] inline SectionDesignOf<T> TransformSection(const BiquadSection& prototype,
                                                                   std::type_identity_t<T> k, float rho1, float rho2,
                                                                   std::type_identity_t<T> s, Shift shift)
{
    double q0 = prototype.b0;
    double q1 = prototype.b1;
    double q2 = prototype.b2;
    T d1 = double(prototype.a1) * (1.0 + double(rho1) * s);
    T d2 = double(prototype.a2) * (1.0 + double(rho2) * s);
    T k2 = k * k;
    T n = 1.0 / (1.0 + k * d1 - k2 * d2);
    SectionDesignOf<T> d{};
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

// Multiplies the numerators of the sections by one common factor gain · D /
// B, the sums over the sections of the denominator and numerator at DC
// (low-pass) or at the Nyquist frequency (high-pass).
template <typename T>
[[gnu::always_inline]] inline void Normalize(SectionDesignOf<T>* sections, int32_t count,
                                            std::type_identity_t<T> gain, Shift shift)
{
    double sign = shift == Shift::Lowpass ? 1.0 : -1.0;
    T denominators{};
    T numerators{};
    for (int32_t i = 0; i < count; ++i) {
        const SectionDesignOf<T>& d = sections[i];
        denominators += 1.0 - sign * d.a1 - d.a2;
        numerators += d.b0 + sign * d.b1 + d.b2;
    }
    T factor = gain * denominators / numerators;
    for (int32_t i = 0; i < count; ++i) {
        sections[i].b0 *= factor;
        sections[i].b1 *= factor;
        sections[i].b2 *= factor;
    }
}

inline BiquadSection Store(const SectionDesign& d)
{
    return BiquadSection{float(d.b1), float(d.b2), float(d.a1), float(d.a2), float(d.b0)};
}

inline FirstOrderSection Store(const FirstOrderDesign& d)
{
    return FirstOrderSection{float(d.b0), float(d.b1), float(d.a1)};
}

// Section k of an order-N Butterworth low-pass by the bilinear transform with
// its corner prewarped to one radian per sample; gain 1 at DC.
BiquadSection ButterworthSection(int32_t k, int32_t order);
// The bilinear first-order low-pass with its corner at one radian per sample
// (p0 = p1, pole q).
FirstOrderSection FirstOrderPrototype();

}
