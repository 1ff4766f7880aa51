// Sources whose first LFO drives the pitch by a depth that the
// modulation wheel brings in, converted and played by the engine on a
// 441 Hz sine: the pitch swings by the source's depth at each wheel
// position, straight from the depth at the wheel's bottom to the one at its
// top. The sources count an LFO's pitch amounts and depths in
// cents; the depths below are in tenths of a cent.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"
#include "tests/converter_module/ConvertedSources.h"

#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A vibrato's depths in tenths of a cent: its own, with the wheel at its
// bottom, and the wheel's added at its top.
struct HardwareVibrato {
    const char* name;
    int own, wheel;
};

// The swing either way at each wheel position, in cents, of what the
// instrument plays on key 69 for a second with the wheel set before it,
// after the LFO's delay (frames) where it has one.
void ExpectHardwareVibrato(const std::string& patch, const HardwareVibrato& v, int32_t delay = 0)
{
    for (const int wheel : {0, 64, 127}) {
        SCOPED_TRACE(std::string(v.name) + ", wheel " + std::to_string(wheel));
        ConvertedPlayer player(SineRate);
        ASSERT_EQ(player.Load(0, patch), PatchLoaded);
        const int32_t length = delay + SineRate;
        const std::vector<float> out =
            player.Play({{0, 0xB0, 1, uint8_t(wheel)}, {0, 0x90, 69, 127}, {length, 0x80, 69, 0}}, length);
        ASSERT_GT(*std::max_element(out.begin(), out.end()), 0.05f);
        const std::vector<double> track = SinePitchTrack(out, delay + SineRate / 5, delay + SineRate * 9 / 10);
        ASSERT_FALSE(track.empty());
        const auto [lowest, highest] = std::minmax_element(track.begin(), track.end());
        const double swing = std::abs(v.own + v.wheel * wheel / 127.0) / 10.0;
        EXPECT_NEAR(*highest, swing, 1.5);
        EXPECT_NEAR(*lowest, -swing, 1.5);
    }
}

// Converts the one source that the python writes into the folder as the
// file, of the FileType; answers its instrument.
std::string ConvertedHardwareInstrument(const std::string& folder, const std::string& python, const std::string& file,
                                int32_t type)
{
    RunPython("import sys, math\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\nf = '" + folder +
              "/'\n" + python);
    const std::vector<std::string> patches = ConvertSourceItem(folder, folder + "/" + file, type, file);
    EXPECT_EQ(patches.size(), 1u);
    return patches.empty() ? std::string() : patches[0];
}

// The instrument of an S3000 program of one keygroup over every key playing
// a sine at root 69, at loudness 99 with LFO 1 at 5 Hz, the filter off and
// the amplitude envelope sustaining at the top, with the edits (python:
// the program is prog, its keygroup at g) of its modulation bytes.
std::string ConvertedS3000Program(const std::string& folder, const std::string& edits)
{
    const std::string python = R"(
from akai_media import *
sine = [int(8000 * math.sin(2 * math.pi * i / 100)) for i in range(110250)]
sample = sample_object('SINE', sine, s3000=True, root=69)
prog = bytearray(program_object('VIB', [['SINE']], s3000=True))
g = 192
prog[25], prog[33] = 99, 43
prog[g + 3], prog[g + 4], prog[g + 7] = 0, 127, 99
prog[g + 12:g + 16] = bytes([0, 0, 99, 10])
)" + edits + R"(
open(f + 'vib.ak3', 'wb').write(volume_image([
    dict(name='VIB', type=S3000_PROGRAM, size=len(prog), signature=0x0100, data=bytes(prog)),
    dict(name='SINE', type=S3000_SAMPLE, size=len(sample), signature=0x0100, data=sample)]))
)";
    return ConvertedHardwareInstrument(folder, python, "vib.ak3", 208);
}

const HardwareVibrato HardwareVibratos[] = {{"the wheel's alone", 0, 120}, {"its own and the wheel's", 60, 100}};

// The instrument of an E4 voice on a looped sine, the filter off and the
// amplitude envelope at the top: cord 0 from the LFO (its source code) onto
// the pitch, cord 1 from the source onto cord 0's amount.
std::string EmuE4VibratoInstrument(const std::string& folder, int lfo, int own, int source, int amount)
{
    const std::string python = R"(
from emu_media import *
voice = {56: 127, 109: 127, 111: 127, 113: 127, 115: 127,
         188: )" + std::to_string(lfo) + R"(, 189: 48, 190: )" + std::to_string(own) +
                               R"(, 192: )" + std::to_string(source) + R"(, 193: 168, 194: )" +
                               std::to_string(amount) + R"(}
zone = bytearray(e4_zone(0))
zone[12] = 69
sine = [int(8000 * math.sin(2 * math.pi * i / 100)) for i in range(88200)]
chunks = [e4_preset(0, 'Vib', [e4_voice([bytes(zone)], extra=voice)]), e4_sample(0, 'Sine', sine, loop=True)]
open(f + 'vib.e4b', 'wb').write(e4_bank(chunks)[0])
)";
    return ConvertedHardwareInstrument(folder, python, "vib.e4b", 222);
}

// An E4 voice whose LFO 1 cord drives the pitch by its amount, and a wheel
// cord onto that cord's amount adds the wheel's share of it.
TEST(ConvertedHardwareVibrato, EmuE4WheelCordOntoTheLfoPitchCord)
{
    for (const HardwareVibrato& v : HardwareVibratos) {
        SCOPED_TRACE(v.name);
        ScratchFolder scratch;
        const std::string patch = EmuE4VibratoInstrument(scratch.Path(), 96, v.own, 17, v.wheel);
        ASSERT_FALSE(patch.empty());
        ExpectHardwareVibrato(patch, v);
    }
}

// E4 voices whose LFO 1 or LFO 2 cord drives the pitch by its amount, and a
// cord onto that amount from another source: the source it is deepens the
// vibrato, straight from the cord's own amount at the source's bottom (the
// bend's middle, where it rests) by the cord's at its top. A source the
// module has none of (the LFO 2) leaves the cord's own amount.
TEST(ConvertedHardwareVibrato, EmuE4CordsOntoAnLfosPitchCordTakeTheirSource)
{
    enum Control { Wheel, Pressure, Velocity, Bend };
    // The LFO cord's source code, the other cord's source, the control
    // that moves it, the two amounts, and whether the source plays.
    struct Case {
        const char* name;
        int lfo, source, control, own, amount;
        bool plays = true;
    };
    const Case cases[] = {
        {"pressure onto LFO 1", 96, 18, Pressure, 60, 100},
        {"velocity onto LFO 1", 96, 10, Velocity, 0, 120},
        {"the pitch wheel onto LFO 1", 96, 16, Bend, 60, 40},
        {"LFO 2 onto LFO 1", 96, 104, Wheel, 60, 100, false},
        {"the wheel onto LFO 2", 104, 17, Wheel, 60, 100},
        {"pressure onto LFO 2", 104, 18, Pressure, 0, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const std::string patch = EmuE4VibratoInstrument(scratch.Path(), c.lfo, c.own, c.source, c.amount);
        ASSERT_FALSE(patch.empty());
        // The source at its bottom, its middle and its top, and its value
        // there: the bend's runs from -1 through its rest at 0, a note's
        // softest velocity is 1.
        for (const int position : {0, 64, 127}) {
            SCOPED_TRACE("source at " + std::to_string(position));
            std::vector<ConvertedMidiEvent> events;
            uint8_t velocity = 127;
            double value = position / 127.0;
            if (c.control == Wheel)
                events.push_back({0, 0xB0, 1, uint8_t(position)});
            else if (c.control == Pressure)
                events.push_back({0, 0xD0, uint8_t(position), 0});
            else if (c.control == Velocity) {
                velocity = uint8_t(std::max(position, 1));
                value = velocity / 127.0;
            }
            else {
                const int bend = position * 128 + (position == 127 ? 127 : 0);
                events.push_back({0, 0xE0, uint8_t(bend & 127), uint8_t(bend >> 7)});
                value = (bend - 8192) / 8192.0;
            }
            events.push_back({0, 0x90, 69, velocity});
            events.push_back({SineRate, 0x80, 69, 0});
            ConvertedPlayer player(SineRate);
            ASSERT_EQ(player.Load(0, patch), PatchLoaded);
            const std::vector<float> out = player.Play(events, SineRate);
            ASSERT_GT(*std::max_element(out.begin(), out.end()), 0.005f);
            const std::vector<double> track = SinePitchTrack(out, SineRate / 5, SineRate * 9 / 10);
            ASSERT_FALSE(track.empty());
            // Half the span: the bend moves the pitch the swing is about.
            const auto [lowest, highest] = std::minmax_element(track.begin(), track.end());
            const double swing = std::abs(c.own + (c.plays ? c.amount * value : 0.0)) / 10.0;
            EXPECT_NEAR((*highest - *lowest) / 2.0, swing, 1.5);
        }
    }
}

// An S5000 program whose keygroup's first pitch slot takes LFO 1: the slot's
// amount in cents is the vibrato at the LFO's whole depth of 100, the LFO's
// own depth its share of it at rest, and the wheel's depth on the LFO adds
// to that depth at the wheel's top, within 0..100. Without the slot LFO 1
// reaches no pitch, and the wheel's depth on it deepens nothing.
TEST(ConvertedHardwareVibrato, AkaiS5000PitchSlotFromLfoOne)
{
    struct Case {
        HardwareVibrato vibrato;
        int slot, depth, wheelDepth;
    };
    const Case cases[] = {{{"the slot at its top", 0, 1000}, 100, 0, 100},
                          {{"a shallower wheel", 0, 600}, 100, 0, 60},
                          {{"a falling slot", 0, -600}, -60, 0, 100},
                          {{"the LFO's own depth, deepened", 300, 400}, 100, 30, 40},
                          {{"the sum past the whole depth", 560, 240}, 80, 70, 60},
                          {{"the LFO's own depth alone", 450, 0}, 90, 50, 0},
                          {{"no pitch slot", 0, 0}, 0, 30, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vibrato.name);
        ScratchFolder scratch;
        const std::string python = R"(
from akai_media import *
import numpy, soundfile
soundfile.write(f + 'Sine.wav', (8000 * numpy.sin(2 * numpy.pi * numpy.arange(88200) / 100)).astype('int16'), 44100,
                subtype='PCM_16')
def data(size, values):
    body = bytearray(size)
    for at, value in values.items():
        body[at] = value & 0xFF
    return bytes(body)
# "mods" byte 27 names LFO 1 as the first pitch slot's source; the first
# "lfo " chunk: a sine at rate 60, its depth, the wheel's depth on it.
chunks = [(b'mods', data(38, {27: 7})), (b'lfo ', data(12, {2: 60, 4: )" +
                                   std::to_string(c.depth) + ", 7: " + std::to_string(c.wheelDepth) + R"(}))]
prog = bytearray(akp_program([['Sine']], keys=[(0, 127)], program_chunks=chunks))
kloc = prog.index(b'kloc') + 8
prog[kloc + 10] = )" + std::to_string(c.slot) + R"( & 0xFF
# The zone at 0 dB; the filter off; the amplitude envelope sustains at the top.
prog[prog.index(b'zone') + 8 + 42] = 85
prog[prog.index(b'filt') + 8 + 2] = 99
prog[prog.index(b'env ') + 8 + 7] = 100
open(f + 'vib.akp', 'wb').write(prog)
)";
        const std::string patch = ConvertedHardwareInstrument(scratch.Path(), python, "vib.akp", 232);
        ASSERT_FALSE(patch.empty());
        // The S5000's LFOs fade in over their fixed delay of one second.
        ExpectHardwareVibrato(patch, c.vibrato, SineRate);
    }
}

// An S3000 program whose keygroup puts LFO 1 on the pitch by its amounts
// (cents at the LFO's whole depth of 99), at the program's resting depth of
// LFO 1 (60), which the wheel's depth (30) deepens at its top: the vibrato
// swings by 60/99 of the amounts at rest and by 90/99 of them at the top.
// A keygroup that puts LFO 1 on no pitch has no vibrato for the wheel to
// deepen. The family's LFOs come in over a second, after which the swing
// is measured.
TEST(ConvertedHardwareVibrato, AkaiS3000WheelDeepensLfoOne)
{
    struct Case {
        HardwareVibrato vibrato;
        const char* edits; // python: the program's and keygroup's routing bytes
    };
    // Tenths of a cent of the amount in cents, truncated at rest as the
    // source scales it, and what the wheel adds at its top.
    const auto rest = [](int cents) { return static_cast<int>(60.0 / 99 * cents) * 10; };
    const auto wheel = [&](int cents) { return static_cast<int>(std::lround(900.0 / 99 * cents)) - rest(cents); };
    const Case cases[] = {
        {{"LFO 1's own pitch amount", rest(45), wheel(45)}, "prog[g + 150] = 45"},
        {{"the assignable pitch input from LFO 1", rest(30), wheel(30)}, "prog[g + 154], prog[87] = 30, 7"},
        // The level by LFO 1 as well: the wheel still deepens the vibrato.
        {{"the pitch and the level from LFO 1", rest(45), wheel(45)},
         "prog[g + 150], prog[g + 155], prog[88] = 45, 5, 7"},
        // The assignable depth input from the wheel is the wheel's depth.
        {{"the assignable depth input from the wheel", rest(45), wheel(45)},
         "prog[g + 150], prog[36], prog[95], prog[82] = 45, 0, 30, 1"},
        {{"velocity on LFO 1's delay", 0, 0}, "prog[96], prog[83] = 50, 5"},
        {{"LFO 2 on LFO 1's rate", 0, 0}, "prog[94], prog[81] = 20, 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vibrato.name);
        ScratchFolder scratch;
        // LFO 1's resting depth and the wheel's depth on it.
        const std::string patch =
            ConvertedS3000Program(scratch.Path(), "prog[34], prog[36] = 60, 30\n" + std::string(c.edits));
        ASSERT_FALSE(patch.empty());
        ExpectHardwareVibrato(patch, c.vibrato, SineRate * 5 / 4);
    }
}

// An S3000 keygroup's assignable pitch input from the wheel bends the pitch
// by its amount in cents with the wheel at its top, beside LFO 1's vibrato
// (the keygroup's amount of it at the program's resting depth) or alone:
// the wheel moves the pitch the vibrato swings about, and swings it no more.
TEST(ConvertedHardwareVibrato, AkaiS3000AssignablePitchInputFromTheWheel)
{
    struct Case {
        const char* name;
        int bend, lfoAmount; // cents
    };
    const Case cases[] = {{"a rise alone", 40, 0}, {"a fall alone", -40, 0}, {"a rise beside the vibrato", 40, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        // LFO 1's resting depth; the wheel (source 1) as the assignable
        // pitch input, and the keygroup's amounts of it and of LFO 1.
        const std::string patch = ConvertedS3000Program(
            scratch.Path(), "prog[34], prog[87] = 60, 1\nprog[g + 154], prog[g + 150] = " +
                                std::to_string(c.bend & 0xFF) + ", " + std::to_string(c.lfoAmount) + "\n");
        ASSERT_FALSE(patch.empty());
        // LFO 1's swing at the program's depth of it, truncated as the
        // source scales it.
        const double swing = static_cast<int>(60.0 / 99 * c.lfoAmount);
        for (const int wheel : {0, 64, 127}) {
            SCOPED_TRACE("wheel " + std::to_string(wheel));
            ConvertedPlayer player(SineRate);
            ASSERT_EQ(player.Load(0, patch), PatchLoaded);
            const int32_t length = SineRate * 9 / 4;
            const std::vector<float> out =
                player.Play({{0, 0xB0, 1, uint8_t(wheel)}, {0, 0x90, 69, 127}, {length, 0x80, 69, 0}}, length);
            const std::vector<double> track = SinePitchTrack(out, SineRate * 5 / 4, SineRate * 43 / 20);
            ASSERT_FALSE(track.empty());
            const auto [lowest, highest] = std::minmax_element(track.begin(), track.end());
            const double centre = c.bend * wheel / 127.0;
            EXPECT_NEAR(*highest, centre + swing, 1.5);
            EXPECT_NEAR(*lowest, centre - swing, 1.5);
        }
    }
}

// An Ensoniq wavesample whose LFO swings the pitch by its amount, with the
// wheel deepening the LFO's depth by its amount's share of the depth's scale
// (the LFO's depth times the wheel's amount): at the wheel's top the swing
// grows by that share of itself. An LFO routed nowhere swings nothing.
TEST(ConvertedHardwareVibrato, EnsoniqWheelDeepensTheLfosPitchSwing)
{
    struct Case {
        const char* name;
        int pitch, depth, wheel;
    };
    const Case cases[] = {{"the whole depth, the wheel's half of it", 50, 127, 64},
                          {"half the depth, the wheel's whole", 120, 64, 127},
                          {"a wheel taking depth away", 120, 127, -64},
                          {"an LFO on no pitch", 0, 127, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const std::string python = R"(
from ensoniq_media import *
# The amplitude envelope (record byte 126) sustains at the top; a sine LFO
# of about 5 Hz without delay, at its depth, whose amount on the pitch and
# the wheel's amount on its depth are the case's.
E = 126
extra = {E + 4: 127, E + 8: 127, E + 10: 127, E + 16: 127, E + 22: 127, E + 28: 127, E + 32: 0,
         224: 2, 226: 36, 230: 0, 180: 0, 184: )" +
            std::to_string(c.pitch) + ", 174: " + std::to_string(c.depth) + ", 232: 10, 231: " +
            std::to_string(c.wheel) + R"(}
sine = [int(8000 * math.sin(2 * math.pi * i / 100)) for i in range(88200)]
ws = {1: wavesample('SINE', sine, root=69, loop=2, loop_start=100, loop_end=88199, extra=extra)}
inst, _ = instrument(ws, [layer([1] * 88)] + [None] * 7)
open(f + 'vib.efe', 'wb').write(efe_file(inst))
)";
        const std::string patch = ConvertedHardwareInstrument(scratch.Path(), python, "vib.efe", 192);
        ASSERT_FALSE(patch.empty());
        const int share = static_cast<int>(c.depth / 127.0 * c.wheel);
        // The pitch amount in cents, ten tenths each.
        ExpectHardwareVibrato(patch, {c.name, c.pitch * 10, static_cast<int>(std::lround(c.pitch * 10 * share / 127.0))});
    }
}

// An S1000 program's LFO 1 swings the pitch by the program's depth of it,
// and the wheel's depth adds to that depth, both on the scale of 0..99 whose
// top swings by 50 cents, the top of the amount by which an S3000 keygroup
// puts the same LFO on the pitch; LFO 2 panning the voice beside it leaves
// the wheel on the vibrato, and aftertouch's depth beside the wheel's leaves
// the vibrato to the wheel. The family's LFO is a triangle, whose sharp
// turns the pitch track rounds by a few hundredths of the swing: the depths
// stay small.
TEST(ConvertedHardwareVibrato, AkaiS1000WheelDeepensTheResting)
{
    struct Case {
        const char* name;
        int depth, wheel, pan, aftertouch;
    };
    const Case cases[] = {{"the resting depth alone", 60, 0, 0, 0},
                          {"the wheel's added to it", 40, 30, 0, 0},
                          {"the wheel's beside LFO 2's pan", 0, 60, 20, 0},
                          {"both beside LFO 2's pan", 40, 30, 20, 0},
                          {"the wheel's beside aftertouch's", 20, 30, 0, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const std::string python = R"(
from akai_media import *
sine = [int(8000 * math.sin(2 * math.pi * i / 100)) for i in range(110250)]
sample = sample_object('SINE', sine, root=69)
prog = bytearray(program_object('VIB', [['SINE']]))
g = 150
# Loudness, LFO 1's rate (5 Hz) and resting depth, the wheel's and
# aftertouch's depths on it; LFO 2's rate and its depth on the pan.
prog[25], prog[33], prog[34], prog[36], prog[37], prog[29], prog[30] = 99, 43, )" +
            std::to_string(c.depth) + ", " + std::to_string(c.wheel) + ", " + std::to_string(c.aftertouch) +
            ", 30, " + std::to_string(c.pan) + R"(
# Every key; the filter off; the amplitude envelope sustains at the top.
prog[g + 3], prog[g + 4], prog[g + 7] = 0, 127, 99
prog[g + 12:g + 16] = bytes([0, 0, 99, 10])
open(f + 'vib.ak1', 'wb').write(volume_image([
    dict(name='VIB', type=S1000_PROGRAM, size=len(prog), signature=0x0100, data=bytes(prog)),
    dict(name='SINE', type=S1000_SAMPLE, size=len(sample), signature=0x0100, data=sample)]))
)";
        const std::string patch = ConvertedHardwareInstrument(scratch.Path(), python, "vib.ak1", 208);
        ASSERT_FALSE(patch.empty());
        const auto tenths = [](int depth) { return static_cast<int>(std::lround(depth * 500.0 / 99)); };
        ExpectHardwareVibrato(patch, {c.name, tenths(c.depth), tenths(c.wheel)}, SineRate * 5 / 4);
    }
}

// The instrument of a Roland patch of one partial playing a sine over every
// key: no filter, the amplitude envelope at the top, a sine LFO of 5.5 Hz at
// the partial's resting depth, the patch's aftertouch and wheel depths on
// it and the wheel's tremolo (the LFO on the level).
std::string RolandVibratoInstrument(const std::string& folder, int resting, int depth, int aftertouchDepth, int tremolo)
{
    const std::string python = R"(
from roland_media import *
d = Disk(clusters=24)
d.patch(0, 'VIB', [1] * 88, extra={19: 127, 232: )" + std::to_string(aftertouchDepth) +
                               ", 236: " + std::to_string(depth & 0xFF) + ", 237: " + std::to_string(tremolo) +
                               R"(})
# No filter; the amplitude envelope at the top; a sine LFO of 5.5 Hz at the
# partial's depth.
d.partial(1, 'P1', [1], extra={75: 0xFF, 100: 127, 101: 127, 102: 127, 106: 10, 112: 0, 113: 106, 118: )" +
                               std::to_string(resting) + R"(})
sine = [int(16000 * math.sin(2 * math.pi * i / 100)) for i in range(88200)]
d.sample(1, sample_record('SINE', 0, 0, 88199, mode=2, rate=1, root=69), sine, list(range(2, 22)))
open(f + 'vib.rol', 'wb').write(model_image(d.image, 62, 0))
)";
    return ConvertedHardwareInstrument(folder, python, "vib.rol", 211);
}

// A Roland partial whose LFO swings the pitch by its depth, which the
// patch's wheel depth adds to at the wheel's top (a depth in cents, up to
// 63), beside the wheel bringing in the LFO's swing of the level by
// another amount: the wheel swings the pitch from the partial's depth to
// the sum, and the level only by its own.
TEST(ConvertedHardwareVibrato, RolandWheelDepthBesideTheWheelsTremolo)
{
    struct Case {
        const char* name;
        int resting, depth, aftertouchDepth, tremolo;
    };
    const Case cases[] = {{"the wheel's depth alone", 0, 30, 0, 0},
                          {"beside the wheel's tremolo", 0, 30, 0, 30},
                          {"beside aftertouch's depth and the tremolo", 0, 30, 24, 30},
                          {"the partial's resting depth alone", 20, 0, 0, 0},
                          {"the partial's deepened by the wheel's", 20, 30, 0, 30},
                          {"the wheel's taking the partial's away", 30, -30, 0, 0},
                          {"the sum past the depth's top", 40, 40, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const std::string patch = RolandVibratoInstrument(scratch.Path(), c.resting, c.depth, c.aftertouchDepth, c.tremolo);
        ASSERT_FALSE(patch.empty());
        // The depths in cents, the sum kept within the depth's 0..63.
        ExpectHardwareVibrato(patch, {c.name, c.resting * 10, (std::clamp(c.resting + c.depth, 0, 63) - c.resting) * 10});
        // The level's swing at the wheel's top: the LFO's depth on it, a
        // share t of the gain, takes the gain from 1 down to 1 - t.
        ConvertedPlayer player(SineRate);
        ASSERT_EQ(player.Load(0, patch), PatchLoaded);
        const std::vector<float> out =
            player.Play({{0, 0xB0, 1, 127}, {0, 0x90, 69, 127}, {SineRate, 0x80, 69, 0}}, SineRate);
        double loudest = -1e9, quietest = 1e9;
        for (int64_t frame = SineRate / 5; frame < SineRate * 9 / 10; frame += SinePeriod) {
            loudest = std::max(loudest, SineDecibels(out, frame));
            quietest = std::min(quietest, SineDecibels(out, frame));
        }
        EXPECT_NEAR(quietest - loudest, 20.0 * std::log10(1.0 - c.tremolo / 63.0), 1.0);
    }
}

// A Roland partial's vibrato under the wheel and under aftertouch: the
// patch's depths on the LFO add to the partial's, and the device's depth
// stops at 63 cents. The swing either way with the wheel and aftertouch
// each at its bottom or its top goes no further, and with both at their
// tops it reaches the sum or the top. Aftertouch's swing adds to the
// wheel's, so it takes only what the wheel's deeper end leaves: where the
// wheel takes depth from the partial's, both at their tops fall short of
// the device's sum.
TEST(ConvertedHardwareVibrato, RolandWheelAndAftertouchSwingNoDeeperThanTheDepthsTop)
{
    struct Case {
        const char* name;
        int resting, depth, aftertouchDepth, bothTops;
    };
    const Case cases[] = {{"within the top", 10, 20, 60, 45},
                          {"the sum past the top", 40, 20, 127, 63},
                          {"past the top above a wheel taking depth", 60, -30, 127, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const std::string patch = RolandVibratoInstrument(scratch.Path(), c.resting, c.depth, c.aftertouchDepth, 0);
        ASSERT_FALSE(patch.empty());
        for (const int wheel : {0, 127})
            for (const int pressure : {0, 127}) {
                SCOPED_TRACE("wheel " + std::to_string(wheel) + ", aftertouch " + std::to_string(pressure));
                ConvertedPlayer player(SineRate);
                ASSERT_EQ(player.Load(0, patch), PatchLoaded);
                const std::vector<float> out = player.Play({{0, 0xB0, 1, uint8_t(wheel)}, {0, 0xD0, uint8_t(pressure), 0},
                                                            {0, 0x90, 69, 127}, {SineRate, 0x80, 69, 0}},
                                                           SineRate);
                const std::vector<double> track = SinePitchTrack(out, SineRate / 5, SineRate * 9 / 10);
                ASSERT_FALSE(track.empty());
                const auto [lowest, highest] = std::minmax_element(track.begin(), track.end());
                const double swing = (*highest - *lowest) / 2.0;
                EXPECT_LE(swing, 63.0 + 1.5);
                if (wheel == 127 && pressure == 127) {
                    EXPECT_NEAR(swing, c.bothTops, 1.5);
                }
            }
    }
}

// An EXS24 instrument's vibrato: LFO 1 (a 5.15 Hz sine) on the pitch, its
// depth in cents p(70) with the wheel at its bottom and p(71) at its top.
TEST(ConvertedHardwareVibrato, ExsVibratoRunsFromItsRestingDepthToItsWheelDepth)
{
    struct Case {
        const char* name;
        int resting, top;
    };
    const Case cases[] = {{"the wheel's alone", 0, 30}, {"deeper at the top", 10, 30}, {"shallower at the top", 30, 5},
                          {"the same at both ends", 20, 20}, {"resting only", 20, 0}};
    ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = scratch.Path() + "/" + std::to_string(c.resting) + "-" + std::to_string(c.top);
        std::filesystem::create_directories(root);
        const std::string python = R"(from exs_instruments import *
import numpy, soundfile
sine = 16000 * numpy.sin(2 * numpy.pi * numpy.arange(88200) / 100)
soundfile.write(f + 'a.wav', sine.astype('int16'), 44100, subtype='PCM_16')
zone = dict(sample=0, root=69, loopon=1, loopstart=0, loopend=88199, end=88199)
# No filter; the amplitude envelope at the top; LFO 1 a sine of 5.15 Hz.
params = [(44, 0), (81, 127), (82, 0), (83, 0), (89, 100), (90, 0), (61, 95), (62, 0), (47, 0), (70, )" +
                                   std::to_string(c.resting) + "), (71, " + std::to_string(c.top) + R"()]
open(f + 'vib.exs', 'wb').write(instrument([zone], [], [dict(name='a.wav', folder=win(f))], params))
)";
        const std::vector<std::string> patches = ConvertWrittenSource({"EXS24", python, "vib.exs", 225}, root);
        ASSERT_EQ(patches.size(), 1u);
        ExpectHardwareVibrato(patches[0], {c.name, c.resting * 10, (c.top - c.resting) * 10});
    }
}

} // namespace
