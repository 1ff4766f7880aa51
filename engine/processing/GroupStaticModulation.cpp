// Group::ApplyStaticModulation: the note sources (and the other static
// external sources) of a group change the parameters of the group's running
// objects once per note start, and the release-velocity sources once per
// release, before the voices copy the objects.
#include "engine/model/Group.h"

#include "effects/modules/DistortionDsp.h"
#include "effects/filters/FilterDsp.h"
#include "effects/modules/LoFiDsp.h"
#include "effects/filters/ParametricEq.h"
#include "effects/modules/SaturationDsp.h"
#include "effects/modules/SendLevelsDsp.h"
#include "effects/modules/StereoModellerDsp.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "effects/filters/VersatileFilter.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/modules/ModulatorRecords.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/DbdEnvelope.h"
#include "modulation/FlexEnvelope.h"
#include "modulation/StepModulator.h"
#include "voice/TimeMachineSource.h"
#include "voice/ToneMachineCursor.h"

#include <algorithm>

namespace {

// Drops the low byte, so that classes of one family compare equal: 0x40713 becomes 0x40700.
constexpr int32_t Masked(int32_t classId) { return classId & 0xffff00; }

// Depends on the order of the source constants: one inserted between these two counts as a note
// source.
bool IsNoteSource(uint8_t source) { return source >= ExtModSourceKeyPos && source <= ExtModSourceRlsTrigCounter; }

// Subtypes 22 to 24 stand for one to three bands; the band check further down subtracts 21 to get
// the count.
bool IsEq(int32_t classId) { return ModuleSubtypeOf(classId) >= 22 && ModuleSubtypeOf(classId) <= 24; }

// The object of a slot that is in use; null otherwise.
DspObject* InUse(const DspSlot& slot) { return slot.IsActive() ? slot.object : nullptr; }

float Cube(float f) { return f * f * f; }

// The quantities of one record: the offset step d and the scale factor f.
struct Amounts {
    // Added to a parameter. Value 0.5 at intensity -0.4 gives -0.2.
    float d;
    // Multiplies a parameter, by way of its cube. A positive intensity lowers it as the value
    // falls, a negative one as the value rises: value 0.25 gives 0.4 at intensity 0.8, and 0.8 at
    // intensity -0.8.
    float f;
    explicit Amounts(const StaticModulation& r)
        : d(std::clamp(r.value * r.intensity * 1.0f, -1.0f, 1.0f)),
          f(r.intensity >= 0.0f ? 1.0f - r.intensity * (1.0f - r.value) : 1.0f + r.intensity * r.value)
    {
    }
};

// Cubing keeps the sign, so a factor below 0, as an intensity beyond 1 can give, would yield a
// negative time; the floor stops that.
float Scaled(float x, float f) { return std::max(0.0f, x * Cube(f)); }

// Folds one record into a modulator's intensity. For intensities and values within 0 to 1 in size,
// v runs from 0 to |i| in the lower form and from 1 - |i| to 1 in the upper one; a negative
// intensity reverses the direction.
void ApplyIntensity(Modulator& target, const StaticModulation& r, bool upper)
{
    const float i = r.intensity;
    const float a = i >= 0.0f ? (upper ? 1.0f - i : 0.0f) : (upper ? 1.0f : -i);
    const float v = i * r.value + a;
    // Multiplying the remainders makes the result independent of record order: depth 0.5 with v
    // 0.5 gives 0.75, and a v of 1 gives 1 whatever came before. The multiplyIntensity flag is
    // different: the last record applied decides it.
    const float combined = 1.0f - (1.0f - target.intensityDepth) * (1.0f - v);
    target.intensityDepth = combined;
    target.intensityFactor = combined;
    target.changed = true;
    target.multiplyIntensity = upper;
}

} // namespace

// True when a pass with releaseOnly set has at least one record to consider.
bool Group::HasReleaseVelocityModulation() const
{
    return std::any_of(std::begin(modulationState), std::end(modulationState),
                       [](const StaticModulation& r) { return r.source == ExtModSourceReleaseVelocity; });
}

// Runs in two stages: the objects in use are reset, then the records are applied in index order.
// Offsets are added, so several records on one parameter sum up, while envelope and step values
// are scaled in working copies and the records in intMods stay unchanged.
void Group::ApplyStaticModulation(bool releaseOnly)
{
    auto* core = dynamic_cast<Engine*>(engine);
    if (core == nullptr)
        return;
    // The scratch belongs to the engine, not to the group, so two passes on one engine must not
    // overlap.
    StaticModScratch& scratch = core->staticModScratch;
    // Clearing the flags is enough: a block left from an earlier pass is overwritten before its
    // first use.
    std::fill(std::begin(scratch.copied), std::end(scratch.copied), uint8_t(0));

    // Internal modulators occupy the first IntModCount slots; the external ones behind them are
    // not reset here.
    for (int32_t i = 0; i < IntModCount; ++i)
        if (DspObject* object = InUse(modulatorObjects[i]))
            object->Reset();
    for (DspSlot& slot : insertObjects)
        if (DspObject* object = InUse(slot))
            object->Reset();
    if (DspObject* object = InUse(sourceObject))
        object->Reset();

    // The record's envelope or step block as this pass left it; the
    // envelope's times in the milliseconds the envelope runs, so that a
    // tempo-synchronised time scales as the time it lasts.
    auto envelopeCopy = [&](int32_t s) -> EnvelopeParams& {
        // Bit 1 marks the envelope block as copied, bit 2 the step block. Copying on first use
        // only lets records compound: an attack of 100 ms hit twice with factor 0.5 becomes 12.5
        // and then 1.5625. The caller must have checked that intMods[s] is not null.
        if ((scratch.copied[s] & 1) == 0) {
            scratch.envelopes[s] = intMods[s]->envelope;
            ConvertEnvelopeTimes(scratch.envelopes[s]);
            scratch.copied[s] |= 1;
        }
        return scratch.envelopes[s];
    };
    auto stepCopy = [&](int32_t s) -> StepModParams& {
        if ((scratch.copied[s] & 2) == 0) {
            scratch.steps[s] = intMods[s]->arpegg;
            scratch.copied[s] |= 2;
        }
        return scratch.steps[s];
    };

    for (int32_t n = 0; n < ExtModCount; ++n) {
        const StaticModulation& r = modulationState[n];
        // Source 0 marks an unused record. The comparison splits the rest: a release pass takes
        // the release-velocity records alone, a note pass all the others.
        if (r.source == 0 || (r.source == ExtModSourceReleaseVelocity) != releaseOnly)
            continue;
        const int32_t tag = r.targetTag;
        const int32_t k = r.targetObjIdx;
        const bool note = IsNoteSource(r.source);
        const Amounts q(r);

        // A group has a single source object, so the target index k plays no part for these tags.
        if (tag >= 10 && tag <= 12) {
            DspObject* source = InUse(sourceObject);
            if (source == nullptr || !note)
                continue;
            // The tone machine keeps a formant offset, the time machine a
            // grain-size offset; the three stretching modes a speed offset.
            const int32_t kind = Masked(source->classId);
            if (tag == 10 && kind == 0x30100)
                static_cast<ToneMachineSource*>(source)->formantExponent += q.d;
            else if (tag == 11 && kind == 0x30200)
                static_cast<TimeMachineSource*>(source)->grainSizeOffset += q.d;
            else if (tag == 12 && (kind == 0x30100 || kind == 0x30200 || kind == 0x30500))
                static_cast<PlayCursor*>(source)->baseSpeedExponent += q.d;
            continue;
        }
        // Here k selects an internal modulator; for the insert tags below, the same field selects
        // an insert slot.
        if (tag == 16 || tag == 17 || tag == 18 || tag == 19 || tag >= 73) {
            if (k < 0 || k >= IntModCount || intMods[k] == nullptr)
                continue;
            auto* target = static_cast<Modulator*>(InUse(modulatorObjects[k]));
            if (target == nullptr)
                continue;
            const int32_t id = target->classId;
            if (tag == 16 || tag == 17) {
                // Modulators with classWord 1 accept any static source for their intensity; the
                // others accept note sources only.
                if (target->classWord == 1 || note)
                    ApplyIntensity(*target, r, tag == 17);
            } else if (tag == 18) {
                if (target->hasSpeed && note) {
                    target->speedOffset += q.d;
                    target->changed = true;
                }
            } else if (tag == 19) {
                if (Masked(id) == 0x10100 && target->hasPulseWidth && note) {
                    target->shapeOffset += q.d;
                    target->changed = true;
                }
            } else if (tag <= 77 && id == 0x10200) {
                EnvelopeParams& e = envelopeCopy(k);
                // The exact class id tested in each branch is what makes its static_cast valid.
                auto& envelope = static_cast<AhdsrEnvelope&>(*target);
                switch (tag) {
                // The scaled time is written back to the copy as well as to the envelope, so the
                // next record starts from it.
                case 73: envelope.SetAttackTime(e.attack = Scaled(e.attack, q.f)); break;
                case 74: envelope.SetHoldTime(e.hold = Scaled(e.hold, q.f)); break;
                case 75: envelope.SetDecayTime(e.decay = Scaled(e.decay, q.f)); break;
                case 76:
                    // The copy keeps the unclamped product for later records; only the level given
                    // to the envelope is limited.
                    e.sustain *= Cube(q.f);
                    envelope.SetSustainLevel(std::clamp(e.sustain, 0.0f, 1.0f));
                    break;
                default: envelope.SetReleaseTime(e.release = Scaled(e.release, q.f)); break;
                }
            } else if (tag >= 78 && tag <= 80 && id == 0x10202) {
                EnvelopeParams& e = envelopeCopy(k);
                auto& envelope = static_cast<DbdEnvelope&>(*target);
                if (tag == 78)
                    envelope.SetFirstDecayTime(e.decay1 = Scaled(e.decay1, q.f));
                else if (tag == 79)
                    envelope.SetBreakLevel(e.dbd_break = std::clamp(r.value * r.intensity * e.dbd_break, -1.0f, 1.0f));
                else
                    envelope.SetSecondDecayTime(e.decay2 = Scaled(e.decay2, q.f));
            } else if (tag >= 81 && tag <= 96 && id == 0x10201) {
                EnvelopeParams& e = envelopeCopy(k);
                // Tags 81 to 88 are the levels of points 0 to 7, and 89 to 96 their times; tag 91
                // is the time of point 2. SetPoint takes a whole point, so the untouched half
                // comes from the copy.
                const int32_t point = tag <= 88 ? tag - 81 : tag - 89;
                if (tag <= 88)
                    e.level[point] = std::clamp(e.level[point] * Cube(q.f), 0.0f, 1.0f);
                else
                    e.time[point] = Scaled(e.time[point], q.f);
                static_cast<FlexEnvelope&>(*target).SetPoint(point, e.time[point], e.level[point], e.slope[point]);
            } else if (tag >= 97 && tag <= 128 && id == 0x10300) {
                StepModParams& steps = stepCopy(k);
                // Tags 97 to 128 map to steps 0 to 31.
                const int32_t step = tag - 97;
                steps.steps[step] = std::clamp(r.value * r.intensity * steps.steps[step], -1.0f, 1.0f);
                static_cast<StepModulator&>(*target).SetStepValue(step, steps.steps[step]);
            }
            continue;
        }
        // What remains are insert parameters, which take note sources only. The limit of 66 also
        // bounds the send level index at the end.
        if (tag < 23 || tag > 66 || k < 0 || k >= InsertSlotCount || !note)
            continue;
        DspObject* module = InUse(insertObjects[k]);
        if (module == nullptr)
            continue;
        const int32_t id = module->classId;
        // The equalisers share the 0x40700 family but not the FilterDsp cutoff and resonance
        // handling, so they are excluded here.
        if ((tag == 23 || tag == 24) && Masked(id) == 0x40700 && !IsEq(id)) {
            auto& filter = static_cast<FilterDsp&>(*module);
            if (tag == 24) {
                filter.resonanceOffset += q.d;
            } else {
                // modulationState[n] and extMods[n] describe the same source, so the record's
                // legacy flag can be read by the same index.
                const ExtMod* record = extMods[n];
                const EffectSlot* slot = insertFx[k];
                float& o = filter.cutoffOffset;
                if (record != nullptr && record->IsUsed() && record->legacyStatModBehaviour != 0 && slot != nullptr &&
                    !slot->IsEmpty()) {
                    const float cutoff = slot->filter.cutoff;
                    const float c = o + cutoff;
                    // The legacy form moves the cutoff part of the way to 1, or to 0 for a
                    // negative intensity, and stores the distance from the record's cutoff. With
                    // cutoff 0.4, no offset and value 0.5, intensity 0.5 gives 0.55 and offset
                    // 0.15; intensity -0.5 gives 0.3 and offset -0.1.
                    const float moved = r.intensity >= 0.0f ? c + r.value * (1.0f - c) * r.intensity
                                                            : c + (1.0f - r.value) * c * r.intensity;
                    o = moved - cutoff;
                } else {
                    o += q.d;
                }
            }
            filter.changed = true;
        } else if (tag >= 25 && tag <= 33 && Masked(id) == 0x40700 && IsEq(id)) {
            // Each band has three tags: frequency, bandwidth, gain. Tag 30 gives band 1, remainder
            // 2, hence its gain.
            const int32_t band = (tag - 25) / 3;
            // An equaliser with fewer bands ignores tags for the bands it lacks.
            if (band >= ModuleSubtypeOf(id) - 21)
                continue;
            auto& eq = static_cast<ParametricEqDsp&>(*module);
            switch ((tag - 25) % 3) {
            case 0: eq.SetBandFrequencyOffset(band, eq.GetBandFrequencyOffset(band) + q.d); break;
            case 1: eq.SetBandBandwidthOffset(band, eq.GetBandBandwidthOffset(band) + q.d); break;
            default: eq.SetBandGainOffset(band, eq.GetBandGainOffset(band) + q.d); break;
            }
        } else if (tag >= 34 && tag <= 36 && id == 0x40713) {
            auto& filter = static_cast<VersatileFilter&>(*module);
            // The array order must follow the tags: 34 shift, 35 type, 36 amount.
            float* offsets[] = {&filter.shiftOffset, &filter.typeOffset, &filter.amountOffset};
            *offsets[tag - 34] += q.d;
            filter.changed = true;
        } else if (tag == 39 && id == 0x40a00) {
            static_cast<DistortionDsp&>(*module).driveOffset += q.d;
            module->changed = true;
        } else if (tag == 42 && id == 0x40900) {
            static_cast<StereoModellerDsp&>(*module).modulationOffset += q.d;
            module->changed = true;
        } else if (tag == 45 && id == 0x40600) {
            static_cast<SaturationDsp&>(*module).modulationOffset += q.d;
            module->changed = true;
        } else if (tag >= 48 && tag <= 50 && id == 0x40800) {
            auto& lofi = static_cast<LoFiDsp&>(*module);
            // Again in tag order: 48 bits, 49 rate, 50 noise.
            float* offsets[] = {&lofi.bitsOffset, &lofi.rateOffset, &lofi.noiseOffset};
            *offsets[tag - 48] += q.d;
            module->changed = true;
        } else if (tag >= 53 && tag <= 56 && id == 0x40500) {
            // Translates tags 53 to 56 into the panner's own position indices, which need not
            // follow tag order.
            static constexpr int32_t positions[] = {SurroundPannerDsp::Distance, SurroundPannerDsp::Azimuth,
                                                    SurroundPannerDsp::X, SurroundPannerDsp::Y};
            static_cast<SurroundPannerDsp&>(*module).positionModulationOffset[positions[tag - 53]] += q.d;
            module->changed = true;
        } else if (tag >= 59 && id == 0x40b00) {
            auto& sends = static_cast<SendLevelsDsp&>(*module);
            // Tags 59 to 66 give levels 0 to 7.
            const int32_t level = tag - 59;
            const float g = Cube(q.f);
            // Computed afresh from the set level, not accumulated: when two records target one
            // send, the later wins. Factor 0.5 leaves an eighth of the level.
            sends.gainStates[level] = sends.levels[level] * g;
            sends.factors[level] = g;
        }
    }
}
