#pragma once
// The on-screen keyboard at the bottom of the rack area: 85 keys (seven
// octaves and a top C) moved over the 128 MIDI keys by a module-wide octave
// shift, a pitch wheel and a modulation wheel. The keys and wheels play
// into the engine for one target instrument; on each tick the keys light
// up where the engine holds a note, take the colours of the target's key
// map (zones, key switches) and the wheels follow the slot's channel,
// except where the mouse holds them.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/forms/FormController.h"

#include <cstdint>

namespace OV::VGX {
class LabelControl;
class SelectorControl;
class SwitchControl;
}

// Form resource of the keyboard.
constexpr int32_t KeyboardModuleForm = 26;

class KeyboardModule final : public FormController {
public:
    static OV::VGX::Form* Create() { return new KeyboardModule; }

    // Every key follows the engine until the mouse holds it.
    KeyboardModule();

    static constexpr int32_t KeyCount = 85;
    static constexpr int32_t OctaveDownSwitch = 1;
    static constexpr int32_t OctaveUpSwitch = 2;
    static constexpr int32_t OctaveLabel = 3;
    static constexpr int32_t PitchWheel = 89;
    static constexpr int32_t ModulationWheel = 90;
    static constexpr int32_t HighestOctaveShift = 3;
    // Key values the key pictures draw: nothing, a key-switch key, a key
    // that zones play.
    static constexpr uint32_t PlainKey = 0;
    static constexpr uint32_t KeySwitchKey = 3;
    static constexpr uint32_t MappedKey = 4;
    // The control id of each key index, lowest key first.
    static const int32_t KeyControlIds[KeyCount];

    // The instrument the keyboard plays, -1 for none: the mini view's slot,
    // the edited instrument, the selected slot, else the first occupied
    // slot with a program.
    int32_t GetTargetAddress() const;
    // Once: the keys, switches and wheels report here and leave the
    // keyboard focus alone; the pitch wheel starts centred.
    void Realize() override;
    // The octave label.
    void Refresh() override;
    // Nothing while hidden; the tick follows the engine.
    bool OnEvent(int32_t code, void* data) override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // The MIDI key a key index plays at the current octave shift.
    static int32_t KeyOf(int32_t index);
    // The key index of a control id, -1 for a control that is no key.
    static int32_t KeyIndexOf(int32_t controlId);
    // The velocity of a press d pixels above the bottom of a key h pixels
    // high: 127 at the bottom, 98 in the middle, 1 at the top.
    static int32_t VelocityAt(int32_t d, int32_t h);

    OV::VGX::SwitchControl* GetKey(int32_t index) const { return keys_[index]; }
    bool IsShownPressed(int32_t index) const { return shownPressed_[index] != 0; }
    bool IsFollowingEngine(int32_t index) const { return followsEngine_[index] != 0; }

    // Set by the hosting control when it makes the form: hidden there, the
    // keyboard takes every message and does nothing.
    const OV::VGX::Control* host = nullptr;

private:
    void FollowEngine(int32_t target);
    void OnKey(int32_t index, int32_t target, const void* record);

    bool realized_ = false;
    OV::VGX::SwitchControl* keys_[KeyCount] = {};
    OV::VGX::LabelControl* octaveLabel_ = nullptr;
    OV::VGX::SelectorControl* pitchWheel_ = nullptr;
    OV::VGX::SelectorControl* modulationWheel_ = nullptr;
    uint8_t shownPressed_[KeyCount] = {};
    uint8_t followsEngine_[KeyCount];
    bool modulationHeld_ = false;
    bool pitchHeld_ = false;
};

class KeyboardModuleSubFormControl final : public SubFormCtrl<KeyboardModule> {
public:
    static OV::VGX::Control* Create() { return new KeyboardModuleSubFormControl; }
    // The keyboard learns its host.
    OV::VGX::Form* CreateForm() override;
};
