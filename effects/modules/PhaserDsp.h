#pragma once
// The phaser (effect type 14): each channel runs through four identical
// first-order all-pass stages H(z) = (a − z⁻¹)/(1 − a·z⁻¹), the last
// stage's output fed back to the input; a sine LFO sweeps a along an
// exponential curve of the warped frequency w, a = (1 − w)/(1 + w), the
// stages passing 90 degrees where tan(ω/2) = w. Odd channels' LFO leads the
// even channels' by the phase offset. The notches arise where the dry path
// meets the wet one. No ring: it is active while a stage holds more than
// 2^-16, or while kept active.

#include "effects/base/DspModule.h"
#include "effects/base/SineLfo.h"

class PhaserDsp final : public ModuleClass<PhaserDsp> {
public:
    static constexpr int32_t Stages = 4;

    // Stores the rate and clears the state, then restarts both LFOs at
    // phase 0.
    void SetSampleRate(float rate) override;
    // Depth, phase offset, feedback and LFO speeds; then lfo 1 leads lfo 0
    // by the offset. Stages and LFO positions stay.
    void CopySettings(const DspObject& other) override;
    // From the slot's values (speed in Hz): depth, both LFOs' speed, 0.85 ×
    // feedback and 0.25 × phase, by which lfo 1 is placed ahead of lfo 0.
    void SetParameters(float depth, float speed, float phase, float feedback);
    bool UsesOwnBuffers() const override { return true; }
    bool IsActive() const override;
    void Process(int32_t row, bool replace) override;
    // The control counter, and every stage silenced.
    void ClearState() override;

    // The all-pass coefficient for an LFO value at a depth.
    static float Coefficient(float m, float depth);

    float stageIn[MaxChannels][Stages] = {};
    float stageOut[MaxChannels][Stages] = {};
    // 0.85 × feedback.
    float feedback = 0.0f;
    float depth = 0.0f;
    // In LFO cycles, 0.25 × phase.
    float phaseOffset = 0.0f;
    SineLfo lfo[2];

private:
    // Channels ch0 .. ch0 + N − 1 through the block.
    template <int32_t N>
    void RunChannels(int32_t row, int32_t ch0, int32_t n);
};
