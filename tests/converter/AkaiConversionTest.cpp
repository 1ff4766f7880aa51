// Akai volumes, volume files, program files and S5000 programs converted
// through the built converter library, the instruments checked against a
// python model of the programs the python writer made
// (tests/support/akai_media.py).

#include "converter/drivers/ConverterDialogs.h"
#include "converter/interface/SamplerObject.h"
#include "converter/drivers/Translation.h"
#include "converter/hardware/akai/AkaiDrivers.h"

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks Akai conversions end to end against a model that does not use the converter. Each test
// runs a python text that builds programs and samples, has the library convert them through the
// fixture, then runs the same python text again to work out the zones the instruments should hold.
// The paths the library reports travel to python in a list file, and the printed verdict comes
// back as a string to compare. Because the model is rebuilt for each script, those python texts
// must give the same result every time they run. Writing the medium has to come first, then the
// conversion, then the verdict.
std::string Writer(const ScratchFolder& scratch)
{
    // VANTREL_SOURCE_DIR has to be a string literal, since it is joined to the next literal at
    // compile time. The folder in f ends in a slash, so the scripts append bare file names to it.
    // This text must stand first in every script: the models use both f and the imported helpers.
    return std::string("import sys, struct, os\nsys.path.insert(0, '") + VANTREL_SOURCE_DIR +
           "/tests/support')\nfrom akai_media import *\nfrom akai_model import *\n"
           "import numpy as np, soundfile as sf\nexec(PATCH_ZONES)\nf = r'" + scratch.Os() + "/'\n";
}

// Compares every written instrument (one path a line in "patches.txt")
// with the model's zones of the instrument named like it in the python
// dict "want"; prints "ok" when all agree.
const char* const CompareWithModel = R"(
seen = set()
for path in open(f + 'patches.txt').read().splitlines():
    name = os.path.splitext(os.path.basename(path))[0]
    seen.add(name)
    got = patch_zones(path)
    expected = sorted(as_written(z) for z in want.get(name, []))
    if got != expected:
        print('zones differ', name, got, expected)
if seen != set(want):
    print('instruments differ', sorted(seen), sorted(want))
print('ok')
)";

// Runs single requests through the library's entry point. Convert hands back full paths, which the
// python comparison needs to open the files, and Stems reduces them to names for direct
// comparison.
class AkaiLibrary : public ConverterLibraryTest {
protected:
    // The written instruments' file names without extension, sorted.
    int Convert(const std::string& source, FileType type, const std::string& folder, std::vector<std::string>& paths,
                int32_t location = 0)
    {
        // The request holds bare pointers into these three strings, so they must outlive the call
        // to entry and must not be changed after their data is taken.
        std::u16string sourceText = U(source), displayText = U("item"), programs = U(folder);
        SamplerObject request{};
        request.SourcePath = sourceText.data();
        // The same display name serves every request. No expected instrument is called "item", so
        // a name taken from it by mistake would show up in the comparisons.
        request.DisplayName = displayText.data();
        request.DestProgramPath = programs.data();
        request.FileType = type;
        // Tells where a volume starts within a medium image. Requests for files of their own leave
        // it at 0.
        request.LocatorV = location;
        request.Translate = 1;
        ConversionOptions options{};
        // Callers reuse one vector for several conversions. Without clearing it, a conversion that
        // writes nothing would still seem to have produced the instruments of the one before.
        paths.clear();
        // The callback receives the address of paths as its last argument and fills it while the
        // call runs. The tests expect 2 where instruments were written and 1 where nothing was
        // converted.
        const int result = entry(nullptr, &request, &options, nullptr, nullptr, CollectWrittenInstruments, &paths);
        // Sorting frees the expectations from the order in which the library writes. The order is
        // by character value, so "SOLO" comes before "vol Cmbd 1".
        std::sort(paths.begin(), paths.end());
        return result;
    }

    // Keeps the order of the given paths and drops only folder and last extension: "out/vol Cmbd
    // 1.vqi" becomes "vol Cmbd 1".
    static std::vector<std::string> Stems(const std::vector<std::string>& paths)
    {
        std::vector<std::string> stems;
        for (const std::string& path : paths)
            stems.push_back(std::filesystem::path(path).stem().string());
        return stems;
    }

    // GoogleTest builds a new fixture for each test, so media, converted output and the path list
    // belong to one test alone.
    ScratchFolder scratch;
};

// The conversion's instruments, written for the python comparison.
std::string Verdict(const ScratchFolder& scratch, const std::vector<std::string>& paths, const std::string& model)
{
    // Ends each path with a line break because the python side splits the list by lines. An empty
    // list is valid too and then agrees only with an empty model.
    std::string list;
    for (const std::string& p : paths)
        list += p + "\n";
    WriteBytes(scratch.Os("patches.txt"), list);
    // The order matters: the first part defines f, the model defines want, and the comparison
    // reads both. Differences are printed before the closing "ok", which is printed in any case,
    // so callers must compare the whole output with "ok\n" and not merely search it for "ok".
    return RunPython(Writer(scratch) + model + CompareWithModel);
}

// Samples, S1000 programs on three channels with their numbers, and the
// instruments they make: two pairs that share a channel and a number, and
// one program alone; key crossfades in one program, velocity crossfades in
// another.
const char* const GroupedVolume = R"(
def sample_entry(name, k, root=60):
    data = sample_object(name, [(i * k) % 900 - 450 for i in range(2000)], root=root)
    return dict(name=name, type=S1000_SAMPLE, size=len(data), signature=0x0100, data=data)
samples = [sample_entry(n, k) for k, n in enumerate(['KICK', 'SNARE', 'HAT'], 3)]
names = {s['name'] for s in samples}
roots = {n: 60 for n in names}
progs = [('PIANO A', [['KICK']], 0, 0), ('PIANO B', [['SNARE', ('HAT', 0, 64, -20), ('GONE', 0, 127, 0)]], 0, 0),
         ('ORGAN A', [['HAT']], 3, 2), ('ORGAN B', [['KICK'], ['SNARE', ('HAT', 10, 0, 0)]], 3, 2),
         ('SOLO', [['HAT', ('KICK', 20, 100, 25)]], 7, 4)]
programs = {}
for name, groups, number, channel in progs:
    data = bytearray(program_object(name, groups, program_number=number, channel=channel))
    data[25] = 80 + number
    data[21] = 1 if name == 'SOLO' else 0
    data[150 + 34 + 16] = 0xF6
    struct.pack_into('<h', data, 150 + 5, -300)
    if name == 'ORGAN B':
        # Key crossfades between keygroups of 30-60 and 50-80.
        data[41] = 1
        data[150 + 3:150 + 5] = bytes([30, 60])
        data[300 + 3:300 + 5] = bytes([50, 80])
    if name == 'SOLO':
        # Velocity crossfades between zones of 0-60 and 20-100.
        data[150 + 30] = 1
        data[150 + 47] = 60
    programs[name] = bytes(data)
entries = [dict(name=n, type=S1000_PROGRAM, size=len(d), signature=0x0100, data=d) for n, d in programs.items()]
zones = {n: classic_zones(d, names, roots) for n, d in programs.items()}
want = {'vol Cmbd 1': zones['PIANO A'] + zones['PIANO B'], 'vol Cmbd 2': zones['ORGAN A'] + zones['ORGAN B'],
        'SOLO': zones['SOLO']}
)";

// Five programs give three instruments. PIANO A and B share number 0 and channel 0, ORGAN A and B
// share number 3 and channel 2, and each pair is combined under the volume file's name with a
// running number. SOLO, alone on number 7 and channel 4, keeps its own name.
TEST_F(AkaiLibrary, ProgramsOfAVolumeFileGroupByChannelAndProgramNumber)
{
    // The model text only builds objects in memory; the line added here is what writes the volume
    // file. That lets the verdict run the same text again without touching the file.
    RunPython(Writer(scratch) + GroupedVolume + "open(f + 'vol.ak1', 'wb').write(volume_image(entries + samples))\n");
    std::vector<std::string> paths;
    ASSERT_EQ(Convert(scratch.Os("vol.ak1"), 208, scratch.Os("out"), paths), 2);
    EXPECT_EQ(Stems(paths), (std::vector<std::string>{"SOLO", "vol Cmbd 1", "vol Cmbd 2"}));
    EXPECT_EQ(Verdict(scratch, paths, GroupedVolume), "ok\n");
}

// A medium of three partitions: an S1000 volume with a stereo pair, a
// fragmented sample and two programs on one channel and number, an S3000
// volume with a program of 99 keygroups, and a third partition of its own.
const char* const DiskMedium = R"(
disk = Disk([256, 128, 128])
a = disk.partitions[0]
v1 = a.volume('S1000 VOL', 1)
ramp = [((i * 37) % 65536) - 32768 for i in range(3000)]
long = [((i * 7919) % 60000) - 30000 for i in range(20000)]
v1.add('PIANO C3', S1000_SAMPLE, sample_object('PIANO C3', ramp, root=64))
v1.add('STRINGS   -L', S1000_SAMPLE, sample_object('STRINGS   -L', ramp[:2000]))
v1.add('STRINGS   -R', S1000_SAMPLE, sample_object('STRINGS   -R', [~x for x in ramp[:2000]]))
v1.add('FRAG', S1000_SAMPLE, sample_object('FRAG', long), fragmented=True)
piano = bytearray(program_object('PIANO', [['PIANO C3'], [('STRINGS   -L', 0, 127, -50), ('STRINGS   -R', 0, 127, 50)]]))
piano[25] = 85
other = bytearray(program_object('OTHER', [['FRAG', ('PIANO C3', 0, 90, 10)]]))
other[25] = 90
struct.pack_into('<h', other, 65, 256)
v1.add('PIANO', S1000_PROGRAM, bytes(piano))
v1.add('OTHER', S1000_PROGRAM, bytes(other))
v3 = disk.partitions[1].volume('S3000 VOL', 3)
v3.add('BIG SAMPLE', S3000_SAMPLE, sample_object('BIG SAMPLE', long[:9000], s3000=True))
big = bytearray(program_object('BIG', [['BIG SAMPLE']] * 99, s3000=True))
big[25] = 99
big[75] = 2
v3.add('BIG', S3000_PROGRAM, bytes(big))
vc = disk.partitions[2].volume('EXTRA', 1)
vc.add('LONELY', S1000_SAMPLE, sample_object('LONELY', ramp[:100]))
vc.add('ALONE', S1000_PROGRAM, program_object('ALONE', [['LONELY']], channel=4))

def stereo(zones):
    """A pair's left zone plays the joined file; its right zone is left out."""
    out = []
    for z in zones:
        if z[4].endswith('-R'):
            continue
        if z[4].endswith('-L'):
            z = z[:4] + (z[4][:-2].rstrip(),) + z[5:7] + (0,) + z[8:]
        out.append(z)
    return out
n1 = {e['name'] for e in v1.sample_entries()}
r1 = {n: 60 for n in n1}
want_v1 = {'S1000VOL Cmbd 1': stereo(classic_zones(bytes(piano), n1, r1) + classic_zones(bytes(other), n1, r1))}
want_big = {'BIG': classic_zones(bytes(big), {'BIG SAMPLE'}, {'BIG SAMPLE': 60}, s3000=True)}
want_other = {'OTHER': classic_zones(bytes(other), n1, r1)}
want_alone = {'ALONE': classic_zones(program_object('ALONE', [['LONELY']], channel=4), {'LONELY'}, {'LONELY': 60})}
# The words each written file holds, channel by channel (a pair's left half
# first), and its root key.
words = {'PIANO C3': ([ramp], 64), 'STRINGS': ([ramp[:2000], [~x for x in ramp[:2000]]], 60), 'FRAG': ([long], 60),
         'BIG SAMPLE': ([long[:9000]], 60), 'LONELY': ([ramp[:100]], 60)}
)";

// Every sample file below the folder, read by libsndfile, against the
// image's words, rate and root key; prints the stems checked, then "ok"
// when all agree.
std::string SampleVerdict(const ScratchFolder& scratch, const std::string& folder)
{
    // The root key is read 20 bytes after the start of "smpl": four bytes each for chunk name,
    // size, manufacturer, product and sample period come before the unity note. A file without
    // that chunk gets -1, which matches no root. Channels shorter than the longest are padded with
    // zeros in the expected array, and a stem missing from words raises an error in python.
    return RunPython(Writer(scratch) + DiskMedium +
                     "import glob\n"
                     "stems = []\n"
                     "for path in sorted(glob.glob(r'" + folder + "/**/*.wav', recursive=True)):\n"
                     "    stem = os.path.splitext(os.path.basename(path))[0]\n"
                     "    stems.append(stem)\n"
                     "    data, rate = sf.read(path, dtype='int16', always_2d=True)\n"
                     "    channels, root = words[stem]\n"
                     "    raw = open(path, 'rb').read()\n"
                     "    at = raw.find(b'smpl')\n"
                     "    key = struct.unpack_from('<I', raw, at + 20)[0] if at >= 0 else -1\n"
                     "    want = np.zeros((max(len(c) for c in channels), len(channels)), dtype='int16')\n"
                     "    for i, c in enumerate(channels):\n"
                     "        want[:len(c), i] = np.array(c, dtype='int16')\n"
                     "    if rate != 44100 or key != root or not np.array_equal(data, want):\n"
                     "        print('differs', stem, rate, key, data.shape, want.shape)\n"
                     "print(' '.join(stems))\n"
                     "print('ok')\n");
}

// Covers whole volumes and single programs of one image. The S1000 volume combines two programs,
// has a fragmented sample and a stereo pair that must become one two-channel file, while the S3000
// program repeats one sample over 99 keygroups and must still leave a single file.
TEST_F(AkaiLibrary, VolumesAndProgramsOfAMediumImage)
{
    const std::string image = scratch.Os("disk.img");
    // The locations come from the script that writes the image, so they follow any change of the
    // layout. A location is the volume's start block times 16: block 20 would give 320.
    std::istringstream locations(RunPython(Writer(scratch) + DiskMedium + "disk.write(r'" + image + "')\n" +
                                           "print(v1.start_block * 16, v3.start_block * 16, vc.start_block * 16)\n"));
    int32_t v1 = 0, v3 = 0, vc = 0;
    locations >> v1 >> v3 >> vc;
    // The braces set the image's own path apart from the partition, volume and program names that
    // follow it, separated by backslashes.
    const std::string medium = "{" + image + "}\\";
    // A request for one program still carries the location of its volume; the program is named by
    // the path alone. The samples column shows that only samples the program plays are written:
    // OTHER leaves out STRINGS, which the whole volume writes.
    struct Case {
        std::string path;
        FileType type;
        int32_t location;
        const char* want;
        const char* samples;
    } cases[] = {
        {medium + "Partition A\\S1000 VOL", 33, v1, "want = want_v1\n", "FRAG PIANO C3 STRINGS\nok\n"},
        {medium + "Partition A\\S1000 VOL\\OTHER", 35, v1, "want = want_other\n", "FRAG PIANO C3\nok\n"},
        {medium + "Partition B\\S3000 VOL", 33, v3, "want = want_big\n", "BIG SAMPLE\nok\n"},
        {medium + "Partition C\\EXTRA\\ALONE", 35, vc, "want = want_alone\n", "LONELY\nok\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> paths;
        // The loop variable refers into the array, so its distance from the start is the case's
        // index. Each case needs a folder of its own because the sample check collects every WAV
        // file below it.
        const std::string out = scratch.Os("out" + std::to_string(&c - cases));
        ASSERT_EQ(Convert(c.path, c.type, out, paths, c.location), 2);
        // The medium's text defines four expected sets, and the case's line picks one of them as
        // want. The check that follows compares the audio itself, which the zones say nothing
        // about.
        EXPECT_EQ(Verdict(scratch, paths, std::string(DiskMedium) + c.want), "ok\n");
        EXPECT_EQ(SampleVerdict(scratch, out), c.samples);
    }
    // The image file stays where it is: no temporary copy of its volumes.
    EXPECT_FALSE(std::filesystem::exists(HostFolder() + "/VConvert Temp/S1000VOL.ak1"));
    EXPECT_FALSE(std::filesystem::exists(HostFolder() + "/VConvert Temp/OTHER.ak1"));
}

// S5000 programs whose samples lie beside them as WAV files; a zone name
// shared by two zones is one sample.
const char* const S5000Programs = R"(
for n in ('Kick', 'Snare', 'Hat'):
    sf.write(f + n + '.wav', (np.arange(3000) * len(n) % 2000 - 1000).astype('int16'), 44100, subtype='PCM_16')
prog = akp_program([['Kick', ('Snare', 0, 64)], [('Snare', 65, 127), 'Hat', 'Kick']], keys=[(36, 59), (60, 96)])
open(f + 'prog.akp', 'wb').write(prog)
open(f + 'silent.akp', 'wb').write(akp_program([[], ['']]))
want = {'prog': akp_program_zones(prog)}
)";

// Here the instrument is named after the program file, "prog".
TEST_F(AkaiLibrary, S5000ProgramsConvertWithTheSamplesBesideThem)
{
    // This text writes its files whenever it runs, so the verdict writes the same programs and
    // samples once more after the conversion.
    RunPython(Writer(scratch) + S5000Programs);
    std::vector<std::string> paths;
    ASSERT_EQ(Convert(scratch.Os("prog.akp"), 232, scratch.Os("out"), paths), 2);
    EXPECT_EQ(Stems(paths), (std::vector<std::string>{"prog"}));
    EXPECT_EQ(Verdict(scratch, paths, S5000Programs), "ok\n");
    // No zone names a sample: nothing is written, which the dispatcher
    // answers as nothing converted.
    EXPECT_EQ(Convert(scratch.Os("silent.akp"), 232, scratch.Os("silent"), paths), 1);
    EXPECT_TRUE(paths.empty());
}

// MESA and Pulsar programs with their samples beside them as WAV files.
const char* const ProgramFiles = R"(
for n, k in (('KICK', 3), ('SNARE', 5)):
    sf.write(f + n + '.wav', (np.arange(2500) * k % 3000 - 1500).astype('int16'), 44100, subtype='PCM_16')
mesa = bytearray(program_object('MESA PROG', [['KICK', ('SNARE', 0, 80, 20)], ['SNARE']], channel=2))
mesa[25] = 80
open(f + 'mesa.s3p', 'wb').write(mesa_file(bytes(mesa), code9=(1,)))
open(f + 'mesa.prg', 'wb').write(mesa_file(bytes(mesa)))
pulsar = bytearray(program_object('PULSE', [['KICK'], [('SNARE', 10, 127, -30)]], channel=1))
pulsar[25] = 70
open(f + 'pulse.p', 'wb').write(bytes(pulsar))
names = {'KICK', 'SNARE'}
roots = {'KICK': 60, 'SNARE': 60}
want_mesa = {'MESA PROG': classic_zones(bytes(mesa), names, roots)}
want_pulsar = {'PULSE': classic_zones(bytes(pulsar), names, roots)}
)";

// Both MESA files wrap the same program bytes and share one expected set, so only the wrapping and
// the requested type differ. The instruments take the name stored in the program, "MESA PROG" or
// "PULSE", and not that of the file.
TEST_F(AkaiLibrary, MesaAndPulsarProgramsConvertWithTheirSamples)
{
    RunPython(Writer(scratch) + ProgramFiles);
    struct Case {
        const char* file;
        FileType type;
        const char* want;
    } cases[] = {
        {"mesa.s3p", 223, "want = want_mesa\n"},
        {"mesa.prg", 224, "want = want_mesa\n"},
        {"pulse.p", 200, "want = want_pulsar\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> paths;
        // Two cases write an instrument called "MESA PROG", so the output folder carries the whole
        // source file name, extension included, to keep them apart.
        ASSERT_EQ(Convert(scratch.Os(c.file), c.type, scratch.Os(std::string("out-") + c.file), paths), 2);
        EXPECT_EQ(Verdict(scratch, paths, std::string(ProgramFiles) + c.want), "ok\n");
    }
    // The image made of a program file is kept as a volume file.
    EXPECT_TRUE(std::filesystem::exists(HostFolder() + "/VConvert Temp/pulse.ak1"));
}

} // namespace
