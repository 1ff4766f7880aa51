// MPC programs through the built converter library: a program in a folder
// with its ".snd" and ".wav" sounds converts into sample files whose frames
// python reads back as the sounds' own, and into one instrument that
// inflates, passes xmllint and holds the zones of a python model of the pad
// walk, looped sounds keeping their loops; a single sound converts into the
// WAV file it reports.

#include "converter/interface/SamplerObject.h"
#include "converter/dispatch/SourceEnumeration.h"

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <vector>

namespace {

// Index i in both lists is the same item. The lists grow with each callback, so reset the struct
// before using it for a second conversion.
struct MpcHanded {
    std::vector<std::string> paths;
    std::vector<int32_t> kinds;
};

// The converter calls this back with its items; context is the MpcHanded passed as the last
// argument of entry. Paths are copied into strings of our own, and an item without a path adds an
// empty string, which keeps the two lists equally long.
int SeeMpcItems(const SamplerObject* items, int32_t count, void* context)
{
    auto& handed = *static_cast<MpcHanded*>(context);
    for (int32_t i = 0; i < count; ++i) {
        handed.paths.push_back(items[i].SourcePath ? N(items[i].SourcePath) : "");
        handed.kinds.push_back(items[i].FileType);
    }
    return 0;
}

// Same opening as in the container tests, with zlib for the instrument's compressed text and
// subprocess for sox and xmllint. F ends with a slash here too.
std::string MpcLibraryScript(const ScratchFolder& folder, const std::string& body)
{
    return "import os, struct, subprocess, sys, zlib\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
           "/tests/converter/hardware/mpc')\nfrom mpc_files import *\nF = '" +
           folder.Os() + "/'\n" + body;
}

// Googletest builds a new fixture for each test, so each one starts with an empty scratch folder
// of its own and the file names may repeat between tests.
class MpcLibrary : public ConverterLibraryTest {
protected:
    // Converts one source by its path and returns the converter's result, 2 in the tests below
    // when it succeeds. The locators stay zero, so a program inside a disk image has to be found
    // from the path alone; a test that needs locators fills its own request.
    int Run(const std::string& source, const std::string& name, int32_t type, const std::string& programs,
            const std::string& samples, MpcHanded& handed)
    {
        // The request holds bare pointers into these strings, so they must stay alive and
        // unchanged until entry returns.
        std::u16string path = U(source), display = U(name), destination = U(programs), sampleFolder = U(samples);
        SamplerObject request{};
        request.SourcePath = path.data();
        request.DisplayName = display.data();
        request.DestProgramPath = destination.data();
        request.DestSamplePath = sampleFolder.data();
        request.FileType = type;
        request.Translate = 1;
        ConversionOptions options{};
        return entry(nullptr, &request, &options, nullptr, nullptr, SeeMpcItems, &handed);
    }

    ScratchFolder scratch;
};

// Writes the program KIT.PGM and its sounds: pads 36-40 alike (one zone),
// a simultaneous pad whose byte 4 names no pad, velocity switches (in
// order, past 127, out of order), a mode-3 pad, a pad of a missing sound
// and one past the sounds written.
const char* const MpcKitWriter = R"py(
import random
random.seed(5)
mono = [random.randint(-32768, 32767) for _ in range(500)]
stereo = [(random.randint(-32768, 32767), random.randint(-32768, 32767)) for _ in range(300)]
open(F + 'KICK.SND', 'wb').write(snd('KICK', mono, loop=True, loop_length=100))
open(F + 'PAD.SND', 'wb').write(snd('PAD', stereo, stereo=True))
subprocess.run(['sox', '-n', '-r', '22050', '-b', '16', '-c', '1', F + 'HAT.WAV', 'synth', '0.02', 'sine', '500'],
               check=True)
sounds = ['KICK', 'PAD', 'GONE', 'HAT']
notes = {}
for k in range(36, 41):
    notes[k] = note(1)
notes[41] = note(2, mode=1, b4=30, b6=44)
notes[44] = note(4)
notes[45] = note(1, mode=2, b3=40, b4=44, b5=90, b6=46)
notes[46] = note(2)
notes[47] = note(4, mode=3)
notes[48] = note(3)
notes[49] = note(9)
notes[50] = note(4, mode=1, b4=120, b6=36)
# Velocity switches past 127 and out of order.
notes[51] = note(1, mode=2, b3=200, b4=44, b5=220, b6=46)
notes[52] = note(1, mode=2, b3=90, b4=44, b5=40, b6=46)
notes[53] = note(2, mode=2, b3=60, b4=44, b5=127, b6=46)
open(F + 'KIT.PGM', 'wb').write(program(sounds, notes, name='KIT'))
# The model of the walk: runs of equal records, then the zones by mode.
L = 7
rec = {k: notes.get(k, bytes(L)) for k in range(35, 99)}
zones = []
k = 35
while k <= 98:
    e = k
    while e < 98 and rec[e + 1] == rec[k]:
        e += 1
    r = rec[k]
    snd_of = lambda n: struct.unpack('b', rec[n][1:2])[0]
    pad = lambda n: 34 < n <= 98
    files = {1: 'KICK.wav', 2: 'PAD.wav', 4: 'HAT.wav'}
    def add(n, lo, hi):
        s = snd_of(n)
        # Sound 3 is missing and 9 past the list: no file, no zone; an
        # empty velocity range gives none either.
        if s in files and lo <= hi:
            zones.append((k, e, max(1, lo), hi, k, files[s]))
    if r[2] == 0:
        add(k, 0, 127)
    elif r[2] == 1:
        add(k, 0, 127)
        for n in (r[4], r[6]):
            if pad(n):
                add(n, 0, 127)
    elif r[2] == 2:
        s1 = min(r[3], 127)
        s2 = min(max(r[5], s1), 127)
        add(k, 0, s1)
        if pad(r[4]):
            add(r[4], s1 + 1, s2)
        if pad(r[6]):
            add(r[6], s2 + 1, 127)
    k = e + 1
for z in sorted(zones):
    print(*z)
)py";

// Reads the instrument: it inflates and passes xmllint; prints its zones
// (keys, velocities, root key and sample file name), sorted; then checks
// every sample file's frames against the sounds, read by libsndfile.
const char* const MpcInstrumentReader = R"py(
import numpy, soundfile
import xml.etree.ElementTree as ET
patch, samples = sys.argv[1], sys.argv[2]
text = zlib.decompress(open(patch, 'rb').read()[170:])
open(patch + '.xml', 'wb').write(text)
lint = subprocess.run(['xmllint', '--noout', patch + '.xml'], capture_output=True, text=True)
if lint.returncode != 0 or lint.stderr:
    print('xmllint:', lint.stderr[:400])
zones = []
for z in ET.fromstring(text).iter('V2_Zone'):
    p = {v.get('name'): v.get('value') for v in z.find('Parameters')}
    zones.append((int(p['lowKey']), int(p['highKey']), int(p['lowVelocity']), int(p['highVelocity']),
                  int(p['rootKey']), file_name(z.find("Sample/V[@name='file_ex2']").get('value'))))
for z in sorted(zones):
    print(*z)
def frames(path):
    data, rate = soundfile.read(path, dtype='int16', always_2d=True)
    return data
def check(name, expected):
    got = frames(os.path.join(samples, name))
    if got.shape != expected.shape or not numpy.array_equal(got, expected):
        print('frames of', name, 'differ', got.shape, expected.shape)
def snd_frames(path):
    raw = open(path, 'rb').read()
    count = struct.unpack_from('<I', raw, 30)[0]
    words = numpy.frombuffer(raw[42:42 + 2 * count * (2 if raw[21] else 1)], dtype='<i2')
    return words.reshape(2, count).T if raw[21] else words.reshape(count, 1)
check('KICK.wav', snd_frames(F + 'KICK.SND'))
check('PAD.wav', snd_frames(F + 'PAD.SND'))
check('HAT.wav', frames(F + 'HAT.WAV'))
)py";

// Takes the first item of kind 271, the instrument. An empty result means that none was handed
// over; the tests stop on it, since the path is pasted into a python script next.
std::string PatchOf(const MpcHanded& handed)
{
    for (std::size_t i = 0; i < handed.kinds.size(); ++i)
        if (handed.kinds[i] == 271)
            return handed.paths[i];
    return {};
}

// The kit's python model and the converter work from the same KIT.PGM, and their zone lists are
// compared as sorted text. Any change to the way pads become zones has to be made in the model as
// well.
TEST_F(MpcLibrary, FolderProgramsConvertIntoSamplesAndTheModelsZones)
{
    // The printed lines are the expected zones: low key, high key, low and high velocity, root
    // key, file. Pad 45 has switches 40 and 90 and gives three: its own KICK at 1 to 40, pad 44's
    // HAT at 41 to 90 and pad 46's PAD at 91 to 127. Pad 52 has 90 and 40; the second is raised to
    // 90, so the middle range 91 to 90 is empty and drops out.
    const std::string model = RunPython(MpcLibraryScript(scratch, MpcKitWriter));
    MpcHanded handed;
    // 239 is the type of a ".pgm" source. The sample files end up in a folder named after the
    // program below the one given here, which is why the reader looks in samples/KIT.
    ASSERT_EQ(Run(scratch.Os("KIT.PGM"), "KIT.PGM", 239, scratch.Os("out"), scratch.Os("samples"), handed), 2);
    const std::string patch = PatchOf(handed);
    ASSERT_FALSE(patch.empty());
    // sys.argv is replaced first because the reader takes the instrument's path and the sample
    // folder from it. ZoneFileNameScript stands ahead of the reader so that what it defines exists
    // when the reader runs.
    const std::string zones = RunPython(
        MpcLibraryScript(scratch, "sys.argv = ['read', '" + patch + "', '" + scratch.Os("samples/KIT") + "']\n" +
                                      ZoneFileNameScript + MpcInstrumentReader));
    // This one comparison covers the samples too: the reader prints an extra line when xmllint
    // complains or when a file's frames differ, and the model has no such line.
    EXPECT_EQ(zones, model);
}

// A looped ".snd" sound (loop 6000 to 8000), a ".wav" sound whose smpl
// chunk loops frames 100 to 899 and an unlooped sound on three pads: the
// written zones loop as their sounds do, the model's loops coming from the
// sounds' own headers.
TEST_F(MpcLibrary, LoopedSoundsKeepTheirLoopsInTheZones)
{
    // KICK's header names end 8000 and length 2000, so the loop runs from 8000 - 2000 = 6000 and
    // counts both end frames, 2001 in all; 8001 frames are written so that frame 8000 exists.
    // LOOP.WAV loops 100 to 899, again with both ends: 800 frames. PAD has no loop and expects
    // None three times.
    const std::string model = RunPython(MpcLibraryScript(scratch, R"py(
kick = [(i * 37) % 4000 - 2000 for i in range(8001)]
open(F + 'KICK.SND', 'wb').write(snd('KICK', kick, loop=True, end=8000, loop_length=2000))
open(F + 'PAD.SND', 'wb').write(snd('PAD', [(i * 11) % 3000 - 1500 for i in range(3000)]))
frames = b''.join(struct.pack('<h', (i * 53) % 6000 - 3000) for i in range(1000))
fmt = struct.pack('<HHIIHH', 1, 1, 44100, 88200, 2, 16)
smpl = struct.pack('<9I', 0, 0, 22675, 60, 0, 0, 0, 1, 0) + struct.pack('<6I', 0, 0, 100, 899, 0, 0)
body = (b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(frames)) + frames +
        b'smpl' + struct.pack('<I', len(smpl)) + smpl)
open(F + 'LOOP.WAV', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
open(F + 'LOOPS.PGM', 'wb').write(program(['KICK', 'PAD', 'LOOP'], {36: note(1), 37: note(2), 38: note(3)},
                                          name='LOOPS'))
# A sound's loop names its last frame; the zone counts the frames it plays.
raw = open(F + 'KICK.SND', 'rb').read()
end, length = struct.unpack_from('<I', raw, 26)[0], struct.unpack_from('<I', raw, 34)[0]
print(36, 'KICK.wav', end - length, length + 1, 'until_end')
print(37, 'PAD.wav', None, None, None)
print(38, 'LOOP.wav', 100, 800, 'until_end')
)py"));
    MpcHanded handed;
    ASSERT_EQ(Run(scratch.Os("LOOPS.PGM"), "LOOPS.PGM", 239, scratch.Os("out"), scratch.Os("samples"), handed), 2);
    const std::string patch = PatchOf(handed);
    ASSERT_FALSE(patch.empty());
    // The compressed text starts at byte 170 of the instrument. A zone without loop values leaves
    // the dictionary empty, so its start, length and mode print as None, just as the model writes
    // them for PAD.
    EXPECT_EQ(RunPython(MpcLibraryScript(scratch, std::string(ZoneFileNameScript) + R"py(
import xml.etree.ElementTree as ET
root = ET.fromstring(zlib.decompress(open(')py" + patch + R"py(', 'rb').read()[170:]))
zones = []
for z in root.iter('V2_Zone'):
    p = {v.get('name'): v.get('value') for v in z.find('Parameters')}
    loop = {v.get('name'): v.get('value') for l in z.iter('Loop') for v in l.iter('V')}
    start, length = loop.get('loopStart'), loop.get('loopLength')
    zones.append((int(p['lowKey']), file_name(z.find("Sample/V[@name='file_ex2']").get('value')),
                  None if start is None else int(start), None if length is None else int(length), loop.get('mode')))
for z in sorted(zones):
    print(*z)
)py")),
              model);
}

// The disk part is appended to the kit writer and prints nothing, so the model is the same as for
// the folder. PAD.SND is copied in after GAP.SND was deleted from in front of KICK.SND; the assert
// makes sure that its clusters are not consecutive.
TEST_F(MpcLibrary, DiskProgramsConvertAsFolderProgramsDo)
{
    // The kit's files on an MPC disk, the stereo sound fragmented.
    const std::string model = RunPython(MpcLibraryScript(scratch, std::string(MpcKitWriter) + R"(
vol = F + 'kit.img'
make_mpc_volume(vol)
open(F + 'GAP', 'wb').write(bytes(1000))
copy_in(vol, F + 'KIT.PGM', 'KIT.PGM')
copy_in(vol, F + 'GAP', 'GAP.SND')
copy_in(vol, F + 'KICK.SND', 'KICK.SND')
delete(vol, 'GAP.SND')
copy_in(vol, F + 'PAD.SND', 'PAD.SND')
copy_in(vol, F + 'HAT.WAV', 'HAT.WAV')
lay = Layout(vol)
chain = lay.chain(struct.unpack_from('<H', lay.data, lay.find(lay.root, 'PAD     SND') + 26)[0])
assert any(b != a + 1 for a, b in zip(chain, chain[1:])), chain
)"));
    MpcHanded handed;
    // The image stands in braces and the file inside it follows a backslash. Run sets no locators,
    // so the directory search starts from this path.
    ASSERT_EQ(Run("{" + scratch.Os("kit.img") + "}\\KIT.PGM", "KIT.PGM", 239, scratch.Os("disk"),
                  scratch.Os("disk-samples"), handed),
              2);
    const std::string patch = PatchOf(handed);
    ASSERT_FALSE(patch.empty());
    const std::string zones = RunPython(MpcLibraryScript(
        scratch, "sys.argv = ['read', '" + patch + "', '" + scratch.Os("disk-samples/KIT") + "']\n" +
                     ZoneFileNameScript + MpcInstrumentReader));
    // Equal text means that the fragmented PAD.SND was put together in the right order: the reader
    // compares its frames with the file that was copied in.
    EXPECT_EQ(zones, model);
}

TEST_F(MpcLibrary, ASingleSoundOnADiskBecomesTheWavItReports)
{
    // The sound lies fragmented on the disk.
    std::istringstream place(RunPython(MpcLibraryScript(scratch, R"(
vol = F + 'mpc.img'
make_mpc_volume(vol)
open(F + 'GAP', 'wb').write(bytes(1500))
open(F + 'DUO.SND', 'wb').write(snd('DUO', [(i, -i) for i in range(0, 7000, 7)], stereo=True))
copy_in(vol, F + 'GAP', 'GAP.SND')
copy_in(vol, F + 'GAP', 'KEEP.SND')
delete(vol, 'GAP.SND')
copy_in(vol, F + 'DUO.SND', 'DUO.SND')
lay = Layout(vol)
entry = lay.find(lay.root, 'DUO     SND')
first = struct.unpack_from('<H', lay.data, entry + 26)[0]
chain = lay.chain(first)
assert any(b != a + 1 for a, b in zip(chain, chain[1:])), chain
print(lay.root, lay.cluster_sector(first), struct.unpack_from('<I', lay.data, entry + 28)[0])
)")));
    int32_t root = 0, location = 0, size = 0;
    // In the order the script prints them: the root directory's place, the sector of the sound's
    // first cluster and the file size from its directory entry.
    place >> root >> location >> size;
    std::u16string path = U("{" + scratch.Os("mpc.img") + "}\\DUO.snd"), display = u"DUO.snd";
    std::u16string samples = U(scratch.Os("samples"));
    // Filled by hand because Run leaves the locators at zero, while this request carries the
    // sound's place on the disk. The strings above must outlive both calls of entry.
    SamplerObject request{};
    request.SourcePath = path.data();
    request.DisplayName = display.data();
    request.DestProgramPath = samples.data();
    request.DestSamplePath = samples.data();
    request.FileType = 240;
    request.LocatorP = root;
    request.LocatorL = location;
    request.LocatorS = size;
    request.Translate = 1;
    ConversionOptions options{};
    MpcHanded handed;
    ASSERT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, SeeMpcItems, &handed), 2);
    // One item of kind 198 and nothing else: a single sound yields its WAV file and no instrument.
    ASSERT_EQ(handed.kinds, std::vector<int32_t>{198});
    // The frame count is at byte 30 of the sound and the samples start at byte 42, the whole left
    // channel before the right one, hence the reshape and transpose. Frames of the form (i, -i)
    // show swapped channels at once.
    EXPECT_EQ(RunPython(MpcLibraryScript(scratch, "import numpy, soundfile\nwav = '" + handed.paths[0] + R"('
data, rate = soundfile.read(wav, dtype='int16', always_2d=True)
raw = open(F + 'DUO.SND', 'rb').read()
count = struct.unpack_from('<I', raw, 30)[0]
words = numpy.frombuffer(raw[42:42 + 4 * count], dtype='<i2').reshape(2, count).T
print(os.path.basename(wav), rate, numpy.array_equal(data, words))
)")),
              "DUO.wav 44100 True\n");
    // The file lies in the sample folder the dispatcher composed, below the
    // source's folder, in the sample kind the options ask for.
    EXPECT_EQ(handed.paths[0], scratch.Os("samples/DUO.snd/DUO.wav"));
    // With this option set to 1 the same request gives an AIFF file of kind 199 in place of the
    // WAV.
    options.words[17] = 1;
    // SeeMpcItems appends, so without this reset the first run's WAV would still be in the lists.
    handed = {};
    ASSERT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, SeeMpcItems, &handed), 2);
    ASSERT_EQ(handed.kinds, std::vector<int32_t>{199});
    EXPECT_EQ(handed.paths[0], scratch.Os("samples/DUO.snd/DUO.aif"));
    // The first run's WAV must still be there, as the AIFF is compared with it. The length is
    // tested because two empty arrays would also count as equal.
    EXPECT_EQ(RunPython("import soundfile as sf, numpy as np\n"
                        "a = sf.read(r'" + handed.paths[0] + "', dtype='int16')[0]\n"
                        "w = sf.read(r'" + scratch.Os("samples/DUO.snd/DUO.wav") +
                        "', dtype='int16')[0]\nprint(len(a) > 0 and np.array_equal(a, w))\n"),
              "True\n");
}

// The sounds a program on a partition lists convert as listed: each item
// carries what a request needs to read its file, fragmented or not.
TEST_F(MpcLibrary, SoundsListedUnderADiskProgramConvertAsListed)
{
    // The disk is a 512-byte head sector followed by the FAT16 volume, so the partition starts at
    // sector 1. That number goes into the table at byte 64, and the 0 behind it leaves no second
    // partition.
    RunPython(MpcLibraryScript(scratch, R"(
vol = F + 'part.img'
make_mpc_volume(vol)
open(F + 'GAP', 'wb').write(bytes(1500))
open(F + 'KICK.SND', 'wb').write(snd('KICK', list(range(0, 3000, 3))))
open(F + 'DUO.SND', 'wb').write(snd('DUO', [(i, -i) for i in range(0, 7000, 7)], stereo=True))
open(F + 'PROG.PGM', 'wb').write(program(['KICK', 'DUO'], {36: note(0), 37: note(1)}))
copy_in(vol, F + 'GAP', 'GAP.SND')
copy_in(vol, F + 'KICK.SND', 'KICK.SND')
copy_in(vol, F + 'PROG.PGM', 'PROG.PGM')
delete(vol, 'GAP.SND')
copy_in(vol, F + 'DUO.SND', 'DUO.SND')
head = bytearray(512)
head[0] = 0xEB
head[3:11] = b'MPC2000 '
struct.pack_into('<2I', head, 64, 1, 0)
open(F + 'disk.img', 'wb').write(bytes(head) + open(vol, 'rb').read())
)"));
    const std::u16string disk = u"{" + scratch.Path("disk.img") + u"}";
    CSamplerObject partition;
    partition.SetPathAndName(u"", disk + u"\\Partition A");
    partition.FileType = 326;
    // The partition's first sector, as the head sector's table gives it.
    partition.LocatorL = 1;
    SamplerObjectList contents;
    // With the last argument true a single item comes back here, the program, although the volume
    // holds two sounds as well.
    EnumerateSource(contents, partition, false, true);
    ASSERT_EQ(contents.size(), 1U);
    ASSERT_EQ(contents[0]->FileType, 239);
    SamplerObjectList sounds;
    // The program's item goes in as it was listed, with its own path and locators, and its two
    // sounds come back in the program's order.
    EnumerateSource(sounds, *contents[0], false, false);
    ASSERT_EQ(sounds.size(), 2U);
    std::string written;
    for (const auto& sound : sounds) {
        SCOPED_TRACE(N(sound->DisplayName));
        std::u16string samples = scratch.Path("samples");
        // The path and locators stay as listed; the test sets just the destinations and Translate.
        // That is the point: a listed item must be enough to read its file.
        SamplerObject request = *sound;
        request.DestProgramPath = samples.data();
        request.DestSamplePath = samples.data();
        request.Translate = 1;
        ConversionOptions options{};
        MpcHanded handed;
        ASSERT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, SeeMpcItems, &handed), 2);
        ASSERT_EQ(handed.paths.size(), 1U);
        // Collects the paths as the inside of a python list; python accepts the comma left at the
        // end.
        written += "'" + handed.paths[0] + "', ";
    }
    // Byte 21 is 0 for mono and 1 for stereo, so raw[21] + 1 is the channel count. Each WAV finds
    // its original by base name: KICK.wav is checked against KICK.SND. The expected lines also fix
    // the order in which the program lists its sounds.
    EXPECT_EQ(RunPython(MpcLibraryScript(scratch, "import numpy, soundfile\nfor wav in [" + written + R"(]:
    data, rate = soundfile.read(wav, dtype='int16', always_2d=True)
    raw = open(F + os.path.basename(wav)[:-4] + '.SND', 'rb').read()
    count, channels = struct.unpack_from('<I', raw, 30)[0], raw[21] + 1
    words = numpy.frombuffer(raw[42:42 + 2 * channels * count], dtype='<i2').reshape(channels, count).T
    print(os.path.basename(wav), rate, numpy.array_equal(data, words))
)")),
              "KICK.wav 44100 True\nDUO.wav 44100 True\n");
}

} // namespace
