#pragma once
// The rack header bar above the instrument lists while the rack shows its
// pages: the multi's name, the steps to the previous and next multi file of
// the current multi's folder, the library multis menu, the four rack page
// switches, collapsing and expanding the page's slot views and showing or
// hiding the page's aux send rows. It is a plain form: it reaches the
// engine through its owner, the rack, which sets itself as owner when it
// is realized and sets the name and the switches' states.

#include "VantrelUI/controls/LitSwitch.h"
#include "VantrelUI/controls/SubFormCtrl.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

class Multi;

namespace OV::VGX {
class SwitchControl;
}

// Form resource of the rack header bar.
constexpr int32_t MultiControlsNonEditFormId = 6;

class MultiControlsNonEditForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new MultiControlsNonEditForm; }

    // Controls of form 6.
    static constexpr int32_t PreviousSwitch = 2;
    static constexpr int32_t NextSwitch = 4;
    static constexpr int32_t NameField = 6;
    static constexpr int32_t CollapseSwitch = 8;
    static constexpr int32_t ExpandSwitch = 14;
    static constexpr int32_t FirstPageSwitch = 15;
    static constexpr int32_t AuxSwitch = 19;
    static constexpr int32_t LibraryMenuSwitch = 1000;

    // Once: the form's realize, then this form listens to its switches and
    // its name field, which it makes not focusable.
    void Realize() override;
    // Acts on 100001 only; answers false.
    bool OnControlMessage(int32_t id, int32_t message, void*) override;

    // Loads the previous or next multi file of the current multi's folder,
    // replacing the multi.
    void StepMulti(bool next);

    void SetOwner(Multi* owner) { owner_ = owner; }
    Multi* GetOwner() const { return owner_; }
    OV::VGX::SwitchControl* GetPageSwitch(int32_t page) const;
    OV::VGX::SwitchControl* GetAuxSwitch() const;
    // The page switch of the current page lit, the others unlit.
    void ShowPage(int32_t page);
    // The name field's text, unless the user is typing into it.
    void SetName(const char* text);

private:
    // The page's occupied slots get the view flag; the page's list is
    // rebuilt (collapse and expand) or the views are told (AUX).
    void SetSmallRackUnits(bool small);
    void SetAuxSendsVisible(bool visible);

    Multi* owner_ = nullptr;
    bool realized_ = false;
    bool menuListenerAttached_ = false;
};

// The rack's sub-form control that embeds the header bar.
class MultiControlsNonEdit final : public SubFormCtrl<MultiControlsNonEditForm> {
public:
    static OV::VGX::Control* Create() { return new MultiControlsNonEdit; }
};
