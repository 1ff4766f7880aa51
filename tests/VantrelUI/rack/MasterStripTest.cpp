// The master strip on the headless window system: its knob, text and tap
// mappings of the tempo and the tuning, the tuning tone's key and volumes,
// extern sync, the metronome's beat light, the refresh after a script's
// tuning change and the tempo in the settings store.
#include "tests/VantrelUI/rack/MasterStripTesting.h"

#include "gp/src/Common/ProductName.h"
#include "gp/src/Settings/RegistryStore.h"
#include "tests/platform/registry/TemporarySettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using MasterStripTesting::Strip;
using MasterStrip = Strip;

namespace {

// Modifier bit that TurnKnob passes on in its mouse release event. With it held, the tempo knob
// keeps fractions of a beat.
constexpr uint32_t Shift = 0x10000000;

// Distance of a tuning factor from 1.0 in cents, 1200 to the octave: 1.0 gives 0, 2.0 gives 1200
// and 466.16 / 440 about 100. The factor must be above zero for the logarithm to be finite.
double Cents(float factor) { return 1200.0 * std::log2(double(factor)); }

} // namespace

// The rows fit 20 + 20p + 360p x p BPM for a position p: 0.5 gives 20 + 10 + 90 = 120, and the
// ends give 20 and 400. The preference holds thousandths of a BPM, so 58.4 BPM is stored as 58400.
TEST_F(MasterStrip, TheTempoKnobMapsItsPositionToTempoInWholeBeatsUnlessShiftIsHeld)
{
    struct Case {
        float position;
        uint32_t modifiers;
        int32_t stored;
        const char* shown;
    } const cases[] = {
        {0.5f, 0, 120000, "120.00"},
        {1.0f, 0, 400000, "400.00"},
        {0.0f, 0, 20000, "20.00"},
        // 20 + 6 + 32.4 BPM: cut to a whole beat, or kept with Shift.
        {0.3f, 0, 58000, "58.00"},
        {0.3f, Shift, 58400, "58.40"},
    };
    // With extern sync on, the text would show the host's tempo instead of the master tempo that
    // this test reads back.
    engine->hostSync = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << ", modifiers " << c.modifiers);
        TurnKnob(MasterModule::TempoKnob, c.position, c.modifiers);
        EXPECT_EQ(GetPreferences().masterTempo, c.stored);
        EXPECT_EQ(Text(MasterModule::TempoText), c.shown);
        // The knob has to follow the tempo after the cut, not stay where it was let go: 58 BPM
        // belongs to position 0.2983, so the turn to 0.3 without Shift moves it back a little, far
        // more than the tolerance.
        EXPECT_NEAR(Knob(MasterModule::TempoKnob)->GetValue(), MasterModule::PositionFromTempo(c.stored / 1000.0), 1e-5)
            << "the knob shows the tempo stored";
    }
}

// Typed text, unlike the knob without Shift, keeps its fraction down to the thousandth: 98.765 is
// stored as 98765. Leading blanks and trailing text such as a unit are passed over, and an
// exponent is read, so "1e3" is 1000 BPM and is held to 400.
TEST_F(MasterStrip, TypedTempoIsReadAsDecimalTextAndHeldToItsRange)
{
    struct Case {
        const char* typed;
        int32_t stored;
    } const cases[] = {
        {"1000", 400000}, {"5", 20000}, {"140", 140000}, {"98.765", 98765}, {"  133.3 BPM", 133300},
        {"1e3", 400000},
        // Not a number, or none that is finite: read as 0, so the lowest.
        {"", 20000}, {"abc", 20000}, {"nan", 20000}, {"-inf", 20000}, {"1e999", 20000},
        // One sign at most: two signs make no number.
        {"+140", 140000}, {"--140", 20000}, {"+-140", 20000}, {"-+140", 20000},
        // Huge but finite: held, never converted beyond the integers.
        {"1e308", 400000}, {"-1e308", 20000}, {"-50", 20000},
        // A comma is no decimal point, whatever the locale.
        {"120,5", 120000},
    };
    engine->hostSync = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(MasterModule::TempoText, c.typed);
        EXPECT_EQ(GetPreferences().masterTempo, c.stored);
        char shown[32];
        // The expected text is made from the stored tempo, not from what was typed, so a value
        // that was held shows its limit: "1000" has to read back as "400.00".
        std::snprintf(shown, sizeof shown, "%.2f", c.stored / 1000.0);
        EXPECT_EQ(Text(MasterModule::TempoText), shown);
    }
}

TEST_F(MasterStrip, TypedTuningIsTheFrequencyOfA4HeldTo200CentsEitherSide)
{
    // 200 cents are a sixth of an octave, which puts the limits at about 392.00 and 493.88 Hz.
    const double lowest = 440.0 * std::exp2(-1.0 / 6.0), highest = 440.0 * std::exp2(1.0 / 6.0);
    // The frequency is the one expected after holding, and the knob position is 0.5 + cents / 400:
    // 466.16 Hz is 100 cents up, so 0.75. A finite "1000" goes to the upper limit, while "inf" and
    // "1e999" count as no number and go to the lower one.
    struct Case {
        const char* typed;
        double hertz;
        double knob;
    } const cases[] = {
        {"466.16", 466.16, 0.75},
        {"440", 440.0, 0.5},
        {"1000", highest, 1.0},
        {"", lowest, 0.0},
        {"abc", lowest, 0.0},
        {"nan", lowest, 0.0},
        {"inf", lowest, 0.0},
        {"1e999", lowest, 0.0},
        {"--440", lowest, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(MasterModule::TuneText, c.typed);
        const Preferences& p = GetPreferences();
        // The tuning is stored as a factor of 440 Hz, so 466.16 is kept as about 1.05945.
        EXPECT_NEAR(p.masterTuneFactor, c.hertz / 440.0, 1e-6);
        EXPECT_EQ(p.masterTuneFactorSaved, p.masterTuneFactor) << "the copy that is saved follows";
        EXPECT_NEAR(Knob(MasterModule::TuneKnob)->GetValue(), c.knob, 1e-4);
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.2f", c.hertz);
        EXPECT_EQ(Text(MasterModule::TuneText), shown);
    }
    // The loop ended at the lowest tuning, so this entry starts from the far end of the range. An
    // equal-tempered semitone above 440 is 466.1638 Hz; the two typed decimals account for the
    // loose tolerance.
    Type(MasterModule::TuneText, "466.16");
    EXPECT_NEAR(Cents(GetPreferences().masterTuneFactor), 100.0, 0.05) << "about a semitone up";
}

// The travel is linear in cents, (position - 0.5) x 400, so 0.75 gives 100. Its ends are the same
// 200 cents either side that typed frequencies are held to.
TEST_F(MasterStrip, TheTuneKnobSetsCentsAndBothCopiesOfTheTuning)
{
    struct Case {
        float position;
        double cents;
        const char* shown;
    } const cases[] = {{0.75f, 100.0, "466.16"}, {0.5f, 0.0, "440.00"}, {0.0f, -200.0, "392.00"}, {1.0f, 200.0, "493.88"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        TurnKnob(MasterModule::TuneKnob, c.position);
        EXPECT_NEAR(Cents(GetPreferences().masterTuneFactor), c.cents, 1e-3);
        EXPECT_EQ(GetPreferences().masterTuneFactorSaved, GetPreferences().masterTuneFactor);
        EXPECT_EQ(Text(MasterModule::TuneText), c.shown);
    }
}

// Time comes from the engine's frame position, not from a wall clock. The first interval sets the
// tempo outright, and each later one moves it by a tenth of the difference. A tap too close to the
// last changes no tempo but becomes the new reference: 1.45 s is measured from 0.95, not from 0.9.
// A pause of more than 2 s or a clock that went back drops the average and starts again.
TEST_F(MasterStrip, TapsOnTheEngineClockSetTheTempoFromTheirRunningAverage)
{
    // Each row builds on the taps before it, so the order matters. The restarts show in the
    // numbers: had the average gone on, the tap at 5.0 s would give 122.7 + 0.1 x (60 - 122.7) =
    // 116.43 instead of 60, and the one at 3.25 s would give 78 instead of 240.
    struct Tap {
        double seconds;
        int32_t tempo;
        const char* why;
    } const taps[] = {
        // The first tap only starts the clock, also within the engine's
        // first second.
        {0.0, 100000, "first tap"},
        {0.5, 120000, "0.5 s: 120 BPM"},
        {0.9, 123000, "0.4 s: 120 + 0.1 x (150 - 120)"},
        {0.95, 123000, "too close to the last"},
        {1.45, 122700, "0.5 s after the close one: 123 + 0.1 x (120 - 123)"},
        {4.0, 122700, "more than 2 s: starts afresh"},
        {4.0, 122700, "no audio processed: the clock stands"},
        {5.0, 60000, "1 s: 60 BPM, a new average"},
        {3.0, 60000, "the clock went back: starts afresh"},
        {3.25, 240000, "0.25 s"},
    };
    engine->hostSync = false;
    // A start value that no interval in the table produces, so the first row proves that a single
    // tap leaves the tempo alone.
    GetPreferences().masterTempo = 100000;
    for (const Tap& tap : taps) {
        SCOPED_TRACE(tap.why);
        // Seconds become frames at the 44.1 kHz the fixture asserts: 0.5 s is frame 22050. The
        // position is set by hand because no audio is processed here.
        engine->framePosition = int32_t(std::lround(tap.seconds * 44100.0));
        Changed(MasterModule::TapSwitch);
        EXPECT_EQ(GetPreferences().masterTempo, tap.tempo);
    }
    EXPECT_EQ(Text(MasterModule::TempoText), "240.00");
}

// The arrows stop at the ends instead of wrapping round, so 120 stays 120 on a step up and 24
// stays 24 on a step down.
TEST_F(MasterStrip, TheKeyArrowsStepTheToneKeyWithin24To120)
{
    struct Case {
        int32_t key;
        int32_t arrow;
        int32_t result;
    } const cases[] = {
        {120, MasterModule::KeyUpSwitch, 120},
        {24, MasterModule::KeyDownSwitch, 24},
        {69, MasterModule::KeyUpSwitch, 70},
        {69, MasterModule::KeyDownSwitch, 68},
        {119, MasterModule::KeyUpSwitch, 120},
    };
    auto* field = Find<OV::VGX::ValueEditControl>(MasterModule::KeyField);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " arrow " << c.arrow);
        GetPreferences().refTone = c.key;
        // The key was written behind the strip's back. Refresh brings it into the field, so the
        // step starts with field and preference in agreement.
        strip()->Refresh();
        ASSERT_EQ(field->value.ToInt(), c.key);
        Click(c.arrow, 0);
        EXPECT_EQ(GetPreferences().refTone, c.result);
        EXPECT_EQ(field->value.ToInt(), c.result);
    }
    // Here the value goes the other way, from the field to the preference, once the strip is told
    // of the change.
    field->SetValue(OV::VGX::ControlValue(81, OV::VGX::ValueInteger), false, 0, nullptr, true);
    Changed(MasterModule::KeyField);
    EXPECT_EQ(GetPreferences().refTone, 81) << "a key typed";
}

// The travel runs from -36 to +36 dB with 0 dB in the middle, and 6 dB count as a doubling: gain =
// 2 to the power 12 x (position - 0.5). So 0.75 gives 2 to the power 3 = 8, and the ends give 1/64
// and 64.
TEST_F(MasterStrip, TheVolumeSelectorsSetGainsOf72DecibelsAcrossTheirTravel)
{
    const std::pair<int32_t, std::atomic<float> Preferences::*> selectors[] = {
        {MasterModule::MetronomeVolume, &Preferences::metronomeGain},
        {MasterModule::ToneVolume, &Preferences::refToneGain},
    };
    const std::pair<float, double> positions[] = {{0.5f, 1.0}, {0.75f, 8.0}, {0.25f, 0.125}, {0.0f, 1.0 / 64.0},
                                                  {1.0f, 64.0}};
    for (auto [id, gain] : selectors) {
        for (auto [position, expected] : positions) {
            SCOPED_TRACE(testing::Message() << "selector " << id << " at " << position);
            Selector(id)->SetValue(position);
            Changed(id);
            // The tolerance is relative, since the gains span a factor of 4096 and one absolute
            // error would be too strict at 64 or too loose at 1/64.
            EXPECT_NEAR(GetPreferences().*gain, expected, expected * 1e-5);
        }
        // The way back, from gain to position: halving the gain takes 6 dB off, so the selector
        // stands at (36 - 6) / 72 = 30 / 72.
        GetPreferences().*gain = 0.5f;
        strip()->Refresh();
        EXPECT_NEAR(Selector(id)->GetValue(), 30.0 / 72.0, 1e-3) << "-6 dB shown";
        EXPECT_EQ(Selector(id)->GetDefaultValue(), 0.5f) << "a reset gives 0 dB";
    }
}

TEST_F(MasterStrip, ExternSyncShadesAndDisablesTheTempoControlsAndShowsTheHostTempo)
{
    const int32_t tempoControls[] = {MasterModule::TapSwitch, MasterModule::TempoKnob, MasterModule::TempoText};
    GetPreferences().masterTempo = 120000;
    Click(MasterModule::ExternSyncSwitch, 1);
    EXPECT_TRUE(engine->hostSync);
    EXPECT_TRUE(Shown(MasterModule::TapShade));
    EXPECT_TRUE(Shown(MasterModule::TempoKnobShade));
    for (int32_t id : tempoControls)
        EXPECT_FALSE(Enabled(id)) << id;
    // Written straight into the engine in place of a tempo from the host. The text has to pick it
    // up by polling on the tick, as nothing tells the strip.
    engine->tempo = 98.5f;
    Ticks(1);
    EXPECT_EQ(Text(MasterModule::TempoText), "98.50") << "the host's tempo";
    engine->tempo = 133.25f;
    Ticks(1);
    EXPECT_EQ(Text(MasterModule::TempoText), "133.25") << "on every tick";
    EXPECT_EQ(GetPreferences().masterTempo, 120000) << "the master tempo stays";

    Click(MasterModule::ExternSyncSwitch, 0);
    EXPECT_FALSE(engine->hostSync);
    EXPECT_FALSE(Shown(MasterModule::TapShade));
    EXPECT_FALSE(Shown(MasterModule::TempoKnobShade));
    for (int32_t id : tempoControls)
        EXPECT_TRUE(Enabled(id)) << id;
    // Checked before a tick as well as after it: the click itself has to bring the master tempo
    // back. The engine's tempo still stands at 133.25, so a tick that went on showing it would be
    // noticed.
    EXPECT_EQ(Text(MasterModule::TempoText), "120.00");
    Ticks(1);
    EXPECT_EQ(Text(MasterModule::TempoText), "120.00") << "the master tempo, not the host's";

    // Another editor of the same engine switched it.
    engine->hostSync = true;
    // No switch message was sent, so Refresh has to read the sync state from the engine and set
    // both the switch and the shades by it.
    strip()->Refresh();
    EXPECT_EQ(Switch(MasterModule::ExternSyncSwitch)->GetState(), 1u);
    EXPECT_TRUE(Shown(MasterModule::TapShade));
}

TEST_F(MasterStrip, TheBeatLightShowsTheMetronomesMarkWhileTheMetronomeIsOn)
{
    Click(MasterModule::MetronomeSwitch, 1);
    EXPECT_TRUE(engine->clickOn);
    // The mark is a countdown in ticks. The light takes the mark before it is lowered, so 3 lights
    // three ticks, and the mark then rests at 0 instead of going below.
    engine->referenceSignals.beatDisplay = 3;
    std::vector<uint32_t> light;
    for (int i = 0; i < 5; ++i) {
        Ticks(1);
        light.push_back(Switch(MasterModule::BeatLight)->GetState());
    }
    EXPECT_EQ(light, (std::vector<uint32_t>{1, 1, 1, 0, 0}));

    Click(MasterModule::MetronomeSwitch, 0);
    EXPECT_FALSE(engine->clickOn);
    engine->referenceSignals.beatDisplay = 3;
    Ticks(1);
    EXPECT_EQ(Switch(MasterModule::BeatLight)->GetState(), 0u) << "dark while the metronome is off";
    EXPECT_EQ(engine->referenceSignals.beatDisplay, 2) << "the mark counts down all the same";

    Click(MasterModule::ToneSwitch, 1);
    EXPECT_TRUE(engine->toneOn);
    Click(MasterModule::ToneSwitch, 0);
    EXPECT_FALSE(engine->toneOn);
}

// The mark is consumed by whoever handles the tick, so a hidden strip must leave it at 3. Once
// shown again, a single tick lowers it to 2 and brings the host's tempo into the text.
TEST_F(MasterStrip, AHiddenStripIgnoresTheTimerAndLeavesTheBeatMark)
{
    Click(MasterModule::MetronomeSwitch, 1);
    ShowStrip(false);
    engine->referenceSignals.beatDisplay = 3;
    // Set on the engine and not with the switch, so that nothing but a handled tick could bring
    // the 77 BPM into the text.
    engine->hostSync = true;
    engine->tempo = 77.0f;
    Ticks(2);
    EXPECT_EQ(engine->referenceSignals.beatDisplay, 3);
    EXPECT_NE(Text(MasterModule::TempoText), "77.00");
    ShowStrip(true);
    Ticks(1);
    EXPECT_EQ(engine->referenceSignals.beatDisplay, 2);
    EXPECT_EQ(Text(MasterModule::TempoText), "77.00");
}

// 50 cents up is 440 x 1.0293 = 452.89 Hz, and the knob stands at 0.5 + 50 / 400 = 0.625. Only the
// tuning in use changes; unlike the knob and the text field, a script leaves the saved copy as it
// was.
TEST_F(MasterStrip, AScriptsTuningChangeIsShownAtTheNextTick)
{
    const float saved = GetPreferences().masterTuneFactorSaved;
    engine->SetMasterTuneFactor(std::exp2(50.0f / 1200.0f));
    Ticks(1);
    EXPECT_EQ(Text(MasterModule::TuneText), "452.89");
    EXPECT_NEAR(Knob(MasterModule::TuneKnob)->GetValue(), 0.625, 1e-4);
    EXPECT_FALSE(GetPreferences().masterTuneChangedByScript) << "taken";
    EXPECT_EQ(GetPreferences().masterTuneFactorSaved, saved) << "a script's tuning is not saved";
}

TEST_F(MasterStrip, ATypedTempoReachesTheSettingsStore)
{
    // Declared first, so it outlives the store opened over it below. The shared store is reopened
    // after it, so that Save writes into the temporary settings.
    testing_support::TemporarySettings settings;
    OV::GP::ReopenRegistryStore(ProductName);
    engine->hostSync = false;
    Type(MasterModule::TempoText, "140");
    GetPreferences().Save();
    // The shared store is closed before a second one opens the same settings, so the value read
    // has come through the store and not from the preferences in memory. The default of 0 cannot
    // be mistaken for the 140000 expected.
    OV::GP::CloseRegistryStore();
    OV::GP::RegistryStore fresh;
    fresh.Open(ProductName);
    int32_t stored = 0;
    EXPECT_EQ(fresh.ReadInt("masterTempo", int32_t(0), stored, OV::GP::ReadUserKey), 1);
    EXPECT_EQ(stored, 140000);
}

TEST_F(MasterStrip, TheShadesDarkenTapAndTheTempoKnobOnScreenWhileSynced)
{
    // Sum of the red, green and blue bytes, 0 to 765; the top byte is left out.
    auto brightness = [](uint32_t pixel) { return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF); };
    const OV::UIA::Rect area = Placement(Area());
    // Inside Tap's face above its caption, and on the tempo knob's body.
    const std::pair<int32_t, int32_t> probes[] = {{252, 12}, {157, 25}};
    // The switch is set to off explicitly, so that the first pixels are the unshaded ones whatever
    // state the engine started in. The same points are read again after syncing, and each has to
    // come out darker.
    Click(MasterModule::ExternSyncSwitch, 0);
    Ticks(2);
    std::vector<uint32_t> free;
    for (auto [x, y] : probes)
        free.push_back(Pixel(area.left + x, area.top + y));
    Click(MasterModule::ExternSyncSwitch, 1);
    Ticks(2);
    for (size_t i = 0; i < free.size(); ++i)
        EXPECT_LT(brightness(Pixel(area.left + probes[i].first, area.top + probes[i].second)), brightness(free[i]))
            << "probe " << i;
}

TEST_F(MasterStrip, TempoAndTuningTypedWithTheKeyboardAreTakenAtReturn)
{
    // A user clicks into a field, deletes what it shows, types and presses
    // Return: the fields take the keyboard though they keep no focus.
    struct Case {
        int32_t field;
        int32_t x;
        const char* typed;
        const char* shown;
    } const cases[] = {
        {MasterModule::TempoText, 232, "140", "140.00"},
        {MasterModule::TuneText, 506, "466.16", "466.16"},
    };
    // The tempo field is disabled under extern sync and would take no typing.
    engine->hostSync = false;
    GetPreferences().masterTempo = 120000;
    strip()->Refresh();
    const window::WindowId id = window->GetHandle();
    auto key = [&](uint32_t keycode, uint32_t keysym) {
        screen->InjectKey(id, keycode, keysym, true);
        screen->InjectKey(id, keycode, keysym, false);
        screen->Dispatch();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The point is in the strip's own coordinates. PointToWindow converts it in place to those
        // of the window, which the injected mouse events use.
        OV::UIA::Point point{c.x, 18};
        ASSERT_TRUE(strip()->PointToWindow(point));
        screen->InjectMotion(id, point.x, point.y);
        screen->InjectButton(id, 1, true, point.x, point.y);
        screen->Dispatch();
        screen->InjectButton(id, 1, false, point.x, point.y);
        screen->Dispatch();
        key(115, 0xFF57); // End
        // Ten are more than the six characters of a text such as "120.00". End has put the caret
        // behind the last character, so BackSpace reaches all of them.
        for (int i = 0; i < 10; ++i)
            key(22, 0xFF08); // BackSpace
        for (char ch : std::string(c.typed))
            key(10 + uint32_t(static_cast<unsigned char>(ch)) % 200, uint32_t(static_cast<unsigned char>(ch)));
        key(36, 0xFF0D); // Return
        EXPECT_EQ(Text(c.field), c.shown);
    }
    // Read after both entries, so typing the tuning must not have disturbed the tempo typed before
    // it.
    EXPECT_EQ(GetPreferences().masterTempo, 140000);
    EXPECT_NEAR(Cents(GetPreferences().masterTuneFactor), 100.0, 0.05);
}
