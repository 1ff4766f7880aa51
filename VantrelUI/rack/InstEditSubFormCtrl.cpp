#include "VantrelUI/rack/InstEditSubFormCtrl.h"

OV::VGX::Form* InstEditSubFormCtrl::CreateForm()
{
    OV::VGX::Form* form = SubFormCtrl<ModulePanel>::CreateForm();
    if (auto* panel = dynamic_cast<ModulePanel*>(form)) {
        panel->fixedAddress = slotIndex_;
        panel->panelMode = panelMode_;
    }
    return form;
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
