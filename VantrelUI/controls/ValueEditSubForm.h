#pragma once
// The form inside a labelled value field: a caption (1), the value box (4)
// and two small step arrows (2 up, 3 down) shown while the mouse is over
// the form. It passes the box's changes on as the field's own and steps the
// value by the arrows.

#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

class ValueEditEx;

namespace OV::VGX {
class LabelControl;
class ValueEditControl;
}

namespace ValueEditParts {
constexpr int32_t Caption = 1;
constexpr int32_t UpArrow = 2;
constexpr int32_t DownArrow = 3;
constexpr int32_t Box = 4;
}

class ValueEditSubForm : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new ValueEditSubForm; }

    // Hover shows the arrows; a left press on the arrow column steps the
    // value by 1 (10 with Shift) in shown units and tells the field's
    // listeners once, as final.
    bool OnEvent(int32_t code, void* data) override;
    // Lays the parts out after the base.
    void SetSize(OV::UIA::Size size) override;
    // The first time: finds the parts; the box takes no keyboard focus on a
    // click and the arrows wait hidden and disabled.
    void Realize() override;
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;

    // Caption, box and arrows placed for the current size.
    void Layout();
    // The user types in the box.
    bool IsTyping() const;

    ValueEditEx* owner = nullptr;
    bool hover = false;
    // The shown value may change while the user types (the sample editor's
    // fields set it).
    bool alwaysUpdate = false;
    OV::VGX::ValueEditControl* box = nullptr;
    OV::VGX::LabelControl* upArrow = nullptr;
    OV::VGX::LabelControl* downArrow = nullptr;
    OV::VGX::LabelControl* caption = nullptr;
    // The engine parameter of the field, 0 for none.
    int32_t boundParameter = 0;

private:
    void ShowArrows(bool shown);
    bool StepByArrow(int32_t x, int32_t y, uint32_t modifiers);

    bool realizedOnce_ = false;
};
