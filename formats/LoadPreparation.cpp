// The two operations around every patch read: the mixer state a new patch
// must not inherit is reset before it, and the derived data of the loaded
// instruments (key maps, the default key switch, the editor's wallpaper and
// library icon) is made after it.
#include "engine/core/EditorCall.h"
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "VantrelUI/base/Preferences.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

// The library's icon: the "Info/InstIcon.tga" member of the library's
// information container, else the plain file in the library's "Info" folder;
// empty for instruments of no library.
Path LibraryIconPath(int32_t libraryId)
{
    if (libraryId == 0)
        return Path();
    Path folder = GetContentFolder(libraryId);
    if (folder.IsEmpty())
        return Path();
    Path plain = folder;
    plain.Append(Path::ConstructFromText(String("Info"), true));
    plain.Append(Path::ConstructFromText(String("InstIcon.tga"), false));
    return plain;
}

// The instruments of the slot's used programs, or of one program only.
std::vector<Instrument*> SlotInstruments(InstrumentRack& rack, int32_t slot, int32_t program)
{
    std::vector<Instrument*> list;
    InstrumentSlot* rackSlot = rack.GetSlot(slot);
    for (int16_t used : rackSlot->usedPrograms)
        if (program < 0 || used == program)
            if (Instrument* instrument = rackSlot->GetInstrument(used))
                list.push_back(instrument);
    return list;
}

} // namespace

int32_t Engine::PrepareSlotsForLoad(int32_t address)
{
    int32_t first = address < 0 ? 0 : address / InstrumentRack::ProgramCount;
    int32_t last = address < 0 ? InstrumentRack::SlotCount - 1 : first;
    // The flags of every slot change, and the blocks read them.
    lock.Enter();
    for (int32_t s = first; s <= last && s < InstrumentRack::SlotCount; ++s) {
        for (float& level : rack.auxSendLevel[s])
            level = 0.0f;
        rack.slotFlags[s] &= ~uint32_t(SlotMuted);
        rack.UpdateMuteStates();
    }
    lock.Leave();
    if (GetPreferences().unwindAutomationIDs.load()) {
        hostParametersInUse = 0;
        for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
            for (const Instrument* instrument : SlotInstruments(rack, s, -1))
                hostParametersInUse = std::max(hostParametersInUse, instrument->GetHostParameterEnd());
    }
    return 0;
}

int32_t Engine::FinishLoadedInstruments(int32_t address, bool bank)
{
    UpdateActiveModulesFlag();
    // The voice limits the rack now holds size the pool. The load holds the
    // engine or its slot suspended; the other slots may sound, so the engine
    // lock guards the change instead of a suspension.
    UpdateVoicePoolSize(false);
    int32_t first = address < 0 ? 0 : address / InstrumentRack::ProgramCount;
    int32_t last = address < 0 ? InstrumentRack::SlotCount - 1 : first;
    for (int32_t s = first; s <= last && s < InstrumentRack::SlotCount; ++s) {
        InstrumentSlot* slot = rack.GetSlot(s);
        for (int16_t program : std::vector<int16_t>(slot->usedPrograms)) {
            // An instrument load completes the loaded instrument only.
            if (address >= 0 && !bank && program != address % InstrumentRack::ProgramCount)
                continue;
            Instrument* instrument = slot->GetInstrument(program);
            if (instrument == nullptr)
                continue;
            instrument->GetDefaultKeySwitch();
            // The load may run on the worker while the editor is let go.
            if (bank)
                continue;
            EditorCall editor(*this);
            if (GuiServices* gui = editor.Get()) {
                gui->LoadSlotWallpaper(s, instrument->wallpaperFile);
                gui->LoadSlotIcon(s, LibraryIconPath(instrument->libraryID));
            }
        }
    }
    // The loaded instruments' host automation follows the numbers in use,
    // so that it does not take over the others'.
    if (address >= 0 && first < InstrumentRack::SlotCount && GetPreferences().unwindAutomationIDs.load()) {
        std::vector<Instrument*> loaded = SlotInstruments(rack, first, bank ? -1 : address % InstrumentRack::ProgramCount);
        int32_t lowest = std::numeric_limits<int32_t>::max();
        for (const Instrument* instrument : loaded)
            lowest = std::min(lowest, instrument->GetHostParameterStart());
        hostParametersInUse -= lowest;
        if (hostParametersInUse > 0)
            for (Instrument* instrument : loaded)
                instrument->ShiftHostParameters(hostParametersInUse);
    }
    // The multi's scripts, then the loaded instruments' maps and scripts,
    // each started with the persistent values the patch carried.
    if (address < 0)
        RecompileMultiScripts();
    if (bank)
        RebuildZoneMaps(first, true);
    else
        RebuildZoneMaps(address, false);
    RebuildAutomationLookup(address < 0 ? -1 : first, true);
    // Soft take-over starts again from the values just loaded.
    ResetAutomationState(address, bank);
    // What was loaded is the base of a fresh undo history.
    if (address < 0)
        ResetUndoHistory(-1);
    else if (first < InstrumentRack::SlotCount)
        for (int16_t program : std::vector<int16_t>(rack.GetSlot(first)->usedPrograms))
            if (bank || program == address % InstrumentRack::ProgramCount)
                ResetUndoHistory(first * InstrumentRack::ProgramCount + program);
    return 0;
}
