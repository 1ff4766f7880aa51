// Instruments of every kind of source that maps a velocity to the volume,
// converted by the built converter library, loaded into the engine and
// played at velocities 1, 40, 100 and 127: a harder key plays louder.
#include "tests/converter_module/ConvertedBank.h"

#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int Velocities[] = {1, 40, 100, 127};

// A key that every zone playing it plays at every velocity, so that the
// velocity changes the level of one set of zones only; -1 when none.
int FullVelocityKey(const Instrument& instrument)
{
    for (int key = 36; key < 36 + 128; ++key) {
        const int k = key % 128;
        bool played = false, whole = true;
        for (int32_t z = 0; z < instrument.GetZoneCount(); ++z) {
            const Zone* zone = instrument.GetZone(z);
            if (zone == nullptr || zone->sample == nullptr || k < zone->lowKey || k > zone->highKey)
                continue;
            played = true;
            whole = whole && zone->lowVelocity <= 1 && zone->highVelocity >= 127;
        }
        if (played && whole)
            return k;
    }
    return -1;
}

double Rms(const std::vector<float>& out)
{
    double sum = 0.0;
    for (const float value : out)
        sum += double(value) * double(value);
    return out.empty() ? 0.0 : std::sqrt(sum / double(out.size()));
}

// The level of the note at each velocity, each played on a fresh engine.
std::vector<double> Levels(const std::string& patch)
{
    std::vector<double> levels;
    int key = -1;
    for (const int velocity : Velocities) {
        ConvertedPlayer player(44100);
        EXPECT_EQ(player.Load(0, patch), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        if (instrument == nullptr)
            return {};
        if (key < 0)
            key = FullVelocityKey(*instrument);
        if (key < 0) {
            ADD_FAILURE() << "no key plays every velocity";
            return {};
        }
        const uint8_t k = static_cast<uint8_t>(key), v = static_cast<uint8_t>(velocity);
        levels.push_back(Rms(player.Play({{0, 0x90, k, v}, {6000, 0x80, k, 0}}, 8000)));
    }
    return levels;
}

struct Source {
    const char* format;
    // Python that writes the source into the folder f (a path ending in
    // "/"), with tests/support and the readers' test folders importable.
    const char* writer;
    const char* file;
    int32_t type;
};

const char* const Imports = "import sys, subprocess\nfor p in ('support', 'converter/readers/exs', "
                            "'converter/readers/unity', 'converter/hardware/kurzweil', 'converter/hardware/mpc'):\n"
                            "    sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/' + p)\n";

TEST(ConvertedVelocityLevels, EveryFormatPlaysLouderAtAHarderKey)
{
    const Source sources[] = {
        {"Akai S1000, the record's own depth", R"(
from akai_media import *
data = sample_object('WAVE', [(i * 7) % 900 - 450 for i in range(8000)])
prog = bytearray(program_object('PROG', [['WAVE']]))
# 0 dB, and an amplitude envelope that sustains.
prog[25], prog[150 + 14] = 85, 99
prog = bytes(prog)
open(f + 'vol.ak1', 'wb').write(volume_image([dict(name='PROG', type=S1000_PROGRAM, size=len(prog), signature=0x0100,
                                                   data=prog), dict(name='WAVE', type=S1000_SAMPLE, size=len(data),
                                                                    signature=0x0100, data=data)]))
)", "vol.ak1", 208},
        {"Akai S1000, a program's velocity depth", R"(
from akai_media import *
data = sample_object('WAVE', [(i * 7) % 900 - 450 for i in range(8000)])
prog = bytearray(program_object('PROG', [['WAVE']]))
prog[25], prog[26], prog[150 + 14] = 85, 30, 99
prog = bytes(prog)
open(f + 'vol.ak1', 'wb').write(volume_image([dict(name='PROG', type=S1000_PROGRAM, size=len(prog), signature=0x0100,
                                                   data=prog), dict(name='WAVE', type=S1000_SAMPLE, size=len(data),
                                                                    signature=0x0100, data=data)]))
)", "vol.ak1", 208},
        {"EXS24", R"(
from exs_instruments import *
zones, groups, samples, params = mapping_instruments(f[:-1])['plain']
open(f + 'plain.exs', 'wb').write(instrument(zones[:1], [], samples, params))
)", "plain.exs", 225},
        {"E-mu E4", R"(
from emu_media import *
chunks = [e4_preset(0, 'Lead', [e4_voice([e4_zone(0, key=(0, 0, 0, 60)), e4_zone(1, key=(61, 0, 0, 127))]),
                                e4_voice([], link=1)]),
          e4_preset(1, 'Pad', [e4_voice([e4_zone(1)], key=(20, 0, 0, 90))]),
          e4_sample(0, 'Wave', [(i * 13) % 4000 - 2000 for i in range(5000)], loop=True),
          e4_sample(1, 'Air', [i % 100 for i in range(3000)])]
open(f + 'bank.e4b', 'wb').write(e4_bank(chunks)[0])
)", "bank.e4b", 222},
        {"Kurzweil", R"(
from kurzweil_library import *
L, data = standard_library()
open(f + 'LIB.krz', 'wb').write(data)
)", "LIB.krz", 212},
        {"Akai MPC", R"(
import mpc_files
open(f + 'KICK.SND', 'wb').write(mpc_files.snd('KICK', [(i * 37) % 2000 - 1000 for i in range(8000)]))
subprocess.run(['sox', '-n', '-r', '22050', '-b', '16', '-c', '2', f + 'HAT.WAV', 'synth', '0.05', 'sine', '700'],
               check=True)
notes = {k: mpc_files.note(1) for k in range(36, 41)}
notes[42] = mpc_files.note(2)
open(f + 'KIT.PGM', 'wb').write(mpc_files.program(['KICK', 'HAT'], notes, name='KIT'))
)", "KIT.PGM", 239},
        {"Unity DS-1", R"(
from unity_banks import *
P, K, S = example(1)
open(f + 'Bank1.uds', 'wb').write(bank(1, P, K, S)[0])
)", "Bank1.uds", 275},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.format);
        ScratchFolder scratch;
        const std::string root = scratch.Path();
        RunPython(std::string(Imports) + "f = '" + root + "/'\n" + source.writer);
        const std::vector<std::string> patches =
            ConvertSourceItem(root, root + "/" + source.file, source.type, source.file);
        ASSERT_FALSE(patches.empty());
        const std::vector<double> levels = Levels(patches[0]);
        ASSERT_EQ(levels.size(), std::size(Velocities));
        EXPECT_GT(levels[0], 0.0);
        for (std::size_t i = 1; i < levels.size(); ++i)
            EXPECT_GT(levels[i], levels[i - 1]) << "velocity " << Velocities[i] << " against " << Velocities[i - 1];
    }
}

// A SoundFont's presets carry the standard's velocity curve and a
// GigaStudio instrument its own: they rise as the plain depths do.
TEST(ConvertedVelocityLevels, CurvesOfSoundFontAndGigaStudioRise)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    const ConvertedBank bank = ConvertBankPresets("/usr/share/sounds/sf2/TimGM6mb.sf2", root + "/sf", 1);
    ASSERT_FALSE(bank.instruments.empty());
    const std::string gig = root + "/Map.gig";
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 mapping");
    const std::vector<std::string> giga = ConvertSourceItem(root, gig, 202, "Map.gig");
    ASSERT_FALSE(giga.empty());
    for (const std::string& patch : {bank.instruments[0], giga[0]}) {
        SCOPED_TRACE(patch);
        const std::vector<double> levels = Levels(patch);
        ASSERT_EQ(levels.size(), std::size(Velocities));
        EXPECT_GT(levels[0], 0.0);
        for (std::size_t i = 1; i < levels.size(); ++i)
            EXPECT_GT(levels[i], levels[i - 1]) << "velocity " << Velocities[i] << " against " << Velocities[i - 1];
    }
}

} // namespace
