#include "modulation/LfoSineModulator.h"

#include "dsp/src/SaturatingCast.h"

#include <algorithm>
#include <cmath>

void LfoModulator::StartVoice()
{
    Modulator::StartVoice();
    fadeLevel = 0.3f;
    fadeCounter = 0;
    pulseWidthState = 0.0f;
}

void LfoModulator::SetFadeIn(float milliseconds)
{
    const long double b = (long double)milliseconds * (long double)0.001f * (long double)sampleRate;
    // Negative, NaN and sub-sample fades count as one sample.
    const int32_t whole = SaturatingTruncate(double(b));
    uint32_t n = uint32_t(whole);
    if (whole <= 0) {
        n = 1;
        fadeStep[0] = INT32_MIN;
    } else {
        // 2^31 / b: 2^31 itself (b just above 1) wraps to −2^31, a fade of one
        // sample.
        fadeStep[0] = int32_t(uint32_t(int64_t(2147483648.0L / b)));
    }
    fadeFactor[0] = float(std::pow(double(FadeRange), 1.0 / double(n)));
}

float LfoSineModulator::SpeedToHertz(float x)
{
    const float y = 10.695f * x - 2.74f;
    float e = 1.0f;
    if (!(y > -0.0001f && y < 0.0001f)) {
        const float y2 = y * y, y3 = y2 * y, y4 = y3 * y;
        e = 1.0f + y + y2 * 0.5f + y3 * (1.0f / 6.0f) + y4 * (1.0f / 24.0f) + y4 * y * (1.0f / 120.0f) +
            y4 * y2 * (1.0f / 720.0f) + y4 * y3 * (1.0f / 5040.0f) + y4 * y4 * (1.0f / 40320.0f);
    }
    return 0.125f * e;
}

float LfoSineModulator::HertzToSpeed(float hz)
{
    const double x = (std::log(8.0 * double(hz)) + 2.74) / 10.695;
    return float(std::clamp(x == x ? x : 0.0, 0.0, 1.0));
}

void LfoSineModulator::SetSampleRate(float rate)
{
    Modulator::SetSampleRate(rate);
    oscillator.SetSampleRate(rate);
}

void LfoSineModulator::SetRate(float rate)
{
    Modulator::SetRate(rate);
    oscillator.SetRate(rate);
}

void LfoSineModulator::CopySettings(const DspObject& other)
{
    Modulator::CopySettings(other);
    const auto* lfo = dynamic_cast<const LfoSineModulator*>(&other);
    if (lfo == nullptr)
        return;
    rate = lfo->rate;
    if (speedSignal == nullptr && !changed)
        oscillator.rotation = lfo->oscillator.rotation;
}

void LfoSineModulator::StartVoice()
{
    LfoModulator::StartVoice();
    oscillator.Restart();
}

void LfoSineModulator::CopyRunningState(const Modulator& other)
{
    const auto* lfo = dynamic_cast<const LfoSineModulator*>(&other);
    if (lfo == nullptr)
        return;
    fadeLevel = lfo->fadeLevel;
    fadeCounter = lfo->fadeCounter;
    oscillator.Restore(lfo->oscillator.Save());
}

void LfoSineModulator::ProcessBlock(float* out, int32_t n)
{
    const float* speed = speedSignal;
    SineLfo& osc = oscillator;
    osc.smoothing = smoothing;
    for (int32_t done = 0; done < n;) {
        const bool onGrid = (chunkCounter & (ControlPeriod - 1)) == 0;
        if ((speed != nullptr || changed) && (onGrid || changed)) {
            // Only a grid point takes its value off the array: a
            // recomputation between grid points reads the next one.
            const float m = speed != nullptr ? *speed : 0.0f;
            if (speed != nullptr && onGrid)
                ++speed;
            const float x = std::clamp(speedOffset + m + rate, 0.0f, 1.0f);
            osc.SetFrequency(SpeedToHertz(x == x ? x : 0.0f));
        }
        changed = false;
        int32_t run = n - done;
        if (speed != nullptr) {
            run = std::min(run, ControlPeriod - (chunkCounter & (ControlPeriod - 1)));
            chunkCounter = int32_t((uint32_t(chunkCounter) + uint32_t(run)) & 0x7fffffffu);
        }
        float* o = out + done;
        if (fadeCounter < 0) {
            for (int32_t i = 0; i < run; ++i)
                o[i] = osc.StepSmoothed();
        } else {
            for (int32_t i = 0; i < run; ++i) {
                const float gain = FadeStep();
                o[i] = osc.StepSmoothed() * gain;
            }
        }
        done += run;
    }
}
