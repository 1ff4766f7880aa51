/*
 * Holds one output channel's levels and insert effect records, and has the running modules rebuilt
 * from those records. Reset restores the defaults; SyncInsertEffects hands records and modules to
 * RebuildEffectChain and stores the latency that comes back.
 */
#include "engine/EngineOutputChannel.h"

#include "engine/EffectChains.h"
#include "engine/EngineServices.h"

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

void EngineOutputChannel::SyncInsertEffects(EngineServices& engine, bool, bool rebuildAll, bool forceApply)
{
    EffectSlot* records[InsertCount];
    for (int i = 0; i < InsertCount; ++i)
        records[i] = &effects[i];
    EffectChainProfile profile;
    profile.recordsAlwaysExist = true;
    profile.rebuildAll = rebuildAll;
    profile.channels = numChannels;
    // The chain is rebuilt before this method takes the engine lock, which then covers only the
    // store.
    const int32_t chainLatency = RebuildEffectChain(engine, records, modules, InsertCount, profile, forceApply);
    // The audio thread reads the latency while it meters the output.
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.GetEngineLock());
    latency = chainLatency;
}
