#pragma once
// The header bar of the mini view: steps the slot the mini view shows to
// the previous or next occupied one, switches the keyboard, and shows the
// same read-outs as the full header bar. Inactive while the full bar is in
// use.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/rack/HeaderReadouts.h"

#include <cstdint>

// Form resource of the mini header bar.
constexpr int32_t HeaderControlsMiniForm = 191;

class HeaderControlsMini final : public FormController {
public:
    static OV::VGX::Form* Create() { return new HeaderControlsMini; }

    // Controls of form 191.
    static constexpr int32_t PreviousSlotSwitch = 2;
    static constexpr int32_t NextSlotSwitch = 3;
    static constexpr int32_t KeyboardSwitch = 16;

    void Realize() override;
    bool OnEvent(int32_t code, void* data) override;
    void Refresh() override { DeferRefreshWhileHidden(); }
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    const HeaderReadouts& GetReadouts() const { return readouts_; }

    // Set by the header strip while the full header bar shows.
    bool inactive = false;

private:
    bool realized_ = false;
    HeaderReadouts readouts_;
};

// The sub-form control of the header strip that embeds the mini header bar.
class HeaderControlsMiniSubFormCtrl final : public SubFormCtrl<HeaderControlsMini> {
public:
    static OV::VGX::Control* Create() { return new HeaderControlsMiniSubFormCtrl; }
};
