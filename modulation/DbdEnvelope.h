#pragma once
// The DBD envelope (decay, break, decay): a straight line from 1.0 to the
// break value over the first decay, then straight to 0 over the second, then
// 0 for ever. The note-off does not shorten it. The break value is three
// times the break level, so a level above 1/3 makes the first decay rise.

#include "modulation/EnvelopeModulator.h"

#include <cstdint>

class DbdEnvelope final : public ModuleClass<DbdEnvelope, EnvelopeModulator> {
public:
    enum Stage : int32_t {
        StageFirstDecay = 0,
        StageSecondDecay = 1,
        StageEnd = 2,
    };
    static constexpr int32_t Stages = 3;

    // Stores the rate, then stops both decays until their times are applied
    // again.
    void SetSampleRate(float rate) override;
    void ProcessBlock(float* out, int32_t n) override;
    // The word is the stage, the phase the stage clock in units of 2^31.
    void SetPhase(const ModulatorPhase& phase) override;
    void GetPhase(ModulatorPhase& phase) const override;
    void ExportState(EnvelopeStateRecord& record, int32_t index) const override;
    void StartVoice() override;
    bool IsFinished() const override { return segment == StageEnd; }
    void CopyRunningState(const Modulator& other) override;
    float GetCurrentValue() const override { return 0.0f; }

    // The settings; times in milliseconds. They take effect at the next
    // StartVoice.
    void SetFirstDecayTime(float milliseconds);
    void SetBreakLevel(float level);
    void SetSecondDecayTime(float milliseconds);

    // The value of each stage where its line was last anchored (its start,
    // or a set phase), and its slope per sample; the value `elapsed`
    // samples later is level + elapsed × slope, computed afresh for every
    // sample rather than summed, so samples are independent of each other.
    double level[Stages] = {};
    double slope[Stages] = {};
    uint32_t elapsed = 0;
    int32_t segment = 0;
    // The stage clock, below 2^31 between samples.
    uint32_t phase = 0;
    uint32_t step[Stages] = {};
    float breakValue = 0.0f;
    // The last value rendered.
    float value = 0.0f;
    // The whole samples of the two decays, at least 1.
    int32_t firstDecaySamples = 1;
    int32_t secondDecaySamples = 1;
    // The times last applied.
    float firstDecayTime = 0.0f;
    float secondDecayTime = 0.0f;

private:
    // Sets the increment of a decay of that many milliseconds and answers
    // its whole samples, at least 1.
    int32_t SetDecayLength(int32_t stage, float milliseconds);
    void UpdateSlopes();
};
