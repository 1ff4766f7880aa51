/*
 * Checks the step that turns the samples of an E3 bank into WAV or AIFF files and fills the file
 * table. Python writes the banks together with the words each sample should hold; the C++ test
 * extracts them and lists the resulting paths by slot, and a second script reads the files back
 * with an independent library and compares. The remaining tests cover a bank without samples,
 * positions outside the bank and a target folder that does not exist.
 */
#include "converter/hardware/emu/EmuE3Samples.h"

#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Lets the scripts import the bank builders. A test adds the assignment of folder after it, and
// the same folder has to be given to the writing and the checking script, because the expected
// words pass between them in a file there.
const std::string Prelude = "import sys, struct\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                            "from emu_media import *\n";

// Slots 0 (mono, header kind 1), 3 (mono, kind 2, looping), 5 (two
// channels at the positions 92, 4091, 4092, 8091), 7 (two channels) and 9
// (the name of slot 0) of an ESI bank; the words of each file as the bank
// holds them, interleaved left first, go beside it.
const char* const Writer = R"(
import random
random.seed(3)
def words(n):
    return [random.randint(-32768, 32767) for _ in range(n)]
samples = [None] * 10
expect = {}
w0 = words(500)
samples[0] = e3_sample('Kick', w0, rate=22050)
expect[0] = (w0, 1, 22050, None)
w3 = words(900)
samples[3] = e3_sample('Loop', w3, header_kind=2, loop=True, loop_frames=(10, 400), rate=32000)
expect[3] = (w3, 1, 32000, (10, 400))
raw = bytes(random.getrandbits(8) for _ in range(7985))
head = bytearray(e3_sample('Wide stereo', [0])[:97])
for i, p in enumerate((92, 4091, 0, 0)):
    struct.pack_into('<I', head, 21 + 8 * i, p)
for i, p in enumerate((4092, 8091, 0, 0)):
    struct.pack_into('<I', head, 25 + 8 * i, p)
head[59] = 0x60
samples[5] = bytes(head) + raw + bytes(8091 + 2 - 97 - len(raw))
left = struct.unpack('<1996h', raw[:3992])
right = struct.unpack('<1996h', raw[3992:7984])
expect[5] = ([v for pair in zip(left, right) for v in pair], 2, 44100, None)
l7, r7 = words(300), words(300)
samples[7] = e3_sample('Pad', l7, right=r7)
expect[7] = ([v for pair in zip(l7, r7) for v in pair], 2, 44100, None)
w9 = words(64)
samples[9] = e3_sample('Kick', w9)
expect[9] = (w9, 1, 44100, None)
bank, tables = e3_bank(3, [e3_preset('P', [(e3_voice(0, 3), None)], 3)], samples)
open(folder + 'bank.efe', 'wb').write(b'My Sample Bank!!' + bytes(496) + bank)
empty, _ = e3_bank(3, [e3_preset('P', [], 3)], [])
open(folder + 'empty.efe', 'wb').write(bytes(512) + empty)
import pickle
pickle.dump(expect, open(folder + 'expect.pickle', 'wb'))
)";

// Reads every written file with libsndfile and compares its frames, rate,
// channels and (WAV) loop with what the bank holds.
const char* const Oracle = R"(
import pickle, soundfile, numpy
expect = pickle.load(open(folder + 'expect.pickle', 'rb'))
for line in open(folder + 'rows.txt'):
    slot, path = line.rstrip('\n').split('|')
    want, channels, rate, loop = expect[int(slot)]
    data, sr = soundfile.read(path, dtype='int16', always_2d=True)
    assert sr == rate, (slot, sr)
    assert data.shape[1] == channels, (slot, data.shape)
    assert data.flatten().tolist() == want, slot
    raw = open(path, 'rb').read()
    if path.endswith('.wav'):
        at = raw.find(b'smpl')
        count = struct.unpack('<I', raw[at + 36:at + 40])[0]
        if loop is None:
            assert count == 0, slot
        else:
            assert count == 1, slot
            # The bank's loop end, like its sample end (the frame count),
            # is the frame after the loop; a WAV loop ends on its last frame.
            start, end = struct.unpack('<II', raw[at + 52:at + 60])
            assert (start, end) == (loop[0], loop[1] - 1), (slot, start, end)
    else:
        assert raw[8:12] == b'AIFF', slot
        at = raw.find(b'MARK')
        positions, p = [], at + 10
        for _ in range(struct.unpack('>H', raw[at + 8:at + 10])[0] if at >= 0 else 0):
            positions.append(struct.unpack('>I', raw[p + 2:p + 6])[0])
            p += 6 + 1 + raw[p + 6]
            p += (p - at) % 2
        # The AIFF loop is the WAV loop: its end marker lies after the WAV
        # loop's last frame, on the bank's loop end.
        if loop is not None:
            assert sorted(positions)[-2:] == list(loop), (slot, positions)
print('ok')
)";

// Extracts one bank twice, as WAV (198) and as AIFF (199), and hands all ten files to a single run
// of the checking script, which tells the formats apart by the file extension.
TEST(EmuE3Samples, EverySampleIsWrittenWithItsWordsChannelsAndLoop)
{
    const ScratchFolder folder;
    RunPython(Prelude + "folder = '" + folder.Os() + "/'\n" + Writer);
    const ByteBuffer image = BufferOf(ReadBytes(folder.Os("bank.efe")));
    std::string rows;
    for (const FileType type : {198, 199}) {
        SCOPED_TRACE(type);
        const std::string sub = type == 198 ? "wav" : "aif";
        FileUtil::CreateFolder(folder.Path(sub));
        FileTable table;
        std::u16string baseName;
        ASSERT_EQ(ExtractEmuE3Samples(image, folder.Path(sub), table, type, baseName), 2);
        // The head of the bank file holds 16 characters, "My Sample Bank!!", of which the name
        // keeps 15.
        EXPECT_EQ(N(baseName), "My Sample Bank!");
        // The table has a row for each possible slot, however few are used, so a voice's sample
        // number can serve directly as the index.
        ASSERT_EQ(table.size(), 3000u);
        const int slots[] = {0, 3, 5, 7, 9};
        const char* names[] = {"Kick", "Loop", "Wide stereo", "Pad", "Kick"};
        for (int i = 0; i < 5; ++i) {
            const FileTableRow& row = table[static_cast<std::size_t>(slots[i])];
            EXPECT_EQ(N(row[1]), names[i]) << i;
            // This column numbers the samples written, not the slots: slot 3 is the second sample
            // and gets 1, slot 9 the fifth and gets 4.
            EXPECT_EQ(N(row[2]), std::to_string(i)) << i;
            EXPECT_TRUE(row[3].empty());
            rows += std::to_string(slots[i]) + "|" + ToOsPath(row[0]) + "\n";
        }
        // Two samples of one name get two files.
        EXPECT_NE(table[0][0], table[9][0]);
        // Slots without a sample keep an empty path, which is how a later step sees that there is
        // no file to play.
        EXPECT_TRUE(table[1][0].empty() && table[4][0].empty());
    }
    WriteBytes(folder.Os("rows.txt"), rows);
    // The checking script stops at its first failed assertion, before it prints ok. It prints
    // nothing else, so the whole output can be compared.
    EXPECT_EQ(RunPython(Prelude + "folder = '" + folder.Os() + "/'\n" + Oracle), "ok\n");
}

// Having nothing to extract counts as success, and no row of the table may then name a file.
TEST(EmuE3Samples, ABankWithoutSamplesWritesNothing)
{
    const ScratchFolder folder;
    RunPython(Prelude + "folder = '" + folder.Os() + "/'\n" + Writer);
    FileTable table;
    std::u16string baseName;
    EXPECT_EQ(ExtractEmuE3Samples(BufferOf(ReadBytes(folder.Os("empty.efe"))), folder.Path(), table, 198, baseName), 2);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](const FileTableRow& row) { return row[0].empty(); }));
}

// Positions in the bank are taken as untrusted numbers: an entry outside it is skipped with a log
// line and the walk goes on, and a sample that runs over an edge is cut. Only a failed write ends
// the walk.
TEST(EmuE3Samples, HostileTablesAreSkippedOrCutAndAFailedWriteEndsTheWalk)
{
    const ScratchFolder folder;
    // Slot 0 a sample; slot 1 a table value past the bank; slot 2 a sample
    // whose end position lies 2 GB on.
    RunPython(Prelude + "folder = '" + folder.Os() + "/'\n" + R"(
s0 = e3_sample('Plain', [5] * 400)
s2 = bytearray(e3_sample('Long', [7] * 400))
struct.pack_into('<I', s2, 29, 0x7FFFFFF0)
bank, t = e3_bank(3, [e3_preset('P', [(e3_voice(0, 3), None)], 3)], [s0, s0, bytes(s2)])
bank = bytearray(bank)
struct.pack_into('<I', bank, 7118 + 4, SAMPLE_MARK + 50000000)
open(folder + 'hostile.efe', 'wb').write(bytes(512) + bank)
# A start position 4 MB before the bank.
s3 = bytearray(e3_sample('Early', [6] * 400))
struct.pack_into('<i', s3, 21, -4000000)
bank = e3_bank(3, [e3_preset('P', [(e3_voice(0, 3), None)], 3)], [bytes(s3), s0, s0])[0]
open(folder + 'early.efe', 'wb').write(bytes(512) + bank)
)");
    const ByteBuffer image = BufferOf(ReadBytes(folder.Os("hostile.efe")));
    FileTable table;
    std::u16string baseName;
    ASSERT_EQ(ExtractEmuE3Samples(image, folder.Path(), table, 198, baseName), 2);
    EXPECT_FALSE(table[0][0].empty());
    // Slot 1 points some 50 MB on and stays empty, yet slot 2 behind it is still extracted, so a
    // bad entry costs no more than its own sample.
    EXPECT_TRUE(table[1][0].empty());
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("EMU: sample 1 lies past the bank"), std::string::npos);
    // The long sample holds what the bank holds after it, and no more.
    ASSERT_FALSE(table[2][0].empty());
    // The end position asks for about 2 GB, while the bank holds only a small part of its bytes
    // behind this sample's start; half the image is a generous bound for the file.
    EXPECT_LT(static_cast<int64_t>(ReadBytes(ToOsPath(table[2][0])).size()), static_cast<int64_t>(image.Size()) / 2);
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("EMU: sample 2 of "), std::string::npos);
    // One that starts before the bank reads zeros there, never more than
    // the bank holds.
    const ByteBuffer early = BufferOf(ReadBytes(folder.Os("early.efe")));
    FileTable earlyTable;
    const std::u16string earlyOut = folder.Path("early");
    FileUtil::CreateFolder(earlyOut);
    ASSERT_EQ(ExtractEmuE3Samples(early, earlyOut, earlyTable, 198, baseName), 2);
    ASSERT_FALSE(earlyTable[0][0].empty());
    // The start lies 4,000,000 bytes too early, so an uncut sample would give a file of about 4
    // MB. The extra 1024 bytes leave room for the WAV file's own chunks around the audio.
    EXPECT_LE(static_cast<int64_t>(ReadBytes(ToOsPath(earlyTable[0][0])).size()), static_cast<int64_t>(early.Size()) + 1024);

    // A folder that cannot take files: the first write ends the walk.
    FileTable failed;
    EXPECT_NE(ExtractEmuE3Samples(image, folder.Path("missing/deeper"), failed, 198, baseName), 2);
    // Slot 2 was written in the first extraction of this same image, so its empty row shows that
    // the walk stopped at the failure in slot 0.
    EXPECT_TRUE(failed[2][0].empty());
}

} // namespace
