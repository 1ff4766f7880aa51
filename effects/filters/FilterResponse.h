#pragma once
// The magnitude response the editor draws for the filter and equaliser
// modules: a rational transfer function evaluated at count points spaced
// evenly in log-frequency over ten octaves below the Nyquist frequency,
// ω_m = π · 2^(10 (m / count − 1)) (21.5 Hz to 22.05 kHz at 44.1 kHz,
// whatever the module's rate). Pure functions in double precision; they may
// run on any thread.
//
// Polynomial form: num[k] is the coefficient of z^-k; den is in the feedback
// convention, the denominator being 1 − den[1] z^-1 − … − den[order] z^-order
// (den[0] is never read).

#include "effects/filters/BiquadSection.h"

#include <complex>
#include <cstdint>

// The angular frequency of point m of count.
double ResponseFrequency(int32_t m, int32_t count);

// Writes (store) or adds gain · |H| at each of the count points; order 0..8.
// A count below 1 does nothing. Where the denominator is 0 or not a number
// (a pole on the unit circle, a coefficient that is not finite) the point is
// NaN; the others are unaffected.
void EvaluateMagnitudeResponse(const double* num, const double* den, int32_t order, double* out, int32_t count,
                               float gain, bool store);

// n / d with Smith's scaling, which never overflows on the way: (NaN, NaN),
// the NaN with its sign bit set, when d is 0 or has a part that is not a
// number, or the scaled divisor comes out 0 or not a number.
std::complex<double> DivideResponse(std::complex<double> n, std::complex<double> d);

// Multiplies order / 2 sections (order 2, 4 or 6) run in series out into
// num and den (order + 1 values each): den[0] = −1 and den[k] in the
// feedback convention.
void ExpandSectionCascade(const BiquadSection* sections, int32_t order, double* num, double* den);

// Two sections whose outputs are summed as one fourth-order function over
// the common denominator (5 values each; the numerator's sign flipped,
// which leaves the magnitude alone).
void ExpandParallelSectionPair(const BiquadSection* pair, double* num, double* den);

// Writes (store) or adds gain · |H| of second-order sections run in series
// (their responses multiplied) or in parallel (their responses summed) at
// each of the count points. The sections are evaluated one by one: a
// cascade multiplied out into one polynomial of order 4 or 6 loses the
// response near its corner at low cutoffs to rounding in double precision.
// Each section is divided as above, so a point is NaN where it would be for
// the sections multiplied out.
enum class SectionLayout { Series, Parallel };
void EvaluateSectionResponse(const BiquadSection* sections, int32_t sectionCount, SectionLayout layout,
                             double* out, int32_t count, float gain, bool store);
