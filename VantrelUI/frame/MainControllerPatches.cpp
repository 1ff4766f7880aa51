// The main controller's patch loads with their questions and messages
// (a file given by the loaders, the rack slot's previous and next patch),
// the quit question and the reminder to set the content library's folder.
#include "VantrelUI/frame/MainController.h"

#include "VantrelUI/base/ContentLibraries.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/rack/RackPanel.h"
#include "engine/core/Engine.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"

namespace {

constexpr const char* FileNotFoundText = "File was not found. Please check if Library is installed correctly";
constexpr const char* ReplaceMultiQuestion = "Replace Multi (pressing \"No\" will merge in the new instruments)?";
constexpr const char* LoadFailedText = "The patch could not be loaded (unknown error)";
constexpr const char* QuitQuestion = "Really quit? (changes will be lost)";
constexpr const char* LibraryReminder = "To make full use of the Vantrel2 Library, you should set\n"
                                        "the location where it is installed. Do you want to do this now?";
// The options page of the content library's folder.
constexpr int32_t LibraryOptionsPage = 3;

void ShowError(const char* text) { ShowMessageBox(text, MessageButtonsOk | MessageIconStop, 0); }

} // namespace

// Only records the step; StepInstrumentPatch carries it out later. A second call before then
// replaces the first.
void MainController::SetPatchStep(int32_t address, bool forward)
{
    stepAddress_ = address;
    stepDirection_ = forward;
}

void MainController::StepInstrumentPatch()
{
    const int32_t address = stepAddress_;
    const bool forward = stepDirection_;
    // Cleared before the load, so one request steps once and a request recorded while the load
    // runs is kept for the next call. An address of -1 means that no step is waiting.
    stepAddress_ = -1;
    stepDirection_ = false;
    Engine* engine = context_.GetEngine();
    if (engine == nullptr || address < 0)
        return;
    const Path path = engine->GetInstrumentFilePath(address, true);
    if (path.IsEmpty())
        return;
    const Path next = engine->FindPatchFileInFolder(path, forward);
    // With no other patch file to go to, the current patch stays loaded and nobody is notified.
    if (next.IsEmpty() || next.Equals(path))
        return;
    // Raised only around the load: while it is set, OpenSamplesMissing turns an abort into
    // skipping the missing samples.
    stepping_ = true;
    const int32_t result = engine->LoadPatch(address, false, next, false);
    stepping_ = false;
    const int16_t loaded = int16_t(address);
    if (result == PatchLoaded) {
        context_.PostNotification(&loaded, nullptr);
        LayoutForms(rackPanel_);
        return;
    }
    // PatchNotLoaded gets no message, while any other failure does. Both end in the notification
    // for the whole multi, where a success names just the stepped address.
    if (result != PatchNotLoaded)
        ShowError(LoadFailedText);
    context_.PostNotification(&MultiAddress, nullptr);
}

// Returns the engine's load result, or -1 when the load was never tried: no engine, no such file,
// or the multi question cancelled.
int32_t MainController::LoadPatchFile(const Path& path, int32_t address)
{
    Engine* engine = context_.GetEngine();
    if (engine == nullptr)
        return -1;
    if (!PathExists(path)) {
        ShowError(FileNotFoundText);
        return -1;
    }
    bool merge = false;
    if (IsMultiFile(path)) {
        const int answer =
            ShowMessageBox(ReplaceMultiQuestion, MessageButtonsYesNoCancel | MessageIconQuestion, 0);
        // Closing the box counts as Cancel.
        if (answer != MessageAnswerYes && answer != MessageAnswerNo)
            return -1;
        // Yes replaces the multi and No merges into it. Other patch files skip the question and
        // load with merge false.
        merge = answer == MessageAnswerNo;
    }
    const int32_t result = engine->LoadPatch(address, merge, path, false);
    context_.PostNotification(&MultiAddress, nullptr);
    // Sent whatever the load returned. Each slot in use is named by the address of its first
    // program, so slot 2 goes out as 2 * ProgramCount.
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        if (engine->rack.GetSlot(s)->state == SlotEmpty)
            continue;
        const int16_t slotAddress = int16_t(s * InstrumentRack::ProgramCount);
        context_.PostNotification(&slotAddress, nullptr);
    }
    if (result != PatchLoaded && result != PatchNotLoaded)
        ShowError(LoadFailedText);
    return result;
}

bool MainController::ConfirmQuit()
{
    Engine* engine = context_.GetEngine();
    // Without undo steps for this engine there is nothing to lose, so quitting goes ahead unasked.
    if (engine == nullptr || !GetUndoHistory().HasSteps(engine->GetUndoOwner(), -1))
        return true;
    return ShowMessageBox(QuitQuestion, MessageButtonsYesNo | MessageIconQuestion, 1) == MessageAnswerYes;
}

void MainController::AskLibraryLocation()
{
    Preferences& preferences = GetPreferences();
    if (IsContentFolderValid() || preferences.numLibraryNotifications <= 0)
        return;
    if (ShowMessageBox(LibraryReminder, MessageButtonsYesNo | MessageIconQuestion, 0) == MessageAnswerYes) {
        // Set before the call because ShowOptions takes no page argument; the preference carries
        // the choice.
        preferences.idxCurOptionPane = LibraryOptionsPage;
        ShowOptions();
    }
    // Each reminder shown uses up one, whichever answer is given: a count of 3 becomes 2, and at 0
    // the question stops. A valid content folder returns earlier and leaves the count alone.
    --preferences.numLibraryNotifications;
}
