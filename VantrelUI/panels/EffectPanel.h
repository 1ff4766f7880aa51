#pragma once
// The base of every effect panel: the editor of one effect slot in one of
// the four chains (a group's 8 inserts, an instrument's 8 inserts or 8
// sends, an output channel's 4 inserts). It finds the slot it edits anew
// from its four addressing answers on every use, and handles the three
// controls every effect form carries: the "Modulation" switch (control 9,
// which opens or closes the modulation routers of all modulatable insert
// effects of the group at once), the bypass switch (control 11) and the
// preset menu button (control 16). Delete removes the effect with its undo
// step. The kinds' panels run this base's Realize and Refresh first, and
// hand its listener every control event first.
//
// The panel of a group's chain uses ModulePanel's addressing; the panel of
// an instrument's chain or of the output section is the same kind wrapped
// in InstrumentEffectPanel.

#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>

class EffectSlot;

namespace OV::VGX {
class ButtonMenu;
class SwitchControl;
}

class EffectPanel : public ModulePanel {
public:
    static constexpr int32_t RoutersSwitchId = 9;
    static constexpr int32_t BypassSwitchId = 11;
    static constexpr int32_t PresetButtonId = 16;
    // Pictures of the bypass switch and preset button by chain; a preset
    // button whose form chose 317 or 459 keeps that look in group and
    // instrument chains.
    static constexpr int32_t GroupBypassPicture = 300, GroupPresetPicture = 242, GroupPresetLook = 317;
    static constexpr int32_t InstrumentBypassPicture = 460, InstrumentPresetPicture = 243, InstrumentPresetLook = 459;
    static constexpr int32_t OutputBypassPicture = 505, OutputPresetPicture = 504;
    // Undo actions of a removed group insert, instrument insert and send
    // effect.
    static constexpr int32_t UndoGroupInsertRemoved = 27, UndoInstrumentInsertRemoved = 28,
                             UndoSendRemoved = 29;

    // Bound knobs follow automation and live modulation on every tick. The
    // filter forms carry their preset button under another id.
    explicit EffectPanel(int32_t presetButtonId = PresetButtonId);

    // On a timer tick the bypass switch shows the engine's value when the
    // engine flagged its parameter; then the controller's handling.
    bool OnEvent(int32_t code, void* data) override;
    // Once: the module panel's realization, the three common controls (not
    // focusable, heard by the panel), the selection frame (widened for the
    // output section, whose knobs take no modulation drops) and the preset
    // menu.
    void Realize() override;
    // Deferred while hidden (IsRefreshPending then tells the kind to stop
    // too); else the routers switch from the group slot's routersOpen and
    // the bypass switch from the engine.
    void Refresh() override;
    // Value changes of controls 9, 11 and the preset button; false for every other
    // control and message, which the kind handles.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;
    // Removes the effect from its chain: a group's (and the same module of
    // every selected group), an instrument's insert or send chain with the
    // undo step of each, or the output section's selected insert, with no
    // undo step and the selection cleared.
    void OnKey() override;
    // The knobs and background of the chain, then the bypass and preset
    // pictures; outside groups the routers switch goes, as only groups
    // have modulation routers.
    void ApplyVariantStyle() override;
    // For the kinds without modulation routers: the routers switch
    // disabled, its caption empty.
    void DisableRoutersSwitch();

    // The slot edited, resolved from the addressing answers; null when the
    // address, group or slot names none.
    EffectSlot* FindEffectSlot();
    // Effects that can sit in a send slot edit the instrument's send slot
    // in panel mode 0 (or below); the others are inserts only.
    virtual bool CanBeSend() const { return false; }

    OV::VGX::SwitchControl* GetRoutersSwitch() const { return routersSwitch_; }
    OV::VGX::SwitchControl* GetBypassSwitch() const { return bypassSwitch_; }
    OV::VGX::ButtonMenu* GetPresetButton() const { return presetButton_; }

protected:
    // Found by id, heard by the panel and never focused (a knob also takes
    // the panel as its controller, so that modulation sources dropped on
    // it reach the panel); null when the form has no such control (or one
    // of another type).
    template <class ControlType>
    ControlType* Adopt(int32_t id);
    void Listen(OV::VGX::Control& control);

private:
    void SetRoutersOpen();

    OV::VGX::SwitchControl* routersSwitch_ = nullptr;
    OV::VGX::SwitchControl* bypassSwitch_ = nullptr;
    OV::VGX::ButtonMenu* presetButton_ = nullptr;
    const int32_t presetButtonId_;
};

template <class ControlType>
ControlType* EffectPanel::Adopt(int32_t id)
{
    auto* control = dynamic_cast<ControlType*>(FindControl(id));
    if (control != nullptr)
        Listen(*control);
    return control;
}

// The instrument-level answers of an effect panel: no group; the edit
// address and the stored slot, or in the output section (panel mode 2)
// 8192 + the channel and the slot of the engine's selected output insert
// (-1 for both when none is selected).
int32_t InstrumentEffectAddress(ModulePanel& panel);
int32_t InstrumentEffectSlot(ModulePanel& panel);

// The panel of a kind in an instrument's chain or the output section.
template <class Kind>
class InstrumentEffectPanel : public Kind {
public:
    using Kind::Kind;
    int32_t GetEditAddress() override { return InstrumentEffectAddress(*this); }
    int32_t GetModuleIndex() override { return this->ReadModuleIndex(false); }
    int32_t GetModuleSlot() override { return InstrumentEffectSlot(*this); }
};

// The form registry's factory of a panel class.
template <class Panel>
OV::VGX::Form* CreateEffectPanel()
{
    return new Panel;
}
