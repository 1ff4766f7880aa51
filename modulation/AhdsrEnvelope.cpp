/*
 * Turns times and an attack curve into per-stage factors and clock increments, and steers a voice
 * through the stages with them. The setters write factors and template increments; StartVoice
 * copies the templates into the running increments and builds the level maps. A note-off rewrites
 * those running copies, so the templates stay good for the next voice. The sample rate must be set
 * first, since it resets the attack mapping and scales the stage lengths.
 */
#include "modulation/AhdsrEnvelope.h"

#include "modulation/StageClock.h"

#include <algorithm>
#include <cmath>

namespace {

// The factor by which x falls over a decay or release: 1.075 / 0.075.
constexpr double FallRatio = 1.075 * (40.0 / 3.0);
// The attack curve's g runs from 25 (curve 0) down to 5e-5 (curve ±1).
constexpr double FlattestG = 25.0;
constexpr double SteepestG = 5e-5;

// Whole steps of size divisor that cover the amount, rounded up: the samples
// a stage clock with that much left runs at that increment.
uint32_t CeilDivide(uint32_t amount, uint32_t divisor) { return uint32_t((uint64_t(amount) + divisor - 1) / divisor); }

}

AhdsrEnvelope::AhdsrEnvelope()
{
    clearsReleasedFlag = true;
    ResetCurveConstants();
    levelOffset[StageEnd] = 0.0f;
    levelScale[StageEnd] = 1.0f;
}

void AhdsrEnvelope::ResetCurveConstants()
{
    attackScale = 1.0;
    attackStart = 0.0;
    attackOffset = 0.0;
    for (int32_t stage : {StageHold, StageSustain, StageEnd})
        SetFactor(stage, 1.0);
    std::fill(curveLow, curveLow + Stages, CurveFloor);
    std::fill(curveHigh, curveHigh + Stages, CurveTop);
    // Until an attack curve is set, the attack's x runs unbounded.
    curveLow[StageAttack] = -HUGE_VAL;
    curveHigh[StageAttack] = HUGE_VAL;
    templateStep[StageSustain] = templateStep[StageEnd] = 0;
}

void AhdsrEnvelope::SetFactor(int32_t stage, double m)
{
    factor[stage] = m;
    double* powers = factorPowers[stage];
    powers[0] = m;
    powers[1] = m * m;
    powers[2] = powers[1] * m;
    powers[3] = powers[1] * powers[1];
}

void AhdsrEnvelope::ResetStates()
{
    const double start[Stages] = {attackStart, CurveTop, CurveTop, CurveFloor, CurveTop, CurveFloor};
    std::copy(start, start + Stages, state);
}

void AhdsrEnvelope::SetSampleRate(float rate)
{
    Modulator::SetSampleRate(rate);
    ResetCurveConstants();
}

void AhdsrEnvelope::SetAttackCurve(float curve)
{
    double bend = std::fabs(double(curve));
    // The negated test also catches a NaN, which becomes 0; anything beyond 1 becomes 1.
    if (!(bend <= 1.0))
        bend = bend > 1.0 ? 1.0 : 0.0;
    // g is interpolated on a logarithmic scale: a bend of 0.5 gives the geometric mean of the
    // limits, about 0.035.
    double g = std::exp(std::log(SteepestG) + (std::log(FlattestG) - std::log(SteepestG)) * (1.0 - bend));
    curveLow[StageAttack] = g;
    curveHigh[StageAttack] = 1.0 + g;
    // A positive curve lets x fall from 1 + g to g and negates it, so the output is 1 + g - x;
    // otherwise x rises and the output is x - g. Both run from 0 to 1.
    if (curve > 0.0f) {
        attackScale = -1.0;
        attackStart = 1.0 + g;
        attackOffset = 1.0 + g - CurveFloor;
        attackRatio = g / (1.0 + g);
    } else {
        attackScale = 1.0;
        attackStart = g;
        attackOffset = CurveFloor - g;
        attackRatio = (1.0 + g) / g;
    }
    // The factor depends on the ratio just changed, so it is rebuilt from the stored time; curve
    // and time may be set in either order.
    SetAttackTime(attackTime);
}

double AhdsrEnvelope::SetStageLength(int32_t stage, float milliseconds)
{
    uint32_t whole = WholeStageSamples(StageSamples(milliseconds, sampleRate));
    templateStep[stage] = StageIncrement(whole);
    return whole == 0 ? 1.0 : double(whole);
}

void AhdsrEnvelope::SetAttackTime(float milliseconds)
{
    attackTime = milliseconds;
    SetFactor(StageAttack, std::pow(attackRatio, 1.0 / SetStageLength(StageAttack, milliseconds)));
}

void AhdsrEnvelope::SetHoldTime(float milliseconds)
{
    holdTime = milliseconds;
    SetStageLength(StageHold, milliseconds);
}

void AhdsrEnvelope::SetDecayTime(float milliseconds)
{
    decayTime = milliseconds;
    // The Nth root spreads the whole fall over N samples: for 100 samples m is about 0.9737, and
    // 1.075 times m^100 is 0.075.
    SetFactor(StageDecay, std::pow(FallRatio, -1.0 / SetStageLength(StageDecay, milliseconds)));
}

void AhdsrEnvelope::SetSustainLevel(float level)
{
    sustainLevel = level;
    sustain = level;
}

void AhdsrEnvelope::SetReleaseTime(float milliseconds)
{
    releaseTime = milliseconds;
    SetFactor(StageRelease, std::pow(FallRatio, -1.0 / SetStageLength(StageRelease, milliseconds)));
}

void AhdsrEnvelope::SetOneShot(bool on)
{
    step[StageSustain] = templateStep[StageSustain] = on ? PhaseEnd : 0;
    oneShot = on;
}

void AhdsrEnvelope::StartVoice()
{
    Modulator::StartVoice();
    active = true;
    released = false;
    skippedStage = -1;
    phase = 0;
    segment = StageAttack;
    groupPosition = 0;
    while (segment < StageSustain && templateStep[segment] == PhaseEnd)
        ++segment;
    ResetStates();
    std::copy(templateStep, templateStep + Stages, step);
    // With a sustain of 0.25 the decay runs from 1 to 0.25 and the release from 0.25 to 0; the
    // sustain's x rests at 0.075, which leaves just its offset.
    float s = sustainLevel;
    const float scale[Stages] = {float(attackScale), 1.0f, 1.0f - s, 1.0f, s, 1.0f};
    const float offset[Stages] = {float(attackOffset), 0.0f, s, s, 0.0f, 0.0f};
    std::copy(scale, scale + Stages, levelScale);
    std::copy(offset, offset + Stages, levelOffset);
}

void AhdsrEnvelope::Release(int32_t offset)
{
    if (oneShot)
        return;
    if (!released) {
        released = true;
        if (segment < StageRelease && active)
            ReleaseAt(uint32_t(std::max(offset, 0)));
    }
    GetGroupObject().SetReleased(true);
}

void AhdsrEnvelope::ReleaseAt(uint32_t offset)
{
    // The stage the note-off falls in, counting the samples left in each as
    // the stage clock runs them.
    const int32_t running = segment;
    const int32_t runningPosition = groupPosition;
    int32_t stage = segment;
    for (; stage < StageSustain; ++stage) {
        // With 10 samples left in the attack and 20 in the hold, offset 15 ends in the hold with 5
        // to go. The minimum of 1 prevents a division by zero.
        uint32_t left = CeilDivide(stage == segment ? PhaseEnd - phase : PhaseEnd, std::max(step[stage], 1u));
        if (offset < left)
            break;
        offset -= left;
    }
    // That stage now ends with the sample before the note-off. A note-off on
    // a stage's first sample (offset 0: the next sample to render, or the
    // first after a stage that ends on its own) leaves that stage no sample:
    // the envelope goes on from the stage after it, exactly as a note-off
    // that lands later in a longer block would.
    if (offset == 0) {
        if (stage == segment) {
            phase = 0;
            segment = stage + 1;
            groupPosition = 0;
        } else {
            skippedStage = stage;
        }
    }
    if (stage == StageSustain) {
        // Rounded up so that the clock does not arrive late: for 100 samples the increment is
        // 21474837, where 21474836 would stop 48 short of 2^31. The release already has the
        // sustain level as its scale.
        if (offset > 0)
            step[StageSustain] = CeilDivide(PhaseEnd, offset);
        return;
    }
    if (offset > 0)
        step[stage] = CeilDivide(stage == segment ? PhaseEnd - phase : PhaseEnd, offset);
    const int32_t from = stage == running ? runningPosition : 0;
    float level = float((CurveAfter(stage, from, offset) - CurveFloor) * levelScale[stage] + levelOffset[stage]);
    levelScale[StageRelease] = level;
    // The stages left before the release pass in one sample each, with x at 1.075 and offset 0 so
    // that they output the reached level unchanged.
    for (int32_t later = stage + 1; later <= StageSustain; ++later) {
        step[later] = PhaseEnd;
        levelScale[later] = level;
        levelOffset[later] = 0.0f;
        state[later] = CurveTop;
    }
}

double AhdsrEnvelope::CurveAfter(int32_t stage, int32_t from, uint32_t samples) const
{
    const double* powers = factorPowers[stage];
    // Counted from the group's first sample, where state holds x: from 3 and 6 samples make 9, two
    // whole groups and one single factor. Repeated steps instead of one pow keep the rounding the
    // same as in rendering.
    const uint64_t position = uint64_t(from) + samples;
    double x = state[stage];
    for (uint64_t group = position / 4; group > 0; --group)
        x = x * powers[3] + Denormal;
    return CurveValue(stage, position % 4 == 0 ? x : x * powers[position % 4 - 1]);
}

void AhdsrEnvelope::SetPhase(const ModulatorPhase& record)
{
    segment = std::clamp(record.word, int32_t(StageAttack), int32_t(StageEnd));
    phase = PhaseAtFraction(record.phase);
    double position = record.phase * double(PhaseEnd);
    groupPosition = 0;
    ResetStates();
    // Position over increment is the number of samples already run, so x moves by that power of m.
    // This reads the running increments, hence StartVoice must come before; a step of 0 keeps the
    // start value.
    if (step[segment] != 0)
        state[segment] *= std::pow(factor[segment], position / double(step[segment]));
}

void AhdsrEnvelope::GetPhase(ModulatorPhase& record) const
{
    record.phase = double(phase) / double(PhaseEnd);
    record.word = segment;
}

void AhdsrEnvelope::ExportState(EnvelopeStateRecord& record, int32_t index) const
{
    if (index < 0 || index >= EnvelopeStateRecord::Entries)
        return;
    record.ahdsr[index] = {attackTime, holdTime, decayTime, sustain, releaseTime, true};
}

void AhdsrEnvelope::CopyRunningState(const Modulator& other)
{
    // The cast is unchecked: other must be an AhdsrEnvelope. Increments and level maps are not
    // copied.
    const auto& source = static_cast<const AhdsrEnvelope&>(other);
    phase = source.phase;
    segment = source.segment;
    groupPosition = source.groupPosition;
    std::copy(source.state, source.state + Stages, state);
}
