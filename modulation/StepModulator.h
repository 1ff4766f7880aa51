#pragma once
// The step modulator: up to 32 step values played at a step rate, looped or
// once, smoothed into a continuous bipolar signal. The phase accumulator
// holds the step index in bits 26..30 and the position inside the step in
// bits 0..25; the step masks wrap it from the step past the last back to
// step 0, keeping the position. Its speed follows the LFOs' rate law.

#include "modulation/Modulator.h"

#include <cstdint>

class StepModulator final : public ModuleClass<StepModulator, Modulator> {
public:
    static constexpr int32_t MaxSteps = 32;
    static constexpr int32_t IndexShift = 26;
    // The largest increment: a step of at least one sample, so the index
    // moves by at most one step per sample and never past the masks.
    static constexpr uint32_t MaxIncrement = (1u << IndexShift) - 1;

    StepModulator();

    // Stores the rate and puts the accumulator at the start.
    void SetSampleRate(float rate) override;
    // Bypass, rate, step values, masks and one-shot mode; the increment only
    // when no speed signal drives this copy and no new settings wait.
    void CopySettings(const DspObject& other) override;
    // hz is the step rate: a step lasts rate / hz samples.
    void SetFrequency(float hz) override;
    float GetFrequencyValue() const override { return frequency; }
    void ProcessBlock(float* out, int32_t n) override;
    // The phase of the whole sequence, 0..1.
    void SetPhase(const ModulatorPhase& phase) override;
    void GetPhase(ModulatorPhase& phase) const override;
    void SetSmoothing(float coefficient) override { smoothing = coefficient; }
    // From step 0; the smoothed output keeps its value.
    void StartVoice() override;
    void CopyRunningState(const Modulator& other) override;
    float GetCurrentValue() const override { return 1.0f; }

    // One-shot: the sequence stops on its last step.
    void SetOneShot(bool on) { advanceMask = on ? 0u : ~0u; }
    // Indexes outside 0..31 are ignored.
    void SetStepValue(int32_t index, float value);
    void SetStepValueWithPower(int32_t index, float value);
    // The number of steps, held to 1..32.
    void SetStepCount(int32_t count);

    float speedFactor = 1.0f;
    float values[MaxSteps] = {};
    float powers[MaxSteps] = {};
    // m[i] for i < n keeps everything; m[n] wraps to step 0 keeping the
    // position; the masks above are 0, so an accumulator set beyond the
    // sequence restarts it rather than reading past the steps.
    uint32_t masks[2 * MaxSteps] = {};
    int16_t stepCount = 1;
    // In double precision: the smoothing's rounding would otherwise add up
    // over its memory of some hundred samples.
    double y = 0.0;
    uint32_t accumulator = 0;
    uint32_t advanceMask = ~0u;
    uint32_t increment = 0;
    // The step rate last set, in hertz.
    float frequency = 0.0f;
};
