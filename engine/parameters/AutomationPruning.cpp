// Automation objects whose target module is gone are dropped: after an
// instrument is loaded and after its effects or modulators change.
#include "engine/model/AutObj.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/modules/ModuleParameters.h"

namespace {

// Base of the class id built for a group's playback source: the mode type goes in from bit 8 up
// and the DC filter switch in bit 0, so type 3 with the filter on gives 0x30301.
constexpr int32_t SourceClassBase = 0x30000;

// The four tag ranges are inclusive and do not overlap, so the order in which they are tested does
// not matter. A nonzero tag in none of them, such as 9 or 88, is kept.
bool IsInsertEffectTag(int32_t tag) { return tag >= 11 && tag <= 87; }
bool IsSendEffectTag(int32_t tag) { return tag >= 90 && tag <= 136; }
bool IsIntModTag(int32_t tag) { return tag >= 150 && tag <= 184; }
bool IsSourceTag(int32_t tag) { return tag >= 2 && tag <= 8; }

// The class id of effect slot i of an 8-slot chain; -1 outside it.
int32_t ChainClassId(EffectSlot* const* slots, int32_t i)
{
    // The range test has to come first, because a stored index may point outside the chain and
    // would read past the array.
    return i >= 0 && i < Instrument::EffectSlotCount ? EffectSlot::ClassIdOf(slots[i]) : -1;
}

// Removes every object for which drop answers true, keeping the order.
template <typename Drop>
void RemoveObjects(AutObjArray& list, Drop drop)
{
    // The index moves on only when nothing was removed: after a removal the next object has moved
    // into place i and must be tested too. The count is read again on each pass because it
    // shrinks.
    for (uint32_t i = 0; i < list.GetCount();) {
        if (drop(*list.GetElement(i)))
            list.RemoveAt(i);
        else
            ++i;
    }
}

} // namespace

int32_t Instrument::PruneAutomation()
{
    RemoveObjects(automation, [&](const AutObj& o) {
        int32_t tag = o.parTag;
        int32_t i = o.objIdx;
        bool inChain = i >= 0 && i < EffectSlotCount;
        if (tag == 0)
            return true;
        if (IsInsertEffectTag(tag))
            return !inChain || !IsParameterOfModule(tag, ChainClassId(insertEffects, i));
        if (IsSendEffectTag(tag)) {
            // The object's own flag decides which of the two chains its index counts in, so the
            // same index can mean two different slots.
            EffectSlot* const* chain = o.programSendFXIsInInsertChain ? insertEffects : sendEffects;
            return !inChain || !IsParameterOfModule(tag, ChainClassId(chain, i));
        }
        // Modulator and source tags are not judged at instrument level and stay.
        return false;
    });
    return 0;
}

int32_t Group::PruneAutomation()
{
    RemoveObjects(automation, [&](const AutObj& o) {
        int32_t tag = o.parTag;
        int32_t i = o.objIdx;
        if (tag == 0)
            return true;
        if (IsInsertEffectTag(tag))
            return !IsParameterOfModule(tag, ChainClassId(insertFx, i));
        if (IsIntModTag(tag)) {
            const IntMod* mod = GetIntMod(i);
            return !IsParameterOfModule(tag, mod != nullptr && mod->IsUsed() ? mod->GetModuleClassId() : -1);
        }
        if (IsSourceTag(tag))
            return !IsParameterOfModule(tag,
                                        SourceClassBase | playbackMode.type << 8 | (playbackMode.dcFilter ? 1 : 0));
        return false;
    });
    return 0;
}

int32_t Instrument::GetDefaultKeySwitch()
{
    // A value of zero or more is an answer already found and is returned without a search; later
    // changes to the criteria do not alter it here.
    if (defaultKeyKeySwitch >= 0)
        return defaultKeyKeySwitch;
    // KeyCount means no key found. It is returned when no group starts on a key but is not kept,
    // so the next call searches again.
    int32_t result = KeyCount;
    for (const Group* group : groups)
        for (const StartCriteria& criteria : group->startCriteria)
            if (criteria.mode == StartCriteriaOnKey && criteria.key_min < result)
                result = criteria.key_min;
    if (result < KeyCount)
        defaultKeyKeySwitch = int16_t(result);
    return result;
}
