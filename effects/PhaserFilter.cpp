/*
 * Passes each channel through four first-order all-pass sections in series, feeds the last
 * section's output back to the input and mixes the result half and half with the dry sample, so
 * that frequencies where the two oppose are notched. UpdateCoefficients derives the two numbers
 * that Filter reads, so a new cutoff or resonance is heard only after it has run. The section
 * state carries over between calls and also decides how long IsActive reports a tail.
 */
#include "effects/PhaserFilter.h"

#include "effects/BiquadSection.h"

#include <cmath>
#include <numbers>

namespace {

// Written so that a NaN fails the first test and becomes 0.
float Unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

} // namespace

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
    // The feedback loop rings on after the input stops, so the module stays active until every
    // section value is within 2^-20.
    for (int32_t c = 0; c < inputChannels && c < MaxChannels; ++c)
        for (int32_t s = 0; s < 4; ++s)
            if (std::fabs(memory[c].x[s]) > 0x1p-20f || std::fabs(memory[c].y[s]) > 0x1p-20f)
                return true;
    return false;
}

void PhaserFilter::ClearState()
{
    FilterDsp::ClearState();
    for (Memory& m : memory)
        m = Memory{};
}

void PhaserFilter::UpdateCoefficients(float cutoff, float resonanceValue)
{
    const float x = 3.0f * Unit(cutoff);
    float e = 1.0f;
    if (!(std::fabs(x) < 0.00001f)) {
        const float x2 = x * x;
        const float x3 = x2 * x;
        const float x4 = x3 * x;
        const float x5 = x4 * x;
        const float x6 = x5 * x;
        e = 1.0f + x + x2 * series.c2 + x3 * series.c3 + x4 * series.c4 + x5 * series.c5 + x6 * series.c6;
    }
    // (e − 1) / (e(3) − 1) runs from 0 to 1, f from 0.02 to 0.35.
    const float f = (e - 1.0f) * 0.05431093007467753f * 0.33f + 0.02f;
    // Cutoff 0 gives 0.98 / 1.02 ≈ 0.961, cutoff 1 gives 0.65 / 1.35 ≈ 0.481.
    allpass = (1.0f / (f + 1.0f)) * (1.0f - f);
    // The all-pass sections have unit gain, so a factor of at most 0.85 keeps the loop decaying.
    feedback = Unit(resonanceValue) * 0.85f;
}

void PhaserFilter::Filter(int32_t, int32_t offset, int32_t count, bool replace)
{
    if (count <= 0)
        return;
    const float a = allpass;
    const float phi = feedback;
    for (int32_t c = 0; c < inputChannels && c < MaxChannels; ++c) {
        const float* in = input[c];
        float* out = output[c];
        if (in == nullptr || out == nullptr)
            continue;
        in += offset;
        out += offset;
        Memory m = memory[c];
        for (int32_t i = 0; i < count; ++i) {
            // Read before out[i] is written, because both may be the same buffer.
            const float x = in[i];
            float v = x + phi * m.y[3];
            for (int32_t s = 0; s < 4; ++s) {
                const float u = (m.y[s] + v) * a - m.x[s] + DenormalGuard;
                m.y[s] = u;
                m.x[s] = v + DenormalGuard;
                v = u;
            }
            const float y = x * 0.5f + 0.5f * v;
            if (replace)
                out[i] = y;
            else
                out[i] += y;
        }
        memory[c] = m;
    }
}

// Draws a sine that is not derived from the all-pass coefficients: a cutoff of 0 spans one cycle,
// a cutoff of 1 three and a half.
void PhaserFilter::GetMagnitudeResponse(double* out, int32_t count) const
{
    const double c = currentCutoff;
    const double q = resonance;
    for (int32_t i = 0; i < count; ++i)
        out[i] = (q * 2.0 + 0.5) *
                     std::sin(double(i) * (1.0 / double(count)) * std::numbers::pi * (c * 5.0 + 2.0) +
                              (1.0 - c) * std::numbers::pi * 1.6) +
                 2.0;
}
