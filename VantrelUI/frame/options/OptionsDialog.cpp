/*
 * Runs the options dialog: a row of buttons selects one of several pages, shown in a sub-form
 * area. SelectPage is the central step; it stores the index, switches the area, lights the button
 * and gives the new page its way to close the dialog. The context travels from the dialog to the
 * form, on to the page area and into each option page it creates. Closing goes through the close
 * button or CloseOptionsDialog, and both set the result before ending the dialog.
 */
#include "VantrelUI/frame/options/OptionsDialog.h"

#include "VantrelUI/base/Preferences.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/WindowManager.h"

// The row number is the page index stored in idxCurOptionPane and also the index into buttons_, so
// reordering rows changes which page a stored value opens.
const std::array<DialogPageEntry, OptionPageCount> OptionPageTable = {{
    {3, "OptAppearanceForm", 184},
    {6, "OptEngineForm", 185},
    {4, "OptHandlingForm", 186},
    {5, "OptLoadSaveForm", 188},
    {7, "OptSearchDBForm", 57},
    {8, "OptDFDForm", 187},
}};

namespace {

constexpr int32_t PageAreaId = 1;
// The page a stored index outside the table shows.
constexpr int32_t FallbackPage = 1;

} // namespace

OV::VGX::Form* OptSubFormControl::CreateForm()
{
    // The base class creates the form; a page gets its context here, before the caller can use it.
    // A form that is no OptionPage is returned unchanged.
    OV::VGX::Form* form = SubFormControl::CreateForm();
    if (auto* page = dynamic_cast<OptionPage*>(form))
        page->context = context;
    return form;
}

void OptSubFormControl::ShowPage(int32_t index)
{
    // The index may come from stored preferences, so it is checked before it reaches the table: -1
    // or 6 shows page 1, OptEngineForm.
    if (index < 0 || index >= OptionPageCount)
        index = FallbackPage;
    SelectPageForm(*this, OptionPageTable[size_t(index)]);
}

void OptionsForm::Realize()
{
    Form::Realize();
    // Form::Realize runs on each call, but the rest only once, or each button would notify this
    // form several times.
    if (listening_)
        return;
    listening_ = true;
    pageArea_ = dynamic_cast<OptSubFormControl*>(FindControl(PageAreaId));
    if (pageArea_ != nullptr) {
        pageArea_->context = context;
        // A page that already exists was created before the area had its context, so it is given
        // one here.
        if (OptionPage* page = pageArea_->GetCurrentPage())
            page->context = context;
    }
    for (int32_t i = 0; i < OptionPageCount; ++i) {
        buttons_[size_t(i)] = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(OptionPageTable[size_t(i)].button));
        // A missing button leaves a null entry, which SelectPage skips.
        if (buttons_[size_t(i)] != nullptr)
            buttons_[size_t(i)]->AddListener(this);
    }
    SelectPage(GetPreferences().idxCurOptionPane);
}

bool OptionsForm::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != OV::VGX::MessageCommitted)
        return false;
    for (int32_t i = 0; i < OptionPageCount; ++i)
        if (OptionPageTable[size_t(i)].button == id) {
            SelectPage(i);
            break;
        }
    return true;
}

void OptionsForm::SelectPage(int32_t index)
{
    // Stored at once, so the dialog opens on the same page next time.
    GetPreferences().idxCurOptionPane = index;
    if (pageArea_ != nullptr)
        pageArea_->ShowPage(index);
    for (int32_t i = 0; i < OptionPageCount; ++i)
        if (OV::VGX::SwitchControl* button = buttons_[size_t(i)]) {
            button->SetValue(i == index ? 1 : 0);
            button->SetFont(i == index ? LitSwitchFont : UnlitSwitchFont);
        }
    // Must come after ShowPage, since the current page may have just been replaced and a new one
    // has no callback yet.
    if (OptionPage* page = pageArea_ != nullptr ? pageArea_->GetCurrentPage() : nullptr) {
        page->closeCallback = &CloseOptionsDialog;
        page->closeDialog = dialog;
    }
}

OptionsDialog::OptionsDialog(OV::VGX::ResourceContainer* resources, GuiContext* context) : EditorDialog(resources)
{
    // Context and dialog are set before the form is loaded, because OptionsForm::Realize and
    // SelectPage pass them on to the pages.
    form_.context = context;
    form_.dialog = this;
    form_.SetResourceContainer(resources);
    if (OV::VGX::WindowManager* manager = GetManager())
        manager->LoadAndAddFormBelow(&form_, OptionsFormId, true);
    // The close button can be found only after the form has been loaded.
    if (OV::VGX::Control* close = form_.FindControl(CloseButton))
        close->AddListener(this);
}

bool OptionsDialog::OnControlMessage(int32_t id, int32_t, void*)
{
    if (id != CloseButton)
        return true;
    OptSubFormControl* area = form_.GetPageArea();
    if (area == nullptr)
        return true;
    result = 0;
    // NoRequest is -1, so only a real request replaces the 0: a page that asked for 2 makes the
    // dialog return 2.
    if (OptionPage* page = area->GetCurrentPage(); page != nullptr && page->requestedResult >= 0)
        result = page->requestedResult;
    End();
    return true;
}

void CloseOptionsDialog(int32_t code, OptionsDialog* dialog)
{
    if (dialog == nullptr)
        return;
    // The result is set before End, so it is in place when the dialog finishes.
    dialog->result = code;
    dialog->End();
}
