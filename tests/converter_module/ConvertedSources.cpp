/*
 * Supplies the small instrument sources that the conversion tests share, as a table of python
 * scripts, and the helpers that turn them into patch files. A row's script runs behind a common
 * prelude that sets the import paths and the folder variable f; the file the row names is then
 * handed to the converter with the row's type number. Once such a patch is loaded, FullVelocityKey
 * picks the key on which its levels can be compared. WrittenSineZone takes another path: it fills
 * one zone in memory and drives the patch writer directly, with no source file to read.
 */
#include "tests/converter_module/ConvertedSources.h"

#include "converter/files/OsPath.h"
#include "converter/writer/CVantrel.h"

#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "tests/converter/RexLoopMaker.h"
#include "tests/converter/SliceFileMaker.h"
#include "tests/converter_module/ConvertedBank.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Prelude put before each row's script. It imports subprocess because some scripts, such as the
// Akai MPC and drum kit ones, call subprocess.run without importing it. Each folder is inserted at
// position 0, so the last one listed is searched first and wins if two folders hold a module of
// the same name. The text ends in a newline so that the assignment to f that follows starts on a
// line of its own.
const char* const Imports = "import sys, subprocess\nfor p in ('support', 'converter/readers/exs', "
                            "'converter/readers/unity', 'converter/hardware/kurzweil', 'converter/hardware/mpc', "
                            "'converter/hardware/samplecell', 'converter/readers/halion', "
                            "'converter/readers/machfive', 'converter/readers/nnxt', "
                            "'converter/readers/synthmaps'):\n"
                            "    sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/' + p)\n";

// Python that defines volume(path, s3000, depth): an S1000 or S3000 volume
// image of one program whose keygroup plays one sample at 0 dB with an
// amplitude envelope that sustains, its loudness by velocity the depth.
const char* const AkaiVolume = R"(
from akai_media import *
def volume(path, s3000, depth):
    data = sample_object('WAVE', [(i * 7) % 900 - 450 for i in range(8000)], s3000=s3000)
    prog = bytearray(program_object('PROG', [['WAVE']], s3000=s3000))
    prog[25], prog[26], prog[(192 if s3000 else 150) + 14] = 85, depth, 99
    kinds = (S3000_PROGRAM, S3000_SAMPLE) if s3000 else (S1000_PROGRAM, S1000_SAMPLE)
    open(path, 'wb').write(volume_image([dict(name='PROG', type=kinds[0], size=len(prog), signature=0x0100,
                                              data=bytes(prog)),
                                         dict(name='WAVE', type=kinds[1], size=len(data), signature=0x0100,
                                              data=data)]))
)";

} // namespace

// Builds the table on the first call and answers the same one afterwards, so references to its
// rows stay valid until the program ends. A row added here must have at least one key that
// FullVelocityKey accepts, since the velocity test fails a source without one.
const std::vector<ConvertedSource>& VelocityMappedSources()
{
    // Each row gives the label, the script, the file, the type and, optionally, the depth. The
    // file is relative to f and has to match the name the script writes. A depth is the setting
    // over its full range: 30 of 50 is 0.6, and the Ensoniq level running from 40 to 127 gives 87
    // / 127. For 0.6 the velocity test computes a linear spread of about 7.9 dB and accepts
    // roughly 3.9 to 31.4 dB. A row without a depth keeps 0.0 and is only checked for levels that
    // rise with velocity.
    static const std::vector<ConvertedSource> sources = {
        {"Akai S1000, the record's own depth", std::string(AkaiVolume) + "volume(f + 'vol.ak1', False, 0)\n", "vol.ak1",
         208},
        {"Akai S1000, a program's velocity depth", std::string(AkaiVolume) + "volume(f + 'vol.ak1', False, 30)\n",
         "vol.ak1", 208, 30.0 / 50.0},
        {"EXS24", R"(
from exs_instruments import *
zones, groups, samples, params = mapping_instruments(f[:-1])['plain']
open(f + 'plain.exs', 'wb').write(instrument(zones[:1], [], samples, params))
)", "plain.exs", 225},
        {"E-mu E4", R"(
from emu_media import *
# The voices' filters off and their amplitude envelopes at the top.
sound = {56: 127, 109: 127, 111: 127, 113: 127, 115: 127}
chunks = [e4_preset(0, 'Lead', [e4_voice([e4_zone(0, key=(0, 0, 0, 60)), e4_zone(1, key=(61, 0, 0, 127))],
                                         extra=sound), e4_voice([], link=1)]),
          e4_preset(1, 'Pad', [e4_voice([e4_zone(1)], key=(20, 0, 0, 90), extra=sound)]),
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
        {"E-mu E3, a voice's velocity to volume", R"(
from emu_media import *
samples = [e3_sample('Wave', [(i * 97) % 2000 - 1000 for i in range(8000)], loop=True, loop_frames=(100, 7900))]
# Root key 60, sustain at the top, no filter, velocity to volume 60.
voice = e3_voice(0, 3, extra={0: 39, 7: 127, 12: 255, 28: 60})
bank, _ = e3_bank(3, [e3_preset('Vel', [(None, voice)], 3)], samples)
open(f + 'bank.esi', 'wb').write(b'Bank' + bytes(508) + bank)
)", "bank.esi", 209, 60.0 / 127.0},
        {"Ensoniq, the amplitude envelope's soft and hard levels", R"(
from ensoniq_media import *
# The amplitude envelope (record byte 126) sustains at the top; its first
# level is 40 at the softest key and 127 at the hardest, linear in between.
E = 126
amp = {E + 4: 0, E + 8: 40, E + 10: 127, E + 16: 127, E + 22: 127, E + 28: 127, E + 32: 1}
ws = {1: wavesample('TONE', [(i * 37) % 2000 - 1000 for i in range(8000)], loop=2, loop_start=100, loop_end=7900,
                    extra=amp)}
inst, _ = instrument(ws, [layer([1] * 88)] + [None] * 7)
open(f + 'Vel.efe', 'wb').write(efe_file(inst))
)", "Vel.efe", 192, 87.0 / 127.0},
        {"Roland, a partial's velocity curve and sensitivity", R"(
from roland_media import *
d = Disk(clusters=8)
d.patch(1, 'VEL', [1] * 88, extra={19: 127})
# Velocity curve 1 with a sensitivity of 40, the amplitude envelope's levels at
# the top, reached at once, and the filter open.
d.partial(1, 'P1', [1], extra={76: 127, 96: 1, 97: 40, 100: 127, 101: 127, 102: 127})
d.sample(1, sample_record('SAW', 0, 100, 7900, mode=0), [(i * 50) % 4000 - 2000 for i in range(8000)], [2, 3])
open(f + 'VEL.rol', 'wb').write(model_image(d.image, 62, 1))
)", "VEL.rol", 211},
        {"SampleCell, velocity to volume", R"(
import samplecell_banks as B
B.SAMPLES = {'Tone.aif': (1, 44100, 8000, ['sine', '440'])}
# Level 99, sustain 99, envelope depth 99 and velocity to volume 60 of 99.
B.INSTRUMENTS = {'Vel': ('SCin', [('Tone.aif', 'AIFF')], [(0, 63, 1, 0, 8000)], [(127, [(0, -1, 0, 99, 0, 0, 60)])],
                         {54: 99, 64: 60, 84: 99, 94: 99})}
B.write_samples(f[:-1])
open(f + 'Vel', 'wb').write(B.instrument_bytes('Vel'))
)", "Vel", 227, 60.0 / 99.0},
        {"NN-XT, velocity to level", R"(
import os
from nnxt_patches import *
os.makedirs(f + 'Patches', exist_ok=True)
sox_sample(f + 'Patches/a.wav', 8000)
z = Zone(); z.u8(4, 0); z.u8(5, 127); z.u8(7, 127); z.u8(8, 60); z.s32(15, 8000)
for offset in (202, 207, 220):
    z.s32(offset, -14400)
# Velocity to level 600 of 1000.
z.s32(68, 600)
refs = [refe(absolute=('', computer_parts(f + 'Patches/a.wav')), file_name='a.wav')]
open(f + 'Patches/Vel.sxt', 'wb').write(patch(refs, 'Vel', body([group(4, 47)], [z], [link(0)])))
)", "Patches/Vel.sxt", 278, 0.6},
        {"Drum kit, velocity routed to volume", R"(
import os
os.makedirs(f + 'Vel samples', exist_ok=True)
subprocess.run(['sox', '-n', '-r', '44100', '-b', '16', '-c', '1', f + 'Vel samples/tone.wav', 'synth', '0.3', 'sine',
                '300'], check=True)
# Velocity (source 1) to volume (destination 1) by 60 %.
open(f + 'Vel.kit', 'w').write('<?xml version="1.0"?>\n<PercivoPatch name="Vel" version="3.3">\n'
                               '<SampleSlot index="0" lowKey="36" highKey="36" rootKey="36" modSrc0="1" modDest0="1" '
                               'modAmt0="60">\n<Sample file="tone.wav" lowVelo="0" highVelo="127" layerVolume="1.0"/>\n'
                               '</SampleSlot>\n</PercivoPatch>\n')
)", "Vel.kit", 263, 0.6},
        {"MachFive, velocity to the amplitude envelope", R"(
from machfive_programs import *
BANK = f + 'Lib/Bank.m5b'
sox_sample(BANK + '/Samples/a.wav', 8000)
# The amplitude envelope's level by velocity over its whole range.
save(BANK + '/presets/Vel.m5p', program([dict(sample='Samples/a.wav', keys=(0, 127, 0, 127), root=60,
                                              amp=(0.0, 0.0, 0.5, 1.0, 0.3), vel={300: 1.0})]))
)", "Lib/Bank.m5b/presets/Vel.m5p", 292, 1.0},
        {"Akai S3000, a program's velocity depth", std::string(AkaiVolume) + "volume(f + 'vol.ak3', True, 30)\n",
         "vol.ak3", 208, 30.0 / 50.0},
        {"Akai S5000, velocity to amplitude", R"(
from akai_media import *
import numpy, soundfile
soundfile.write(f + 'Tone.wav', ((numpy.arange(8000) * 7) % 900 - 450).astype('int16'), 44100, subtype='PCM_16')
# Program level 85 and velocity to amplitude 50 %; the amplitude envelope sustains.
out = bytearray(8)
out[1], out[7] = 85, 50
prog = bytearray(akp_program([['Tone']], keys=[(0, 127)], program_chunks=[(b'out ', bytes(out))]))
prog[prog.index(b'env ') + 8 + 7] = 100
open(f + 'prog.akp', 'wb').write(bytes(prog))
)", "prog.akp", 232, 0.5},
        {"HALion, velocity routed to volume", R"(
from halion_programs import *
sox_sample(f + 'lib/a.wav', 8000)
# Velocity (source 2) to volume (destination 2) at full depth (amount 22 at 1.0).
zone = dict(layout=0, path=win(f + 'lib/a.wav'), name='a', keys=(0, 127, 1, 127), root=0, octave=1,
            aenv=[(0.0, 1.0), (0.5, 1.0)], asus=1, slots=[(2, 22, 2)], amounts={22: 1.0})
open(f + 'Prog.fxp', 'wb').write(fxp([hasm(zone)], voices=(8, 4, 2)))
)", "Prog.fxp", 251, 1.0},
        {"LM-4 kit, the default depth", R"(
import os, numpy, soundfile
os.makedirs(f + 'Drums', exist_ok=True)
soundfile.write(f + 'Drums/tone.wav', ((numpy.arange(8000) * 7) % 900 - 450).astype('int16'), 44100, subtype='PCM_16')
open(f + 'kit.txt', 'wb').write(b'vst samples,kit\r\nname\r\nDrums\\ \r\n0,0,0,36,0,tone.wav,0,0,0,0,1.0,1.0,0,0,0\r\n')
)", "kit.txt", 281},
        {"Synth map, the default depth", R"(
from fluxora_maps import *
rng = np.random.default_rng(21)
entry = dict(folder=None, name='tone.wav', data=tone(rng, 8000, 1, 0.8), bloop=(100, 7900, 48),
             p=dict(low=0, high=127, root=60, lowvel=0, highvel=127, frames=8000, loops=1, loopstart=100, loopend=7900))
open(f + 'Vel.map', 'wb').write(write_map([entry]))
)", "Vel.map", 221},
        {"ACID loop, the default depth", std::string(SliceFileMaker) + R"(
acid_wav(f + 'acid.wav', audio(1, 16, 44100, 8000, 1), 16, 44100, [0, 2000, 4000, 6000], tempo=97.5)
)", "acid.wav", 198},
        {"Apple loop, the default depth", std::string(SliceFileMaker) + R"(
apple_aiff(f + 'apple.aif', audio(1, 16, 44100, 8000, 2), 16, 44100, [0, 2000, 4000, 6000])
)", "apple.aif", 199},
        {"Zero-X grid, the default depth", std::string(SliceFileMaker) + R"(
acid_wav(f + 'grid.wav', audio(1, 16, 44100, 8000, 3), 16, 44100, [])
zero_x(f + 'grid.zgr', 'grid.wav', [0, 2000, 4000, 6000], 987654, 133.0)
)", "grid.zgr", 364},
        {"REX loop, the default depth", std::string(RexLoopMaker) + R"(
make_loop(f + 'loop.rx2', 1, 16, 44100, [(0, 0, 2000), (15360, 2000, 2000), (30720, 4000, 2000), (46080, 6000, 2000)], seed=3)
)", "loop.rx2", 234},
        {"Plain sample, the default depth", R"(
import numpy, soundfile
soundfile.write(f + 'plain.wav', ((numpy.arange(8000) * 7) % 900 - 450).astype('int16'), 44100, subtype='PCM_16')
)", "plain.wav", 198},
    };
    return sources;
}

// Runs the writer first, because the conversion reads the file it leaves behind. The root is given
// without a trailing slash, which is added here, and it is pasted between single quotes into
// python, so it must hold no quote or backslash.
std::vector<std::string> ConvertWrittenSource(const ConvertedSource& source, const std::string& root,
                                              PatchDialect dialect, bool aiffSamples)
{
    // The slash at the end of f matters: scripts build paths as f + 'name' and strip it with
    // f[:-1] where a folder is wanted. A root of /tmp/a gives f = '/tmp/a/', so the NN-XT script
    // writes /tmp/a/Patches/Vel.sxt, the same path the conversion below puts together.
    RunPython(std::string(Imports) + "f = '" + root + "/'\n" + source.writer);
    // The relative file serves as the item's name too, with its subfolders and extension. The 0
    // fills the place before the dialect, which callers that pass just four arguments leave out.
    return ConvertSourceItem(root, root + "/" + source.file, source.type, source.file, 0, dialect, aiffSamples);
}

// Answers the first key that passes, not the best one. A single zone with a partial velocity range
// rules a key out even when a full-range zone lies beside it: with splits at 1-63 and 64-127, a
// change of velocity would swap samples as well as change the level.
int FullVelocityKey(const Instrument& instrument)
{
    // Visits each of the 128 keys once, from 36 up to 127 and then, through the remainder below,
    // from 0 to 35; a count of 130 stands for key 2. Kits whose sounds begin at key 36 are thus
    // met at the first step, and the lowest keys are used only when nothing above them fits.
    for (int key = 36; key < 36 + 128; ++key) {
        const int k = key % 128;
        bool played = false, whole = true;
        for (int32_t z = 0; z < instrument.GetZoneCount(); ++z) {
            const Zone* zone = instrument.GetZone(z);
            // A zone without a sample neither makes the key count as played nor spoils it with a
            // narrow velocity range.
            if (zone == nullptr || zone->sample == nullptr || k < zone->lowKey || k > zone->highKey)
                continue;
            played = true;
            // A lower bound of 0 or 1 is equally full, because a MIDI note-on with velocity 0
            // means note-off.
            whole = whole && zone->lowVelocity <= 1 && zone->highVelocity >= 127;
        }
        // Both flags are needed: whole starts out true, so a key that no zone covers would
        // otherwise be taken.
        if (played && whole)
            return k;
    }
    // No key is suitable, which includes an instrument without zones. Callers have to test for
    // this before narrowing the result to a MIDI byte.
    return -1;
}

// The sine has a period of exactly 100 frames at 44100 Hz, so a length that is a multiple of 100
// holds whole periods. The folder must exist already, and the shape function must not be empty,
// since it is called unconditionally and an empty std::function throws.
std::string WrittenSineZone(const std::string& folder, int dialect, const std::string& name, int rootKey,
                            int64_t frames, const std::function<void(CVantrelStruct&)>& shape)
{
    // The name depends on the frame count alone, so calls with the same folder and length share
    // one sample file and sox runs just for the first of them.
    const std::string sample = folder + "/sine" + std::to_string(frames) + ".wav";
    // The rate goes before "-n" so that the count of frames is counted at it:
    // after it, the null input runs at its own 48 kHz and is resampled.
    if (!std::filesystem::exists(sample))
        RunCommand("sox -r 44100 -n -b 16 -c 1 '" + sample + "' synth " + std::to_string(frames) +
                   "s sine 441 vol 0.5");
    CVantrel writer;
    writer.dialect = dialect;
    // The zone stays alive until the function returns, and so through AddProgram and WriteFile as
    // well as AddSample.
    auto zone = std::make_unique<CVantrelStruct>();
    zone->samplePath = FromOsPath(sample);
    zone->sample.rootKey = rootKey;
    zone->sample.sampleEnd = frames;
    // Runs after the defaults are filled in and before the zone is handed over, so the caller can
    // override the path, root key or sample end as well as set other fields.
    shape(*zone);
    writer.AddSample(*zone);
    // The same list goes through AddProgram and WriteFile, so the count checked below covers what
    // both of them report.
    TextList written;
    const std::u16string out = FromOsPath(folder);
    const std::u16string instrument = FromOsPath(name);
    writer.AddProgram(out, instrument, false, written);
    writer.WriteFile(out, instrument, written);
    // An EXPECT rather than an ASSERT, because gtest's fatal assertions return without a value and
    // cannot be used in a function that returns a string.
    EXPECT_EQ(written.size(), 1u);
    // Guards the index, as the check above lets execution go on with an empty list. With more than
    // one file the first is answered and the failure stays recorded.
    return written.empty() ? std::string() : ToOsPath(written[0]);
}
