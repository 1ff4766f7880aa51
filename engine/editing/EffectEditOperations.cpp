// Putting effects into the slots of the chains, taking them out and moving
// them along a chain: the insert chains of the groups selected for edit, an
// instrument's insert and send chains, and the output channels' inserts.
//
// Voice starts and the blocks read the records, so every record change, and
// every return of a record to the heap, is made under the engine lock while
// the rebuilds are held; the running chain is rebuilt after, outside the
// lock. A move is the exception: its rebuild only re-orders the running
// objects, which it does under the lock, so records, targets, automation and
// objects change in one lock section and no block sees them apart.
#include "engine/core/Engine.h"

#include "effects/base/ModuleClassId.h"
#include "engine/model/AutObj.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentHandle.h"
#include "engine/modules/ModulatorRecords.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using EngineLockGuard = OV::GP::ScopedLock<OV::GP::CriticalSection>;

constexpr int32_t ChainSlots = Instrument::EffectSlotCount;
constexpr int32_t ExternalKeyBase = Group::IntModCount;

bool IsChainSlot(int32_t slot) { return slot >= 0 && slot < ChainSlots; }
bool HoldsEffect(const EffectSlot* record) { return record != nullptr && !record->IsEmpty(); }
bool IsInsertEffectTarget(int32_t tag) { return tag >= 22 && tag <= 67; }
bool IsEffectAutomationTag(int32_t tag) { return (tag >= 11 && tag <= 87) || (tag >= 246 && tag <= 272); }

bool HoldsPanner(EffectSlot* const* chain)
{
    for (int32_t i = 0; i < ChainSlots; ++i)
        if (chain[i] != nullptr && chain[i]->effectType == EffectSurroundPanner)
            return true;
    return false;
}

// The new effect's settings in a record that has its defaults.
void SetEffect(EffectSlot& record, int32_t type, int32_t filterType)
{
    record.effectType = type;
    if (type == EffectFilter)
        record.filter.type = filterType;
}

// The record of chain position i with its defaults, ready for a new effect:
// a missing one is taken from the heap before the lock; null when the heap
// has none (nothing changes then). The caller holds the engine lock from
// the call on: the reset and the storing of a new record happen under it.
class PreparedSlot {
public:
    PreparedSlot(EffectSlot*& slot, OV::GP::CriticalSection& lock)
        : fresh_(slot == nullptr ? NewEffectSlot() : nullptr), guard_(lock)
    {
        if (fresh_ != nullptr)
            slot = fresh_;
        record_ = slot;
        if (record_ != nullptr)
            record_->SetDefaults();
    }
    EffectSlot* get() const { return record_; }

private:
    EffectSlot* fresh_;
    EngineLockGuard guard_;
    EffectSlot* record_ = nullptr;
};

// The effect of slot `from` moved to insertion position `to` of an 8-slot
// chain, the slots between shifting towards `from`: the records themselves
// move, empty ones too, with the chain's pending order (entry i: the slot
// whose effect, and running object, slot i now holds). retarget(new, old)
// is called for every slot whose content moved, in the chain's order of
// steps, the moved effect's last.
template <typename Retarget>
void MoveChainRecords(EffectSlot** chain, int16_t* order, int32_t from, int32_t to, Retarget retarget)
{
    if (to > from + 1) {
        std::rotate(chain + from, chain + from + 1, chain + to);
        std::rotate(order + from, order + from + 1, order + to);
        for (int32_t i = from; i <= to - 2; ++i)
            retarget(i, i + 1);
        retarget(to - 1, from);
    } else if (to < from) {
        std::rotate(chain + to, chain + from, chain + from + 1);
        std::rotate(order + to, order + from, order + from + 1);
        for (int32_t i = from; i >= to + 1; --i)
            retarget(i, i - 1);
        retarget(to, from);
    }
}

bool SameEffects(const Group& a, const Group& b)
{
    for (int32_t i = 0; i < Group::InsertSlotCount; ++i)
        if (EffectSlot::ClassIdOf(a.insertFx[i]) != EffectSlot::ClassIdOf(b.insertFx[i]))
            return false;
    return true;
}

template <typename Visit>
void ForEachEffectTarget(Group& group, Visit visit)
{
    auto targetsOf = [&](auto* record, int32_t key) {
        if (record == nullptr)
            return;
        if (!HasTarget(record->targets, record->targetCount))
            return;
        const int32_t count = std::clamp(record->targetCount, 0, ModTargetCount);
        for (int32_t k = 0; k < count; ++k)
            visit(record->targets[k], key * 65536 + k);
    };
    for (int32_t m = 0; m < Group::IntModCount; ++m)
        if (group.intMods[m] != nullptr && group.intMods[m]->kind != IntModFree)
            targetsOf(group.intMods[m], m);
    for (int32_t m = 0; m < Group::ExtModCount; ++m)
        if (group.extMods[m] != nullptr && group.extMods[m]->active != 0 && group.extMods[m]->source != 0)
            targetsOf(group.extMods[m], ExternalKeyBase + m);
}

// Takes the effect out of slot `slot` of the instrument's insert chain or
// its send chain, with the automation bound to it, and rebuilds that chain.
void RemoveInstrumentChainEffect(Engine& engine, int32_t address, int32_t slot, bool insert)
{
    std::lock_guard<std::recursive_mutex> rebuilding(engine.rebuildMutex);
    // A removed effect is a change to save, as every other edit of a chain.
    Instrument* instrument = engine.MarkModified(address);
    if (instrument == nullptr || !IsChainSlot(slot))
        return;
    const int32_t rackSlot = address / InstrumentRack::ProgramCount;
    {
        EngineLockGuard guard(engine.lock);
        DeleteEffectSlot(insert ? instrument->insertEffects : instrument->sendEffects, slot);
        instrument->PruneAutomation();
        engine.RebuildAutomationLookup(rackSlot, false);
    }
    if (insert)
        instrument->RebuildInsertEffects(false);
    else
        instrument->RebuildSendEffects(false);
}

} // namespace

void Engine::AddGroupInsertEffect(int32_t address, int32_t, int32_t slot, int32_t type, int32_t filterType)
{
    // Edits here hold the load lock from their start: a load on another
    // thread (a script's, on the worker) may free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    Instrument* instrument = MarkModified(address);
    if (instrument == nullptr || !IsChainSlot(slot))
        return;
    for (Group* g : instrument->groups) {
        if (g->selectedForEdit == 0 || HoldsEffect(g->insertFx[slot]))
            continue;
        if (type == EffectSurroundPanner && HoldsPanner(g->insertFx))
            continue;
        int32_t channels;
        {
            PreparedSlot prepared(g->insertFx[slot], lock);
            if (prepared.get() == nullptr)
                continue;
            channels = g->GetOutputChannelCount();
            SetEffect(*prepared.get(), type, filterType);
        }
        g->RebuildDspObjects(true);
        EngineLockGuard guard(lock);
        if (g->GetOutputChannelCount() != channels)
            g->ResetChannelRouting();
    }
    SyncSurroundPannerChannels(address);
}

void Engine::SetInstrumentInsertEffect(int32_t address, int32_t slot, int32_t type, int32_t filterType)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    Instrument* instrument = MarkModified(address);
    if (instrument == nullptr || !IsChainSlot(slot))
        return;
    if (type == EffectSurroundPanner && HoldsPanner(instrument->insertEffects))
        return;
    {
        PreparedSlot prepared(instrument->insertEffects[slot], lock);
        if (prepared.get() == nullptr)
            return;
        SetEffect(*prepared.get(), type, filterType);
        // Only the send-capable effects mix with the dry signal in an insert
        // chain.
        if (!IsSendEffectType(type))
            prepared.get()->outLevelDry = 0.0f;
    }
    SyncSurroundPannerChannels(address);
    instrument->RebuildInsertEffects(false);
}

void Engine::SetSendEffect(int32_t address, int32_t slot, int32_t type)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (!IsSendEffectType(type))
        return;
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    Instrument* instrument = MarkModified(address);
    if (instrument == nullptr || !IsChainSlot(slot))
        return;
    {
        PreparedSlot prepared(instrument->sendEffects[slot], lock);
        if (prepared.get() == nullptr)
            return;
        SetEffect(*prepared.get(), type, 0);
        prepared.get()->outLevelDry = 0.0f;
    }
    instrument->RebuildSendEffects(false);
}

void Engine::SetOutputInsertEffect(int32_t channel, int32_t slot, int32_t type, int32_t filterType)
{
    if (type == EffectSurroundPanner)
        return;
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    EngineOutputChannel* output = rack.GetOutput(channel);
    if (output == nullptr || slot < 0 || slot >= EngineOutputChannel::InsertCount || output->numChannels <= 0)
        return;
    {
        EngineLockGuard guard(lock);
        output->effects[slot].SetDefaults();
        SetEffect(output->effects[slot], type, filterType);
    }
    rack.SyncOutputs(false, false);
}

void Engine::ClearOutputInsertEffect(int32_t channel, int32_t slot)
{
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    EngineOutputChannel* output = rack.GetOutput(channel);
    if (output == nullptr || slot < 0 || slot >= EngineOutputChannel::InsertCount || output->numChannels <= 0)
        return;
    {
        EngineLockGuard guard(lock);
        output->effects[slot].SetDefaults();
    }
    rack.SyncOutputs(false, false);
}

void Engine::RemoveGroupInsertEffect(int32_t address, int32_t g, int32_t slot)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    Instrument* instrument = MarkModified(address);
    const Group* given = instrument != nullptr ? instrument->GetGroup(g) : nullptr;
    if (given == nullptr || !IsChainSlot(slot) || !HoldsEffect(given->insertFx[slot]))
        return;
    const int32_t reference = EffectSlot::ClassIdOf(given->insertFx[slot]);
    const int32_t rackSlot = address / InstrumentRack::ProgramCount;
    for (Group* group : instrument->groups) {
        if (group->selectedForEdit == 0)
            continue;
        if (group != given && EffectSlot::ClassIdOf(group->insertFx[slot]) != reference)
            continue;
        int32_t channels;
        {
            EngineLockGuard guard(lock);
            channels = group->GetOutputChannelCount();
            DeleteEffectSlot(group->insertFx, slot);
            group->PruneAutomation();
            // The lookup must not keep the automation objects that went.
            RebuildAutomationLookup(rackSlot, false);
        }
        group->RebuildDspObjects(true);
        EngineLockGuard guard(lock);
        if (group->GetOutputChannelCount() != channels)
            group->ResetChannelRouting();
    }
    RebuildAutomationLookup(rackSlot, true);
}

void Engine::RemoveInstrumentInsertEffect(int32_t address, int32_t slot)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    RemoveInstrumentChainEffect(*this, address, slot, true);
}

void Engine::RemoveSendEffect(int32_t address, int32_t slot)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    RemoveInstrumentChainEffect(*this, address, slot, false);
}

void Engine::MoveInstrumentInsertEffect(int32_t address, int32_t from, int32_t to)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    MarkModified(address);
    Instrument* instrument = InstrumentHandle(*this, address).instrument;
    if (instrument == nullptr || !IsChainSlot(from) || to < 0 || to > ChainSlots ||
        !HoldsEffect(instrument->insertEffects[from]))
        return;
    EngineLockGuard guard(lock);
    instrument->reorderRequest = true;
    for (int16_t i = 0; i < ChainSlots; ++i)
        instrument->insertOrder[i] = i;
    std::vector<const AutObj*> changed;
    MoveChainRecords(instrument->insertEffects, instrument->insertOrder, from, to, [&](int32_t now, int32_t was) {
        RetargetAutomation(address, -1, now, was, changed);
    });
    // Only re-orders the running objects, here under the lock.
    instrument->RebuildInsertEffects(false);
}

void Engine::MoveGroupInsertEffect(int32_t address, int32_t g, int32_t from, int32_t to)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    MarkModified(address);
    Instrument* instrument = InstrumentHandle(*this, address).instrument;
    Group* given = instrument != nullptr ? instrument->GetGroup(g) : nullptr;
    if (given == nullptr || !IsChainSlot(from) || to < 0 || to > ChainSlots)
        return;
    // Every selected group moves along when their chains hold the same
    // effects; otherwise the given group alone.
    bool alike = true;
    for (const Group* other : instrument->groups)
        if (other != given && other->selectedForEdit != 0 && !SameEffects(*other, *given)) {
            alike = false;
            break;
        }
    EngineLockGuard guard(lock);
    for (int32_t index = 0; index < instrument->GetGroupCount(); ++index) {
        Group* group = instrument->groups[size_t(index)];
        if (group->selectedForEdit == 0 || (!alike && group != given) || !HoldsEffect(group->insertFx[from]))
            continue;
        group->reorderRequest = 1;
        for (int16_t i = 0; i < Group::InsertSlotCount; ++i)
            group->insertOrder[i] = i;
        std::vector<int32_t> targets;
        std::vector<const AutObj*> objects;
        MoveChainRecords(group->insertFx, group->insertOrder, from, to, [&](int32_t now, int32_t was) {
            RetargetModulation(address, index, now, was, targets);
            RetargetAutomation(address, index, now, was, objects);
        });
        // Only re-orders the running objects and the voices' copies, here
        // under the lock.
        group->RebuildDspObjects(true);
    }
}

void Engine::RetargetModulation(int32_t address, int32_t g, int32_t newSlot, int32_t oldSlot,
                                std::vector<int32_t>& changed)
{
    Group* group = GroupHandle(*this, address, g).group;
    if (group == nullptr)
        return;
    EngineLockGuard guard(lock);
    ForEachEffectTarget(*group, [&](ModTarget& target, int32_t key) {
        if (!IsInsertEffectTarget(target.target) || target.targetObjIdx != oldSlot ||
            std::find(changed.begin(), changed.end(), key) != changed.end())
            return;
        target.targetObjIdx = int16_t(newSlot);
        changed.push_back(key);
    });
}

void Engine::RetargetAutomation(int32_t address, int32_t g, int32_t newSlot, int32_t oldSlot,
                                std::vector<const AutObj*>& changed)
{
    Instrument* instrument = InstrumentHandle(*this, address).instrument;
    if (instrument == nullptr)
        return;
    auto retarget = [&](AutObj& object) {
        if (!IsEffectAutomationTag(object.parTag) || object.objIdx != oldSlot ||
            std::find(changed.begin(), changed.end(), &object) != changed.end())
            return;
        object.objIdx = newSlot;
        changed.push_back(&object);
    };
    EngineLockGuard guard(lock);
    // The instrument's list holds its own objects (negative group) and may
    // hold objects of a group: only those of the chain that moves follow.
    for (uint32_t i = 0; i < instrument->automation.GetCount(); ++i) {
        AutObj& object = *instrument->automation.GetElement(i);
        if (g < 0 ? object.groupIdx < 0 : object.groupIdx == g)
            retarget(object);
    }
    if (g < 0)
        return;
    if (Group* group = instrument->GetGroup(g))
        for (uint32_t i = 0; i < group->automation.GetCount(); ++i)
            retarget(*group->automation.GetElement(i));
}
