// Kurzweil sample extraction on python-written files: the prefix rule, a
// "-L"/"-R" pair joined left channel first whichever half comes first, the
// rows of the written-files table, and a failed write that ends the
// extraction with its code and leaves no row naming a file.

#include "converter/hardware/kurzweil/KurzweilFile.h"
#include "converter/hardware/kurzweil/KurzweilSamples.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// pair.krz: "DUO -R" before "DUO -L" (ID 201 and 200), then "SOLO" (202),
// each of 40 words, left words 1000 + n, right words -1000 - n.
const char* const PairWriter = R"py(
k = KrzFile()
k.add_words([0] * 4)
right = k.add_words([-1000 - n for n in range(40)])
left = k.add_words([1000 + n for n in range(40)])
solo = k.add_words([7 * n for n in range(40)])
for ident, name, first in ((201, 'DUO -R', right), (200, 'DUO -L', left), (202, 'SOLO', solo)):
    k.add(SAMPLE, ident, name, sample_data([sample_header(start=first, alt=first, loop=first + 10, end=first + 39)]))
open(F + 'pair.krz', 'wb').write(k.build())
)py";

class KurzweilSamples : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunPython("import struct, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                  "/tests/converter/hardware/kurzweil')\nfrom kurzweil_files import *\nF = '" +
                  scratch.Os() + "/'\n" + PairWriter);
        file = ReadBytes(scratch.Os("pair.krz"));
    }
    ScratchFolder scratch;
    std::string file;
};

TEST_F(KurzweilSamples, PairsJoinLeftFirstAndRowsNameWhatWasWritten)
{
    // WAV (little-endian words) and AIFF (big-endian, as the file keeps
    // them), each with and without the 512-byte prefix in front of "PRAM".
    const struct {
        FileType kind;
        bool prefixed;
        const char* folder;
        const char* extension;
    } cases[] = {{198, false, "wav", ".wav"}, {198, true, "wav-prefixed", ".wav"}, {199, true, "aiff", ".aif"}};
    std::string reads;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ByteBuffer buffer = BufferOf(file);
        if (c.prefixed)
            AddKurzweilPrefix(buffer, u"PAIR");
        const std::string folder = c.folder;
        scratch.Write(folder + "/.keep", "");
        FileTable table;
        SamplerObjectList items;
        ASSERT_EQ(ExtractKurzweilSamples(buffer, scratch.Path(folder), table, c.kind, items), 2);
        EXPECT_EQ(BytesOf(buffer), file);
        const std::u16string duo = scratch.Path(folder + "/DUO" + c.extension);
        const std::u16string solo = scratch.Path(folder + "/SOLO" + c.extension);
        EXPECT_EQ(table[200], (FileTableRow{duo, u"DUO", u"1", u""}));
        EXPECT_EQ(table[201], (FileTableRow{u"", u"DUO", u"", u""}));
        EXPECT_EQ(table[202], (FileTableRow{solo, u"SOLO", u"2", u""}));
        EXPECT_EQ(items.size(), 2u);
        for (const char* name : {"DUO", "SOLO"})
            reads += "'" + scratch.Os(folder) + "/" + name + c.extension + "', ";
    }
    EXPECT_EQ(RunPython("import soundfile\nfor f in [" + reads + "]:\n"
                        "    d, r = soundfile.read(f, dtype='int16')\n"
                        "    print(r, d.shape, d[0].tolist(), d[-1].tolist())\n"),
              "48000 (39, 2) [1000, -1000] [1038, -1038]\n48000 (39,) 0 266\n"
              "48000 (39, 2) [1000, -1000] [1038, -1038]\n48000 (39,) 0 266\n"
              "48000 (39, 2) [1000, -1000] [1038, -1038]\n48000 (39,) 0 266\n");
}

TEST_F(KurzweilSamples, AFailedWriteEndsTheExtractionWithoutRows)
{
    ByteBuffer buffer = BufferOf(file);
    FileTable table;
    SamplerObjectList items;
    // The folder does not exist: the first write fails.
    EXPECT_EQ(ExtractKurzweilSamples(buffer, scratch.Path("missing/folder"), table, 198, items), 1);
    for (const FileTableRow& row : table)
        EXPECT_TRUE(row[0].empty() && row[1].empty());
    EXPECT_TRUE(items.empty());
}

TEST_F(KurzweilSamples, ObjectsWithoutWordsInsideTheFileAreSkipped)
{
    // Cases: the data start, the end word, the header count or words all 0
    // spoil the one object of the file; nothing is written, the answer is 1.
    struct Field {
        int offset, width;
        int32_t value;
    };
    constexpr int Header = 28 + 12;
    const struct {
        const char* what;
        std::vector<Field> fields;
    } cases[] = {{"data offset past the file", {{8, 2, 0x7FF0}}},
                 {"end word past the file", {{Header + 20, 4, 0x7FFFFFFF}}},
                 {"three headers", {{28 + 2, 2, 2}}},
                 {"no words", {{Header + 8, 4, 0}, {Header + 12, 4, 0}, {Header + 20, 4, 0}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteBuffer buffer = BufferOf(file);
        // The third object (SOLO) alone: the first block becomes a program
        // whose word leads past the second.
        const int32_t solo = 32 + 2 * (28 + 12 + 32);
        buffer.PutInt32BE(32, -(solo - 32));
        buffer.Data()[32 + 4] = 0x90;
        for (const Field& f : c.fields) {
            if (f.width == 2)
                buffer.PutInt16BE(solo + f.offset, static_cast<int16_t>(f.value));
            else
                buffer.PutInt32BE(solo + f.offset, f.value);
        }
        FileTable table;
        SamplerObjectList items;
        EXPECT_EQ(ExtractKurzweilSamples(buffer, scratch.Path(""), table, 198, items), 1);
        EXPECT_TRUE(items.empty());
    }
}

// Each file states its sample's own pitch, the header's root key moved by
// its correction in cents, and its loop: kind 2 (header byte 1 bits 0-1)
// plays forward and back, kinds 0 and 3 forward, bit 7 none. A stereo
// "-L" object neither takes nor is taken as a partner, before or after a
// mono object named as its right half: both are written.
TEST(KurzweilSampleFiles, PitchLoopKindsAndHalvesAsTheHeadersStateThem)
{
    ScratchFolder scratch;
    RunPython("import struct, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
              "/tests/converter/hardware/kurzweil')\nfrom kurzweil_files import *\nF = '" +
              scratch.Os() + R"(/'
k = KrzFile()
k.add_words([0] * 4)
cases = [('R48', 48, 0, 0), ('R55UP30', 55, 30, 0), ('R72DOWN30', 72, -30, 0), ('R60UP150', 60, 150, 0),
         ('R60DOWN150', 60, -150, 0), ('ALT', 64, 0, 2), ('KIND3', 64, 0, 3), ('NOLOOP', 64, 0, 0x80)]
for n, (name, root, pitch, flags) in enumerate(cases):
    first = k.add_words([n * 100 + i for i in range(40)])
    k.add(SAMPLE, 200 + n, name, sample_data([sample_header(root=root, loop_flags=flags, pitch=pitch, start=first,
                                                            alt=first, loop=first + 10, end=first + 39)]))
wide = k.add_words(list(range(40)) + [-i for i in range(40)])
header = lambda first: sample_header(start=first, alt=first, loop=first + 10, end=first + 39)
k.add(SAMPLE, 220, 'X -L', sample_data([header(wide), header(wide + 40)]))
k.add(SAMPLE, 221, 'X -R', sample_data([header(wide + 40)]))
k.add(SAMPLE, 222, 'Y -R', sample_data([header(wide + 40)]))
k.add(SAMPLE, 223, 'Y -L', sample_data([header(wide), header(wide + 40)]))
open(F + 'tones.krz', 'wb').write(k.build())
)");
    ByteBuffer buffer = BufferOf(ReadBytes(scratch.Os("tones.krz")));
    scratch.Write("wav/.keep", "");
    scratch.Write("aif/.keep", "");
    FileTable table;
    SamplerObjectList items;
    ASSERT_EQ(ExtractKurzweilSamples(buffer, scratch.Path("wav"), table, 198, items), 2);
    ASSERT_EQ(ExtractKurzweilSamples(buffer, scratch.Path("aif"), table, 199, items), 2);
    // Per WAV: unity note, pitch fraction in cents, loop count and type;
    // per AIFF: the sustain loop's play mode.
    EXPECT_EQ(RunPython("import os, struct, soundfile\nF = '" + scratch.Os() + R"(/'
def chunk(data, tag, start, pack):
    at = start
    while at + 8 <= len(data):
        size = struct.unpack_from(pack, data, at + 4)[0]
        if data[at:at + 4] == tag:
            return at
        at += 8 + size + (size & 1)
for name in ('R48', 'R55UP30', 'R72DOWN30', 'R60UP150', 'R60DOWN150', 'ALT', 'KIND3', 'NOLOOP'):
    d = open(F + 'wav/' + name + '.wav', 'rb').read()
    s = chunk(d, b'smpl', 12, '<I')
    unity, fraction, loops = struct.unpack_from('<II', d, s + 20) + struct.unpack_from('<I', d, s + 36)
    kind = struct.unpack_from('<I', d, s + 48)[0] if loops else '-'
    a = open(F + 'aif/' + name + '.aif', 'rb').read()
    i = chunk(a, b'INST', 12, '>I')
    print(name, unity, round(fraction * 100 / 2 ** 32), loops, kind, struct.unpack_from('>h', a, i + 16)[0])
for name in sorted(os.listdir(F + 'wav')):
    if not name.startswith(('X', 'Y')):
        continue
    d, r = soundfile.read(F + 'wav/' + name, dtype='int16')
    print(name, d.shape)
)"),
              "R48 48 0 1 0 1\nR55UP30 55 30 1 0 1\nR72DOWN30 71 70 1 0 1\nR60UP150 61 50 1 0 1\n"
              "R60DOWN150 58 50 1 0 1\nALT 64 0 1 1 2\nKIND3 64 0 1 0 1\nNOLOOP 64 0 0 - 0\n"
              "X-R.wav (39,)\nX.wav (39, 2)\nY-R.wav (39,)\nY.wav (39, 2)\n");
}

} // namespace
