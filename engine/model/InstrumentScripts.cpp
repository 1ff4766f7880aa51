/*
 * Sets up an instrument's script slots and keeps each script's per-group table as long as the
 * group list. Preparing a slot creates its script on demand, clears it, binds it to the engine's
 * script host and then syncs the tables. Binding alone leaves the compiled program and the tables
 * as they are.
 */
#include "engine/model/Instrument.h"

#include "engine/model/EngineServices.h"
#include "engine/kernels/ModelAllocation.h"

#include <utility>
#include <vector>

bool Instrument::PrepareScript(int32_t i)
{
    if (i < 0 || i >= ScriptSlotCount)
        return false;
    if (scripts[i] == nullptr)
        scripts[i] = NewModelObject<Script>();
    if (scripts[i] == nullptr)
        return false;
    scripts[i]->ClearProgram();
    scripts[i]->strings = &scriptStrings;
    scripts[i]->Bind(engine != nullptr ? engine->GetScriptHost() : nullptr, address, i);
    SyncScriptGroupTables();
    return true;
}

// Works in three steps so that the processing lock covers pointer swaps only: new tables are
// allocated before it and the old ones freed after it. With no groups the scripts are given a null
// table.
void Instrument::SyncScriptGroupTables()
{
    int32_t n = GetGroupCount();
    struct Swap {
        Script* script;
        int16_t* table;
    };
    std::vector<Swap> swaps;
    for (Script* script : scripts) {
        if (script == nullptr || script->GetGroupTableCount() == n)
            continue;
        int16_t* table = nullptr;
        if (n > 0) {
            table = static_cast<int16_t*>(ModelHeap->Allocate(int32_t(sizeof(int16_t)) * n));
            // Without memory the script keeps its table until the next sync.
            if (table == nullptr)
                continue;
        }
        swaps.push_back({script, table});
    }
    if (swaps.empty())
        return;
    {
        OV::GP::CriticalSection* processing = engine != nullptr ? &engine->GetProcessingLock() : nullptr;
        if (processing != nullptr)
            processing->Enter();
        // The entry now holds the table the script gave up, which the last loop frees.
        for (Swap& swap : swaps)
            swap.table = swap.script->SwapGroupTable(swap.table, n);
        if (processing != nullptr)
            processing->Leave();
    }
    for (Swap& swap : swaps)
        ModelHeap->Free(swap.table);
}

void Instrument::BindScripts(bool keepSources)
{
    for (int i = 0; i < ScriptSlotCount; ++i) {
        if (scripts[i] == nullptr)
            continue;
        if (!keepSources)
            scriptSlots[i].Reset();
        scripts[i]->Bind(engine != nullptr ? engine->GetScriptHost() : nullptr, address, i);
    }
}
