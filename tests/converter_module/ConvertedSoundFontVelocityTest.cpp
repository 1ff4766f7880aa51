// A SoundFont's velocity modulators onto the attenuation, converted by the
// built converter library and played by the engine on a looped sine, against
// fluidsynth's render of the same bank: the standard's default (960
// centibels on the falling concave curve), the default cancelled, half of
// it, a straight line and a switch in its place; and the preset's
// modulators added to the instrument's, other curves, and modulators that
// raise soft notes above a zone's own attenuation.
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
#include <vector>

namespace {

constexpr int Velocities[] = {1, 40, 100, 127};

// Each velocity's note starts a second after the one before and lasts 0.6
// seconds; its level is taken over 0.2 to 0.5 seconds after its start.
constexpr int64_t NoteSpacing = SineRate;
constexpr int64_t NoteLength = SineRate * 6 / 10;
constexpr int64_t LevelFrom = SineRate / 5, LevelTo = SineRate / 2;

// fluidsynth's render of a bank (reverb and chorus off, at the sine's
// rate) of the notes above at the sine's root, written as raw float pairs
// without fluidsynth's gain of 0.2. A line of the list: bank, output.
const char* const FluidsynthVelocityRenders = R"py(
import subprocess, sys
import mido, soundfile
for line in open(sys.argv[1]).read().splitlines():
    bank, key, out = line.split('\t')
    song = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    song.tracks.append(track)
    for velocity in (1, 40, 100, 127):
        track.append(mido.Message('note_on', note=int(key), velocity=velocity))
        track.append(mido.Message('note_off', note=int(key), velocity=0, time=576))
        track.append(mido.Message('note_on', note=int(key), velocity=0, time=384))
    song.save(out + '.mid')
    subprocess.run(['fluidsynth', '-n', '-i', '-q', '-R', '0', '-C', '0', '-r', '44100', '-T', 'wav', '-O', 'float',
                    '-F', out + '.wav', bank, out + '.mid'], check=True, capture_output=True)
    frames = soundfile.read(out + '.wav', always_2d=True, dtype='float32')[0] / 0.2
    frames.astype('<f4').tofile(out)
)py";

struct VelocityVolumeCase {
    const char* name;
    std::vector<SfModulator> modulators;
    // The level at a velocity (dB) below that of no velocity modulation.
    double (*decibels)(int velocity);
};

constexpr SfModulator NoDefault{0x0502, GenInitialAttenuation, 0, 0, 0};

// The standard's concave curve over a share w of its range.
double Concave(double w) { return w >= 1.0 ? 1.0 : std::min(1.0, -40.0 / 96.0 * std::log10(1.0 - w)); }

// Each velocity's level, played in the engine, below the level the same
// player gives a note of no velocity modulation (the cancelled default at
// full velocity), stands within 0.5 dB of fluidsynth's fall in its render of
// the same bank, which follows the standard's centibels: at the default an
// amplitude of (velocity / 127) squared, no fall where the bank cancels the
// default, (velocity / 127) at half its amount, 96 dB along 1 - velocity /
// 128 for a straight line, and a switch's 48 dB below velocity 64 and
// nothing from there. Each player is measured against its own note of no
// velocity modulation: the two players' levels of that note differ by what
// no velocity moves. Both dialects write the velocity's table.
TEST(ConvertedSoundFontVelocity, TheLevelFollowsTheBanksVelocityToAttenuationModulators)
{
    const VelocityVolumeCase cases[] = {
        {"the default", {}, [](int v) { return -96.0 * Concave(1.0 - v / 127.0); }},
        {"the default cancelled", {NoDefault}, [](int) { return 0.0; }},
        {"half the default's amount",
         {{0x0502, GenInitialAttenuation, 480, 0, 0}},
         [](int v) { return -48.0 * Concave(1.0 - v / 127.0); }},
        {"a straight line",
         {NoDefault, {0x0102, GenInitialAttenuation, 960, 0, 0}},
         [](int v) { return -96.0 * (1.0 - v / 128.0); }},
        {"a switch",
         {NoDefault, {0x0D02, GenInitialAttenuation, 480, 0, 0}},
         [](int v) { return v < 64 ? -48.0 : 0.0; }},
    };
    ScratchFolder folder;
    std::string list;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        SfFile file = LoopedSineFile({});
        file.instruments[0].zones[0].modulators = cases[c].modulators;
        const std::string bank = "bank" + std::to_string(c) + ".sf2";
        folder.WriteFile(bank, BuildSoundFont(file));
        list += folder / bank + "\t" + std::to_string(SineRoot) + "\t" + folder / ("fluid" + std::to_string(c)) +
                "\n";
    }
    folder.WriteFile("renders.txt", list);
    RunPython(std::string("import sys\nsys.argv = ['renders', '") + folder / "renders.txt" + "']\n" +
              FluidsynthVelocityRenders);

    std::vector<ConvertedMidiEvent> events;
    for (std::size_t n = 0; n < std::size(Velocities); ++n) {
        const int64_t on = int64_t(n) * NoteSpacing;
        events.push_back({on, 0x90, uint8_t(SineRoot), uint8_t(Velocities[n])});
        events.push_back({on + NoteLength, 0x80, uint8_t(SineRoot), 0});
    }
    const int64_t total = int64_t(std::size(Velocities)) * NoteSpacing;
    const auto level = [](const std::vector<float>& render, std::size_t note) {
        const int64_t on = int64_t(note) * NoteSpacing;
        return PairDecibels(render, on + LevelFrom, on + LevelTo);
    };
    // Each player's level of no velocity modulation: its render of the
    // cancelled default at full velocity.
    constexpr std::size_t Unmodulated = 1;
    const std::size_t loudest = std::size(Velocities) - 1;
    std::vector<std::vector<float>> fluid;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        fluid.push_back(ReadFloats(folder / ("fluid" + std::to_string(c))));
        ASSERT_GE(fluid.back().size(), std::size_t(2 * (loudest * NoteSpacing + LevelTo))) << cases[c].name;
    }
    const double fluidUnmodulated = level(fluid[Unmodulated], loudest);
    for (const PatchDialect dialect : {CurrentDialect, FirstGenerationDialect}) {
        std::vector<std::vector<float>> module;
        for (std::size_t c = 0; c < std::size(cases); ++c) {
            const std::string name = "bank" + std::to_string(c);
            const ConvertedBank bank =
                ConvertBank(folder / (name + ".sf2"),
                            folder / (name + (dialect == CurrentDialect ? "-converted" : "-first")), dialect);
            ASSERT_EQ(bank.instruments.size(), 1u) << cases[c].name;
            ConvertedPlayer player(SineRate);
            ASSERT_EQ(player.Load(0, bank.instruments[0]), PatchLoaded);
            module.push_back(player.Play(events, total));
        }
        const double moduleUnmodulated = level(module[Unmodulated], loudest);
        for (std::size_t c = 0; c < std::size(cases); ++c)
            for (std::size_t n = 0; n < std::size(Velocities); ++n) {
                SCOPED_TRACE(std::string(cases[c].name) + (dialect == CurrentDialect ? "" : ", first generation") +
                             ", velocity " + std::to_string(Velocities[n]));
                const double ours = level(module[c], n) - moduleUnmodulated;
                const double theirs = level(fluid[c], n) - fluidUnmodulated;
                EXPECT_NEAR(ours, theirs, 0.5);
                EXPECT_NEAR(theirs, cases[c].decibels(Velocities[n]), 0.5);
                if (dialect == CurrentDialect)
                    std::cout << cases[c].name << ", velocity " << Velocities[n] << ": " << ours
                              << " dB, fluidsynth " << theirs << " dB\n";
            }
    }
}

struct LayeredVelocityVolumeCase {
    const char* name;
    std::vector<SfModulator> instrument, presetGlobal, preset;
    int16_t initialAttenuation;
    // The modulators' centibels at a velocity.
    double (*centibels)(int velocity);
};

// The same beside fluidsynth with the preset's modulators added to the
// instrument's, the zone's own attenuation, and modulators that raise soft
// notes, which a player raises no further than to no attenuation at all:
// the zone's level rises with them. Each velocity's level stands within
// 0.5 dB of fluidsynth's and of 10 ^ (-max(0.4 initialAttenuation +
// centibels, 0) / 200). Both players get controller 7 at 127 first, so that
// fluidsynth's own volume controller takes nothing of the attenuation below
// which no note is raised.
TEST(ConvertedSoundFontVelocity, TheLevelFollowsThePresetsModulatorsAndRisesWithRaisedSoftNotes)
{
    constexpr int MoreVelocities[] = {1, 20, 40, 63, 64, 100, 126, 127};
    const LayeredVelocityVolumeCase cases[] = {
        {"no velocity modulation", {NoDefault}, {}, {}, 0, [](int) { return 0.0; }},
        {"soft notes raised along a rising line, held at no attenuation",
         {NoDefault, {0x0002, GenInitialAttenuation, -600, 0, 0}},
         {},
         {},
         1000,
         [](int v) { return -600.0 * v / 128.0; }},
        {"the default's curve at a negative amount",
         {{0x0502, GenInitialAttenuation, -960, 0, 0}},
         {},
         {},
         1000,
         [](int v) { return -960.0 * Concave(1.0 - v / 127.0); }},
        {"a bipolar line",
         {NoDefault, {0x0202, GenInitialAttenuation, 480, 0, 0}},
         {},
         {},
         500,
         [](int v) { return 480.0 * (2.0 * v / 128.0 - 1.0); }},
        {"the preset zone's amount over its global zone's, added to the instrument's",
         {{0x0502, GenInitialAttenuation, 480, 0, 0}},
         {{0x0502, GenInitialAttenuation, -480, 0, 0}},
         {{0x0502, GenInitialAttenuation, 240, 0, 0}},
         0,
         [](int v) { return 720.0 * Concave(1.0 - v / 127.0); }},
        {"a preset's line beside the default",
         {},
         {},
         {{0x0102, GenInitialAttenuation, 300, 0, 0}},
         0,
         [](int v) { return 960.0 * Concave(1.0 - v / 127.0) + 300.0 * (1.0 - v / 128.0); }},
        {"the preset cancelling the default",
         {},
         {},
         {{0x0502, GenInitialAttenuation, -960, 0, 0}},
         0,
         [](int) { return 0.0; }},
        {"a line scaled by velocity",
         {NoDefault, {0x0102, GenInitialAttenuation, 960, 0x0002, 0}},
         {},
         {},
         0,
         [](int v) { return 960.0 * (1.0 - v / 128.0) * (v / 128.0); }},
        {"a rising convex curve",
         {NoDefault, {0x0802, GenInitialAttenuation, 480, 0, 0}},
         {},
         {},
         0,
         [](int v) { return 480.0 * (1.0 - Concave(1.0 - v / 127.0)); }},
    };
    ScratchFolder folder;
    std::string list;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        std::vector<SfGenerator> generators;
        if (cases[c].initialAttenuation != 0)
            generators.push_back({GenInitialAttenuation, cases[c].initialAttenuation});
        SfFile file = LoopedSineFile(generators);
        file.instruments[0].zones[0].modulators = cases[c].instrument;
        file.presets[0].zones[0].modulators = cases[c].preset;
        file.presets[0].zones.insert(file.presets[0].zones.begin(), SfZone{{}, cases[c].presetGlobal});
        const std::string bank = "bank" + std::to_string(c) + ".sf2";
        folder.WriteFile(bank, BuildSoundFont(file));
        list += folder / bank + "\t" + std::to_string(SineRoot) + "\t" + folder / ("fluid" + std::to_string(c)) +
                "\n";
    }
    folder.WriteFile("renders.txt", list);
    std::string script = FluidsynthVelocityRenders;
    script.replace(script.find("(1, 40, 100, 127)"), 17, "(1, 20, 40, 63, 64, 100, 126, 127)");
    script.insert(script.find("    for velocity in"),
                  "    track.append(mido.Message('control_change', control=7, value=127))\n");
    RunPython(std::string("import sys\nsys.argv = ['renders', '") + folder / "renders.txt" + "']\n" + script);

    std::vector<ConvertedMidiEvent> events = {{0, 0xB0, 7, 127}};
    for (std::size_t n = 0; n < std::size(MoreVelocities); ++n) {
        const int64_t on = int64_t(n) * NoteSpacing;
        events.push_back({on, 0x90, uint8_t(SineRoot), uint8_t(MoreVelocities[n])});
        events.push_back({on + NoteLength, 0x80, uint8_t(SineRoot), 0});
    }
    const std::size_t loudest = std::size(MoreVelocities) - 1;
    const auto level = [](const std::vector<float>& render, std::size_t note) {
        const int64_t on = int64_t(note) * NoteSpacing;
        return PairDecibels(render, on + LevelFrom, on + LevelTo);
    };
    std::vector<std::vector<float>> fluid, module;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        fluid.push_back(ReadFloats(folder / ("fluid" + std::to_string(c))));
        ASSERT_GE(fluid.back().size(), std::size_t(2 * (loudest * NoteSpacing + LevelTo))) << cases[c].name;
        const std::string name = "bank" + std::to_string(c);
        const ConvertedBank bank = ConvertBank(folder / (name + ".sf2"), folder / (name + "-converted"));
        ASSERT_EQ(bank.instruments.size(), 1u) << cases[c].name;
        ConvertedPlayer player(SineRate);
        ASSERT_EQ(player.Load(0, bank.instruments[0]), PatchLoaded);
        module.push_back(player.Play(events, int64_t(std::size(MoreVelocities)) * NoteSpacing));
    }
    const double moduleUnmodulated = level(module[0], loudest), fluidUnmodulated = level(fluid[0], loudest);
    for (std::size_t c = 0; c < std::size(cases); ++c)
        for (std::size_t n = 0; n < std::size(MoreVelocities); ++n) {
            const int v = MoreVelocities[n];
            SCOPED_TRACE(std::string(cases[c].name) + ", velocity " + std::to_string(v));
            const double ours = level(module[c], n) - moduleUnmodulated;
            const double theirs = level(fluid[c], n) - fluidUnmodulated;
            EXPECT_NEAR(ours, theirs, 0.5);
            EXPECT_NEAR(theirs, -std::max(0.4 * cases[c].initialAttenuation + cases[c].centibels(v), 0.0) / 10.0,
                        0.5);
        }
}

} // namespace
