// The periodic refresh of a form's knobs and faders against a sounding
// engine: live modulation on the knobs' indicators, automation and
// parameter-job changes read into the controls, and the addresses that
// take part in neither.
#include "engine/model/AutObj.h"
#include "effects/base/ModuleClassId.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/modules/EffectSlot.h"
#include "tests/VantrelUI/controls/BindingPanel.h"
#include "tests/engine/SoundingEngine.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ComboRefreshTesting {

using namespace BindingTesting;

// Checks which controls a form reads again on its periodic tick, and when a knob's ring shows
// something other than the knob's own value. The fixture hands a rendering engine to the bound
// form, whose address, group and slot select what its controls edit. A test changes the engine by
// playing blocks, adding automation or setting flag bits, then runs one tick. The tick clears the
// call log first, so the log holds that tick's reads alone, and the parameter ids are recovered
// from it.
const char* const RefreshPanel = R"(
form 61211
size 320 120

control 7 ComboKnob
    rect 10 10 97 49
    form 1

control 8 ComboKnob
    rect 110 10 197 49
    form 1

control 9 ComboFader
    rect 10 70 97 86
    class ComboFaderSubFormUni
    form 42
)";
constexpr int32_t Cutoff = 15, Resonance = 16;
constexpr int32_t InstrumentVolume = 138;
constexpr int32_t FilterSlot = 2;
// The knob and its ring move in steps of their own.
constexpr float KnobStep = 1.0f / 1024;

// Rack slot 0's instrument sounds a short sample through a filter in insert
// slot 2 of its group, whose cutoff an LFO moves; the panel edits that
// filter with knob 7 on the cutoff and knob 8 on the resonance.
class Refresh : public BindingWindow {
protected:
    void SetUp() override
    {
        BindingWindow::SetUp();
        // A failed ASSERT in the base only returns from the base, so this has to stop the rest
        // itself.
        if (HasFatalFailure())
            return;
        sounding = std::make_unique<SoundingEngine>();
        SoundingEngine& s = *sounding;
        // The waveform runs from -48/64 to 48/64, that is -0.75 to 0.75: frame 0 gives -0.75, and
        // frame 8 gives (104 % 97 - 48) / 64 = -41/64.
        s.AddZone(s.LoadSample(1, 8192, [](int32_t f, int32_t) { return float((f * 13) % 97 - 48) / 64.0f; }), 0,
                  127, 60);
        EffectSlot& filter = *ProvideEffectSlot(s.group->insertFx[FilterSlot]);
        filter.effectType = EffectFilter;
        filter.filter.type = 6;
        filter.filter.cutoff = 0.6f;
        IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
        lfo.kind = IntModLfo;
        lfo.lfo.type = 1;
        lfo.frequency = 4.0f;
        lfo.targets[0] = {23, FilterSlot, 0.2f};
        lfo.targetCount = 1;
        // Comes after the LFO's record and target count are complete, so the rebuild sees the
        // target.
        s.RebuildModulators();
        context->SetEngine(s.engine.get());
        ShowPanel(61211, RefreshPanel);
        if (HasFatalFailure())
            return;
        bound->address = 0;
        bound->group = 0;
        bound->slot = FilterSlot;
        cutoff = FindBound<ComboKnob>(7);
        resonance = FindBound<ComboKnob>(8);
        fader = FindBound<ComboFader>(9);
        ASSERT_NE(cutoff, nullptr);
        ASSERT_NE(resonance, nullptr);
        ASSERT_NE(fader, nullptr);
        cutoff->SetParameterId(Cutoff);
        resonance->SetParameterId(Resonance);
        // Shares the parameter with knob 8, so one change of the resonance shows up as two reads.
        fader->SetParameterId(Resonance);
    }
    void TearDown() override
    {
        // The window goes first: its context was given a raw pointer to the engine that the reset
        // destroys.
        BindingWindow::TearDown();
        sounding.reset();
    }

    Engine& GetSoundingEngine() { return *sounding->engine; }
    float Ring(ComboKnob* knob) const { return knob->GetKnobForm()->ring->GetValue(); }
    // The controls the tick read again: one (value, text) pair of reads each.
    std::vector<int32_t> ReadAgain() const
    {
        // Only a normalized read directly followed by a display read counts, and the id comes from
        // the first of the two. Repeats are kept: a knob and a fader both reading 16 give {16,
        // 16}. Writing the bound as i + 1 keeps an empty log from wrapping the unsigned size.
        std::vector<int32_t> ids;
        for (size_t i = 0; i + 1 < calls.calls.size(); ++i)
            if (calls.calls[i].kind == "get" && calls.calls[i].a == int32_t(ValueForm::Normalized) &&
                calls.calls[i + 1].kind == "get" && calls.calls[i + 1].a == int32_t(ValueForm::Display))
                ids.push_back(calls.calls[i].b);
        return ids;
    }
    // One tick of the form, as the window's timer delivers it.
    void Tick()
    {
        calls.Clear();
        Ticks(1);
    }

    std::unique_ptr<SoundingEngine> sounding;
    ComboKnob* cutoff = nullptr;
    ComboKnob* resonance = nullptr;
    ComboFader* fader = nullptr;
};

TEST_F(Refresh, APlayingVoicesModulatedCutoffDrivesTheKnobsIndicatorUntilNoValueComes)
{
    Engine& e = GetSoundingEngine();
    // 0.25 is exactly 256 knob steps, so the later comparisons need no step tolerance.
    cutoff->SetValue(0.25f);
    resonance->SetValue(0.25f);
    bound->showModulation = false;
    sounding->Play({NoteOn(0, 60)}, 512, {512});
    e.GetLiveModulatedValue(0, 0, FilterSlot, Cutoff);
    sounding->Play({}, 1024, {512});
    Tick();
    EXPECT_FALSE(cutoff->IsIndicatorSet()) << "without the form's show-modulation flag";
    EXPECT_FLOAT_EQ(Ring(cutoff), 0.25f);

    bound->showModulation = true;
    Tick();
    // Nothing is rendered between the tick and this read, so both refer to the same moment of the
    // LFO.
    const float live = e.GetLiveModulatedValue(0, 0, FilterSlot, Cutoff);
    ASSERT_GE(live, 0.0f) << "the voice plays";
    EXPECT_TRUE(cutoff->IsIndicatorSet());
    EXPECT_NEAR(Ring(cutoff), live, KnobStep) << "the ring shows it in its own steps";
    EXPECT_FLOAT_EQ(cutoff->GetKnobForm()->knob->GetValue(), 0.25f) << "the knob keeps its own value";

    // The short sample ends and its voice with it: -1 hands the indicator
    // back to the knob.
    sounding->Play({}, 44100 / 2, {512});
    ASSERT_EQ(e.GetLiveModulatedValue(0, 0, FilterSlot, Cutoff), -1.0f);
    Tick();
    EXPECT_FALSE(cutoff->IsIndicatorSet());
    EXPECT_FLOAT_EQ(Ring(cutoff), 0.25f);
}

TEST_F(Refresh, MidiAutomationOfABoundParameterReadsTheControlOnce)
{
    Engine& e = GetSoundingEngine();
    ASSERT_EQ(e.AddAutomation(0, 0, FilterSlot, false, Cutoff, AutObjAddressMidiController, 20), 0);
    // Shows that adding the automation does not by itself cause a read.
    Tick();
    EXPECT_TRUE(ReadAgain().empty()) << "nothing changed yet";
    // 0xB0 is a MIDI control change: controller 20, the one bound above, goes to 127.
    sounding->Play({{0, 0xB0, 20, 127}}, 512, {512});
    Tick();
    EXPECT_EQ(ReadAgain(), (std::vector<int32_t>{Cutoff}));
    const float written = e.GetParameter(0, Cutoff, ValueForm::Normalized, FilterSlot, 0, 0).AsFloat();
    EXPECT_NEAR(cutoff->GetKnobForm()->knob->GetValue(), written, KnobStep);
    EXPECT_NE(cutoff->GetKnobForm()->valueText->GetText(), "") << "with its text";
    Tick();
    EXPECT_TRUE(ReadAgain().empty()) << "the marker was taken";
}

TEST_F(Refresh, VolumeAndPanAutomationIsReadEveryTickWhileAnInstrumentIsEdited)
{
    Engine& e = GetSoundingEngine();
    // Group and slot of -1 match the automation added below, which belongs to the instrument and
    // not to an insert slot.
    bound->group = -1;
    bound->slot = -1;
    cutoff->SetParameterId(InstrumentVolume);
    ASSERT_EQ(e.AddAutomation(0, -1, -1, false, InstrumentVolume, AutObjAddressMidiController, 21), 0);
    // While this names the instrument, the single controller event below is enough for a read on
    // all three ticks.
    e.rack.editedAddress = 0;
    sounding->Play({{0, 0xB0, 21, 90}}, 512, {512});
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        Tick();
        EXPECT_EQ(ReadAgain(), (std::vector<int32_t>{InstrumentVolume})) << "the marker stays";
    }
    // The marker is still pending here, so the next tick reads once more and only the one after
    // finds nothing.
    e.rack.editedAddress = -1;
    Tick();
    EXPECT_EQ(ReadAgain(), (std::vector<int32_t>{InstrumentVolume})) << "taken now";
    Tick();
    EXPECT_TRUE(ReadAgain().empty());
}

TEST_F(Refresh, AParameterJobsBitReadsTheControlInEveryFormDuringThatTick)
{
    Engine& e = GetSoundingEngine();
    e.SetFlagBit(0, Resonance);
    Tick();
    EXPECT_EQ(ReadAgain(), (std::vector<int32_t>{Resonance, Resonance})) << "the knob and the fader";
    calls.Clear();
    // Refreshes without a new tick: reading leaves the bit set, unlike an automation marker, which
    // the first read takes.
    bound->RefreshComboControls();
    EXPECT_EQ(ReadAgain(), (std::vector<int32_t>{Resonance, Resonance})) << "another form of the same tick";
    // Clears the bits; without it the next tick would read both controls again.
    e.EndGuiCycle();
    Tick();
    EXPECT_TRUE(ReadAgain().empty()) << "the main controller cleared the bits after its tick";
}

TEST_F(Refresh, OutputSectionAddressesFollowJobsOnlyAndNoAddressTouchesNothing)
{
    Engine& e = GetSoundingEngine();
    bound->showModulation = true;
    // A voice sounds and the modulation flag is on, so a missing indicator can only come from the
    // address.
    sounding->Play({NoteOn(0, 60)}, 1024, {512});
    ASSERT_EQ(e.AddAutomation(0, 0, FilterSlot, false, Cutoff, AutObjAddressMidiController, 20), 0);
    sounding->Play({{0, 0xB0, 20, 127}}, 512, {512});
    e.SetFlagBit(0, Cutoff);
    // Set under -1, yet the output channel's case (8193) reads it, while a form whose own address
    // is -1 reads nothing.
    e.SetFlagBit(-1, Resonance);
    struct Case {
        const char* what;
        int32_t address;
        std::vector<int32_t> read;
    };
    for (const Case& c : {Case{"no address", -1, {}}, Case{"an output channel", 8192 + 1, {Resonance, Resonance}}}) {
        SCOPED_TRACE(c.what);
        bound->address = c.address;
        Tick();
        EXPECT_EQ(ReadAgain(), c.read);
        EXPECT_FALSE(cutoff->IsIndicatorSet()) << "no live modulation";
    }
    bound->address = 0;
    Tick();
    // Only knob 7 is bound to the cutoff, so the two entries are one control read twice, once for
    // each cause. The resonance bit under -1 does not reach address 0.
    EXPECT_EQ(ReadAgain(), (std::vector<int32_t>{Cutoff, Cutoff})) << "the marker and the bit, kept meanwhile";
}

} // namespace ComboRefreshTesting
