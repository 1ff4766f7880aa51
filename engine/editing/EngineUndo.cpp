// The engine's side of the undo history: the snapshots of its instruments
// go into the module's history and come back from it through the patch-file
// layer.
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/PatchFileServices.h"
#include "engine/core/UndoHistory.h"
#include "gp/src/Files/FileSystemFunctions.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

bool HistoryAddress(int32_t address) { return address >= 0 && address < UndoHistory::AddressLimit; }

// Written whole or not at all: a failed write leaves no file to record.
bool WriteSnapshot(Engine& engine, int32_t address, const Path& file)
{
    PatchFileServices* files = GetPatchFileServices();
    if (files == nullptr || file.IsEmpty())
        return false;
    if (files->WriteInstrumentSnapshot(engine, address, file))
        return true;
    DeleteFileAtPath(file);
    return false;
}

// What a restore keeps of the instrument it replaces: the editor's state,
// not the edit's.
struct KeptSettings {
    String name;
    bool editorOpen[5] = {};
    int16_t midiChannel = 0;
};

KeptSettings Keep(const Instrument& instrument, int16_t midiChannel)
{
    KeptSettings kept;
    kept.name = instrument.name;
    kept.editorOpen[0] = instrument.editorOpenMap;
    kept.editorOpen[1] = instrument.editorOpenSample;
    kept.editorOpen[2] = instrument.editorOpenGroup;
    kept.editorOpen[3] = instrument.editorOpenScript;
    kept.editorOpen[4] = instrument.editorOpenProp;
    kept.midiChannel = midiChannel;
    return kept;
}

void PutBack(const KeptSettings& kept, Instrument& instrument)
{
    instrument.name = kept.name;
    instrument.editorOpenMap = kept.editorOpen[0];
    instrument.editorOpenSample = kept.editorOpen[1];
    instrument.editorOpenGroup = kept.editorOpen[2];
    instrument.editorOpenScript = kept.editorOpen[3];
    instrument.editorOpenProp = kept.editorOpen[4];
}

} // namespace

void Engine::RemoveUndoSteps(int32_t address)
{
    UndoHistory& history = GetUndoHistory();
    std::lock_guard<std::recursive_mutex> guard(history.Mutex());
    if (!history.IsRestoring(undoOwner, address))
        std::erase_if(undoHistoriesWaiting, [address](int32_t at) { return address < 0 || at == address; });
    history.RemoveSlotSteps(undoOwner, address);
}

void Engine::SwapUndoSteps(int32_t a, int32_t b)
{
    UndoHistory& history = GetUndoHistory();
    std::lock_guard<std::recursive_mutex> guard(history.Mutex());
    for (int32_t& at : undoHistoriesWaiting)
        at = at == a ? b : at == b ? a : at;
    history.SwapAddresses(undoOwner, a, b);
}

void Engine::RecordUndoStep(int32_t address, int32_t action, int32_t detail1, int32_t detail2)
{
    // The snapshot is written of the instrument of one moment: a load on
    // another thread (a script's, on the worker) may free it meanwhile.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (!HistoryAddress(address) || rack.GetInstrument(address) == nullptr)
        return;
    UndoHistory& history = GetUndoHistory();
    // The snapshot file of this engine is written and taken by one thread
    // at a time.
    std::lock_guard<std::recursive_mutex> guard(history.Mutex());
    // Instruments whose history was never started record nothing.
    if (!history.HasHistory(undoOwner, address) || history.IsRestoring(undoOwner, address))
        return;
    Path snapshot = history.GetTempPatchPath(undoOwner);
    if (!WriteSnapshot(*this, address, snapshot))
        return;
    history.PushStep(undoOwner, snapshot, action, detail1, detail2, address);
    // A step that was not recorded leaves its snapshot behind.
    DeleteFileAtPath(snapshot);
}

void Engine::ResetUndoHistory(int32_t address)
{
    UndoHistory& history = GetUndoHistory();
    std::lock_guard<std::recursive_mutex> guard(history.Mutex());
    // Only the editor's views record steps and ask for undos: before they
    // exist a base would be written for nobody (every instrument of every
    // load of an offline render). The instrument waits for them instead.
    const bool waitForViews = undoWaitsForViews.load();
    auto start = [&](int32_t at) {
        if (!HistoryAddress(at) || rack.GetInstrument(at) == nullptr || history.IsRestoring(undoOwner, at))
            return;
        if (waitForViews) {
            history.RemoveSlotSteps(undoOwner, at);
            if (std::find(undoHistoriesWaiting.begin(), undoHistoriesWaiting.end(), at) == undoHistoriesWaiting.end())
                undoHistoriesWaiting.push_back(at);
            return;
        }
        std::erase(undoHistoriesWaiting, at);
        Path snapshot = history.GetTempPatchPath(undoOwner);
        // Without a base the old history would restore another state.
        if (!WriteSnapshot(*this, at, snapshot)) {
            history.RemoveSlotSteps(undoOwner, at);
            return;
        }
        history.StartHistory(undoOwner, at, snapshot);
        DeleteFileAtPath(snapshot);
    };
    if (address >= 0) {
        start(address);
        return;
    }
    history.RemoveSlotSteps(undoOwner, -1);
    undoHistoriesWaiting.clear();
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        for (int16_t program : rack.GetSlot(s)->usedPrograms)
            start(s * InstrumentRack::ProgramCount + program);
}

void Engine::StartWaitingUndoHistories()
{
    // The instruments are read as a load would leave them: no load runs
    // meanwhile.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    UndoHistory& history = GetUndoHistory();
    std::lock_guard<std::recursive_mutex> guard(history.Mutex());
    undoWaitsForViews.store(false);
    for (int32_t address : std::exchange(undoHistoriesWaiting, {}))
        ResetUndoHistory(address);
}

void Engine::SetPurgeSuspended(bool suspended)
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    samplePool.purgeSuspended = suspended;
    if (!suspended)
        samplePool.PurgeUnused();
}

bool Engine::RestoreUndoStep(int32_t address, int32_t delta)
{
    PatchFileServices* files = GetPatchFileServices();
    if (!HistoryAddress(address) || delta == 0 || files == nullptr)
        return false;
    // The instrument taken here is the one the snapshot replaces and the
    // kept settings go back into.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    UndoHistory& history = GetUndoHistory();
    // The address's history is left alone by the loader's removal of the
    // old instrument and by its restart of the history.
    UndoHistory::RestoreScope scope(history, undoOwner, address);
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return false;
    // The path allocates: taken before the busy flag goes up, a throw here
    // leaves nothing raised.
    Path snapshot = history.GetTempPatchPath(undoOwner);
    if (guiServices != nullptr)
        guiServices->SetBusy(true);
    bool restored = false;
    bool purgeHeld = false;
    // The busy flag, the purges held back and the snapshot file go on every
    // way out, a throw included. The file's removal can throw (its path's
    // text allocates), so it is no scope guard's action and comes last: the
    // flag and the purges allocate nothing and are done before it.
    const auto finish = [&] {
        if (guiServices != nullptr)
            guiServices->SetBusy(false);
        if (purgeHeld) {
            purgeHeld = false;
            SetPurgeSuspended(false);
        }
        DeleteFileAtPath(snapshot);
    };
    try {
        if (history.ReadStep(undoOwner, address, snapshot, delta)) {
            int32_t slot = address / InstrumentRack::ProgramCount;
            KeptSettings kept = Keep(*instrument, rack.midiChannel[slot]);
            // Samples the old instrument lets go stay loaded for the snapshot.
            SetPurgeSuspended(true);
            purgeHeld = true;
            restored = files->LoadInstrumentSnapshot(*this, address, snapshot) == 0;
            if (!restored) {
                // The state before comes back: the load may have removed the
                // instrument before it failed.
                if (history.ReadStep(undoOwner, address, snapshot, -delta))
                    files->LoadInstrumentSnapshot(*this, address, snapshot);
                else
                    history.MovePosition(undoOwner, address, -delta);
            }
            purgeHeld = false;
            SetPurgeSuspended(false);
            if (Instrument* now = rack.GetInstrument(address))
                PutBack(kept, *now);
            {
                // Note dispatch reads the channel on the audio thread.
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
                rack.midiChannel[slot] = kept.midiChannel;
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    // Out of the try: a removal that throws here must not reach the catch,
    // whose second clean-up would lower the flag again.
    finish();
    return restored;
}
