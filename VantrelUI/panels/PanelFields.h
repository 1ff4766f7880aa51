#pragma once
// Reading and writing the labelled value fields of the group panels.

#include "VantrelUI/controls/ValueEditEx.h"
#include "vgx/src/Fields/ValueEditControl.h"

#include <cmath>
#include <cstdint>

// The value over the field's divisor, unless the user edits the field.
inline void ShowFieldValue(ValueEditEx* field, int32_t value)
{
    ValueEditSubForm* form = field != nullptr ? field->GetFieldForm() : nullptr;
    if (form == nullptr || form->box == nullptr || field->IsEditing())
        return;
    form->box->SetValue(OV::VGX::ControlValue(float(value) / field->GetDivisor()), false, 0, nullptr, false);
}

// The field's value times its divisor, truncated toward zero.
inline int32_t FieldValue(const ValueEditEx* field)
{
    const ValueEditSubForm* form = field != nullptr ? field->GetFieldForm() : nullptr;
    if (form == nullptr || form->box == nullptr)
        return 0;
    return int32_t(std::trunc(form->box->value.ToDouble() * double(field->GetDivisor())));
}

// "???" while undefined.
inline void SetFieldUndefined(ValueEditEx* field, bool undefined)
{
    ValueEditSubForm* form = field != nullptr ? field->GetFieldForm() : nullptr;
    if (form != nullptr && form->box != nullptr)
        form->box->SetUndefined(undefined);
}
