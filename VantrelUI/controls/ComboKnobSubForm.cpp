/*
 * Connects the parts of a knob form to the ComboKnob that owns it. Realize looks the parts up and
 * listens to the knob and the unit button, and OnControlMessage hands their committed changes to
 * the owner's OnKnobChanged or OnUnitChosen. Parts a form lacks stay null, and messages are left
 * unhandled until an owner is set.
 */
#include "VantrelUI/controls/ComboKnobSubForm.h"

#include "VantrelUI/controls/ComboKnob.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/ButtonMenu.h"

void ComboKnobSubForm::Realize()
{
    Form::Realize();
    // Running the rest again would add the listeners twice and would disable and blank a unit
    // button whose menu is already filled.
    if (realizedOnce_)
        return;
    realizedOnce_ = true;
    knob = dynamic_cast<OV::VGX::SelectorControl*>(FindControl(ComboKnobParts::Knob));
    ring = dynamic_cast<OV::VGX::SelectorControl*>(FindControl(ComboKnobParts::Ring));
    valueText = dynamic_cast<OV::VGX::LabelControl*>(FindControl(ComboKnobParts::ValueText));
    unitButton = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(ComboKnobParts::UnitButton));
    nameText = dynamic_cast<OV::VGX::LabelControl*>(FindControl(ComboKnobParts::NameText));
    if (knob != nullptr) {
        knob->AddListener(this);
        knob->focusable = false;
    }
    if (ring != nullptr)
        ring->SetEnabled(false);
    if (unitButton != nullptr) {
        unitButton->AddListener(this);
        unitButton->SetEnabled(false);
        unitButton->SetText("");
    }
}

bool ComboKnobSubForm::OnControlMessage(int32_t controlId, int32_t message, void* record)
{
    if (message != OV::VGX::MessageCommitted || owner == nullptr || record == nullptr)
        return false;
    // The control id decides the record's type: the knob sends a SelectorNotification, the unit
    // button a SwitchNotification.
    if (controlId == ComboKnobParts::Knob) {
        const auto& note = *static_cast<const OV::VGX::SelectorNotification*>(record);
        return owner->OnKnobChanged(int32_t(note.cause), note.causeData, knob->GetValue());
    }
    if (controlId == ComboKnobParts::UnitButton) {
        const auto& note = *static_cast<const OV::VGX::SwitchNotification*>(record);
        owner->OnUnitChosen(int32_t(note.cause), note.causeData);
        return true;
    }
    return false;
}
