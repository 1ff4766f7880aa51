/*
 * Moves between the oscillator's running state and the quantities a caller thinks in: hertz,
 * cycles and the speed control. The sample rate has to be stored before the frequency, because the
 * rotation is worked out from both and a later rate change does not renew it. Phase jumps go
 * through GetPhase and SetPhase.
 */
#include "effects/base/SineLfo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

template <typename T>
void BasicSineLfo<T>::SetSampleRate(float rate)
{
    sampleRate = rate;
    Restart();
}

template <typename T>
void BasicSineLfo<T>::SetFrequency(float hz)
{
    frequency = hz;
    rotation = T(2.0L * std::sin(std::numbers::pi_v<long double> * (long double)hz / (long double)sampleRate));
}

template <typename T>
void BasicSineLfo<T>::Restart()
{
    sine = 0.0f;
    cosine = 1.0f;
    output = 0.0f;
}

template <typename T>
void BasicSineLfo<T>::SetPhase(double cycles)
{
    const double theta = (1.0 - cycles) * 2.0 * std::numbers::pi;
    sine = T(std::sin(theta));
    cosine = T(std::cos(theta));
    output = sine;
}

template <typename T>
double BasicSineLfo<T>::GetPhase() const
{
    const double c = cosine;
    // Rounding can push the cosine just past ±1, where acos would give NaN. As acos covers half a
    // turn only, the sign of rotation · sine picks the half: phase 0.25 has s = −1, c = 0, so π/2
    // becomes 3π/2 and 1 − 0.75 gives 0.25 again.
    double theta = c >= 1.0 ? 0.0 : c <= -1.0 ? std::numbers::pi : std::acos(c);
    if (double(rotation) * double(sine) < 0.0)
        theta = 2.0 * std::numbers::pi - theta;
    double q = theta * (1.0 / (2.0 * std::numbers::pi));
    q = q < 0.0 ? 0.0 : q > 1.0 ? 1.0 : q;
    return 1.0 - q;
}

template <typename T>
void BasicSineLfo<T>::AdvancePhase(int32_t samples)
{
    // At frequency 0 (or without a rate) the phase stands still.
    if (!(frequency != 0.0f) || !(sampleRate > 0.0f))
        return;
    const double p = std::fmod(GetPhase() + double(samples) / (double(sampleRate) / double(frequency)), 1.0);
    SetPhase(p);
}

template class BasicSineLfo<float>;
template class BasicSineLfo<double>;

void SetSpeed(SineLfo& lfo, float hz)
{
    lfo.SetFrequency(hz);
    const double rate = (std::log(8.0 * double(hz)) - double(-2.74f)) / double(10.695f);
    lfo.rateParameter = rate > 0.0 ? float(std::min(rate, 1.0)) : 0.0f;
}

double WrapPhase(double p)
{
    return p >= 1.0 ? std::fmod(p, 1.0) : p;
}
