/*
 * Computes gain curves by evaluating polynomials in z^-1 on the unit circle and dividing numerator
 * by denominator at each point. The two evaluators share the frequency grid, Horner's rule and
 * DivideResponse; one takes a single polynomial pair, the other combines the quotients of separate
 * sections. The two expanders only do coefficient algebra, and their den fits the polynomial
 * evaluator's sign convention. Nothing is kept between calls.
 */
#include "effects/filters/FilterResponse.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace {

// Bounds the local denominator array: order 8 needs 9 values, and a higher order returns with out
// untouched.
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

std::complex<double> DivideResponse(std::complex<double> n, std::complex<double> d)
{
    const double nan = -std::numeric_limits<double>::quiet_NaN();
    const double u = n.real(), v = n.imag(), p = d.real(), q = d.imag();
    if (std::isnan(p) || std::isnan(q))
        return {nan, nan};
    // Dividing by the larger part keeps |r| at most 1, so p² + q² is never formed. For (1 + 2i) /
    // (3 + 4i) the second branch runs: r = 0.75, e = 6.25, giving 0.44 + 0.08i.
    if (std::fabs(q) < std::fabs(p)) {
        const double r = q / p;
        const double e = p + q * r;
        if (std::isnan(e) || e == 0.0)
            return {nan, nan};
        return {(u + v * r) * (1.0 / e), (v - u * r) * (1.0 / e)};
    }
    // Here |q| is at least |p|, so q = 0 means the whole divisor is 0.
    if (q == 0.0)
        return {nan, nan};
    const double r = p / q;
    const double e = q + p * r;
    if (std::isnan(e) || e == 0.0)
        return {nan, nan};
    return {(u * r + v) * (1.0 / e), (v * r - u) * (1.0 / e)};
}

double ResponseFrequency(int32_t m, int32_t count)
{
    // 2^-14.4285: the point 2^(4.4285 + 10 m / count) Hz at 44.1 kHz.
    return std::pow(2.0, 10.0 * double(m) / double(count) + 4.4285) * 4.535119211723932e-05 * std::numbers::pi;
}

void EvaluateMagnitudeResponse(const double* num, const double* den, int32_t order, double* out, int32_t count,
                               float gain, bool store)
{
    if (order < 0 || order >= MostCoefficients)
        return;
    // Horner's rule in z^-1 from the highest power down: a pass-through
    // function comes out exactly 1 (reversing the coefficients and
    // evaluating in e^jω, the common factor e^(jω·order) would cancel only
    // to within rounding).
    double denominator[MostCoefficients];
    // The leading 1 stands in for den[0]; the rest change sign from feedback form to plain
    // polynomial form.
    denominator[0] = 1.0;
    for (int32_t k = 1; k <= order; ++k)
        denominator[k] = -den[k];
    for (int32_t m = 0; m < count; ++m) {
        const std::complex<double> zInverse = std::polar(1.0, -ResponseFrequency(m, count));
        const std::complex<double> h =
            DivideResponse(Polynomial(num, order, zInverse), Polynomial(denominator, order, zInverse));
        const double g = double(gain) * double(std::hypot(static_cast<long double>(h.real()),
                                                          static_cast<long double>(h.imag())));
        // When adding, out must already hold values, and a NaN point stays NaN through later
        // additions.
        out[m] = store ? g : out[m] + g;
    }
}

void ExpandSectionCascade(const BiquadSection* sections, int32_t order, double* num, double* den)
{
    double n[7] = {1.0};
    double d[7] = {1.0};
    // An odd order rounds down: 5 gives two sections, so only five values of num and den are
    // written.
    const int32_t sectionCount = std::clamp(order, 0, 6) / 2;
    for (int32_t s = 0; s < sectionCount; ++s) {
        const BiquadSection& k = sections[s];
        const double b[3] = {k.b0, k.b1, k.b2};
        const double a[3] = {1.0, -double(k.a1), -double(k.a2)};
        // Runs from the highest power down because the product is formed in place: n[i] needs the
        // old n[i - 1] and n[i - 2]. Two sections with a1 = 0.5 and a2 = 0 give d = 1, -1, 0.25,
        // hence den = -1, 1, -0.25.
        for (int32_t i = 2 * s + 2; i >= 0; --i) {
            double sumN = 0.0;
            double sumD = 0.0;
            for (int32_t j = 0; j < 3 && j <= i; ++j) {
                sumN += b[j] * n[i - j];
                sumD += a[j] * d[i - j];
            }
            n[i] = sumN;
            d[i] = sumD;
        }
    }
    for (int32_t k = 0; k <= 2 * sectionCount; ++k) {
        num[k] = n[k];
        den[k] = -d[k];
    }
}

void ExpandParallelSectionPair(const BiquadSection* pair, double* num, double* den)
{
    const double ab0 = pair[0].b0, ab1 = pair[0].b1, ab2 = pair[0].b2, aa1 = pair[0].a1, aa2 = pair[0].a2;
    const double bb0 = pair[1].b0, bb1 = pair[1].b1, bb2 = pair[1].b2, ba1 = pair[1].a1, ba2 = pair[1].a2;
    // Each numerator is multiplied by the other section's denominator and the sum negated; b0
    // values of 0.5 and 0.25 give num[0] = -0.75.
    num[0] = -(ab0 + bb0);
    num[1] = bb0 * aa1 + ab0 * ba1 - ab1 - bb1;
    num[2] = ab0 * ba2 + bb0 * aa2 + ab1 * ba1 + bb1 * aa1 - ab2 - bb2;
    num[3] = ab1 * ba2 + bb1 * aa2 + ab2 * ba1 + bb2 * aa1;
    num[4] = ab2 * ba2 + bb2 * aa2;
    den[0] = -1.0;
    den[1] = aa1 + ba1;
    den[2] = aa2 + ba2 - aa1 * ba1;
    den[3] = -(aa2 * ba1 + aa1 * ba2);
    den[4] = -(aa2 * ba2);
}

void EvaluateSectionResponse(const BiquadSection* sections, int32_t sectionCount, SectionLayout layout,
                             double* out, int32_t count, float gain, bool store)
{
    for (int32_t m = 0; m < count; ++m) {
        std::complex<double> zInverse = std::polar(1.0, -ResponseFrequency(m, count));
        // Starts at the neutral value of the combination, 1 for a product and 0 for a sum.
        std::complex<double> h = layout == SectionLayout::Series ? 1.0 : 0.0;
        for (int32_t s = 0; s < sectionCount; ++s) {
            const BiquadSection& k = sections[s];
            const double num[3] = {k.b0, k.b1, k.b2};
            const double den[3] = {1.0, -double(k.a1), -double(k.a2)};
            const std::complex<double> section =
                DivideResponse(Polynomial(num, 2, zInverse), Polynomial(den, 2, zInverse));
            h = layout == SectionLayout::Series ? h * section : h + section;
        }
        double g = double(gain) * std::abs(h);
        out[m] = store ? g : out[m] + g;
    }
}
