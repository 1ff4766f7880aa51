/*
 * Keeps one output channel's settings beside the insert modules that run them; effects[i]
 * describes the module in modules[i]. A move hands both over together, so record and running
 * object stay paired. A sync brings the modules in line with the records and then stores the
 * chain's latency for the audio thread.
 */
#include "engine/model/EngineOutputChannel.h"

#include "engine/core/EffectChains.h"
#include "engine/model/EngineServices.h"

#include <atomic>

EngineOutputChannel::EngineOutputChannel() { Reset(); }

void EngineOutputChannel::Reset()
{
    version = CurrentVersion;
    volume = 1.0f;
    secondLevel = 1.0f;
    numChannels = 0;
    auxIdx = -1;
    latency = 0;
    for (EffectSlot& slot : effects)
        slot.SetDefaults();
}

void EngineOutputChannel::MoveFrom(EngineOutputChannel& other)
{
    // A self-move would clear the very slots it is about to read and lose the insert objects.
    if (&other == this)
        return;
    numChannels = other.numChannels;
    auxIdx = other.auxIdx;
    name = other.name;
    volume = other.volume;
    secondLevel = other.secondLevel;
    for (int i = 0; i < InsertCount; ++i) {
        effects[i].CopyFrom(other.effects[i]);
        // The value copy keeps this record's compensation flag; a move
        // takes the other's.
        effects[i].irc.bypassLatencyCompensation = other.effects[i].irc.bypassLatencyCompensation;
        effects[i].irc.irFileForSave = other.effects[i].irc.irFileForSave;
        other.effects[i].irc.irFile.Clear();
        other.effects[i].irc.irFileForSave.Clear();
        DspSlot& to = modules[i];
        DspSlot& from = other.modules[i];
        // The object held here is released before its pointer is overwritten. Emptying the source
        // slot afterwards leaves the moved object with one owner.
        to.Clear();
        to.object = from.object;
        to.size = from.size;
        to.inUse = from.inUse;
        from.object = nullptr;
        from.size = 0;
        from.inUse = false;
    }
    latency = other.latency;
    version = other.version;
}

void EngineOutputChannel::SyncInsertEffects(EngineServices& engine, bool, bool rebuildAll, bool forceApply)
{
    EffectSlot* records[InsertCount];
    for (int i = 0; i < InsertCount; ++i)
        records[i] = &effects[i];
    EffectChainProfile profile;
    profile.recordsAlwaysExist = true;
    profile.rebuildAll = rebuildAll;
    profile.channels = numChannels;
    const int32_t chainLatency = RebuildEffectChain(engine, records, modules, InsertCount, profile, forceApply);
    // The audio thread reads the latency while it meters and mixes the
    // output, without the engine lock.
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.GetEngineLock());
    // The relaxed store keeps the number whole but orders no other memory, so a reader must not
    // conclude from it that other changes are visible.
    std::atomic_ref<int32_t>(latency).store(chainLatency, std::memory_order_relaxed);
}
