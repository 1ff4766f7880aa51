#pragma once
// The envelope follower: the voice's own audio turned into a unipolar
// control signal by a peak detector (instant rise, decay by cd per sample)
// and an attack smoother that rises towards 1 by ca per sample and never
// above the peak.

#include "modulation/Modulator.h"

#include <cstdint>

class EnvelopeFollower final : public ModuleClass<EnvelopeFollower, Modulator> {
public:
    EnvelopeFollower()
    {
        signalKind = SignalFollower;
        classWord = 2;
    }

    // Stores the rate; coefficient base 0.5 and the attack and decay
    // coefficients of half-lives of 25 ms and 750 ms.
    void SetSampleRate(float rate) override;
    // Bypass, the two coefficients and the input gain.
    void CopySettings(const DspObject& other) override;
    // Consumes one input sample per output sample; silence without input.
    void ProcessBlock(float* out, int32_t n) override;
    void SetPhase(const ModulatorPhase&) override {}
    void GetPhase(ModulatorPhase&) const override {}
    void StartVoice() override;
    void CopyRunningState(const Modulator& other) override;
    // The audio of the block the next ProcessBlock follows.
    void SetInputSignal(const float* samples) override { input = samples; }
    float GetCurrentValue() const override { return 1.0f; }

    float inputGain = 1.0f;
    // The peak and the output in double precision, so that the attack law's
    // small steps towards 1 do not round away.
    double peak = 0.0;
    double y = 0.0;
    float attack = 0.0f;
    float decay = 0.0f;
    float coefficientBase = 0.5f;
    const float* input = nullptr;
    float lastRectified = 0.0f;
    // 1.0 while the output has reached the peak, else 0.
    float atPeak = 0.0f;
};
