#pragma once
// The master strip above the rack: the master tempo (knob, text field and
// tap button), the switch that makes the engine follow the host's tempo,
// the metronome (on switch, volume, beat light), the master tuning (knob
// and the frequency of A4 as text) and the tuning tone (on switch, key,
// volume). Tempo, tuning, tone key and both volumes are module-wide
// preferences that every instance's audio processing reads; the three
// switches belong to this instance's engine.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/forms/FormController.h"

#include <cstdint>
#include <string>

class ComboKnob;

namespace OV::VGX {
class LabelControl;
class SelectorControl;
class SwitchControl;
class TextEditControl;
class ValueEditControl;
}

// Form resource of the strip.
constexpr int32_t MasterModuleForm = 37;

class MasterModule final : public FormController {
public:
    static OV::VGX::Form* Create() { return new MasterModule; }

    // Controls of form 37.
    static constexpr int32_t TapSwitch = 1;
    static constexpr int32_t BeatLight = 2;
    static constexpr int32_t MetronomeSwitch = 3;
    static constexpr int32_t ToneSwitch = 4;
    static constexpr int32_t KeyUpSwitch = 5;
    static constexpr int32_t KeyDownSwitch = 6;
    static constexpr int32_t TempoText = 7;
    static constexpr int32_t TuneText = 8;
    static constexpr int32_t MetronomeVolume = 10;
    static constexpr int32_t ToneVolume = 11;
    static constexpr int32_t TempoKnob = 12;
    static constexpr int32_t TuneKnob = 13;
    static constexpr int32_t KeyField = 14;
    static constexpr int32_t ExternSyncSwitch = 18;
    static constexpr int32_t TapShade = 30;
    static constexpr int32_t TempoKnobShade = 31;
    static constexpr int32_t ExternSyncFrame = 32;

    // Once: every control reports here and keeps the keyboard away from
    // itself; both knobs take their steps and drag speeds; then Refresh.
    void Realize() override;
    // Every control from the module-wide values and the engine's switches.
    void Refresh() override;
    // While the hosting control is hidden every event is taken and ignored.
    // The timer tick lights the beat light, shows the host's tempo while
    // the engine follows it, and refreshes after a script changed the
    // master tuning.
    bool OnEvent(int32_t code, void* data) override;
    // Value changes (100001) of the strip's controls; answers false.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // Decimal text, read the same in every locale: the tempo held to 20..400
    // BPM, the tuning to 200 cents either side of 440 Hz. Text that is no
    // finite number reads as 0 and so takes the lower bound.
    static void ParseTempoText(const std::string& text);
    static void ParseTuneText(const std::string& text);
    // One tap on the engine's clock of processed frames: from the second
    // tap on, the master tempo follows the taps' running average. The
    // first tap, a tap more than 2 s after the last and one with the clock
    // behind the last start afresh; one within 0.1 s of the last only moves
    // the last tap time.
    void TapTempo();

    // Knob positions 0..1 and the values they stand for.
    static double TempoFromPosition(double v) { return 20.0 + 20.0 * v + 360.0 * v * v; }
    static double PositionFromTempo(double bpm);
    static double PositionFromTune(double factor);
    static double PositionFromGain(double gain);
    static double GainFromPosition(double v);

    double GetTapAverage() const { return tapAverage_; }

    // The sub-form control the strip is shown in; set when it makes the
    // strip.
    OV::VGX::Control* hostControl = nullptr;

private:
    void ShowTempoText(double bpm);
    void SetKey(int32_t key);

    bool realized_ = false;
    double lastTapTime_ = -1.0;
    // 0 until an interval between two taps has been measured.
    double tapAverage_ = 0.0;
    ComboKnob* tempoKnob_ = nullptr;
    ComboKnob* tuneKnob_ = nullptr;
    OV::VGX::TextEditControl* tempoText_ = nullptr;
    OV::VGX::TextEditControl* tuneText_ = nullptr;
    OV::VGX::SwitchControl* tap_ = nullptr;
    OV::VGX::SwitchControl* beat_ = nullptr;
    OV::VGX::SwitchControl* metronome_ = nullptr;
    OV::VGX::SwitchControl* tone_ = nullptr;
    OV::VGX::SwitchControl* externSync_ = nullptr;
    OV::VGX::SelectorControl* metronomeVolume_ = nullptr;
    OV::VGX::SelectorControl* toneVolume_ = nullptr;
    OV::VGX::ValueEditControl* key_ = nullptr;
    OV::VGX::LabelControl* tapShade_ = nullptr;
    OV::VGX::LabelControl* knobShade_ = nullptr;
};

class MasterModuleSubFormControl final : public SubFormCtrl<MasterModule> {
public:
    static OV::VGX::Control* Create() { return new MasterModuleSubFormControl; }

    MasterModuleSubFormControl();
    // The strip, told which control shows it.
    OV::VGX::Form* CreateForm() override;
};
