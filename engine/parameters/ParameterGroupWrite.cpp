#include "engine/parameters/ParameterGroupWrite.h"

#include "engine/modules/EffectSlot.h"
#include "engine/parameters/EffectSlotProperties.h"
#include "engine/core/Engine.h"
#include "engine/parameters/FilterParameters.h"
#include "engine/model/Group.h"
#include "engine/parameters/GroupPropertyParameters.h"
#include "engine/parameters/InsertEffectParameters.h"
#include "engine/model/Instrument.h"
#include "engine/parameters/ModulatorParameters.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/parameters/ParameterFields.h"
#include "engine/parameters/SendEffectParameters.h"
#include "engine/parameters/SourceMixParameters.h"

namespace {

bool InRange(int32_t id, int32_t low, int32_t high) { return id >= low && id <= high; }
bool IsInsertEffectId(int32_t id) { return InRange(id, 11, 87) || InRange(id, 246, 272); }
bool IsIntModId(int32_t id) { return InRange(id, 150, 184) || InRange(id, 293, 314); }
bool IsExtModId(int32_t id) { return id == 187 || InRange(id, 317, 325); }
bool IsSourceId(int32_t id) { return InRange(id, 2, 8) || InRange(id, 223, 230); }
bool IsStartCriteriaId(int32_t id) { return InRange(id, 233, 243); }
bool IsSendLevelId(int32_t id) { return InRange(id, 79, 86); }

constexpr int32_t SourcesChangedId = 255;
constexpr int32_t AutomationUpdateId = 327;

bool HoldsEffect(const EffectSlot* slot) { return slot != nullptr && !slot->IsEmpty(); }

// g's insert slot subIndex holds an effect, of the same class as the given
// group's there.
bool ReachesInsert(const Group& g, const Group& given, int32_t subIndex)
{
    if (subIndex < 0 || subIndex >= Group::InsertSlotCount || !HoldsEffect(g.insertFx[subIndex]))
        return false;
    if (&g == &given)
        return true;
    const EffectSlot* pattern = given.insertFx[subIndex];
    return HoldsEffect(pattern) && pattern->GetModuleClassId() == g.insertFx[subIndex]->GetModuleClassId();
}

template <typename Mod, int32_t Count>
bool IsActive(Mod* const (&mods)[Count], int32_t i)
{
    return mods[i] != nullptr && mods[i]->IsUsed();
}

// The index of g's internal modulator that the write reaches; -1 where g is
// passed over.
int32_t ReachedIntMod(const Group& g, const Group& given, int32_t subIndex)
{
    if (subIndex < 0 || subIndex >= Group::IntModCount || !IsActive(g.intMods, subIndex) ||
        !IsActive(given.intMods, subIndex))
        return -1;
    int32_t index = &g == &given ? subIndex : g.FindIntMod(*given.intMods[subIndex]);
    if (index < 0 || index >= Group::IntModCount || g.intMods[index] == nullptr ||
        g.intMods[index]->kind == IntModLegacyXSync)
        return -1;
    return index;
}

int32_t ReachedExtMod(const Group& g, const Group& given, int32_t subIndex)
{
    if (subIndex < 0 || subIndex >= Group::ExtModCount || !IsActive(g.extMods, subIndex) ||
        !IsActive(given.extMods, subIndex))
        return -1;
    int32_t index = &g == &given ? subIndex : g.FindExtMod(*given.extMods[subIndex]);
    return index >= 0 && index < Group::ExtModCount && g.extMods[index] != nullptr ? index : -1;
}

// The case of an id stored in g's resolved insert slot: the filter and
// equaliser settings, the insert effects' tags, the send levels and the
// slot's properties (the sources-changed flag has no case). False for an
// id of none of these.
bool WriteInsertSlotParameter(GroupWrite& write)
{
    const int32_t id = write.id;
    const bool filter = IsFilterParameter(id), effect = IsInsertEffectParameter(id), send = IsSendLevelId(id);
    const bool property = IsEffectSlotProperty(id) && id != SourcesChangedId;
    if (write.insertSlot == nullptr || !(filter || effect || send || property))
        return false;
    EffectSlot& slot = *write.insertSlot;
    ParameterLockGuard guard(write.engine->GetEngineLock());
    if (filter)
        write.changed = StoreFilterParameter(slot, id, write.value);
    else if (effect)
        StoreInsertEffectParameter(slot, id, write.value);
    else if (send)
        write.changed = StoreGroupSendLevel(slot, id, write.value);
    else
        write.changed = StoreEffectSlotProperty(slot, id, write.value, write.thirdIndex);
    return true;
}

// Hands the value to g's bindings of the tag in the low 16 bits of the
// third index (bits 16..23: the parameter lives in the insert chain) for
// the object index subIndex. No field of g changes.
void UpdateGroupAutomation(const GroupWrite& write)
{
    const bool insertChain = ((write.thirdIndex >> 16) & 0xff) != 0;
    write.engine->UpdateAutomationValue(write.value, write.address, write.groupIndex, write.subIndex, insertChain,
                                        write.thirdIndex & 0xffff);
}

// The id's case in g; an id without one stores nothing and leaves g
// changed, so that a module the tests let through is still rebuilt.
void RunGroupCase(GroupWrite& write)
{
    if (IsIntModId(write.id) || IsExtModId(write.id))
        WriteModulatorParameter(write);
    else if (write.id == AutomationUpdateId)
        UpdateGroupAutomation(write);
    else if (!WriteInsertSlotParameter(write) && !WriteSourceMixGroupParameter(write))
        WriteGroupPropertyParameter(write);
}

// One group of the write.
void WriteGroup(GroupWrite write, int32_t k)
{
    Instrument& instrument = *write.instrument;
    Group& g = *instrument.GetGroup(k);
    const Group& given = *write.given;
    write.group = &g;
    write.groupIndex = k;
    const int32_t id = write.id, subIndex = write.subIndex;
    bool reached = true;
    if (IsInsertEffectId(id)) {
        reached = ReachesInsert(g, given, subIndex);
        if (reached)
            write.insertSlot = g.insertFx[subIndex];
    } else if (IsIntModId(id)) {
        int32_t index = ReachedIntMod(g, given, subIndex);
        reached = index >= 0;
        if (reached)
            write.intMod = g.intMods[index];
    } else if (IsExtModId(id)) {
        int32_t index = ReachedExtMod(g, given, subIndex);
        reached = index >= 0;
        if (reached)
            write.extMod = g.extMods[index];
    }
    if (!reached)
        return;
    RunGroupCase(write);
    // A criterion outside the four is none: its write stores nothing and
    // leaves the scripts alone.
    if (IsStartCriteriaId(id) && write.changed)
        *write.recompile = true;
    if (write.changed) {
        if (IsInsertEffectId(id) || IsIntModId(id) || IsExtModId(id) || IsSourceId(id))
            g.RebuildDspObjects(true);
        if (IsSourceId(id) && g.playbackMode.type == PlaybackSliceMachine)
            instrument.GetGroupPlaybackMode(k);
    }
    // After the rebuild: the flag counts the modules g now runs.
    if (write.updateModulesFlag) {
        ParameterLockGuard guard(write.engine->GetEngineLock());
        write.engine->UpdateActiveModulesFlag();
    }
}

} // namespace

void WriteGroupParameter(Engine& engine, int32_t address, Instrument& instrument, int32_t id, float value,
                         int32_t subIndex, int32_t groupIndex, int32_t thirdIndex, bool singleGroup,
                         bool& reloadSamples, bool& recompile)
{
    GroupWrite write;
    write.engine = &engine;
    write.instrument = &instrument;
    write.address = address;
    write.given = instrument.GetGroup(groupIndex);
    write.id = id;
    write.value = value;
    write.subIndex = subIndex;
    write.thirdIndex = thirdIndex;
    write.reloadSamples = &reloadSamples;
    write.recompile = &recompile;
    if (singleGroup) {
        WriteGroup(write, groupIndex);
        return;
    }
    // Every selected group once, the given group last: the last group takes
    // the given group's turn. Hosts see this order in the automation reports.
    const int32_t count = instrument.GetGroupCount();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = i == count - 1 ? groupIndex : i == groupIndex ? count - 1 : i;
        if (instrument.GetGroup(k)->selectedForEdit != 0)
            WriteGroup(write, k);
    }
}
