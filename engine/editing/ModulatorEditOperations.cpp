// Adding and removing modulators and their targets over the groups selected
// for edit. The source group is the model; every other selected group takes
// part only where it holds what the source's modulator acts on, and the
// target and remove operations find the modulator to change in each group
// by what it is and what it acts on, from a copy taken before any change.
//
// Voice starts read a group's modulator records, so records change, and
// removed ones go back to the heap, under the engine lock; the rebuilds are
// held across each operation so that no parameter write or other rebuild
// reads the records between a change and the group's rebuild.
#include "engine/core/Engine.h"

#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/modules/ModulatorRecords.h"

#include <mutex>
#include <vector>

namespace {

using EngineLockGuard = OV::GP::ScopedLock<OV::GP::CriticalSection>;

bool IsInsertEffectTag(int32_t tag) { return tag >= 22 && tag <= 67; }
bool IsModulatorTag(int32_t tag) { return (tag >= 16 && tag <= 19) || tag >= 73; }

int32_t IntModClass(const IntMod* record)
{
    return record != nullptr && record->IsUsed() ? record->GetModuleClassId() : -1;
}

// Group g holds, at the target's module index, the module the source group
// holds there: the same effect in the insert slot, or the same modulator in
// the modulator slot (two empty slots are the same). A target without a
// module index names no module.
bool HoldsTargetModule(const Group& g, const Group& source, int32_t tag, int32_t module)
{
    if (module < 0)
        return true;
    if (IsInsertEffectTag(tag))
        return EffectSlot::ClassIdOf(g.GetInsertEffect(module)) ==
               EffectSlot::ClassIdOf(source.GetInsertEffect(module));
    if (IsModulatorTag(tag))
        return IntModClass(g.GetIntMod(module)) == IntModClass(source.GetIntMod(module));
    return false;
}

// The groups in list order, except that the source group and the last one
// change places: the source group is reached last.
std::vector<Group*> VisitingOrder(const Instrument& instrument, const Group* source)
{
    std::vector<Group*> order(instrument.groups);
    for (Group*& g : order)
        if (g == source) {
            std::swap(g, order.back());
            break;
        }
    return order;
}

template <typename Record, int N>
int32_t FirstFreeSlot(Record* const (&slots)[N])
{
    for (int32_t m = 0; m < N; ++m)
        if (slots[m] == nullptr || !slots[m]->IsUsed())
            return m;
    return -1;
}

void ClearTarget(ModTarget& target)
{
    target.target = 0;
    target.targetObjIdx = -1;
    target.intensity = 1.0f;
}

// The two kinds of modulator slot of a group: where it keeps them and how
// it finds the one that matches a pattern.
template <typename Record>
struct ModulatorKind;

template <>
struct ModulatorKind<IntMod> {
    static constexpr int32_t Count = Group::IntModCount;
    static IntMod** Slots(Group& g) { return g.intMods; }
    static int32_t Find(const Group& g, const IntMod& pattern) { return g.FindIntMod(pattern); }
};

template <>
struct ModulatorKind<ExtMod> {
    static constexpr int32_t Count = Group::ExtModCount;
    static ExtMod** Slots(Group& g) { return g.extMods; }
    static int32_t Find(const Group& g, const ExtMod& pattern) { return g.FindExtMod(pattern); }
};

// Changes the source group's modulator m and, in each other group selected
// for edit, the modulator that matched it before any change, the source
// group last: change(record) runs under the engine lock and may delete the
// record; then the automation the group's modulators no longer accept goes
// and the group is rebuilt. -1 when the source's modulator is missing or
// not active.
template <typename Record, typename Change>
int32_t ChangeMatchingModulators(Engine& engine, int32_t address, int32_t sourceGroup, int32_t m, Change change)
{
    using Kind = ModulatorKind<Record>;
    std::lock_guard<std::recursive_mutex> rebuilding(engine.rebuildMutex);
    Instrument* instrument = engine.MarkModified(address);
    Group* source = instrument != nullptr ? instrument->GetGroup(sourceGroup) : nullptr;
    const Record* original = source != nullptr && m >= 0 && m < Kind::Count ? Kind::Slots(*source)[m] : nullptr;
    if (original == nullptr || !original->IsUsed())
        return -1;
    const int32_t slot = address / InstrumentRack::ProgramCount;
    Record pattern;
    pattern.CopyBody(*original);
    for (Group* g : VisitingOrder(*instrument, source)) {
        if (g->selectedForEdit == 0)
            continue;
        const int32_t j = g == source ? m : Kind::Find(*g, pattern);
        if (j < 0)
            continue;
        {
            EngineLockGuard guard(engine.lock);
            change(Kind::Slots(*g)[j]);
            // The lookup must not keep the automation objects that went.
            g->PruneAutomation();
            engine.RebuildAutomationLookup(slot, false);
        }
        g->RebuildDspObjects(true);
    }
    EngineLockGuard guard(engine.lock);
    engine.RebuildAutomationLookup(slot, false);
    engine.UpdateActiveModulesFlag();
    return 0;
}

} // namespace

int32_t Engine::AddInternalModulator(int32_t address, int32_t sourceGroup, int32_t kind, int32_t subtype, int32_t tag,
                                     int32_t module)
{
    // Edits here hold the load lock from their start: a load on another
    // thread (a script's, on the worker) may free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    Instrument* instrument = MarkModified(address);
    const Group* source = instrument != nullptr ? instrument->GetGroup(sourceGroup) : nullptr;
    if (source == nullptr)
        return 0;
    for (Group* g : instrument->groups) {
        if (g->selectedForEdit == 0)
            continue;
        const int32_t m = FirstFreeSlot(g->intMods);
        if (m < 0)
            continue;
        // A new record is taken before the lock; the heap may have none.
        IntMod* fresh = g->intMods[m] == nullptr ? NewIntMod() : nullptr;
        if (g->intMods[m] == nullptr && fresh == nullptr)
            continue;
        {
            EngineLockGuard guard(lock);
            if (fresh != nullptr)
                g->intMods[m] = fresh;
            IntMod& record = *g->intMods[m];
            record.Reset();
            // A group without the target's module keeps the reset record,
            // which is not active.
            if (g != source && !HoldsTargetModule(*g, *source, tag, module))
                continue;
            record.targetCount = 1;
            record.kind = kind;
            record.targets[0] = {int16_t(tag), int16_t(module), 1.0f};
            if (kind == IntModLfo)
                record.lfo.type = subtype;
            else if (kind == IntModEnvelope)
                record.envelope.type = subtype;
            record.UpdateName();
        }
        g->RebuildDspObjects(true);
    }
    EngineLockGuard guard(lock);
    UpdateActiveModulesFlag();
    return 0;
}

int32_t Engine::AddInternalModulatorTarget(int32_t address, int32_t sourceGroup, int32_t m, int32_t tag,
                                           int32_t module)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    Instrument* instrument = MarkModified(address);
    Group* source = instrument != nullptr ? instrument->GetGroup(sourceGroup) : nullptr;
    const IntMod* original = source != nullptr ? source->GetIntMod(m) : nullptr;
    if (original == nullptr || !original->IsUsed())
        return -1;
    // What the source's modulator was before any change, to find its match
    // in the other groups.
    IntMod pattern;
    pattern.CopyBody(*original);
    for (Group* g : VisitingOrder(*instrument, source)) {
        if (g->selectedForEdit == 0)
            continue;
        const int32_t j = g == source ? m : g->FindIntMod(pattern);
        if (j < 0)
            continue;
        IntMod& record = *g->intMods[j];
        if (g != source && !HoldsTargetModule(*g, *source, tag, module))
            continue;
        {
            EngineLockGuard guard(lock);
            // The list holds 16 targets: a full one takes no more.
            if (!record.IsUsed() || record.targetCount < 0 || record.targetCount >= ModTargetCount)
                continue;
            record.targets[record.targetCount] = {int16_t(tag), int16_t(module), 1.0f};
            ++record.targetCount;
        }
        g->RebuildDspObjects(true);
    }
    EngineLockGuard guard(lock);
    UpdateActiveModulesFlag();
    return 0;
}

int32_t Engine::AddExternalModulator(int32_t address, int32_t sourceGroup, int32_t source, int32_t cc, int32_t tag,
                                     int32_t module)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    Instrument* instrument = MarkModified(address);
    const Group* model = instrument != nullptr ? instrument->GetGroup(sourceGroup) : nullptr;
    if (model == nullptr)
        return 0;
    for (Group* g : instrument->groups) {
        if (g->selectedForEdit == 0)
            continue;
        const int32_t m = FirstFreeSlot(g->extMods);
        if (m < 0 || (g != model && !HoldsTargetModule(*g, *model, tag, module)))
            continue;
        ExtMod* fresh = g->extMods[m] == nullptr ? NewExtMod() : nullptr;
        if (g->extMods[m] == nullptr && fresh == nullptr)
            continue;
        {
            EngineLockGuard guard(lock);
            if (fresh != nullptr)
                g->extMods[m] = fresh;
            ExtMod& record = *g->extMods[m];
            record.Reset();
            record.targetCount = 1;
            record.active = 1;
            record.targets[0] = {int16_t(tag), int16_t(module), 1.0f};
            record.source = uint8_t(source);
            record.ccNumber = uint8_t(cc);
        }
        g->RebuildDspObjects(true);
    }
    EngineLockGuard guard(lock);
    UpdateActiveModulesFlag();
    return 0;
}

int32_t Engine::RemoveInternalModulatorTarget(int32_t address, int32_t sourceGroup, int32_t m, int32_t t)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    return ChangeMatchingModulators<IntMod>(*this, address, sourceGroup, m, [t](IntMod*& record) {
        const int32_t count = record->targetCount;
        if (t < 0 || (t < count && count == 1)) {
            DeleteModelObjectAt(record);
        } else if (t < count && count <= ModTargetCount) {
            for (int32_t k = t; k + 1 < count; ++k)
                record->targets[k] = record->targets[k + 1];
            ClearTarget(record->targets[count - 1]);
            record->targetCount = count - 1;
        }
    });
}

int32_t Engine::RemoveExternalModulator(int32_t address, int32_t sourceGroup, int32_t m, int32_t t)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    // An external modulator goes only whole.
    return ChangeMatchingModulators<ExtMod>(*this, address, sourceGroup, m, [t](ExtMod*& record) {
        if (t < 0)
            DeleteModelObjectAt(record);
    });
}
