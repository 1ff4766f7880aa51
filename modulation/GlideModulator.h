#pragma once
// The glide (portamento): at a voice's start the interval from the group's
// previous note to the new one is measured, and the signal p·g (p running
// from 0 to 1 in a straight line, g the interval in octaves) bends the
// voice's pitch from the previous note to its own over the glide time. The
// pitch kernel subtracts g × amount, so the factor is 2^(A·g·(p − 1)).

#include "modulation/Modulator.h"

#include <cstdint>

class GlideModulator final : public ModuleClass<GlideModulator, Modulator> {
public:
    GlideModulator() { signalKind = SignalGlide; }

    void CopySettings(const DspObject& other) override;
    void ProcessBlock(float* out, int32_t n) override;
    void SetPhase(const ModulatorPhase&) override {}
    void GetPhase(ModulatorPhase&) const override {}
    void StartVoice() override;
    bool IsFinished() const override { return remaining <= 0; }
    void CopyRunningState(const Modulator& other) override;
    float GetCurrentValue() const override { return 1.0f; }

    // The glide time in milliseconds: the whole glide (time mode) or per
    // semitone (speed mode).
    void SetGlideTime(float milliseconds) { glideTime = milliseconds; }
    void SetTimeMode(bool wholeGlide) { timeMode = wholeGlide ? 1 : 0; }
    // Starts the glide of a voice on key from lastNote (negative: none, no
    // interval), which becomes key.
    void StartGlide(int16_t& lastNote, int16_t key);

    float position = 0.0f;
    float step = 0.0f;
    int32_t interval = 0;
    float glideTime = 0.0f;
    uint8_t timeMode = 0;
    int32_t remaining = 0;
    // The glide's length in samples.
    int32_t total = 0;
    float octaves = 0.0f;

protected:
    float GetGlideOctaves() const override { return octaves; }
};
