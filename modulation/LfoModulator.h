#pragma once
// The base of the six LFO waveforms (sine, rectangle, triangle, sawtooth,
// multi, random): the fade-in ("delay" in the patch, "Fade in" in the
// editor), the phase in cycles, the output smoothing and the pulse-width
// slot.
//
// The fade-in: fadeLevel rises from 0.3 by fadeFactor[0] per sample while
// fadeCounter, a 31-bit fixed-point progress, stays non-negative, then holds
// (fadeFactor[1] = 1, fadeStep[1] = 0); the output is scaled by
// fadeLevel − 0.3, so the gain rises from 0 to 1 along an exponential curve
// over the fade time. Only StartVoice starts it again.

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

    // The fade time in milliseconds; a fade shorter than one sample is over
    // after the first.
    void SetFadeIn(float milliseconds);
    // The waveforms with a pulse width override it.
    virtual void SetPulseWidth(float) {}

    float fadeLevel = 0.3f;
    // [0] while the fade runs, [1] once it is over.
    float fadeFactor[2] = {1.0f, 1.0f};
    int32_t fadeCounter = 0;
    int32_t fadeStep[2] = {0, 0};
    float pulseWidth = 0.0f;
    float pulseWidthState = 0.0f;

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
        return fadeLevel - 0.3f;
    }
};
