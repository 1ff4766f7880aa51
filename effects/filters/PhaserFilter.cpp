/*
 * Runs a four-stage all-pass chain with feedback over each channel and blends it equally with the
 * dry input. UpdateCoefficients turns cutoff and resonance into the two numbers that Filter reads,
 * and Filter carries the stage histories in memory from block to block. IsActive looks at those
 * same histories to tell whether a tail is still ringing.
 */
#include "effects/filters/PhaserFilter.h"

#include "effects/filters/BiquadSection.h"
#include "effects/filters/FilterChannels.h"

#include <cmath>
#include <numbers>

void PhaserFilter::SetSampleRate(float rate)
{
    FilterDsp::SetSampleRate(rate);
    controlCounter = 0;
}

void PhaserFilter::CopySettings(const DspObject& other)
{
    FilterDsp::CopySettings(other);
    const auto* o = dynamic_cast<const PhaserFilter*>(&other);
    if (o == nullptr)
        return;
    if (TakesCoefficientsOf(*o)) {
        allpass = o->allpass;
        feedback = o->feedback;
    }
    targetCutoff = o->targetCutoff;
    resonance = o->resonance;
}

bool PhaserFilter::IsActive() const
{
    if (keepActive)
        return true;
    for (int32_t c = 0; c < inputChannels && c < MaxChannels; ++c)
        for (int32_t s = 0; s < 4; ++s)
            if (std::fabs(memory[c].x[s]) > 0x1p-20f || std::fabs(memory[c].y[s]) > 0x1p-20f)
                return true;
    return false;
}

void PhaserFilter::UpdateCoefficients(float cutoff, float resonanceValue)
{
    const float e = FilterDesign::ExpSeries6(3.0f * UnitControl(cutoff));
    // (e − 1) / (e(3) − 1) runs from 0 to 1, f from 0.02 to 0.35.
    const float f = (e - 1.0f) * 0.05431093007467753f * 0.33f + 0.02f;
    // For example, f = 0.02 gives 0.98 / 1.02 = 0.9608; a stays below 1, which keeps each stage
    // stable.
    allpass = (1.0f / (f + 1.0f)) * (1.0f - f);
    feedback = UnitControl(resonanceValue) * 0.85f;
}

void PhaserFilter::Filter(int32_t, int32_t offset, int32_t count, bool replace)
{
    if (count <= 0)
        return;
    const float a = allpass;
    const float phi = feedback;
    ForEachChannel(*this, offset, [&](int32_t c, const float* in, float* out) {
        PhaserMemory m = memory[c];
        for (int32_t i = 0; i < count; ++i) {
            const float x = in[i];
            // m.y[3] still holds the previous sample's last output here, so the loop has one
            // sample of delay and needs no solving.
            float v = x + phi * m.y[3];
            for (int32_t s = 0; s < 4; ++s) {
                // Must read x[s] and y[s] before the next two lines replace them with this
                // sample's values.
                const float u = (m.y[s] + v) * a - m.x[s] + DenormalGuard;
                m.y[s] = u;
                m.x[s] = v + DenormalGuard;
                v = u;
            }
            Emit(out, i, x * 0.5f + 0.5f * v, replace);
        }
        memory[c] = m;
    });
}

void PhaserFilter::GetMagnitudeResponse(double* out, int32_t count) const
{
    const double c = currentCutoff;
    const double q = resonance;
    // The sine's phase spans 2π over the curve at cutoff 0 and 7π at cutoff 1.
    for (int32_t i = 0; i < count; ++i)
        out[i] = (q * 2.0 + 0.5) *
                     std::sin(double(i) * (1.0 / double(count)) * std::numbers::pi * (c * 5.0 + 2.0) +
                              (1.0 - c) * std::numbers::pi * 1.6) +
                 2.0;
}
