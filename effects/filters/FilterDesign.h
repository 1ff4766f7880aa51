#pragma once
// The coefficient design shared by the filter classes. A fixed digital
// low-pass prototype with its corner at one radian per sample (Butterworth
// sections by the bilinear transform, or a first-order section) is moved to
// the wanted corner by the low-pass to low-pass or low-pass to high-pass
// spectral transformation. Sine, cosine and the exponential are fixed
// truncated series, so that an update costs a few dozen multiplications and
// can run every 32 samples on the audio thread; no library function is
// called. Every step is a pure function of doubles; the classes store the
// results as floats.

#include "effects/filters/BiquadSection.h"

#include <cstdint>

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
double ExpSeries(double t);
// The degree-6 polynomial of e^x in floats with the FastExp coefficients; 1
// for x within ±0.00001.
float ExpSeries6(float x);
// The cutoff control (held to 0..1) as a fraction g of the Nyquist
// frequency, along the degree-8 polynomial of the exponential.
double CutoffCurve(float cutoff, float rateFactor);
// g · π/2 · W: the warped angle the classes store.
double Warp(double g, float warp);
// r = 1 − (1 − res)², held to 0..1 (res itself is not held first).
double ResonanceCurve(float resonance);

// The sine and cosine series to the seventh and sixth power; 0 and 1 for
// arguments within ±0.0001.
double SeriesSine(double y);
double SeriesCosine(double y);

// The transformation parameter K of the prototype (half-angle 0.5) for a
// target half-angle a.
double LowpassShift(double a);
double HighpassShift(double a);

enum class Shift { Lowpass, Highpass };

struct FirstOrderDesign {
    double b0, b1, a1;
};

// The first-order prototype moved by K; unity gain at DC (low-pass) or at
// the Nyquist frequency (high-pass).
FirstOrderDesign TransformFirstOrder(const FirstOrderSection& prototype, double k, Shift shift);

struct SectionDesign {
    double b0, b1, b2, a1, a2;
};

// The second-order prototype (q1, q2, d1, d2, q0) moved by K, with its
// feedback scaled by the class's resonance factors: d1 (1 + rho1 s) and
// d2 (1 + rho2 s). The numerator is raw until normalised.
SectionDesign TransformSection(const BiquadSection& prototype, double k, float rho1, float rho2, double s,
                               Shift shift);

// Multiplies the numerators of the sections by one common factor gain · D /
// B, the sums over the sections of the denominator and numerator at DC
// (low-pass) or at the Nyquist frequency (high-pass).
void Normalize(SectionDesign* sections, int32_t count, double gain, Shift shift);

BiquadSection Store(const SectionDesign& design);
FirstOrderSection Store(const FirstOrderDesign& design);

// Section k of an order-N Butterworth low-pass by the bilinear transform with
// its corner prewarped to one radian per sample; gain 1 at DC.
BiquadSection ButterworthSection(int32_t k, int32_t order);
// The bilinear first-order low-pass with its corner at one radian per sample
// (p0 = p1, pole q).
FirstOrderSection FirstOrderPrototype();

}
