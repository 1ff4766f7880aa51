#pragma once
// What every effect kind's panel does with its own controls: its table of
// knobs, switches, menus, faders and labels, each looked up once as the
// common controls are, shown from the engine in table order while the
// edited slot holds the kind's effect (a slot holding another effect keeps
// the last values shown), and written back by the form controller when the
// user changes one. Kinds with more to do (modes, meters, the return knob)
// add it around this.

#include "VantrelUI/panels/EffectPanel.h"
#include "VantrelUI/panels/KindControlTable.h"

#include <cstdint>
#include <span>

class ComboKnob;

// Unit marks of the knobs' caption font.
inline constexpr char DecibelMark[] = "\xAE";
inline constexpr char HertzMark[] = "\xAF";
inline constexpr char PercentMark[] = "\xB0";
inline constexpr char MillisecondMark[] = "\xB2";

class EffectKindPanel : public EffectPanel {
public:
    // The kind's effect type, its preset folder below "effects" (null for
    // none), its controls and the id of its form's preset button.
    EffectKindPanel(int32_t effectType, const char* presetFolderName, std::span<const EffectControl> controls,
                    int32_t presetButtonId = PresetButtonId);

    // Once: the common controls, then the kind's, the knobs given their
    // unit marks.
    void Realize() override;
    // Leaves the looked-up controls in place.
    void Unrealize() override {}
    // The common part; then, while the slot holds the kind's effect
    // (ShowsSlot), every control in table order and RefreshKind.
    void Refresh() override;
    // The common controls first; then a value change of one of the kind's
    // controls is written to its parameter.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    int32_t GetEffectType() const { return effectType_; }
    // The kind's control of the id, null when the form lacks it.
    OV::VGX::Control* GetKindControl(int32_t id) const;

protected:
    // Whether the slot holds what the kind's controls show: its effect.
    virtual bool ShowsSlot(const EffectSlot& slot) const;
    // After the table's controls were shown from the slot.
    virtual void RefreshKind() {}
    // After the table's control of the id was written.
    virtual void OnKindControlChanged(int32_t) {}
    ComboKnob* GetKnob(int32_t id) const;

private:
    const int32_t effectType_;
    KindControlTable table_;
};

// Hides and disables the control, or shows and enables it; true when its
// visibility changed.
bool ShowControl(OV::VGX::Control* control, bool shown);
