/*
 * Keeps at most one of four kind switches on, shows the criteria form that goes with it and starts
 * the search. Realize loads the choice from the preferences; UpdateSearchForm writes it back and
 * swaps the criteria form when the new kind needs the other one. RunSearch leaves its outcome in
 * two flags: checkPassed_ tells the dialog whether it may close, and searched_ tells the opener
 * whether a search ran. Form and dialog both listen to the buttons, and the form has to handle
 * Search first for the dialog to read a current flag.
 */
#include "VantrelUI/browser/DatabaseSearchDialog.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/SearchCriteriaForms.h"
#include "formats/containers/QuickSearchDatabase.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Framework/WindowManager.h"

#include <string>

namespace {

bool IsOn(const OV::VGX::SwitchControl* control) { return control != nullptr && control->GetState() != 0; }

void SetOn(OV::VGX::SwitchControl* control, bool on)
{
    if (control != nullptr)
        control->SetState(on ? 1 : 0);
}

} // namespace

void DatabaseSearchForm::Realize()
{
    Form::Realize();
    criteria_ = dynamic_cast<FavSearchSubFormCtrl*>(FindControl(CriteriaArea));
    samples_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(SamplesSwitch));
    instruments_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(InstrumentsSwitch));
    multis_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(MultisSwitch));
    banks_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(BanksSwitch));
    // Guards against a repeated Realize adding the form to the same control twice.
    if (!listening_) {
        listening_ = true;
        for (int32_t id : {SamplesSwitch, InstrumentsSwitch, MultisSwitch, BanksSwitch, SearchButton, CancelButton})
            if (OV::VGX::Control* control = FindControl(id))
                control->AddListener(this);
    }
    // The position is the stored number, so this order must match the indices in UpdateSearchForm:
    // a stored 2 turns the instruments switch on, and a value outside 0 to 3 leaves all four off.
    OV::VGX::SwitchControl* const byKind[] = {multis_, banks_, instruments_, samples_};
    for (OV::VGX::SwitchControl* control : byKind)
        SetOn(control, false);
    const int32_t kind = GetPreferences().searchIdxFavSearch.load();
    if (kind >= 0 && kind < 4)
        SetOn(byKind[kind], true);
    UpdateSearchForm();
}

SearchCriteriaForm* DatabaseSearchForm::GetCriteriaForm() const
{
    return criteria_ != nullptr ? criteria_->GetTypedForm() : nullptr;
}

bool DatabaseSearchForm::OnControlMessage(int32_t id, int32_t, void*)
{
    switch (id) {
    case SamplesSwitch:
    case InstrumentsSwitch:
    case MultisSwitch:
    case BanksSwitch:
        // The switch that sent the message keeps its own state; the other three are turned off
        // before UpdateSearchForm reads them.
        for (OV::VGX::SwitchControl* control : {samples_, instruments_, multis_, banks_})
            if (control != nullptr && control->GetId() != id)
                SetOn(control, false);
        UpdateSearchForm();
        break;
    case CancelButton:
        searched_ = false;
        break;
    case SearchButton:
        RunSearch();
        break;
    default:
        break;
    }
    return false;
}

void DatabaseSearchForm::RunSearch()
{
    uint32_t kind = 0;
    if (IsOn(samples_))
        kind = QuickSearchSampleBit;
    else if (IsOn(instruments_))
        kind = QuickSearchInstrumentBit;
    else if (IsOn(multis_))
        kind = QuickSearchMultiBit;
    else if (IsOn(banks_))
        kind = QuickSearchBankBit;
    SearchCriteriaForm* form = GetCriteriaForm();
    // Without a kind chosen there is nothing to search for: the dialog
    // stays open rather than closing as if a search had run.
    if (kind == 0 || form == nullptr) {
        checkPassed_ = false;
        return;
    }
    form->RememberTexts();
    // A false result keeps the dialog open and also clears searched_, so cancelling after a
    // refused search reports that none ran.
    checkPassed_ = form->Search(kind);
    searched_ = checkPassed_;
}

void DatabaseSearchForm::UpdateSearchForm()
{
    const bool samples = IsOn(samples_);
    // Multis, banks and instruments share the patch form, which is also the choice when no switch
    // is on.
    const int32_t targetId = samples ? SampleCriteriaFormId : PatchCriteriaFormId;
    const char* targetClass = samples ? "FavSearchSamples" : "FavSearchPatches";
    const std::pair<OV::VGX::SwitchControl*, int32_t> kinds[] = {{multis_, 0}, {banks_, 1}, {instruments_, 2},
                                                                  {samples_, 3}};
    for (auto [control, index] : kinds)
        if (IsOn(control)) {
            GetPreferences().searchIdxFavSearch = index;
            break;
        }
    if (criteria_ == nullptr)
        return;
    const bool author = IsOn(instruments_);
    SearchCriteriaForm* current = criteria_->GetTypedForm();
    // Going from multis to banks, say, ends here: the form stays, its texts are untouched and just
    // the author setting is updated.
    if (current != nullptr && criteria_->GetFormId() == targetId) {
        current->SetAuthorEnabled(author);
        return;
    }
    // Copied out before the form id changes, because the old form may be gone afterwards; from
    // there on current is compared with null but not dereferenced.
    std::string name, sizeFrom, sizeTo;
    if (current != nullptr) {
        name = current->GetNameText();
        sizeFrom = current->GetSizeFromText();
        sizeTo = current->GetSizeToText();
    }
    criteria_->SetFormClassName(targetClass);
    criteria_->SetFormId(targetId);
    if (SearchCriteriaForm* next = criteria_->GetTypedForm()) {
        next->SetAuthorEnabled(author);
        if (current != nullptr) {
            next->SetNameText(name);
            next->SetSizeFromText(sizeFrom);
            next->SetSizeToText(sizeTo);
        }
    }
}

DatabaseSearchDialog::DatabaseSearchDialog(OV::VGX::ResourceContainer* resources) : EditorDialog(resources)
{
    form_.SetResourceContainer(resources);
    if (OV::VGX::WindowManager* manager = GetManager())
        manager->LoadAndAddFormBelow(&form_, DatabaseSearchFormId, true);
    for (int32_t id : {DatabaseSearchForm::SearchButton, DatabaseSearchForm::CancelButton})
        if (OV::VGX::Control* button = form_.FindControl(id))
            button->AddListener(this);
}

bool DatabaseSearchDialog::OnControlMessage(int32_t id, int32_t, void*)
{
    if (id == DatabaseSearchForm::CancelButton ||
        (id == DatabaseSearchForm::SearchButton && form_.CheckPassed()))
        End();
    return false;
}

bool DatabaseSearchDialog::RunSearch(GuiContextOwner* owner, OV::VGX::ResourceContainer* resources)
{
    DatabaseSearchDialog dialog(resources);
    dialog.Run(owner, "Database Search");
    // Read while the dialog is still in scope, since the form holding the flag is its member.
    return dialog.GetForm().Searched();
}
