// Removing the selected zones and moving a zone into another group, with
// what follows from a group's membership: its channel count, its output
// routing and the source count of every Surround Panner behind the groups.
// List changes run with the instrument's slot suspended; the panner fields
// that running chains read are written under the engine lock, and the
// chains are rebuilt after it is released.
#include "engine/core/Engine.h"

#include "engine/core/SuspensionScope.h"
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"

#include <mutex>

namespace {

bool IsSurroundPanner(const EffectSlot* slot)
{
    return slot != nullptr && slot->effectType == EffectSurroundPanner;
}

} // namespace

void Engine::RemoveSelectedZones(int32_t address)
{
    // Edits here hold the load lock from their start: a load on another
    // thread (a script's, on the worker) may free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    const int32_t slot = address / InstrumentRack::ProgramCount;
    SuspensionScope suspended(*this, slot);
    // From the last zone to the first, so that the indexes still to be
    // visited stay valid while zones go.
    for (int32_t i = instrument->GetZoneCount() - 1; i >= 0; --i) {
        if (!instrument->zones[i]->selected)
            continue;
        int32_t g = instrument->zones[i]->groupIndex;
        MarkModified(address);
        {
            SuspensionScope removing(*this, slot);
            instrument->RemoveZone(i);
            Group* group = instrument->GetGroup(g);
            if (group != nullptr && group->zoneCount == 0)
                SetGroupChannelCount(address, g, 0, true, false);
        }
    }
    DeselectZones(address);
    RebuildZoneMaps(address, false);
}

int32_t Engine::MoveZoneToGroup(int32_t address, int32_t z, int32_t target)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    Group* t = instrument != nullptr ? instrument->GetGroup(target) : nullptr;
    if (zone == nullptr || t == nullptr)
        return -1;
    int32_t s = zone->groupIndex;
    Group* source = instrument->GetGroup(s);
    int32_t sourceCount = source != nullptr ? source->channelCount : 0;
    if (t->channelCount > 0 && t->channelCount != sourceCount)
        return -1;
    SuspensionScope suspended(*this, address / InstrumentRack::ProgramCount);
    instrument->MoveZoneToGroup(z, target);
    if (t->channelCount == 0)
        SetGroupChannelCount(address, target, sourceCount, false, false);
    if (source != nullptr && source->zoneCount == 0)
        SetGroupChannelCount(address, s, 0, false, false);
    SyncSurroundPannerChannels(address);
    int32_t mode = t->playbackMode.type;
    if ((mode == PlaybackToneMachine || mode == PlaybackTimeMachine) && !instrument->IsGroupAnalysisReady(target))
        instrument->PrepareGroupAnalysis(target);
    else if (mode == PlaybackTimeMachine2 && !instrument->AreGroupSlicesReady(target))
        instrument->PrepareGroupSlices(target, false);
    return 0;
}

void Engine::SyncSurroundPannerChannels(int32_t address)
{
    // The counts are compared and stored while no other rebuild reads them
    // and no parameter write stores them, up to the rebuilds they ask for.
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    // The first known group count is the reference of the instrument's own
    // panners.
    int32_t reference = 0;
    bool groupMismatch = false;
    for (const Group* group : instrument->groups) {
        if (reference == 0)
            reference = group->channelCount;
        for (int i = 0; i < Group::InsertSlotCount && !groupMismatch; ++i) {
            const EffectSlot* slot = group->GetInsertEffect(i);
            groupMismatch = IsSurroundPanner(slot) && slot->surroundPanner.numSrc != group->channelCount;
        }
        if (groupMismatch)
            break;
    }
    bool instrumentMismatch = false;
    for (int i = 0; i < Instrument::EffectSlotCount && !instrumentMismatch; ++i) {
        const EffectSlot* slot = instrument->GetInsertEffect(i);
        instrumentMismatch = IsSurroundPanner(slot) && slot->surroundPanner.numSrc != reference;
    }
    if (groupMismatch) {
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
            for (Group* group : instrument->groups)
                for (int i = 0; i < Group::InsertSlotCount; ++i) {
                    EffectSlot* slot = group->GetInsertEffect(i);
                    if (!IsSurroundPanner(slot))
                        continue;
                    slot->surroundPanner.numSrc = group->channelCount;
                    slot->surroundPanner.sourcesChanged = true;
                }
        }
        for (Group* group : instrument->groups)
            group->RebuildDspObjects(true);
    }
    if (instrumentMismatch) {
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
            for (int i = 0; i < Instrument::EffectSlotCount; ++i) {
                EffectSlot* slot = instrument->GetInsertEffect(i);
                if (!IsSurroundPanner(slot))
                    continue;
                slot->surroundPanner.numSrc = reference;
                slot->surroundPanner.sourcesChanged = true;
            }
        }
        instrument->RebuildInsertEffects(false);
    }
}
