/*
 * Keeps a strip of controls and the values behind them in step, in both directions. A control's
 * change arrives in OnControlMessage, which writes a module-wide preference or one of the engine's
 * switches; most cases then call Refresh, which reads everything back, so clamped or rounded
 * values appear in the controls. The timer tick brings in what changes elsewhere: the beat mark,
 * the host's tempo and a tuning set by a script. Knob positions run from 0 to 1 and pass through
 * pairs of inverse conversions. Realize must have found the controls first; a control it did not
 * find stays null and is skipped.
 */
#include "VantrelUI/rack/MasterModule.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "engine/core/Engine.h"
#include "engine/core/SharedValues.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/ControlValue.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Fields/ValueEditControl.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>

namespace {

constexpr int32_t ValueChanged = 100001;
constexpr double LowestTempo = 20.0;
constexpr double HighestTempo = 400.0;
constexpr int32_t LowestKey = 24;
constexpr int32_t HighestKey = 120;
// The tuning preference is a factor on this frequency, so factor 1 shows as 440.00.
constexpr double ConcertPitch = 440.0;
// Two seconds between taps start a new measurement; taps closer than a
// tenth of a second count as one.
constexpr double TapTimeout = 2.0;
constexpr double TapBounce = 0.1;
// Share of each new interval in the running tempo; the rest stays with the earlier taps.
constexpr double TapSmoothing = 0.1;

// Each preference is loaded and stored atomically on its own; nothing here relies on the order in
// which two of them become visible.
constexpr std::memory_order Relaxed = std::memory_order_relaxed;

// The leading decimal number of the text (spaces and one sign allowed
// before it), whatever the process's locale; 0 for text that starts with
// none and for infinities and not-a-number.
double ReadDecimal(const std::string& text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    // from_chars takes a minus sign itself but no plus; after a plus the
    // digits must follow.
    if (p < end && *p == '+') {
        // Without the check below, from_chars would accept the minus and read "+-5" as -5.
        ++p;
        if (p < end && *p == '-')
            return 0.0;
    }
    // Parsing stops at the first character that does not belong to the number, so "120.5 BPM"
    // gives 120.5. A number too large for a double reports an error and gives 0; "inf" and "nan"
    // parse without error, which is why finiteness is tested too.
    double number = 0.0;
    const std::from_chars_result read = std::from_chars(p, end, number);
    if (read.ec != std::errc() || !std::isfinite(number))
        return 0.0;
    return number;
}

// Beats per minute × 1000, rounded.
int32_t StoredTempo(double bpm) { return int32_t(std::clamp(bpm, LowestTempo, HighestTempo) * 1000.0 + 0.5); }

// Writes both tuning preferences, so that a tuning set by knob or by text leaves the two equal.
void StoreTuneFactor(double factor)
{
    Preferences& preferences = GetPreferences();
    preferences.masterTuneFactor.store(float(factor), Relaxed);
    preferences.masterTuneFactorSaved.store(float(factor), Relaxed);
}

// A hidden control is disabled as well. Null is accepted because the form may lack the control.
void Show(OV::VGX::Control* control, bool shown)
{
    if (control == nullptr)
        return;
    control->SetVisible(shown);
    control->SetEnabled(shown);
}

void Enable(OV::VGX::Control* control, bool enabled)
{
    if (control != nullptr)
        control->SetEnabled(enabled);
}

// "%.2f" in every locale.
std::string TwoDecimals(double number)
{
    char text[64];
    // to_chars writes no terminating zero, so the string is built from the end pointer it returns.
    // A number too long for the buffer gives an empty string.
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, 2);
    return written.ec == std::errc() ? std::string(text, written.ptr) : std::string();
}

// Null when the id is absent or belongs to a control of another type, so callers have to check the
// pointer they keep.
template <class ControlType>
ControlType* Take(MasterModule& strip, int32_t id)
{
    auto* control = dynamic_cast<ControlType*>(strip.FindControl(id));
    if (control != nullptr) {
        control->AddListener(&strip);
        control->focusable = false;
    }
    return control;
}

// Like Take, but the strip does not listen to the label.
template <class ControlType>
ControlType* TakeLabel(MasterModule& strip, int32_t id)
{
    auto* control = dynamic_cast<ControlType*>(strip.FindControl(id));
    if (control != nullptr)
        control->focusable = false;
    return control;
}

} // namespace

// Solves bpm = 20 + 20v + 360v² for v by completing the square: (v + 1/36)² = (bpm - 20) / 360 +
// 1/1296. For 120 BPM the root is 0.52778, less 0.02778 gives 0.5, the knob's middle.
double MasterModule::PositionFromTempo(double bpm)
{
    return std::sqrt((bpm - 20.0) / 360.0 + 1.0 / 1296.0) - 1.0 / 36.0;
}

// Turns the factor into cents and maps -200..200 onto 0..1. Factor 1 is 0 cents and gives 200 ×
// 0.0025 = 0.5; tunings beyond the range stay at the ends.
double MasterModule::PositionFromTune(double factor)
{
    return std::clamp((1200.0 * std::log2(factor) + 200.0) * 0.0025, 0.0, 1.0);
}

// A doubling of the gain moves the position by 6/72. Gain 1 lies at 0.5, 1/64 at 0 and 64 at 1;
// the result is not clamped.
double MasterModule::PositionFromGain(double gain) { return (6.0 * std::log2(gain) + 36.0) / 72.0; }

// Inverse of PositionFromGain. Position 0 still gives a gain of 1/64, not silence.
double MasterModule::GainFromPosition(double v) { return std::exp2((72.0 * v - 36.0) / 6.0); }

void MasterModule::Realize()
{
    FormController::Realize();
    if (realized_)
        return;
    // Set before the controls are taken, so a second realization does not add the strip as a
    // listener again.
    realized_ = true;
    key_ = Take<OV::VGX::ValueEditControl>(*this, KeyField);
    toneVolume_ = Take<OV::VGX::SelectorControl>(*this, ToneVolume);
    tone_ = Take<OV::VGX::SwitchControl>(*this, ToneSwitch);
    // No pointers are kept for the two key buttons: their messages are told apart by id and act on
    // key_.
    Take<OV::VGX::SwitchControl>(*this, KeyUpSwitch);
    Take<OV::VGX::SwitchControl>(*this, KeyDownSwitch);
    tuneText_ = Take<OV::VGX::TextEditControl>(*this, TuneText);
    tuneKnob_ = Take<ComboKnob>(*this, TuneKnob);
    metronomeVolume_ = Take<OV::VGX::SelectorControl>(*this, MetronomeVolume);
    metronome_ = Take<OV::VGX::SwitchControl>(*this, MetronomeSwitch);
    beat_ = Take<OV::VGX::SwitchControl>(*this, BeatLight);
    tempoKnob_ = Take<ComboKnob>(*this, TempoKnob);
    tempoText_ = Take<OV::VGX::TextEditControl>(*this, TempoText);
    tap_ = Take<OV::VGX::SwitchControl>(*this, TapSwitch);
    externSync_ = Take<OV::VGX::SwitchControl>(*this, ExternSyncSwitch);
    TakeLabel<OV::VGX::LabelControl>(*this, ExternSyncFrame);
    tapShade_ = TakeLabel<OV::VGX::LabelControl>(*this, TapShade);
    knobShade_ = TakeLabel<OV::VGX::LabelControl>(*this, TempoKnobShade);
    // The tempo curve is steepest at position 1, where it rises by 20 + 720 = 740 BPM per unit;
    // divided by 250000 steps that is 0.00296 BPM.
    if (tempoKnob_ != nullptr) {
        tempoKnob_->controller = this;
        // A step moves the tempo by 0.003 BPM at most, so that Shift drags
        // reach fractions of a beat.
        tempoKnob_->SetStepCount(250000);
        tempoKnob_->SetDragScale(0.04f);
        tempoKnob_->SetFineDragFactor(0.002f);
        tempoKnob_->SetValue(0.5f);
    }
    if (tuneKnob_ != nullptr) {
        tuneKnob_->controller = this;
        // One step a cent.
        tuneKnob_->SetValue(0.5f);
        tuneKnob_->SetStepCount(2400);
        tuneKnob_->SetFineDragFactor(0.01f);
    }
    // Position 0.5 is gain 1 for both volumes.
    for (OV::VGX::SelectorControl* volume : {toneVolume_, metronomeVolume_})
        if (volume != nullptr)
            volume->SetDefaultValue(0.5f);
    Refresh();
}

void MasterModule::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // Without an engine the three switches show as off, while the preferences are still shown.
    const Preferences& preferences = GetPreferences();
    Engine* engine = GetEngine();
    const bool toneOn = engine != nullptr && LoadShared(engine->toneOn);
    const bool clickOn = engine != nullptr && LoadShared(engine->clickOn);
    const bool synced = engine != nullptr && LoadShared(engine->hostSync);

    if (key_ != nullptr)
        key_->SetValue(OV::VGX::ControlValue(preferences.refTone.load(Relaxed), OV::VGX::ValueInteger), false, 0,
                       nullptr, true);
    if (tone_ != nullptr)
        tone_->SetValue(toneOn ? 1 : 0);
    if (toneVolume_ != nullptr)
        toneVolume_->SetValue(float(PositionFromGain(preferences.refToneGain.load(Relaxed))));

    const double tune = preferences.masterTuneFactor.load(Relaxed);
    if (tuneKnob_ != nullptr)
        tuneKnob_->SetValue(float(PositionFromTune(tune)));
    if (tuneText_ != nullptr)
        tuneText_->SetText(TwoDecimals(ConcertPitch * tune).c_str());

    if (metronome_ != nullptr)
        metronome_->SetValue(clickOn ? 1 : 0);
    if (metronomeVolume_ != nullptr)
        metronomeVolume_->SetValue(float(PositionFromGain(preferences.metronomeGain.load(Relaxed))));

    // The preference holds thousandths of a BPM: 120000 is 120 BPM.
    const double tempo = preferences.masterTempo.load(Relaxed) / 1000.0;
    if (tempoKnob_ != nullptr)
        tempoKnob_->SetValue(float(PositionFromTempo(tempo)));

    // Has to be worked out before the switch takes its new value, or the old state would be lost.
    const bool syncChanged = externSync_ != nullptr && synced != (externSync_->GetState() > 0);
    if (externSync_ != nullptr)
        externSync_->SetValue(synced ? 1 : 0);
    Show(tapShade_, synced);
    Show(knobShade_, synced);
    Enable(tap_, !synced);
    Enable(tempoKnob_, !synced);
    Enable(tempoText_, !synced);
    // While the engine follows the host, the timer tick writes the host's tempo into this field;
    // the stored master tempo must not replace it.
    if (!synced)
        ShowTempoText(tempo);
    if (syncChanged)
        SetDirtyFlag();
}

bool MasterModule::OnEvent(int32_t code, void* data)
{
    if (hostControl != nullptr && !hostControl->IsVisible())
        return true;
    if (code == OV::UIA::EventTimerTick) {
        if (Engine* engine = GetEngine()) {
            // The metronome's beat mark, counted down whether or not the
            // light shows it.
            const bool flash = engine->TakeOverloadMark() != 0;
            // The light stays dark while the metronome switch is off, even when a mark was taken.
            if (beat_ != nullptr)
                beat_->SetValue(flash && metronome_ != nullptr && metronome_->GetState() > 0 ? 1 : 0);
            if (LoadShared(engine->hostSync))
                ShowTempoText(LoadShared(engine->tempo));
        }
        // Reading and clearing are one atomic step, so a change marked just afterwards stays set
        // for the next tick.
        if (GetPreferences().masterTuneChangedByScript.exchange(false, Relaxed))
            Refresh();
    }
    return FormController::OnEvent(code, data);
}

bool MasterModule::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (message != ValueChanged)
        return false;
    Preferences& preferences = GetPreferences();
    Engine* engine = GetEngine();
    switch (id) {
    case ExternSyncSwitch:
        if (engine != nullptr && externSync_ != nullptr)
            StoreShared(engine->hostSync, externSync_->GetState() > 0);
        // Shades or frees the tempo controls to match the new sync state.
        Refresh();
        break;
    case KeyField:
        if (key_ != nullptr)
            SetKey(key_->value.ToInt());
        break;
    case TuneKnob:
        // The knob sends other kinds of event through the same message; only a changed value may
        // set the tuning.
        if (tuneKnob_ != nullptr && record != nullptr &&
            static_cast<const ComboEvent*>(record)->kind == ComboValueChanged) {
            // Inverse of PositionFromTune: position 0.75 is 100 cents, factor 1.05946, shown as
            // 466.16 Hz.
            const double cents = 400.0 * tuneKnob_->GetValue() - 200.0;
            StoreTuneFactor(std::exp2(cents / 1200.0));
            Refresh();
        }
        break;
    case TempoKnob:
        if (tempoKnob_ != nullptr && record != nullptr &&
            static_cast<const ComboEvent*>(record)->kind == ComboValueChanged) {
            // Position 0.4 gives 20 + 8 + 57.6 = 85.6 BPM. An ordinary drag stores 85, and Refresh
            // then sets the knob to the position of 85; a fine drag keeps 85.6.
            double bpm = TempoFromPosition(tempoKnob_->GetValue());
            // Shift keeps the fractions of a beat.
            if (!tempoKnob_->IsFineDrag())
                bpm = std::trunc(bpm);
            preferences.masterTempo.store(StoredTempo(bpm), Relaxed);
            Refresh();
        }
        break;
    // The volumes need no Refresh, as no other control on the strip shows them.
    case ToneVolume:
        if (toneVolume_ != nullptr)
            preferences.refToneGain.store(float(GainFromPosition(toneVolume_->GetValue())), Relaxed);
        break;
    case MetronomeVolume:
        if (metronomeVolume_ != nullptr)
            preferences.metronomeGain.store(float(GainFromPosition(metronomeVolume_->GetValue())), Relaxed);
        break;
    case TuneText:
        if (tuneText_ != nullptr)
            ParseTuneText(tuneText_->GetText());
        // Rewrites the field with the value in force, so clamped or unreadable input does not stay
        // on display.
        Refresh();
        break;
    case TempoText:
        if (tempoText_ != nullptr)
            ParseTempoText(tempoText_->GetText());
        Refresh();
        break;
    case KeyDownSwitch:
        if (key_ != nullptr)
            SetKey(key_->value.ToInt() - 1);
        break;
    case KeyUpSwitch:
        if (key_ != nullptr)
            SetKey(key_->value.ToInt() + 1);
        break;
    case ToneSwitch:
        if (engine != nullptr && tone_ != nullptr)
            StoreShared(engine->toneOn, tone_->GetState() > 0);
        break;
    case MetronomeSwitch:
        if (engine != nullptr && metronome_ != nullptr)
            StoreShared(engine->clickOn, metronome_->GetState() > 0);
        break;
    case TapSwitch:
        TapTempo();
        Refresh();
        break;
    default:
        break;
    }
    return false;
}

// Holds the key to 24..120 and shows the result: a typed 130 becomes 120, and the down button at
// 24 leaves 24.
void MasterModule::SetKey(int32_t key)
{
    GetPreferences().refTone.store(std::clamp(key, LowestKey, HighestKey), Relaxed);
    Refresh();
}

// "120.5" is stored as 120500, "1000" as 400000, and "abc" reads as 0 and is stored as 20000.
void MasterModule::ParseTempoText(const std::string& text)
{
    GetPreferences().masterTempo.store(StoredTempo(ReadDecimal(text)), Relaxed);
}

void MasterModule::ParseTuneText(const std::string& text)
{
    // The bounds are about 392.00 and 493.88 Hz. Typing 442 gives the factor 1.00455, about 7.85
    // cents up.
    const double hertz =
        std::clamp(ReadDecimal(text), ConcertPitch * std::exp2(-1.0 / 6.0), ConcertPitch * std::exp2(1.0 / 6.0));
    StoreTuneFactor(hertz / ConcertPitch);
}

void MasterModule::TapTempo()
{
    Engine* engine = GetEngine();
    // Written as a negated comparison so that a sample rate that is not a number is turned away
    // along with zero and negative ones.
    if (engine == nullptr || !(engine->sampleRate > 0.0f))
        return;
    // The frame count is taken modulo 2^32. At 48000 Hz it starts again from 0 after about 24.9
    // hours; dt is then negative and the measurement restarts.
    const double now = double(uint32_t(LoadShared(engine->framePosition))) / double(engine->sampleRate);
    const double dt = now - lastTapTime_;
    // The first tap only starts the clock: measured from the start value
    // of the last tap time it would take an interval nobody tapped.
    if (lastTapTime_ < 0.0 || dt < 0.0 || dt > TapTimeout) {
        tapAverage_ = 0.0;
    } else if (dt > TapBounce) {
        // The first interval sets the average, later ones move it by a tenth of the difference.
        // Taps 0.5 s apart give 120 BPM; a next one after 0.48 s counts as 125 and moves the
        // average to 120.5.
        const double instant = 60.0 / dt;
        tapAverage_ = tapAverage_ == 0.0 ? instant : tapAverage_ + TapSmoothing * (instant - tapAverage_);
        GetPreferences().masterTempo.store(StoredTempo(tapAverage_), Relaxed);
    }
    lastTapTime_ = now;
}

void MasterModule::ShowTempoText(double bpm)
{
    if (tempoText_ != nullptr)
        tempoText_->SetText(TwoDecimals(bpm).c_str());
}

MasterModuleSubFormControl::MasterModuleSubFormControl()
{
    SetFormClassName("MasterModule");
    SetFormId(MasterModuleForm);
}

OV::VGX::Form* MasterModuleSubFormControl::CreateForm()
{
    OV::VGX::Form* form = SubFormCtrl<MasterModule>::CreateForm();
    // The strip needs its host to tell in OnEvent whether it is hidden.
    if (auto* strip = dynamic_cast<MasterModule*>(form))
        strip->hostControl = this;
    return form;
}
