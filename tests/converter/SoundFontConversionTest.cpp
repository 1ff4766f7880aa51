// SoundFont banks converted: the samples written as files (read back by
// libsndfile and a python reader of their chunks), the bank, one preset
// and one sample item through the dispatcher, and the Debian General MIDI
// banks through the built library.

#include "converter/writer/CVantrel.h"
#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/readers/soundfont/SoundFontMapping.h"
#include "converter/readers/soundfont/SoundFontSamples.h"
#include "converter/readers/soundfont/SoundFontZones.h"
#include "converter/dispatch/Session.h"
#include "converter/dispatch/Dispatch.h"

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/SoundFontTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// One line per file: channels, rate, bits, root key, loop start and end
// (inclusive; "-" without a loop), then the frames' values interleaved.
const char* const SampleFileReader = R"py(
import struct, sys, soundfile

def chunks(data, big):
    out, pos = {}, 12
    while pos + 8 <= len(data):
        cid = data[pos:pos + 4]
        size = struct.unpack('>I' if big else '<I', data[pos + 4:pos + 8])[0]
        out.setdefault(cid, pos + 8)
        pos += 8 + size + (size & 1)
    return out

def describe(path):
    data = open(path, 'rb').read()
    frames, rate = soundfile.read(path, dtype='int32', always_2d=True)
    info = soundfile.info(path)
    bits = {'PCM_16': 16, 'PCM_24': 24}[info.subtype]
    values = [int(v) >> (32 - bits) for v in frames.flatten()]
    if data[:4] == b'RIFF':
        at = chunks(data, False)[b'smpl']
        root = struct.unpack_from('<I', data, at + 12)[0]
        loops = struct.unpack_from('<I', data, at + 28)[0]
        loop = '%d %d' % struct.unpack_from('<II', data, at + 44) if loops else '- -'
    else:
        c = chunks(data, True)
        root = data[c[b'INST']]
        mode, begin, end = struct.unpack_from('>hhh', data, c[b'INST'] + 8)
        marks = {}
        count = struct.unpack_from('>H', data, c[b'MARK'])[0]
        pos = c[b'MARK'] + 2
        for _ in range(count):
            ident, position, length = struct.unpack_from('>HIB', data, pos)
            marks[ident] = position
            pos += 7 + length + (1 - length % 2)
        # A marker lies before the frame of its position, so the loop's
        # last frame is the one before its end marker.
        loop = '%d %d' % (marks[begin], marks[end] - 1) if mode else '- -'
    print(info.channels, rate, bits, root, loop, *values)

for path in sys.argv[1:]:
    describe(path)
)py";

// One python run reads the whole list, so the answer has one line per path in the same order. The
// paths are pasted into quoted python text and must hold no quote or backslash.
std::vector<std::string> DescribeFiles(const std::vector<std::string>& paths)
{
    std::string script = "import sys\nsys.argv = ['reader'";
    for (const std::string& path : paths)
        script += ", '" + path + "'";
    script += "]\n" + std::string(SampleFileReader);
    std::vector<std::string> lines;
    std::istringstream out(RunPython(script));
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

// The expected line of a file: a header and the frames (two points lists
// interleave, the first as channel 1).
std::string ExpectedLine(int channels, int rate, int bits, int root, const std::string& loop,
                         const std::vector<int>& first, const std::vector<int>& second = {})
{
    std::ostringstream line;
    line << channels << " " << rate << " " << bits << " " << root << " " << loop;
    // second, where given, must be at least as long as first, whose length steers the loop: {1, 2}
    // and {3, 4} give " 1 3 2 4".
    for (std::size_t i = 0; i < first.size(); ++i) {
        line << " " << first[i];
        if (!second.empty())
            line << " " << second[i];
    }
    return line.str();
}

// Widened to int, the type ExpectedLine takes and one that has room for 24-bit values.
std::vector<int> Points(const SfSample& sample)
{
    return {sample.points.begin(), sample.points.end()};
}

// A ramp with a slope of the caller's choice, so that the frames of one sample do not pass for
// those of another; both loop points are 0. In the tests type 4 marks a left half, 2 a right half
// and 1 a mono sample, and link is the bank index of the other half.
SfSample Shaped(const std::string& name, int n, int step, uint16_t type = 1, uint16_t link = 0)
{
    SfSample sample = SfRamp(name, n, 0, 0);
    for (int i = 0; i < n; ++i)
        sample.points[static_cast<std::size_t>(i)] = static_cast<int16_t>(i * step - 3000);
    sample.type = type;
    sample.link = link;
    return sample;
}

// table has one row per sample of the bank, written or not; items has entries just for the samples
// that can be played.
struct Extraction {
    int result = 0;
    FileTable table;
    SamplerObjectList items;
};

// Writes the bank to disk and extracts from there. The parsed file and layout end with this call;
// tests that need them load the bank again through LoadedSoundFont.
Extraction Extract(const ScratchFolder& folder, const SfFile& bank, FileType type, const std::string& samples = "out")
{
    // Numbered across calls, since a test may extract two banks in one folder.
    static int counter = 0;
    const std::string name = "extract" + std::to_string(++counter) + ".sf2";
    folder.Write(name, BuildSoundFont(bank));
    // The target folder is made up front, also when nothing will be written, which lets a test
    // check that it stayed empty.
    std::filesystem::create_directories(folder.Os(samples));
    Extraction extraction;
    SoundFontFile file;
    SoundFontLayout layout;
    extraction.result = ExtractSoundFontSamples(folder.Path(name), file, layout, PathUtil::AddTrailingSeparator(folder.Path(samples)), type,
                                                extraction.table, extraction.items);
    return extraction;
}

std::string LogText() { return ReadBytes(ToOsPath(SessionLogPath())); }

TEST(SoundFontExtraction, SamplesBecomeNamedFilesWithTheirRows)
{
    SfFile bank;
    SfSample unpitched = SfRamp("Piano", 50, 10, 40);
    // A pitch of 255 is no key of the keyboard; the files are expected to state 60 instead.
    unpitched.pitch = 255;
    // Equal loop points state no loop; the bank extraction writes the sample with a loop over the
    // whole of it, 0 to 59 for 60 points.
    SfSample unlooped = SfRamp("piano", 60, 0, 0);
    // The sampler chunk of a WAV file holds a key and an upward fraction, so -7 cents from key 60
    // comes out as key 59 with 93 cents more; the AIFF file keeps 60.
    unlooped.correction = -7;
    SfSample rom = SfRamp("Rom", 20, 0, 0);
    rom.type = 0x8001;
    // The right half comes first: the file still holds the left one first.
    bank.samples = {unpitched, unlooped, Shaped("Str R", 40, 11, 2, 3), Shaped("Str L", 40, 5, 4, 2), rom,
                    SfRamp("Empty", 0, 0, 0), SfRamp("Solo", 30, 5, 20)};
    for (FileType type : {198, 199}) {
        SCOPED_TRACE(type);
        const ScratchFolder folder;
        const std::string ext = type == 198 ? ".wav" : ".aif";
        // Stands in the way of the name Solo, which pushes the sample to "Solo 1" in the path
        // while its name column stays "Solo".
        folder.Write("out/Solo" + ext, "taken");
        const Extraction x = Extract(folder, bank, type);
        ASSERT_EQ(x.result, 2);
        ASSERT_EQ(x.table.size(), 7u);
        const auto path = [&](const std::string& name) { return N(folder.Path("out/" + name + ext)); };
        // The columns hold the path, the name, the number of the written file and the bank index
        // of a stereo partner. Solo is sample 6 but the fourth file, hence 3; Str names 3, its
        // left half, and the row of that half is blank like those of the ROM and the empty sample.
        const std::vector<std::array<std::string, 4>> rows = {
            {path("Piano"), "Piano", "0", ""}, {path("piano1"), "piano1", "1", ""}, {path("Str"), "Str", "2", "3"},
            {"", "", "", ""}, {"", "", "", ""}, {"", "", "", ""}, {path("Solo 1"), "Solo", "3", ""}};
        for (std::size_t n = 0; n < rows.size(); ++n)
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_EQ(N(x.table[n][c]), rows[n][c]) << "row " << n << " column " << c;
        std::vector<std::string> itemNames;
        for (const auto& item : x.items) {
            EXPECT_EQ(item->FileType, 247);
            itemNames.push_back(N(item->DisplayName));
        }
        // Both halves of the pair are listed as items although they share one file; the ROM sample
        // and the empty one are not.
        EXPECT_EQ(itemNames, (std::vector<std::string>{"Piano", "piano", "Str R", "Str L", "Solo"}));
        EXPECT_EQ(ReadBytes(folder.Os("out/Solo" + ext)), "taken") << "a file there before stays";

        // Rows 3, 4 and 5 are left out here because they have no path.
        const std::vector<std::string> lines =
            DescribeFiles({ToOsPath(x.table[0][0]), ToOsPath(x.table[1][0]), ToOsPath(x.table[2][0]), ToOsPath(x.table[6][0])});
        ASSERT_EQ(lines.size(), 4u);
        // The bank's loop end is the point after the loop, so 10 to 40 is read back as 10 to 39.
        EXPECT_EQ(lines[0], ExpectedLine(1, 44100, 16, 60, "10 39", Points(unpitched)));
        // A negative correction sits below the next key in the sampler chunk.
        EXPECT_EQ(lines[1], ExpectedLine(1, 44100, 16, type == 198 ? 59 : 60, "0 59", Points(unlooped)));
        EXPECT_EQ(lines[2], ExpectedLine(2, 44100, 16, 60, "0 39", Points(bank.samples[3]), Points(bank.samples[2])));
        EXPECT_EQ(lines[3], ExpectedLine(1, 44100, 16, 60, "5 19", Points(bank.samples[6])));
    }
    // The log counts samples from 0, so the ROM sample is number 4 and the empty one 5.
    const std::string log = LogText();
    EXPECT_NE(log.find("SoundFont sample 4 is a ROM sample: not written"), std::string::npos);
    EXPECT_NE(log.find("SoundFont sample 5 is an empty sample: not written"), std::string::npos);
}

TEST(SoundFontExtraction, LowBytesMakeTwentyFourBitFilesOnlyWhenTheyCoverEveryPoint)
{
    SfFile bank;
    SfSample deep = SfRamp("Deep", 31, 3, 20);
    // Low bytes run 1, 10, 19 and on, and wrap past 255: point 29 gets 262 - 256 = 6.
    for (int i = 0; i < 31; ++i)
        deep.lowBytes.push_back(static_cast<uint8_t>(i * 9 + 1));
    bank.samples = {deep, Shaped("Pair L", 8, 3), Shaped("Pair R", 8, -4)};
    bank.sm24 = true;
    std::vector<int> deepFrames, left, right;
    // The low byte is added unsigned, also below a negative point: -1000 * 256 + 1 = -255999 for
    // the first frame.
    for (int i = 0; i < 31; ++i)
        deepFrames.push_back(deep.points[static_cast<std::size_t>(i)] * 256 + deep.lowBytes[static_cast<std::size_t>(i)]);
    // The pair has no low bytes of its own, so BuildSoundFont writes zeros for it and its 24-bit
    // values are the points times 256.
    for (int i = 0; i < 8; ++i) {
        left.push_back(bank.samples[1].points[static_cast<std::size_t>(i)] * 256);
        right.push_back(bank.samples[2].points[static_cast<std::size_t>(i)] * 256);
    }
    for (FileType type : {198, 199}) {
        SCOPED_TRACE(type);
        const ScratchFolder folder;
        const Extraction x = Extract(folder, bank, type);
        ASSERT_EQ(x.result, 2);
        // Row 1 is the pair's one file: its halves have no links and are matched by the L and R at
        // the end of their names.
        const std::vector<std::string> lines = DescribeFiles({ToOsPath(x.table[0][0]), ToOsPath(x.table[1][0])});
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], ExpectedLine(1, 44100, 24, 60, "3 19", deepFrames));
        EXPECT_EQ(lines[1], ExpectedLine(2, 44100, 24, 60, "0 7", left, right));
    }
    // A chunk that stops short of the last points is not used at all.
    bank.sm24Shortfall = 47;
    // 47 missing low bytes reach past the 46 zeros behind the last sample and take the last point
    // of Pair R. One uncovered point makes the whole bank 16-bit, Deep included, although its own
    // low bytes are there.
    const ScratchFolder folder;
    const Extraction x = Extract(folder, bank, 198);
    ASSERT_EQ(x.result, 2);
    const std::vector<std::string> lines = DescribeFiles({ToOsPath(x.table[0][0])});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], ExpectedLine(1, 44100, 16, 60, "3 19", Points(deep)));
    EXPECT_NE(LogText().find("the samples stay 16-bit"), std::string::npos);
}

TEST(SoundFontExtraction, AFailedWriteOrNothingToWriteEndsTheExtraction)
{
    SfFile bank;
    // Order matters: First shows that files written before the failure stay, Never that the
    // samples after it are not written.
    bank.samples = {SfRamp("First", 20, 0, 0), SfRamp("Blocked", 20, 0, 0), SfRamp("Never", 20, 0, 0)};
    const ScratchFolder folder;
    // The writer's temporary file cannot be made where a folder stands.
    std::filesystem::create_directories(folder.Os("out/Blocked.wav.part"));
    const Extraction x = Extract(folder, bank, 198);
    EXPECT_EQ(x.result, 1);
    EXPECT_TRUE(std::filesystem::exists(folder.Os("out/First.wav")));
    EXPECT_FALSE(std::filesystem::exists(folder.Os("out/Never.wav")));

    // An end position past the sample data makes the one sample unplayable. With nothing to write
    // the extraction reports 1, the same as after a failed write.
    SfFile unplayable;
    SfSample outside = SfRamp("Outside", 20, 0, 0);
    outside.end = 1000000;
    unplayable.samples = {outside};
    EXPECT_EQ(Extract(folder, unplayable, 198, "other").result, 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Os("other")));
}

TEST(SoundFontExtraction, RatesAndLoopPointsAreHeldToWhatTheModulePlays)
{
    struct Case {
        const char* name;
        uint32_t rate;
        // Absolute positions in the sample data, put straight into the header in place of 3 and 20
        // from the sample's start.
        std::optional<uint32_t> startLoop, endLoop;
        // In the written file and the zone's sample header.
        int expectedRate;
        const char* expectedLoop;
    };
    // Rates are held to 1000 to 384000 Hz; 384001 and 999 lie just outside. In the last case
    // position 0 lies before the sample, which starts at 9 * (30 + 46) = 684, and the file gets a
    // loop over the whole sample.
    const Case cases[] = {
        {"rate 0xFFFFFFFF", 0xFFFFFFFFu, {}, {}, 384000, "3 19"},
        {"rate 2^31", 0x80000000u, {}, {}, 384000, "3 19"},
        {"rate 384001", 384001, {}, {}, 384000, "3 19"},
        {"rate 384000", 384000, {}, {}, 384000, "3 19"},
        {"rate 96000", 96000, {}, {}, 96000, "3 19"},
        {"rate 999", 999, {}, {}, 1000, "3 19"},
        {"rate 1", 1, {}, {}, 1000, "3 19"},
        {"rate 0, unset", 0, {}, {}, 44100, "3 19"},
        // Loop points at the far end of their range: the last frame.
        {"loop at 0xFFFFFFFF", 44100, 0xFFFFFFFFu, 0xFFFFFFFFu, 44100, "29 29"},
        {"loop from 0", 44100, 0u, 0u, 44100, "0 29"},
    };
    SfFile bank;
    for (const Case& c : cases) {
        SfSample sample = SfRamp(c.name, 30, 3, 20);
        sample.rate = c.rate;
        sample.startLoop = c.startLoop;
        sample.endLoop = c.endLoop;
        bank.samples.push_back(sample);
    }
    for (FileType type : {198, 199}) {
        SCOPED_TRACE(type);
        const ScratchFolder folder;
        const Extraction x = Extract(folder, bank, type);
        ASSERT_EQ(x.result, 2);
        std::vector<std::string> paths;
        // One row per case in bank order, so line n of the reader belongs to case n.
        for (const FileTableRow& row : x.table)
            paths.push_back(ToOsPath(row[0]));
        const std::vector<std::string> lines = DescribeFiles(paths);
        ASSERT_EQ(lines.size(), std::size(cases));
        // The same bank is parsed a second time, since the zone headers are read from the parsed
        // structure and not from the sample files.
        const LoadedSoundFont font(folder, bank);
        for (std::size_t n = 0; n < std::size(cases); ++n) {
            const Case& c = cases[n];
            EXPECT_EQ(lines[n], ExpectedLine(1, c.expectedRate, 16, 60, c.expectedLoop, Points(bank.samples[n])))
                << c.name;
            CWAVFileInfo header;
            ReadSoundFontSampleHeader(header, font.file.structure, font.layout, static_cast<int>(n));
            // A rate of 0 stays 0 in the zone's header, though the file states 44100 for it.
            EXPECT_EQ(header.sampleRate, c.rate == 0 ? 0 : c.expectedRate) << c.name;
        }
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("SoundFont sample 0 states a rate of 4294967295 Hz: written at 384000 Hz"), std::string::npos);
    EXPECT_NE(log.find("SoundFont sample 6 states a rate of 1 Hz: written at 1000 Hz"), std::string::npos);
    // Sample 4 states 96000 Hz, inside the limits, and so must leave no line.
    EXPECT_EQ(log.find("SoundFont sample 4 states"), std::string::npos);
}

TEST(SoundFontExtraction, AStereoPairSoundsOnceThroughTheZoneOfItsFirstChannel)
{
    // An instrument plays a linked left and right sample over one range,
    // each panned to its side, as banks hold stereo samples; in either
    // order of the samples in the bank.
    for (const bool rightFirst : {false, true}) {
        SCOPED_TRACE(rightFirst);
        // The pan of both zones turns with the order of the samples, so the left half sits at -500
        // and the right one at 500 in both runs.
        SfFile bank = SingleZoneSoundFont({}, {{GenPan, static_cast<int16_t>(rightFirst ? 500 : -500)}}, {}, {});
        bank.instruments[0].zones.push_back({{{GenPan, static_cast<int16_t>(rightFirst ? -500 : 500)},
                                              {GenSampleID, 1}}});
        bank.samples = {Shaped("Str L", 40, 5, 4, 1), Shaped("Str R", 40, 11, 2, 0)};
        if (rightFirst)
            bank.samples = {Shaped("Str R", 40, 11, 2, 1), Shaped("Str L", 40, 5, 4, 0)};
        const ScratchFolder folder;
        const Extraction x = Extract(folder, bank, 198);
        ASSERT_EQ(x.result, 2);
        ASSERT_EQ(x.table.size(), 2u);
        // The shared file stands in row 0 whichever half comes first, and row 1 stays empty.
        EXPECT_EQ(N(x.table[0][0]), N(folder.Path("out/Str.wav")));
        EXPECT_EQ(x.table[1], FileTableRow{});

        const LoadedSoundFont font(folder, bank);
        ASSERT_TRUE(font.located);
        SoundFontPresetWalker walker(font.file, font.layout);
        CVantrel writer;
        std::vector<ZoneRectangle> rectangles;
        std::vector<std::unique_ptr<CVantrelStruct>> zones;
        std::vector<int> added;
        // The walker calls back once per layer here, with the key and velocity range of the zone.
        // MapSoundFontZone runs inside the call, while the grid handed over is the current one,
        // and takes the sample file from the table of the extraction.
        walker.Walk(0, [&](const ZoneLayerGrid& grid, int layer, int lowKey, int highKey, int lowVelocity,
                           int highVelocity) {
            rectangles.push_back({layer, lowKey, highKey, lowVelocity, highVelocity});
            zones.push_back(std::make_unique<CVantrelStruct>());
            EXPECT_EQ(MapSoundFontZone(*zones.back(), font.file.structure, font.layout, grid, x.table, layer, lowKey,
                                       highKey, lowVelocity, highVelocity),
                      2);
            added.push_back(writer.AddSample(*zones.back()));
        });
        // Both layers cover the full range, so without the blank row the stereo file would sound
        // twice.
        ASSERT_EQ(rectangles, (std::vector<ZoneRectangle>{{0, 0, 127, 0, 127}, {1, 0, 127, 0, 127}}));
        // The first channel's zone carries the stereo file, unpanned.
        const CVantrelStruct& first = *zones[0];
        EXPECT_EQ(first.samplePath, x.table[0][0]);
        EXPECT_EQ(first.sample.name, u"Str");
        EXPECT_EQ(first.sample.channels, 2);
        EXPECT_EQ(first.sample.sampleIndex, 0);
        // The pan of 500 to one side must not reach the zone, since the file already has both
        // channels.
        EXPECT_EQ(first.zonePan, 0);
        // The second channel's row is empty: no file, no name, index 0, and
        // the writer adds nothing for it.
        const CVantrelStruct& second = *zones[1];
        EXPECT_TRUE(second.samplePath.empty());
        EXPECT_TRUE(second.sample.name.empty());
        EXPECT_EQ(second.sample.sampleIndex, 0);
        // AddSample answers 2 for the zone it takes and 1 for the one without a file.
        EXPECT_EQ(added, (std::vector<int>{2, 1}));
    }
}

// Two samples under one instrument split at middle C; presets over it, one
// name twice, and one preset of a global zone alone.
SfFile SplitSoundFont()
{
    SfFile file;
    file.samples = {SfRamp("Low", 80, 10, 70), Shaped("High", 50, 13)};
    // Keys 0 to 59 play Low and 60 to 127 High, with no gap or overlap.
    file.instruments = {
        {"Split", {{{SfRange(GenKeyRange, 0, 59), {GenSampleID, 0}}}, {{SfRange(GenKeyRange, 60, 127), {GenSampleID, 1}}}}, 0, 0, {}}};
    // The numbers after the zones are bank and program. The second Alpha makes two presets want
    // one file name, and Silent, whose zone names no instrument, is expected to give no patch.
    file.presets = {{"Alpha", {{{{GenInstrument, 0}}}}, 0, 0, {}},
                    {"Beta", {{{SfRange(GenKeyRange, 60, 72), {GenInstrument, 0}}}}, 0, 1, {}},
                    {"Alpha", {{{{GenInstrument, 0}}}}, 0, 2, {}},
                    {"Silent", {{{{GenPan, 100}}}}, 0, 3, {}}};
    return file;
}

// A sample named nothing, or a name that is no file name of its own, is
// written under the name that stands for such names, a visible file, not
// one that is all extension; a name with leading dots has them made "_".
TEST(SoundFontExtraction, SamplesWithoutAFileNameOfTheirOwnBecomeVisibleFiles)
{
    SfFile bank;
    bank.samples = {SfRamp("", 30, 5, 20), SfRamp("..", 30, 5, 20), SfRamp("...", 30, 5, 20),
                    SfRamp(".hidden", 30, 5, 20)};
    for (FileType type : {198, 199}) {
        SCOPED_TRACE(type);
        const ScratchFolder folder;
        const std::string ext = type == 198 ? ".wav" : ".aif";
        const Extraction x = Extract(folder, bank, type);
        ASSERT_EQ(x.result, 2);
        EXPECT_EQ(N(x.table[0][0]), N(folder.Path("out/_" + ext)));
        // The empty name has taken "_" already, so the sample named ".." gets the number; "..."
        // keeps its length and becomes "___".
        EXPECT_EQ(N(x.table[1][0]), N(folder.Path("out/_ 1" + ext)));
        EXPECT_EQ(N(x.table[2][0]), N(folder.Path("out/___" + ext)));
        EXPECT_EQ(N(x.table[3][0]), N(folder.Path("out/_hidden" + ext)));
        // Looks over the whole folder, so a stray file outside the table is caught as well.
        for (const auto& entry : std::filesystem::directory_iterator(folder.Os("out")))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

TEST(SoundFontExtraction, BadLinksAndUnequalHalvesStayMono)
{
    SfFile bank;
    // A link past the list, a link to a sample of another length, and a
    // name pair of unequal lengths.
    bank.samples = {Shaped("Far L", 20, 3, 4, 40), Shaped("Near R", 20, 5, 2, 3), Shaped("Pad L", 20, 7),
                    Shaped("Near L", 25, 9, 4, 1), Shaped("Pad R", 21, 11)};
    const ScratchFolder folder;
    const Extraction x = Extract(folder, bank, 198);
    ASSERT_EQ(x.result, 2);
    std::vector<std::string> paths;
    for (std::size_t n = 0; n < x.table.size(); ++n) {
        // Each sample has a file number of its own and no partner: Near R links to Near L, but 20
        // points against 25 make no pair, and Pad L and Pad R differ by one point, 20 against 21.
        EXPECT_EQ(N(x.table[n][2]), std::to_string(n));
        EXPECT_TRUE(x.table[n][3].empty()) << n;
        paths.push_back(ToOsPath(x.table[n][0]));
    }
    const std::vector<std::string> lines = DescribeFiles(paths);
    ASSERT_EQ(lines.size(), bank.samples.size());
    for (std::size_t n = 0; n < lines.size(); ++n)
        EXPECT_EQ(lines[n], ExpectedLine(1, 44100, 16, 60, "0 " + std::to_string(bank.samples[n].points.size() - 1),
                                         Points(bank.samples[n])));
}

// A conversion driven directly, with the caller's progress entries: the
// user cancels at a chosen progress report.
class SoundFontCancelDialogs : public ConverterDialogs {
public:
    // Keeps what was asked as "caption: text" and gives the answer set by the test without opening
    // a window.
    bool AskYesNo(void*, std::u16string_view text, std::u16string_view caption) override
    {
        asked.push_back(N(caption) + ": " + N(text));
        return answer;
    }
    std::u16string ChooseFolder(void*, std::u16string_view) override { return {}; }

    bool answer = true;
    std::vector<std::string> asked;
};

struct SoundFontProgressSeen {
    int calls = 0;
    // Compared with the count after it is raised, so 1 means the first report; -1 is not reached.
    int cancelAt = -1;
    std::vector<std::string> texts;
};

// Copies the text, since the entries belong to the caller and are freed after the conversion. A
// cancel is asked for by a flag in entry 0, not by the return value, which stays 0.
int SoundFontSeeProgress(ProgressEntry* entries, int32_t, int32_t, void* context)
{
    auto& seen = *static_cast<SoundFontProgressSeen*>(context);
    seen.texts.push_back(N(entries[0].text));
    if (++seen.calls == seen.cancelAt)
        entries[0].cancelRequested = 1;
    return 0;
}

TEST(SoundFontDriver, ACancelKeepsAndReportsWhatWasWrittenAndNoGoesOn)
{
    const ScratchFolder folder;
    folder.Write(" Split .sf2", BuildSoundFont(SplitSoundFont()));
    SoundFontCancelDialogs dialogs;
    // The dialogs are set for the whole program, not for one conversion, and this object lives on
    // the stack; the call at the end of the test takes the pointer back.
    SetConverterDialogs(&dialogs);
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        dialogs.answer = yes;
        dialogs.asked.clear();
        CSamplerObject request;
        request.SetPathAndName(u"Split", folder.Path(" Split .sf2"));
        request.FileType = 206;
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        SoundFontProgressSeen seen;
        // Reading, extracting, after the samples, the first preset and after
        // it: the second preset's report is the sixth.
        seen.cancelAt = 6;
        ProgressSink sink{1, entries, SoundFontSeeProgress, &seen, 256};
        ConversionOptions options{};
        options.words[2] = 1;
        int32_t targetKind = 271, position = 0;
        SamplerObjectList written;
        // The call holds pointers to the locals above, which have to outlive ConvertSoundFont. One
        // folder per answer keeps the file checks of the second run clear of the first run's
        // output.
        TranslationCall call;
        call.request = &request;
        call.sourcePath = folder.Path(" Split .sf2");
        call.fileType = 206;
        call.position = &position;
        call.programFolder = folder.Path(yes ? "yes" : "no");
        call.sampleFolder = folder.Path(yes ? "yes" : "no");
        call.targetKind = &targetKind;
        call.options = &options;
        call.sink = &sink;
        call.written = &written;
        const int result = ConvertSoundFont(call);
        FreeProgressEntries(entries, 1);

        // Yes ends the conversion with 1; No lets it run to its normal 2, and the one entry in
        // asked shows that the question is not put again.
        EXPECT_EQ(result, yes ? 1 : 2);
        EXPECT_EQ(dialogs.asked, std::vector<std::string>{"Vantrel Conversion Cancel: Do you want to cancel this operation?"});
        EXPECT_EQ(seen.texts[0], "Converting \"Split\"; reading SoundFont file...");
        EXPECT_EQ(seen.texts[1], "Converting \"Split\"; extracting samples from source...");
        // Index 2 is the report after the samples; the first preset follows at 3.
        EXPECT_EQ(seen.texts[3], "Converting \"Split\"; parsing \"Alpha\"...");
        // Word 2: the patch files go into a folder named after the program.
        const std::string programs = folder.Os(std::string(yes ? "yes" : "no") + "/Split/");
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(N(written[0]->SourcePath), N(FromOsPath(programs + "Alpha.vqi")));
        EXPECT_TRUE(std::filesystem::exists(programs + "Alpha.vqi"));
        // The cancel arrives at Beta's report, before its patch is written, so the file exists
        // just in the run that went on.
        EXPECT_EQ(std::filesystem::exists(programs + "Beta.vqi"), !yes);
        EXPECT_TRUE(std::filesystem::exists(folder.Os(std::string(yes ? "yes" : "no") + "/Split/Low.wav")));
        // Yes: one patch and two samples make 3. No: Alpha, Beta and the second Alpha with two
        // samples make 5; Silent adds none.
        EXPECT_EQ(written.size(), yes ? 3u : 5u) << "the patch files written, then the sample items";
    }
    SetConverterDialogs(nullptr);
}

// What the caller was handed: each item's path, kind and locators.
struct SoundFontHanded {
    std::vector<std::string> paths;
    std::vector<int32_t> kinds;
    // In the order P, V, L, S; Convert takes them back in the same order, so a handed item can be
    // asked for again.
    std::vector<std::array<int32_t, 4>> locators;
    std::vector<std::string> names;
};

// Turns the items into values of its own, so the checks can run after the conversion has ended. A
// missing display name is kept as an empty text.
int SoundFontSeeItems(const SamplerObject* items, int32_t count, void* context)
{
    auto& handed = *static_cast<SoundFontHanded*>(context);
    for (int i = 0; i < count; ++i) {
        handed.paths.push_back(N(items[i].SourcePath));
        handed.kinds.push_back(items[i].FileType);
        handed.locators.push_back({items[i].LocatorP, items[i].LocatorV, items[i].LocatorL, items[i].LocatorS});
        handed.names.push_back(items[i].DisplayName ? N(items[i].DisplayName) : "");
    }
    return 0;
}

class SoundFontConversion : public ::testing::Test {
protected:
    // The dispatcher reaches a converter through the driver set for its kind: 206 for a whole
    // bank, 247 for one sample.
    void SetUp() override
    {
        SetTranslationDriver(206, ConvertSoundFont);
        SetTranslationDriver(247, ConvertSoundFontSample);
    }

    int Convert(const std::string& source, FileType type, const std::string& display, const std::string& programs,
                const std::string& samples, std::array<int32_t, 4> locators = {})
    {
        // The request holds bare pointers, so the texts live in members that last through the
        // call.
        sourceText = U(source);
        displayText = U(display);
        programText = U(programs);
        sampleText = U(samples);
        SamplerObject request{};
        request.SourcePath = sourceText.data();
        request.DisplayName = displayText.data();
        request.DestProgramPath = programText.data();
        // An empty text stands for a request without a sample folder, which is a null pointer and
        // not an empty path.
        request.DestSamplePath = samples.empty() ? nullptr : sampleText.data();
        request.FileType = type;
        request.LocatorP = locators[0];
        request.LocatorV = locators[1];
        request.LocatorL = locators[2];
        request.LocatorS = locators[3];
        request.Translate = 1;
        // Cleared for each call; a test that needs an item of an earlier conversion has to copy it
        // out first.
        handed = {};
        return GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, SoundFontSeeItems, &handed);
    }

    ScratchFolder scratch;
    ConversionOptions options{};
    SoundFontHanded handed;
    std::u16string sourceText, displayText, programText, sampleText;
};

TEST_F(SoundFontConversion, ABankBecomesOneInstrumentPerPresetBesideItsSamples)
{
    scratch.Write("Split.sf2", BuildSoundFont(SplitSoundFont()));
    // No sample folder is given here, so the samples are expected in a second Split folder below
    // the patches' own.
    ASSERT_EQ(Convert(scratch.Os("Split.sf2"), 206, "Split.sf2", scratch.Os("out"), ""), 2);
    ASSERT_EQ(handed.paths.size(), 5u);
    // The second Alpha must not overwrite the first and is written as "Alpha 1".
    EXPECT_EQ(std::vector<std::string>(handed.paths.begin(), handed.paths.begin() + 3),
              (std::vector<std::string>{scratch.Os("out/Split/Alpha.vqi"), scratch.Os("out/Split/Beta.vqi"),
                                        scratch.Os("out/Split/Alpha 1.vqi")}));
    EXPECT_EQ(handed.kinds, (std::vector<int32_t>{271, 271, 271, 247, 247}));
    EXPECT_EQ(handed.names[3], "Low");
    EXPECT_TRUE(std::filesystem::exists(scratch.Os("out/Split/Split/Low.wav")));
    EXPECT_TRUE(std::filesystem::exists(scratch.Os("out/Split/Split/High.wav")));
    const std::array<int32_t, 4> highItem = handed.locators[4];

    // One preset, named by its header record's file offset.
    const int32_t beta = handed.locators[3][0] + 20 + 38;
    // The records of the builder's "phdr" chunk start 20 bytes into the "pdta" list: 8 for the
    // list's head, 4 for its type and 8 for the chunk's head. Beta is the second record, 38 bytes
    // further on.
    ASSERT_EQ(Convert(scratch.Os("Split.sf2"), 243, "Beta", scratch.Os("one"), "", {0, 0, beta, 0}), 2);
    EXPECT_EQ(handed.paths[0], scratch.Os("one/Beta/Beta.vqi"));
    EXPECT_EQ(std::count(handed.kinds.begin(), handed.kinds.end(), 271), 1);
    // Two bytes on, the offset points into the middle of a record; it is refused and not rounded
    // to the nearest preset.
    EXPECT_EQ(Convert(scratch.Os("Split.sf2"), 243, "Beta", scratch.Os("bad"), "", {0, 0, beta + 2, 0}), 1);
    EXPECT_NE(LogText().find("the preset item names no preset of the file"), std::string::npos);

    // One sample item, its frames as they are in the bank, in the sample
    // folder the dispatcher composed (the request's, with the item's folder
    // in it), and in translate mode an instrument of it in the request's
    // program folder, reported first.
    ASSERT_EQ(Convert(scratch.Os("Split.sf2"), 247, "High", scratch.Os("p"), scratch.Os("single"), highItem), 2);
    ASSERT_EQ(handed.paths,
              (std::vector<std::string>{scratch.Os("p/High.vqi"), scratch.Os("single/High/High.wav")}));
    // The written sample is reported as the file kind 198 here, not as the bank item kind 247 it
    // was asked for with.
    EXPECT_EQ(handed.kinds, (std::vector<int32_t>{271, 198}));
    const std::vector<std::string> lines = DescribeFiles({scratch.Os("single/High/High.wav")});
    ASSERT_EQ(lines.size(), 1u);
    // High has equal loop points. Converted alone it gets no loop, unlike in the extraction tests,
    // where such samples loop from end to end.
    EXPECT_EQ(lines[0], ExpectedLine(1, 44100, 16, 60, "- -", Points(SplitSoundFont().samples[1])));
    EXPECT_NE(ReadBytes(scratch.Os("p/High.vqi")).size(), 0u);
    // Asked for AIFF samples, the item writes the same frames as an AIFF file.
    options.words[17] = 1;
    ASSERT_EQ(Convert(scratch.Os("Split.sf2"), 247, "High", scratch.Os("p"), scratch.Os("aiff"), highItem), 2);
    // options belongs to the fixture and would otherwise turn the conversions below into AIFF too.
    options.words[17] = 0;
    EXPECT_EQ(handed.kinds, (std::vector<int32_t>{271, 199}));
    // The length is checked as well, since two empty files would also be equal.
    EXPECT_EQ(RunPython("import soundfile as sf, numpy as np\n"
                        "a = sf.read(r'" + scratch.Os("aiff/High/High.aif") + "', dtype='int16')[0]\n"
                        "w = sf.read(r'" + scratch.Os("single/High/High.wav") +
                        "', dtype='int16')[0]\nprint(len(a) > 0 and np.array_equal(a, w))\n"),
              "True\n");
    std::array<int32_t, 4> moved = highItem;
    // Just LocatorS is off, by two bytes; the item must be refused and leave no sample file.
    moved[3] += 2;
    EXPECT_EQ(Convert(scratch.Os("Split.sf2"), 247, "High", scratch.Os("p"), scratch.Os("bad247"), moved), 1);
    EXPECT_FALSE(std::filesystem::exists(scratch.Os("bad247/High/High.wav")));
    EXPECT_NE(LogText().find("the sample item names no playable sample of the file"), std::string::npos);

    // An item named nothing writes a visible file.
    ASSERT_EQ(Convert(scratch.Os("Split.sf2"), 247, "", scratch.Os("p"), scratch.Os("unnamed"), highItem), 2);
    EXPECT_TRUE(std::filesystem::exists(scratch.Os("unnamed/_.wav")));
    EXPECT_FALSE(std::filesystem::exists(scratch.Os("unnamed/.wav")));
}

} // namespace

namespace {

// One Debian bank and a sample form.
struct DebianBankCase {
    const char* name;
    const char* bank;
    bool aiff;
};

// The Debian banks through the built library, as the module calls it.
class DebianSoundFonts : public ConverterLibraryFixture<::testing::TestWithParam<DebianBankCase>> {
protected:
    // Converts the bank into the folder; the handed items.
    SoundFontHanded Convert(const std::string& bank, const std::string& folder, bool aiff)
    {
        std::u16string source = U(bank), display = U("bank"), programs = U(folder);
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DisplayName = display.data();
        request.DestProgramPath = programs.data();
        request.FileType = 206;
        request.Translate = 1;
        ConversionOptions options{};
        options.words[14] = 1;
        options.words[17] = aiff ? 1 : 0;
        SoundFontHanded handed;
        // entry takes the arguments GetSamplerObject takes above, so the same callback collects
        // the items. A failed conversion is reported here, and the items handed so far still go
        // back to the test.
        EXPECT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, SoundFontSeeItems, &handed), 2) << bank;
        return handed;
    }

    ScratchFolder scratch;
};

// Checks one converted bank: every patch inflates and passes xmllint; its
// zones equal the zone oracle's for its preset (keys, velocities from 1,
// total pitch within 0.01 cent, loop, the file's rate; a zone whose scale
// tuning is neither a semitone a key nor 0 as one zone per key, each at the
// pitch the scale gives the key, and one whose envelope times follow the
// key as one zone per key at its own pitch), a stereo file's
// zone standing for the zones of both halves; every file's frames equal
// the bank's sample data, a pair's left half first. Prints the problems
// and a closing count.
const char* const ConvertedBankChecker = "import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
    R"py(
import contextlib, hashlib, io, math, os, struct, subprocess, sys, tempfile, zlib
import xml.etree.ElementTree as ET
import numpy, soundfile
from stored_paths import sample_path

bank, form, manifest = sys.argv[1:4]
patches = [line for line in open(manifest, encoding='utf-8').read().split('\n') if line]
out = io.StringIO()
sys.argv = ['oracle', bank]
with contextlib.redirect_stdout(out):
    exec(ORACLE)
oracle = {}
for line in out.getvalue().splitlines():
    f = line.split()
    if f[0] != 'zone':
        continue
    keys, vels = [int(x) for x in f[2].split('-')], [int(x) for x in f[3].split('-')]
    root, tune, scale, bykey = int(f[5]), int(f[7]), int(f[15]), int(f[17])
    zone = {'keys': tuple(keys), 'vels': (max(vels[0], 1), vels[1]), 'pitch': root * 100 - tune, 'loop': f[9],
            'rate': int(f[11]), 'sample': int(f[13])}
    # The module's zones follow the keys a semitone apart or not at all: a
    # zone of another scale but 0 comes as one zone per key q, sounding
    # (q - root) x scale cents from the root's pitch, so that its pitch (the
    # key, in cents, that sounds the sample as recorded) is q x 100 less that
    # less the zone's tuning. A zone whose envelope times follow the key
    # comes as one zone per key too, at its own pitch.
    if scale in (0, 100) and not bykey:
        oracle.setdefault(int(f[1]), []).append(zone)
    elif scale in (0, 100):
        for q in range(keys[0], keys[1] + 1):
            oracle.setdefault(int(f[1]), []).append(dict(zone, keys=(q, q)))
    else:
        for q in range(keys[0], keys[1] + 1):
            oracle.setdefault(int(f[1]), []).append(dict(zone, keys=(q, q), pitch=q * 100 - (q - root) * scale - tune))

data = open(bank, 'rb').read()
def find(cid):
    return data.find(cid)
smpl = find(b'smpl')
points = numpy.frombuffer(data, '<i2', struct.unpack_from('<I', data, smpl + 4)[0] // 2, smpl + 8)
shdr = find(b'shdr')
records = [struct.unpack_from('<20sIIIIIBbHH', data, shdr + 8 + 46 * k)
           for k in range(struct.unpack_from('<I', data, shdr + 4)[0] // 46 - 1)]
sample_hash = {}
def sample_digest(s):
    if s not in sample_hash:
        sample_hash[s] = hashlib.md5(points[records[s][1]:records[s][2]].tobytes()).digest()
    return sample_hash[s]
def is_left(s):
    name = records[s][0].split(b'\0')[0].rstrip()
    return records[s][9] == 4 or (records[s][9] != 2 and name[-2:] in (b' L', b'-L'))
file_info = {}
def describe(path):
    if path not in file_info:
        frames, rate = soundfile.read(path, dtype='int16', always_2d=True)
        file_info[path] = (rate, [hashlib.md5(numpy.ascontiguousarray(frames[:, c]).tobytes()).digest()
                                  for c in range(frames.shape[1])])
    return file_info[path]

problems, zones_seen = [], 0
def problem(text):
    if len(problems) < 20:
        print(text)
    problems.append(text)

order = sorted(oracle)
if len(order) != len(patches):
    problem('%d patches for %d presets with zones' % (len(patches), len(order)))
# The texts are only for xmllint; the folder goes when the check ends.
work_folder = tempfile.TemporaryDirectory()
work = work_folder.name
texts = []
for preset, patch in zip(order, patches):
    text = zlib.decompress(open(patch, 'rb').read()[170:])
    texts.append(os.path.join(work, '%d.xml' % len(texts)))
    open(texts[-1], 'wb').write(text)
    root = ET.fromstring(text)
    group_tune = {g.get('index'): 1200 * math.log2(float(g.find("Parameters/V[@name='tune']").get('value')))
                  for g in root.iter('V2_Group')}
    expected = list(oracle[preset])
    for zone in root.iter('V2_Zone'):
        zones_seen += 1
        v = {e.get('name'): e.get('value') for e in zone.find('Parameters')}
        loop = zone.find('Loops/Loop')
        loop_text = '-'
        if loop is not None:
            lv = {e.get('name'): int(e.get('value')) for e in loop if e.get('name') in ('loopStart', 'loopLength')}
            # The bank's loop, from start loop up to end loop, with either
            # kind of sample file.
            loop_text = '%d+%d' % (lv['loopStart'], lv['loopLength'])
        pitch = int(v['rootKey']) * 100 - 1200 * math.log2(float(v['zoneTune'])) - group_tune[zone.get('groupIdx')]
        path = sample_path(os.path.dirname(patch), zone.find("Sample/V[@name='file_ex2']").get('value'))
        if not os.path.exists(path):
            problem('%s: no file %s' % (patch, path))
            continue
        rate, channels = describe(path)
        keys = (int(v['lowKey']), int(v['highKey']))
        vels = (int(v['lowVelocity']), int(v['highVelocity']))
        match = [z for z in expected if z['keys'] == keys and z['vels'] == vels and z['loop'] == loop_text and
                 abs(z['pitch'] - pitch) < 0.01 and z['rate'] == rate and sample_digest(z['sample']) in channels]
        if not match:
            problem('%s: zone %s %s pitch %.3f loop %s rate %d matches no zone of preset %d' % (
                patch, keys, vels, pitch, loop_text, rate, preset))
            continue
        z = match[0]
        expected.remove(z)
        if len(channels) == 2:
            partner = [y for y in expected if y['keys'] == keys and y['vels'] == vels and
                       sample_digest(y['sample']) in channels and y['sample'] != z['sample']]
            if not partner:
                problem('%s: stereo zone %s %s without its other half' % (patch, keys, vels))
                continue
            expected.remove(partner[0])
            left = z['sample'] if is_left(z['sample']) else partner[0]['sample']
            if channels[0] != sample_digest(left):
                problem('%s: the left half of %s is not channel 1' % (patch, path))
        elif channels[0] != sample_digest(z['sample']):
            problem('%s: frames of %s differ' % (patch, path))
    for z in expected:
        problem('%s: zone %s of preset %d missing' % (patch, z, preset))
lint = subprocess.run(['xmllint', '--noout'] + texts, capture_output=True, text=True)
if lint.returncode != 0 or lint.stderr:
    problem('xmllint: ' + lint.stderr[:500])
print('checked %d patches, %d zones, %d sample files, %d problems' % (
    len(texts), zones_seen, len(file_info), len(problems)))
)py";

TEST_P(DebianSoundFonts, ConvertWithEveryZoneAndSampleAsTheBankHasThem)
{
    const auto [name, bank, aiff] = GetParam();
    ASSERT_TRUE(std::filesystem::exists(bank)) << "scripts/setup installs it";
    const SoundFontHanded handed = Convert(bank, scratch.Os("out"), aiff);
    std::string manifest;
    int samples = 0;
    for (std::size_t i = 0; i < handed.paths.size(); ++i) {
        // The checker pairs the lines of the manifest with the presets that have zones, sorted by
        // number, so the patches must keep the order in which they were handed over.
        if (handed.kinds[i] == 271)
            manifest += handed.paths[i] + "\n";
        samples += handed.kinds[i] == 247 ? 1 : 0;
    }
    scratch.Write("manifest.txt", manifest);
    // A floor for the count, so that a conversion that wrote next to nothing is not passed by a
    // short report.
    EXPECT_GT(samples, 500);
    // The oracle goes in as a raw python string that the checker runs on the same bank. Each zone
    // of a patch must match one oracle zone, which is then struck off, so doubled and missing
    // zones both show. With root 60, scale 50 and no tuning, key 62 sounds 100 cents above the
    // root, and its zone is expected at pitch 62 * 100 - 100 = 6100.
    const std::string report =
        RunPython("import sys\nORACLE = r'''" + std::string(SoundFontZoneOracle) + "'''\nsys.argv = ['check', '" +
                  bank + "', '" + (aiff ? "aif" : "wav") + "', '" + scratch.Os("manifest.txt") + "']\n" +
                  ConvertedBankChecker);
    // The comma and space belong to the search: without them "10 problems" would pass too.
    EXPECT_NE(report.find(", 0 problems"), std::string::npos) << report;
    // rfind gives npos when python printed no closing line; the min turns that into the end of the
    // text, where substr yields an empty string instead of throwing.
    std::cout << name << ": " << report.substr(std::min(report.rfind("checked"), report.size()));
}

// Each bank runs once with WAV and once with AIFF samples. The case names become part of the test
// names, where googletest takes letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Banks, DebianSoundFonts,
                         ::testing::Values(DebianBankCase{"TimGM6mbWav", "/usr/share/sounds/sf2/TimGM6mb.sf2", false},
                                           DebianBankCase{"TimGM6mbAiff", "/usr/share/sounds/sf2/TimGM6mb.sf2", true},
                                           DebianBankCase{"FluidR3Wav", "/usr/share/sounds/sf2/FluidR3_GM.sf2", false},
                                           DebianBankCase{"FluidR3Aiff", "/usr/share/sounds/sf2/FluidR3_GM.sf2", true}),
                         [](const ::testing::TestParamInfo<DebianBankCase>& info) { return std::string(info.param.name); });

} // namespace
