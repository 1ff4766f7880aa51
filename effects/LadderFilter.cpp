/*
 * Runs a four-stage saturating low-pass with feedback around it, two half-steps per sample.
 * UpdateCoefficients turns cutoff and resonance into cutoffCoefficient and feedbackAmount, which
 * both Filter and GetMagnitudeResponse read. It depends on angularStep, so SetSampleRate has to
 * come first. Each channel's stage memories live in memory and carry over from block to block.
 */
#include "effects/LadderFilter.h"

#include "dsp/src/SaturatingCast.h"
#include "gp/src/Common/ExpTable.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

// Keeps the memories out of the denormal range.
constexpr float Guard = 1e-12f;

// Computes y − 0.01·y·|y|, so 10 becomes 9. The curve peaks at 25 when y is 50, which is why the
// held values beyond ±50 join it without a jump.
float Saturate(float y)
{
    if (y > 50.0f)
        return 25.0f;
    if (y < -50.0f)
        return -25.0f;
    return (1.0f - 0.01f * std::fabs(y)) * y;
}

struct Stage {
    float a, d;
    // One half-step of the four stages from input t; returns σ of the last.
    float Run(LadderMemory& m, float t, bool first) const
    {
        float y = m.s1 + t;
        // Both branches sum the same terms in a different order, which can round differently in
        // single precision; merging them may change the output.
        m.s1 = first ? t * 0.3f + Guard + d * y : d * y + 0.3f * t + Guard;
        float u = Saturate(y);
        for (float* s : {&m.s2, &m.s3, &m.s4}) {
            y = *s + a * u;
            *s = d * y + 0.3f * a * u + Guard;
            u = Saturate(y);
        }
        return u;
    }
};

} // namespace

float NoteFrequency(float cutoff)
{
    // If UnitControl yields 0.5, p is 1731.88: entry 1731 plus 0.88 of its slope.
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

void LadderFilter::CopySettings(const DspObject& other)
{
    FilterDsp::CopySettings(other);
    const auto* o = dynamic_cast<const LadderFilter*>(&other);
    if (o == nullptr)
        return;
    // Coefficients are taken over only when TakesCoefficientsOf agrees; the target cutoff and
    // resonance are copied either way.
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
    // Holds the angle just under π/2, so cutoffCoefficient stays within 0 to 0.785; a NaN fails
    // the first comparison and becomes 0.
    v = v > 0.0f ? (v < 1.57f ? v : 1.57f) : 0.0f;
    cutoffCoefficient = 0.5f * v;
    feedbackAmount = 4.0f * r;
}

void LadderFilter::Filter(int32_t, int32_t offset, int32_t count, bool replace)
{
    if (count <= 0)
        return;
    // 0.7692308 is 1/1.3 and offsets the extra 0.3 of input each stage memory takes in, so a stage
    // passes a small constant signal at unit gain.
    const Stage stage{cutoffCoefficient * 0.7692308f, 1.0f - cutoffCoefficient};
    const float k = feedbackAmount;
    ForEachChannel(*this, offset, [&](int32_t c, const float* in, float* out) {
        LadderMemory m = memory[c];
        for (int32_t i = 0; i < count; ++i) {
            const float x = in[i];
            // The first half-step runs on the mean of the previous and current input, the second
            // on the current input with the feedback just computed. Both inputs are scaled by
            // stage.a here because Run does not scale its first stage.
            const float u4 = stage.Run(m, ((m.previous + x) * 0.5f - m.feedback) * stage.a, true);
            m.feedback = stage.Run(m, ((x - Guard) - k * u4) * stage.a, false) * k + Guard;
            m.previous = x;
            Emit(out, i, m.s4, replace);
        }
        // The loop works on a local copy, so the memories must be written back for the next block.
        memory[c] = m;
    });
}

void LadderFilter::GetMagnitudeResponse(double* out, int32_t count) const
{
    const double top = 10.0 * double(angularStep);
    // Avoids dividing by a zero coefficient when the cutoff is fully closed.
    const double scale = cutoffCoefficient > Guard ? 1.0 / double(cutoffCoefficient) : 1e12;
    for (int32_t i = 0; i < count; ++i) {
        const double x = scale * std::pow(2.0, double(i) / double(count) * double(10.965784f)) * top;
        if (x <= 1000000.0) {
            // b and a are the real and imaginary parts of (1 + jx)², so re and im below are those
            // of (1 + jx)⁴ + feedbackAmount: four equal poles with feedback around them.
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
