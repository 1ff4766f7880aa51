/*
 * Evaluates filter transfer functions on the unit circle for drawing response curves. Both
 * evaluators take each point's angle from ResponseFrequency, turn it into z^-1 and run numerator
 * and denominator through Polynomial. One handles a single polynomial pair, the other combines
 * second-order sections as complex values. No state is kept between calls.
 */
#include "effects/FilterResponse.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr int32_t MostCoefficients = 9;

// Σ c[k] z^-k at z = e^jω by Horner's rule in z^-1.
std::complex<double> Polynomial(const double* c, int32_t order, std::complex<double> zInverse)
{
    std::complex<double> sum = 0.0;
    for (int32_t k = order; k >= 0; --k)
        sum = sum * zInverse + c[k];
    return sum;
}

} // namespace

// Point 0 gives π/1024 and the middle point π/32; π itself would need m = count, which the loops
// stop short of.
double ResponseFrequency(int32_t m, int32_t count)
{
    // 2^-14.4285: the point 2^(4.4285 + 10 m / count) Hz at 44.1 kHz.
    return std::pow(2.0, 10.0 * double(m) / double(count) + 4.4285) * 4.535119211723932e-05 * std::numbers::pi;
}

void EvaluateMagnitudeResponse(const double* num, const double* den, int32_t order, double* out, int32_t count,
                               float gain, bool store)
{
    // The order also bounds the writes into the nine-element denominator array below; a rejected
    // order leaves out untouched.
    if (order < 0 || order >= MostCoefficients)
        return;
    double denominator[MostCoefficients];
    denominator[0] = 1.0;
    // The feedback signs are flipped here so that Polynomial can sum both sides the same way.
    for (int32_t k = 1; k <= order; ++k)
        denominator[k] = -den[k];
    for (int32_t m = 0; m < count; ++m) {
        std::complex<double> zInverse = std::polar(1.0, -ResponseFrequency(m, count));
        std::complex<double> n = Polynomial(num, order, zInverse);
        std::complex<double> d = Polynomial(denominator, order, zInverse);
        double g = double(gain) * std::hypot(n.real(), n.imag()) / std::hypot(d.real(), d.imag());
        out[m] = store ? g : out[m] + g;
    }
}

void EvaluateSectionResponse(const BiquadSection* sections, int32_t sectionCount, SectionLayout layout,
                             double* out, int32_t count, float gain, bool store)
{
    for (int32_t m = 0; m < count; ++m) {
        std::complex<double> zInverse = std::polar(1.0, -ResponseFrequency(m, count));
        // Starts at the neutral value, 1 for a product and 0 for a sum. Parallel sections are
        // summed as complex numbers before the magnitude is taken, so opposite phases cancel.
        std::complex<double> h = layout == SectionLayout::Series ? 1.0 : 0.0;
        for (int32_t s = 0; s < sectionCount; ++s) {
            const BiquadSection& k = sections[s];
            const double num[3] = {k.b0, k.b1, k.b2};
            const double den[3] = {1.0, -double(k.a1), -double(k.a2)};
            std::complex<double> section = Polynomial(num, 2, zInverse) / Polynomial(den, 2, zInverse);
            h = layout == SectionLayout::Series ? h * section : h + section;
        }
        double g = double(gain) * std::abs(h);
        out[m] = store ? g : out[m] + g;
    }
}
