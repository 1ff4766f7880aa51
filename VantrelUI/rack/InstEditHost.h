#pragma once
// What the rack asks of the control that hosts the instrument edit view.
// The view and its panels stand above the rack: the rack reaches them
// through this interface, which the host control implements.

#include "uia/src/graphics/Geometry.h"

class FormController;

class InstEditHost {
public:
    // The rack's controller, through which the view reaches the engine and
    // the hub.
    virtual void SetOwner(FormController* owner) = 0;
    // The control takes the size (left and top kept); the view follows the
    // edit address, builds its panels and stacks them in that size.
    virtual void SetViewSize(int32_t width, int32_t height) = 0;
    // The panels made to match the edited group, without re-stacking them.
    virtual void RebuildPanels() = 0;
    // The panels stacked anew in the control's current size.
    virtual void ArrangePanels() = 0;
    // The header and the script editor told the edit address.
    virtual void PropagateEditAddress() = 0;
    // Every created panel but the up/down mix panel goes.
    virtual void RemoveAllPanels() = 0;

protected:
    ~InstEditHost() = default;
};
