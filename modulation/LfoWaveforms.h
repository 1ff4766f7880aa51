#pragma once
// The rectangle, triangle, sawtooth and random LFOs (the multi LFO is in
// LfoMultiModulator.h). Each runs an integer phase counter whose period is a
// whole number of samples, so a waveform repeats exactly every N samples at
// the frequency rate / N and never drifts against its own phase. A new
// sample rate puts the oscillator at its start but leaves the fade running.

#include "modulation/LfoModulator.h"

#include <algorithm>
#include <cstdint>

// The phase of an integer LFO: position runs through [0, span) by the
// increment per sample, span = period × increment, so the period is exactly
// `period` samples.
struct LfoPhaseCounter {
    // Sets the increment to unitsPerCycle × hz / rate, held to
    // [lowest, highest] (NaN, 0 or below gives lowest), and the period to
    // modulus / increment samples; the phase is kept. Answers rate / period.
    float Set(float hz, float rate, double unitsPerCycle, uint32_t modulus, uint32_t lowest, uint32_t highest);
    double Phase() const { return double(position) * scale; }
    // A phase in cycles; only its fraction counts (NaN gives 0).
    void SetPhase(double cycles);
    void Step() { position = position >= span - increment ? position - (span - increment) : position + increment; }
    // Four steps, the position after each: away from the wrap they are
    // independent sums.
    void StepFour(uint32_t (&positions)[4])
    {
        if (uint64_t(position) + 4 * uint64_t(increment) < span) {
            for (uint32_t j = 0; j < 4; ++j)
                positions[j] = position + (j + 1) * increment;
            position = positions[3];
            return;
        }
        for (uint32_t& p : positions) {
            Step();
            p = position;
        }
    }
    void Advance(int32_t samples);
    // Takes the other counter's increment and period, keeping this phase.
    void TakeRate(const LfoPhaseCounter& other);
    // Takes the other counter's position (running state), within this span.
    void TakePosition(const LfoPhaseCounter& other) { position = std::min(other.position, span > 0 ? span - 1 : 0); }

    uint32_t increment = 0;
    uint32_t span = 0;
    uint32_t position = 0;
    uint32_t period = 0;
    double scale = 0.0;
};

// The two ways the waveforms quantise their frequency: the rectangle and
// sawtooth by 2^31 units per cycle, the others by 2^32. Either way a period
// lasts 2 to 2^31 samples.
float SetHalfRangeCounter(LfoPhaseCounter& counter, float hz, float rate);
float SetFullRangeCounter(LfoPhaseCounter& counter, float hz, float rate);

// The random generator of the random and multi LFOs: the next state of a
// linear congruence and the value in [-1, 1) its low 23 bits make.
float DrawRandom(uint32_t& state);
// A seed from the millisecond clock.
uint32_t SeedRandom();

// The low part of a pulse: its fraction of the period, from the width
// setting and its modulation.
struct LfoPulse {
    // The setting (0..1); the low fraction follows it within the limits.
    void Set(float width);
    // The low fraction for the shape offset and the shape signal's value:
    // 0.5 + clamp(1.05 × (2w − 1 + offset + value), −1, 1) × 0.476191.
    void Modulate(float offset, float value);
    // The threshold of the low part in the counter's units.
    void Place(const LfoPhaseCounter& counter) { threshold = uint32_t(double(effective) * double(counter.span)); }

    float width = 0.5f;
    float effective = 0.5f;
    uint32_t threshold = 0;
};

class LfoRectangleModulator final : public LfoWaveform<LfoRectangleModulator> {
public:
    static constexpr bool TakesShape = true;
    static constexpr bool Waits = false;

    LfoRectangleModulator() { hasPulseWidth = true; }

    void SetSampleRate(float rate) override;
    void CopySettings(const DspObject& other) override;
    void SetFrequency(float hz) override;
    void SetPulseWidth(float width) override;
    float GetPulseWidthValue() const override { return pulse.effective; }
    void SetPhase(const ModulatorPhase& phase) override;
    void GetPhase(ModulatorPhase& phase) const override
    {
        Settled();
        phase.phase = counter.Phase();
    }
    void StartVoice() override;
    // The oscillator's start state, without the fade.
    void RestartOscillator();
    void CopyRunningState(const Modulator& other) override;

    // Low (−1) for the pulse's fraction of each period from its start, then
    // high (+1).
    float Raw()
    {
        level = counter.position < pulse.threshold ? -1.0f : 1.0f;
        counter.Step();
        return level;
    }
    void RecomputeShape(float value);

    LfoPulse pulse;
    float level = -1.0f;
    LfoPhaseCounter counter;
    float y = -1.0f;
};

class LfoTriangleModulator final : public LfoWaveform<LfoTriangleModulator> {
public:
    static constexpr bool TakesShape = false;
    static constexpr bool Waits = true;

    LfoTriangleModulator() { smoothing = 0.025f; }

    void SetSampleRate(float rate) override;
    void CopySettings(const DspObject& other) override;
    void SetFrequency(float hz) override
    {
        Settle();
        frequency = SetFullRangeCounter(counter, hz, sampleRate);
    }
    void SetPhase(const ModulatorPhase& phase) override;
    void GetPhase(ModulatorPhase& phase) const override
    {
        Settled();
        phase.phase = counter.Phase();
    }
    void StartVoice() override;
    // The oscillator's start state, without the fade.
    void RestartOscillator();
    void CopyRunningState(const Modulator& other) override;

    // −1 at phase 0, rising to +1 at half the period, falling back to −1.
    static float Shape(double phase) { return float(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase); }
    float Raw()
    {
        counter.Step();
        return Shape(counter.Phase());
    }
    // Four steps: the counter's positions first, then their shapes, which
    // depend on nothing but their own position.
    void RawFour(float (&x)[4])
    {
        uint32_t positions[4];
        counter.StepFour(positions);
        for (int32_t j = 0; j < 4; ++j)
            x[j] = Shape(double(positions[j]) * counter.scale);
    }

    LfoPhaseCounter counter;
    float y = -1.0f;
};

class LfoSawtoothModulator final : public LfoWaveform<LfoSawtoothModulator> {
public:
    static constexpr bool TakesShape = false;
    static constexpr bool Waits = true;

    LfoSawtoothModulator() { smoothing = 0.015f; }

    void SetSampleRate(float rate) override;
    void CopySettings(const DspObject& other) override;
    void SetFrequency(float hz) override
    {
        Settle();
        frequency = SetHalfRangeCounter(counter, hz, sampleRate);
    }
    // The phase is 0 where the wave falls through 0, half a period after the
    // voice's start at +1.
    void SetPhase(const ModulatorPhase& phase) override;
    void GetPhase(ModulatorPhase& phase) const override;
    void StartVoice() override;
    // The oscillator's start state, without the fade.
    void RestartOscillator();
    void CopyRunningState(const Modulator& other) override;

    // From +1 falling by 2/N a sample, then back to +1.
    float Raw()
    {
        const float x = float(1.0 - 2.0 * counter.Phase());
        counter.Step();
        return x;
    }

    LfoPhaseCounter counter;
    float y = 1.0f;
};

class LfoRandomModulator final : public LfoWaveform<LfoRandomModulator> {
public:
    static constexpr bool TakesShape = false;
    static constexpr bool Waits = false;

    LfoRandomModulator() = default;

    void SetSampleRate(float rate) override;
    void CopySettings(const DspObject& other) override;
    void SetFrequency(float hz) override
    {
        Settle();
        frequency = SetFullRangeCounter(counter, hz, sampleRate);
    }
    // The word carries the generator's state.
    void SetPhase(const ModulatorPhase& phase) override;
    void GetPhase(ModulatorPhase& phase) const override;
    void StartVoice() override;
    // The oscillator's start state, without the fade.
    void RestartOscillator();
    void CopyRunningState(const Modulator& other) override;

    // A value is drawn every sample into the register not being read; the
    // first half of a period reads held[0], the second held[1], so the
    // output holds a new value for each half period.
    float Raw()
    {
        counter.Step();
        const int32_t h = counter.position >= counter.span / 2 ? 1 : 0;
        held[1 - h] = DrawRandom(state);
        return held[h];
    }

    float held[2] = {};
    uint32_t state = 0;
    LfoPhaseCounter counter;
    float y = 0.0f;
};
