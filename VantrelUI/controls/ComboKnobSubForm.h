#pragma once
// The form inside a parameter knob: the knob selector (1), the value ring
// behind it (6), the value text (2), the unit button (3) and the name text
// (4). It turns the gestures of the knob and the unit button into the
// knob's notifications. A bare knob form holds only the knob and the ring.

#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

class ComboKnob;

namespace OV::VGX {
class ButtonMenu;
class LabelControl;
class SelectorControl;
}

namespace ComboKnobParts {
constexpr int32_t Knob = 1;
constexpr int32_t ValueText = 2;
constexpr int32_t UnitButton = 3;
constexpr int32_t NameText = 4;
constexpr int32_t Ring = 6;
}

class ComboKnobSubForm : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new ComboKnobSubForm; }

    // The first time: finds the parts and listens to the knob and the unit
    // button; the ring takes no mouse, the knob no keyboard focus, and the
    // unit button waits disabled and blank for a menu.
    void Realize() override;
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;

    ComboKnob* owner = nullptr;
    OV::VGX::SelectorControl* knob = nullptr;
    OV::VGX::SelectorControl* ring = nullptr;
    OV::VGX::LabelControl* valueText = nullptr;
    OV::VGX::ButtonMenu* unitButton = nullptr;
    OV::VGX::LabelControl* nameText = nullptr;

private:
    bool realizedOnce_ = false;
};
