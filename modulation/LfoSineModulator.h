#pragma once
// The sine LFO of a group (internal modulator kind "LFO (sine)"): the
// rotation oscillator of effects/SineLfo.h, smoothed by α = 0.075, with the
// LFO fade-in. Its normalised speed `rate` maps to hertz as
// f = 0.125·E(10.695·x − 2.74), E the exponential series to the eighth
// power; the speed array and offset move x on the 32-sample control grid.

#include "effects/SineLfo.h"
#include "modulation/LfoModulator.h"

class LfoSineModulator final : public ModuleClass<LfoSineModulator, LfoModulator> {
public:
    LfoSineModulator() { smoothing = 0.075f; }

    // Stores the rate, clears the voice count and puts the oscillator at
    // phase 0 (the rotation is kept).
    void SetSampleRate(float rate) override;
    void SetRate(float rate) override;
    // Bypass and the normalised speed; the rotation too unless a speed array
    // is attached or `changed` is set (the next block recomputes it then).
    void CopySettings(const DspObject& other) override;
    void SetFrequency(float hz) override { oscillator.SetFrequency(hz); }
    void ProcessBlock(float* out, int32_t n) override;
    // Phases in cycles, in the record's phase.
    void SetPhase(const ModulatorPhase& phase) override { oscillator.SetPhase(phase.phase); }
    void GetPhase(ModulatorPhase& phase) const override { phase.phase = oscillator.GetPhase(); }
    void AdvanceBy(int32_t samples) override { oscillator.AdvancePhase(samples); }
    void SetSmoothing(float a) override { smoothing = oscillator.smoothing = a; }
    void StartVoice() override;
    // The fade and the oscillator of another sine LFO; not its rotation,
    // frequency or fade settings.
    void CopyRunningState(const Modulator& other) override;

    // The hertz of a normalised speed, by the truncated series.
    static float SpeedToHertz(float x);
    // The normalised speed of a frequency in hertz, (ln(8f) + 2.74)/10.695
    // held to 0..1.
    static float HertzToSpeed(float hz);

    SineLfo oscillator;
};
