/*
 * Shows keyboard, solo, channel, browser and path preferences on one page and stores changes as
 * they arrive. RealizePage sets ranges and fills the channel menu first, then the Update methods
 * bring controls in line with the preferences. OnUserChange stores a value and calls the matching
 * Update method again wherever one choice affects several controls. The two paths change only
 * through Choose, whose empty result means that the old path stays.
 */
#include "VantrelUI/frame/options/OptHandlingForm.h"

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/controls/ValueEditSubForm.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Fields/ControlValue.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

namespace {

// These ids are stored directly as midiChannelAssignment, so they must not be renumbered.
constexpr int32_t AssignFirstFree = 0, AssignOmni = 1;

// The chooser of the mode, opening in the folder of a path (not set when
// the path is empty); the chosen path, or the empty path when cancelled.
Path Choose(int32_t mode, uint64_t owner, const Path& current)
{
    FileDialogRequest request(mode);
    request.owner = owner;
    if (!current.IsEmpty())
        request.SetInitialFolder(current.GetFolder());
    if (!request.Run(Path()))
        return Path();
    return request.result;
}

} // namespace

void OptHandlingForm::RealizePage()
{
    Listen({InstallDirField, WaveEditorField, KeyboardVelocity, DefaultRootKey, UseKeyboard, DoubleClickLoads,
            FilesFirst, ChannelMenu, InstallDirButton, WaveEditorButton, SoloInPlace, SoloLatch});
    Preferences& preferences = GetPreferences();
    // The range comes before ShowFieldValue because it also sets the divisor that the shown value
    // is divided by.
    SetFieldRange(DefaultRootKey, 0, 127);
    // Only the box treats the number as a MIDI note; the preference keeps the plain value from 0
    // to 127.
    if (auto* field = Find<ValueEditEx>(DefaultRootKey))
        if (ValueEditSubForm* form = field->GetFieldForm(); form != nullptr && form->box != nullptr)
            form->box->SetValueType(OV::VGX::ValueMidiNote);
    // The range starts at 1 because a MIDI note-on with velocity 0 counts as a note-off.
    SetFieldRange(KeyboardVelocity, 1, 127);
    ShowFieldValue(KeyboardVelocity, preferences.kbForMIDIVelo);
    ShowFieldValue(DefaultRootKey, preferences.defaultRootKey);
    ShowSwitch(UseKeyboard, preferences.useKBForMIDI);
    ShowSwitch(DoubleClickLoads, preferences.doubleClickOnSampleCreatesInstrument);
    ShowSwitch(FilesFirst, preferences.showFilesBeforeFoldersInBrowser);
    if (OV::VGX::ButtonMenu* menu = Menu(ChannelMenu)) {
        menu->GetMenu().AppendItem("assign 1st free  ", "1st free", AssignFirstFree);
        menu->GetMenu().AppendItem("assign to omni  ", "omni", AssignOmni);
        menu->GetMenu().AppendSeparator();
        // This item is a check mark of its own and not a third assignment; OnUserChange handles
        // its id separately.
        menu->GetMenu().AppendItem("keep channel from V1.x patches ", nullptr, KeepV1ChannelItem);
    }
    // Must follow the filling of the menu, since it looks up its items by id.
    UpdateChannelMenu();
    UpdateSoloModeSwitches();
    UpdatePathFields();
}

void OptHandlingForm::UpdateSoloModeSwitches()
{
    // A mode other than 0 or 1 leaves both switches as they are.
    const int32_t mode = GetPreferences().soloMode;
    if (mode == 0)
        LightOneOf(SoloInPlace, SoloLatch);
    else if (mode == 1)
        LightOneOf(SoloLatch, SoloInPlace);
}

void OptHandlingForm::UpdateChannelMenu()
{
    OV::VGX::ButtonMenu* menu = Menu(ChannelMenu);
    if (menu == nullptr)
        return;
    const Preferences& preferences = GetPreferences();
    // Flags are set by index, so the id is turned into an index first; a fixed number would depend
    // on the separator and the item order.
    menu->GetMenu().SetItemFlags(menu->GetMenu().FindItemById(KeepV1ChannelItem),
                                 preferences.keepV1MIDIChannel ? OV::VGX::ItemChecked : OV::VGX::ItemCheckable);
    // Clicking the keep item makes it the selected one. Selecting the assignment again puts the
    // caption back on the channel mode.
    SelectMenuItem(ChannelMenu, preferences.midiChannelAssignment);
}

void OptHandlingForm::UpdatePathFields()
{
    const Preferences& preferences = GetPreferences();
    ShowPath(WaveEditorField, preferences.GetWaveEditorPath());
    ShowPath(InstallDirField, preferences.GetInstallDir());
}

void OptHandlingForm::ChooseWaveEditor()
{
    Path chosen = Choose(ProgramChooser, ChooserOwner(), GetPreferences().GetWaveEditorPath());
    // Reached only with a path; cancelling the chooser leaves the preference as it was.
    if (!chosen.IsEmpty())
        GetPreferences().SetWaveEditorPath(chosen);
}

void OptHandlingForm::ChooseInstallDir()
{
    Path chosen = Choose(FileDialogRequest::FolderBrowser, ChooserOwner(), GetPreferences().GetInstallDir());
    if (!chosen.IsEmpty())
        GetPreferences().SetInstallDir(chosen);
}

void OptHandlingForm::OnUserChange(int32_t id, int32_t, void*)
{
    Preferences& preferences = GetPreferences();
    switch (id) {
    case DefaultRootKey:
        preferences.defaultRootKey = FieldValue(id);
        break;
    case KeyboardVelocity:
        preferences.kbForMIDIVelo = FieldValue(id);
        break;
    case UseKeyboard:
        preferences.useKBForMIDI = IsSwitchOn(id);
        break;
    case DoubleClickLoads:
        preferences.doubleClickOnSampleCreatesInstrument = IsSwitchOn(id);
        break;
    case FilesFirst:
        preferences.showFilesBeforeFoldersInBrowser = IsSwitchOn(id);
        // OptionsDialog reads this from the page shown when the close button is used, and returns
        // it as the dialog's result in place of 0.
        requestedResult = RefreshBrowserResult;
        break;
    case SoloInPlace:
    case SoloLatch:
        // The mode is stored before the update, which lights the pair from the preference and not
        // from the clicked switch.
        preferences.soloMode = id == SoloInPlace ? 0 : 1;
        UpdateSoloModeSwitches();
        break;
    case ChannelMenu: {
        const int32_t chosen = ChosenItemId(id);
        // With assignment 1 stored, a click on the keep item gives chosen = 2: the keep flag
        // flips, the assignment stays 1, and UpdateChannelMenu selects item 1 again. Without this
        // branch, 2 would be stored as an assignment.
        if (chosen == KeepV1ChannelItem)
            preferences.keepV1MIDIChannel = !preferences.keepV1MIDIChannel;
        else
            preferences.midiChannelAssignment = chosen;
        UpdateChannelMenu();
        break;
    }
    case WaveEditorButton:
        ChooseWaveEditor();
        UpdatePathFields();
        break;
    case InstallDirButton:
        ChooseInstallDir();
        UpdatePathFields();
        break;
    // Text typed into a path field is not taken over; the field is rewritten from the stored path.
    case WaveEditorField:
    case InstallDirField:
        UpdatePathFields();
        break;
    default:
        break;
    }
}
