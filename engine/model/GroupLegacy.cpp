// The conversions of groups and modulator records read from first-generation
// patches: records created for the first-generation readers, bypassed
// modules dropped, effect tags bound to insert slots, XSync records merged
// into the modulators they name, and old signs and scales of intensities
// brought to the current ones.
#include "engine/model/Group.h"

#include "engine/modules/EffectSlot.h"
#include "engine/model/EngineServices.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/modules/LegacyEffectTags.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/modules/ModulatorRecords.h"

#include <algorithm>

namespace {

constexpr int16_t PitchTag = 6;
constexpr int16_t IntensityTag = 16;
constexpr int16_t IntensityUpperTag = 17;
constexpr int16_t DistortionIntensityTag = 39;
constexpr int16_t StereoSpreadTag = 42;
constexpr int16_t BitDepthTag = 48;
constexpr int16_t DownSampleTag = 49;
constexpr int16_t NoiseLevelTag = 50;
// Step modulators before this version turned a lone pitch target the other
// way round.
constexpr uint16_t StepSignVersion = 0x70;
// External sources before this version on a modulator's intensity meant its
// upper intensity.
constexpr uint16_t IntensityUpperVersion = 0x80;
// Records before these versions scaled effect intensities the old way.
constexpr uint16_t ExtModScaleVersion = 0x90;
constexpr uint16_t IntModScaleVersion = 0x60;
// The running modulator mode whose intensity an old source kept.
constexpr int16_t KeptIntensityMode = 2;

// Limits a stored count to what the target array can hold, so that loops over targets stay inside
// it even for a damaged record: a count of -3 gives 0, one above ModTargetCount gives
// ModTargetCount. The record's own count is not changed.
int32_t UsedCount(int32_t targetCount) { return std::clamp(targetCount, 0, ModTargetCount); }

// Tests an inclusive range, so it depends on the note sources having neighbouring values from
// ExtModSourceKeyPos to ExtModSourceRlsTrigCounter.
bool IsNoteSource(uint8_t source)
{
    return source >= ExtModSourceKeyPos && source <= ExtModSourceRlsTrigCounter;
}

// The first insert slot holding an effect of the type, or -1.
int32_t FirstSlotOfType(EffectSlot* const (&slots)[Group::InsertSlotCount], int32_t type)
{
    for (int32_t s = 0; s < Group::InsertSlotCount; ++s)
        if (slots[s] != nullptr && slots[s]->effectType == type)
            return s;
    return -1;
}

void BindTargets(ModTarget* targets, int32_t targetCount, EffectSlot* const (&slots)[Group::InsertSlotCount])
{
    for (int32_t t = 0; t < UsedCount(targetCount); ++t) {
        // EffectEmpty means here that the tag names no effect. Such a target must be skipped
        // before the search, or it would be bound to a slot object whose type is EffectEmpty.
        const int32_t type = LegacyModTargetEffectType(targets[t].target);
        if (type == EffectEmpty)
            continue;
        if (int32_t s = FirstSlotOfType(slots, type); s >= 0)
            targets[t].targetObjIdx = int16_t(s);
    }
}

// Negates the intensity of every target on the intensity of step modulator
// j in the list.
void NegateIntensityTargets(ModTarget* targets, int32_t targetCount, int32_t j)
{
    // Only tag 16 is matched; a target on the upper intensity (17) of the same modulator keeps its
    // sign.
    for (int32_t t = 0; t < UsedCount(targetCount); ++t)
        if (targets[t].target == IntensityTag && targets[t].targetObjIdx == j)
            targets[t].intensity = -targets[t].intensity;
}

bool HasPitchTarget(const IntMod& record)
{
    for (int32_t t = 0; t < UsedCount(record.targetCount); ++t)
        if (record.targets[t].target == PitchTag)
            return true;
    return false;
}

} // namespace

IntMod* Group::ProvideLegacyIntMod(int32_t i)
{
    // The range test has to come first, because the slot itself is handed on to be filled when it
    // is empty.
    return i >= 0 && i < IntModCount ? ProvideIntMod(intMods[i]) : nullptr;
}

ExtMod* Group::ProvideLegacyExtMod(int32_t i)
{
    return i >= 0 && i < ExtModCount ? ProvideExtMod(extMods[i]) : nullptr;
}

ExtMod* Group::UsedExtMod(int32_t i) const
{
    ExtMod* record = GetExtMod(i);
    return record != nullptr && record->IsUsed() ? record : nullptr;
}

void Group::DropBypassedModules()
{
    // The loop variable refers to the slot, not to a copy of its pointer, so the deletion works on
    // the array entry. Targets elsewhere that point at a dropped module stay as they are; the
    // PruneModulatorTargets overload without arguments removes them.
    for (IntMod*& record : intMods)
        if (record != nullptr && record->IsUsed() && record->bypass)
            DeleteModelObjectAt(record);
    for (int32_t s = 0; s < InsertSlotCount; ++s)
        if (insertFx[s] != nullptr && !insertFx[s]->IsEmpty() && insertFx[s]->bypass)
            DeleteEffectSlot(insertFx, s);
}

void Group::AssignLegacyAutomationObjects()
{
    for (uint32_t i = 0; i < automation.GetCount(); ++i) {
        AutObj& a = *automation.GetElement(i);
        const int32_t type = LegacyAutomationEffectType(a.parTag);
        if (type == EffectEmpty)
            continue;
        if (int32_t s = FirstSlotOfType(insertFx, type); s >= 0)
            a.objIdx = s;
    }
}

void Group::ScaleLegacyLoFiDownSample()
{
    const float rate = engine != nullptr ? engine->GetSampleRate() : 0.0f;
    // Without an engine the rate is 0 and the stored values stay. Written as a negation, the test
    // also turns away a NaN rate before the division below.
    if (!(rate > 0.0f))
        return;
    // With a stored value of 0.5 and an engine at 48 kHz, the result is 0.5 * 16000 / 48000, about
    // 0.167. Nothing marks a slot as converted, so a second call would scale it again.
    for (EffectSlot* slot : insertFx)
        if (slot != nullptr && slot->effectType == EffectLoFi)
            slot->loFi.downSample = slot->loFi.downSample * LegacyLoFiRate / rate;
}

bool Group::MergeLegacyXSyncModulators()
{
    bool merged = false;
    for (IntMod*& record : intMods) {
        if (record == nullptr || record->kind != IntModLegacyXSync || !record->IsUsed())
            continue;
        IntMod* receiver = GetIntMod(record->modIdx);
        // A record that names itself is no receiver: its target would be appended to the record
        // that is deleted just below.
        if (receiver != nullptr && receiver != record && receiver->kind != IntModFree) {
            // The clamped count is also the index of the first free place: with 3 targets the new
            // one goes to targets[3] and the count becomes 4.
            const int32_t n = UsedCount(receiver->targetCount);
            if (n < ModTargetCount) {
                receiver->targets[n] = record->targets[0];
                receiver->targetCount = n + 1;
            }
        }
        // The record goes whether or not its target found a receiver, and merged is set either
        // way, because the running objects must follow the deletion too.
        DeleteModelObjectAt(record);
        merged = true;
    }
    // One rebuild after the loop covers all deletions and added targets; the argument lets the
    // voice memory follow the new object sizes.
    if (merged)
        RebuildDspObjects(true);
    return merged;
}

bool Group::FixLegacyStepModPitchIntensity()
{
    bool result = true;
    for (int32_t j = 0; j < IntModCount; ++j) {
        const IntMod* step = intMods[j];
        // The version tested is the one in the step settings (arpegg), not the record's own.
        if (step == nullptr || step->kind != IntModStepModulator || !step->IsUsed() ||
            step->arpegg.version >= StepSignVersion || !HasPitchTarget(*step))
            continue;
        // A mixed target list only makes the answer false; the loop goes on, so later step
        // modulators are still converted.
        if (step->targetCount > 1) {
            result = false;
            continue;
        }
        // All other used records, internal and external, are searched for targets on modulator j,
        // and an intensity of 0.4 there becomes -0.4. The versions stay as they are, so a second
        // call would turn the signs back.
        for (int32_t k = 0; k < IntModCount; ++k)
            if (k != j && intMods[k] != nullptr && intMods[k]->IsUsed())
                NegateIntensityTargets(intMods[k]->targets, intMods[k]->targetCount, j);
        for (ExtMod* source : extMods)
            if (source != nullptr && source->IsUsed())
                NegateIntensityTargets(source->targets, source->targetCount, j);
    }
    return result;
}

void Group::FixLegacyExtModIntensityTarget()
{
    for (ExtMod* source : extMods) {
        if (source == nullptr || !source->IsUsed() || source->version >= IntensityUpperVersion)
            continue;
        // Only the first target of an external source is converted; further ones keep their tag.
        ModTarget& first = source->targets[0];
        if (first.target != IntensityTag)
            continue;
        // The mode is read from the running object, and an empty object slot answers 0. The
        // modulators must therefore be built before this call, or sources on a mode 2 modulator
        // are converted as well.
        if (!IsNoteSource(source->source) && GetTargetModulatorMode(first) == KeptIntensityMode)
            continue;
        first.target = IntensityUpperTag;
    }
}

void Group::ScaleLegacyTargetIntensities()
{
    const float rate = engine != nullptr ? engine->GetSampleRate() : 0.0f;
    auto scale = [this, rate](ModTarget& t) {
        // Spread is halved without looking at a slot, so it is scaled even when the target's
        // object index names no effect.
        if (t.target == StereoSpreadTag) {
            t.intensity *= 0.5f;
            return;
        }
        // The other scales read the settings of the slot the target points at, so targets must
        // already be bound to their slots (AssignLegacyTargetObjects); without a slot the
        // intensity stays.
        const EffectSlot* slot = GetInsertEffect(t.targetObjIdx);
        if (slot == nullptr)
            return;
        // The intensity shrinks to the range left above the current setting: 0.8 with a drive of
        // 0.25 becomes 0.8 * 0.75 = 0.6.
        if (t.target == DistortionIntensityTag && slot->effectType == EffectDistortion) {
            t.intensity *= 1.0f - slot->distortion.drive;
        } else if (slot->effectType == EffectLoFi) {
            // Down-sampling also takes the rate ratio: 0.6 at 48 kHz with a setting of 0.25 gives
            // 0.6 / 3 * 0.75 = 0.15. The setting is read as it stands, so the result depends on
            // whether ScaleLegacyLoFiDownSample has already run.
            if (t.target == BitDepthTag)
                t.intensity *= 1.0f - slot->loFi.bits;
            else if (t.target == DownSampleTag && rate > 0.0f)
                t.intensity = t.intensity * LegacyLoFiRate / rate * (1.0f - slot->loFi.downSample);
            else if (t.target == NoiseLevelTag)
                t.intensity *= 1.0f - slot->loFi.noiseLevel;
        }
    };
    for (ExtMod* source : extMods)
        if (source != nullptr && source->IsUsed() && source->version < ExtModScaleVersion)
            scale(source->targets[0]);
    // Internal records have every target scaled, external ones above only their first, and each
    // kind has its own version limit.
    for (IntMod* record : intMods)
        if (record != nullptr && record->IsUsed() && record->version < IntModScaleVersion)
            for (int32_t t = 0; t < UsedCount(record->targetCount); ++t)
                scale(record->targets[t]);
}

void Group::AssignLegacyTargetObjects()
{
    for (IntMod* record : intMods)
        if (record != nullptr && record->IsUsed())
            BindTargets(record->targets, record->targetCount, insertFx);
    for (ExtMod* source : extMods)
        if (source != nullptr && source->IsUsed())
            BindTargets(source->targets, source->targetCount, insertFx);
}
