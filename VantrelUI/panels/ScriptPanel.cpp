#include "VantrelUI/panels/ScriptPanel.h"

#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "gp/src/Files/ScriptSlot.h"

void ScriptPanel::Refresh() { shownSlot = GetModelScriptSlot(); }

void ScriptPanel::Realize() { FormController::Realize(); }

int32_t ScriptPanel::GetModelScriptSlot()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return 0;
    int32_t slot = 0;
    if (editAddress < 0) {
        slot = engine->rack.selectedMultiScriptSlot;
    } else if (Instrument* instrument = engine->rack.GetInstrument(editAddress)) {
        slot = instrument->scriptIdxEdited;
    }
    return slot >= 0 && slot < TabCount ? slot : 0;
}

void ScriptPanel::WriteModelScriptSlot(int32_t slot)
{
    Engine* engine = GetEngine();
    if (engine == nullptr || slot < 0 || slot >= TabCount)
        return;
    if (editAddress < 0)
        engine->rack.selectedMultiScriptSlot = slot;
    else if (Instrument* instrument = engine->rack.GetInstrument(editAddress))
        instrument->scriptIdxEdited = slot;
}

ScriptSlot* ScriptPanel::GetSlotData(int32_t n)
{
    Engine* engine = GetEngine();
    if (engine == nullptr || n < 0 || n >= TabCount)
        return nullptr;
    if (editAddress < 0)
        return &engine->rack.multiScriptSlots[n];
    Instrument* instrument = engine->rack.GetInstrument(editAddress);
    return instrument != nullptr ? &instrument->scriptSlots[n] : nullptr;
}

bool ScriptPanel::RequestUnlock()
{
    if (editAddress < 0)
        return true;
    const ScriptSlot* slot = GetSlotData(shownSlot);
    return slot == nullptr || slot->password.Length() == 0 || slot->unlocked;
}

OV::VGX::Form* ScriptPanelSubFormCtrl::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    if (auto* panel = dynamic_cast<ScriptPanel*>(form))
        panel->hostControl = this;
    return form;
}
