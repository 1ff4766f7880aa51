/*
 * Builds and drives a paged about box around one form. Setup loads that form, whose realizing
 * calls back into BuildContent; this finds the areas, fills the header and page containers,
 * listens to the pages' switches and selects page 0. Later a switch message travels from the form
 * through OnPageSwitch to SelectPage, which uses ShowPage for the header and lights. Two indices
 * are kept in the form: the page on show, and the page whose switches are lit. They differ while a
 * page without a main switch is shown.
 */
#include "vgx/src/Forms/AboutDialog.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Forms/AboutContentSubForm.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Forms/ContainerForm.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/WindowManager.h"

namespace OV::VGX {

namespace {

// Null for a missing area, for one without a form and for one holding another kind of form, so
// callers need a single test.
ContainerForm* ContainerOf(const SubFormControl* area)
{
    return area != nullptr ? dynamic_cast<ContainerForm*>(area->GetForm()) : nullptr;
}

} // namespace

AboutDialog::AboutDialog() : Dialog(nullptr, nullptr, true) {}

// The about form goes first, with its areas and their pages, while the
// manager it is placed in still exists.
AboutDialog::~AboutDialog() = default;

void AboutDialog::BindControls(Form&) {}

void AboutDialog::Setup(ResourceContainer* container)
{
    // The header and page areas' type is known from the box's first opening
    // on, not from the start-up.
    RegisterAboutContentSubForm();
    SetResourceContainer(container);
    aboutForm_.SetResourceContainer(container);
    // Must be set before the load below: a form realized without a provider builds no content.
    aboutForm_.provider = this;
    GetManager()->LoadAndAddFormBelow(&aboutForm_, GetAboutFormId(), true);
}

int32_t AboutDialog::GetPageCount() const
{
    ContainerForm* pages = GetPageArea();
    // Zero until the page area has been found, which makes SelectPage ignore calls made before the
    // content is built.
    return pages != nullptr ? int32_t(pages->GetManager().GetCount()) : 0;
}

ContainerForm* AboutDialog::GetPageArea() const { return ContainerOf(aboutForm_.pageArea); }

ContainerForm* AboutDialog::GetHeaderArea() const { return ContainerOf(aboutForm_.headerArea); }

Form* AboutDialog::GetSwitchPanel() const
{
    return aboutForm_.switchPanel != nullptr ? aboutForm_.switchPanel->GetForm() : nullptr;
}

SubFormControl* AboutDialog::RequireArea(int32_t id, const char* typeName) const
{
    auto* area = dynamic_cast<SubFormControl*>(aboutForm_.FindControl(id));
    // The cast alone would accept either kind of area, since AboutContentSubForm derives from
    // SubFormControl; the type name tells them apart.
    OV_GP_ASSERT(area != nullptr && area->typeName == typeName && area->GetForm() != nullptr, nullptr);
    return area;
}

SwitchControl* AboutDialog::FindSwitch(int32_t id, bool required) const
{
    Form* panel = GetSwitchPanel();
    Control* control = panel != nullptr ? panel->FindControl(id) : nullptr;
    if (control == nullptr) {
        OV_GP_ASSERT(!required, nullptr);
        return nullptr;
    }
    // A control that exists under the id but is no switch fails the assertion even when the switch
    // was optional.
    auto* found = dynamic_cast<SwitchControl*>(control);
    OV_GP_ASSERT(found != nullptr, nullptr);
    return found;
}

Form* AboutDialog::AddLoadedForm(ContainerForm& container, int32_t id, bool shown)
{
    auto* form = new Form;
    form->SetResourceContainer(aboutForm_.GetResourceContainer());
    container.GetManager().LoadAndAddFormBelow(form, id, shown);
    // A full container refuses it.
    if (container.GetManager().GetEntry(form) == nullptr) {
        // The container owns only forms it took in, so a refused one is still this function's to
        // free.
        delete form;
        return nullptr;
    }
    return form;
}

void AboutDialog::BuildContent()
{
    // Reset first, because after a reload a leftover currentPage of 0 would make the closing
    // SelectPage(0) return without doing anything.
    aboutForm_.currentPage = -1;
    aboutForm_.selectedPage = -1;
    aboutForm_.pageArea = RequireArea(GetPageAreaControlId(), "AboutContentSubForm");
    aboutForm_.switchPanel = RequireArea(GetPagesControlId(), "SubForm");
    Form& panel = *aboutForm_.switchPanel->GetForm();
    BindControls(panel);

    aboutForm_.headerArea = RequireArea(GetHeaderControlId(), "AboutContentSubForm");
    ContainerForm* header = GetHeaderArea();
    ContainerForm* pages = GetPageArea();
    OV_GP_ASSERT(header != nullptr && pages != nullptr, nullptr);
    // The areas delete their forms when they are removed or go.
    header->GetManager().SetOwnsForms(true);
    AddLoadedForm(*header, GetHeaderFormId(), true);
    if (GetSecondHeaderFormId() != 0)
        AddLoadedForm(*header, GetSecondHeaderFormId(), true);

    pages->GetManager().SetOwnsForms(true);
    AboutPageInfo info;
    // Pages are numbered from 0 without gaps: the first index GetPageInfo declines ends the list,
    // as does a container that takes no more. Only page 0 is placed visible.
    for (int32_t i = 0; GetPageInfo(panel, i, info); ++i) {
        Form* page = AddLoadedForm(*pages, info.formId, i == 0);
        if (page == nullptr)
            break;
        BindControls(*page);
        for (int32_t id : {info.mainSwitch, info.secondSwitch, info.thirdSwitch})
            if (id != 0)
                FindSwitch(id, true)->AddListener(&aboutForm_);
    }
    // Comes last, as it needs the pages, the header forms and the switch panel in place.
    SelectPage(0);
}

void AboutDialog::SelectPage(int32_t i)
{
    // The page area is never asked for a page it does not hold: a switch
    // whose number names no page changes nothing.
    ContainerForm* pages = GetPageArea();
    if (pages == nullptr || i < 0 || i >= GetPageCount() || i == aboutForm_.currentPage)
        return;
    // A page without a main switch makes ShowPage return false, so the earlier page stays lit and
    // selected. Going from page 1 to such a page 2 gives currentPage 2 and selectedPage 1; going
    // on to page 0 then lights 0 and unlights 1.
    if (ShowPage(i, true)) {
        if (aboutForm_.selectedPage >= 0 && aboutForm_.selectedPage != i)
            ShowPage(aboutForm_.selectedPage, false);
        aboutForm_.selectedPage = i;
    }
    aboutForm_.currentPage = i;
    // The container changes pages by resource id, so the index is first turned into the id of the
    // form held there.
    pages->SetPage(pages->GetManager().GetForm(uint32_t(i))->GetResourceId());
}

bool AboutDialog::ShowPage(int32_t i, bool on)
{
    Form* panel = GetSwitchPanel();
    // Done before the switches are looked up, so a page without a main switch still gets its
    // header although the result is false.
    if (on) {
        if (ContainerForm* header = GetHeaderArea())
            header->SetPage(UsesSecondHeader(i) ? GetSecondHeaderFormId() : GetHeaderFormId());
    }
    AboutPageInfo info;
    // Id 0 stands for no switch: a control 0 of the panel is not the page's.
    if (panel == nullptr || !GetPageInfo(*panel, i, info) || info.mainSwitch == 0)
        return false;
    SwitchControl* main = FindSwitch(info.mainSwitch, false);
    if (main == nullptr)
        return false;
    main->SetValue(on ? 1 : 0);
    main->SetFont(GetTitleFontId(on));
    // Unlike the main switch, which may be absent from the panel, a second or third switch that is
    // named has to exist.
    for (int32_t id : {info.secondSwitch, info.thirdSwitch})
        if (id != 0)
            FindSwitch(id, true)->SetValue(on ? 1 : 0);
    return true;
}

bool AboutDialog::UsesSecondHeader(int32_t i) const
{
    Form* panel = GetSwitchPanel();
    AboutPageInfo info, next;
    if (panel == nullptr || !GetPageInfo(*panel, i, info))
        return false;
    if (info.mainSwitch == 0)
        return true;
    // If page 3 has no main switch, pages 2 and 3 both use the second header; for the last page
    // the lookup of i + 1 fails and the answer is false.
    return GetPageInfo(*panel, i + 1, next) && next.mainSwitch == 0;
}

bool AboutDialog::OnPageSwitch(int32_t senderId, int32_t message)
{
    Form* panel = GetSwitchPanel();
    // Unused switch fields hold 0, so a sender id of 0 would otherwise match a page that lacks one
    // of its switches.
    if (message != MessageCommitted || panel == nullptr || senderId == 0)
        return false;
    AboutPageInfo info;
    for (int32_t i = 0; i < GetPageCount() && GetPageInfo(*panel, i, info); ++i) {
        if (senderId == info.mainSwitch || senderId == info.secondSwitch || senderId == info.thirdSwitch) {
            // The message counts as handled even when that page is already shown and SelectPage
            // changes nothing.
            SelectPage(i);
            return true;
        }
    }
    return false;
}

bool AboutDialog::AboutForm::LoadFromResource(int32_t resourceId)
{
    built_ = false;
    // Cleared before loading, so the area getters return null until BuildContent finds the
    // controls of the new load.
    pageArea = switchPanel = headerArea = nullptr;
    return Form::LoadFromResource(resourceId);
}

void AboutDialog::AboutForm::Realize()
{
    Form::Realize();
    if (provider == nullptr || built_)
        return;
    // Set before building, so a Realize call arriving during or after it stops at the check above
    // and adds no pages twice.
    built_ = true;
    provider->BuildContent();
}

bool AboutDialog::AboutForm::OnControlMessage(int32_t controlId, int32_t message, void*)
{
    return provider != nullptr && provider->OnPageSwitch(controlId, message);
}

} // namespace OV::VGX
