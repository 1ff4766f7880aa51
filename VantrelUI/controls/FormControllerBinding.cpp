// The form controller's binding of the parameter knob and fader and the
// labelled value field: reading the engine into them, writing their changes
// back, and the periodic refresh that keeps knobs and faders in step with
// live modulation, automation and parameter jobs. These operations of
// FormController live in this room because they reach the controls, which
// stand on the form controller.

#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/forms/FormControlBindings.h"
#include "VantrelUI/forms/FormController.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "vgx/src/Fields/ValueEditControl.h"

#include <cmath>

namespace {

// Writing it with a parameter's id as variant hands the new value to the
// automation bound to that parameter.
constexpr int32_t AutomationFollowUp = 327;
// The send target a knob's caption menu chooses.
constexpr int32_t SendTargetParameter = 277;
// Kept per rack slot rather than per instrument: no undo step.
constexpr int32_t FirstSlotParameter = 142;
constexpr int32_t LastSlotParameter = 147;
// The instrument's Volume and Pan.
constexpr int32_t InstrumentVolume = 138;
constexpr int32_t InstrumentPan = 139;
// The master strip's fader names its undo step after the modulation router
// rows' intensity.
constexpr int32_t MasterStripForm = 36;
constexpr int32_t MasterStripFader = 2;
constexpr int32_t ValueChangedAction = 0;
constexpr int32_t FirstOutputAddress = 8192;
// The instrument-level parameters an insert chain's send slot holds.
constexpr int32_t FirstSendInInsert = 90;
constexpr int32_t LastSendInInsert = 136;

} // namespace

void FormController::UpdateComboKnob(ComboKnob* knob)
{
    const int32_t id = knob->GetParameterId();
    knob->SetValue(GetParameterValue(id).AsFloat());
    knob->SetValueText(GetParameterDisplay(id));
    if (const int32_t second = knob->GetSecondaryParameter(); second != 0)
        knob->SelectCaptionItem(GetParameterValue(second).AsInteger());
}

void FormController::UpdateComboKnobValue(ComboControl* control)
{
    control->SetValue(GetParameterValue(control->GetParameterId()).AsFloat());
}

void FormController::UpdateValueEdit(ValueEditEx* field)
{
    ValueEditSubForm* form = field->GetFieldForm();
    if (form == nullptr || form->box == nullptr)
        return;
    const int32_t n = GetParameterValue(form->boundParameter).AsInteger();
    const float x = float(n) * (1.0f / field->GetDivisor());
    if (form->box->editState != OV::VGX::ValueIdle && !form->alwaysUpdate)
        return;
    form->box->SetValue(OV::VGX::ControlValue(x), false, 0, nullptr, false);
}

void FormController::OnComboKnobEvent(const ComboEvent& event)
{
    ComboKnob* knob = event.control;
    const int32_t p = knob->GetParameterId();
    if (event.kind == ComboValueChanged) {
        const float v = knob->GetValue();
        // The value, its undo step and the automation's copy go to one
        // instrument: a load on another thread waits until all are made.
        const std::unique_lock<std::recursive_mutex> writing = LockLoadsForWrite();
        if (!writing.owns_lock() || !SetParameter(p, ParameterValue::Float(v)))
            return;
        knob->SetValueText(GetParameterDisplay(p));
        OnParameterChanged();
        if (event.final)
            if (Engine* engine = GetEngine())
                context_->GetParameterCalls().RecordUndoStep(*engine, GetEditAddress(), ValueChangedAction,
                                                             GetResourceId(), knob->GetId());
        SetParameter(AutomationFollowUp, ParameterValue::Float(v), p);
    } else if (event.kind == ComboUnitChosen) {
        if (knob->GetCaptionMode() == CaptionTempoSync) {
            if (!SetParameter(knob->GetSecondaryParameter(), ParameterValue::Integer(event.itemId)))
                return;
            knob->SetValueText(GetParameterDisplay(p));
            OnParameterChanged();
        } else if (knob->GetCaptionMode() == CaptionSendTarget) {
            SetParameter(SendTargetParameter, ParameterValue::Integer(event.itemId));
        }
    }
}

void FormController::OnComboFaderEvent(const ComboFaderEvent& event)
{
    if (event.kind != ComboValueChanged)
        return;
    ComboFader* fader = event.control;
    const int32_t p = fader->GetParameterId();
    const float v = fader->GetValue();
    // As a knob's: one instrument for the value, its undo step and the
    // automation's copy.
    const std::unique_lock<std::recursive_mutex> writing = LockLoadsForWrite();
    if (!writing.owns_lock() || !SetParameter(p, ParameterValue::Float(v)))
        return;
    OnParameterChanged();
    if (event.final && (p < FirstSlotParameter || p > LastSlotParameter)) {
        const bool master = GetResourceId() == MasterStripForm && fader->GetId() == MasterStripFader;
        if (Engine* engine = GetEngine())
            context_->GetParameterCalls().RecordUndoStep(*engine, GetEditAddress(), ValueChangedAction,
                                                         master ? RouterIntensityBindingForm : GetResourceId(),
                                                         master ? 0 : fader->GetId());
    }
    SetParameter(AutomationFollowUp, ParameterValue::Float(v), p);
}

void FormController::OnValueEditEvent(const ValueEditExEvent& event)
{
    ValueEditEx* field = event.control;
    ValueEditSubForm* form = field->GetFieldForm();
    if (form == nullptr || form->box == nullptr)
        return;
    const double x = form->box->value.ToDouble();
    const auto n = int32_t(std::trunc(x * double(field->GetDivisor()) + 0.5));
    if (SetParameter(form->boundParameter, ParameterValue::Integer(n)))
        OnParameterChanged();
}

void FormController::ReloadComboControl(ComboControl* control, int32_t id, int32_t address, int32_t slot,
                                        int32_t group, int32_t variant)
{
    Engine& engine = *GetEngine();
    ParameterCalls& calls = context_->GetParameterCalls();
    control->SetValue(calls.GetParameter(engine, address, id, ValueForm::Normalized, slot, group, variant).AsFloat());
    control->SetValueText(calls.GetParameter(engine, address, id, ValueForm::Display, slot, group, variant).AsText());
    control->Invalidate(0);
}

void FormController::RefreshComboControls()
{
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    if (engine == nullptr || address < 0)
        return;
    // The automation marks are read from the instrument: while a load on
    // another thread holds the lock (it may free it), the tick skips its turn
    // and the marks stay for the next one.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(engine);
    if (LoadHeld(loading))
        return;
    const int32_t group = GetModuleIndex();
    const int32_t slot = GetModuleSlot();
    const int32_t mode = GetPanelMode();
    const bool instrumentEdited = engine->rack.editedAddress >= 0;
    for (OV::VGX::Control* control : GetControls()) {
        const bool isKnob = control->typeName == ComboKnob::TypeName();
        if (!isKnob && control->typeName != "ComboFader")
            continue;
        auto* combo = dynamic_cast<ComboControl*>(control);
        if (combo == nullptr)
            continue;
        const int32_t p = combo->GetParameterId();
        if (isKnob && showModulation && address < FirstOutputAddress && group >= 0) {
            auto* knob = static_cast<ComboKnob*>(combo);
            const float live = engine->GetLiveModulatedValue(address, group, slot, p);
            // Not a number fails the comparison and hands the indicator back.
            if (live >= 0.0f)
                knob->SetIndicatorValue(live);
            else
                knob->SyncIndicator();
        }
        // Volume and Pan of an edited instrument keep their marker: they are
        // read again on every tick once automation moved them.
        const bool clear = !((p == InstrumentVolume || p == InstrumentPan) && instrumentEdited);
        if (address < FirstOutputAddress) {
            const bool sendInInsert = mode == 1 && group < 0 && p >= FirstSendInInsert && p <= LastSendInInsert;
            if (engine->TakeAutomationChanged(address, group, slot, sendInInsert, p, clear))
                ReloadComboControl(combo, p, address, slot, group, mode);
        }
        if (engine->TestFlagBit(address, p))
            ReloadComboControl(combo, p, address, slot, group, mode);
    }
}
