/*
 * Runs a resonant low-pass of four saturating stages whose last output is fed back to the input.
 * UpdateCoefficients turns the cutoff into a frequency through NoteFrequency and then into a
 * coefficient that scales with angularStep, so the rate must be set first. Filter derives the
 * per-stage factors once per call and hands them to LadderShape, which runs the four stages twice
 * per sample and keeps the feedback in the channel's memory. GetMagnitudeResponse uses the same
 * coefficients in a linear formula that leaves the saturation out.
 */
#include "effects/filters/LadderFilter.h"

#include "dsp/src/SaturatingCast.h"
#include "effects/filters/FilterKernels.h"
#include "gp/src/Common/ExpTable.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

// Keeps the memories out of the denormal range.
constexpr float Guard = 1e-12f;

// The curve peaks where it is pinned: at 50 it gives (1 − 0.5) · 50 = 25. Without the pins it
// would fall again, to 0 at 100.
float Saturate(float y)
{
    if (y > 50.0f)
        return 25.0f;
    if (y < -50.0f)
        return -25.0f;
    return (1.0f - 0.01f * std::fabs(y)) * y;
}

// The same on lanes: within ±50 operation for operation, beyond on y held
// to ±50, where the curve gives the pins (0.01 · 50 rounds to 0.5).
FloatLanes Saturate(FloatLanes y)
{
    return (1.0f - 0.01f * AtMost(50.0f, LaneAbs(y))) * HoldWithin(y, 50.0f);
}

struct LadderCoefficients {
    float a, d, k;
};

// One half-step of the four stages from input t; returns σ of the last.
template <bool First, typename Lane>
Lane RunStages(const LadderCoefficients& c, LadderLanes<Lane>& m, Lane t)
{
    Lane y = m.s1 + t;
    // Both branches add the same terms in a different order; floating-point rounding depends on
    // that order, so merging them can change the output.
    if constexpr (First)
        m.s1 = t * 0.3f + Guard + c.d * y;
    else
        m.s1 = c.d * y + 0.3f * t + Guard;
    // The memory takes the unsaturated v, so only what passes to the next stage is bent.
    const auto stage = [&c](Lane& s, Lane u) {
        const Lane v = s + c.a * u;
        s = c.d * v + 0.3f * c.a * u + Guard;
        return Saturate(v);
    };
    return stage(m.s4, stage(m.s3, stage(m.s2, Saturate(y))));
}

// The sample step as a kernel shape: the stages' recursions are serial, so
// channels run side by side on lanes.
struct LadderShape {
    template <typename Lane>
    using Lanes = LadderLanes<Lane>;
    using History = LadderMemory;
    template <typename Lane>
    static Lane Step(Lanes<Lane>& m, const LadderCoefficients* c, Lane x, float, float)
    {
        const Lane u4 = RunStages<true>(*c, m, ((m.previous + x) * 0.5f - m.feedback) * c->a);
        // The second half-step uses the current input alone. The stored feedback already contains
        // K, so the next sample subtracts it as it is.
        m.feedback = RunStages<false>(*c, m, ((x - Guard) - c->k * u4) * c->a) * c->k + Guard;
        m.previous = x;
        return m.s4;
    }
};

} // namespace

float NoteFrequency(float cutoff)
{
    // A cutoff of 0.5 is note 70: p = 70 · 5 + 1381.8816 = 1731.8816, so entry 1731 is read and
    // its slope scaled by 0.8816.
    const float p = (UnitControl(cutoff) * 100.0f + 20.0f) * 5.0f + 1381.8816f;
    const int32_t i = int16_t(std::clamp(SaturatingTruncate(p), -32768, 32767));
    if (i >= ExpTableLast)
        return ExpTable[ExpTableLast].value;
    if (i < 0)
        return 0.0f;
    return ExpTable[size_t(i)].value + (p - float(i)) * ExpTable[size_t(i)].slope;
}

void LadderFilter::SetSampleRate(float rate)
{
    FilterDsp::SetSampleRate(rate);
    angularStep = (1.0f / rate) * 6.283f;
    controlCounter = 0;
}

void LadderFilter::SetRate(float rate)
{
    FilterDsp::SetRate(rate);
    angularStep = (1.0f / rate) * 6.283f;
}

void LadderFilter::CopySettings(const DspObject& other)
{
    FilterDsp::CopySettings(other);
    const auto* o = dynamic_cast<const LadderFilter*>(&other);
    if (o == nullptr)
        return;
    if (TakesCoefficientsOf(*o)) {
        cutoffCoefficient = o->cutoffCoefficient;
        feedbackAmount = o->feedbackAmount;
        angularStep = o->angularStep;
    }
    targetCutoff = o->targetCutoff;
    resonance = o->resonance;
}

bool LadderFilter::IsActive() const { return OutputAboveTail(*this); }

void LadderFilter::UpdateCoefficients(float cutoff, float resonanceValue)
{
    const float r = UnitControl(resonanceValue);
    const float f = NoteFrequency(cutoff);
    angle = (2.0f / sampleRate) * (std::numbers::pi_v<float> / 2.0f) * f;
    float v = f * angularStep;
    // A NaN fails the first comparison and becomes 0. For 1000 Hz at 48 kHz, v is about 0.131 and
    // G about 0.065.
    v = v > 0.0f ? (v < 1.57f ? v : 1.57f) : 0.0f;
    cutoffCoefficient = 0.5f * v;
    feedbackAmount = 4.0f * r;
}

void LadderFilter::Filter(int32_t, int32_t offset, int32_t count, bool replace)
{
    const LadderCoefficients c{cutoffCoefficient * 0.7692308f, 1.0f - cutoffCoefficient, feedbackAmount};
    RunSections<LadderShape>(*this, memory, &c, offset, count, replace);
}

void LadderFilter::GetMagnitudeResponse(double* out, int32_t count) const
{
    const double top = 10.0 * double(angularStep);
    const double scale = cutoffCoefficient > Guard ? 1.0 / double(cutoffCoefficient) : 1e12;
    for (int32_t i = 0; i < count; ++i) {
        const double x = scale * std::pow(2.0, double(i) / double(count) * double(10.965784f)) * top;
        if (x <= 1000000.0) {
            // b + ja is (1 + jx) squared, and squaring it again gives the fourth power. For x = 1
            // and K = 0, a is 2, b is 0 and the result is 1/16.
            const double a = 2.0 * x;
            const double b = 1.0 - x * x;
            const double re = b * b + double(feedbackAmount) - a * a;
            const double im = 2.0 * a * b;
            out[i] = 1.0 / (im * im + re * re);
        } else {
            out[i] = double(FLT_MAX);
        }
    }
}
