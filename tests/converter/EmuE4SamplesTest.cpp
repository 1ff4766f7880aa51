/*
 * Checks the audio files that ExtractEmuE4Samples writes for a bank image and the FileTable it
 * fills, whose row index is the object number. Each test has Python build a bank behind 512 zero
 * bytes in a ScratchFolder, loads that file into a ByteBuffer and runs the extraction on it. In
 * the first test a second Python script decodes the written files and compares them with the words
 * the first script pickled, so the two must run in that order and share one folder. The other
 * tests cover failed writes and channel positions outside the chunk or the bank.
 */
#include "converter/hardware/emu/EmuE4Samples.h"

#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

namespace {

// Goes before each script body, which uses struct and the emu_media helpers without importing
// them. The tests insert an assignment to folder between the two; its value must end in a slash
// because the scripts append bare file names to it.
const std::string Prelude = "import sys, struct\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                            "from emu_media import *\n";

// An E4 bank image: objects 0 (mono, first set, looping at 22050 Hz and a
// coarse tune), 5 (mono, second set), 7 (two channels), 2 (two channels,
// the second before the first), 4000 (the name of object 0) and -3; the
// table entry of object 7 points one byte past its chunk.
const char* const Writer = R"(
import random, pickle
random.seed(5)
def words(n):
    return [random.randint(-32768, 32767) for _ in range(n)]
expect = {}
w0 = words(300)
s0 = e4_sample(0, 'Bell', w0, rate=22050, loop=True)
s0 = bytearray(s0)
s0[67] = 1  # coarse +1: 400 cents
s0 = bytes(s0)
expect[0] = (w0, 1, 22050, True)
w5 = words(200)
s5 = e4_sample(5, 'Second set', w5, header_kind=2)
expect[5] = (w5, 1, 44100, False)
l7, r7 = words(150), words(150)
s7 = e4_chunk(b'E3S1', 7, 'Stereo', e3_sample('Stereo', l7, right=r7)[17:])
expect[7] = ([v for p in zip(l7, r7) for v in p], 2, 44100, False)
l2, r2 = words(120), words(120)
c2 = bytearray(e4_chunk(b'E3S1', 2, 'Reversed', e3_sample('Reversed', r2, right=l2)[17:]))
n = 2 * len(l2)
# The second channel comes first: B1 = 92, A1 = 92 + n, B2 < A2.
struct.pack_into('<IIII', c2, 30, 92 + n, 92, 92 + 2 * n + 14, 92 + n + 6)
expect[2] = ([v for p in zip(l2, r2) for v in p], 2, 44100, False)
w9 = words(50)
s9 = e4_sample(4000, 'Bell', w9)
expect[4000] = (w9, 1, 44100, False)
sn = e4_sample(-3, 'Negative', words(10))
bank, entries = e4_bank([s0, s5, s7, bytes(c2), s9, sn])
bank = bytearray(bank)
for i, e in enumerate(entries):
    if e[3] == 7:
        struct.pack_into('>I', bank, 20 + 32 * i + 8, e[2] + 1)
open(folder + 'bank.efe', 'wb').write(bytes(512) + bytes(bank))
pickle.dump(expect, open(folder + 'expect.pickle', 'wb'))
)";

// Takes one "object|path" pair per line of rows.txt and compares that file with the pickled words.
// Object 0 runs at half of 44100 Hz and 400 cents up, so its WAV root key is 60 + 12 - 4 = 68;
// with 300 words its WAV loop ends at 298 and its last AIFF marker lies at 299. Object 2 starts
// its channels at 92 + 240 = 332 and at 92, yet the channel at 332 must come first in each frame.
// The final "ok" is reached only if no assertion failed.
const char* const Oracle = R"(
import pickle, soundfile
expect = pickle.load(open(folder + 'expect.pickle', 'rb'))
for line in open(folder + 'rows.txt'):
    row, path = line.rstrip('\n').split('|')
    want, channels, rate, loop = expect[int(row)]
    data, sr = soundfile.read(path, dtype='int16', always_2d=True)
    assert (sr, data.shape[1]) == (rate, channels), (row, sr, data.shape)
    assert data.flatten().tolist() == want, row
    raw = open(path, 'rb').read()
    if path.endswith('.wav'):
        at = raw.find(b'smpl')
        root = struct.unpack('<I', raw[at + 20:at + 24])[0]
        count = struct.unpack('<I', raw[at + 36:at + 40])[0]
        if int(row) == 0:
            # 22050 Hz is an octave down, the coarse byte 400 cents up.
            assert root == 60 + 12 - 4, root
            assert count == 1
            start, end = struct.unpack('<II', raw[at + 52:at + 60])
            assert (start, end) == (0, len(want) - 2), (start, end)
        else:
            assert count == 0, row
    elif int(row) == 0:
        # The AIFF loop ends one frame later than the WAV loop.
        at = raw.find(b'MARK')
        count = struct.unpack('>H', raw[at + 8:at + 10])[0]
        positions, p = [], at + 10
        for _ in range(count):
            positions.append(struct.unpack('>I', raw[p + 2:p + 6])[0])
            p += 6 + 1 + raw[p + 6]
            p += (p - at) % 2
        assert sorted(positions)[-1] == len(want) - 1, positions
print('ok')
)";

// Object 7 must be found although its table entry is one byte off, and object -3, which cannot
// index a row, must be left out without changing the result 2.
TEST(EmuE4Samples, EverySampleChunkIsWrittenUnderItsObjectNumber)
{
    const ScratchFolder folder;
    RunPython(Prelude + "folder = '" + folder.Os() + "/'\n" + Writer);
    const ByteBuffer image = BufferOf(ReadBytes(folder.Os("bank.efe")));
    std::string rows;
    // Each pass gets its own folder and a new table, so the row counts start from nothing and the
    // files of the first pass are still there for the check after the loop.
    for (const FileType type : {198, 199}) {
        SCOPED_TRACE(type);
        const std::u16string sub = folder.Path(type == 198 ? "wav" : "aif");
        FileUtil::CreateFolder(sub);
        FileTable table;
        ASSERT_EQ(ExtractEmuE4Samples(image, sub, table, type), 2);
        // The highest object number sets the size: 4000 + 1 rows, with empty ones filling the
        // gaps.
        ASSERT_EQ(table.size(), 4001u);
        // These follow the order in which Writer hands the chunks to e4_bank, not the numeric
        // order, because column 2 counts the samples as they come: object 2 is the fourth chunk
        // and gets "4".
        const int objects[] = {0, 5, 7, 2, 4000};
        const char* names[] = {"Bell", "Second set", "Stereo", "Reversed", "Bell"};
        for (int i = 0; i < 5; ++i) {
            const FileTableRow& row = table[static_cast<std::size_t>(objects[i])];
            EXPECT_EQ(N(row[1]), names[i]) << i;
            EXPECT_EQ(N(row[2]), std::to_string(i + 1)) << i;
            EXPECT_EQ(N(row[3]), "1") << i;
            rows += std::to_string(objects[i]) + "|" + ToOsPath(row[0]) + "\n";
        }
        // Both objects are called "Bell", so sharing a path would let the later file replace the
        // earlier one.
        EXPECT_NE(table[0][0], table[4000][0]);
        EXPECT_EQ(std::count_if(table.begin(), table.end(), [](const FileTableRow& r) { return !r[0].empty(); }), 5);
    }
    // By now rows holds ten lines, five from each pass, so one run of Oracle covers both file
    // types.
    WriteBytes(folder.Os("rows.txt"), rows);
    EXPECT_EQ(RunPython(Prelude + "folder = '" + folder.Os() + "/'\n" + Oracle), "ok\n");
}

TEST(EmuE4Samples, AFailedWriteEndsTheWalkAndNamesNoUnwrittenFile)
{
    const ScratchFolder folder;
    RunPython(Prelude + "folder = '" + folder.Os() + "/'\n" + Writer);
    const ByteBuffer image = BufferOf(ReadBytes(folder.Os("bank.efe")));
    FileTable table;
    // The folder is never created, so the first file cannot be opened for writing. The result must
    // differ from the 2 of a full run, and no row may hold a path to a file that does not exist.
    EXPECT_NE(ExtractEmuE4Samples(image, folder.Path("missing/folder"), table, 198), 2);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](const FileTableRow& r) { return r[0].empty(); }));
    // A table of contents of no length writes nothing.
    ByteBuffer empty = BufferOf(ReadBytes(folder.Os("bank.efe")));
    // Offset 528 is 512 + 16, the four bytes just before the first table entry, which Writer
    // places at 20 in the bank. With a length of zero the result is 1 instead of 2.
    empty.PutInt32BE(528, 0);
    EXPECT_EQ(ExtractEmuE4Samples(empty, folder.Path(), table, 198), 1);
}

// The larger first chunk carries 6000 bytes of words, more than either overrun, so comparing a
// length with the size of the whole bank would not catch the excess. The cut has to consider where
// the reading starts.
TEST(EmuE4Samples, PositionsPastTheChunkAreCutAtTheBanksEnd)
{
    const ScratchFolder folder;
    // The last chunk's end positions lie 2000 bytes past it (less than the
    // bank holds), its mono words and a stereo pair's.
    RunPython(Prelude + "folder = '" + folder.Os() + "/'\n" + R"(
mono = bytearray(e4_sample(1, 'Mono', [9] * 100))
struct.pack_into('<I', mono, 38, struct.unpack('<I', mono[38:42])[0] + 2000)
# A larger chunk first, so that the overrun is shorter than the bank.
big = e4_sample(0, 'Big', [0] * 3000)
bank = e4_bank([big, bytes(mono)])[0]
open(folder + 'mono.efe', 'wb').write(bytes(512) + bank)
pair = bytearray(e4_chunk(b'E3S1', 1, 'Pair', e3_sample('Pair', [3] * 100, right=[4] * 100)[17:]))
for at in (38, 42):
    struct.pack_into('<I', pair, at, struct.unpack('<I', pair[at:at + 4])[0] + 4000)
bank = e4_bank([big, bytes(pair)])[0]
open(folder + 'pair.efe', 'wb').write(bytes(512) + bank)
)");
    for (const char* file : {"mono.efe", "pair.efe"}) {
        SCOPED_TRACE(file);
        const ByteBuffer image = BufferOf(ReadBytes(folder.Os(file)));
        FileTable table;
        const std::u16string out = folder.Path(std::string("out") + (file[0] == 'm' ? "mono" : "pair"));
        FileUtil::CreateFolder(out);
        ASSERT_EQ(ExtractEmuE4Samples(image, out, table, 198), 2);
        // The damaged chunk is object 1, so row 1 must exist before its path is used below.
        ASSERT_GT(table.size(), 1u);
        const std::string frames = RunPython("import soundfile\nprint(soundfile.info('" + ToOsPath(table[1][0]) + "').frames)\n");
        // 100 frames and the few bytes of the chunk's tail, not the 1000
        // frames the positions claim past it.
        EXPECT_GE(std::stoi(frames), 100);
        // The small margin allows for the bytes between the last word and the end of the bank,
        // which the moved end position now takes in as sound.
        EXPECT_LE(std::stoi(frames), 110);
    }
    // Shortening a sample is not an error, since the result stays 2, so the session log is where
    // the user learns of it.
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("bytes cut to the bank"), std::string::npos);
}

// The start is packed as a signed number: -4000000 would put about two million zero words ahead of
// the 100 real ones.
TEST(EmuE4Samples, StartsBeforeTheBankWriteNoMoreThanTheBankHolds)
{
    const ScratchFolder folder;
    // A first channel's start 4 MB before the bank, mono and in a pair: the
    // zeros read before it must not outnumber the bank's bytes.
    RunPython(Prelude + "folder = '" + folder.Os() + "/'\n" + R"(
mono = bytearray(e4_sample(0, 'Mono', [9] * 100))
struct.pack_into('<i', mono, 30, -4000000)
open(folder + 'mono.efe', 'wb').write(bytes(512) + e4_bank([bytes(mono)])[0])
pair = bytearray(e4_chunk(b'E3S1', 0, 'Pair', e3_sample('Pair', [3] * 100, right=[4] * 100)[17:]))
struct.pack_into('<i', pair, 30, -4000000)
open(folder + 'pair.efe', 'wb').write(bytes(512) + e4_bank([bytes(pair)])[0])
)");
    for (const char* file : {"mono.efe", "pair.efe"}) {
        SCOPED_TRACE(file);
        const ByteBuffer image = BufferOf(ReadBytes(folder.Os(file)));
        const std::u16string out = folder.Path(std::string("out") + file);
        // The folder has to exist first, because extraction into a missing one does not return 2.
        FileUtil::CreateFolder(out);
        FileTable table;
        ASSERT_EQ(ExtractEmuE4Samples(image, out, table, 198), 2);
        // Two channels may read the bank's worth each.
        const int64_t written = static_cast<int64_t>(ReadBytes(ToOsPath(table[0][0])).size());
        // The limit grows with the image, once for each of two channels, and the 1024 bytes leave
        // room for the headers of the output file.
        EXPECT_LE(written, 2 * static_cast<int64_t>(image.Size()) + 1024);
    }
}

} // namespace
