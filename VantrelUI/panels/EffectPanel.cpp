/*
 * Edits one effect slot of a group, an instrument or the output section. FindEffectSlot resolves
 * the slot anew from panel mode, address, group and slot index, so no slot pointer is kept between
 * calls. Realize looks up the shared switches and preset button once, Refresh and the timer tick
 * bring them up to date from the engine, and OnControlMessage carries their changes back. OnKey
 * removes the effect, choosing the engine call by the same addressing.
 */
#include "VantrelUI/panels/EffectPanel.h"

#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/forms/FormControlBindings.h"
#include "effects/base/ModuleClassId.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/EffectSlot.h"
#include "formats/elements/ModulePresetElement.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/ButtonMenu.h"

namespace {

// The output section's selection word: channel << 8 | slot, -1 for none.
int32_t SelectedOutputInsert(const ModulePanel& panel)
{
    const Engine* engine = panel.GetEngine();
    return engine != nullptr ? engine->selectedOutputInsert : -1;
}

// For example, selection 0x0203 gives channel 2 and slot 3. The sign is tested first because
// masking -1 would give 255 instead of "none".
int32_t ChannelOf(int32_t selection) { return selection < 0 ? -1 : (selection >> 8) & 0xFF; }
int32_t SlotOf(int32_t selection) { return selection < 0 ? -1 : selection & 0xFF; }

// The effects whose parameters modulators reach, and which so have
// modulation routers in a group.
bool HasModulationRouters(int32_t type) { return type >= EffectSurroundPanner && type <= EffectSendLevels; }

} // namespace

int32_t InstrumentEffectAddress(ModulePanel& panel)
{
    // The call is qualified because InstrumentEffectPanel overrides GetEditAddress to come back
    // here; a virtual call would recurse without end.
    if (panel.GetPanelMode() != OutputSectionMode)
        return panel.ModulePanel::GetEditAddress();
    const int32_t selection = SelectedOutputInsert(panel);
    // Adding the channel keeps output addresses at or above OutputSectionAddress, the test by
    // which FindEffectSlot tells them from instruments: channel 2 gives 8194.
    return selection < 0 ? -1 : OutputSectionAddress + ChannelOf(selection);
}

int32_t InstrumentEffectSlot(ModulePanel& panel)
{
    return panel.GetPanelMode() == OutputSectionMode ? SlotOf(SelectedOutputInsert(panel)) : panel.fixedAddress;
}

EffectPanel::EffectPanel(int32_t presetButtonId) : presetButtonId_(presetButtonId) { showModulation = true; }

EffectSlot* EffectPanel::FindEffectSlot()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return nullptr;
    const int32_t address = GetEditAddress();
    // Must precede the instrument lookup, since these addresses are positive too. Channel and slot
    // both come from the engine's current selection, and the slot is bounded here because its byte
    // can hold up to 255 while the array has InsertCount entries.
    if (address >= OutputSectionAddress) {
        const int32_t selection = engine->selectedOutputInsert;
        EngineOutputChannel* output = engine->rack.GetOutput(ChannelOf(selection));
        const int32_t slot = SlotOf(selection);
        return output != nullptr && slot >= 0 && slot < EngineOutputChannel::InsertCount ? &output->effects[slot]
                                                                                          : nullptr;
    }
    if (address < 0)
        return nullptr;
    const Instrument* instrument = engine->rack.GetInstrument(address);
    if (instrument == nullptr)
        return nullptr;
    const int32_t group = GetModuleIndex(), slot = GetModuleSlot();
    if (group >= 0) {
        const Group* edited = instrument->GetGroup(group);
        return edited != nullptr ? edited->GetInsertEffect(slot) : nullptr;
    }
    // Without a group, the send chain is used only if the kind can be a send and the mode is 0 or
    // below; every other combination reads the inserts.
    return CanBeSend() && GetPanelMode() <= 0 ? instrument->GetSendEffect(slot) : instrument->GetInsertEffect(slot);
}

bool EffectPanel::OnEvent(int32_t code, void* data)
{
    Engine* engine = GetEngine();
    if (code == OV::UIA::EventTimerTick && bypassSwitch_ != nullptr && engine != nullptr) {
        int32_t parameter = 0, sync = 0;
        LookupFormControlParameter(GetResourceId(), BypassSwitchId, &parameter, &sync);
        // A parameter still 0 after the lookup means there is nothing to follow. Testing the flag
        // first limits the redraw to ticks on which the engine marked the bypass parameter,
        // without waiting for a full Refresh.
        if (parameter != 0 && engine->TestFlagBit(GetEditAddress(), parameter)) {
            UpdateSwitch(bypassSwitch_);
            bypassSwitch_->Invalidate(0);
        }
    }
    return ModulePanel::OnEvent(code, data);
}

void EffectPanel::Listen(OV::VGX::Control& control)
{
    control.AddListener(this);
    control.focusable = false;
    if (auto* knob = dynamic_cast<ComboKnob*>(&control))
        knob->controller = this;
}

void EffectPanel::Realize()
{
    const bool first = !IsRealized();
    ModulePanel::Realize();
    if (!first)
        return;
    routersSwitch_ = Adopt<OV::VGX::SwitchControl>(RoutersSwitchId);
    bypassSwitch_ = Adopt<OV::VGX::SwitchControl>(BypassSwitchId);
    presetButton_ = Adopt<OV::VGX::ButtonMenu>(presetButtonId_);
    EnableSelectionFrame(true);
    if (GetPanelMode() == OutputSectionMode) {
        acceptsModulationDrops = false;
        SetSelectionFrameRect(0, 0, 14, 0);
    }
    if (presetButton_ != nullptr)
        FillModulePresetMenu(&presetButton_->GetMenu());
}

void EffectPanel::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    // Only group slots drive this switch; with no slot found it keeps its last value.
    if (routersSwitch_ != nullptr && GetModuleIndex() >= 0)
        if (const EffectSlot* slot = FindEffectSlot())
            routersSwitch_->SetValue(slot->routersOpen ? 1 : 0);
    if (bypassSwitch_ != nullptr)
        UpdateSwitch(bypassSwitch_);
}

bool EffectPanel::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != OV::VGX::MessageCommitted)
        return false;
    // The preset id is a constructor argument, so it is compared here and not in the switch below.
    // The message is claimed even if the form has no such button, so derived kinds do not see it.
    if (id == presetButtonId_) {
        if (presetButton_ != nullptr)
            ShowModulePresetMenu(&presetButton_->GetMenu(), GetModuleIndex() < 0 && GetPanelMode() == 0
                                                                ? PresetSendEffect
                                                                : PresetInsertEffect);
        return true;
    }
    switch (id) {
    case BypassSwitchId:
        if (bypassSwitch_ != nullptr)
            OnSwitchEvent(bypassSwitch_);
        return true;
    case RoutersSwitchId:
        SetRoutersOpen();
        return true;
    default:
        return false;
    }
}

void EffectPanel::SetRoutersOpen()
{
    Engine* engine = GetEngine();
    // Until the view has followed: a load on another thread may free the
    // effects written and shown.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(engine);
    const int32_t group = GetModuleIndex();
    if (engine == nullptr || routersSwitch_ == nullptr || group < 0)
        return;
    const int32_t address = GetEditAddress();
    const Instrument* instrument = address >= 0 ? engine->rack.GetInstrument(address) : nullptr;
    const Group* edited = instrument != nullptr ? instrument->GetGroup(group) : nullptr;
    if (edited == nullptr)
        return;
    // Opening reaches every modulatable effect of the group; the others
    // (compressor, limiter, inverter) are closed either way.
    const bool open = routersSwitch_->GetState() > 0;
    // Every occupied slot is written, not just the modulatable ones: with the switch on, a
    // compressor still gets false, while empty slots are left alone.
    for (int32_t i = 0; i < Group::InsertSlotCount; ++i)
        if (EffectSlot* slot = edited->GetInsertEffect(i); slot != nullptr && !slot->IsEmpty())
            slot->routersOpen = open && HasModulationRouters(slot->effectType);
    // Sent while the load lock is still held, as the lock is released only when the function
    // returns.
    BroadcastNotification(nullptr, true);
}

void EffectPanel::OnKey()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    int32_t address = GetEditAddress();
    const int32_t group = GetModuleIndex(), slot = GetModuleSlot(), mode = GetPanelMode();
    // Stays 0 for the output section, and then no undo step is recorded.
    int32_t undo = 0;
    if (group >= 0) {
        engine->RemoveGroupInsertEffect(address, group, slot);
        undo = UndoGroupInsertRemoved;
    } else if (mode == 1) {
        engine->RemoveInstrumentInsertEffect(address, slot);
        undo = UndoInstrumentInsertRemoved;
    } else if (mode == 0) {
        engine->RemoveSendEffect(address, slot);
        undo = UndoSendRemoved;
    } else if (mode == OutputSectionMode) {
        // Copied before the selection is cleared below, as both channel and slot are decoded from
        // it. The address becomes -1 so that the notification names no instrument.
        const int32_t selection = engine->selectedOutputInsert;
        engine->ClearOutputInsertEffect(ChannelOf(selection), SlotOf(selection));
        engine->selectedOutputInsert = -1;
        address = -1;
    }
    if (undo != 0)
        GetContext()->GetParameterCalls().RecordUndoStep(*engine, address, undo, 0, 0);
    const int16_t notified = int16_t(address);
    PostNotification(&notified, false);
}

void EffectPanel::ApplyVariantStyle()
{
    ConfigureSendKnobs(*this);
    // Read before SetPicture replaces it. Since both special looks are recognized, a button with
    // 459 placed in a group gets 317, and stays in the special style if this runs again. The
    // output section ignores the look and uses its own picture.
    const int32_t look = presetButton_ != nullptr ? presetButton_->GetPictureId() : 0;
    const bool ownLook = look == GroupPresetLook || look == InstrumentPresetLook;
    int32_t bypass = 0, preset = 0;
    if (GetModuleIndex() >= 0) {
        bypass = GroupBypassPicture;
        preset = ownLook ? GroupPresetLook : GroupPresetPicture;
    } else {
        if (routersSwitch_ != nullptr) {
            routersSwitch_->SetVisible(false);
            routersSwitch_->SetEnabled(false);
        }
        if (GetPanelMode() == OutputSectionMode) {
            bypass = OutputBypassPicture;
            preset = OutputPresetPicture;
        } else {
            bypass = InstrumentBypassPicture;
            preset = ownLook ? InstrumentPresetLook : InstrumentPresetPicture;
        }
    }
    if (bypassSwitch_ != nullptr)
        bypassSwitch_->SetPicture(bypass);
    if (presetButton_ != nullptr)
        presetButton_->SetPicture(preset);
}

void EffectPanel::DisableRoutersSwitch()
{
    if (routersSwitch_ == nullptr)
        return;
    routersSwitch_->SetEnabled(false);
    routersSwitch_->SetText("");
}
