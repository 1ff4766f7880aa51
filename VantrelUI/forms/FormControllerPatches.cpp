// The views' patch commands: loading multis, patches and dropped samples
// into the rack, loading the entries of the library menus, and saving
// instruments, banks and multis with the questions, checks and
// notifications around them. The engine reads and writes the files, and
// reports a save it could not complete.
#include "VantrelUI/forms/FormController.h"

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/base/Preferences.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/UndoHistory.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Screen/CursorScope.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "vgx/src/Menus/PopupMenu.h"

namespace {

constexpr const char* ReplaceMultiQuestion = "Replace Multi (pressing \"No\" will merge in the new instruments)?";
constexpr const char* ReplaceSlotQuestion = "Really replace? (changes will be lost)";
constexpr const char* LoadFailedText = "The patch could not be loaded (unknown error)";
constexpr const char* PageFullText = "no free programs available!";
constexpr const char* MissingLibraryFileText = "File was not found. Please check if your database is up to date";
constexpr const char* VolatileSamplesText =
    "you must save your patch with samples\n(it contains volatile samples from a previous import)";
constexpr const char* LibraryAndVolatileText =
    "could not save patch!\nit uses samples of an installed library (only referred to, never copied)\n"
    "and volatile samples from a previous import (which must be saved with it)\n"
    "remove or replace the imported samples, then save again";

// The save chooser's modes.
constexpr int32_t InstrumentSaveMode = 2;
constexpr int32_t BankSaveMode = 3;
constexpr int32_t MultiSaveMode = 4;

void ShowError(const char* text) { ShowMessageBox(text, MessageIconStop | MessageButtonsOk, 0); }

// Loaded, or deliberately not loaded (the user declined a question on the
// way): neither is reported.
bool LoadSucceeded(int32_t result) { return result == PatchLoaded || result == PatchNotLoaded; }

int16_t SlotAddress(int32_t slot) { return int16_t(slot * InstrumentRack::ProgramCount); }

// Whether the program of the slot (any program for -1) has undo steps.
bool HasEditedProgram(Engine& engine, int32_t slot, int32_t program)
{
    const UndoHistory& history = GetUndoHistory();
    const int32_t first = program < 0 ? 0 : program;
    const int32_t last = program < 0 ? InstrumentRack::ProgramCount - 1 : program;
    for (int32_t p = first; p <= last; ++p)
        if (history.HasSteps(engine.GetUndoOwner(), slot * InstrumentRack::ProgramCount + p))
            return true;
    return false;
}

// The program a whole-slot command means: the only instrument of a slot
// that holds one (wherever it sits), else program 0.
int32_t WholeSlotProgram(const InstrumentSlot& slot)
{
    return slot.state == SlotSingleProgram && !slot.usedPrograms.empty() ? slot.usedPrograms.front() : 0;
}

bool IsAbsoluteFile(const Path& path) { return path.GetKind() == PathKind::FileSystem && path.IsAbsolute(); }

// While a slot the user set up is emptied and loaded again, the engine
// leaves the slot's MIDI channel alone: the load would otherwise give it
// the lowest channel no other slot uses. Lowered as soon as the load is
// over, and however the operation ends.
class SlotChannelKeeper {
public:
    SlotChannelKeeper() = default;
    ~SlotChannelKeeper() { Release(); }
    SlotChannelKeeper(const SlotChannelKeeper&) = delete;
    SlotChannelKeeper& operator=(const SlotChannelKeeper&) = delete;

    void Keep(Engine& engine)
    {
        engine_ = &engine;
        engine.midiChannelsLocked = true;
    }
    void Release()
    {
        if (engine_ != nullptr)
            engine_->midiChannelsLocked = false;
        engine_ = nullptr;
    }

private:
    Engine* engine_ = nullptr;
};

} // namespace

bool FormController::LoadMulti(const Path& path)
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return false;
    const int answer = ShowMessageBox(ReplaceMultiQuestion, MessageIconQuestion | MessageButtonsYesNoCancel, 0);
    // Closing the box counts as Cancel.
    if (answer != MessageAnswerYes && answer != MessageAnswerNo)
        return false;
    if (!LoadSucceeded(engine->LoadPatch(-1, answer == MessageAnswerNo, path, false))) {
        ShowError(LoadFailedText);
        return false;
    }
    PostNotification(&MultiAddress, true);
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        if (engine->rack.GetSlot(s)->state == SlotEmpty)
            continue;
        const int16_t address = SlotAddress(s);
        context_->PostNotification(&address, nullptr);
    }
    return true;
}

bool FormController::ConfirmReplace(int32_t slot, int32_t program)
{
    Engine* engine = GetEngine();
    if (engine == nullptr || slot < 0 || slot >= InstrumentRack::SlotCount || program >= InstrumentRack::ProgramCount)
        return true;
    return !HasEditedProgram(*engine, slot, program) ||
           ShowMessageBox(ReplaceSlotQuestion, MessageIconQuestion | MessageButtonsYesNo, 1) == MessageAnswerYes;
}

bool FormController::LoadPatchIntoSlot(const std::vector<Path>& paths, int32_t slot)
{
    Engine* engine = GetEngine();
    // -1 is the only slot number below the rack that means something.
    if (engine == nullptr || slot < -1 || slot >= InstrumentRack::SlotCount || paths.empty())
        return false;

    int32_t target = slot;
    bool compact = true;
    bool replaced = false;
    SlotChannelKeeper channel;
    if (slot >= 0) {
        if (!ConfirmReplace(slot, -1))
            return false;
        InstrumentSlot* occupied = engine->rack.GetSlot(slot);
        if (occupied->state != SlotEmpty) {
            compact = occupied->smallRackUnit;
            replaced = true;
            channel.Keep(*engine);
            engine->UnloadSlot(slot);
        }
    }
    if (!replaced) {
        // A new slot looks like the one above it on the page: the slot
        // before the page's first empty one (the page's last slot when none
        // is empty; none above the first slot of the page).
        const int32_t page =
            engine->rackPage >= 0 && engine->rackPage < InstrumentRack::PageCount ? engine->rackPage : 0;
        const int32_t first = page * InstrumentRack::PageSize;
        int32_t empty = -1;
        for (int32_t s = first; s < first + InstrumentRack::PageSize && empty < 0; ++s)
            if (engine->rack.GetSlot(s)->state == SlotEmpty)
                empty = s;
        if (slot < 0) {
            if (empty < 0) {
                ShowError(PageFullText);
                return false;
            }
            target = empty;
        }
        const int32_t above = empty < 0 ? first + InstrumentRack::PageSize - 1 : empty - 1;
        compact = above >= first && engine->rack.GetSlot(above)->smallRackUnit;
    }

    const int32_t address = target * InstrumentRack::ProgramCount;
    const Path& file = paths.front();
    int32_t result;
    if (file.GetKind() != PathKind::ConverterLocation && GetAudioFileType(file, true)) {
        result = engine->CreateInstrumentFromSamples(address, paths);
    } else {
        Path source = file;
        ConverterLocation location;
        if (source.GetKind() != PathKind::ConverterLocation && source.QueryConverterLocation(location))
            source.SetConverterLocation(location);
        result = engine->LoadPatch(address, false, source, false);
    }
    channel.Release();
    if (!LoadSucceeded(result)) {
        ShowError(LoadFailedText);
        return false;
    }

    // A bank comes in with its program table closed; a slot that holds one
    // instrument keeps the flag as the load left it.
    InstrumentSlot* loaded = engine->rack.GetSlot(target);
    if (loaded->state == SlotMultiProgram)
        loaded->tableOpen = false;
    loaded->smallRackUnit = compact;
    PostNotification(&MultiAddress, true);
    const int16_t posted = SlotAddress(target);
    PostNotification(&posted, false);
    return true;
}

void FormController::LoadFromLibraryMenu(OV::VGX::PopupMenu* menu, const std::vector<Path>& paths, int32_t address)
{
    Engine* engine = GetEngine();
    OV::VGX::PopupMenu* chosen = menu != nullptr ? menu->FindSelectionMenu() : nullptr;
    if (engine == nullptr || chosen == nullptr)
        return;
    const OV::VGX::PopupMenuItem* item = chosen->GetItem(chosen->GetSelectedIndex());
    if (item == nullptr || item->id < 0 || std::size_t(item->id) >= paths.size())
        return;
    const Path& file = paths[std::size_t(item->id)];
    if (!PathExists(file)) {
        ShowError(MissingLibraryFileText);
        return;
    }
    if (address == -1)
        address = GetEditAddress();
    // The target comes from the view: one outside the rack's instrument
    // addresses (-1 lets the rack place the patch) loads nothing, also not
    // a multi, whose notification would name another instrument.
    if (address < -1 || address >= InstrumentRack::AddressLimit)
        return;
    const int32_t result = engine->LoadPatch(address, false, file, false);
    if (result == PatchLoaded) {
        const int16_t loaded = int16_t(address);
        BroadcastNotification(&loaded, true);
        BroadcastNotification(&MultiAddress, true);
    } else if (result != PatchNotLoaded) {
        ShowError(LoadFailedText);
    }
}

void FormController::SavePatch(int32_t slot, int32_t program)
{
    Engine* engine = GetEngine();
    // A program past the slot's would name an instrument of the next slot.
    if (engine == nullptr || slot < 0 || slot >= InstrumentRack::SlotCount || program < -1 ||
        program >= InstrumentRack::ProgramCount)
        return;
    InstrumentSlot* saved = engine->rack.GetSlot(slot);
    const bool bank = saved->state == SlotMultiProgram;
    const bool volatileSamples = !bank && engine->HasVolatileSamples(slot, false) != 0;
    const int32_t address = slot * InstrumentRack::ProgramCount + (program >= 0 ? program : WholeSlotProgram(*saved));
    Path file;
    if (engine->rack.GetInstrument(address) != nullptr)
        file = engine->GetInstrumentFilePath(address, true);

    // Where and as it was saved last: the same sample folder, save mode and
    // choice of absolute sample paths; but what plays samples of an
    // installed library is saved as a patch only, those samples are never
    // copied. Imported samples never saved take the way through
    // SavePatchAs, which refuses them beside library samples. The engine
    // reports a failure.
    if (!volatileSamples && saved->hasBeenSaved && !bank && IsAbsoluteFile(file)) {
        const bool patchOnly = engine->RequiresPatchOnlySave(slot, false);
        engine->SavePatch(slot, file, saved->origSubDir, patchOnly ? SavePatchOnly : saved->origSaveMode,
                          saved->origAbsolutePaths, saved->state == SlotSingleProgram ? -1 : program);
        return;
    }
    // The instrument in the editor is what the user works on, but only
    // when it belongs to this slot: another slot's instrument is not what
    // this slot's command saves.
    const int32_t edited = engine->rack.editedAddress;
    if (edited >= 0 && edited / InstrumentRack::ProgramCount == slot && engine->rack.GetInstrument(edited) != nullptr)
        SavePatchAs(edited, true);
    else
        SavePatchAs(slot, false);
}

void FormController::SavePatchAs(int32_t x, bool isAddress)
{
    Engine* engine = GetEngine();
    if (engine == nullptr || x >= (isAddress ? InstrumentRack::AddressLimit : InstrumentRack::SlotCount))
        return;
    if (x < 0) {
        x = -1;
        isAddress = false;
    }
    int32_t slot = isAddress ? x / InstrumentRack::ProgramCount : x;
    if (isAddress && engine->rack.GetSlot(slot)->state == SlotSingleProgram) {
        x = slot;
        isAddress = false;
    }
    const bool volatileSamples = engine->HasVolatileSamples(x, isAddress) != 0;
    const bool multi = slot < 0;
    const bool bank = !multi && !isAddress && engine->rack.GetSlot(slot)->state == SlotMultiProgram;
    // Samples of an installed library are never written out: what refers to
    // them may only be saved as a patch, whatever else would ask for more.
    // Imported samples that were never saved exist nowhere else, so with
    // those too no save keeps everything: nothing is saved.
    const bool patchOnly = engine->RequiresPatchOnlySave(x, isAddress);
    if (patchOnly && engine->HasVolatileSamplesOutsideLibraries(x, isAddress)) {
        ShowError(LibraryAndVolatileText);
        return;
    }

    FileDialogRequest request(multi ? MultiSaveMode : bank ? BankSaveMode : InstrumentSaveMode);
    request.owner = GetOwnerWindow();
    request.ApplySavePreferences();
    if (volatileSamples) {
        request.keepPreferences = true;
        request.noPatchOnly = true;
        if (request.saveMode == SavePatchOnly)
            request.saveMode = SavePatchAndSamples;
        if (GetPreferences().saveDlgMode == SavePatchOnly)
            ShowMessageBox(VolatileSamplesText, MessageIconInformation | MessageButtonsOk, 0);
    }

    Path current;
    if (multi) {
        current = engine->GetMultiFilePath(true);
    } else if (bank) {
        current = engine->GetBankFilePath(slot, true);
    } else {
        const int32_t address = isAddress ? x : slot * InstrumentRack::ProgramCount +
                                                    WholeSlotProgram(*engine->rack.GetSlot(slot));
        if (engine->rack.GetInstrument(address) != nullptr)
            current = engine->GetInstrumentFilePath(address, true);
    }
    const Path& lastSaved = GetPreferences().lastSavePath;
    if (IsAbsoluteFile(current))
        request.SetInitialFolder(current.GetFolder());
    else if (lastSaved.GetKind() == PathKind::FileSystem && !lastSaved.IsFile())
        request.SetInitialFolder(lastSaved);

    if (patchOnly) {
        request.keepPreferences = true;
        request.forcePatchOnly = true;
        request.noPatchOnly = false;
        request.saveMode = SavePatchOnly;
    }

    if (!request.Run(current.GetFileNamePath()))
        return;
    const int16_t posted = multi ? MultiAddress : int16_t(isAddress ? x : slot * InstrumentRack::ProgramCount);
    PostNotification(&posted, true);
    GetPreferences().lastSavePath = request.result;

    // The engine tells the user when the save fails, naming the file.
    CursorScope wait(CursorWait);
    engine->SavePatch(slot, request.result, request.sampleFolder, patchOnly ? SavePatchOnly : request.saveMode,
                      request.absoluteSamplePaths, isAddress ? x % InstrumentRack::ProgramCount : -1);
}
