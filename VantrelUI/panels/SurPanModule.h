#pragma once
// The surround panner's panel: the speaker field of the layout with the
// sources placed in it, the layout, algorithm and mouse-mode menus, the
// panner's switches and knobs, and one meter per output channel labelled by
// its speaker. The field's positions go to the panner's source parameters
// as the user drags; the running panner's live positions and the channel
// levels are read on every tick. A group's chain uses the panel as it is,
// an instrument's insert chain and the output section wrapped in
// InstrumentEffectPanel.

#include "VantrelUI/panels/EffectPanel.h"

#include <cstdint>

class ComboKnob;
class LevelMeter;
class SurroundEditor;

namespace OV::VGX {
class ButtonMenu;
class LabelControl;
class SwitchControl;
}

class SurPanModule : public EffectPanel {
public:
    static constexpr int32_t EditorId = 1, MismatchLedId = 2, LayoutMenuId = 19, AlgorithmMenuId = 66,
                             MouseModeMenuId = 34, OptionsSwitchId = 46, SizeKnobId = 25;
    static constexpr int32_t MeterCount = 16;
    // The control ids of meter k and of its two label rows.
    static constexpr int32_t MeterIds[MeterCount] = {10, 13, 17, 20, 22, 23, 31, 37, 38, 39, 40, 41, 42, 43, 44, 45};
    static constexpr int32_t UpperLabelIds[MeterCount] = {48, 49, 51, 52, 53, 54, 55, 56,
                                                          57, 58, 59, 60, 61, 62, 63, 64};
    static constexpr int32_t LowerLabelIds[MeterCount] = {69, 77, 78, 79, 80, 81, 82, 83,
                                                          84, 70, 71, 72, 73, 74, 75, 76};
    // The field's pictures and fonts.
    static constexpr int32_t SpeakerFont = 42, SourceFont = 43;
    static constexpr int32_t SpeakerPicture = 662, SourcePicture = 748, MarkerPicture = 749;

    SurPanModule();

    // Once: the common controls, the panel's own (knobs with their unit
    // marks, meters drawn upright), the field's resources and the three
    // menus; then the field from the slot, reset when the slot asks.
    void Realize() override;
    // The common part; then, while the slot holds a surround panner, the
    // algorithm mark, the bound controls, the field, the mouse-mode mark
    // and the speaker labels.
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;
    // On a timer tick with an address: a pending source reset, the
    // mismatch light, the live source positions and the channel meters.
    bool OnEvent(int32_t code, void* data) override;

    SurroundEditor* GetEditor() const { return editor_; }
    LevelMeter* GetMeter(int32_t k) const { return k >= 0 && k < MeterCount ? meters_[k] : nullptr; }
    OV::VGX::LabelControl* GetUpperLabel(int32_t k) const { return k >= 0 && k < MeterCount ? upper_[k] : nullptr; }
    OV::VGX::LabelControl* GetLowerLabel(int32_t k) const { return k >= 0 && k < MeterCount ? lower_[k] : nullptr; }
    OV::VGX::ButtonMenu* GetMenu(int32_t id) const;
    OV::VGX::SwitchControl* GetMismatchLed() const { return led_; }

private:
    bool HoldsPanner();
    // The speakers, sources and size from the slot into the field.
    void LoadEditor();
    // While the slot asks (its sources-changed flag, which reading
    // clears): the first source to its start and the others arranged
    // around it, reported back to the slot.
    void ResetEditorIfAsked();
    void ShowSpeakerLabels();
    void MarkMenu(OV::VGX::ButtonMenu* menu, int32_t current);
    void OnEditorMoved(const void* record);
    void OnMouseMode();
    void Tick();

    SurroundEditor* editor_ = nullptr;
    OV::VGX::ButtonMenu* layoutMenu_ = nullptr;
    OV::VGX::ButtonMenu* mouseModeMenu_ = nullptr;
    OV::VGX::ButtonMenu* algorithmMenu_ = nullptr;
    OV::VGX::SwitchControl* switches_[4] = {};
    ComboKnob* knobs_[8] = {};
    OV::VGX::SwitchControl* led_ = nullptr;
    OV::VGX::LabelControl* upper_[MeterCount] = {};
    OV::VGX::LabelControl* lower_[MeterCount] = {};
    LevelMeter* meters_[MeterCount] = {};
};

using SurPanModuleGroup = SurPanModule;
using SurPanModuleInst = InstrumentEffectPanel<SurPanModule>;
