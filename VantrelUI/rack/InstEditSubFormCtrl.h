#pragma once
// The host of one editor panel: besides the form class name and form id of
// any sub-form control it carries the module slot and the panel mode the
// panel works in, and copies both into the panel when it creates it. A
// form of a class that is no module panel is shown as it is; a form id
// with no resource yet shows a plain form the size of the control.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>

class InstEditSubFormCtrl final : public SubFormCtrl<ModulePanel> {
public:
    static OV::VGX::Control* Create() { return new InstEditSubFormCtrl; }

    OV::VGX::Form* CreateForm() override;
    // The sub-form's attachment; a form just created whose resource could
    // not be read keeps the control's rectangle.
    void Attach(OV::VGX::Form* owner) override;
    // Both on the control, and on its panel when that exists already.
    void SetSlotAndMode(int32_t slot, int32_t mode);
    // False when the form shown has the id already; else the new form
    // (created at once while attached) and true.
    bool SetFormIdIfChanged(int32_t formId);
    // The class id of the module shown, kept with the host too: a plain
    // form stands in for panels whose class is not there yet, and the
    // creators still have to tell whether it matches its module.
    void SetModuleClassId(int32_t classId);
    int32_t GetModuleClassId() const { return moduleClassId_; }

    int32_t GetSlotIndex() const { return slotIndex_; }
    int32_t GetPanelMode() const { return panelMode_; }

private:
    int32_t slotIndex_ = -1;
    int32_t panelMode_ = 0;
    int32_t moduleClassId_ = 0;
};
