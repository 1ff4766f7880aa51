#pragma once
// The form inside a parameter fader: the fader selector (30) over a bar
// label (31) that shows the value, unipolar (filled from the left, or from
// the bottom when vertical) or bipolar (from the centre to the value). While
// the fader is dragged a hint with the parameter's display text follows its
// handle.

#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

class ComboFader;

namespace OV::VGX {
class LabelControl;
class SelectorControl;
}

namespace ComboFaderParts {
constexpr int32_t Fader = 30;
constexpr int32_t Bar = 31;
}

// The hint's box and its place above the handle.
constexpr int32_t FaderHintWidth = 56;
constexpr int32_t FaderHintHeight = 22;
constexpr int32_t FaderHintLeft = 26;
constexpr int32_t FaderHintAbove = 22;

class ComboFaderSubForm : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    // The first time: finds the fader and the bar, listens to the fader
    // (which takes no keyboard focus), and notes the handle's width and the
    // bar's rect as the form gives them.
    void Realize() override;
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;
    // Sizes the bar to the fader's value.
    virtual void UpdateBar() = 0;

    ComboFader* owner = nullptr;
    bool vertical = false;
    OV::VGX::SelectorControl* fader = nullptr;
    OV::VGX::LabelControl* bar = nullptr;
    int32_t handleWidth = 0;
    OV::UIA::Rect barRect;

private:
    bool realizedOnce_ = false;
};

class ComboFaderSubFormUni final : public ComboFaderSubForm {
public:
    static OV::VGX::Form* Create() { return new ComboFaderSubFormUni; }
    void UpdateBar() override;
};

class ComboFaderSubFormBi final : public ComboFaderSubForm {
public:
    static OV::VGX::Form* Create() { return new ComboFaderSubFormBi; }
    void UpdateBar() override;
};
