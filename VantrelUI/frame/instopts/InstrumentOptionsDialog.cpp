/*
 * Runs the dialog in three layers: the dialog loads the form and ends on Close, the form turns
 * button presses into page indices, and the page area makes the page and hands it engine and
 * address. A switch goes from OnControlMessage through ShowPage to the area and then, under the
 * load lock, to the new page's ShowInstrument. The target has to reach the area before the first
 * page is shown, as the page reads its instrument right after it is made.
 */
#include "VantrelUI/frame/instopts/InstrumentOptionsDialog.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/frame/instopts/InstPropertyPage.h"
#include "engine/core/LoadLock.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/WindowManager.h"

// The preference remembers the index into this table, so moving a row would reopen a different
// page. Button 6, for example, is index 1, the DFD page.
const std::array<DialogPageEntry, InstPropertyPageCount> InstPropertyPageTable = {{
    {3, "InstPropertyPageInst", 66},
    {6, "InstPropertyPageDFD", 78},
    {4, "InstPropertyPageController", 94},
    {8, "InstPropertyPageInfo", 103},
}};

namespace {

constexpr int32_t PageAreaId = 1;

} // namespace

OV::VGX::Form* InstPropertyPageSubFormCtrl::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    // The target is set as soon as the page is made, before ShowInstrument reads through it. A
    // form of another type, or none, is passed on untouched.
    if (auto* page = dynamic_cast<InstPropertyPage*>(form))
        page->SetTarget(engine_, address_);
    return form;
}

void InstPropertyPageSubFormCtrl::ShowPage(int32_t index)
{
    // The index is not checked here; the form's ShowPage lets only 0 to 3 through.
    SelectPageForm(*this, InstPropertyPageTable[size_t(index)]);
}

void InstPropertyPageSubFormCtrl::SetTarget(Engine* engine, int32_t address)
{
    engine_ = engine;
    address_ = address;
    if (InstPropertyPage* page = GetCurrentPage())
        page->SetTarget(engine, address);
}

InstPropertyPage* InstPropertyPageSubFormCtrl::GetCurrentPage() const
{
    return dynamic_cast<InstPropertyPage*>(GetForm());
}

void InstrumentOptionsForm::Realize()
{
    Form::Realize();
    // A second Realize must not add the listeners again or go back to the remembered page.
    if (listening_)
        return;
    listening_ = true;
    for (int32_t i = 0; i < InstPropertyPageCount; ++i) {
        buttons_[size_t(i)] =
            dynamic_cast<OV::VGX::SwitchControl*>(FindControl(InstPropertyPageTable[size_t(i)].button));
        if (buttons_[size_t(i)] != nullptr)
            buttons_[size_t(i)]->AddListener(this);
    }
    pageArea_ = dynamic_cast<InstPropertyPageSubFormCtrl*>(FindControl(PageAreaId));
    if (pageArea_ != nullptr)
        pageArea_->SetTarget(engine_, address_);
    const int32_t remembered = GetPreferences().tabIdxInstProperties;
    // A remembered index outside the table, such as 7, opens page 0.
    ShowPage(remembered >= 0 && remembered < InstPropertyPageCount ? remembered : 0);
}

bool InstrumentOptionsForm::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != OV::VGX::MessageCommitted)
        return false;
    for (int32_t i = 0; i < InstPropertyPageCount; ++i)
        if (InstPropertyPageTable[size_t(i)].button == id) {
            ShowPage(i);
            break;
        }
    return true;
}

void InstrumentOptionsForm::ShowPage(int32_t index)
{
    // currentPage_ starts at -1, so the first valid page gets past this test.
    if (index == currentPage_ || index < 0 || index >= InstPropertyPageCount)
        return;
    currentPage_ = index;
    GetPreferences().tabIdxInstProperties = index;
    // The buttons act as one group: each is set, so the one lit before goes out.
    for (int32_t i = 0; i < InstPropertyPageCount; ++i)
        if (OV::VGX::SwitchControl* button = buttons_[size_t(i)]) {
            button->SetValue(i == index ? 1 : 0);
            button->SetFont(i == index ? LitSwitchFont : UnlitSwitchFont);
        }
    if (pageArea_ == nullptr)
        return;
    pageArea_->ShowPage(index);
    if (InstPropertyPage* page = pageArea_->GetCurrentPage()) {
        // The page reads the instrument, which a load on another thread (a
        // script's on the worker, the host's state) may free or write anew
        // while the dialog is up. Shown once on a press, with no tick to
        // catch up on, the page waits for the load, as its edits do.
        std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(engine_);
        page->ShowInstrument();
    }
}

InstrumentOptionsDialog::InstrumentOptionsDialog(OV::VGX::ResourceContainer* resources, Engine* engine,
                                                 int32_t address)
    : EditorDialog(resources), form_(engine, address)
{
    // The resources are in place before the form loads, and Close is looked up after it, once the
    // form has its controls.
    form_.SetResourceContainer(resources);
    if (OV::VGX::WindowManager* manager = GetManager())
        manager->LoadAndAddFormBelow(&form_, InstrumentOptionsFormId, true);
    if (OV::VGX::Control* close = form_.FindControl(CloseButton))
        close->AddListener(this);
}

bool InstrumentOptionsDialog::OnControlMessage(int32_t id, int32_t, void*)
{
    if (id == CloseButton)
        End();
    return true;
}
