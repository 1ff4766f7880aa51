#pragma once
// The convolution panel of an instrument's insert or send chain or of the
// output section: the impulse file's name, length, bits and channels; the
// impulse display with its split marker and envelope, which takes an audio
// file dropped on it; stepping through the audio files of the impulse's
// folder; the pre-delay, the return (a knob in the send chain, the dry and
// return faders elsewhere), reverse, auto gain and the envelope switch; the
// latency and sample-rate menus; and the size and filters of the early or
// the late part, one page at a time. The registered panel is the module
// wrapped in InstrumentEffectPanel, as every panel of an instrument chain.

#include "VantrelUI/panels/EffectPanel.h"

#include <cstdint>

class ComboFader;
class ComboKnob;
class Engine;
class IRWaveFormForm;
class IRWaveFormSubFormCtrl;

namespace OV::VGX {
class ButtonMenu;
class LabelControl;
class SwitchControl;
}

class IRCModule : public EffectPanel {
public:
    static constexpr int32_t PreDelayKnobId = 14, ReturnKnobId = 48, SizeKnobId = 30, HighPassKnobId = 3,
                             LowPassKnobId = 12, DryFaderId = 100, ReturnFaderId = 101;
    static constexpr int32_t LatencyMenuId = 7, RateMenuId = 8, AutoGainId = 21, ReverseId = 51, EnvelopeId = 36,
                             PreviousId = 44, NextId = 47, EarlyId = 24, LateId = 25;
    static constexpr int32_t NameLabelId = 31, LengthLabelId = 39, BitsLabelId = 45, ChannelsLabelId = 22,
                             MismatchLabelId = 1, DropHintId = 54, MissingLabelId = 2, DisplayId = 66;
    // The rate menu's "preserve length" and the latency menu's "disable
    // compensation".
    static constexpr int32_t PreserveLengthItem = 9, NoCompensationItem = -2;
    // Timer ticks the pointer rests on the file name before its full path
    // shows.
    static constexpr int32_t HintDelay = 14;

    IRCModule();

    bool CanBeSend() const override { return true; }
    // Its presets may carry the impulse files along.
    bool PresetsCarrySamples() override { return true; }
    bool OnEvent(int32_t code, void* data) override;
    void Realize() override;
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // What the engine's convolution calls name: the address, the slot and
    // whether it sits in the insert chain (the output section's slots are
    // told apart by the address).
    struct Target {
        Engine* engine;
        int32_t address;
        int32_t slot;
        bool insert;
    };
    Target GetTarget();
    // The late page of size and filters (else the early one), the switches
    // and knobs following; then a refresh.
    void SelectPage(bool late);
    bool IsLatePage() const { return late_; }
    int32_t GetHoverCount() const { return hover_; }
    IRWaveFormForm* GetWaveForm() const;
    OV::VGX::Control* GetControl(int32_t id) const { return const_cast<IRCModule*>(this)->FindControl(id); }
    OV::VGX::ButtonMenu* GetRateMenu() const { return rateMenu_; }
    OV::VGX::ButtonMenu* GetLatencyMenu() const { return latencyMenu_; }

private:
    bool HoldsConvolution();
    void ShowImpulseFile();
    void FillMenus();
    void MarkMenus();
    void ShowEnvelope();
    void OnRateChosen();
    void OnLatencyChosen();
    // The wait cursor while the convolution takes its settings, then the
    // display read again.
    void Commit(bool waitCursor);
    // The file a drag brings that the display takes, empty for none.
    Path DroppedImpulse(const OV::UIA::DragEvent& drag) const;
    bool InDisplay(int32_t x, int32_t y);
    void OnPointer(int32_t x, int32_t y);
    void Tick();

    ComboKnob* knobs_[5] = {};
    ComboFader* faders_[2] = {};
    OV::VGX::SwitchControl* switches_[7] = {};
    OV::VGX::ButtonMenu* rateMenu_ = nullptr;
    OV::VGX::ButtonMenu* latencyMenu_ = nullptr;
    IRWaveFormSubFormCtrl* display_ = nullptr;
    bool late_ = true;
    // 0 idle, 1..14 ticks counted on the file name, 15 the hint shown.
    int32_t hover_ = 0;
};

