#pragma once
// The running object of an external modulation source (pitch bend,
// polyphonic and channel aftertouch, a MIDI controller): the engine writes
// the source's value, through the source's table, as the target; per block
// the value c ramps in a straight line to the target, reaching it at the
// block's end, and the output s follows c through a one-pole smoother whose
// coefficient settles 99 % within the source's delay.

#include "modulation/Modulator.h"

#include <cstdint>

class ExternalModulator final : public ModuleClass<ExternalModulator, Modulator> {
public:
    static constexpr int32_t TablePoints = 128;

    ExternalModulator() { signalKind = SignalExternal; }

    // Stores the rate; target, output and ramp 0, unipolar, no smoothing.
    void SetSampleRate(float rate) override;
    // Bypass and the two smoothing coefficients.
    void CopySettings(const DspObject& other) override;
    void ProcessBlock(float* out, int32_t n) override;
    // At rest, a block only control-rate targets read gets just their
    // samples: a resting source is read by every voice it modulates, block
    // after block, mostly by a depth on the control grid.
    bool ProcessControlValues(float* out, int32_t n, int32_t step) override;
    void RewindControlValues() override { current = controlStart_; }
    void SetPhase(const ModulatorPhase&) override {}
    void GetPhase(ModulatorPhase&) const override {}
    // A new voice starts at the source's present value without a ramp.
    void StartVoice() override;
    void CopyRunningState(const Modulator& other) override;
    float GetCurrentValue() const override { return 1.0f; }
    // Output and ramp are within 0.00001 of the target.
    bool IsStatic() const override;
    // The present value at intensity as a level (bipolar: 1 − (c·I + |I|)/2;
    // unipolar: c·I, plus −I for I < 0), as kernel C's offset and as kernel
    // D's factor.
    float GetStaticLevel(float intensity) const override;
    float GetStaticOffset(float intensity) const override;
    float GetStaticPitchFactor(float intensity) const override;

    // A source whose signal runs from −1 to 1 (pitch bend, key position).
    // A bipolar source that becomes unipolar clips its table to 0..1.
    void SetBipolar(bool on);
    // The smoothing that settles 99 % within that many milliseconds (0: none).
    void SetDelay(float milliseconds);
    // Takes a copy of the 128 table points, or drops the table (null).
    // False when the engine heap has no room; the object keeps no table.
    bool SetTable(const float* points);
    // Takes the memory a later SetTable fills, leaving the table in force
    // untouched: the allocation can then be made while the object runs.
    // False when the engine heap has no room.
    bool ReserveTable();
    const float* GetTable() const { return table; }
    // The engine's write of a source event: the value, or with a table the
    // table at the 7-bit index (held to 0..127) plus the fraction of the
    // step to the next point.
    void WriteTarget(float value, int32_t index, float fraction);

    int32_t bipolar = 0;
    float current = 0.0f;
    float smoothing1 = 1.0f;
    float smoothing4 = 1.0f;
    float output = 0.0f;
    float target = 0.0f;
    float* table = nullptr;
    // Set whenever the engine writes the target.
    uint8_t targetWritten = 0;

private:
    // At rest over n samples (no ramp, and a smoothed value that the steps
    // of both laws give back as it is): every sample of the block is the
    // output.
    bool RestsOver(int32_t n) const;

    OwnedStorage tableStorage_;
    // The ramp's start where the last ProcessControlValues began.
    float controlStart_ = 0.0f;
};
