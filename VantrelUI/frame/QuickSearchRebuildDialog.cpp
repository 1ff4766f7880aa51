/*
 * Asks which kinds of files a database rebuild should scan and reports how the dialog ended. The
 * form fills its controls from the preferences and the search folders, writes each switch change
 * straight back, and records the button pressed in its result. The dialog listens to the same
 * three buttons and ends the run. The opener then reads the switches and the result from the form,
 * which is a member of the dialog and so outlives the run.
 */
#include "VantrelUI/frame/QuickSearchRebuildDialog.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/base/SearchFolders.h"
#include "VantrelUI/frame/dialogs/FrameResources.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/WindowManager.h"
#include "vgx/src/Lists/ListControl.h"

namespace {

constexpr int32_t LocationColumnWidth = 300;

// Each switch and the preference it keeps.
struct KindSwitch {
    int32_t id;
    Preferences::Bool Preferences::*preference;
};
// Realize and the form's OnControlMessage both walk this table, so loading and storing stay in
// step. GetScanFlags names the switches itself, so a new kind has to be added there too.
constexpr KindSwitch KindSwitches[] = {
    {QuickSearchRebuildForm::Samples, &Preferences::qsScanSamples},
    {QuickSearchRebuildForm::Instruments, &Preferences::qsScanInstruments},
    {QuickSearchRebuildForm::Banks, &Preferences::qsScanBanks},
    {QuickSearchRebuildForm::Multis, &Preferences::qsScanMultis},
};

// A control that is missing or is no switch counts as off, as does a state of 0 or below.
bool IsOn(const OV::VGX::Form& form, int32_t id)
{
    const auto* control = dynamic_cast<const OV::VGX::SwitchControl*>(form.FindControl(id));
    return control != nullptr && control->GetState() > 0;
}

} // namespace

void QuickSearchRebuildForm::Realize()
{
    Form::Realize();
    // A repeated call must not go on: it would add the listeners again and append each search
    // folder a second time.
    if (realizedOnce_)
        return;
    realizedOnce_ = true;
    auto* list = dynamic_cast<OV::VGX::ListControl*>(FindControl(Locations));
    for (int32_t id : {CancelButton, RebuildButton, SpotlightButton})
        if (OV::VGX::Control* button = FindControl(id))
            button->AddListener(this);
    if (OV::VGX::Control* spotlight = FindControl(SpotlightButton)) {
        // Disabled as well as hidden, so the button is out of use in both respects.
        spotlight->SetVisible(false);
        spotlight->SetEnabled(false);
    }
    if (OV::VGX::Control* note = FindControl(SpotlightNote))
        note->SetVisible(false);
    Preferences& preferences = GetPreferences();
    for (const KindSwitch& kind : KindSwitches)
        if (auto* control = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(kind.id))) {
            control->AddListener(this);
            control->SetValue((preferences.*kind.preference).load() ? 1 : 0);
        }
    // Tested only now, so a form without the list still gets its buttons and switches set up. With
    // a list, the resource must provide at least one column, as the first is written without a
    // check.
    if (list == nullptr)
        return;
    list->columns[0].width = LocationColumnWidth;
    list->columns[0].title = "Location";
    for (const Path& folder : GetSearchFolders().activeFolders) {
        const int32_t row = list->AddRow();
        list->SetCellText(row, 0, folder.GetDisplayText().Text(), nullptr);
    }
}

bool QuickSearchRebuildForm::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != OV::VGX::MessageCommitted)
        return false;
    switch (id) {
    // Only the result is stored here; ending the run is left to the dialog's own listener on the
    // same button.
    case RebuildButton: result = Rebuild; return false;
    case SpotlightButton: result = RebuildWithSpotlight; return false;
    case CancelButton: result = Cancelled; return false;
    default: break;
    }
    for (const KindSwitch& kind : KindSwitches)
        if (kind.id == id) {
            // The switch's present state is read back instead of the message's data, and stored
            // without waiting for a button.
            GetPreferences().*kind.preference = IsOn(*this, id);
            return true;
        }
    return false;
}

QuickSearchRebuildDialog::QuickSearchRebuildDialog(OV::VGX::ResourceContainer* resources) : EditorDialog(resources)
{
    form_.SetResourceContainer(resources);
    if (OV::VGX::WindowManager* manager = GetManager())
        manager->LoadAndAddFormBelow(&form_, QuickSearchRebuildForm::ResourceId, true);
    // Added after the form has gone to the manager, because the buttons are found through the
    // loaded form. Buttons the resource lacks are skipped.
    for (int32_t id : {QuickSearchRebuildForm::CancelButton, QuickSearchRebuildForm::RebuildButton,
                       QuickSearchRebuildForm::SpotlightButton})
        if (OV::VGX::Control* button = form_.FindControl(id))
            button->AddListener(this);
}

bool QuickSearchRebuildDialog::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != OV::VGX::MessageCommitted)
        return false;
    // Switch messages are left alone, so changing a kind keeps the dialog open.
    if (id != QuickSearchRebuildForm::CancelButton && id != QuickSearchRebuildForm::RebuildButton &&
        id != QuickSearchRebuildForm::SpotlightButton)
        return false;
    End();
    return true;
}

void QuickSearchRebuildDialog::GetScanFlags(bool& samples, bool& instruments, bool& banks, bool& multis)
{
    samples = IsOn(form_, QuickSearchRebuildForm::Samples);
    instruments = IsOn(form_, QuickSearchRebuildForm::Instruments);
    banks = IsOn(form_, QuickSearchRebuildForm::Banks);
    multis = IsOn(form_, QuickSearchRebuildForm::Multis);
}

int32_t RunQuickSearchRebuildDialog(GuiContextOwner* owner, bool& samples, bool& instruments, bool& banks,
                                    bool& multis)
{
    // Declared before the dialog and so destroyed after it: the resources outlast the dialog and
    // form that use them.
    FrameResources resources;
    if (!resources.IsOpen())
        return 0;
    QuickSearchRebuildDialog dialog(resources.Get());
    dialog.Run(owner, "QuickSearch Database", OV::UIA::DialogSystemMenu);
    // The flags are copied however the dialog ended, so the caller goes by the returned value.
    // They stay untouched when the resources do not open.
    dialog.GetScanFlags(samples, instruments, banks, multis);
    const int32_t result = dialog.GetResult();
    // Cancel's 3 becomes 0 here, the same answer as a result that was never set; 1 and 2 pass
    // through.
    return result == QuickSearchRebuildForm::Rebuild || result == QuickSearchRebuildForm::RebuildWithSpotlight
               ? result
               : 0;
}
