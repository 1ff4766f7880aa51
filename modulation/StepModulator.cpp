/*
 * Plays a table of step values as a smoothed signal, driven by one 32-bit accumulator.
 * SetFrequency turns a step rate into the increment per sample; ProcessBlock masks the
 * accumulator, reads the step it points at, filters that value into y and advances. SetPhase and
 * StartVoice move the accumulator but leave y alone, so the output glides to the new step.
 * SetStepCount builds the masks that decide where the sequence wraps.
 */
#include "modulation/StepModulator.h"

#include <algorithm>
#include <cmath>
#include <iterator>

StepModulator::StepModulator()
{
    signalKind = SignalStep;
    hasSpeed = true;
    mayRunFree = true;
    classWord = 2;
    smoothing = 0.015f;
    SetStepCount(1);
}

void StepModulator::SetSampleRate(float rate)
{
    Modulator::SetSampleRate(rate);
    accumulator = 0;
}

void StepModulator::CopySettings(const DspObject& other)
{
    Modulator::CopySettings(other);
    const auto* step = dynamic_cast<const StepModulator*>(&other);
    if (step == nullptr)
        return;
    rate = step->rate;
    std::copy(std::begin(step->values), std::end(step->values), std::begin(values));
    std::copy(std::begin(step->powers), std::end(step->powers), std::begin(powers));
    std::copy(std::begin(step->masks), std::end(step->masks), std::begin(masks));
    advanceMask = step->advanceMask;
    if (speedSignal == nullptr && !changed) {
        increment = step->increment;
        frequency = step->frequency;
    }
}

void StepModulator::SetFrequency(float hz)
{
    frequency = hz;
    // One step is 2^26 units: 8 Hz at 48000 Hz with a factor of 1 gives 11184.8, stored as 11184.
    // A NaN fails both comparisons below and yields 0.
    const double units = 67108864.0 * double(hz) * double(speedFactor) / double(sampleRate);
    increment = units >= double(MaxIncrement) ? MaxIncrement : units > 0.0 ? uint32_t(units) : 0u;
}

void StepModulator::ProcessBlock(float* out, int32_t n)
{
    ForEachRateChunk(
        n, false, [&](float speed, float) { SetFrequency(RateLawHertz(speed)); },
        [&](int32_t at, int32_t count) {
            float* o = out + at;
            for (int32_t k = 0; k < count; ++k) {
                // Masking before the read keeps i at 31 or less, so masks[i + 1] exists.
                accumulator &= masks[accumulator >> IndexShift];
                const uint32_t i = accumulator >> IndexShift;
                y += (double(values[i]) - y) * double(smoothing);
                o[k] = float(y);
                // Past the last step the next mask clears the top bit.
                const bool last = (masks[i + 1] & 0x80000000u) == 0;
                // With advanceMask 0 the accumulator stays where it entered the last step, while y
                // goes on settling towards that value.
                accumulator += last ? increment & advanceMask : increment;
            }
        });
}

void StepModulator::SetPhase(const ModulatorPhase& phase)
{
    double p = phase.phase - std::floor(phase.phase);
    p = p == p ? p : 0.0;
    const uint32_t sequence = uint32_t(stepCount) << IndexShift;
    // A tiny negative phase rounds to p = 1.0, which the minimum holds inside the last step.
    accumulator = std::min(uint32_t(p * double(sequence)), sequence - 1);
}

void StepModulator::GetPhase(ModulatorPhase& phase) const
{
    phase.phase = double(accumulator) / double(uint32_t(stepCount) << IndexShift);
}

void StepModulator::StartVoice()
{
    Modulator::StartVoice();
    accumulator = 0;
}

void StepModulator::CopyRunningState(const Modulator& other)
{
    const auto* step = dynamic_cast<const StepModulator*>(&other);
    if (step == nullptr)
        return;
    accumulator = step->accumulator;
    y = step->y;
}

void StepModulator::SetStepValue(int32_t index, float value)
{
    if (index >= 0 && index < MaxSteps)
        values[index] = value;
}

void StepModulator::SetStepValueWithPower(int32_t index, float value)
{
    if (index < 0 || index >= MaxSteps)
        return;
    values[index] = value;
    powers[index] = std::exp2(value);
}

void StepModulator::SetStepCount(int32_t count)
{
    const uint32_t n = uint32_t(std::clamp(count, 1, MaxSteps));
    stepCount = int16_t(n);
    for (uint32_t i = 0; i < uint32_t(2 * MaxSteps); ++i)
        masks[i] = i < n ? ~0u : 0u;
    // For n = 4 this is 0x6FFFFFFF, which turns 0x10000123 into 0x00000123. Clearing bit 31 marks
    // the end for ProcessBlock and also wraps n = 32.
    masks[n] = (~(n << IndexShift) | 0x83FFFFFFu) & 0x7FFFFFFFu;
}
