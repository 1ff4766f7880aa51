#pragma once
// The channel routing panel of the edited group: the routing matrix with
// its legend of gain colours. The edit view shows it below the amplifier
// while the instrument's channel routing flag is set.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/panels/UpDownMixSubForm.h"
#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>

// Hosts the matrix and gives it its own size whenever its rectangle
// changes: the matrix scrolls inside that frame.
class UpDownMixSubFormControl final : public SubFormCtrl<UpDownMixSubForm> {
public:
    static OV::VGX::Control* Create() { return new UpDownMixSubFormControl; }
    // Keeps the rectangle its form gives it, which the base would shrink to
    // the scrolling form's first frame.
    void Attach(OV::VGX::Form* form) override;
    void SetRect(const OV::UIA::Rect& rect) override;
};

class UpDownMixModule final : public ModulePanel {
public:
    static OV::VGX::Form* Create() { return new UpDownMixModule; }

    static constexpr int32_t Matrix = 19;

    void Realize() override;
    void Refresh() override;
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }

    UpDownMixSubFormControl* GetMatrixControl() const { return matrix_; }

private:
    UpDownMixSubFormControl* matrix_ = nullptr;
};
