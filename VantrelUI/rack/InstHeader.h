#pragma once
// The full-size view of a rack slot that holds one instrument: its icon,
// name, output and MIDI channel, voices, memory, maximum voices, purge
// state, solo and mute, tune, pan, volume and output meters, all editable;
// it opens the instrument in the editor, shows the slot's aux sends and
// the instrument's performance view, steps to the neighbouring patch
// files, shrinks the slot to one line and removes it. The same header
// shows above the instrument editor, highlighted.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/rack/RackSlotPanel.h"

#include <cstdint>

class ComboKnob;

namespace OV::VGX {
class TextEditControl;
}

// Form resource of the instrument header.
constexpr int32_t InstHeaderForm = 134;

class InstHeader final : public RackSlotPanel {
public:
    static OV::VGX::Form* Create() { return new InstHeader; }

    static constexpr int32_t PerformanceSwitch = 4;
    static constexpr int32_t NameField = 6;
    static constexpr int32_t OwnRemoveSwitch = 11;
    static constexpr int32_t TuneKnob = 32;
    static constexpr int32_t AuxSendsSwitch = 35;
    static constexpr int32_t IconLabel = 38;
    // The edit switch of an instrument with a file, and of one without.
    static constexpr int32_t SavedEditPicture = 990;
    static constexpr int32_t UnsavedEditPicture = 103;
    // The output and MIDI channel menus' look in a single-instrument slot.
    static constexpr int32_t MenuPicture = 172;
    // The header's background: plain, over the slot's own picture, and the
    // same two above the instrument editor.
    static constexpr int32_t PlainBackground = 153;
    static constexpr int32_t SkinnedBackground = 771;
    static constexpr int32_t HighlightBackground = 838;
    static constexpr int32_t SkinnedHighlightBackground = 839;
    // The tune knob's form and background, plain and over the slot's
    // picture.
    static constexpr int32_t PlainKnobForm = 2;
    static constexpr int32_t SkinnedKnobForm = 86;
    static constexpr int32_t PlainKnobBackground = 87;
    static constexpr int32_t SkinnedKnobBackground = 884;

    // The full-size realize; control 10 gives way to the header's own
    // remove switch 11; kind 4 notifications and a selection frame.
    void Realize() override;
    void Refresh() override;
    // Its own address only.
    void OnNotify(const int16_t* address, int32_t kind) override;
    // The look over the slot's own picture (skinned) or the plain one: the
    // background (the highlighted one above the editor), the remove, aux
    // and size switches and the tune knob, shown again from its parameter.
    void ApplySlotPicture(bool skinned);
    // While the host shows it, the full-size tick; hidden, it takes every
    // message and does nothing.
    bool OnEvent(int32_t code, void* data) override;
    // The full-size listener, then the header's own controls.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

private:
    // The host control visible, and in the composite form also the control
    // that holds the composite.
    bool IsShownByItsHosts() const;
    // The slot's own icon, else the category icon of the index.
    void ShowIcon(int32_t catIconIdx);

    bool realized_ = false;
    OV::VGX::TextEditControl* name_ = nullptr;
    ComboKnob* tune_ = nullptr;
    OV::VGX::LabelControl* icon_ = nullptr;
    OV::VGX::SwitchControl* ownRemove_ = nullptr;
    OV::VGX::SwitchControl* auxSends_ = nullptr;
    OV::VGX::SwitchControl* performance_ = nullptr;
};

// The sub-form control that shows an instrument header. Inside the
// composite form of an instrument and its performance view (form 160) the
// header counts as the form of the control that hosts that composite, so
// that the instrument list reaches the header through the control it made.
class InstHeaderSubFormControl final : public SubFormCtrl<InstHeader> {
public:
    static OV::VGX::Control* Create() { return new InstHeaderSubFormControl; }

    // The header, told which control hosts it.
    OV::VGX::Form* CreateForm() override;
};
