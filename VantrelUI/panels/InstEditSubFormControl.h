#pragma once
// The rack's host of the instrument edit view: it makes the view, hands it
// the rack's controller, sizes it, and passes the rack's calls on to it.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/panels/InstEdit.h"
#include "VantrelUI/rack/InstEditHost.h"

class InstEditSubFormControl final : public SubFormCtrl<InstEdit>, public InstEditHost {
public:
    static OV::VGX::Control* Create() { return new InstEditSubFormControl; }

    // The view by its class name, given the owner when there is one, and
    // resizable down to 200 x 200.
    OV::VGX::Form* CreateForm() override;
    // The view takes messages only while enabled.
    void SetEnabled(bool enabled) override;

    void SetOwner(FormController* owner) override;
    void SetViewSize(int32_t width, int32_t height) override;
    void RebuildPanels() override;
    void ArrangePanels() override;
    void PropagateEditAddress() override;
    void RemoveAllPanels() override;

private:
    FormController* owner_ = nullptr;
};
