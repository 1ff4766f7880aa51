/*
 * Holds a reader of sampler instrument files against independent references. Well-formed files,
 * written by a helper in format versions 2 and 3, are read for names, key ranges, dimensions and
 * sample positions, and the results are compared with the flattened text of an external dump tool.
 * A second group damages the bytes of such a file, one case at a time, and expects bounded results
 * and a log line. The read calls fill one info object first; the pool cursor, the instrument and
 * region positions and the release offsets are then drawn from it.
 */
#include "converter/files/ChunkFinder.h"
#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/readers/giga/GigaFile.h"

#include "tests/converter/GigaTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The returned matches hold iterators into text, so text must outlive them: Dump keeps it in a
// local for the whole function. The pattern may be a temporary, since matches do not refer to it.
std::vector<std::smatch> Matches(const std::string& text, const std::regex& pattern)
{
    return {std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()};
}

// What the Debian dump tool shows of a file, flattened in file order.
struct Dumped {
    // keyRanges and dimensions run in parallel, one entry per region over all instruments. A
    // dimensions entry joins type and bit count of the region's dimensions, as in "LAYER/1
    // VELOCITY/2 ", with the trailing space kept.
    std::vector<std::string> instruments, groups, samples, keyRanges, dimensions;
    // Parallel to samples: the file offset of the first byte of sample data, past the chunk
    // header.
    std::vector<int64_t> dataOffsets;
};

// Names come from searches over the whole text. Regions need a second pass line by line, because a
// dimension line belongs to the key range line above it.
Dumped Dump(const std::string& path)
{
    const std::string text = RunCommand("gigdump '" + path + "'");
    Dumped d;
    // The pattern itself contains a parenthesis followed by a quote, which would end a raw string
    // without the "re" delimiter.
    for (const auto& m : Matches(text, std::regex(R"re(Instrument \d+\) "([^"]*)")re")))
        d.instruments.push_back(m[1]);
    // A group's name stands on the line after its number, so the pattern spans the line break.
    for (const auto& m : Matches(text, std::regex(R"re(Group \d+\)\n\s+Name: "([^"]*)")re")))
        d.groups.push_back(m[1]);
    // The dot does not match a line break, so the offset is taken from the sample's own line.
    for (const auto& m : Matches(text, std::regex(R"re(Sample \d+\) "([^"]*)".*foffset=(\d+))re"))) {
        d.samples.push_back(m[1]);
        d.dataOffsets.push_back(std::stoll(m[2]));
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, std::regex(R"re(KeyRange=(\d+-\d+))re"))) {
            d.keyRanges.push_back(m[1]);
            // Opens the region's entry at once, so that a region without dimensions still takes
            // its place and the two lists stay aligned.
            d.dimensions.emplace_back();
        } else if (std::regex_search(line, m, std::regex(R"re(Dimension\[\d+\]: Type=(\w+).*, Bits=(\d+))re"))) {
            d.dimensions.back() += m[1].str() + "/" + m[2].str() + " ";
        }
    }
    return d;
}

// Turns the reader's type constants into the words the dump tool prints, so both sides compare as
// text. An unlisted type keeps its number: 200 would give "CONTROLLER200".
std::string TypeName(int32_t type)
{
    switch (type) {
    case GigaDimSampleChannel: return "SAMPLECHANNEL";
    case GigaDimLayer: return "LAYER";
    case GigaDimVelocity: return "VELOCITY";
    case GigaDimReleaseTrigger: return "RELEASETRIGGER";
    case GigaDimKeyboard: return "KEYBOARD";
    case GigaDimRoundRobin: return "ROUNDROBIN";
    default: return "CONTROLLER" + std::to_string(type);
    }
}

std::vector<std::string> Narrow(const std::vector<std::u16string>& texts)
{
    std::vector<std::string> narrow;
    for (const std::u16string& t : texts)
        narrow.push_back(N(t));
    return narrow;
}

// Reads the log as it stands on disk; a caller that has just caused log lines flushes them first.
std::string Log() { return ReadBytes(ToOsPath(SessionLogPath())); }

class GigaFileVersions : public ::testing::TestWithParam<int> {};

TEST_P(GigaFileVersions, NamesRangesDimensionsAndPositionsAgreeWithTheDumpTool)
{
    ScratchFolder folder;
    const std::string os = WriteGig(folder, GetParam());
    const std::u16string path = FromOsPath(os);
    const Dumped dumped = Dump(os);

    GigaFileInfo info;
    std::vector<std::u16string> instruments, groups, samples;
    ReadGigaNames(path, info, GigaInstrumentNames | GigaGroupNames | GigaSampleNames, instruments, groups, samples);
    EXPECT_EQ(info.slotCount, GetParam() == 3 ? 8 : 5);
    EXPECT_EQ(info.instrumentCount, 3);
    EXPECT_EQ(info.poolEntryCount, 5);
    EXPECT_EQ(info.sampleFile, path);
    EXPECT_EQ(Narrow(instruments), dumped.instruments);
    // Version 3 files keep 128 group slots; those after the named ones are
    // empty.
    std::vector<std::string> named = Narrow(groups);
    // This must stop the test on a mismatch: the iterator arithmetic below steps
    // dumped.groups.size() places into named and would leave a shorter list.
    ASSERT_EQ(named.size(), GetParam() == 3 ? 128u : dumped.groups.size());
    EXPECT_EQ(std::count(named.begin() + std::ptrdiff_t(dumped.groups.size()), named.end(), ""),
              std::ptrdiff_t(named.size() - dumped.groups.size()));
    named.resize(dumped.groups.size());
    EXPECT_EQ(named, dumped.groups);
    EXPECT_EQ(Narrow(samples), dumped.samples);

    // Each pool entry's LIST "wave" holds the sample data where the dump
    // tool finds them.
    GigaPoolCursor cursor;
    OpenGigaWavePool(path, info, cursor);
    ByteBuffer entry;
    for (int32_t i = 0; i < info.poolEntryCount; ++i) {
        const int64_t wave = GetGigaSamplePosition(cursor, i);
        ASSERT_GT(wave, 0) << i;
        // The window needs to reach just the header of the data chunk, not the samples behind it.
        ASSERT_TRUE(FileUtil::ReadFileRange(path, entry, wave, 4096));
        EXPECT_EQ(entry.GetText(1, 8, 4), u"wave");
        // The search starts at 12, past the list's id, size and type.
        const int64_t data = FindChunk(entry, u"data", 12);
        ASSERT_GT(data, 0) << i;
        // Eight more bytes skip the data chunk's id and size. A list at 1000 with its data chunk
        // at 60 has samples from 1068.
        EXPECT_EQ(wave + data + 8, dumped.dataOffsets[std::size_t(i)]) << i;
    }

    std::vector<std::string> keyRanges, dimensions;
    // Walking instruments and, within them, regions gives the order in which Dump flattened the
    // same entries.
    for (const int32_t instrument : GigaInstrumentPositions(info)) {
        for (const int32_t region : GigaRegionPositions(info.instrumentList, instrument)) {
            // The key bytes lie behind the 12-byte list header and the 8-byte header of the first
            // chunk: the low key at 20, the high key two bytes on.
            keyRanges.push_back(std::to_string(info.instrumentList.Data()[region + 20]) + "-" +
                                std::to_string(info.instrumentList.Data()[region + 22]));
            const GigaDimensionSet set = ReadGigaDimensions(info.instrumentList, region, info.slotCount, GetParam() == 3);
            std::string dims;
            for (int32_t k = 0; k < set.count; ++k) {
                dims += TypeName(set.type[k]) + "/" + std::to_string(set.bits[k]) + " ";
                // A dimension of 2 bits has 4 slots. The helper's files fill every slot, so the
                // zone count equals the slot count here.
                EXPECT_EQ(set.slots[k], 1 << set.bits[k]);
                EXPECT_EQ(set.zones[k], set.slots[k]);
            }
            dimensions.push_back(dims);
        }
    }
    EXPECT_EQ(keyRanges, dumped.keyRanges);
    EXPECT_EQ(dimensions, dumped.dimensions);
}

TEST_P(GigaFileVersions, InstrumentSamplesAndReleaseStartOffsets)
{
    ScratchFolder folder;
    const std::u16string path = FromOsPath(WriteGig(folder, GetParam()));
    GigaFileInfo info;
    ReadGigaInstrumentList(path, info);
    ReadGiga(path, info);
    const std::vector<int32_t> instruments = GigaInstrumentPositions(info);
    ASSERT_EQ(instruments.size(), 3u);
    // Pool order: kick, pad, bell, release noise, unused. The stereo region
    // lists each of its samples once, on its even dimension regions.
    const std::vector<std::vector<int32_t>> used = {{0, 2, 3}, {1, 2}, {2, 0}};
    // The marked samples are not sorted by pool index: the third instrument gives 2 before 0,
    // where the listing test expects 0, 2.
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        std::vector<int32_t> marked;
        MarkGigaInstrumentSamples(271, instruments[i], info.instrumentList, marked, info.slotCount);
        EXPECT_EQ(marked, used[i]) << i;
    }
    // The release noise starts at the smaller of its two release offsets;
    // the kick at the offset of its one release use, though it also plays
    // outside release zones; samples never in a release zone at 0.
    std::vector<int32_t> offsets;
    GetGigaReleaseStartOffsets(path, info, offsets);
    EXPECT_EQ(offsets, (std::vector<int32_t>{90, 0, 0, 250, 0}));
}

INSTANTIATE_TEST_SUITE_P(Versions, GigaFileVersions, ::testing::Values(2, 3));

// The sample bytes of every pool entry, as the cursor finds them.
std::vector<std::string> SampleData(const std::u16string& path, std::vector<std::u16string>* files = nullptr)
{
    // The instrument list is not read here; the pool positions come from this one read.
    GigaFileInfo info;
    ReadGiga(path, info);
    GigaPoolCursor cursor;
    OpenGigaWavePool(path, info, cursor);
    std::vector<std::string> data;
    ByteBuffer entry;
    for (int32_t i = 0; i < info.poolEntryCount; ++i) {
        const int64_t wave = GetGigaSamplePosition(cursor, i);
        EXPECT_GT(wave, 0) << i;
        // Reads from cursor.path, not path: finding an entry's position also settles which file
        // holds it, so the position must be asked for first in every round.
        EXPECT_TRUE(FileUtil::ReadFileRange(cursor.path, entry, wave, 4096));
        const int64_t at = FindChunk(entry, u"data", 12);
        // The chunk's size field limits the copy. Data running past the 4096-byte window is
        // compared just as far as the window reaches.
        data.push_back(BytesOf(entry).substr(std::size_t(at + 8), uint32_t(entry.GetInt32LE(int32_t(at + 4)))));
        if (files)
            files->push_back(cursor.path);
    }
    return data;
}

TEST(GigaFile, EntriesInAnExtensionFileAreReadFromThere)
{
    ScratchFolder folder;
    const std::string os = WriteGig(folder, 3);
    const std::u16string path = FromOsPath(os);
    // Taken before the move, which rewrites the file; the same bytes must come back afterwards
    // from two files.
    const std::vector<std::string> before = SampleData(path);
    MoveToExtensionFile(os);
    const std::u16string extension = folder.Path("test.gx01");

    std::vector<std::u16string> files;
    EXPECT_EQ(ReadGigaExtensionFiles(path, files, 12), path);
    EXPECT_EQ(files, (std::vector<std::u16string>{path, extension}));

    GigaFileInfo info;
    std::vector<std::u16string> instruments, groups, samples;
    ReadGigaNames(path, info, GigaSampleNames, instruments, groups, samples);
    EXPECT_EQ(info.sampleFile, extension);
    // The flags asked for sample names alone, so the instrument list stays untouched.
    EXPECT_TRUE(instruments.empty());
    EXPECT_EQ(Narrow(samples), (std::vector<std::string>{"Kick", "Pad Stereo", "Bell 24", "Release Noise", "Unused"}));

    std::vector<std::u16string> holders;
    EXPECT_EQ(SampleData(path, &holders), before);
    EXPECT_EQ(holders, (std::vector<std::u16string>{path, path, path, extension, extension}));

    // Without the extension file its entries have no position.
    std::remove(folder.Os("test.gx01").c_str());
    // The vectors still hold the first read's names. A result of five entries shows that a read
    // replaces its output, and that entries that cannot be located keep their place, so index and
    // pool index still agree.
    ReadGigaNames(path, info, GigaSampleNames, instruments, groups, samples);
    EXPECT_EQ(Narrow(samples), (std::vector<std::string>{"Kick", "Pad Stereo", "Bell 24", "", ""}));
}

// The first occurrence of a chunk id in the file's bytes.
std::size_t Find(const std::string& bytes, const char* id)
{
    // This is a plain byte search that knows nothing of chunk nesting. The damage cases reach a
    // second occurrence by searching again from four bytes after the first.
    const std::size_t at = bytes.find(id);
    EXPECT_NE(at, std::string::npos) << id;
    return at;
}

// Writes little-endian over four existing bytes: 5000, 0x1388, becomes 88 13 00 00. The string
// does not grow, so at + 4 must lie within it.
void Put32(std::string& bytes, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = char(value >> (8 * i));
}

// An "xfil" chunk after the file's chunks naming one extension file.
void AppendXfil(std::string& bytes, const std::string& name)
{
    std::string chunk = "xfil";
    chunk.append(8, '\0');
    // The size counts what follows the 8-byte header: the 4-byte file count and one entry of 144
    // bytes, 148 in all.
    Put32(chunk, 4, 4 + 144);
    Put32(chunk, 8, 1);
    // A name of 128 bytes or more fills the name field completely, so no zero ends it there;
    // shorter names are padded by the resize.
    std::string entry = name.substr(0, 128);
    entry.resize(144, '\0');
    bytes += chunk + entry;
}

struct Malformed {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // A plain function pointer, so a case cannot capture anything and finds its offsets in the
    // bytes themselves.
    void (*damage)(std::string& bytes);
    const char* logged;
    // Damages a file whose last two samples lie in an extension file.
    bool extension = false;
};

// Counted from "ptbl", the chunk size is at 4, the entry count at 12 and the first entry at 16.
// Entry 2 of a table with 4-byte entries is at 24; entry 3 of one with 8-byte entries, whose first
// half is the file number, is at 40.
const Malformed MalformedCases[] = {
    {"PoolCountOf2To31", [](std::string& b) { Put32(b, Find(b, "ptbl") + 12, 0x80000000u); },
     "pool table lists 2147483648 entries but holds 5"},
    {"PoolOffsetPastTheFile", [](std::string& b) { Put32(b, Find(b, "ptbl") + 16 + 4 * 2, 0x7ffffff0u); },
     "wave 2 lies past the end of"},
    {"PoolTableSizePastTheFile", [](std::string& b) { Put32(b, Find(b, "ptbl") + 4, 0xfffffff1u); },
     "pool table reaches past the end of the file"},
    {"ExtensionFileIndexPastTheList", [](std::string& b) { Put32(b, Find(b, "ptbl") + 16 + 8 * 3, 7); },
     "wave 3 lies in extension file 7", true},
    {"ExtensionFileIndexWithoutExtensionFiles", [](std::string& b) {
         // The 4-byte table becomes one of 8 bytes per entry in place.
         const std::size_t table = Find(b, "ptbl");
         // The five 4-byte entries occupy 20 bytes, room for two entries of 8 bytes, hence a count
         // of 2.
         Put32(b, table + 12, 2);
         Put32(b, table + 16 + 8, 1);
     }, "wave 1 lies in extension file 1"},
    {"LinkCountAboveTheSlots", [](std::string& b) { Put32(b, Find(b, "3lnk") + 8, 5000); },
     "region lists 5000 dimension regions but holds"},
    {"WavePoolIndexPastThePool", [](std::string& b) { Put32(b, b.find("3lnk", Find(b, "3lnk") + 4) + 12 + 64 + 8, 4000); },
     "names wave 4000 beyond the pool of 5"},
    {"DimensionBitsOf255", [](std::string& b) { b[Find(b, "3lnk") + 12 + 1] = char(255); }, ""},
    {"ReleaseListPastTheBuffer", [](std::string& b) {
         const std::size_t links = b.find("3lnk", Find(b, "3lnk") + 4);
         // Eight bytes after the text "3prg" is the size field of the first dimension region list
         // inside it.
         Put32(b, b.find("3prg", links) + 8, 0x7fffff00u);
     }, "reaches past"},
    {"InstrumentNameSizePastItsChunk", [](std::string& b) { Put32(b, b.find("INAM", Find(b, "lins")) + 4, 0x7fffffffu); }, ""},
    {"ExtensionNameOf128BytesWithoutZero", [](std::string& b) { AppendXfil(b, std::string(200, 'x')); }, ""},
    {"ExtensionCountAboveItsEntries", [](std::string& b) {
         AppendXfil(b, "none.gx01");
         // The appended chunk ends the file, so its count lies just before the 144-byte entry.
         Put32(b, b.size() - 144 - 4, 0x7fffffff);
     }, "extension file list names 2147483647 files but holds 1"},
    {"ExtensionNameLeavingTheFolder", [](std::string& b) { AppendXfil(b, "../../escape.gx01"); }, ""},
};

class GigaMalformed : public ::testing::TestWithParam<Malformed> {};

// A damaged table is cut or refused with its log line: every read stays
// inside what the file holds, and no path leaves the file's folder.
TEST_P(GigaMalformed, IsCutOrRefusedWithALogLine)
{
    ScratchFolder folder;
    const std::string os = WriteGig(folder, 3);
    if (GetParam().extension)
        MoveToExtensionFile(os);
    std::string bytes = ReadBytes(os);
    // Runs after the optional move, so that the offsets fit the pool table as the move left it.
    GetParam().damage(bytes);
    WriteBytes(os, bytes);
    const std::u16string path = FromOsPath(os);

    GigaFileInfo info;
    std::vector<std::u16string> instruments, groups, samples;
    ReadGigaNames(path, info, GigaInstrumentNames | GigaGroupNames | GigaSampleNames, instruments, groups, samples);
    EXPECT_LE(info.poolEntryCount, 5);
    std::vector<int32_t> offsets;
    GetGigaReleaseStartOffsets(path, info, offsets);
    // There is one offset per remaining pool entry, also when the pool was cut.
    EXPECT_EQ(offsets.size(), std::size_t(info.poolEntryCount));
    for (const int32_t instrument : GigaInstrumentPositions(info)) {
        std::vector<int32_t> marked;
        MarkGigaInstrumentSamples(271, instrument, info.instrumentList, marked, info.slotCount);
        for (const int32_t region : GigaRegionPositions(info.instrumentList, instrument)) {
            const GigaDimensionSet set = ReadGigaDimensions(info.instrumentList, region, info.slotCount, true);
            for (int32_t k = 0; k < set.count; ++k)
                EXPECT_GT(set.slots[k], 0);
        }
    }
    std::vector<std::u16string> files;
    ReadGigaExtensionFiles(path, files, 12);
    // Comparing the place of the last slash is enough to notice a name that brings folders along:
    // "../../escape.gx01" would push it to the right.
    for (const std::u16string& file : files)
        EXPECT_EQ(file.rfind(u'/'), path.rfind(u'/')) << N(file);
    // Buffered lines must reach the disk before Log reads the file.
    FlushSessionLog();
    EXPECT_NE(Log().find(GetParam().logged), std::string::npos) << GetParam().logged;
}

INSTANTIATE_TEST_SUITE_P(Cases, GigaMalformed, ::testing::ValuesIn(MalformedCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
