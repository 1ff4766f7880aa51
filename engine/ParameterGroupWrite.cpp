/*
 * Applies one parameter write to a single group or to every group selected for editing. The given
 * group serves as the pattern: another group takes an effect or modulator write only if it holds a
 * matching module. For each group reached, the target is resolved, the id's case stores the value,
 * and the running DSP objects are rebuilt where the id affects them. Requests to reload samples or
 * recompile scripts go back through flags shared by all groups.
 */
#include "engine/ParameterGroupWrite.h"

#include "engine/EffectSlot.h"
#include "engine/Group.h"
#include "engine/GroupPropertyParameters.h"
#include "engine/Instrument.h"
#include "engine/ModulatorParameters.h"
#include "engine/ModulatorRecords.h"
#include "engine/SourceMixParameters.h"

namespace {

bool InRange(int32_t id, int32_t low, int32_t high) { return id >= low && id <= high; }
bool IsInsertEffectId(int32_t id) { return InRange(id, 11, 87) || InRange(id, 246, 272); }
bool IsIntModId(int32_t id) { return InRange(id, 150, 184) || InRange(id, 293, 314); }
bool IsExtModId(int32_t id) { return id == 187 || InRange(id, 317, 325); }
bool IsSourceId(int32_t id) { return InRange(id, 2, 8) || InRange(id, 223, 230); }
bool IsStartCriteriaId(int32_t id) { return InRange(id, 233, 243); }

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
    // Insert slots are matched by position and class, so a value meant for one kind of effect does
    // not land in another.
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
    // The given group's modulator must be in use too, since it is the pattern the search below
    // compares with.
    if (subIndex < 0 || subIndex >= Group::IntModCount || !IsActive(g.intMods, subIndex) ||
        !IsActive(given.intMods, subIndex))
        return -1;
    // A matching modulator may sit at a different index in another group, so the index found
    // replaces subIndex for choosing the record.
    int32_t index = &g == &given ? subIndex : g.FindIntMod(*given.intMods[subIndex]);
    if (index < 0 || index >= Group::IntModCount || g.intMods[index] == nullptr ||
        g.intMods[index]->kind == IntModLegacyXSync)
        return -1;
    return index;
}

// Works like ReachedIntMod, but excludes no modulator kind.
int32_t ReachedExtMod(const Group& g, const Group& given, int32_t subIndex)
{
    if (subIndex < 0 || subIndex >= Group::ExtModCount || !IsActive(g.extMods, subIndex) ||
        !IsActive(given.extMods, subIndex))
        return -1;
    int32_t index = &g == &given ? subIndex : g.FindExtMod(*given.extMods[subIndex]);
    return index >= 0 && index < Group::ExtModCount && g.extMods[index] != nullptr ? index : -1;
}

// The id's case in g; an id without one stores nothing and leaves g
// changed, so that a module the tests let through is still rebuilt.
void RunGroupCase(GroupWrite& write)
{
    if (IsIntModId(write.id) || IsExtModId(write.id))
        WriteModulatorParameter(write);
    else if (!WriteSourceMixGroupParameter(write))
        WriteGroupPropertyParameter(write);
}

// One group of the write.
void WriteGroup(GroupWrite write, int32_t k, bool rebuild)
{
    // The write arrives by value, so the targets and changed flag set for one group do not carry
    // over to the next. The reload and recompile pointers still lead to the caller's flags.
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
    // Raised for start criteria whether or not the value changed, and regardless of rebuild.
    if (IsStartCriteriaId(id))
        *write.recompile = true;
    if (!write.changed || !rebuild)
        return;
    if (IsInsertEffectId(id) || IsIntModId(id) || IsExtModId(id) || IsSourceId(id))
        g.RebuildDspObjects(true);
    if (IsSourceId(id) && g.playbackMode.type == PlaybackSliceMachine)
        instrument.GetGroupPlaybackMode(k);
}

} // namespace

// groupIndex must name an existing group even when several are written, because that group is the
// pattern for the others.
void WriteGroupParameter(Engine& engine, int32_t address, Instrument& instrument, int32_t id, float value,
                         int32_t subIndex, int32_t groupIndex, int32_t thirdIndex, bool singleGroup, bool rebuild,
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
    // A single-group write ignores selectedForEdit; the loop below writes the given group only if
    // it is selected too.
    if (singleGroup) {
        WriteGroup(write, groupIndex, rebuild);
        return;
    }
    // Every group once, the given group in the last group's place.
    int32_t last = instrument.GetGroupCount() - 1;
    for (int32_t i = 0; i <= last; ++i) {
        // Swaps the given group with the last: with four groups and groupIndex 1 the order is 0,
        // 3, 2, 1. The other groups are thus compared with the given group before its own value
        // changes.
        int32_t k = i == groupIndex ? last : i == last ? groupIndex : i;
        if (instrument.GetGroup(k)->selectedForEdit != 0)
            WriteGroup(write, k, rebuild);
    }
}
