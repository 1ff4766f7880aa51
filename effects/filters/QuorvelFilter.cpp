/*
 * Steps two state-variable stages in series per channel, with a saturated copy of the output
 * subtracted from the input one sample later. UpdateCoefficients derives the dampings, the cutoff
 * in hertz and the frequency caps, and UpdateFrequencies turns the last two into g1 and g2. Filter
 * hands a snapshot of the four coefficients to the shared section runner, while
 * GetMagnitudeResponse evaluates the same coefficients without the feedback.
 */
#include "effects/filters/QuorvelFilter.h"

#include "effects/filters/FilterKernels.h"
#include "effects/filters/LadderFilter.h"

#include <cfloat>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

// The feedback 0.13335 · y · (1 − |y| / 8), held at ±0.2667 beyond ±4.
float Feedback(float y)
{
    // At 4 the curve reaches 0.5334 − 0.2667 = 0.2667 with zero slope, so the hold joins smoothly;
    // without it the parabola would turn back down and change sign beyond 8.
    if (y >= 4.0f)
        return 0.2667f;
    if (y <= -4.0f)
        return -0.2667f;
    return 0.13335f * y - 0.01666875f * y * std::fabs(y);
}

// The same on lanes: within ±4 operation for operation, beyond on y held to
// ±4, where the curve gives exactly ±0.2667.
FloatLanes Feedback(FloatLanes y)
{
    const FloatLanes held = HoldWithin(y, 4.0f);
    return 0.13335f * held - 0.01666875f * held * AtMost(4.0f, LaneAbs(y));
}

struct QuorvelCoefficients {
    float g1, g2, zeta1, zeta2;
};

// The sample step as a kernel shape: the feedback loop is serial, so
// channels run side by side on lanes.
struct QuorvelShape {
    template <typename Lane>
    using Lanes = QuorvelLanes<Lane>;
    using History = QuorvelMemory;
    template <typename Lane>
    static Lane Step(Lanes<Lane>& m, const QuorvelCoefficients* c, Lane x, float, float)
    {
        // Works on the previous sample's low1 and feedback, after which low1 takes the new band1.
        // GetMagnitudeResponse's formula assumes this order in both stages.
        m.band1 = m.band1 + c->g1 * (x - m.feedback - c->zeta1 * m.band1 - m.low1);
        // 1e-7 keeps the memory out of the denormal range.
        m.low1 = m.low1 + c->g1 * m.band1 + 1e-7f;
        m.band2 = m.band2 + c->g2 * (c->zeta2 * (m.low1 - m.band2) - m.low2);
        m.low2 = m.low2 + c->g2 * m.band2;
        m.feedback = Feedback(m.low2);
        return m.low2;
    }
};

} // namespace

void QuorvelFilter::SetSampleRate(float rate)
{
    FilterDsp::SetSampleRate(rate);
    angularStep = (1.0f / rate) * 6.283f;
    controlCounter = 0;
}

void QuorvelFilter::SetRate(float rate)
{
    FilterDsp::SetRate(rate);
    angularStep = (1.0f / rate) * 6.283f;
}

void QuorvelFilter::CopySettings(const DspObject& other)
{
    FilterDsp::CopySettings(other);
    const auto* o = dynamic_cast<const QuorvelFilter*>(&other);
    if (o == nullptr)
        return;
    if (TakesCoefficientsOf(*o)) {
        g1 = o->g1;
        g2 = o->g2;
        zeta1 = o->zeta1;
        zeta2 = o->zeta2;
        cutoffHertz = o->cutoffHertz;
        limit1 = o->limit1;
        limit2 = o->limit2;
        angularStep = o->angularStep;
    }
    targetCutoff = o->targetCutoff;
    resonance = o->resonance;
}

bool QuorvelFilter::IsActive() const { return OutputAboveTail(*this); }

void QuorvelFilter::UpdateCoefficients(float cutoff, float resonanceValue)
{
    const float r = UnitControl(resonanceValue);
    cutoffHertz = NoteFrequency(cutoff);
    angle = (2.0f / sampleRate) * cutoffHertz * (std::numbers::pi_v<float> / 2.0f);
    // 0.12 … 0.94; both pieces give 0.7 at r = 0.5.
    const float q = r >= 0.5f ? r * 0.48000002f + 0.45999998f : r * 1.16f + 0.12f;
    // r = 0 gives zeta1 = 1.76 and zeta2 = 1.808; r = 1 gives 0.12 and 0.496.
    zeta1 = 2.0f - 2.0f * q;
    limit1 = limit2 = 0.293f * r * (1.3075f + r) + 0.7352f;
    zeta2 = 2.0f - (0.8f * q + 0.8f * q);
    // Comes last because it reads the cutoff in hertz and both limits set above.
    UpdateFrequencies();
}

void QuorvelFilter::UpdateFrequencies()
{
    const float v = cutoffHertz * angularStep;
    // The negated test also catches NaN, which would otherwise pass the comparisons below and
    // enter the filter's memory.
    if (!(v >= 0.0f)) {
        g1 = g2 = 0.0f;
        return;
    }
    // For example, 8372 Hz at a rate of 44100 gives v ≈ 1.193: capped to 0.7352 at r = 0, but left
    // alone at r = 1, where the limit is about 1.411.
    g2 = v > limit2 ? limit2 : v;
    g1 = v > limit2 && v > limit1 ? limit1 : v;
}

void QuorvelFilter::Filter(int32_t, int32_t offset, int32_t count, bool replace)
{
    const QuorvelCoefficients c{g1, g2, zeta1, zeta2};
    RunSections<QuorvelShape>(*this, memory, &c, offset, count, replace);
}

void QuorvelFilter::GetMagnitudeResponse(double* out, int32_t count) const
{
    using Complex = std::complex<double>;
    const double top = 10.0 * double(angularStep);
    // With the floor, g4 below is at least about 1e-96 instead of 0, which a double still holds.
    const bool floor = g1 < 1e-12f;
    const double g[2] = {floor ? double(1e-12f) : double(g1), floor ? double(1e-12f) : double(g2)};
    const double zeta[2] = {zeta1, zeta2};
    for (int32_t i = 0; i < count; ++i) {
        const double w = std::pow(2.0, double(i) / double(count) * double(10.965784f)) * top;
        // The exponent reaches log2(2000), so the points run from 10 Hz towards 20 kHz. At a rate
        // of 22050, those above about 11020 Hz get FLT_MAX instead of a gain.
        if (w > double(3.14f)) {
            out[i] = double(FLT_MAX);
            continue;
        }
        const Complex z = std::polar(1.0, -w);
        double denominator = 1.0;
        for (int32_t s = 0; s < 2; ++s)
            denominator *= std::norm(1.0 + (g[s] * g[s] - 2.0 + zeta[s] * g[s]) * z + (1.0 - zeta[s] * g[s]) * z * z);
        // At DC each stage's denominator factor shrinks to g⁴, which cancels g4 and leaves a
        // squared gain of zeta2².
        const double g4 = g[0] * g[0] * g[0] * g[0] * g[1] * g[1] * g[1] * g[1];
        out[i] = g4 * zeta[1] * zeta[1] / denominator;
    }
}
