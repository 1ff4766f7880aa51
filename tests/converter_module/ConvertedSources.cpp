#include "tests/converter_module/ConvertedSources.h"

#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "tests/converter_module/ConvertedBank.h"
#include "tests/support/Commands.h"

namespace {

const char* const Imports = "import sys, subprocess\nfor p in ('support', 'converter/readers/exs', "
                            "'converter/readers/unity', 'converter/readers/synthmaps', 'converter/hardware/kurzweil', "
                            "'converter/hardware/mpc'):\n"
                            "    sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/' + p)\n";

} // namespace

const std::vector<ConvertedSource>& VelocityMappedSources()
{
    static const std::vector<ConvertedSource> sources = {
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
# The amplitude envelope's first four stages rise to the top at once and
# hold it until the release.
held = {109: 127, 111: 127, 113: 127, 115: 127}
chunks = [e4_preset(0, 'Lead', [e4_voice([e4_zone(0, key=(0, 0, 0, 60)), e4_zone(1, key=(61, 0, 0, 127))],
                                         extra=held),
                                e4_voice([], link=1)]),
          e4_preset(1, 'Pad', [e4_voice([e4_zone(1)], key=(20, 0, 0, 90), extra=held)]),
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
    return sources;
}

std::vector<std::string> ConvertWrittenSource(const ConvertedSource& source, const std::string& root)
{
    RunPython(std::string(Imports) + "f = '" + root + "/'\n" + source.writer);
    return ConvertSourceItem(root, root + "/" + source.file, source.type, source.file);
}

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
