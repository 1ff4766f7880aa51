/*
 * Shows an engine's integer range as a scaled number in an embedded form. The constructor names
 * the form, CreateForm gives it a pointer back to this control, and Attach stores the bound
 * parameter in it. SetRange writes directly to the form's box, so it has an effect only once the
 * form has found its parts. Changes travel the other way: the form calls Tell, which passes them
 * to this control's listeners.
 */
#include "VantrelUI/controls/ValueEditEx.h"

#include "VantrelUI/controls/DisplayDivisor.h"
#include "VantrelUI/forms/FormControlBindings.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Fields/ValueEditControl.h"

#include <string>

namespace {

constexpr OV::UIA::Size MinimumFieldSize{20, 12};

} // namespace

ValueEditEx::ValueEditEx()
{
    SetFormClassName("ValueEditSubForm");
    SetFormId(ValueEditForm);
}

OV::VGX::Form* ValueEditEx::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    form->SetResizable(true, MinimumFieldSize);
    // Without this pointer the form neither steps by its arrows nor passes on changes of the box.
    if (auto* field = dynamic_cast<ValueEditSubForm*>(form))
        field->owner = this;
    return form;
}

void ValueEditEx::Attach(OV::VGX::Form* form)
{
    SubFormControl::Attach(form);
    ValueEditSubForm* field = GetFieldForm();
    if (form == nullptr || field == nullptr)
        return;
    int32_t parameter = 0, secondary = 0;
    LookupFormControlParameter(form->GetResourceId(), GetId(), &parameter, &secondary);
    if (parameter != field->boundParameter)
        field->boundParameter = parameter;
}

int32_t ValueEditEx::GetBoundObject() const
{
    const ValueEditSubForm* field = GetFieldForm();
    return field != nullptr ? field->boundParameter : 0;
}

bool ValueEditEx::IsEditing() const
{
    const ValueEditSubForm* field = GetFieldForm();
    return field != nullptr && field->IsTyping();
}

void ValueEditEx::SetRange(const char* caption, int32_t minimum, int32_t maximum, float divisor)
{
    ValueEditSubForm* field = GetFieldForm();
    OV::VGX::ValueEditControl* box = field != nullptr ? field->box : nullptr;
    // Leaving before divisor_ is set keeps the divisor in step with the range and format the box
    // still has.
    if (box == nullptr || (!field->alwaysUpdate && field->IsTyping()))
        return;
    divisor_ = UsableDivisor(divisor);
    if (caption != nullptr && caption[0] != 0 && field->caption != nullptr)
        field->caption->SetTextString(std::string(caption) + ": ");
    const int32_t decimals = DivisorDecimals(divisor_);
    if (decimals == 0) {
        box->SetValueType(OV::VGX::ValueInteger);
        box->SetFormat("%5d");
    } else {
        box->SetValueType(OV::VGX::ValueFloat);
        box->SetFormat("%5." + std::to_string(decimals) + "f");
    }
    box->SetMinimum(OV::VGX::ControlValue(double(minimum) / divisor_));
    box->SetMaximum(OV::VGX::ControlValue(double(maximum) / divisor_));
    // A drag of 250 pixels covers the whole range: 0 to 1000 with divisor 100 shows 0 to 10 and
    // moves by 0.04 per pixel.
    box->dragSensitivity = float((double(maximum) - double(minimum)) / (250.0 * divisor_));
    // A new caption has another width, and the box starts where the caption ends.
    field->Layout();
}

void ValueEditEx::Tell(int32_t code, void* record, bool final)
{
    ValueEditExEvent event{code, record, this, final};
    NotifyListeners(OV::VGX::MessageCommitted, &event, false);
}
