// The modulation targets of a group's records against the objects they name:
// pruning when an object changes class or goes, the static classification of
// the external sources, and the voice-copy size of the group's objects.
#include "engine/model/Group.h"

#include "engine/modules/EffectSlot.h"
#include "engine/model/EngineServices.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/modules/ModulatorRecords.h"
#include "modulation/Modulator.h"

#include <algorithm>

namespace {

constexpr int16_t IntensityTag = 16;
constexpr int16_t IntensityUpperTag = 17;
constexpr int16_t FrequencyTag = 18;
constexpr int16_t PulseWidthTag = 19;
constexpr int16_t FirstStaticTag = 69;

bool IsSourceModuleTag(int16_t tag) { return tag >= 10 && tag <= 12; }

// Removes every target of the list that `drop` picks, moving the later ones
// down; true when one went.
template <typename Drop>
bool RemoveTargets(ModTarget* targets, int32_t& count, Drop drop)
{
    bool removed = false;
    // The count is a reference into the record, so an out-of-range stored count is corrected there
    // even when nothing is removed.
    count = std::clamp(count, 0, ModTargetCount);
    for (int32_t t = 0; t < count;) {
        if (!drop(targets[t])) {
            ++t;
            continue;
        }
        // The next target now sits at t, so t does not advance. With A, B, C and both B and C
        // dropped, C moves to index 1, is tested there and goes too, leaving a count of 1.
        std::copy(targets + t + 1, targets + count, targets + t);
        --count;
        removed = true;
    }
    return removed;
}

// Walks every record that has a target, internal then external; a record
// left without targets is deleted.
template <typename Drop>
bool PruneRecords(Group& group, Drop drop)
{
    bool removed = false;
    for (IntMod*& record : group.intMods) {
        // Records that had no target to begin with are passed over, so the deletion below only
        // meets records emptied by this walk.
        if (record == nullptr || record->kind == IntModFree || record->targetCount <= 0 ||
            !HasTarget(record->targets, record->targetCount))
            continue;
        // RemoveTargets stands left of the ||. The other way round, the first removal would
        // short-circuit the call for all later records.
        removed = RemoveTargets(record->targets, record->targetCount, drop) || removed;
        if (record->targetCount == 0)
            DeleteModelObjectAt(record);
    }
    for (ExtMod*& record : group.extMods) {
        if (record == nullptr || record->active == 0 || record->source == 0 || record->targetCount <= 0 ||
            !HasTarget(record->targets, record->targetCount))
            continue;
        removed = RemoveTargets(record->targets, record->targetCount, drop) || removed;
        if (record->targetCount == 0)
            DeleteModelObjectAt(record);
    }
    return removed;
}

} // namespace

bool Group::PruneModulatorTargets(int32_t slot, int32_t newClass)
{
    // For -1 no class is looked up; kind 0 and subtype -1 stand for a slot without a module.
    const int32_t kind = newClass < 0 ? 0 : ModuleKindOf(newClass);
    const int32_t subtype = newClass < 0 ? -1 : ModuleSubtypeOf(newClass);
    return PruneRecords(*this, [&](const ModTarget& target) {
        if (!IsModulatorTargetTag(target.target) || target.targetObjIdx != slot)
            return false;
        // Each tag is kept only for the kinds that have the parameter. When the slot becomes an
        // envelope, targets on 16 and 17 stay and those on 18 and 19 go; pulse width also needs an
        // LFO of subtype 1 or 5.
        switch (target.target) {
        case IntensityTag:
        case IntensityUpperTag:
            return !(kind == IntModLfo || kind == IntModEnvelope || kind == IntModStepModulator);
        case FrequencyTag:
            return !(kind == IntModLfo || kind == IntModStepModulator);
        case PulseWidthTag:
            return !(kind == IntModLfo && (subtype == 1 || subtype == 5));
        default:
            return true;
        }
    });
}

void Group::PruneModulatorTargets()
{
    // Unlike the overload with a slot and class, this one judges each target by what its slot
    // holds at the moment. Tags of neither family, such as pitch, are kept.
    PruneRecords(*this, [this](const ModTarget& target) {
        if (IsModuleTargetTag(target.target)) {
            const EffectSlot* slot = GetInsertEffect(target.targetObjIdx);
            return slot == nullptr || slot->IsEmpty() || !slot->AcceptsModTarget(target.target);
        }
        if (IsModulatorTargetTag(target.target)) {
            const IntMod* record = GetIntMod(target.targetObjIdx);
            return record == nullptr || !record->IsUsed() || !record->AcceptsModTarget(target.target);
        }
        return false;
    });
}

bool Group::PruneSourceTargets()
{
    // No class or object index is compared: all targets on tags 10 to 12 go, whatever source
    // module follows.
    return PruneRecords(*this, [](const ModTarget& target) { return IsSourceModuleTag(target.target); });
}

bool Group::PruneInsertTargets(int32_t slot, int32_t newClass)
{
    return PruneRecords(*this, [&](const ModTarget& target) {
        // Only targets on this slot whose parameter the new class lacks are dropped, so those
        // shared by the old and new effect survive the change.
        return IsModuleTargetTag(target.target) && target.targetObjIdx == slot &&
               !IsModuleTargetValid(target.target, newClass);
    });
}

int16_t Group::GetTargetModulatorMode(const ModTarget& t) const
{
    if (t.target != IntensityTag && t.target != IntensityUpperTag)
        return 0;
    // The array has 48 entries, but only the first 16 belong to internal modulators; the limit
    // keeps the cast to Modulator below valid.
    if (t.targetObjIdx < 0 || t.targetObjIdx >= IntModCount)
        return 0;
    const DspObject* object = modulatorObjects[t.targetObjIdx].object;
    return object != nullptr ? static_cast<const Modulator*>(object)->classWord : int16_t(0);
}

bool Group::IsStaticExternalModulation(int32_t i) const
{
    const ExtMod* record = GetExtMod(i);
    if (record == nullptr || !record->IsUsed())
        return false;
    // These sources are static whatever their targets are, so they are settled before the target
    // count is looked at.
    switch (record->source) {
    case ExtModSourceKeyPos:
    case ExtModSourceVelocity:
    case ExtModSourceReleaseVelocity:
    case ExtModSourceRlsTrigCounter:
        return true;
    default:
        break;
    }
    // Any other source needs exactly one target to be static; with two it gets a running object
    // even if both tags would qualify.
    if (record->targetCount != 1)
        return false;
    const int16_t tag = record->targets[0].target;
    // An intensity target is static unless the running modulator has mode 2. An empty slot answers
    // 0 and so counts as static, which makes the result depend on the internal modulators being
    // built first.
    return tag >= FirstStaticTag ||
           ((tag == IntensityTag || tag == IntensityUpperTag) && GetTargetModulatorMode(record->targets[0]) != 2);
}

int32_t Group::ComputeDspMemorySize() const
{
    int32_t bytes = 0;
    // Empty slots add nothing. Two held objects of 100 and 240 bytes give 116 + 256 = 372.
    auto add = [&bytes](const DspSlot& slot) {
        if (slot.HoldsObject())
            bytes += slot.size + 16;
    };
    std::for_each(std::begin(modulatorObjects), std::end(modulatorObjects), add);
    add(sourceObject);
    std::for_each(std::begin(insertObjects), std::end(insertObjects), add);
    return bytes;
}
