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

#include "effects/BiquadSection.h"

#include <cstdint>

// The angular frequency of point m of count.
double ResponseFrequency(int32_t m, int32_t count);

// Writes (store) or adds gain · |H| at each of the count points; order 0..8.
// A count below 1 does nothing.
void EvaluateMagnitudeResponse(const double* num, const double* den, int32_t order, double* out, int32_t count,
                               float gain, bool store);

// Writes (store) or adds gain · |H| of second-order sections run in series
// (their responses multiplied) or in parallel (their responses summed) at
// each of the count points. The sections are evaluated one by one: a
// cascade multiplied out into one polynomial of order 4 or 6 loses the
// response near its corner at low cutoffs to rounding in double precision.
enum class SectionLayout { Series, Parallel };
void EvaluateSectionResponse(const BiquadSection* sections, int32_t sectionCount, SectionLayout layout,
                             double* out, int32_t count, float gain, bool store);
