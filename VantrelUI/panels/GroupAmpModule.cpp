#include "VantrelUI/panels/GroupAmpModule.h"

#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/panels/PanelLookup.h"
#include "engine/core/LoadLock.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

namespace {

constexpr int32_t ValueChanged = 100001;
// The one-character caption of the volume knob.
constexpr char VolumeCaption[] = "\xae";

} // namespace

void GroupAmpModule::Realize()
{
    const bool first = !IsRealized();
    ModulePanel::Realize();
    if (!first)
        return;
    modulation_ = FindPanelControl<OV::VGX::SwitchControl>(*this, ModulationSwitch, true);
    volume_ = FindPanelControl<ComboKnob>(*this, VolumeKnob, true);
    pan_ = FindPanelControl<ComboKnob>(*this, PanKnob, true);
    output_ = FindPanelControl<OV::VGX::ButtonMenu>(*this, OutputMenu, true);
    channelRouting_ = FindPanelControl<OV::VGX::SwitchControl>(*this, ChannelRoutingSwitch, true);
    for (ComboKnob* knob : {volume_, pan_})
        if (knob != nullptr)
            knob->controller = this;
    if (volume_ != nullptr)
        volume_->SetCaption(VolumeCaption);
}

void GroupAmpModule::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    if (const Instrument* instrument = PanelInstrument(*this)) {
        if (modulation_ != nullptr)
            modulation_->SetValue(instrument->routersOpenAmp ? 1 : 0);
        if (channelRouting_ != nullptr)
            channelRouting_->SetValue(instrument->upDownMixOpenGroup ? 1 : 0);
    }
    for (ComboKnob* knob : {volume_, pan_})
        if (knob != nullptr)
            UpdateComboKnob(knob);
    if (output_ != nullptr) {
        OV::VGX::PopupMenu& menu = output_->GetMenu();
        FillOutputMenu(&menu, true);
        const int32_t output = GetParameterValue(OutputParameter).AsInteger();
        // The separator under the default entry shares its id and is no
        // choice.
        for (int32_t i = 0; i < int32_t(menu.GetItemCount()); ++i)
            if (!menu.GetItem(i)->separator)
                menu.SetItemFlags(i, menu.GetItem(i)->id == output ? CheckedItem : UncheckedItem);
        UpdateButtonMenu(output_);
    }
}

void GroupAmpModule::SetFlag(bool Instrument::*flag, const OV::VGX::SwitchControl* control)
{
    // Until the view has followed: a load on another thread may free the
    // instrument written and shown.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
    if (Instrument* instrument = PanelInstrument(*this))
        instrument->*flag = control != nullptr && control->GetState() > 0;
    BroadcastNotification(nullptr, true);
}

bool GroupAmpModule::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (message != ValueChanged)
        return false;
    switch (id) {
    case VolumeKnob:
    case PanKnob:
        if (record != nullptr)
            OnComboKnobEvent(*static_cast<const ComboEvent*>(record));
        break;
    case OutputMenu:
        if (output_ != nullptr)
            OnButtonMenuEvent(&output_->GetMenu());
        BroadcastNotification(nullptr, true);
        break;
    case ModulationSwitch:
        SetFlag(&Instrument::routersOpenAmp, modulation_);
        break;
    case ChannelRoutingSwitch:
        SetFlag(&Instrument::upDownMixOpenGroup, channelRouting_);
        break;
    default:
        return false;
    }
    return false;
}
