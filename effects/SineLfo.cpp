/*
 * Sets up and repositions a recursive sine oscillator whose phase is held only as a point on the
 * circle. The rate must be set before SetFrequency, which divides by it, and a later rate change
 * needs SetFrequency again.
 */
#include "effects/SineLfo.h"

#include <cmath>
#include <numbers>

void SineLfo::SetSampleRate(float rate)
{
    sampleRate = rate;
    Restart();
}

void SineLfo::SetFrequency(float hz)
{
    frequency = hz;
    rotation = float(2.0L * std::sin(std::numbers::pi_v<long double> * (long double)hz / (long double)sampleRate));
}

void SineLfo::Restart()
{
    sine = 0.0f;
    cosine = 1.0f;
    output = 0.0f;
}

void SineLfo::SetPhase(double cycles)
{
    const double theta = (1.0 - cycles) * 2.0 * std::numbers::pi;
    sine = float(std::sin(theta));
    cosine = float(std::cos(theta));
    output = sine;
}

double SineLfo::GetPhase() const
{
    const double c = cosine;
    double theta = c >= 1.0 ? 0.0 : c <= -1.0 ? std::numbers::pi : std::acos(c);
    // The arc cosine covers half a circle; the sign picks the other half. With s = −1, c = 0 and
    // positive rotation, θ becomes 3π/2 and the phase 0.25.
    if (double(rotation) * double(sine) < 0.0)
        theta = 2.0 * std::numbers::pi - theta;
    double q = theta * (1.0 / (2.0 * std::numbers::pi));
    q = q < 0.0 ? 0.0 : q > 1.0 ? 1.0 : q;
    return 1.0 - q;
}

void SineLfo::AdvancePhase(int32_t samples)
{
    // At frequency 0 (or without a rate) the phase stands still.
    if (!(frequency != 0.0f) || !(sampleRate > 0.0f))
        return;
    const double p = std::fmod(GetPhase() + double(samples) / (double(sampleRate) / double(frequency)), 1.0);
    SetPhase(p);
}
