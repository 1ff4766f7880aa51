// The rack operations that load patch files, beside the loader they call:
// the default instrument, loading from the editor and the new multi.
#include "engine/core/EditorBusy.h"
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "engine/core/LoaderAtWork.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "VantrelUI/base/Preferences.h"

#include <mutex>

int32_t Engine::AddDefaultInstrument()
{
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        if (rack.GetSlot(s)->state != SlotEmpty)
            continue;
        lock.Enter();
        for (float& level : rack.auxSendLevel[s])
            level = 0.0f;
        lock.Leave();
        CreateDefaultInstrument(s * InstrumentRack::ProgramCount);
        // Note dispatch and mixing read the slots' flags.
        lock.Enter();
        rack.slotFlags[s] &= ~uint32_t(SlotMuted);
        rack.UpdateMuteStates();
        lock.Leave();
        return s * InstrumentRack::ProgramCount;
    }
    return -1;
}

void Engine::CreateDefaultInstrument(int32_t address)
{
    if (address < 0 || address >= InstrumentRack::AddressLimit)
        return;
    LoaderAtWork loader(*this);
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    int32_t slotIndex = address / InstrumentRack::ProgramCount;
    InstrumentSlot* slot = rack.GetSlot(slotIndex);
    SuspensionScope suspended(*this, slotIndex);
    {
        EditorBusy busyEditor(*this);
        if (GuiServices* gui = GetAttachedGui()) {
            gui->LoadSlotWallpaper(slotIndex, Path());
            gui->LoadSlotIcon(slotIndex, Path());
        }
        Path file = GetPreferences().GetDefaultFolder();
        bool loaded = false;
        if (!file.IsEmpty() && file.Append(Path::ConstructFromText(String("vantrel_def.vqi"), false)) &&
            file.GetKind() == PathKind::FileSystem && PathExists(file))
            loaded = LoadPatchFile(address, file, true, false, false, false, false, nullptr) == 0;
        if (!loaded) {
            // A load that was refused before it began leaves what the
            // address held; the new instrument takes its place all the same.
            rack.RemoveInstrument(address, false);
            rack.AddNewInstrument(address);
            RebuildAutomationLookup(slotIndex, true);
            ResetAutomationState(address, false);
            // The slot's output reshapes every instrument of the slot, which
            // another thread's chain rebuild reshapes too.
            std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
            slot->SetOutput(slot->currentOutput, true);
        }
        slot->SetPatchPath(Path());
        slot->hasBeenSaved = false;
        ResetUndoHistory(address);
        MarkModified(-1);
    }
    PostStatusText("");
    if (Instrument* instrument = rack.GetInstrument(address))
        instrument->volume = GetPreferences().GetDefaultVolumeGain();
}

int32_t Engine::LoadPatch(int32_t address, bool merge, Path file, bool direct)
{
    int32_t result;
    {
        EditorBusy busyEditor(*this);
        result = LoadPatchFile(address, file, direct, false, true, false, merge, nullptr);
    }
    PostStatusText("");
    return result;
}

int32_t Engine::ResetToDefaultMulti()
{
    {
        LoaderAtWork loader(*this);
        std::unique_lock<std::recursive_mutex> loading = LockLoads();
        EditorBusy busyEditor(*this);
        SuspensionScope suspended(*this);
        rack.Reset();
        // The reset drops the instruments without their histories.
        RemoveUndoSteps(-1);
        LoadDefaultMulti(false);
        MarkModified(-1);
        RebuildZoneMaps(-1, false);
    }
    PostStatusText("");
    return 0;
}
