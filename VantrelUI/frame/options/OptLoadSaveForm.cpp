/*
 * Connects a page of load and import switches with their preferences and lets the user pick the
 * main library folder. Plain on/off switches are driven by one table, used both to show the values
 * and to store changes; the sample format pair and the library folder have their own code. The
 * library path is not a preference here but content folder 0, read again each time the field is
 * shown.
 */
#include "VantrelUI/frame/options/OptLoadSaveForm.h"

#include "VantrelUI/base/ContentLibraries.h"
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/base/Preferences.h"

#include <string>

namespace {

constexpr int32_t ImportPanel = 1;

// Ties a switch to a preference through a pointer to member, so one loop can read or write any of
// them. A new switch needs an entry in Switches and its id in the Listen call.
struct SwitchPreference {
    int32_t id;
    Preferences::Bool Preferences::*preference;
};

constexpr SwitchPreference Switches[] = {
    {OptLoadSaveForm::LoadPurged, &Preferences::loadPatchesPurged},
    {OptLoadSaveForm::LimitNames, &Preferences::importLimitFNames31},
    {OptLoadSaveForm::SeparateKeyswitches, &Preferences::importDistKeySW},
    {OptLoadSaveForm::AbsolutePaths, &Preferences::importWriteAbsPaths},
    {OptLoadSaveForm::MapBulkSamples, &Preferences::importMapBulkSamples},
    {OptLoadSaveForm::ForceDfd, &Preferences::importPreV2ForceDFD},
    {OptLoadSaveForm::UnwindAutomation, &Preferences::unwindAutomationIDs},
};

} // namespace

void OptLoadSaveForm::RealizePage()
{
    Listen({ChooseLibrary, LibraryField, LoadPurged, LimitNames, SeparateKeyswitches, AbsolutePaths, AsAiff, AsWav,
            MapBulkSamples, ForceDfd, UnwindAutomation});
    HideControls({ImportPanel});
    Preferences& preferences = GetPreferences();
    for (const SwitchPreference& entry : Switches)
        ShowSwitch(entry.id, (preferences.*entry.preference).load());
    UpdateSampleFormatSwitches();
    UpdateLibraryPathField();
}

void OptLoadSaveForm::UpdateSampleFormatSwitches()
{
    // One flag drives two switches, so exactly one of the two formats is chosen at any time.
    if (GetPreferences().importSamplesAsAIF)
        LightOneOf(AsAiff, AsWav);
    else
        LightOneOf(AsWav, AsAiff);
}

void OptLoadSaveForm::UpdateLibraryPathField() { ShowPath(LibraryField, GetContentFolder(0)); }

void OptLoadSaveForm::ChooseLibraryFolder()
{
    FileDialogRequest request(FileDialogRequest::FolderBrowser);
    request.owner = ChooserOwner();
    const Path current = GetContentFolder(0);
    if (!current.IsEmpty())
        request.SetInitialFolder(current.GetFolder());
    // Repeats until a valid folder is chosen or the chooser is cancelled. Cancelling ends the loop
    // without touching content folder 0, even after several rejected choices.
    while (request.Run(Path())) {
        if (IsContentFolderValid(request.result)) {
            SetContentFolder(0, request.result);
            return;
        }
        // The named string owns the joined text, so the pointer passed to the message box stays
        // valid during the call.
        const std::string text = std::string("The Vantrel2 Library was not found at\n< ") +
                                 request.result.GetDisplayText().Text() + " >\nPlease choose again";
        ShowMessageBox(text.c_str(), MessageButtonsOk | MessageIconExclamation, 0);
    }
}

void OptLoadSaveForm::OnUserChange(int32_t id, int32_t, void*)
{
    Preferences& preferences = GetPreferences();
    // Table switches are finished here and return, so the switch statement below sees only the
    // remaining ids.
    for (const SwitchPreference& entry : Switches)
        if (entry.id == id) {
            preferences.*entry.preference = IsSwitchOn(id);
            return;
        }
    switch (id) {
    case AsWav:
    case AsAiff:
        preferences.importSamplesAsAIF = id == AsAiff;
        UpdateSampleFormatSwitches();
        break;
    case ChooseLibrary:
        ChooseLibraryFolder();
        UpdateLibraryPathField();
        RestartNotice();
        break;
    // An edit in the field is overwritten with the current folder; a new one is accepted only
    // through the chooser, which checks it.
    case LibraryField:
        UpdateLibraryPathField();
        break;
    default:
        break;
    }
}
