#pragma once
// The header bar above the instrument editor, shown by the rack in place of
// its page header while an instrument is edited: closing the editor, undo
// and redo by one step or chosen from their history lists, saving the
// edited instrument, and moving the editor to the previous or next
// instrument of the rack. It is a plain form: it reaches the engine through
// its owner, the rack, which sets itself as owner when it is realized.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

class Multi;

// Form resource of the edit header.
constexpr int32_t MultiControlsEditFormId = 101;

class MultiControlsEditForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new MultiControlsEditForm; }

    // Controls of form 101.
    static constexpr int32_t CloseSwitch = 15;
    static constexpr int32_t UndoSwitch = 6;
    static constexpr int32_t UndoListSwitch = 7;
    static constexpr int32_t RedoSwitch = 16;
    static constexpr int32_t RedoListSwitch = 17;
    static constexpr int32_t SaveSwitch = 9;
    static constexpr int32_t PreviousSwitch = 8;
    static constexpr int32_t NextSwitch = 14;

    // Once: the form's realize, then this form listens to its switches.
    void Realize() override;
    // Acts on 100001 only, once per click; answers false.
    bool OnControlMessage(int32_t id, int32_t message, void*) override;

    void SetOwner(Multi* owner) { owner_ = owner; }
    Multi* GetOwner() const { return owner_; }

private:
    // The history of the edited instrument moved by steps (negative:
    // undo); the views hear of it when the engine restored a step.
    void RestoreSteps(int32_t edited, int32_t steps);

    Multi* owner_ = nullptr;
    bool realized_ = false;
};

// The rack's sub-form control that embeds the edit header.
class MultiControlsEdit final : public SubFormCtrl<MultiControlsEditForm> {
public:
    static OV::VGX::Control* Create() { return new MultiControlsEdit; }
};
