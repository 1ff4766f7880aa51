// SoundFont modulations converted by the built converter library and
// played by the engine on a looped sine, against what the standard makes of
// the bank. The modulation wheel adds up to 50 cents to the vibrato LFO's
// depth, at the LFO's own frequency, whether or not the zone has a vibrato
// of its own; the swing is as wide as the sum is far from 0. Channel
// pressure adds 50 cents of its own; both, and other MIDI controllers,
// follow the bank's modulators onto the vibrato's depth (along any of the
// standard's curves) and onto the modulation LFO's pitch, as fluidsynth's
// render of the bank does. The
// modulation LFO's tremolo swings the level over the bank's centibels. The
// modulation envelope moves the pitch over the bank's times without a
// filter, along a straight line in cents over its decay. The keynumTo
// generators scale the hold and decay times of the key played by
// 2 ^ ((60 - key) value / 1200).
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"

#include "converter/readers/soundfont/SoundFontReader.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The absolute cents of an LFO frequency: 0 is 8.176 Hz.
int16_t LfoCents(double hertz) { return int16_t(std::lround(1200.0 * std::log2(hertz / 8.176))); }

// Timecents of seconds.
int16_t Timecents(double seconds) { return int16_t(std::lround(1200.0 * std::log2(seconds))); }

std::string ConvertSine(const ScratchFolder& folder, const std::vector<SfGenerator>& generators,
                        PatchDialect dialect = CurrentDialect)
{
    folder.WriteFile("sine.sf2", LoopedSine(generators));
    const ConvertedBank bank = ConvertBank(folder / "sine.sf2", folder / "converted", dialect);
    EXPECT_EQ(bank.instruments.size(), 1u);
    return bank.instruments.empty() ? std::string() : bank.instruments[0];
}

std::vector<float> PlaySine(const std::string& instrument, std::vector<ConvertedMidiEvent> events, int64_t total,
                            int key = SineRoot)
{
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, instrument), PatchLoaded);
    events.push_back({0, 0x90, uint8_t(key), 127});
    events.push_back({total - SineRate / 10, 0x80, uint8_t(key), 0});
    return player.Play(events, total);
}

// The pitch in cents from the root's 441 Hz over four periods round the
// time.
double PitchAt(const std::vector<float>& out, double seconds)
{
    const int64_t at = int64_t(seconds * SineRate) - 2 * SinePeriod;
    return 1200.0 * std::log2(SineFrequency(out, at, at + 4 * SinePeriod) * SinePeriod / SineRate);
}

struct WheelCase {
    const char* name;
    std::vector<SfGenerator> generators;
    double ownCents;
};

TEST(ConvertedSoundFontModulation, ModWheelDeepensTheVibratoByFiftyCents)
{
    constexpr double LfoHertz = 4.0;
    const WheelCase cases[] = {
        {"no vibrato of its own", {{GenFreqVibLfo, LfoCents(LfoHertz)}}, 0.0},
        {"a vibrato of 30 cents", {{GenFreqVibLfo, LfoCents(LfoHertz)}, {GenVibLfoToPitch, 30}}, 30.0},
        // -100 cents narrow to -50 as the wheel rises.
        {"a vibrato of -100 cents", {{GenFreqVibLfo, LfoCents(LfoHertz)}, {GenVibLfoToPitch, -100}}, -100.0},
        // The other LFO's tremolo leaves the wheel on the vibrato.
        {"beside a tremolo",
         {{GenFreqVibLfo, LfoCents(LfoHertz)}, {GenFreqModLfo, LfoCents(7.0)}, {GenModLfoToVolume, 60}},
         0.0},
    };
    // Both dialects bind the wheel to the vibrato.
    for (const WheelCase& c : cases) {
        for (const PatchDialect dialect : {CurrentDialect, FirstGenerationDialect}) {
            ScratchFolder folder;
            const std::string instrument = ConvertSine(folder, c.generators, dialect);
            for (const int wheel : {0, 64, 127}) {
                SCOPED_TRACE(std::string(c.name) + (dialect == CurrentDialect ? "" : ", first generation") +
                             ", wheel " + std::to_string(wheel));
                const std::vector<float> out = PlaySine(instrument, {{0, 0xB0, 1, uint8_t(wheel)}}, 2 * SineRate);
                const int64_t first = SineRate / 5, last = SineRate * 19 / 10;
                const std::vector<double> track = SinePitchTrack(out, first, last);
                ASSERT_FALSE(track.empty());
                // A window of three periods lies within 3 % of the swing's
                // peak on average.
                const double depth = std::fabs(c.ownCents + 50.0 * wheel / 127.0), within = 1.0 + 0.03 * depth;
                EXPECT_NEAR(*std::max_element(track.begin(), track.end()), depth, within);
                EXPECT_NEAR(*std::min_element(track.begin(), track.end()), -depth, within);
                if (depth < 10.0)
                    continue;
                // The swing's rate: its rising crossings of the root's pitch,
                // each at its window (the same offset for all).
                std::vector<double> rises;
                for (std::size_t i = 1; i < track.size(); ++i)
                    if (track[i - 1] < 0.0 && track[i] >= 0.0)
                        rises.push_back(double(first + int64_t(i) * SinePeriod) / SineRate);
                ASSERT_GE(rises.size(), 3u);
                EXPECT_NEAR((rises.size() - 1) / (rises.back() - rises.front()), LfoHertz, 0.1);
            }
        }
    }
}

// fluidsynth's renders of banks (reverb and chorus off, at the sine's
// rate), each of key 69 at velocity 127 for two seconds after the
// modulation wheel (or another controller) and channel pressure are set,
// written as raw float pairs without fluidsynth's gain of 0.2. A line of
// the list: bank, controller, its value, pressure, output.
const char* const FluidsynthControllerRenders = R"py(
import subprocess, sys
import mido, numpy, soundfile
for line in open(sys.argv[1]).read().splitlines():
    bank, controller, wheel, pressure, out = line.split('\t')
    song = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    song.tracks.append(track)
    track.append(mido.Message('control_change', control=int(controller), value=int(wheel)))
    track.append(mido.Message('aftertouch', value=int(pressure)))
    track.append(mido.Message('note_on', note=69, velocity=127))
    track.append(mido.Message('note_off', note=69, velocity=0, time=1920))
    song.save(out + '.mid')
    subprocess.run(['fluidsynth', '-n', '-i', '-q', '-R', '0', '-C', '0', '-r', '44100', '-T', 'wav', '-O', 'float',
                    '-F', out + '.wav', bank, out + '.mid'], check=True, capture_output=True)
    frames = soundfile.read(out + '.wav', always_2d=True, dtype='float32')[0] / 0.2
    frames.astype('<f4').tofile(out)
)py";

// The standard's concave curve over 0..1 of the range: -20/96 log10 of
// the square of what is left of it, 1 at the top.
double Concave(double u) { return u >= 1.0 ? 1.0 : std::min(1.0, -20.0 / 96.0 * std::log10((1.0 - u) * (1.0 - u))); }

struct ControllerVibratoCase {
    const char* name;
    std::vector<SfModulator> instrument, preset;
    // The swing in cents at the wheel's and pressure's shares of their
    // ranges (0..1; the concave and convex curves take their steps of the
    // range, value / 127, as the standard's tables do).
    double (*cents)(double wheel, double pressure);
    // The zone's generators beside the vibrato LFO's 4 Hz.
    std::vector<SfGenerator> generators = {};
    // Whether fluidsynth follows the modulators: it plays a modulator of
    // any transform but the linear one at an amount of 0.
    bool fluidsynthFollows = true;
    // The MIDI controller that takes the wheel's values.
    int controller = 1;
};

// The cases of the test below, one test each so that they run side by side.
std::vector<ControllerVibratoCase> ControllerVibratoCases()
{
    constexpr double LfoHertz = 4.0;
    const std::vector<SfModulator> noVibrato = {{0x0081, GenVibLfoToPitch, 0, 0, 0},
                                                {0x000D, GenVibLfoToPitch, 0, 0, 0}};
    const auto withoutVibrato = [&](std::vector<SfModulator> modulators) {
        modulators.insert(modulators.begin(), noVibrato.begin(), noVibrato.end());
        return modulators;
    };
    const std::vector<SfGenerator> modLfo = {{GenFreqModLfo, LfoCents(LfoHertz)}};
    return {
        {"the defaults", {}, {}, [](double w, double p) { return 50.0 * w + 50.0 * p; }},
        {"cancelled by the instrument zone", noVibrato, {}, [](double, double) { return 0.0; }},
        {"changed by the preset's amounts",
         {},
         {{0x0081, GenVibLfoToPitch, 50, 0, 0}, {0x000D, GenVibLfoToPitch, -25, 0, 0}},
         [](double w, double p) { return 100.0 * w + 25.0 * p; }},
        {"a switch of the wheel",
         withoutVibrato({{0x0C81, GenVibLfoToPitch, 60, 0, 0}}),
         {},
         [](double w, double) { return w >= 0.5 ? 60.0 : 0.0; }},
        // A share of the vibrato that the switch takes away.
        {"a downward switch of the wheel",
         withoutVibrato({{0x0D81, GenVibLfoToPitch, 60, 0, 0}}),
         {},
         [](double w, double) { return w >= 0.5 ? 0.0 : 60.0; }},
        // A depth that changes sign at the switch: the share of the rest.
        {"a switch of the wheel across a vibrato of its own",
         withoutVibrato({{0x0C81, GenVibLfoToPitch, 60, 0, 0}}),
         {},
         [](double w, double) { return std::fabs(-20.0 + (w >= 0.5 ? 60.0 : 0.0)); },
         {{GenVibLfoToPitch, -20}}},
        {"the absolute value of a bipolar wheel",
         withoutVibrato({{0x0281, GenVibLfoToPitch, -60, 0, 2}}),
         {},
         [](double w, double) { return 60.0 * std::fabs(2.0 * w - 1.0); },
         {},
         false},
        {"Tenor Sax's modulation LFO",
         withoutVibrato({{0x0081, GenModLfoToPitch, -10, 0, 0}, {0x000D, GenModLfoToPitch, 10, 0, 0}}),
         {},
         [](double w, double p) { return std::fabs(10.0 * p - 10.0 * w); },
         modLfo},
        // A transform the standard does not define moves nothing, and the
        // modulator still takes the default's place: the wheel's is gone.
        {"an undefined transform in place of the wheel's default",
         {{0x0081, GenVibLfoToPitch, 50, 0, 1}},
         {},
         [](double, double p) { return 50.0 * p; }},
        {"a deeper modulation LFO",
         withoutVibrato({{0x0081, GenModLfoToPitch, -100, 0, 0}, {0x000D, GenModLfoToPitch, 60, 0, 0}}),
         {},
         [](double w, double p) { return std::fabs(60.0 * p - 100.0 * w); },
         modLfo},
        {"a concave wheel",
         withoutVibrato({{0x0481, GenVibLfoToPitch, 80, 0, 0}}),
         {},
         [](double w, double) { return 80.0 * Concave(w); }},
        // Beside the wheel's default line.
        {"a convex curve of pressure",
         {{0x000D, GenVibLfoToPitch, 0, 0, 0}, {0x080D, GenVibLfoToPitch, 60, 0, 0}},
         {},
         [](double w, double p) { return 50.0 * w + 60.0 * (1.0 - Concave(1.0 - p)); }},
        {"a switch of pressure",
         withoutVibrato({{0x0C0D, GenVibLfoToPitch, 60, 0, 0}}),
         {},
         [](double, double p) { return p >= 0.5 ? 60.0 : 0.0; }},
        {"a concave wheel and a downward concave pressure onto the modulation LFO",
         withoutVibrato({{0x0481, GenModLfoToPitch, 80, 0, 0}, {0x050D, GenModLfoToPitch, 40, 0, 0}}),
         {},
         [](double w, double p) { return 80.0 * Concave(w) + 40.0 * Concave(1.0 - p); },
         modLfo},
        // The breath controller, beside the wheel's and pressure's defaults.
        {"a concave breath controller",
         {{0x0482, GenVibLfoToPitch, 80, 0, 0}},
         {},
         [](double b, double p) { return 80.0 * Concave(b) + 50.0 * p; },
         {},
         true,
         2},
        {"a switch of expression onto the modulation LFO",
         withoutVibrato({{0x0C8B, GenModLfoToPitch, 60, 0, 0}}),
         {},
         [](double e, double) { return e >= 0.5 ? 60.0 : 0.0; },
         modLfo,
         true,
         11},
    };
}

class ConvertedSoundFontVibrato : public testing::TestWithParam<std::size_t> {};

// The modulation wheel and channel pressure each deepen the vibrato by the
// bank's modulators onto its depth: the standard's defaults (50 cents
// each) where the bank keeps them, nothing where its instrument zone
// cancels them, and the default's amount plus the preset's where the
// preset changes it. A switch of the wheel brings in its amount from the
// wheel's middle on (a downward one takes it away there), also where the
// vibrato's depth changes sign at the switch; the absolute value of a
// bipolar line of the wheel swings by its amount at either end of the
// wheel and not at all in the middle (fluidsynth leaves the absolute
// value out); a modulator of a transform the standard does not define
// cancels the wheel's default and moves nothing itself. Modulators onto the modulation LFO's pitch deepen that LFO's
// swing (here with the vibrato's defaults cancelled, at the same 4 Hz):
// Tenor Sax's of TimGM6mb, whose wheel takes 10 cents away where pressure
// adds 10, and one of each ten times as deep. Concave and convex curves,
// switches of pressure, and other controllers (the breath controller,
// expression) move either LFO's depth along their curves. The engine's
// swing at each pair of controller values is the sum of the moves (the
// module reads a controller's line to its top as 127, the standard as 128
// of 128: 0.4 cents at 50; the concave and convex curves along their
// tables, value / 127, which fluidsynth reads one step low, at 127 / 128 of
// the value: 80 cents of a concave curve at 127 are 70 there), and
// fluidsynth's render of the same bank swings as far.
TEST_P(ConvertedSoundFontVibrato, WheelAndPressureDeepenTheVibratoAsTheBanksModulatorsSay)
{
    constexpr double LfoHertz = 4.0;
    const ControllerVibratoCase c = ControllerVibratoCases()[GetParam()];
    const std::pair<int, int> settings[] = {{127, 0}, {0, 127}, {127, 127}, {64, 100}, {0, 0},
                                            {32, 0},  {63, 0},  {64, 0}};
    ScratchFolder folder;
    std::vector<SfGenerator> generators = {{GenFreqVibLfo, LfoCents(LfoHertz)}};
    generators.insert(generators.end(), c.generators.begin(), c.generators.end());
    SfFile file = LoopedSineFile(generators);
    file.instruments[0].zones[0].modulators = c.instrument;
    file.presets[0].zones[0].modulators = c.preset;
    folder.WriteFile("bank.sf2", BuildSoundFont(file));
    std::string list;
    for (const auto& [wheel, pressure] : settings)
        list += folder / "bank.sf2" + "\t" + std::to_string(c.controller) + "\t" + std::to_string(wheel) + "\t" +
                std::to_string(pressure) + "\t" +
                folder / ("fluid-" + std::to_string(wheel) + "-" + std::to_string(pressure)) + "\n";
    folder.WriteFile("renders.txt", list);
    RunPython(std::string("import sys\nsys.argv = ['renders', '") + folder / "renders.txt" + "']\n" +
              FluidsynthControllerRenders);

    const int64_t first = SineRate / 5, last = SineRate * 19 / 10;
    for (const PatchDialect dialect : {CurrentDialect, FirstGenerationDialect}) {
        const ConvertedBank bank = ConvertBank(
            folder / "bank.sf2", folder / (dialect == CurrentDialect ? "converted" : "converted-first"), dialect);
        ASSERT_EQ(bank.instruments.size(), 1u) << c.name;
        for (const auto& [wheel, pressure] : settings) {
            SCOPED_TRACE(std::string(c.name) + (dialect == CurrentDialect ? "" : ", first generation") +
                         ", wheel " + std::to_string(wheel) + ", pressure " + std::to_string(pressure));
            const std::vector<float> module = PlaySine(
                bank.instruments[0], {{0, 0xB0, uint8_t(c.controller), uint8_t(wheel)}, {0, 0xD0, uint8_t(pressure), 0}},
                2 * SineRate);
            const std::vector<float> fluid =
                ReadFloats(folder / ("fluid-" + std::to_string(wheel) + "-" + std::to_string(pressure)));
            ASSERT_GE(fluid.size(), std::size_t(2 * last));
            const std::vector<double> ours = SinePitchTrack(module, first, last);
            const std::vector<double> theirs = SinePitchTrack(fluid, first, last);
            ASSERT_FALSE(ours.empty());
            ASSERT_FALSE(theirs.empty());
            // A window of three periods lies within 3 % of the swing's
            // peak on average.
            const double depth = c.cents(wheel / 127.0, pressure / 127.0);
            const double standard = c.cents(wheel / 128.0, pressure / 128.0);
            const double within = 1.0 + 0.03 * depth;
            EXPECT_NEAR(*std::max_element(ours.begin(), ours.end()), depth, within);
            EXPECT_NEAR(*std::min_element(ours.begin(), ours.end()), -depth, within);
            if (c.fluidsynthFollows) {
                EXPECT_NEAR(*std::max_element(theirs.begin(), theirs.end()), standard, within);
                EXPECT_NEAR(*std::min_element(theirs.begin(), theirs.end()), -standard, within);
            }
            if (dialect == CurrentDialect)
                std::cout << c.name << ", wheel " << wheel << ", pressure " << pressure << ": swing "
                          << *std::max_element(ours.begin(), ours.end()) << " cents, fluidsynth "
                          << *std::max_element(theirs.begin(), theirs.end()) << "\n";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertedSoundFontVibrato,
                         testing::Range(std::size_t(0), ControllerVibratoCases().size()));

// The level of a render (float pairs) over the frames from .. to, in dB.
double LevelDecibels(const std::vector<float>& out, int64_t from, int64_t to)
{
    double sum = 0.0;
    for (int64_t i = 2 * from; i < 2 * to; ++i)
        sum += double(out[std::size_t(i)]) * out[std::size_t(i)];
    return 10.0 * std::log10(sum / double(2 * (to - from)));
}

// The standard's output of a 7-bit source at the value v: the line and the
// switch at v / 128 of the range, the concave and convex curves along their
// tables (v / 127); downward from the top when bit 8 is set.
double SevenBitOutput(uint16_t source, int v)
{
    const int curve = source >> 10;
    const double x = v / (curve == 1 || curve == 2 ? 127.0 : 128.0);
    const bool downward = (source & 0x100) != 0;
    if (curve == 3)
        return (x >= 0.5) != downward ? 1.0 : 0.0;
    const double u = downward ? 1.0 - x : x;
    return curve == 1 ? Concave(u) : curve == 2 ? 1.0 - Concave(1.0 - u) : u;
}

// How near the engine's fall lies to the law: 0.05 dB down to 60 dB, where
// the table's six decimals still hold the gain to a thousandth; 1 dB below.
double Within(double law) { return law > -60.0 ? 0.05 : 1.0; }

struct ControllerLevelCase {
    const char* name;
    // The zone's modulators of one controller onto the attenuation.
    std::vector<SfModulator> modulators;
    // The MIDI controller whose values the settings give (0: the values are
    // channel pressure's).
    int controller;
};

// The cases of the test below, one test each so that they run side by side.
std::vector<ControllerLevelCase> ControllerLevelCases()
{
    return {
        // The curve of the standard's default of expression, on the foot
        // controller.
        {"a downward concave foot controller", {{0x0584, GenInitialAttenuation, 960, 0, 0}}, 4},
        {"a wheel's line", {{0x0081, GenInitialAttenuation, 480, 0, 0}}, 1},
        {"a switch of pressure", {{0x0C0D, GenInitialAttenuation, 200, 0, 0}}, 0},
        {"a convex breath controller", {{0x0882, GenInitialAttenuation, 600, 0, 0}}, 2},
        {"a downward line of pressure", {{0x010D, GenInitialAttenuation, 300, 0, 0}}, 0},
        // A downward line of 200 beside an upward one of 400: 20 dB down at
        // the controller's 0, nearly 40 dB at its top, so that no value
        // leaves the level alone and 0 is not the deepest.
        {"lines down and up of the foot controller",
         {{0x0184, GenInitialAttenuation, 200, 0, 0}, {0x0084, GenInitialAttenuation, 400, 0, 0}},
         4},
        {"lines down and up of pressure",
         {{0x010D, GenInitialAttenuation, 200, 0, 0}, {0x000D, GenInitialAttenuation, 400, 0, 0}},
         0},
    };
}

class ConvertedSoundFontControllerLevel : public testing::TestWithParam<std::size_t> {};

// A bank's modulator of a controller onto the attenuation takes the level
// down by its centibels at the controller's value, along its curve: the
// engine's level at each value, against its level for the same bank without
// the modulator, falls as the standard's law says, within 0.05 dB (1 dB
// below 60 dB down), in both dialects, and fluidsynth's render of the same bank falls as far, within
// 0.6 dB (its concave and convex curves one step low). Before the song moves
// the controller the zone plays at the controller's 0, where fluidsynth
// starts it.
TEST_P(ConvertedSoundFontControllerLevel, AControllerAttenuatesTheZoneAsTheBanksModulatorSays)
{
    const ControllerLevelCase c = ControllerLevelCases()[GetParam()];
    const int values[] = {0, 20, 63, 64, 100, 127};
    ScratchFolder folder;
    SfFile plain = LoopedSineFile({});
    folder.WriteFile("plain.sf2", BuildSoundFont(plain));
    SfFile file = plain;
    file.instruments[0].zones[0].modulators = c.modulators;
    folder.WriteFile("bank.sf2", BuildSoundFont(file));
    // The standard's attenuation in dB at the controller's value v.
    const auto law = [&](int v) {
        double centibels = 0.0;
        for (const SfModulator& m : c.modulators)
            centibels += m.amount * SevenBitOutput(m.source, v);
        return -centibels / 10.0;
    };
    // The controller's (or pressure's) value for the setting.
    const auto controllerAt = [&](int v) { return c.controller == 0 ? 0 : v; };
    const auto pressureAt = [&](int v) { return c.controller == 0 ? v : 0; };
    // fluidsynth's level for the bank without the modulator is taken with
    // the controller at its top. The standard's default of expression, which
    // fluidsynth follows and the conversion does not, attenuates nothing at
    // fluidsynth's start of expression, 127.
    std::string list;
    const auto render = [&](const std::string& bank, int v) {
        list += folder / (bank + ".sf2") + "\t" + std::to_string(std::max(c.controller, 1)) + "\t" +
                std::to_string(controllerAt(v)) + "\t" + std::to_string(pressureAt(v)) + "\t" +
                folder / ("fluid-" + bank + "-" + std::to_string(v)) + "\n";
    };
    render("plain", 127);
    for (const int v : values)
        render("bank", v);
    folder.WriteFile("renders.txt", list);
    RunPython(std::string("import sys\nsys.argv = ['renders', '") + folder / "renders.txt" + "']\n" +
              FluidsynthControllerRenders);

    const int64_t from = SineRate / 2, to = SineRate * 3 / 2;
    const auto fluidLevel = [&](const std::string& bank, int v) {
        const std::vector<float> out = ReadFloats(folder / ("fluid-" + bank + "-" + std::to_string(v)));
        EXPECT_GE(out.size(), std::size_t(2 * to));
        return out.size() >= std::size_t(2 * to) ? LevelDecibels(out, from, to) : 0.0;
    };
    for (const PatchDialect dialect : {CurrentDialect, FirstGenerationDialect}) {
        const std::string suffix = dialect == CurrentDialect ? "" : "-first";
        const ConvertedBank converted = ConvertBank(folder / "bank.sf2", folder / ("converted" + suffix), dialect);
        const ConvertedBank reference = ConvertBank(folder / "plain.sf2", folder / ("plain" + suffix), dialect);
        ASSERT_EQ(converted.instruments.size(), 1u) << c.name;
        ASSERT_EQ(reference.instruments.size(), 1u) << c.name;
        const auto play = [&](const std::string& instrument, std::vector<ConvertedMidiEvent> events) {
            return LevelDecibels(PlaySine(instrument, std::move(events), 2 * SineRate), from, to);
        };
        const double plainLevel = play(reference.instruments[0], {});
        for (const int v : values) {
            SCOPED_TRACE(std::string(c.name) + (dialect == CurrentDialect ? "" : ", first generation") +
                         ", value " + std::to_string(v));
            const std::vector<ConvertedMidiEvent> events = {
                {0, 0xB0, uint8_t(std::max(c.controller, 1)), uint8_t(controllerAt(v))},
                {0, 0xD0, uint8_t(pressureAt(v)), 0}};
            const double ours = play(converted.instruments[0], events) - play(reference.instruments[0], events);
            const double theirs = fluidLevel("bank", v) - fluidLevel("plain", 127);
            const double expected = law(v);
            EXPECT_NEAR(ours, expected, Within(expected));
            // fluidsynth ends a voice as quiet as 90 dB down.
            if (expected > -80.0)
                EXPECT_NEAR(theirs, expected, 0.6);
            if (dialect == CurrentDialect)
                std::cout << c.name << ", value " << v << ": " << ours << " dB, fluidsynth " << theirs
                          << ", the law " << expected << "\n";
        }
        // Before the song moves the controller.
        const double start = play(converted.instruments[0], {}) - plainLevel;
        EXPECT_NEAR(start, law(0), Within(law(0))) << c.name << (dialect == CurrentDialect ? "" : ", first generation");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertedSoundFontControllerLevel,
                         testing::Range(std::size_t(0), ControllerLevelCases().size()));

// A bank's modulator of the volume or of expression onto the attenuation
// (here the standard's defaults of them, written out) is left out: before
// the song sends the controller the zone plays at its level without the
// modulator, in both dialects, as fluidsynth (which starts the volume at
// 100 and expression at 127, and follows its own defaults where the bank
// writes none) plays the bank against the bank without it; within 0.05 dB.
// Were the modulator followed, the module would start the controller at 0,
// 96 dB down.
TEST(ConvertedSoundFontStartingLevel, TheVolumeAndExpressionModulatorsLeaveTheLevelWhereAPlayerStartsIt)
{
    const SfModulator modulators[] = {{0x0587, GenInitialAttenuation, 960, 0, 0},
                                      {0x058B, GenInitialAttenuation, 960, 0, 0}};
    ScratchFolder folder;
    SfFile plain = LoopedSineFile({});
    folder.WriteFile("plain.sf2", BuildSoundFont(plain));
    std::string list = folder / "plain.sf2" + "\t1\t0\t0\t" + folder / "fluid-plain" + "\n";
    for (const SfModulator& modulator : modulators) {
        SfFile file = plain;
        file.instruments[0].zones[0].modulators = {modulator};
        const std::string name = "bank-" + std::to_string(modulator.source);
        folder.WriteFile(name + ".sf2", BuildSoundFont(file));
        list += folder / (name + ".sf2") + "\t1\t0\t0\t" + folder / ("fluid-" + name) + "\n";
    }
    folder.WriteFile("renders.txt", list);
    RunPython(std::string("import sys\nsys.argv = ['renders', '") + folder / "renders.txt" + "']\n" +
              FluidsynthControllerRenders);
    const int64_t from = SineRate / 2, to = SineRate * 3 / 2;
    const auto fluidLevel = [&](const std::string& name) {
        const std::vector<float> out = ReadFloats(folder / ("fluid-" + name));
        EXPECT_GE(out.size(), std::size_t(2 * to)) << name;
        return out.size() >= std::size_t(2 * to) ? LevelDecibels(out, from, to) : 0.0;
    };
    for (const PatchDialect dialect : {CurrentDialect, FirstGenerationDialect}) {
        const std::string suffix = dialect == CurrentDialect ? "" : "-first";
        const ConvertedBank reference = ConvertBank(folder / "plain.sf2", folder / ("plain" + suffix), dialect);
        ASSERT_EQ(reference.instruments.size(), 1u);
        const double plainLevel = LevelDecibels(PlaySine(reference.instruments[0], {}, 2 * SineRate), from, to);
        for (const SfModulator& modulator : modulators) {
            const std::string name = "bank-" + std::to_string(modulator.source);
            SCOPED_TRACE(name + (dialect == CurrentDialect ? "" : ", first generation"));
            const ConvertedBank converted = ConvertBank(folder / (name + ".sf2"), folder / (name + suffix), dialect);
            ASSERT_EQ(converted.instruments.size(), 1u);
            const double ours =
                LevelDecibels(PlaySine(converted.instruments[0], {}, 2 * SineRate), from, to) - plainLevel;
            const double theirs = fluidLevel(name) - fluidLevel("plain");
            EXPECT_NEAR(theirs, 0.0, 0.05);
            EXPECT_NEAR(ours, theirs, 0.05);
        }
    }
}

struct LfoRateCase {
    const char* name;
    uint16_t frequencyGenerator, depthGenerator;
    double hertz;
};

// Each LFO swings the pitch at the bank's frequency, however fast: the
// rising crossings of the root's pitch over two seconds, counted in the
// render. The module's own rate law falls short of its exponential the
// more the faster the LFO (2.7 % at the bank's 8.176 Hz).
TEST(ConvertedSoundFontModulation, LfosRunAtTheBanksFrequencies)
{
    const LfoRateCase cases[] = {
        {"vibrato LFO at 0 cents", GenFreqVibLfo, GenVibLfoToPitch, 8.176},
        {"vibrato LFO at 16 Hz", GenFreqVibLfo, GenVibLfoToPitch, 16.0},
        {"modulation LFO at 0 cents", GenFreqModLfo, GenModLfoToPitch, 8.176},
        {"modulation LFO at 2 Hz", GenFreqModLfo, GenModLfoToPitch, 2.0},
    };
    for (const LfoRateCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::vector<float> out = PlaySine(
            ConvertSine(folder, {{c.frequencyGenerator, LfoCents(c.hertz)}, {c.depthGenerator, 50}}), {},
            int64_t(2.3 * SineRate));
        // A crossing lies within a window's step of its time: 2.3 ms in
        // the two seconds, 0.2 % of the rate.
        EXPECT_NEAR(VibratoHertz(out, SineRate / 10, int64_t(2.1 * SineRate)),
                    std::exp2(LfoCents(c.hertz) / 1200.0) * 8.176, 0.004 * c.hertz);
    }
}

// The sine's level at each frame of the left output, from the frame and
// the one a quarter period on: the two are the sine and cosine of the
// same phase, so the root of their squares is the amplitude.
std::vector<double> SineAmplitudes(const std::vector<float>& pairs, int64_t first, int64_t last)
{
    std::vector<double> amplitudes;
    for (int64_t i = first; i < last; ++i) {
        const double x = pairs[2 * i], y = pairs[2 * (i + SinePeriod / 4)];
        amplitudes.push_back(std::sqrt(x * x + y * y));
    }
    return amplitudes;
}

struct TremoloCase {
    int16_t centibels;
    double swing, within;
};

// The modulation LFO's tremolo: the standard gives the attenuation at the
// LFO's full excursion, so the level swings over that many centibels from
// its loudest to its softest. The LFO runs at 0.5 Hz, slow enough that a
// quarter period of the sine moves the softest level by under 2 % at 300
// cB. At 960 cB the softest level is 96 dB down, where that quarter period
// already spans several times the level: the swing is only bounded below.
TEST(ConvertedSoundFontModulation, TremoloSwingsOverTheBanksCentibels)
{
    const TremoloCase cases[] = {{30, 3.0, 0.5}, {100, 10.0, 0.5}, {300, 30.0, 0.5}, {-960, 96.0, 0.0}};
    for (const TremoloCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.centibels) + " cB");
        ScratchFolder folder;
        const std::vector<float> out =
            PlaySine(ConvertSine(folder, {{GenFreqModLfo, LfoCents(0.5)}, {GenModLfoToVolume, c.centibels}}), {},
                     int64_t(4.6 * SineRate));
        // Two whole periods of the LFO, past the attack.
        const std::vector<double> levels = SineAmplitudes(out, SineRate / 4, int64_t(4.25 * SineRate));
        const auto [softest, loudest] = std::minmax_element(levels.begin(), levels.end());
        ASSERT_GT(*loudest, 0.0);
        const double swing = 20.0 * std::log10(*loudest / std::max(*softest, 1e-12));
        if (c.within > 0.0)
            EXPECT_NEAR(swing, c.swing, c.within);
        else
            EXPECT_GT(swing, 60.0);
    }
}

// The converted patch without its pitch LFOs (the wheel's vibrato and
// channel pressure's) and the modulator of each LFO's depth, written beside
// it (the document inflated from behind its header, the elements taken
// out, deflated again).
std::string WithoutVibrato(const std::string& patch, PatchDialect dialect)
{
    const bool current = dialect == CurrentDialect;
    const std::size_t dot = patch.rfind('.');
    const std::string out = patch.substr(0, dot) + " plain" + patch.substr(dot);
    RunPython("import re, zlib\n"
              "data = open('" + patch + "', 'rb').read()\n"
              "header = " + (current ? "170" : "36") + "\n"
              "text = zlib.decompress(data[header:]).decode('latin-1')\n"
              "intmod, extmod = " + (current ? "'V2_IntMod', 'V2_ExtMod'" : "'OvSS_IntMod', 'OvSS_ExtMod'") + "\n"
              "key = '" + (current ? "targetObjIdx" : "targetModIdx") + "'\n"
              "elements = lambda tag: list(re.finditer('<%s index=\"(\\\\d+)\".*?</%s>' % (tag, tag), text, re.S))\n"
              "lfos = [m for m in elements(intmod) if '<LFO ' in m.group(0) and '\"pitch\"' in m.group(0)]\n"
              "assert lfos\n"
              "drivers = []\n"
              "for lfo in lfos:\n"
              "    driver = [m for m in elements(extmod)\n"
              "              if '\"%s\" value=\"%s\"' % (key, lfo.group(1)) in m.group(0)]\n"
              "    assert len(driver) == 1\n"
              "    drivers += driver\n"
              "for m in sorted(lfos + drivers, key=lambda m: -m.start()):\n"
              "    text = text[:m.start()] + text[m.end():]\n"
              "open('" + out + "', 'wb').write(data[:header] + zlib.compress(text.encode('latin-1')))\n");
    return out;
}

// The bank's wheel and channel pressure on a zone without a vibrato of its
// own are no vibrato at their bottoms: the voice plays exactly as the same
// zone without its LFOs, sample for sample, in either dialect.
TEST(ConvertedSoundFontModulation, WheelAtItsBottomLeavesAZoneWithoutVibratoAlone)
{
    for (const PatchDialect dialect : {CurrentDialect, FirstGenerationDialect}) {
        SCOPED_TRACE(dialect == CurrentDialect ? "current" : "first generation");
        ScratchFolder folder;
        const std::string instrument = ConvertSine(folder, {}, dialect);
        const std::vector<ConvertedMidiEvent> wheel = {{0, 0xB0, 1, 0}};
        const std::vector<float> plain = PlaySine(WithoutVibrato(instrument, dialect), wheel, SineRate);
        ASSERT_EQ(plain.size(), std::size_t(2 * SineRate));
        EXPECT_GT(*std::max_element(plain.begin(), plain.end()), 0.1f);
        EXPECT_TRUE(PlaySine(instrument, wheel, SineRate) == plain);
    }
}

struct SweepCase {
    const char* name;
    int16_t depth;     // cents
    double attack;     // seconds, 0 for the bank's default
    double decay;      // seconds
    int16_t sustain;   // tenths of a per cent below the peak
};

// A modulation envelope of the bank's times on the pitch of a zone without
// a filter: near its peak early in the decay, not yet at the sustain
// half-way through it, and at the sustain from the decay's end on.
TEST(ConvertedSoundFontModulation, ModulationEnvelopeMovesThePitchOverTheBanksTimesWithoutAFilter)
{
    const SweepCase cases[] = {
        {"an octave falling to the root in 0.3 s", 1200, 0.0, 0.3, 1000},
        {"down to half of 1000 cents below after an attack of 0.1 s", -1000, 0.1, 0.2, 500},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SfGenerator> generators = {
            {GenModEnvToPitch, c.depth}, {GenDecayModEnv, Timecents(c.decay)}, {GenSustainModEnv, c.sustain}};
        if (c.attack > 0.0)
            generators.push_back({GenAttackModEnv, Timecents(c.attack)});
        ScratchFolder folder;
        const std::vector<float> out = PlaySine(ConvertSine(folder, generators), {}, SineRate);
        const auto pitchAt = [&](double seconds) { return PitchAt(out, seconds); };
        // The decay time is a fall from the peak to 0: the sustain is
        // reached after its share of the way down.
        const double sustain = c.depth * (1.0 - c.sustain / 1000.0);
        const double swing = std::fabs(c.depth - sustain), decay = c.decay * c.sustain / 1000.0;
        EXPECT_GT(std::fabs(pitchAt(c.attack + decay / 20.0) - sustain), swing * 0.75);
        EXPECT_GT(std::fabs(pitchAt(c.attack + decay / 2.0) - sustain), swing / 10.0);
        for (const double seconds : {(c.attack + decay) * 1.15, 0.6, 0.85})
            EXPECT_NEAR(pitchAt(seconds), sustain, 8.0) << seconds << " s";
    }
}

struct LineCase {
    const char* name;
    int16_t depth;              // cents
    double attack, hold, decay; // seconds, 0 for the bank's default; the decay a fall from the peak to 0
    int16_t sustain;            // tenths of a per cent below the peak
};

// The standard's modulation envelope is straight in its own level over the
// decay, and the pitch moves by that level times modEnvToPitch cents: from
// the peak the pitch falls along a straight line in cents, depth x (1 -
// (t - attack - hold) / decay), until it reaches the sustain's share of the
// depth, where it stays. It stands at the whole depth over the hold.
TEST(ConvertedSoundFontModulation, ModulationEnvelopeMovesThePitchAlongTheBanksStraightDecay)
{
    const LineCase cases[] = {
        {"an octave up falling to the root over 2 s", 1200, 0.0, 0.0, 2.0, 1000},
        {"1000 cents down after an attack and a hold, to half of it", -1000, 0.05, 0.2, 1.6, 500},
        {"1191 cents up to a quarter of them", 1191, 0.0, 0.0, 2.4, 750},
    };
    for (const LineCase& c : cases) {
        std::vector<SfGenerator> generators = {
            {GenModEnvToPitch, c.depth}, {GenDecayModEnv, Timecents(c.decay)}, {GenSustainModEnv, c.sustain}};
        if (c.attack > 0.0)
            generators.push_back({GenAttackModEnv, Timecents(c.attack)});
        if (c.hold > 0.0)
            generators.push_back({GenHoldModEnv, Timecents(c.hold)});
        for (const PatchDialect dialect : {CurrentDialect, FirstGenerationDialect}) {
            SCOPED_TRACE(std::string(c.name) + (dialect == CurrentDialect ? "" : ", first generation"));
            ScratchFolder folder;
            const std::vector<float> out =
                PlaySine(ConvertSine(folder, generators, dialect), {}, int64_t(2.6 * SineRate));
            const double start = c.attack + c.hold, fall = c.sustain / 1000.0;
            const double sustain = c.depth * (1.0 - fall);
            if (c.hold > 0.0) {
                EXPECT_NEAR(PitchAt(out, c.attack + c.hold / 2.0), c.depth, 2.0) << "in the hold";
            }
            for (const double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
                const double seconds = start + share * fall * c.decay;
                EXPECT_NEAR(PitchAt(out, seconds), c.depth * (1.0 - share * fall), 3.0) << seconds << " s";
            }
            EXPECT_NEAR(PitchAt(out, start + fall * c.decay + 0.1), sustain, 2.0) << "at the sustain";
        }
    }
}

// Seconds from the note-on to the middle of the first window (a step of
// 20 frames from the next) of the frames given where the test holds.
template <typename Test>
double SecondsUntil(const std::vector<float>& out, int64_t window, Test test)
{
    for (int64_t frame = 0; frame + window < int64_t(out.size() / 2); frame += 20)
        if (test(frame))
            return double(frame + window / 2) / SineRate;
    return 1e9;
}

struct KeyTimeCase {
    const char* name;
    std::vector<SfGenerator> generators;
    // What is timed: the level falling from `from` to `to` dB below the
    // first period's (from the note-on for a `from` of 0), or, for a `to` of
    // 0, the pitch falling to half an octave up from the note-on.
    double from, to;
    // The time at key 60 that follows the key (for the pitch: the time
    // heard at key 60).
    double following;
};

// Every key plays the root's pitch (scale tuning 0), so that the level of
// a period of the sine is the envelope's. A key k's time lies
// t (2 ^ ((60 - k) / 12) - 1) from key 60's for a time t at key 60 that
// follows the key: a decay of 100 dB in a second falls from 10 to 40 dB
// down in t = 0.3 s; a hold of t = 0.5 s, then a decay of 100 dB in 0.2 s,
// is 10 dB down 0.02 s after it; the modulation envelope's decay of the
// pitch, of whatever curve, has its time at key 60 as t.
TEST(ConvertedSoundFontModulation, KeynumGeneratorsScaleTheTimesOfTheKeyPlayed)
{
    const KeyTimeCase cases[] = {
        {"volume decay",
         {{GenScaleTuning, 0}, {GenDecayVolEnv, 0}, {GenSustainVolEnv, 1000}, {GenKeynumToVolEnvDecay, 100}},
         10.0,
         40.0,
         0.3},
        {"volume hold",
         {{GenScaleTuning, 0},
          {GenHoldVolEnv, Timecents(0.5)},
          {GenDecayVolEnv, Timecents(0.2)},
          {GenSustainVolEnv, 1000},
          {GenKeynumToVolEnvHold, 100}},
         0.0,
         10.0,
         0.5},
        {"modulation envelope decay",
         {{GenScaleTuning, 0},
          {GenModEnvToPitch, 1200},
          {GenDecayModEnv, Timecents(0.8)},
          {GenSustainModEnv, 1000},
          {GenKeynumToModEnvDecay, 100}},
         0.0,
         0.0,
         0.0},
    };
    for (const KeyTimeCase& c : cases) {
        ScratchFolder folder;
        const std::string instrument = ConvertSine(folder, c.generators);
        double following = c.following, atMiddleC = 0.0;
        for (const int key : {60, 48, 72, 84}) {
            SCOPED_TRACE(std::string(c.name) + ", key " + std::to_string(key));
            const std::vector<float> out = PlaySine(instrument, {}, int64_t(2.5 * SineRate), key);
            const double first = SineDecibels(out, 0);
            const auto fallen = [&](double decibels) {
                return SecondsUntil(out, SinePeriod,
                                    [&](int64_t frame) { return SineDecibels(out, frame) < first - decibels; });
            };
            double heard = 0.0;
            if (c.to == 0.0) {
                heard = SecondsUntil(out, 2 * SinePeriod, [&](int64_t frame) {
                    return SineFrequency(out, frame, frame + 2 * SinePeriod) * SinePeriod / SineRate < std::sqrt(2.0);
                });
                if (key == 60)
                    following = heard;
            } else {
                heard = fallen(c.to) - (c.from > 0.0 ? fallen(c.from) : 0.0);
            }
            if (key == 60)
                atMiddleC = heard;
            const double expected = following * (std::exp2((60 - key) / 12.0) - 1.0);
            EXPECT_NEAR(heard - atMiddleC, expected, 0.03 * std::fabs(expected) + 0.002)
                << heard << " s, " << atMiddleC << " s at key 60";
        }
    }
}

} // namespace
