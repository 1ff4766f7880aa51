// The step modulator panel: its step editor, step count and tools menu.
#include "VantrelUI/controls/StepEditor.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/panels/ChosenItem.h"
#include "VantrelUI/panels/ModulatorPanels.h"
#include "engine/modules/ModulatorRecords.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <algorithm>

namespace {

using K = EffectControlKind;

// The step editor, the step count field and the tools menu are not set up from this table; Realize
// adopts them and OnControlMessage serves them.
constexpr EffectControl StepControls[] = {
    {36, K::Knob, HertzMark},
    {21, K::Switch},
    {25, K::Switch},
};
constexpr int32_t StepPreviewParameters[] = {182};

// Names no step by itself: currentStep_ selects the step, so the code below sets that member
// before a read or write of this parameter.
constexpr int32_t StepValueParameter = 311;
constexpr int32_t StepCountParameter = 312;
// Limits what the field offers. OnParameterChanged clamps to 0 instead, so a smaller stored count
// is drawn as it stands.
constexpr int32_t FewestSteps = 3;
// The record holds this many steps whatever the count.
constexpr int32_t StoredSteps = StepModParams::StepCount;
// Snapped steps land on semitones.
constexpr float SnapResolution = 12.0f;
constexpr int32_t StepFont = 2;

} // namespace

GroupStepModModule::GroupStepModModule() : ModulatorPanel("step mod", StepControls) { showModulation = true; }

// OnToolsMenu applies the same test before it writes into a modulator's record.
bool GroupStepModModule::ShowsModulator(const IntMod& modulator) const
{
    return modulator.kind == ModulatorKindStep;
}

std::span<const int32_t> GroupStepModModule::PreviewParameters() const { return StepPreviewParameters; }

void GroupStepModModule::Realize()
{
    // Read before the base runs, because the base's Realize changes the answer. A repeated call
    // must not adopt the controls or build the menu again.
    const bool first = !IsRealized();
    ModulatorPanel::Realize();
    if (!first)
        return;
    stepCount_ = Adopt<ValueEditEx>(StepCountFieldId);
    stepEditor_ = Adopt<StepEditor>(StepEditorId);
    tools_ = Adopt<OV::VGX::ButtonMenu>(ToolsMenuId);
    if (stepEditor_ != nullptr) {
        stepEditor_->textBackgroundColour = 0xFF00161A;
        stepEditor_->centreLineColour = 0xFF95D4DC;
        stepEditor_->barColour = 0xFF59959E;
        // The editor is attached already: it takes the font from the library
        // at once, or it would never draw its value text.
        stepEditor_->font.Switch(StepFont, GetFontLibrary(), GetResourceFlag());
    }
    // The upper limit is the record's capacity, so the field offers no count beyond the stored
    // steps.
    if (stepCount_ != nullptr)
        stepCount_->SetRange("#", FewestSteps, StoredSteps, 1.0f);
    if (tools_ != nullptr) {
        OV::VGX::PopupMenu& menu = tools_->GetMenu();
        menu.RemoveAllItems();
        menu.AppendItem("reset   ", nullptr, ToolReset);
        // AppendItem returns the item's index, which SetItemFlags wants; ToolSnap is the item's
        // id, so later calls go through FindItemById.
        const int32_t snap = menu.AppendItem("snap 1 / 12   ", nullptr, ToolSnap);
        menu.SetItemFlags(snap, OV::VGX::ItemCheckable);
    }
}

// Keeps the menu mark and the editor's resolution in step, 12 when on and 0 when off. It changes
// the display alone; the record is written in OnToolsMenu.
void GroupStepModModule::ShowSnap(bool on)
{
    if (tools_ != nullptr) {
        OV::VGX::PopupMenu& menu = tools_->GetMenu();
        menu.SetItemFlags(menu.FindItemById(ToolSnap), on ? OV::VGX::ItemChecked : OV::VGX::ItemCheckable);
    }
    if (stepEditor_ != nullptr) {
        stepEditor_->resolution = on ? SnapResolution : 0.0f;
        stepEditor_->Invalidate(0);
    }
}

// The snap state comes straight from the record, while the count and the step values are read as
// parameters.
void GroupStepModModule::RefreshKind(const IntMod& modulator)
{
    ShowSnap(modulator.arpegg.snapTo12 != 0);
    if (stepCount_ != nullptr)
        UpdateValueEdit(stepCount_);
    OnParameterChanged();
}

// Reloads the bars from the parameters. A stored count of -2 gives no bars, and one above
// StoredSteps is cut to StoredSteps, which keeps the loop inside the values.
void GroupStepModModule::OnParameterChanged()
{
    if (stepEditor_ == nullptr)
        return;
    // The record never holds more steps than this, whatever a stored count
    // says.
    const int32_t shown = std::clamp(GetParameterValue(StepCountParameter).AsInteger(), 0, StoredSteps);
    stepEditor_->stepCount = shown;
    for (int32_t i = 0; i < shown; ++i) {
        // Left at the last step shown when the loop ends, so later code cannot rely on its old
        // value.
        currentStep_ = i;
        stepEditor_->values[i] = GetParameterValue(StepValueParameter).AsFloat();
    }
    stepEditor_->Invalidate(0);
}

bool GroupStepModModule::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (ModulatorPanel::OnControlMessage(id, message, record))
        return true;
    if (message != OV::VGX::MessageCommitted)
        return false;
    switch (id) {
    case StepCountFieldId:
        if (stepCount_ == nullptr)
            return false;
        OnValueEditEvent(*static_cast<const ValueEditExEvent*>(record));
        return true;
    case StepEditorId: {
        if (stepEditor_ == nullptr)
            return false;
        // A line's summary repeats what its single steps reported.
        const auto& event = *static_cast<const StepEditorNotification*>(record);
        if (!event.rangeFlag) {
            // SetParameter is given no step number, so the reported step has to be selected first.
            currentStep_ = event.step;
            SetParameter(StepValueParameter, ParameterValue::Float(event.value));
        }
        return true;
    }
    case ToolsMenuId: {
        int32_t item = 0;
        if (ChosenItemId(tools_, item))
            OnToolsMenu(item);
        return true;
    }
    default:
        return false;
    }
}

void GroupStepModModule::OnToolsMenu(int32_t item)
{
    if (item == ToolReset) {
        // Runs over the stored steps, not just the shown ones: with a count of 3 the fourth step
        // is zeroed too, and raising the count later brings back no old value.
        for (int32_t i = 0; i < StoredSteps; ++i) {
            currentStep_ = i;
            SetParameter(StepValueParameter, ParameterValue::Float(0.0f));
        }
        OnParameterChanged();
    } else if (item == ToolSnap && tools_ != nullptr) {
        // The menu has turned the mark over already.
        OV::VGX::PopupMenu& menu = tools_->GetMenu();
        // Tests for exactly the value ShowSnap sets for a marked item.
        const bool on = menu.GetItemFlags(menu.FindItemById(ToolSnap)) == OV::VGX::ItemChecked;
        // This write bypasses SetParameter, so the modulator is looked up afresh and its kind
        // checked. Without a step modulator just the display follows the menu.
        if (IntMod* modulator = FindModulator(); modulator != nullptr && ShowsModulator(*modulator))
            modulator->arpegg.snapTo12 = on ? 1 : 0;
        ShowSnap(on);
    }
}
