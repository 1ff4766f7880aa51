#pragma once
// The base of the six LFO waveforms (sine, rectangle, triangle, sawtooth,
// random, multi): the fade-in ("delay" in the patch, "Fade in" in the
// editor), the frequency with its rate law, the pulse width and the output
// smoothing.
//
// The fade-in: fadeLevel rises from 0.3 by fadeFactor[0] per sample while
// fadeCounter, a 31-bit fixed-point progress, stays non-negative, then holds
// (fadeFactor[1] = 1, fadeStep[1] = 0); the output is scaled by
// fadeLevel − 0.3, so the gain rises from 0 to 1 along an exponential curve
// over the fade time. Only StartVoice starts it again.
//
// The rate law: the normalised speed x (the rate parameter plus the speed
// modulation, held to 0..1) runs at f = 0.125·E(10.695·x − 2.74) Hz, E the
// exponential series to the eighth power, recomputed on the 32-sample grid
// while a speed signal is attached and in the first block after new
// settings.

#include "modulation/Modulator.h"

#include <cstdint>

class LfoModulator : public Modulator {
public:
    // 0.3·R, R = 1.3 × 3.3333333 in single precision: where the fade ends.
    static constexpr float FadeRange = 1.3f * 3.3333333f;

    LfoModulator()
    {
        smoothing = 0.05f;
        signalKind = SignalLfo;
        hasSpeed = true;
        mayRunFree = true;
        classWord = 2;
    }

    // Restart level 1.0, control counter 0, then a fresh fade-in.
    void StartVoice() override;
    float GetCurrentValue() const override { return 1.0f; }
    void SetSmoothing(float coefficient) override { smoothing = coefficient; }

    // The fade time in milliseconds; a fade shorter than one sample is over
    // after the first.
    void SetFadeIn(float milliseconds);
    // The waveforms with a pulse width (0..1) override it.
    virtual void SetPulseWidth(float) {}


    // In double precision: a fade of 5 s at 48 kHz multiplies 240000 times,
    // which in single precision would end 1 % off the curve.
    double fadeLevel = 0.3;
    // [0] while the fade runs, [1] once it is over.
    double fadeFactor[2] = {1.0, 1.0};
    int32_t fadeCounter = 0;
    int32_t fadeStep[2] = {0, 0};
    // The frequency the oscillator runs at, in hertz (after the waveform
    // quantised it).
    float frequency = 0.0f;

protected:
    LfoModulator(const LfoModulator&) = default;

    // One fade step: the gain for this sample.
    float FadeStep()
    {
        const int32_t i = fadeCounter < 0 ? 1 : 0;
        fadeLevel *= fadeFactor[i];
        // The counter wraps as a 32-bit unsigned sum: its sign bit is the end
        // of the fade.
        fadeCounter = int32_t(uint32_t(fadeCounter) + uint32_t(fadeStep[i]));
        return float(fadeLevel - 0.3);
    }
    void CopyFade(const LfoModulator& other)
    {
        fadeLevel = other.fadeLevel;
        fadeCounter = other.fadeCounter;
    }
};

// The block loop every waveform shares: the rate law on the control grid,
// the fade-in and the waveform's smoothed steps. Leaf supplies float Next()
// (one oscillator step, smoothed), SetFrequency and TakesShape; a waveform
// with a pulse width hides RecomputeShape (shape value).
template <typename Leaf>
class LfoWaveform : public ModuleClass<Leaf, LfoModulator> {
public:
    void ProcessBlock(float* out, int32_t n) override
    {
        Leaf& leaf = static_cast<Leaf&>(*this);
        this->ForEachRateChunk(
            n, Leaf::TakesShape,
            [&](float speed, float shape) {
                leaf.Leaf::SetFrequency(this->RateLawHertz(speed));
                leaf.RecomputeShape(shape);
            },
            [&](int32_t at, int32_t count) {
                float* o = out + at;
                if (this->fadeCounter < 0) {
                    for (int32_t i = 0; i < count; ++i)
                        o[i] = leaf.Next();
                } else {
                    for (int32_t i = 0; i < count; ++i) {
                        const float gain = this->FadeStep();
                        o[i] = leaf.Next() * gain;
                    }
                }
            });
    }

    void RecomputeShape(float) {}

protected:
    LfoWaveform() = default;
    LfoWaveform(const LfoWaveform&) = default;
};
