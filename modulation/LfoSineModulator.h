#pragma once
// The sine LFO of a group (internal modulator kind "LFO (sine)"): the
// rotation oscillator of effects/base/SineLfo.h in double precision, smoothed by
// α = 0.075, with the LFO fade-in and rate law.

#include "effects/base/SineLfo.h"
#include "modulation/LfoModulator.h"

class LfoSineModulator final : public LfoWaveform<LfoSineModulator> {
public:
    static constexpr bool TakesShape = false;

    LfoSineModulator() { smoothing = 0.075f; }

    // Stores the rate, clears the voice count and puts the oscillator at
    // phase 0 (the rotation is kept).
    void SetSampleRate(float rate) override;
    void SetRate(float rate) override;
    // Bypass and the normalised speed; the rotation too unless a speed array
    // is attached or `changed` is set (the next block recomputes it then).
    void CopySettings(const DspObject& other) override;
    void SetFrequency(float hz) override
    {
        frequency = hz;
        oscillator.SetFrequency(hz);
    }
    // Phases in cycles, in the record's phase.
    void SetPhase(const ModulatorPhase& phase) override { oscillator.SetPhase(phase.phase); }
    void GetPhase(ModulatorPhase& phase) const override { phase.phase = oscillator.GetPhase(); }
    void AdvanceBy(int32_t samples) override { oscillator.AdvancePhase(samples); }
    void SetSmoothing(float a) override { smoothing = oscillator.smoothing = a; }
    void StartVoice() override;
    // The fade and the oscillator of another sine LFO; not its rotation,
    // frequency or fade settings.
    void CopyRunningState(const Modulator& other) override;

    // count smoothed steps once the fade is over, four at a time: the
    // rotation's powers turn (s, c) into the next four points at once, and
    // the smoothing runs in lanes.
    void RunUnfaded(float* out, int32_t count);

    // A block at one speed past the fade: sample 0 by the step, then every
    // step-th sample by the step-th power of the step (the oscillator and
    // its smoother are one linear map on (s, c, output)), the rest of the
    // block by the step again.
    bool ProcessControlValues(float* out, int32_t n, int32_t step) override;
    void RewindControlValues() override { oscillator.Restore(controlStart); }

    float Next()
    {
        oscillator.Step();
        oscillator.output += (oscillator.sine - oscillator.output) * double(smoothing);
        return float(oscillator.output);
    }

    BasicSineLfo<double> oscillator;
    // Where the last ProcessControlValues began.
    BasicSineLfo<double>::State controlStart = {};
};
