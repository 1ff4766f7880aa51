// The settings of a group's modulator records and playback mode carried into
// their running objects, with the tempo-synchronised conversions and limits
// on the way.
#include "engine/model/Group.h"

#include "engine/model/EngineServices.h"
#include "engine/modules/ModulatorRecords.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/DbdEnvelope.h"
#include "modulation/EnvelopeFollower.h"
#include "modulation/ExternalModulator.h"
#include "modulation/FlexEnvelope.h"
#include "modulation/GlideModulator.h"
#include "modulation/LfoModulator.h"
#include "modulation/LfoMultiModulator.h"
#include "modulation/StepModulator.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float LowestSpeedHz = 0.02f;
constexpr float HighestSpeedHz = 210.0f;
constexpr float LongestFadeMs = 5000.0f;
constexpr float LongestAttackMs = 15000.0f;
constexpr float LongestDecayMs = 25000.0f;
constexpr float LongestPointMs = 40000.0f;
constexpr int16_t PitchTag = 6;
constexpr int32_t LfoMultiSubtype = 5;

// A speed in hertz as the records give it, held to the modulators' range
// (NaN gives the lowest).
float HeldSpeed(float hz) { return hz >= LowestSpeedHz ? std::min(hz, HighestSpeedHz) : LowestSpeedHz; }

// The samples of a time, truncated toward zero and saturated; at least 1.
uint32_t FollowerCount(float milliseconds, float sampleRate)
{
    // 0.001f lies slightly above 0.001, so a whole count is not truncated one short: 10 ms at
    // 44100 Hz gives about 441.00002 and so 441.
    const long double n = (long double)milliseconds * (long double)0.001f * (long double)sampleRate;
    // The negated comparison is true for NaN as well, so the 1.0 / count in ApplyFollowerSettings
    // never divides by zero or by NaN.
    if (!(n >= 1.0L))
        return 1;
    // The saturation comes before the cast because converting a value beyond the range of uint32_t
    // is undefined.
    return n >= 4294967295.0L ? 4294967295u : uint32_t(n);
}

} // namespace

// The cast to LfoModulator is unchecked, so the caller must pair the record with an object of that
// class. The record is not const because the computed rate is written back into it.
void Group::ApplyLfoSettings(IntMod& record, Modulator& object) const
{
    object.bypass = record.bypass != 0;
    auto& lfo = static_cast<LfoModulator&>(object);
    const float tempo = engine != nullptr ? engine->GetTempo() : 120.0f;
    // HeldSpeed limits the result once more, so whatever the conversion returns, the setters below
    // receive 0.02 to 210 Hz.
    const float hz =
        HeldSpeed(record.noteValue_frequency.NotesToHertz(record.frequency, tempo, LowestSpeedHz, HighestSpeedHz));
    lfo.frequency = hz;
    lfo.SetFrequency(hz);
    lfo.rate = Modulator::HertzToSpeed(hz);
    record.unstoredFactor = lfo.rate;
    lfo.SetFadeIn(record.lfo.noteValue_delay.NotesToMilliseconds(record.lfo.delay, tempo, 0.0f, LongestFadeMs));
    lfo.SetPulseWidth(record.pulseWidth);
    // Only this subtype runs as an LfoMultiModulator; on another LFO object the downcast would be
    // undefined.
    if (record.lfo.type == LfoMultiSubtype)
        static_cast<LfoMultiModulator&>(lfo).SetMix(record.lfo.levelSine, record.lfo.levelRectangle,
                                                    record.lfo.levelTriangle, record.lfo.levelSawtooth,
                                                    record.lfo.levelRandom);
}

void Group::ApplyStepSettings(IntMod& record, Modulator& object) const
{
    object.bypass = record.bypass != 0;
    auto& steps = static_cast<StepModulator&>(object);
    const float tempo = engine != nullptr ? engine->GetTempo() : 120.0f;
    steps.SetStepCount(record.arpegg.numSteps);
    steps.SetOneShot(record.arpegg.singleTrigger != 0);
    const float hz =
        HeldSpeed(record.noteValue_frequency.NotesToHertz(record.frequency, tempo, LowestSpeedHz, HighestSpeedHz));
    steps.SetFrequency(hz);
    steps.rate = Modulator::HertzToSpeed(hz);
    record.unstoredFactor = steps.rate;
    // The power variant needs all three conditions: a single target, that target being pitch, and
    // retrigger set. A second target of any kind brings back the plain step values.
    const bool power = record.targetCount == 1 && record.targets[0].target == PitchTag && record.retrigger != 0;
    // The bound keeps the index inside the record's step array; a negative numSteps writes no step
    // at all.
    const int32_t count = std::clamp(record.arpegg.numSteps, 0, StepModParams::StepCount);
    for (int32_t i = 0; i < count; ++i) {
        if (power)
            steps.SetStepValueWithPower(i, record.arpegg.steps[i]);
        else
            steps.SetStepValue(i, record.arpegg.steps[i]);
    }
}

// Rewrites the times in place, so ApplyEnvelopeSettings hands over a copy and the stored record
// keeps its note values for a later conversion at another tempo.
void Group::ConvertEnvelopeTimes(EnvelopeParams& e) const
{
    const float tempo = engine != nullptr ? engine->GetTempo() : 120.0f;
    auto convert = [tempo](float& time, TempoSync& sync, float longest) {
        // The time must be converted before its sync is switched off, as the conversion goes
        // through that same sync.
        time = sync.NotesToMilliseconds(time, tempo, 0.0f, longest);
        sync.enabled = 0;
    };
    convert(e.attack, e.notevalue_attack, LongestAttackMs);
    convert(e.hold, e.notevalue_hold, LongestAttackMs);
    convert(e.decay, e.notevalue_decay, LongestDecayMs);
    convert(e.release, e.notevalue_release, LongestDecayMs);
    convert(e.decay1, e.notevalue_decay1, LongestDecayMs);
    convert(e.decay2, e.notevalue_decay2, LongestDecayMs);
    // All points share one grid setting. They convert through this copy, and the setting in e is
    // switched off only after the loop.
    const TempoSync grid = e.notevalue_grid;
    for (float& time : e.time)
        time = grid.NotesToMilliseconds(time, tempo, 0.0f, LongestPointMs);
    e.notevalue_grid.enabled = 0;
}

// The envelope type alone picks the downcast, so the object must have been created for the same
// type. A type outside the three handled here gets its bypass flag and nothing else.
void Group::ApplyEnvelopeSettings(const IntMod& record, Modulator& object) const
{
    object.bypass = record.bypass != 0;
    EnvelopeParams e = record.envelope;
    ConvertEnvelopeTimes(e);
    if (e.type == EnvelopeAhdsr) {
        auto& envelope = static_cast<AhdsrEnvelope&>(object);
        envelope.SetSustainLevel(e.sustain);
        envelope.SetAttackCurve(e.atkCurving);
        envelope.SetAttackTime(e.attack);
        envelope.SetHoldTime(e.hold);
        envelope.SetDecayTime(e.decay);
        envelope.SetReleaseTime(e.release);
    } else if (e.type == EnvelopeFlexible) {
        auto& envelope = static_cast<FlexEnvelope&>(object);
        // A releaseEnd below 0 becomes -1: the loop then sets no point, and both loop ends are
        // held to -1 too.
        const int32_t last = std::clamp(e.releaseEnd, -1, EnvelopeParams::StageCount - 1);
        for (int32_t i = 0; i <= last; ++i) {
            // A value that differs from itself is NaN, which std::clamp would pass through; level
            // then falls back to 0 and slope to 0.5.
            const float level = e.level[i] == e.level[i] ? std::clamp(e.level[i], -1.0f, 1.0f) : 0.0f;
            const float slope = e.slope[i] == e.slope[i] ? std::clamp(e.slope[i], 0.0f, 1.0f) : 0.5f;
            envelope.SetPoint(i, e.time[i], level, slope);
        }
        envelope.SetLastPoint(last);
        // The loop cannot reach past the last point: with last at 3, a loopEnd of 7 becomes 3.
        envelope.SetLoop(std::clamp(e.loopStart, -1, last), std::clamp(e.loopEnd, -1, last));
    } else if (e.type == EnvelopeDbd) {
        auto& envelope = static_cast<DbdEnvelope&>(object);
        envelope.SetBreakLevel(e.dbd_break);
        envelope.SetFirstDecayTime(e.decay1);
        envelope.SetSecondDecayTime(e.decay2);
    }
}

void Group::ApplyFollowerSettings(const IntMod& record, Modulator& object) const
{
    object.bypass = record.bypass != 0;
    // The bypass flag is already carried over here, so it takes effect for every type, while the
    // remaining settings belong to type 0.
    if (record.envFollow.type != 0)
        return;
    auto& follower = static_cast<EnvelopeFollower&>(object);
    const double base = double(record.envFollow.adaptionSpeed);
    follower.coefficientBase = record.envFollow.adaptionSpeed;
    // The n-th root of the base is a per-sample factor that reaches the base after n
    // multiplications: base 0.01 over 100 samples gives about 0.955. The count uses the object's
    // current sample rate, so the rate must be set first and a change of rate calls for applying
    // the settings again.
    follower.attack = float(std::pow(base, 1.0 / double(FollowerCount(record.envFollow.attack, object.sampleRate))));
    follower.decay = float(std::pow(base, 1.0 / double(FollowerCount(record.envFollow.decay, object.sampleRate))));
    follower.inputGain = record.envFollow.gain;
}

void Group::ApplyGlideSettings(const IntMod& record, Modulator& object) const
{
    object.bypass = record.bypass != 0;
    // Types 0 and 1 share the same object class and differ only in the time mode set below; other
    // types stop before the cast.
    if (record.glide.type != 0 && record.glide.type != 1)
        return;
    auto& glide = static_cast<GlideModulator&>(object);
    const float tempo = engine != nullptr ? engine->GetTempo() : 120.0f;
    glide.SetGlideTime(record.glide.notevalue_coef.NotesToMilliseconds(record.glide.coef, tempo, 0.0f, LongestDecayMs));
    glide.SetTimeMode(record.glide.type == 1);
}

void Group::ApplyExternalSettings(const ExtMod& record, ExternalModulator& object) const
{
    object.bypass = record.bypass != 0;
    // Pitch bend and key position are the two sources set to run bipolar; every other source is
    // set to unipolar.
    object.SetBipolar(record.source == ExtModSourcePitchBend || record.source == ExtModSourceKeyPos);
    object.SetDelay(record.delay);
}
