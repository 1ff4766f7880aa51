/*
 * Shows one module entry from data kept in the control that owns the form. Realize looks up the
 * child controls once and ends with Refresh, which takes name, module and selection from the
 * owner; SetSize refits the strip. A control that was not found stays null, so each pointer is
 * tested before use.
 */
#include "VantrelUI/browser/ModuleForm.h"

#include "VantrelUI/controls/IFXIcon.h"
#include "vgx/src/Controls/LabelControl.h"

namespace {

void SetRight(OV::VGX::Control* control, int32_t right)
{
    if (control == nullptr)
        return;
    const OV::UIA::Rect rect = control->GetRect();
    control->SetRect({rect.left, rect.top, right, rect.bottom});
}

} // namespace

void ModuleForm::Realize()
{
    if (IsRealized())
        return;
    Form::Realize();
    name_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(NameLabel));
    icon_ = dynamic_cast<IFXIcon*>(FindControl(IconControl));
    corner_ = FindControl(CornerLabel);
    background_ = FindControl(BackgroundLabel);
    frame_ = FindControl(FrameLabel);
    extra_ = FindControl(ExtraLabel);
    Refresh();
}

void ModuleForm::SetSize(OV::UIA::Size size)
{
    if (size.width == 0 || size.height == 0)
        return;
    Form::SetSize(size);
    const int32_t w = size.width, h = size.height;
    if (corner_ != nullptr) {
        const OV::UIA::Rect rect = corner_->GetRect();
        // A 10 by 10 corner in a form of 200 by 30 goes to 190, 20, 200, 30.
        corner_->SetRect({w - rect.Width(), h - rect.Height(), w, h});
    }
    if (background_ != nullptr)
        background_->SetRect({0, 0, w, h});
    if (frame_ != nullptr)
        frame_->SetRect({1, 1, w - 1, h - 1});
    SetRight(name_, w - 2);
    SetRight(extra_, w - 2);
}

void ModuleForm::Refresh()
{
    // SetOwner does not refresh, so an owner set after Realize shows only at the next Refresh.
    if (owner_ == nullptr)
        return;
    if (name_ != nullptr)
        name_->SetTextString(owner_->displayName);
    if (IFXIconForm* icon = icon_ != nullptr ? icon_->GetTypedForm() : nullptr) {
        icon->SetModule(owner_->moduleClassId);
        icon->SetSelected(owner_->selected);
    }
}

void ModuleForm::CopyDisplay(const ModuleForm& other)
{
    if (name_ != nullptr && other.name_ != nullptr)
        name_->SetTextString(other.name_->GetText());
    IFXIconForm* icon = icon_ != nullptr ? icon_->GetTypedForm() : nullptr;
    const IFXIconForm* copied = other.icon_ != nullptr ? other.icon_->GetTypedForm() : nullptr;
    if (icon != nullptr && copied != nullptr)
        icon->CopyDisplay(*copied);
}

OV::VGX::Form* ModuleFormSubFormControl::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    // The owner is set before the form is returned, because Refresh reads the entry through it and
    // shows nothing without it.
    if (auto* entry = dynamic_cast<ModuleForm*>(form))
        entry->SetOwner(this);
    return form;
}
