/*
 * Rectifies the voice's audio and tracks it with a decaying peak, which in turn caps a slower
 * rising output. Coefficients come from SetSampleRate, which overwrites any that CopySettings
 * brought in, so the settings copy has to follow it. StartVoice clears the peak and output that
 * ProcessBlock carries from block to block.
 */
#include "modulation/EnvelopeFollower.h"

#include "dsp/src/SaturatingCast.h"

#include <algorithm>
#include <cmath>

namespace {

// base^(1 / samples of the time), at least one sample.
float HalfLifeCoefficient(float base, double seconds, float rate)
{
    // At 48000 Hz, 25 ms is 1200 samples, giving 0.5^(1/1200), about 0.99942.
    const int32_t samples = std::max(1, SaturatingTruncate(seconds * double(rate)));
    return float(std::pow(double(base), 1.0 / double(samples)));
}

} // namespace

void EnvelopeFollower::SetSampleRate(float rate)
{
    Modulator::SetSampleRate(rate);
    coefficientBase = 0.5f;
    attack = HalfLifeCoefficient(coefficientBase, 0.025, rate);
    decay = HalfLifeCoefficient(coefficientBase, 0.75, rate);
}

void EnvelopeFollower::CopySettings(const DspObject& other)
{
    Modulator::CopySettings(other);
    const auto* follower = dynamic_cast<const EnvelopeFollower*>(&other);
    if (follower == nullptr)
        return;
    attack = follower->attack;
    decay = follower->decay;
    inputGain = follower->inputGain;
}

void EnvelopeFollower::ProcessBlock(float* out, int32_t n)
{
    const float* in = input;
    for (int32_t i = 0; i < n; ++i) {
        // Clipped to full scale; a NaN sample counts as silence.
        const float x = in != nullptr ? in[i] * inputGain : 0.0f;
        const float a = x == x ? std::fabs(std::clamp(x, -1.0f, 1.0f)) : 0.0f;
        lastRectified = a;
        peak = std::max(double(a), peak * double(decay));
        // The distance to 1 shrinks by the attack factor, so from 0 the output needs 25 ms to
        // reach 0.5; once at the peak it falls with it.
        const double v = y >= peak ? peak : 1.0 - double(attack) * (1.0 - y);
        atPeak = v >= peak ? 1.0f : 0.0f;
        y = std::min(v, peak);
        out[i] = float(y);
    }
    // Successive calls read on through the same input.
    if (in != nullptr)
        input = in + n;
}

void EnvelopeFollower::StartVoice()
{
    Modulator::StartVoice();
    peak = 0.0;
    y = 0.0;
}

void EnvelopeFollower::CopyRunningState(const Modulator& other)
{
    if (const auto* follower = dynamic_cast<const EnvelopeFollower*>(&other)) {
        peak = follower->peak;
        y = follower->y;
    }
}
