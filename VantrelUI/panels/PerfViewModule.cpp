/*
 * Shows the script controls of an instrument's performance view and keeps them current from the
 * timer tick. GetRowLevel resolves the slot from the model and stores it in shownSlot, which the
 * tick then uses to ask the engine for changes. While shownSlot is negative, a tick can do the
 * pending first build but asks for no changes.
 */
#include "VantrelUI/panels/PerfViewModule.h"

#include "VantrelUI/forms/GuiContextOwner.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "uia/src/windows/EventCodes.h"

PerfViewModule::PerfViewModule()
{
    gridX = 66;
    gridY = 2;
    performanceStyle = true;
}

void PerfViewModule::Realize() { ModulePanel::Realize(); }

int32_t PerfViewModule::GetModelScriptSlot()
{
    Engine* engine = GetEngine();
    Instrument* instrument = engine != nullptr && editAddress >= 0 ? engine->rack.GetInstrument(editAddress) : nullptr;
    if (instrument == nullptr)
        return -1;
    const int32_t slot = instrument->performanceViewSlot;
    // A stored slot number outside the script slots counts as no performance view.
    return slot >= 0 && slot < Instrument::ScriptSlotCount ? slot : -1;
}

int32_t PerfViewModule::GetRowLevel()
{
    shownSlot = GetModelScriptSlot();
    return shownSlot >= 0 ? LayoutGrid() : 0;
}

void PerfViewModule::SetHighlighted(bool on)
{
    if (highlighted == on)
        return;
    highlighted = on;
    BuildControls(true);
}

void PerfViewModule::OnNotify(const int16_t* address, int32_t)
{
    if (address != nullptr && editAddress >= 0 && *address == int16_t(editAddress))
        BuildControls(true);
}

bool PerfViewModule::OnEvent(int32_t code, void* data)
{
    const bool hostShown = IsShown() && (hostControl == nullptr || hostControl->IsVisible());
    Engine* engine = GetEngine();
    if (code == OV::UIA::EventTimerTick && hostShown && editAddress >= 0 && engine != nullptr) {
        // At most one branch runs per tick. A pending build goes first and leaves the change
        // queries to a later tick; while the host is hidden it stays pending.
        if (rebuildPending) {
            BuildControls(true);
            rebuildPending = false;
        } else if (shownSlot >= 0 && engine->TakeScriptControlsChanged(editAddress, shownSlot)) {
            if (GuiContext* context = GetContext(); context != nullptr && context->GetOwner() != nullptr)
                context->GetOwner()->LayOutMainForm();
        } else if (shownSlot >= 0 && engine->TakeScriptValuesChanged(editAddress, shownSlot)) {
            BuildControls(false);
        }
    }
    return ScriptUIModule::OnEvent(code, data);
}
