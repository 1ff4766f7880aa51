#include "samples/files/DcRemovalFilter.h"

#include <cmath>
#include <numbers>

namespace {

// The prototype's corner (radians per sample) and the high-pass corner.
constexpr double PrototypeCorner = 1.0;
constexpr double CornerHz = 8.0;
constexpr double CornerCorrection = 0.99713317384107;

// The cosine by its series to the sixth power, 1 near zero.
double SeriesCosine(double x)
{
    if (std::fabs(x) < 0.0001)
        return 1.0;
    double x2 = x * x;
    return 1.0 - x2 / 2.0 + x2 * x2 / 24.0 - x2 * x2 * x2 / 720.0;
}

// p0 + p1 z^-1 + p2 z^-2 with z^-1 replaced by -(z^-1 + alpha) / (1 + alpha
// z^-1), multiplied through by (1 + alpha z^-1)^2.
void Transform(const double* p, double alpha, double* out)
{
    out[0] = p[0] - p[1] * alpha + p[2] * alpha * alpha;
    out[1] = 2.0 * alpha * p[0] - p[1] * (1.0 + alpha * alpha) + 2.0 * alpha * p[2];
    out[2] = p[0] * alpha * alpha - p[1] * alpha + p[2];
}

} // namespace

void DcRemovalFilter::SetSampleRate(double rate)
{
    // The Butterworth sections of the prototype by the bilinear transform,
    // each with unity gain at DC.
    const double k = std::tan(PrototypeCorner / 2.0);
    for (int s = 0; s < 2; ++s) {
        double q = 1.0 / (2.0 * std::cos((2 * s + 1) * std::numbers::pi / 8.0));
        double norm = 1.0 / (1.0 + k / q + k * k);
        double prototypeB[3] = {k * k * norm, 2.0 * k * k * norm, k * k * norm};
        double prototypeA[3] = {1.0, 2.0 * (k * k - 1.0) * norm, (1.0 - k / q + k * k) * norm};
        const double half = CornerHz / (rate / 2.0) * (std::numbers::pi / 2.0) * CornerCorrection;
        const double alpha = -SeriesCosine(0.5 + half) / SeriesCosine(half - 0.5);
        Section& section = sections_[s];
        Transform(prototypeB, alpha, section.b);
        Transform(prototypeA, alpha, section.a);
        for (int i = 2; i >= 0; --i) {
            section.b[i] /= section.a[0];
            section.a[i] /= section.a[0];
        }
    }
    // One common gain for both numerators, from the responses at z = -1.
    double denominators = 0.0, numerators = 0.0;
    for (const Section& section : sections_) {
        denominators += section.a[0] - section.a[1] + section.a[2];
        numerators += section.b[0] - section.b[1] + section.b[2];
    }
    double gain = denominators / numerators;
    for (Section& section : sections_)
        for (double& b : section.b)
            b *= gain;
    Reset();
}

void DcRemovalFilter::Reset()
{
    for (auto& channel : state_)
        for (auto& section : channel)
            section[0] = section[1] = 0.0;
}

void DcRemovalFilter::ProcessFrame(float* values, int32_t channels)
{
    for (int32_t c = 0; c < channels && c < MaxChannels; ++c) {
        double x = values[c];
        for (int s = 0; s < 2; ++s) {
            const Section& section = sections_[s];
            double* z = state_[c][s];
            double y = section.b[0] * x + z[0];
            z[0] = section.b[1] * x - section.a[1] * y + z[1];
            z[1] = section.b[2] * x - section.a[2] * y;
            x = y;
        }
        values[c] = float(x);
    }
}
