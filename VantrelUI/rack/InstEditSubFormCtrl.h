#pragma once
// The host of one editor panel: besides the form class name and form id of
// any sub-form control it carries the module slot and the panel mode the
// panel works in, and copies both into the panel when it creates it. A
// form of a class that is no module panel is shown as it is.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>

class InstEditSubFormCtrl final : public SubFormCtrl<ModulePanel> {
public:
    static OV::VGX::Control* Create() { return new InstEditSubFormCtrl; }

    OV::VGX::Form* CreateForm() override;
    // Both on the control, and on its panel when that exists already.
    void SetSlotAndMode(int32_t slot, int32_t mode);

    int32_t GetSlotIndex() const { return slotIndex_; }
    int32_t GetPanelMode() const { return panelMode_; }

private:
    int32_t slotIndex_ = -1;
    int32_t panelMode_ = 0;
};
