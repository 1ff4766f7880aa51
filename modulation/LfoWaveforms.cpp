/*
 * Runs four waveforms from integer phase counters whose frequency is quantised to whole-sample
 * periods. A frequency setter turns hertz into an increment and a span, Raw steps the position
 * through that span, and the rectangle then derives its pulse threshold from it. CopySettings
 * carries the rate between instances, CopyRunningState the position. Methods that call Settle do
 * so before their first change to the state; keep that order.
 */
#include "modulation/LfoWaveforms.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

namespace {

constexpr double TwoTo31 = 2147483648.0;
constexpr double TwoTo32 = 4294967296.0;

// The part of the counter the settings copy: increment, period and their
// frequency, when no speed signal drives this copy and no new settings wait.
template <typename Lfo>
void CopyCounterSettings(Lfo& to, const Lfo& from)
{
    to.rate = from.rate;
    if (to.speedSignal == nullptr && !to.changed) {
        to.counter.TakeRate(from.counter);
        to.frequency = from.frequency;
    }
}

double Fraction(double cycles)
{
    const double f = cycles - std::floor(cycles);
    // A tiny negative input such as −1e-20 rounds to exactly 1.0, and infinity gives NaN; both
    // become 0.
    return f == f && f < 1.0 ? f : 0.0;
}

} // namespace

float LfoPhaseCounter::Set(float hz, float rate, double unitsPerCycle, uint32_t modulus, uint32_t lowest,
                           uint32_t highest)
{
    const double units = unitsPerCycle * double(hz) / double(rate);
    uint32_t inc = lowest;
    // The upper limit is tested before the cast, so the value fits uint32_t; NaN fails both tests
    // and keeps lowest.
    if (units >= double(highest))
        inc = highest;
    else if (units > double(lowest))
        inc = uint32_t(units);
    // Read now, while scale still belongs to the old span.
    const double phase = Phase();
    increment = inc;
    // Dropping the division's remainder makes span an exact multiple of the increment. 1 Hz at
    // 48000 with 2^31 units gives increment 44739, period 48000 and span 2147472000, so the answer
    // is 1 Hz.
    period = modulus / inc;
    span = period * inc;
    scale = 1.0 / double(span);
    position = std::min(uint32_t(phase * double(span)), span - 1);
    return rate / float(period);
}

void LfoPhaseCounter::SetPhase(double cycles)
{
    position = std::min(uint32_t(Fraction(cycles) * double(span)), span > 0 ? span - 1 : 0);
}

void LfoPhaseCounter::Advance(int32_t samples)
{
    if (span == 0 || samples <= 0)
        return;
    // Whole periods change nothing: with a period of 4, 10 samples move 2 steps. The sum needs 64
    // bits because it can pass 2^32 before the modulo.
    const uint64_t units = uint64_t(uint32_t(samples) % period) * increment;
    position = uint32_t((uint64_t(position) + units) % span);
}

void LfoPhaseCounter::TakeRate(const LfoPhaseCounter& other)
{
    // The phase is taken under the old span and restored under the new one: position 250 of 1000
    // becomes 100 of 400.
    const double phase = Phase();
    increment = other.increment;
    span = other.span;
    period = other.period;
    scale = other.scale;
    position = span > 0 ? std::min(uint32_t(phase * double(span)), span - 1) : 0;
}

float SetHalfRangeCounter(LfoPhaseCounter& counter, float hz, float rate)
{
    return counter.Set(hz, rate, TwoTo31, 0x80000000u, 1, 0x40000000u);
}

float SetFullRangeCounter(LfoPhaseCounter& counter, float hz, float rate)
{
    return counter.Set(hz, rate, TwoTo32, 0xffffffffu, 2, 0x7fffffffu);
}

float DrawRandom(uint32_t& state)
{
    state = state * 0x0BB38435u + 0x3619636Bu;
    // 0x40000000 is the bit pattern of 2.0f, so the 23 fraction bits make a value in [2, 4) before
    // the subtraction: bits 0x400000 give 3.0, hence 0.
    return std::bit_cast<float>((state & 0x7FFFFFu) | 0x40000000u) - 3.0f;
}

uint32_t SeedRandom()
{
    return uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void LfoPulse::Set(float w)
{
    width = w;
    // Only the effective fraction is limited; width stays as given, for Modulate to start from.
    effective = w == w ? std::clamp(w, 0.0238f, 0.9762f) : 0.5f;
}

void LfoPulse::Modulate(float offset, float value)
{
    float d = 1.05f * (2.0f * width - 1.0f + offset + value);
    d = d == d ? std::clamp(d, -1.0f, 1.0f) : 0.0f;
    // 1.05 × 0.476191 is nearly 0.5, so short of the limits this is width + (offset + value) / 2:
    // width 0.5, offset 0.2 and value 0.1 give d = 0.315 and a fraction of 0.65.
    effective = 0.5f + d * 0.476191f;
}

void LfoRectangleModulator::SetSampleRate(float rate)
{
    Settle();
    Modulator::SetSampleRate(rate);
    RestartOscillator();
}

void LfoRectangleModulator::CopySettings(const DspObject& other)
{
    Settle();
    Modulator::CopySettings(other);
    const auto* lfo = dynamic_cast<const LfoRectangleModulator*>(&other);
    if (lfo == nullptr)
        return;
    pulse.width = lfo->pulse.width;
    CopyCounterSettings(*this, *lfo);
    if (shapeSignal == nullptr && !changed)
        pulse.effective = lfo->pulse.effective;
    pulse.Place(counter);
}

void LfoRectangleModulator::SetFrequency(float hz)
{
    Settle();
    frequency = SetHalfRangeCounter(counter, hz, sampleRate);
    pulse.Place(counter);
}

void LfoRectangleModulator::SetPulseWidth(float width)
{
    Settle();
    pulse.Set(width);
    pulse.Place(counter);
}

void LfoRectangleModulator::RecomputeShape(float value)
{
    pulse.Modulate(shapeOffset, value);
    pulse.Place(counter);
}

void LfoRectangleModulator::SetPhase(const ModulatorPhase& phase)
{
    Settle();
    counter.SetPhase(phase.phase);
}

void LfoRectangleModulator::StartVoice()
{
    LfoModulator::StartVoice();
    RestartOscillator();
}

void LfoRectangleModulator::RestartOscillator()
{
    counter.position = 0;
    level = -1.0f;
    y = -1.0f;
}

void LfoRectangleModulator::CopyRunningState(const Modulator& other)
{
    Settle();
    const auto* lfo = dynamic_cast<const LfoRectangleModulator*>(&other);
    if (lfo == nullptr)
        return;
    CopyFade(*lfo);
    level = lfo->level;
    // The position is copied in counter units, so the two phases agree exactly only when both
    // spans are equal.
    counter.TakePosition(lfo->counter);
    y = lfo->y;
}

void LfoTriangleModulator::SetSampleRate(float rate)
{
    Settle();
    Modulator::SetSampleRate(rate);
    RestartOscillator();
}

void LfoTriangleModulator::CopySettings(const DspObject& other)
{
    Settle();
    Modulator::CopySettings(other);
    if (const auto* lfo = dynamic_cast<const LfoTriangleModulator*>(&other))
        CopyCounterSettings(*this, *lfo);
}

void LfoTriangleModulator::SetPhase(const ModulatorPhase& phase)
{
    Settle();
    counter.SetPhase(phase.phase);
    // Puts the output on the wave at once, so that it does not have to approach from its old
    // value.
    y = Shape(counter.Phase());
}

void LfoTriangleModulator::StartVoice()
{
    LfoModulator::StartVoice();
    RestartOscillator();
}

void LfoTriangleModulator::RestartOscillator()
{
    counter.position = 0;
    y = -1.0f;
}

void LfoTriangleModulator::CopyRunningState(const Modulator& other)
{
    Settle();
    const auto* lfo = dynamic_cast<const LfoTriangleModulator*>(&other);
    if (lfo == nullptr)
        return;
    CopyFade(*lfo);
    counter.TakePosition(lfo->counter);
    y = lfo->y;
}

void LfoSawtoothModulator::SetSampleRate(float rate)
{
    Settle();
    Modulator::SetSampleRate(rate);
    RestartOscillator();
}

void LfoSawtoothModulator::CopySettings(const DspObject& other)
{
    Settle();
    Modulator::CopySettings(other);
    if (const auto* lfo = dynamic_cast<const LfoSawtoothModulator*>(&other))
        CopyCounterSettings(*this, *lfo);
}

void LfoSawtoothModulator::SetPhase(const ModulatorPhase& phase)
{
    Settle();
    // The counter runs half a period ahead of the reported phase: phase 0 sets it to 0.5 and y to
    // 0, phase 0.75 wraps to 0.25 and y = 0.5. Taking the fraction first makes NaN count as phase
    // 0.
    counter.SetPhase(Fraction(phase.phase) + 0.5);
    y = float(1.0 - 2.0 * counter.Phase());
}

void LfoSawtoothModulator::GetPhase(ModulatorPhase& phase) const
{
    Settled();
    // Undoes the shift in SetPhase: counter 0.25 gives −0.25, which wraps to 0.75.
    phase.phase = Fraction(counter.Phase() - 0.5);
}

void LfoSawtoothModulator::StartVoice()
{
    LfoModulator::StartVoice();
    RestartOscillator();
}

void LfoSawtoothModulator::RestartOscillator()
{
    counter.position = 0;
    y = 1.0f;
}

void LfoSawtoothModulator::CopyRunningState(const Modulator& other)
{
    Settle();
    const auto* lfo = dynamic_cast<const LfoSawtoothModulator*>(&other);
    if (lfo == nullptr)
        return;
    CopyFade(*lfo);
    counter.TakePosition(lfo->counter);
    y = lfo->y;
}

void LfoRandomModulator::SetSampleRate(float rate)
{
    Settle();
    Modulator::SetSampleRate(rate);
    RestartOscillator();
    // RestartOscillator leaves y alone in this class, so a voice start keeps the last output.
    y = 0.0f;
}

void LfoRandomModulator::CopySettings(const DspObject& other)
{
    Settle();
    Modulator::CopySettings(other);
    if (const auto* lfo = dynamic_cast<const LfoRandomModulator*>(&other))
        CopyCounterSettings(*this, *lfo);
}

void LfoRandomModulator::SetPhase(const ModulatorPhase& phase)
{
    Settle();
    counter.SetPhase(phase.phase);
    state = uint32_t(phase.word);
}

void LfoRandomModulator::GetPhase(ModulatorPhase& phase) const
{
    Settled();
    phase.phase = counter.Phase();
    phase.word = int32_t(state);
}

void LfoRandomModulator::StartVoice()
{
    LfoModulator::StartVoice();
    RestartOscillator();
}

void LfoRandomModulator::RestartOscillator()
{
    state = SeedRandom();
    // Raw never draws into the register it is reading, so both are filled before the first sample.
    held[0] = DrawRandom(state);
    held[1] = DrawRandom(state);
    counter.position = 0;
}

void LfoRandomModulator::CopyRunningState(const Modulator& other)
{
    Settle();
    const auto* lfo = dynamic_cast<const LfoRandomModulator*>(&other);
    if (lfo == nullptr)
        return;
    CopyFade(*lfo);
    state = lfo->state;
    held[0] = lfo->held[0];
    held[1] = lfo->held[1];
    counter.TakePosition(lfo->counter);
    y = lfo->y;
}
