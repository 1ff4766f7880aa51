/*
 * Keeps slot, mode and class id in the control, so they can be set before a panel exists:
 * CreateForm copies them into a new panel, and the setters also update a live one.
 */
#include "VantrelUI/rack/InstEditSubFormCtrl.h"

OV::VGX::Form* InstEditSubFormCtrl::CreateForm()
{
    OV::VGX::Form* form = SubFormCtrl<ModulePanel>::CreateForm();
    if (auto* panel = dynamic_cast<ModulePanel*>(form)) {
        panel->fixedAddress = slotIndex_;
        panel->panelMode = panelMode_;
        panel->moduleClassId = moduleClassId_;
        panel->hostControl = this;
    }
    return form;
}

void InstEditSubFormCtrl::Attach(OV::VGX::Form* owner)
{
    // Asked before the base attachment, which may create the form; a form that was already there
    // keeps its size.
    const bool creating = GetForm() == nullptr;
    const OV::UIA::Rect rect = GetRect();
    SubFormCtrl<ModulePanel>::Attach(owner);
    OV::VGX::Form* form = GetForm();
    if (!creating || form == nullptr || GetFormId() == 0 || form->GetResourceId() == GetFormId())
        return;
    // The rectangle was read before attaching, so any size the attachment gave the control is
    // replaced by the earlier one.
    form->SetSize({rect.Width(), rect.Height()});
    Control::SetRect(rect);
}

void InstEditSubFormCtrl::SetSlotAndMode(int32_t slot, int32_t mode)
{
    slotIndex_ = slot;
    panelMode_ = mode;
    if (ModulePanel* panel = GetTypedForm()) {
        panel->fixedAddress = slot;
        panel->panelMode = mode;
    }
}

bool InstEditSubFormCtrl::SetFormIdIfChanged(int32_t formId)
{
    if (GetFormId() == formId)
        return false;
    SetFormId(formId);
    return true;
}

void InstEditSubFormCtrl::SetModuleClassId(int32_t classId)
{
    moduleClassId_ = classId;
    if (ModulePanel* panel = GetTypedForm())
        panel->moduleClassId = classId;
}
