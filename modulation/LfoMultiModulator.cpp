/*
 * Mixes five waveforms whose phase lives in two places: an integer counter, and a sine and cosine
 * pair that a small rotation turns once a sample. Whatever moves the counter must bring the pair
 * along. Whatever changes its span must place the pulse threshold again, because the threshold is
 * in counter units.
 */
#include "modulation/LfoMultiModulator.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

void LfoMultiModulator::SetSampleRate(float rate)
{
    Modulator::SetSampleRate(rate);
    // The phase and the fade run on: a new rate only restarts the generator
    // and the output.
    state = SeedRandom();
    y = 0.0f;
    pulse.effective = 0.5f;
    pulse.Place(counter);
}

void LfoMultiModulator::CopySettings(const DspObject& other)
{
    Modulator::CopySettings(other);
    const auto* lfo = dynamic_cast<const LfoMultiModulator*>(&other);
    if (lfo == nullptr)
        return;
    rate = lfo->rate;
    pulse.width = lfo->pulse.width;
    std::copy(std::begin(lfo->weights), std::end(lfo->weights), std::begin(weights));
    // A rate that this copy's own speed signal drives, or a change still waiting, is not
    // overwritten. The rotation travels with the counter because it derives from the period.
    if (speedSignal == nullptr && !changed) {
        counter.TakeRate(lfo->counter);
        rotation = lfo->rotation;
        frequency = lfo->frequency;
    }
    if (shapeSignal == nullptr && !changed)
        pulse.effective = lfo->pulse.effective;
    pulse.Place(counter);
}

void LfoMultiModulator::SetFrequency(float hz)
{
    frequency = SetFullRangeCounter(counter, hz, sampleRate);
    // A factor k turns the pair by 2·asin(k / 2) a sample, so this k gives 2π / period: a period
    // of 4 samples gives k = 1.414, a quarter turn.
    rotation = 2.0 * std::sin(std::numbers::pi / double(counter.period));
    pulse.Place(counter);
}

void LfoMultiModulator::SetPulseWidth(float width)
{
    pulse.Set(width);
    pulse.Place(counter);
}

void LfoMultiModulator::RecomputeShape(float value)
{
    pulse.Modulate(shapeOffset, value);
    pulse.Place(counter);
}

void LfoMultiModulator::PlaceSine(double phase)
{
    // The minus sign matches Raw, which subtracts from the sine first: phase 0.25 gives −1.
    sine = -std::sin(2.0 * std::numbers::pi * phase);
    cosine = std::cos(2.0 * std::numbers::pi * phase);
}

void LfoMultiModulator::SetPhase(const ModulatorPhase& phase)
{
    counter.SetPhase(phase.phase);
    PlaceSine(counter.Phase());
    y = LfoTriangleModulator::Shape(counter.Phase());
    state = uint32_t(phase.word);
}

void LfoMultiModulator::GetPhase(ModulatorPhase& phase) const
{
    phase.phase = counter.Phase();
    phase.word = int32_t(state);
}

void LfoMultiModulator::AdvanceBy(int32_t samples)
{
    counter.Advance(samples);
    PlaceSine(counter.Phase());
}

void LfoMultiModulator::StartVoice()
{
    LfoModulator::StartVoice();
    counter.position = 0;
    level = -1.0f;
    sine = 0.0;
    cosine = 1.0;
    y = -1.0f;
    state = SeedRandom();
    // Raw reads one register while it draws into the other, so both need a value before the first
    // sample.
    held[0] = DrawRandom(state);
    held[1] = DrawRandom(state);
}

void LfoMultiModulator::CopyRunningState(const Modulator& other)
{
    const auto* lfo = dynamic_cast<const LfoMultiModulator*>(&other);
    if (lfo == nullptr)
        return;
    CopyFade(*lfo);
    sine = lfo->sine;
    cosine = lfo->cosine;
    level = lfo->level;
    held[0] = lfo->held[0];
    held[1] = lfo->held[1];
    state = lfo->state;
    counter.TakePosition(lfo->counter);
    y = lfo->y;
}

void LfoMultiModulator::SetMix(float sineWeight, float rectangle, float triangle, float sawtooth, float random)
{
    weights[PartSine] = sineWeight;
    weights[PartRectangle] = rectangle;
    weights[PartTriangle] = triangle;
    weights[PartSawtooth] = sawtooth;
    weights[PartRandom] = random;
}
