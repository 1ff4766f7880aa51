/*
 * Runs the controls the modulator forms share and routes the remaining ones to a table given by
 * the derived panel. Realize looks the controls up once and makes the panel their listener. From
 * then on values reach the controls through Refresh and the timer tick, and user changes come back
 * through OnControlMessage. The modulator is looked up again for each use instead of being kept,
 * because a load may free it. Refresh and SetRoutersOpen therefore deal with the load lock before
 * they ask for it.
 */
#include "VantrelUI/panels/ModulatorPanel.h"

#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/GraphDisplay.h"
#include "VantrelUI/forms/FormControlBindings.h"
#include "VantrelUI/forms/ModulationTargetNames.h"
#include "VantrelUI/panels/PanelLookup.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Group.h"
#include "engine/modules/ModulatorRecords.h"
#include "formats/elements/ModulePresetElement.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <string>

void StorePreview(GraphDisplay& graph, std::span<const float> values)
{
    std::span<float> samples = graph.GetSamples();
    // The shorter length bounds the copy: 200 values for a graph of 150 samples fill those 150 and
    // drop the last 50, while with too few values the graph's remaining samples keep their old
    // contents.
    const size_t n = std::min(samples.size(), values.size());
    for (size_t i = 0; i < n; ++i)
        samples[i] = graph.StoredValue(values[i]);
    graph.Invalidate(0);
}

ModulatorPanel::ModulatorPanel(const char* presetFolderName, std::span<const EffectControl> controls)
    : table_(controls)
{
    presetFolder = Path::ConstructFromText(String("modulators"), true);
    presetFolder.Append(Path::ConstructFromText(String(presetFolderName), true));
}

IntMod* ModulatorPanel::FindModulator()
{
    Group* group = PanelGroup(*this);
    return group != nullptr ? group->GetIntMod(GetModuleSlot()) : nullptr;
}

void ModulatorPanel::Listen(OV::VGX::Control& control)
{
    control.AddListener(this);
    control.focusable = false;
    // The cast yields null for switches and menus, which get the listener alone.
    if (auto* knob = dynamic_cast<ComboKnob*>(&control))
        knob->controller = this;
}

OV::VGX::Control* ModulatorPanel::GetKindControl(int32_t id) const { return table_.Find(id); }

bool ModulatorPanel::OnEvent(int32_t code, void* data)
{
    Engine* engine = GetEngine();
    if (code == OV::UIA::EventTimerTick && engine != nullptr && IsRealized()) {
        const int32_t address = GetEditAddress();
        // One redraw covers the whole preview, so the loop stops at the first flagged parameter.
        for (int32_t parameter : PreviewParameters())
            if (engine->TestFlagBit(address, parameter)) {
                OnParameterChanged();
                break;
            }
        // Zero stands for no bound parameter: if the lookup leaves it untouched, the test below
        // skips the bypass switch.
        int32_t parameter = 0, sync = 0;
        LookupFormControlParameter(GetResourceId(), BypassSwitchId, &parameter, &sync);
        if (bypassSwitch_ != nullptr && parameter != 0 && engine->TestFlagBit(address, parameter)) {
            SetDirtyFlag();
            UpdateSwitch(bypassSwitch_);
        }
    }
    // The base also receives the ticks handled above, and its answer is the one returned.
    return ModulePanel::OnEvent(code, data);
}

void ModulatorPanel::Realize()
{
    // Read before the base call, after which IsRealized may already be true and the lookups below
    // would be skipped. The early return also keeps a repeated call from adding the listeners
    // twice.
    const bool first = !IsRealized();
    ModulePanel::Realize();
    if (!first)
        return;
    routersSwitch_ = Adopt<OV::VGX::SwitchControl>(RoutersSwitchId);
    presetButton_ = Adopt<OV::VGX::ButtonMenu>(PresetButtonId);
    bypassSwitch_ = Adopt<OV::VGX::SwitchControl>(BypassSwitchId);
    targetLabel_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(TargetLabelId));
    if (targetLabel_ != nullptr)
        targetLabel_->focusable = false;
    // The flag is settled by then, since a kind without routers clears it in its constructor.
    if (!hasRouters_ && routersSwitch_ != nullptr) {
        routersSwitch_->SetEnabled(false);
        routersSwitch_->SetText("");
    }
    EnableSelectionFrame(true);
    if (presetButton_ != nullptr)
        FillModulePresetMenu(&presetButton_->GetMenu());
    table_.Adopt(*this, [this](OV::VGX::Control& control) { Listen(control); }, false);
}

void ModulatorPanel::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    const IntMod* modulator = FindModulator();
    if (modulator == nullptr)
        return;
    // Comes before the kind test, so the switches and the label follow the slot even while it
    // holds a modulator of another kind.
    RefreshCommon(*modulator);
    if (!ShowsModulator(*modulator))
        return;
    table_.Refresh(*this);
    RefreshKind(*modulator);
}

void ModulatorPanel::RefreshCommon(const IntMod& modulator)
{
    // Also guards the read of targets[0] below. Without a target the three controls keep what they
    // last showed.
    if (!HasTarget(modulator.targets, modulator.targetCount))
        return;
    if (routersSwitch_ != nullptr)
        routersSwitch_->SetValue(modulator.routersOpen != 0 ? 1 : 0);
    if (targetLabel_ != nullptr) {
        const char* name = GetModulationTargetName(modulator.targets[0].target);
        std::string text = name != nullptr ? name : "";
        // The label names the first target only, and the tilde tells that there are more. A
        // nameless first target of two shows just the tilde.
        if (modulator.targetCount >= 2)
            text += "~";
        targetLabel_->SetTextString(text);
    }
    if (bypassSwitch_ != nullptr)
        UpdateSwitch(bypassSwitch_);
}

bool ModulatorPanel::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (message != OV::VGX::MessageCommitted)
        return false;
    if (OnCommonControl(id))
        return true;
    if (!table_.Write(*this, id, record))
        return false;
    // Called only after a successful write, so the kind's hook can rely on the new value having
    // been handed on.
    OnKindControlChanged(id);
    return true;
}

// Claims its three ids even when the control is missing or the kind has no routers, so the table
// is not asked to write them.
bool ModulatorPanel::OnCommonControl(int32_t id)
{
    switch (id) {
    case BypassSwitchId:
        if (bypassSwitch_ != nullptr)
            OnSwitchEvent(bypassSwitch_);
        return true;
    case PresetButtonId:
        if (presetButton_ != nullptr)
            ShowModulePresetMenu(&presetButton_->GetMenu(), PresetIntMod);
        return true;
    case RoutersSwitchId:
        if (hasRouters_)
            SetRoutersOpen();
        return true;
    default:
        return false;
    }
}

void ModulatorPanel::SetRoutersOpen()
{
    // Until the view has followed: a load on another thread may free the
    // modulator written and shown.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
    IntMod* modulator = FindModulator();
    if (modulator == nullptr || routersSwitch_ == nullptr || !modulator->IsUsed())
        return;
    modulator->routersOpen = float(routersSwitch_->GetState()) > 0.0f ? 1 : 0;
    BroadcastNotification(nullptr, true);
}

void ModulatorPanel::OnKey()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    // Read once, so the removal, the undo step and the notification all name the same address.
    const int32_t address = GetEditAddress();
    engine->RemoveInternalModulatorTarget(address, GetModuleIndex(), GetModuleSlot(), -1);
    GetContext()->GetParameterCalls().RecordUndoStep(*engine, address, UndoModulatorRemoved, 0, 0);
    const int16_t notified = int16_t(address);
    PostNotification(&notified, false);
}
