#include "VantrelUI/panels/ScriptSlotUIModule.h"

#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "gp/src/Files/ScriptSlot.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

void ScriptSlotUIModule::Realize()
{
    FormController::Realize();
    if (realized_)
        return;
    realized_ = true;
    edit_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(EditControl));
    lock_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(LockControl));
    bypass_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(BypassControl));
    presets_ = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(PresetControl));
    for (OV::VGX::Control* control : {static_cast<OV::VGX::Control*>(edit_), static_cast<OV::VGX::Control*>(lock_),
                                      static_cast<OV::VGX::Control*>(bypass_),
                                      static_cast<OV::VGX::Control*>(presets_)})
        if (control != nullptr) {
            control->AddListener(this);
            control->focusable = false;
        }
    // The lock only shows.
    if (lock_ != nullptr)
        lock_->SetEnabled(false);
    if (presets_ != nullptr)
        FillModulePresetMenu(&presets_->GetMenu());
}

void ScriptSlotUIModule::RefreshSlot(bool rebuild)
{
    // The panel shows the area whose level the layout needs, so a hidden
    // area must still learn whether it is that one: its widgets are built
    // once it shows.
    if (rebuild) {
        shownSlot = GetModelScriptSlot();
        active = LayoutGrid() == heightLevel;
    }
    BuildControls(rebuild);
    const ScriptSlot* slot = GetSlotData(shownSlot);
    if (slot == nullptr)
        return;
    if (edit_ != nullptr)
        edit_->SetState(slot->sourceEditorOpen ? 1 : 0);
    if (lock_ != nullptr)
        lock_->SetState(slot->password.Length() != 0 ? 1 : 0);
    if (bypass_ != nullptr)
        bypass_->SetState(slot->bypass ? 1 : 0);
}

bool ScriptSlotUIModule::OnSlotControlEvent(int32_t id, int32_t code, void* data)
{
    if (code != ValueChanged)
        return false;
    if (id == PresetControl && presets_ != nullptr) {
        ShowModulePresetMenu(&presets_->GetMenu(), ScriptPresetKind);
    } else if (id == BypassControl && bypass_ != nullptr) {
        if (Engine* engine = GetEngine())
            engine->SetScriptBypass(editAddress, shownSlot, bypass_->GetState() != 0);
    } else if (id == EditControl && edit_ != nullptr) {
        const bool on = edit_->GetState() != 0;
        if (on && !RequestUnlock()) {
            edit_->SetState(0);
            return true;
        }
        std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
        if (ScriptSlot* slot = GetSlotData(shownSlot))
            slot->sourceEditorOpen = on;
        const int16_t address = int16_t(editAddress);
        BroadcastNotification(&address, false);
    }
    return OnControlEvent(id, code, data);
}
