#pragma once
// The source panel of the edited group: playback mode, tuning, key
// tracking, reverse playback, release trigger, MIDI channel, interpolation
// and the time-stretch and slicing settings of the machine modes. One class
// serves the sampler layout (form 13, modes sampler and disk streaming)
// and the machine layout (form 27, the other four modes), in which the
// mode rebinds two knobs and a switch. Entering beat machine mode needs a
// group whose zones are all sliced; leaving it discards the slices, so
// both are guarded by messages and a question.

#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>

class ComboKnob;
class ValueEditEx;

namespace OV::VGX {
class ButtonMenu;
class SwitchControl;
}

class GroupSourceModule final : public ModulePanel {
public:
    static OV::VGX::Form* Create() { return new GroupSourceModule; }

    static constexpr int32_t SamplerForm = 13;
    static constexpr int32_t MachineForm = 27;
    // Controls of both forms.
    static constexpr int32_t TuneKnob = 2;
    static constexpr int32_t ModeMenu = 16;
    static constexpr int32_t MidiChannelMenu = 25;
    static constexpr int32_t TrackingSwitch = 17;
    static constexpr int32_t ReleaseTriggerSwitch = 18;
    static constexpr int32_t ReleaseTimeField = 60;
    static constexpr int32_t ReverseSwitch = 50;
    static constexpr int32_t NoteMonoSwitch = 35;
    static constexpr int32_t ModulationSwitch = 14;
    static constexpr int32_t PresetMenu = 15;
    static constexpr int32_t ReleaseTimeLabel = 33;
    static constexpr int32_t NoteMonoLabel = 47;
    // The sampler form's.
    static constexpr int32_t QualityMenu = 2000;
    // The machine form's.
    static constexpr int32_t SpeedKnob = 24;
    static constexpr int32_t FirstModeKnob = 23;
    static constexpr int32_t SecondModeKnob = 32;
    static constexpr int32_t LegatoSwitch = 38;
    static constexpr int32_t GrainSizeMenu = 20;
    static constexpr int32_t ModeSwitch = 36;
    static constexpr int32_t LegatoLabel = 41;
    static constexpr int32_t GrainSizeLabel = 57;

    // Playback modes.
    static constexpr int32_t Sampler = 0;
    static constexpr int32_t ToneMachine = 1;
    static constexpr int32_t TimeMachine = 2;
    static constexpr int32_t DiskStreaming = 3;
    static constexpr int32_t BeatMachine = 4;
    static constexpr int32_t TimeMachine2 = 5;
    static constexpr int32_t ModeParameter = 223;
    static constexpr int32_t ReleaseTriggerParameter = 204;
    static constexpr int32_t ModulePresetKind = 4;

    static constexpr const char* NoZonesMessage = "This group contains no zones.\nPlease add and slice a sample first";
    static constexpr const char* UnslicedMessage =
        "This group contains a not yet sliced sample.\nPlease slice the sample first in the loop editor";
    static constexpr const char* LeaveBeatMachineQuestion =
        "Switching off beat machine mode will lose\nall slice marks. Do you want to do this?";

    void Realize() override;
    // A timer tick while an instrument is edited: the MIDI channel menu is
    // filled again when the engine's MIDI ports changed.
    bool OnEvent(int32_t code, void* data) override;
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // The parameter switch 36 edits in the current mode; 0 for none.
    int32_t GetModeSwitchParameter() const { return modeSwitchParameter_; }

private:
    bool IsMachineForm() const { return GetResourceId() == MachineForm; }
    void FillMenus();
    void ShowReleaseTriggerControls();
    // The machine form's knobs and switch as the mode wants them.
    void ApplyMode(int32_t mode);
    void ChangeMode();
    // False when the group cannot enter beat machine mode; the user was
    // told why.
    bool ReadyForBeatMachine();
    // Every zone of the group loses its slices, the engine suspended.
    void ClearGroupSlices();

    bool realized_ = false;
    int32_t modeSwitchParameter_ = 0;
    ComboKnob* tune_ = nullptr;
    ComboKnob* speed_ = nullptr;
    ComboKnob* firstModeKnob_ = nullptr;
    ComboKnob* secondModeKnob_ = nullptr;
    OV::VGX::ButtonMenu* mode_ = nullptr;
    OV::VGX::ButtonMenu* midiChannel_ = nullptr;
    OV::VGX::ButtonMenu* quality_ = nullptr;
    OV::VGX::ButtonMenu* grainSize_ = nullptr;
    OV::VGX::ButtonMenu* preset_ = nullptr;
    OV::VGX::SwitchControl* tracking_ = nullptr;
    OV::VGX::SwitchControl* releaseTrigger_ = nullptr;
    OV::VGX::SwitchControl* reverse_ = nullptr;
    OV::VGX::SwitchControl* noteMono_ = nullptr;
    OV::VGX::SwitchControl* legato_ = nullptr;
    OV::VGX::SwitchControl* modeSwitch_ = nullptr;
    OV::VGX::SwitchControl* modulation_ = nullptr;
    ValueEditEx* releaseTime_ = nullptr;
};
