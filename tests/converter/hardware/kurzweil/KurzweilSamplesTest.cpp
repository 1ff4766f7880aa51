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

} // namespace
