#pragma once
// The parameter fader: the linear sibling of the knob, a ComboControl
// showing one of the fader forms. It tells its listeners of every change
// (the owning form controller writes the parameter) and shows the
// parameter's display text in a hint above the handle while it is dragged.

#include "VantrelUI/controls/ComboControl.h"
#include "VantrelUI/controls/ComboFaderSubForm.h"

#include <cstdint>

class ComboFader;

// The fader's record of message 100001; unlike the knob's it has no item.
struct ComboFaderEvent {
    // The fader's notification cause: 1000 button, 1001 drag, 1002 wheel.
    int32_t sourceMessage;
    void* sourceEvent;
    int32_t x, y;
    ComboFader* control;
    // Always 1: the value changed.
    int32_t kind;
    // The gesture ended with the button's release.
    bool final;
};

class ComboFader : public ComboControl {
public:
    static OV::VGX::Control* Create() { return new ComboFader; }

    // The ComboControl's attach; then the parameter the binding table names
    // for (owner form, control id).
    void Attach(OV::VGX::Form* form) override;
    // The form of the class name, knowing this as its fader.
    OV::VGX::Form* CreateForm() override;

    // A new tag also takes the reset value from its row.
    void SetParameterId(int32_t tag) override;
    // The fader, then the bar; not told.
    void SetValue(float value) override;

    float GetValue() const;
    void SetDefaultValue(float value);
    void SetVertical(bool vertical);
    // The bound parameter's display text and unit, at (x, y) of the window;
    // nothing without a bound tag or controller.
    void ShowValueHint(int32_t x, int32_t y);
    // From the form: the fader moved.
    void OnFaderChanged(int32_t cause, void* event);

    // Asked each time: a new form id replaces the embedded form.
    ComboFaderSubForm* GetFaderForm() const { return dynamic_cast<ComboFaderSubForm*>(GetForm()); }
};
