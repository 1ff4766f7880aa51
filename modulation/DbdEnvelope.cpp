/*
 * Draws two straight lines, from 1 to the break value and on to 0, with a sample being an anchor
 * level plus elapsed times slope. The setters derive clock increments and slopes; StartVoice and
 * SetPhase place the anchors and restart elapsed. A sample rate change zeroes the increments, so
 * both times must be set again afterwards.
 */
#include "modulation/DbdEnvelope.h"

#include "dsp/src/SaturatingCast.h"
#include "modulation/StageClock.h"

#include <algorithm>

void DbdEnvelope::SetSampleRate(float rate)
{
    Modulator::SetSampleRate(rate);
    slope[StageEnd] = 0.0;
    std::fill(step, step + Stages, 0u);
}

int32_t DbdEnvelope::SetDecayLength(int32_t stage, float milliseconds)
{
    float samples = StageSamples(milliseconds, sampleRate);
    uint32_t whole = WholeStageSamples(samples);
    // 2^31 over the exact length, not the whole samples; a length beyond
    // 2^31 samples still ends.
    double increment = whole == 0 ? double(PhaseEnd) : double(PhaseEnd) / double(samples);
    // Kept within 1 and 2^31: an increment of 0 would never end the stage.
    step[stage] = increment >= double(PhaseEnd) ? PhaseEnd : uint32_t(std::max(SaturatingTruncate(increment), 1));
    return whole == 0 ? 1 : int32_t(whole);
}

void DbdEnvelope::UpdateSlopes()
{
    // A break level of 0.2 gives a break value of 0.6; over 100 samples each, the slopes are
    // -0.004 and -0.006 per sample.
    slope[StageFirstDecay] = (double(breakValue) - 1.0) / double(firstDecaySamples);
    slope[StageSecondDecay] = -double(breakValue) / double(secondDecaySamples);
}

void DbdEnvelope::SetFirstDecayTime(float milliseconds)
{
    firstDecayTime = milliseconds;
    firstDecaySamples = SetDecayLength(StageFirstDecay, milliseconds);
    UpdateSlopes();
}

void DbdEnvelope::SetBreakLevel(float breakLevel)
{
    breakValue = 3.0f * breakLevel;
    UpdateSlopes();
}

void DbdEnvelope::SetSecondDecayTime(float milliseconds)
{
    secondDecayTime = milliseconds;
    secondDecaySamples = SetDecayLength(StageSecondDecay, milliseconds);
    UpdateSlopes();
}

void DbdEnvelope::StartVoice()
{
    Modulator::StartVoice();
    phase = 0;
    elapsed = 0;
    segment = StageFirstDecay;
    level[StageFirstDecay] = 1.0;
    level[StageSecondDecay] = breakValue;
    level[StageEnd] = 0.0;
}

void DbdEnvelope::SetPhase(const ModulatorPhase& record)
{
    segment = std::clamp(record.word, int32_t(StageFirstDecay), int32_t(StageEnd));
    phase = PhaseAtFraction(record.phase);
    elapsed = 0;
    double position = record.phase * double(PhaseEnd);
    level[StageFirstDecay] = 1.0;
    level[StageSecondDecay] = breakValue;
    // Moves the anchor to the restored point, which is why elapsed is 0: halfway through a first
    // decay to 0.6 the level becomes about 0.8.
    if (step[segment] > 0)
        level[segment] += position / double(step[segment]) * slope[segment];
}

void DbdEnvelope::GetPhase(ModulatorPhase& record) const
{
    record.phase = double(phase) / double(PhaseEnd);
    record.word = segment;
}

void DbdEnvelope::ExportState(EnvelopeStateRecord& record, int32_t index) const
{
    if (index < 0 || index >= EnvelopeStateRecord::Entries)
        return;
    record.dbd[index] = {firstDecayTime, breakValue, secondDecayTime};
}

void DbdEnvelope::CopyRunningState(const Modulator& other)
{
    // The other must be a DbdEnvelope, since the cast is unchecked; slopes and increments stay
    // this object's own.
    const auto& source = static_cast<const DbdEnvelope&>(other);
    phase = source.phase;
    segment = source.segment;
    elapsed = source.elapsed;
    std::copy(source.level, source.level + Stages, level);
}
