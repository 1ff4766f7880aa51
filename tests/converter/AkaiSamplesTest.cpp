// Akai sample extraction: the files written from a volume image against the
// image's own words (python), and against the disk tool that extracts the
// same media image (akaiextract), frame by frame.

#include "converter/model/CSampler.h"
#include "converter/files/PathUtil.h"
#include "converter/hardware/akai/AkaiDisk.h"
#include "converter/hardware/akai/AkaiSamples.h"
#include "converter/samples/WrittenSamples.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <sys/stat.h>

namespace {

using namespace akai;

// The common start of the scripts below, with the helpers' folder on python's path so that
// akai_media can be imported.
std::string Preamble()
{
    return std::string("import sys, os, struct, subprocess\nsys.path.insert(0, '") + VANTREL_SOURCE_DIR +
           "/tests/support')\nfrom akai_media import *\nimport numpy as np, soundfile as sf\n";
}

// Reads one volume of a disk image; the location counts 512-byte units from the start, as the
// script prints it. The check is not fatal, since gtest allows ASSERT only in functions returning
// void, so after a failed read the test goes on with whatever the buffer holds.
ByteBuffer ReadImage(const std::u16string& path, int32_t location)
{
    ByteBuffer image;
    SamplerObjectList items;
    EXPECT_EQ(ReadAkai(path, image, location, 0, items), 2);
    return image;
}

TEST(AkaiSamples, FilesHoldTheImageWordsAndEqualTheDiskToolsExtraction)
{
    // The words are random over the full 16-bit range, so a swapped channel or a shifted frame
    // cannot match by chance in any practical sense. The generator's seed is fixed at 7, which
    // makes a failure repeat with the same data.
    ScratchFolder scratch;
    // Three partitions. A: mono samples at both bandwidths, a looping one,
    // a sample chained out of order, a "-L"/"-R" pair, a pair whose "-R"
    // half comes first and a pair of unequal lengths (not joined). B: an
    // S3000 volume. C: a full S1000 directory of 125 samples.
    const std::string script = Preamble() +
        "disk = Disk([256, 128, 256])\n"
        "v = disk.partitions[0].volume('VOL', 1)\n"
        "rng = np.random.default_rng(7)\n"
        "w = lambda n: [int(x) for x in rng.integers(-32768, 32768, n)]\n"
        "entries = [('PIANO C3', w(3000), dict(rate=22050, bandwidth=0, root=48)),\n"
        "         ('LOOPED', w(6000), dict(loops=1, mode=0, hold=1, loop_marker=5000, loop_length=3000, end=5800)),\n"
        "         ('STRINGS   -L', w(2000), dict(rate=32000)), ('STRINGS   -R', w(2000), dict(rate=32000)),\n"
        "         ('CHOIR     -R', w(1500), dict(root=50)), ('CHOIR     -L', w(1500), dict(root=62)),\n"
        "         ('UNEVEN    -L', w(700), {}), ('UNEVEN    -R', w(900), {}),\n"
        "         ('FRAG', w(20000), dict(rate=48000))]\n"
        "for name, frames, fields in entries:\n"
        "    v.add(name, S1000_SAMPLE, sample_object(name, frames, **fields), fragmented=name == 'FRAG')\n"
        "v3 = disk.partitions[1].volume('VOL3', 3)\n"
        "s3 = [('TRIO', w(2500), dict(s3000=True, rate=22050, bandwidth=0, root=55))]\n"
        "for name, frames, fields in s3:\n"
        "    v3.add(name, S3000_SAMPLE, sample_object(name, frames, **fields))\n"
        "many = disk.partitions[2].volume('MANY', 1)\n"
        "full = [('M%d' % i, w(40 + i), {}) for i in range(125)]\n"
        "for name, frames, fields in full:\n"
        "    many.add(name, S1000_SAMPLE, sample_object(name, frames, **fields))\n"
        "disk.write(r'" + scratch.Os("disk.img") + "')\n"
        "np.savez(r'" + scratch.Os("frames.npz") + "', **{n: np.array(f, dtype='int16') for n, f, _ in entries + s3 + full})\n"
        "print(v.start_block * 16, v3.start_block * 16, many.start_block * 16)\n";
    // The script prints the three volume starts in the order in which the loop below takes the
    // volumes. The two orders have to stay the same, or an image would be read from another
    // volume's place.
    std::istringstream locations(RunPython(script));
    mkdir(scratch.Os("ours").c_str(), 0700);
    std::string rows;
    for (const char* volume : {"A\\VOL", "B\\VOL3", "C\\MANY"}) {
        int32_t location = 0;
        locations >> location;
        ByteBuffer image = ReadImage(u"{" + scratch.Path("disk.img") + u"}\\Partition " + U(volume), location);
        // The extraction takes the image as a buffer it can change, so all bytes are kept from
        // before the call and compared after it.
        const std::string before = BytesOf(image);
        FileTable table;
        // 198 asks for WAV files. The empty last argument means that no record of earlier written
        // files is used.
        ASSERT_EQ(ExtractAkaiSamples(image, scratch.Path("ours") + u"\\", table, 198, {}), 2) << volume;
        EXPECT_TRUE(BytesOf(image) == before) << "the directory is restored";
        // Of MANY's 125 samples just M0 goes into the text, to keep it readable. A joined pair
        // makes one row and takes one number, so LOOPED is 1, STRINGS 2 and CHOIR 3, and the
        // numbers start again at 0 for the next volume.
        for (const FileTableRow& row : table)
            if (row[1].size() < 2 || row[1][0] != u'M' || row[1] == u"M0")
                rows += N(PathUtil::GetFileName(row[0])) + "|" + N(row[1]) + "|" + N(row[2]) + "|" + N(row[3]) + "\n";
        // The loop variable is a pointer, so it is turned into a string to compare text instead of
        // addresses. A count of 125 shows that a full directory is walked up to its last slot.
        if (std::string(volume) == "C\\MANY")
            EXPECT_EQ(table.size(), 125u);
    }
    // Either order of a pair gives one record named after the common name.
    EXPECT_EQ(rows, "PIANO C3.wav|PIANO C3|0|\n"
                    "LOOPED.wav|LOOPED|1|\n"
                    "STRINGS.wav|STRINGS|2|STRINGS   -L-R\n"
                    "CHOIR.wav|CHOIR|3|CHOIR     -R-L\n"
                    "UNEVEN    -L.wav|UNEVEN    -L|4|\n"
                    "UNEVEN    -R.wav|UNEVEN    -R|5|\n"
                    "FRAG.wav|FRAG|6|\n"
                    "TRIO.wav|TRIO|0|\n"
                    "M0.wav|M0|0|\n");

    // The oracle: the image's words (the left half in channel 0), rates,
    // root keys and the loop as the header gives them; then the disk
    // tool's files of the same image, every frame and their count.
    const std::string report = RunPython(
        script.substr(0, script.find("disk = Disk")) +
        "ours = r'" + scratch.Os("ours") + "/'\n"
        "tool = r'" + scratch.Os("tool") + "/'\n"
        "listing = subprocess.run(['akaiextract', r'" + scratch.Os("disk.img") + "', tool], input=b'y\\n', check=True,\n"
        "                         capture_output=True).stdout.decode('latin-1')\n"
        "import re\n"
        "# The tool writes every file at 44100 Hz; its listing tells each sample's rate.\n"
        "rates = dict(re.findall(r\"'([^']*)' \\[start[^\\n]*\\n\\s*Number of samples: \\d+ \\((\\d+) Hz\\)\", listing))\n"
        "def smpl(path):\n"
        "    d = open(path, 'rb').read(); i = d.find(b'smpl')\n"
        "    return struct.unpack_from('<IIIIIIIII', d, i + 8) if i >= 0 else None\n"
        "def loop_of(path):\n"
        "    d = open(path, 'rb').read(); i = d.find(b'smpl')\n"
        "    return struct.unpack_from('<II', d, i + 52) if i >= 0 and smpl(path)[7] else None\n"
        "frames = np.load(r'" + scratch.Os("frames.npz") + "')\n"
        "def check(name, halves, witness):\n"
        "    data, rate = sf.read(ours + name + '.wav', dtype='int16', always_2d=True)\n"
        "    same = data.shape[1] == len(halves)\n"
        "    for ch, half in enumerate(halves):\n"
        "        words = np.zeros(len(data), dtype='int16'); words[:len(frames[half])] = frames[half]\n"
        "        same = same and np.array_equal(words, data[:, ch])\n"
        "        if witness:\n"
        "            t, _ = sf.read(tool + half.replace('-', ' ') + '.wav', dtype='int16')\n"
        "            # The tool reads each object in one run from its first block, so\n"
        "            # it is a witness of the words only for objects stored in one run.\n"
        "            same = same and int(rates[half.replace('-', ' ')]) == rate and len(t) == len(frames[half])\n"
        "            same = same and (half == 'FRAG' or np.array_equal(t, frames[half]))\n"
        "    s = smpl(ours + name + '.wav')\n"
        "    return '%s %d %d %d %s %s' % (name, data.shape[1], rate, s[3] if s else -1, loop_of(ours + name + '.wav'), same)\n"
        "out = [check(n, h, True) for n, h in (('PIANO C3', ['PIANO C3']), ('LOOPED', ['LOOPED']),\n"
        "       ('STRINGS', ['STRINGS   -L', 'STRINGS   -R']), ('CHOIR', ['CHOIR     -L', 'CHOIR     -R']),\n"
        "       ('UNEVEN    -L', ['UNEVEN    -L']), ('UNEVEN    -R', ['UNEVEN    -R']), ('FRAG', ['FRAG']))]\n"
        "# The tool lists no S3000 volume of these media: the image's words are the only witness there.\n"
        "out.append(check('TRIO', ['TRIO'], False))\n"
        "out.append('MANY %s' % all(check('M%d' % i, ['M%d' % i], True).endswith('True') for i in range(125)))\n"
        "print('\\n'.join(out))\n");
    // LOOPED has its marker at 5000 and a length of 3000: the end is 5000 - 9 = 4991 and the start
    // 4991 - 3000 + 1 = 1992. CHOIR's halves carry root 50 on the right and 62 on the left; 62
    // shows that the left header counts even when the right half comes first. PIANO C3 and TRIO,
    // at 22050 Hz with bandwidth 0, keep their roots of 48 and 55.
    EXPECT_EQ(report, "PIANO C3 1 22050 48 None True\n"
                      "LOOPED 1 44100 60 (1992, 4991) True\n"
                      "STRINGS 2 32000 60 None True\n"
                      "CHOIR 2 44100 62 None True\n"
                      "UNEVEN    -L 1 44100 60 None True\n"
                      "UNEVEN    -R 1 44100 60 None True\n"
                      "FRAG 1 48000 60 None True\n"
                      "TRIO 1 22050 55 None True\n"
                      "MANY True\n");
}

// A sample header at offset 0 of a buffer, with the fields the loop and
// tuning readings take.
ByteBuffer Header(int loops, int mode, int hold, int32_t marker, int32_t length, int32_t endMarker)
{
    ByteBuffer header;
    header.Allocate(150);
    // Bandwidth 1 and root 60 are starting values that the tuning cases overwrite; the loop cases
    // leave them as they are.
    header.Data()[1] = 1;
    header.Data()[2] = 60;
    header.Data()[16] = static_cast<uint8_t>(loops);
    header.Data()[19] = static_cast<uint8_t>(mode);
    header.PutInt32LE(34, endMarker);
    header.PutInt32LE(38, marker);
    header.PutInt32LE(44, length);
    header.PutInt16LE(48, static_cast<int16_t>(hold));
    return header;
}

TEST(AkaiSamples, LoopsAndTuningFromTheHeader)
{
    // The loop ends some frames before the marker, by an amount that goes with the kind: in these
    // rows 41 for 0x70, 9 for 0xF0 and 2 for 0xE8. The start is end - length + 1, so the first row
    // gives 1000 - 41 = 959 and 959 - 100 + 1 = 860.
    struct LoopCase {
        int kind, loops, mode, hold;
        int32_t marker, length, endMarker;
        // The expected answer, as against loops above, which is the count stored in the header.
        bool loops_;
        int32_t start, end;
    } loops[] = {
        {0x70, 1, 0, 1, 1000, 100, 5000, true, 860, 959},  {0xF0, 1, 0, 1, 1000, 100, 5000, true, 892, 991},
        {0xF0, 1, 1, 1, 1000, 100, 900, true, 800, 899},   {0xE8, 1, 0, 1, 1001, 0, 5000, true, 1000, 999},
        {0xF0, 1, 0, 1, 1000, 2000, 5000, true, 0, 991},   {0xF0, 1, 2, 1, 1000, 100, 5000, false, 0, 0},
        {0xF0, 1, 0, 0, 1000, 100, 5000, false, 0, 0},     {0xF0, 0, 0, 1, 1000, 100, 5000, false, 0, 0},
    };
    // Mode 1 goes by the end marker instead: 900 - 1 = 899, and 800 as the start. A length of 2000
    // would put the start at 991 - 2000 + 1 = -1008, which is held at 0. A length of 0 still
    // counts as a loop and leaves the start one past the end, 1000 and 999. Mode 2, a hold of 0 or
    // a loop count of 0 gives no loop.
    for (const LoopCase& c : loops) {
        const SampleLoop loop = GetAkaiSampleLoop(Header(c.loops, c.mode, c.hold, c.marker, c.length, c.endMarker), 0, c.kind);
        EXPECT_EQ(loop.loops, c.loops_) << c.kind << " " << c.marker << " " << c.mode;
        // The zeros in the rows without a loop are fillers, so start and end are compared only
        // where a loop is expected.
        if (c.loops_) {
            EXPECT_EQ(loop.start, c.start) << c.kind << " " << c.marker;
            EXPECT_EQ(loop.end, c.end) << c.kind << " " << c.marker;
        }
    }
    // From offset 120 the 150-byte buffer has 30 bytes left, so the end marker at 34, the marker
    // at 38 and the length at 44 all lie behind its end.
    EXPECT_FALSE(GetAkaiSampleLoop(Header(1, 0, 1, 1000, 0, 5000), 120, 0x70).loops) << "fields past the end read 0";

    // At bandwidth 1 a rate of 22050 lowers the root by an octave, 60 to 48, while 32000 leaves it
    // at 60. A tune of 256 is one semitone and lowers 60 to 59; -512 raises 126 by two, which is
    // held at 127. Root 10 at 11025 Hz would fall below 0 and is held there. A rate of 0 is
    // replaced by 22050 or 44100 according to the bandwidth, and 499 is likewise replaced by
    // 44100.
    struct TuneCase {
        int bandwidth, rate, tune, root;
        int rootKey, sampleRate;
    } tunes[] = {
        {1, 22050, 0, 60, 48, 22050}, {1, 32000, 0, 60, 60, 32000}, {0, 0, 0, 60, 60, 22050},
        {1, 0, 0, 60, 60, 44100},     {1, 44100, 256, 60, 59, 44100}, {1, 11025, 0, 10, 0, 11025},
        {0, 44100, 0, 60, 60, 44100}, {1, 499, -512, 126, 127, 44100},
    };
    for (const TuneCase& c : tunes) {
        ByteBuffer header = Header(0, 2, 0, 0, 0, 0);
        header.Data()[1] = static_cast<uint8_t>(c.bandwidth);
        header.Data()[2] = static_cast<uint8_t>(c.root);
        header.PutInt16LE(20, static_cast<int16_t>(c.tune));
        // 44100 does not fit a signed word and is stored as -21436, so the rate has to be read
        // back unsigned to give the expected value.
        header.PutInt16LE(138, static_cast<int16_t>(c.rate));
        const SampleTuning tuning = GetAkaiSampleTuning(header, 0);
        EXPECT_EQ(tuning.rootKey, c.rootKey) << c.bandwidth << " " << c.rate << " " << c.tune;
        EXPECT_EQ(tuning.sampleRate, c.sampleRate) << c.bandwidth << " " << c.rate;
    }
}

TEST(AkaiSamples, NamesFromTheDiskStayApartAndInsideTheFolder)
{
    ScratchFolder scratch;
    mkdir(scratch.Os("out").c_str(), 0700);
    // This file lies beside the output folder. The LINKED sample carries its path in the header,
    // behind a colon at byte 1, and must not lead the extraction to it.
    scratch.Write("outside.wav", "keep");
    RunPython(Preamble() +
              "w = lambda n, k: [k * 100 + i for i in range(n)]\n"
              "entries = []\n"
              "def add(name, data, type_byte=S1000_SAMPLE):\n"
              "    entries.append(dict(name=name, type=type_byte, size=len(data), signature=0x100, data=data))\n"
              "add('PIANO C3  -L', sample_object('PIANO C3  -L', w(100, 1)))\n"
              "add('PIANO C3  -R', sample_object('PIANO C3  -R', w(100, 2)))\n"
              "add('PIANOC3', sample_object('PIANOC3', w(50, 3)))\n"
              "add('..', sample_object('..', w(60, 4)))\n"
              "add('#R#C#S#ABC', sample_object('#R#C#S#ABC', w(70, 5)))\n"
              "outside = bytearray(sample_object('LINKED', w(80, 6)))\n"
              "outside[1:2] = b':'\n"
              "path = r'" + scratch.Os("outside.wav") + "'.encode()\n"
              "outside[2:2 + len(path)] = path\n"
              "add('LINKED', bytes(outside))\n"
              "add('PROG', program_object('PROG', [['PIANOC3']]), S1000_PROGRAM)\n"
              "open(r'" + scratch.Os("vol.ak1") + "', 'wb').write(volume_image(entries))\n"
              "open(r'" + scratch.Os("prog.ak1") + "', 'wb').write(volume_image(entries[-1:]))\n");
    ByteBuffer volume = BufferOf(ReadBytes(scratch.Os("vol.ak1")));
    FileTable table;
    ASSERT_EQ(ExtractAkaiSamples(volume, scratch.Path("out") + u"\\", table, 198, {}), 2);
    std::string rows;
    // The folder's length plus one also drops the separator, which leaves the file name alone.
    for (const FileTableRow& row : table)
        rows += N(row[0].substr(scratch.Path("out").size() + 1)) + "|" + N(row[1]) + "\n";
    // The joined pair PIANO C3 loses its space in the file name and so meets the sample PIANOC3,
    // which comes later and gets the number 1; the second column keeps the names apart as they
    // were. ".." would name the parent folder and becomes "_". LINKED and PROG leave no row.
    EXPECT_EQ(rows, "PIANOC3.wav|PIANO C3\n"
                    "PIANOC3 1.wav|PIANOC3\n"
                    "_.wav|..\n"
                    "#R#C#S#ABC.wav|#R#C#S#ABC\n");
    // The samples start at different hundreds, so the first and last values tell whose words a
    // file holds. The pair begins with 100 from the left half and ends with 200 + 99 = 299 from
    // the right; PIANOC3 1 runs from 300 to 349.
    EXPECT_EQ(RunPython("import soundfile as sf\n"
                        "for n in ('PIANOC3', 'PIANOC3 1', '_', '#R#C#S#ABC'):\n"
                        "    d, r = sf.read(r'" + scratch.Os("out") + "/' + n + '.wav', dtype='int16', always_2d=True)\n"
                        "    print(n, d.shape[1], len(d), d[0][0], d[-1][-1])\n"),
              "PIANOC3 2 100 100 299\n"
              "PIANOC3 1 1 50 300 349\n"
              "_ 1 60 400 459\n"
              "#R#C#S#ABC 1 70 500 569\n");
    EXPECT_EQ(ReadBytes(scratch.Os("outside.wav")), "keep") << "a sample naming an outside file deletes nothing";
    // The same volume again into the same folder replaces its own files.
    FileTable again;
    ASSERT_EQ(ExtractAkaiSamples(volume, scratch.Path("out") + u"\\", again, 198, {}), 2);
    EXPECT_TRUE(again == table);
    int files = 0;
    // Counting the files catches a second pass that took its own earlier names as occupied and
    // went on to higher numbers, which equal contents would not show.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Os("out")))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 4);

    // A volume of programs alone writes nothing; a folder that cannot be
    // written ends the walk with the write's code and restores the directory.
    ByteBuffer programs = BufferOf(ReadBytes(scratch.Os("prog.ak1")));
    FileTable none;
    // The code is 1 both here and for the missing folder below, so the empty table is checked as
    // well.
    EXPECT_EQ(ExtractAkaiSamples(programs, scratch.Path("out") + u"\\", none, 198, {}), 1);
    EXPECT_TRUE(none.empty());
    const std::string before = BytesOf(volume);
    EXPECT_EQ(ExtractAkaiSamples(volume, scratch.Path("missing") + u"\\", table, 198, {}), 1);
    EXPECT_TRUE(BytesOf(volume) == before);
}

// A volume extracted twice with one record of written files: each sample
// is taken from the file the first pass wrote of it, unwritten, but the one
// whose file was changed on disk since, which is written again under the
// next free number while the changed file stays as it is.
TEST(AkaiSamples, AnEarlierFileServesOnlyWhileItHoldsTheSamplesBytes)
{
    ScratchFolder scratch;
    mkdir(scratch.Os("out").c_str(), 0700);
    RunPython(Preamble() +
              "w = lambda n, k: [k * 100 + i for i in range(n)]\n"
              "entries = []\n"
              "for name, n, k in (('PIANO', 50, 3), ('ORGAN', 60, 4)):\n"
              "    data = sample_object(name, w(n, k))\n"
              "    entries.append(dict(name=name, type=S1000_SAMPLE, size=len(data), signature=0x100, data=data))\n"
              "open(r'" + scratch.Os("vol.ak1") + "', 'wb').write(volume_image(entries))\n");
    ByteBuffer volume = BufferOf(ReadBytes(scratch.Os("vol.ak1")));
    // Both passes share this record, which is how the second one learns of the first one's files.
    // Without it, as in the test before, a repeated extraction writes its files again.
    WrittenSamples record;
    FileTable first, second;
    ASSERT_EQ(ExtractAkaiSamples(volume, scratch.Path("out") + u"\\", first, 198, &record), 2);
    // Kept from the first pass, to show later that the contents are unchanged too.
    const std::string organ = ReadBytes(scratch.Os("out/ORGAN.wav"));
    // A written file replaces the old one, so that a file taken as it
    // stands keeps its inode.
    const auto inode = [&](const char* name) {
        struct stat status {};
        // A file that cannot be looked up gives 0.
        return stat(scratch.Os(name).c_str(), &status) == 0 ? status.st_ino : 0;
    };
    const auto organInode = inode("out/ORGAN.wav");
    // This comes between the passes, so the file on disk no longer holds the bytes that were
    // recorded for PIANO.
    scratch.Write("out/PIANO.wav", "changed");
    ASSERT_EQ(ExtractAkaiSamples(volume, scratch.Path("out") + u"\\", second, 198, &record), 2);
    std::string rows;
    for (const FileTableRow& row : second)
        rows += N(row[0].substr(scratch.Path("out").size() + 1)) + "\n";
    // The changed file keeps the name PIANO.wav, so the sample moves on to PIANO 1.wav, while
    // ORGAN's row points to the file of the first pass.
    EXPECT_EQ(rows, "PIANO 1.wav\nORGAN.wav\n");
    EXPECT_EQ(ReadBytes(scratch.Os("out/PIANO.wav")), "changed");
    EXPECT_EQ(ReadBytes(scratch.Os("out/ORGAN.wav")), organ);
    EXPECT_EQ(inode("out/ORGAN.wav"), organInode) << "ORGAN.wav was written again";
    // Two samples in each of two passes make four: ORGAN.wav is entered again when it is taken as
    // it stands, not just when it is written.
    EXPECT_EQ(record.Paths().size(), 4u);
}

} // namespace
