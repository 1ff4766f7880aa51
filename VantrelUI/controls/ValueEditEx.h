#pragma once
// The labelled value field: a sub-form control over a ValueEditSubForm
// (form 28) that shows an integer engine value divided by a divisor, with
// as many decimals as the divisor implies, and finds its engine parameter
// in the binding table.

#include "VantrelUI/controls/ValueEditSubForm.h"
#include "vgx/src/Controls/SubFormControl.h"

#include <cstdint>

class ValueEditEx;

// The field's record of message 100001: the box's message and event and
// final flag, or {0, null, field, true} after an arrow click.
struct ValueEditExEvent {
    int32_t code;
    void* record;
    ValueEditEx* control;
    bool final;
};

constexpr int32_t ValueEditForm = 28;

class ValueEditEx : public OV::VGX::SubFormControl {
public:
    static OV::VGX::Control* Create() { return new ValueEditEx; }

    ValueEditEx();

    // A resizable ValueEditSubForm of at least 20 x 12 that knows its field.
    OV::VGX::Form* CreateForm() override;
    // Then the parameter the binding table names for (owner form, id).
    void Attach(OV::VGX::Form* form) override;

    // Nothing while the user types, unless the form updates always. A
    // non-empty caption shows as "caption: "; the box shows minimum /
    // divisor .. maximum / divisor and moves by (maximum - minimum) /
    // (250 * divisor) per dragged pixel. A divisor of 0, below 0 or no
    // number acts as 1.
    void SetRange(const char* caption, int32_t minimum, int32_t maximum, float divisor);
    int32_t GetBoundObject() const;
    bool IsEditing() const;
    // The listeners hear {code, record, this, final}.
    void Tell(int32_t code, void* record, bool final);

    // Asked each time: a new form id replaces the embedded form.
    ValueEditSubForm* GetFieldForm() const { return dynamic_cast<ValueEditSubForm*>(GetForm()); }
    float GetDivisor() const { return divisor_; }

    // Only finished changes of the box are told.
    bool finalOnly = false;

private:
    float divisor_ = 1.0f;
};
