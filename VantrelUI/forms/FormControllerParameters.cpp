// The engine-parameter reads and writes of FormController, and the binding
// of the widget library's menu buttons and switches; the knobs, faders and
// value fields, which stand above this room, are bound in
// VantrelUI/controls/FormControllerBinding.cpp.

#include "VantrelUI/forms/FormControlBindings.h"
#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/forms/OwnerCheck.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Instrument.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

namespace {

ParameterValue ReadParameter(FormController& controller, int32_t id, ValueForm form, int32_t variant)
{
    Engine* engine = controller.GetEngine();
    if (engine == nullptr)
        return ParameterValue();
    if (variant < 0)
        variant = controller.GetPanelMode();
    return controller.GetContext()->GetParameterCalls().GetParameter(*engine, controller.GetEditAddress(), id, form,
                                                                     controller.GetModuleSlot(),
                                                                     controller.GetModuleIndex(), variant);
}

int32_t BoundParameter(const FormController& controller, int32_t controlId)
{
    int32_t parameter = 0, sync = 0;
    LookupFormControlParameter(controller.GetResourceId(), controlId, &parameter, &sync);
    return parameter;
}

} // namespace

ParameterValue FormController::GetParameterValue(int32_t id, int32_t variant)
{
    return ReadParameter(*this, id, ValueForm::Normalized, variant);
}

ParameterValue FormController::GetParameterValueRaw(int32_t id, int32_t variant)
{
    return ReadParameter(*this, id, ValueForm::Native, variant);
}

const char* FormController::GetParameterDisplay(int32_t id, int32_t variant)
{
    return ReadParameter(*this, id, ValueForm::Display, variant).AsText();
}

int32_t FormController::ReadModuleIndex(bool ofGroup)
{
    const int32_t none = ofGroup ? 0 : -1;
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    if (engine == nullptr || address < 0)
        return none;
    // Every knob and field readout asks this; while a load on another thread
    // holds the lock (it may free the instrument), the readout takes the
    // group it was last told and never waits for the load.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(engine);
    if (LoadHeld(loading))
        return ofGroup ? lastModuleIndex_ : none;
    const Instrument* instrument = engine->rack.GetInstrument(address);
    if (ofGroup)
        lastModuleIndex_ = instrument != nullptr ? instrument->activeGroupIdx : 0;
    lastOwner_ = OwnerRecord::At(*engine, address, ofGroup ? lastModuleIndex_ : none);
    return lastOwner_.group;
}

std::unique_lock<std::recursive_mutex> FormController::LockLoadsForWrite()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return {};
    // The write edits the instrument at the address, which a load on another
    // thread (a script's, on the worker) may free or replace meanwhile. It
    // goes only into what the form's last readout showed, not into what a
    // read just before the lock would find: a load may have ended between
    // that readout and this turn. Read again with the lock held, group and
    // instrument must be the same. That read is no readout: a refused write
    // keeps the record, so the turns after it are refused too until the
    // form has shown the new ones.
    const OwnerRecord shown = lastOwner_;
    std::unique_lock<std::recursive_mutex> loading = LockLoadsWhileShown(engine, shown, [this] {
        GetModuleIndex();
        return lastOwner_;
    });
    if (!loading.owns_lock()) {
        lastOwner_ = shown;
        RefreshOnNextTick();
    }
    return loading;
}

bool FormController::SetParameter(int32_t id, ParameterValue value, int32_t variant)
{
    const std::unique_lock<std::recursive_mutex> loading = LockLoadsForWrite();
    if (!loading.owns_lock())
        return false;
    if (variant < 0)
        variant = GetPanelMode();
    context_->GetParameterCalls().SetParameter(*GetEngine(), GetEditAddress(), id, value, GetModuleSlot(),
                                               GetModuleIndex(), variant);
    return true;
}

void FormController::UpdateButtonMenu(OV::VGX::ButtonMenu* button)
{
    const int32_t id = BoundParameter(*this, button->GetId());
    button->GetMenu().SelectItemById(GetParameterValue(id).AsInteger());
    button->UpdateCaption();
}

void FormController::UpdateSwitch(OV::VGX::SwitchControl* control)
{
    const int32_t id = BoundParameter(*this, control->GetId());
    control->SetValue(GetParameterValue(id).AsFlag() != 0 ? 1 : 0);
}

void FormController::OnButtonMenuEvent(OV::VGX::PopupMenu* menu)
{
    const int32_t id = BoundParameter(*this, menu->GetId());
    const OV::VGX::PopupMenu* holder = menu->FindSelectionMenu();
    const OV::VGX::PopupMenuItem* item = holder != nullptr ? holder->GetItem(holder->GetSelectedIndex()) : nullptr;
    if (item != nullptr)
        SetParameter(id, ParameterValue::Integer(item->id));
}

void FormController::OnSwitchEvent(OV::VGX::SwitchControl* control)
{
    const int32_t id = BoundParameter(*this, control->GetId());
    SetParameter(id, ParameterValue::Flag(control->GetState() > 0));
}
