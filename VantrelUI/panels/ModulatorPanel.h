#pragma once
// The base of the modulator panels: the editor of one of the 16 internal
// modulators of the edited group, the module slot being the modulator's
// index. It handles the four controls every modulator form carries: the
// "Modulation" switch (control 9, which shows or hides the modulator's
// router rows), the bypass switch (11), the preset menu button (17) and
// the target label (47), which names what the modulator drives. Delete
// removes the modulator with its undo step.
//
// A kind's panel gives its table of knobs, switches and menus (rows as the
// effect kinds' panels write theirs), looked up once as the common controls
// are, shown from the engine in table order while the slot holds a
// modulator of the kind (another kind's keeps the last values shown), and
// written back by the form controller when the user changes one; a kind
// with more to do adds it around this. A kind with a curve preview names
// the parameters whose engine flags redraw it on a timer tick and draws it
// in OnParameterChanged.

#include "VantrelUI/panels/EffectKindPanel.h"
#include "VantrelUI/panels/KindControlTable.h"
#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>
#include <span>

class ComboKnob;
class GraphDisplay;
class IntMod;

namespace OV::VGX {
class ButtonMenu;
class LabelControl;
class SwitchControl;
}

class ModulatorPanel : public ModulePanel {
public:
    static constexpr int32_t RoutersSwitchId = 9;
    static constexpr int32_t BypassSwitchId = 11;
    static constexpr int32_t PresetButtonId = 17;
    static constexpr int32_t TargetLabelId = 47;
    static constexpr int32_t UndoModulatorRemoved = 30;

    // The preset folder "modulators" with the kind's folder below it, and
    // the kind's controls.
    ModulatorPanel(const char* presetFolderName, std::span<const EffectControl> controls);

    // On a timer tick: the preview is drawn again once when the engine
    // flagged one of its parameters, and the bypass switch shows the
    // engine's value when the engine flagged its parameter; then the
    // controller's handling.
    bool OnEvent(int32_t code, void* data) override;
    // Once: the module panel's realization, the common controls (heard by
    // the panel but the label, none focusable), a disabled and blank
    // routers switch where the kind has no routers, the selection frame and
    // the preset menu; then the kind's controls, the knobs given their unit
    // marks.
    void Realize() override;
    // Leaves the looked-up controls in place.
    void Unrealize() override {}
    // Deferred while hidden (IsRefreshPending then tells the kind to stop
    // too); else, for a modulator with assignments, the routers switch from
    // routersOpen, the target label and the bypass switch; then, while the
    // slot holds a modulator of the kind, the kind's controls in table order
    // and RefreshKind.
    void Refresh() override;
    // Value changes of controls 9, 11 and 17, then of the kind's controls,
    // each written to its parameter; false for every other control and
    // message, which the kind handles.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;
    // Removes the modulator from the group and the matching one from every
    // other selected group, with undo step 30.
    void OnKey() override;

    // The group's modulator at the panel's slot; null when the address,
    // group or slot names none.
    IntMod* FindModulator();

    OV::VGX::SwitchControl* GetRoutersSwitch() const { return routersSwitch_; }
    OV::VGX::SwitchControl* GetBypassSwitch() const { return bypassSwitch_; }
    OV::VGX::ButtonMenu* GetPresetButton() const { return presetButton_; }
    OV::VGX::LabelControl* GetTargetLabel() const { return targetLabel_; }
    // The kind's control of the id, null when the form lacks it.
    OV::VGX::Control* GetKindControl(int32_t id) const;

protected:
    // Whether the modulator is one the kind's controls show.
    virtual bool ShowsModulator(const IntMod& modulator) const = 0;
    // After the table's controls were shown from the modulator.
    virtual void RefreshKind(const IntMod&) {}
    // After the table's control of the id was written.
    virtual void OnKindControlChanged(int32_t) {}
    // The envelope follower and glide have no router rows of their own:
    // their constructors call this.
    void WithoutRouters() { hasRouters_ = false; }
    // The parameters whose engine flags redraw the preview, in the order
    // they are tested; none without a preview.
    virtual std::span<const int32_t> PreviewParameters() const { return {}; }

    // Found by id, heard by the panel and never focused (a knob also takes
    // the panel as its controller, so that modulation sources dropped on it
    // reach the panel); null when the form has no such control (or one of
    // another type).
    template <class ControlType>
    ControlType* Adopt(int32_t id);

private:
    void Listen(OV::VGX::Control& control);
    // Controls 9, 11 and 17 of a modulator with assignments.
    void RefreshCommon(const IntMod& modulator);
    // True for controls 9, 11 and 17.
    bool OnCommonControl(int32_t id);
    void SetRoutersOpen();

    OV::VGX::SwitchControl* routersSwitch_ = nullptr;
    OV::VGX::SwitchControl* bypassSwitch_ = nullptr;
    OV::VGX::ButtonMenu* presetButton_ = nullptr;
    OV::VGX::LabelControl* targetLabel_ = nullptr;
    bool hasRouters_ = true;
    KindControlTable table_;
};

template <class ControlType>
ControlType* ModulatorPanel::Adopt(int32_t id)
{
    auto* control = dynamic_cast<ControlType*>(FindControl(id));
    if (control != nullptr)
        Listen(*control);
    return control;
}

// Stores a preview's values in the graph (unipolar or bipolar as the graph
// is set) and marks it for repainting.
void StorePreview(GraphDisplay& graph, std::span<const float> values);
