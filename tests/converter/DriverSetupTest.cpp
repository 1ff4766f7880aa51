/*
 * Checks the steps that prepare a conversion and carry zones to a writer, mostly by running tables
 * of cases through the converter's functions. In the result codes compared here, 2 means done and
 * 1 means refused or failed. The search folder list is state of the whole process, so its test
 * resets the list before and after use. For the zone rules, AddZone fills a zone through a mapper
 * and passes it to a recording CSampler, which shows both whether the zone arrived and how it was
 * changed. The binary layouts are built in memory, by a Python script or by string pieces, so
 * every expected offset can be added up from the lengths.
 */
#include "converter/writer/CVantrel.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/files/StoredPathNotation.h"
#include "converter/model/ZoneSteps.h"

#include "platform/registry/Key.h"

#include "tests/platform/registry/TemporarySettings.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One pointer is used for all three calls, because the outcome for a foreign target includes what
// happens to a writer already held: 271 creates a CVantrel, then 999 answers 1 and leaves the
// pointer null.
TEST(DriverSetup, OnlyTheSamplersOwnKindGetsANewWriter)
{
    std::unique_ptr<CSampler> writer;
    const int32_t source = 225;
    int32_t target = 271;
    EXPECT_EQ(CreateTargetWriter(writer, &target, &source), 2);
    EXPECT_NE(dynamic_cast<CVantrel*>(writer.get()), nullptr);
    target = 999;
    EXPECT_EQ(CreateTargetWriter(writer, &target, &source), 1);
    EXPECT_EQ(writer, nullptr);
    target = 256;
    EXPECT_EQ(CreateTargetWriter(writer, &target, &source), 1) << "no writer is held for a foreign target";
}

// The rows differ from the first in few words, so a wrong switch points to its option. A nonzero
// word 2 leaves the program's name off the folder: "C:\out" instead of "C:\out\Piano". Switch c is
// 1 for word 16, but also for source 208 with every option at 0.
TEST(DriverSetup, OptionsBecomeTheProgramFolderAndSwitches)
{
    struct Case {
        int32_t source;
        int word2, word16, word17, word14;
        const char16_t* folder;
        uint8_t c, aiff, direct;
    } cases[] = {
        {225, 0, 0, 0, 0, u"C:\\out\\Piano", 0, 0, 0},
        {225, 0, 1, 0, 0, u"C:\\out\\Piano", 1, 0, 0},
        {208, 0, 0, 0, 0, u"C:\\out\\Piano", 1, 0, 0},
        {208, 1, 0, 1, 1, u"C:\\out", 1, 1, 1},
    };
    for (const Case& c : cases) {
        ConversionOptions options{};
        options.words[2] = c.word2;
        options.words[16] = c.word16;
        options.words[17] = c.word17;
        options.words[14] = c.word14;
        options.words[1] = 1;
        DriverSwitches switches;
        std::u16string folder;
        // The two spaces after the output folder must be gone before the name is joined on, or the
        // result would differ from "C:\out\Piano".
        EXPECT_TRUE(ReadConversionOptions(folder, options, &c.source, u"C:\\out  ", u"Piano", switches));
        EXPECT_EQ(N(folder), N(c.folder));
        EXPECT_EQ(switches.b, 1);
        EXPECT_EQ(switches.c, c.c) << c.source;
        EXPECT_EQ(switches.writeAiff, c.aiff);
        EXPECT_EQ(switches.direct, c.direct);
    }
}

TEST(DriverSetup, TemporaryConversionsNeverCopySamples)
{
    EXPECT_FALSE(ShouldCopySamples(u"C:\\Library\\Temporary Conversions\\x"));
    EXPECT_FALSE(ShouldCopySamples(u"C:\\Temp.1\\x"));
}

TEST(DriverSetup, SearchFoldersComeFromThePluginsCustomFoldersUpToTheFirstGap)
{
    ScratchFolder scratch;
    // Has to stand before the key is created, so that the test's values go to the scratch folder's
    // settings.
    testing_support::ScopedEnvironment user{"VANTREL_SETTINGS_DIR", scratch.Os("settings").c_str()};
    auto key = registry::Key::Create(registry::Root::User, "Vantrel2");
    ASSERT_TRUE(key);
    // Number 0002 is left out on purpose: it is the gap that must keep 0003 from being read.
    for (const char* name : {"searchDBFolderCustom_0000", "searchDBFolderCustom_0001", "searchDBFolderCustom_0003"})
        ASSERT_EQ(key->SetValue(name, registry::Value::String(std::string("C:\\") + name)), 0);
    // Gives 0001 the same folder as 0000, so the list must hold that folder once although two
    // values name it.
    ASSERT_EQ(key->SetValue("searchDBFolderCustom_0001", registry::Value::String("C:\\searchDBFolderCustom_0000")), 0);
    ASSERT_EQ(key->Flush(), 0);
    // The folders are read once per process, so without this reset a list read earlier would hide
    // the values written above.
    ResetVantrelSearchFoldersForTesting();
    ReadVantrelSearchFolders(u"C:\\source\\");
    const TextList& folders = GetVantrelSearchFolders();
    EXPECT_EQ(std::count(folders.begin(), folders.end(), u"C:\\searchDBFolderCustom_0000"), 1) << "no duplicates";
    EXPECT_EQ(std::count(folders.begin(), folders.end(), u"C:\\searchDBFolderCustom_0003"), 0) << "stops at a gap";
    const std::size_t count = folders.size();
    ReadVantrelSearchFolders(u"C:\\source\\");
    EXPECT_EQ(GetVantrelSearchFolders().size(), count) << "read once per process";
    // Drops the scratch folders from the process-wide list, so that a later reader does not get
    // them.
    ResetVantrelSearchFoldersForTesting();
}

// A target that records what reaches it.
class RecordingTarget : public CSampler {
public:
    void SetSourceObject(const SamplerObject*) override {}
    int AddProgram(std::u16string_view, std::u16string_view, bool, TextList&) override { return 2; }
    // Records the velocity before answering, so a zone that is refused still counts as having
    // reached the target.
    int AddSample(CVantrelStruct& zone) override
    {
        lowVelocities.push_back(zone.sample.lowVelocity);
        return answer;
    }
    int WriteFile(std::u16string_view, std::u16string_view, TextList&) override { return 2; }
    int SetFileTable(const FileTable&) override { return 2; }
    int AddFileEntry(std::u16string_view, std::u16string_view, std::u16string_view) override { return 2; }
    int GetFileEntryCount() const override { return 0; }
    void SetUseSampleIndex(const uint8_t*) override {}
    uint8_t UsesSampleIndex() const override { return 0; }
    void SetOutputOption(const int*) override {}

    // What AddSample returns: 2 accepts the zone, 1 refuses it.
    int answer = 2;
    std::vector<int> lowVelocities;
};

// A mapper result of 1 ends the step before the target is called. The Common rule passes on the
// target's refusal, while the Roland rule turns it into 2. The E4 rule adds nothing for target
// kind 256. The Giga rule drops zones at -96 dB, without a sample path, with velocities 0-5 or
// with reversed limits such as 90-40; it lowers a low velocity of 3 to 0 but keeps 5.
TEST(ZoneSteps, RulesOfTheFormats)
{
    struct Case {
        const char* name;
        ZoneStepRule rule;
        int targetKind, mapped, answer;
        int volume, lowVelocity, highVelocity;
        const char16_t* samplePath;
        int result, added, keptLowVelocity;
    } cases[] = {
        {"mapper fails", ZoneStepRule::Common, 271, 1, 2, 0, 10, 127, u"s", 1, 0, 0},
        {"common", ZoneStepRule::Common, 271, 2, 2, 0, 10, 127, u"s", 2, 1, 10},
        {"refused", ZoneStepRule::Common, 271, 2, 1, 0, 10, 127, u"s", 1, 1, 10},
        {"E4 for 256", ZoneStepRule::EmuE4, 256, 2, 2, 0, 10, 127, u"s", 1, 0, 0},
        {"E4 for 271", ZoneStepRule::EmuE4, 271, 2, 2, 0, 10, 127, u"s", 2, 1, 10},
        {"Roland refused", ZoneStepRule::Roland, 271, 2, 1, 0, 10, 127, u"s", 2, 1, 10},
        {"Giga -96 dB", ZoneStepRule::Giga, 271, 2, 2, -96, 10, 127, u"s", 1, 0, 0},
        {"Giga velocity 5", ZoneStepRule::Giga, 271, 2, 2, 0, 0, 5, u"s", 1, 0, 0},
        {"Giga no sample", ZoneStepRule::Giga, 271, 2, 2, 0, 0, 127, u"", 1, 0, 0},
        {"Giga 3-127", ZoneStepRule::Giga, 271, 2, 2, 0, 3, 127, u"s", 2, 1, 0},
        {"Giga 5-127", ZoneStepRule::Giga, 271, 2, 2, 0, 5, 127, u"s", 2, 1, 5},
        {"Giga 90-40", ZoneStepRule::Giga, 271, 2, 2, 0, 90, 40, u"s", 1, 0, 0},
    };
    for (const Case& c : cases) {
        RecordingTarget target;
        target.answer = c.answer;
        // The mapper writes the case's values into the zone AddZone hands it, so the rule is
        // applied to exactly these values.
        const int result = AddZone(
            target,
            [&](CVantrelStruct& zone) {
                zone.zoneVolume = c.volume;
                zone.sample.lowVelocity = c.lowVelocity;
                zone.sample.highVelocity = c.highVelocity;
                zone.samplePath = c.samplePath;
                return c.mapped;
            },
            c.rule, c.targetKind);
        EXPECT_EQ(result, c.result) << c.name;
        // Must stop the test on a mismatch, since the first element is read next. Where nothing
        // was added, the row's keptLowVelocity is only a filler.
        ASSERT_EQ(target.lowVelocities.size(), static_cast<std::size_t>(c.added)) << c.name;
        if (c.added) {
            EXPECT_EQ(target.lowVelocities[0], c.keptLowVelocity) << c.name;
        }
    }
}

// An EXS file of chunks: each an 84-byte header (type at byte 3, body size
// at byte 4, magic at 16) and its body.
std::string ExsFile(bool jMagic, bool littleEndian, uint32_t zoneCount)
{
    // A body is written with only the low 15 bits of its size word, so 0x18010 gives 16 bytes
    // while the header keeps the full word. The head takes 84 + 100 = 184 bytes, and its three
    // counts start at byte 88, just inside the body.
    return RunPython(
        "import struct,sys\n"
        "le=" + std::string(littleEndian ? "True" : "False") + "\n"
        "o='<' if le else '>'\n"
        "def chunk(t,size,magic=b'TBOS'):\n"
        "  h=bytearray(84); h[0]=1 if le else 0; h[3]=t; h[4:8]=struct.pack(o+'I',size); h[16:20]=magic\n"
        "  return bytes(h)+bytes(size&0x7FFF)\n"
        "head=bytearray(chunk(0,100,b'" + std::string(jMagic ? (littleEndian ? "JBOS" : "TBOJ") : "TBOS") + "'))\n"
        "head[88:92]=struct.pack(o+'I'," + std::to_string(zoneCount) + "); head[92:96]=struct.pack(o+'I',1); head[96:100]=struct.pack(o+'I',1)\n"
        "data=bytes(head)+chunk(1,0x18010)+chunk(2,50)+chunk(3,420)+chunk(4,16)\n"
        "sys.stdout.buffer.write(data)");
}

// The chunks follow each other without gaps: zones at 184, groups at 184 + 84 + 16 = 284, samples
// at 284 + 134 = 418. With a zone count of 0 the zone offset is 0, yet the groups are still found
// at 284.
TEST(ZoneSteps, ExsLayoutFindsTheChunksAndMasksTheirSizes)
{
    struct Case {
        bool j, littleEndian;
        uint32_t zones;
        EXSLayout expected;
    } cases[] = {
        // The zone chunk's size word 0x18010 carries bits above the size:
        // the walk steps 0x10, the chunk size keeps them unless the magic
        // holds the "J".
        {false, true, 2, {184, 184 + 84 + 0x10, 184 + 84 + 0x10 + 134, 0, 2, 1, 1, 0x18010 + 84, 134, 504}},
        {true, true, 2, {184, 184 + 84 + 0x10, 184 + 84 + 0x10 + 134, 0, 2, 1, 1, 0x10 + 84, 134, 504}},
        {false, false, 0, {0, 184 + 84 + 0x10, 184 + 84 + 0x10 + 134, 0, 0, 1, 1, 184, 134, 504}},
    };
    for (const Case& c : cases) {
        ByteBuffer file = BufferOf(ExsFile(c.j, c.littleEndian, c.zones));
        EXSLayout layout;
        EXPECT_EQ(LogEXSLayout(file, layout), 2);
        EXSLayout expected = c.expected;
        // The parameter chunk follows the sample chunk in every row, at 418 + 504 = 922, so the
        // table leaves this field 0 and it is filled in here.
        expected.paramOffset = 184 + 84 + 0x10 + 134 + 504;
        EXPECT_EQ(layout.zoneOffset, expected.zoneOffset);
        EXPECT_EQ(layout.groupOffset, expected.groupOffset);
        EXPECT_EQ(layout.sampleOffset, expected.sampleOffset);
        EXPECT_EQ(layout.paramOffset, expected.paramOffset);
        EXPECT_EQ(layout.zoneCount, expected.zoneCount);
        EXPECT_EQ(layout.zoneChunkSize, expected.zoneChunkSize) << c.j << c.littleEndian;
        EXPECT_EQ(layout.groupChunkSize, expected.groupChunkSize);
        EXPECT_EQ(layout.sampleChunkSize, expected.sampleChunkSize);
    }
    // Read before the empty file is tried, so that run cannot supply the line looked for. The row
    // without zones has a zone offset of 0.
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("EXS ZoneLoc: 0\r\n"), std::string::npos);
    ByteBuffer empty;
    EXSLayout layout;
    EXPECT_EQ(LogEXSLayout(empty, layout), 2) << "an empty file gives zeros";
    EXPECT_EQ(layout.paramOffset, 0);
}

TEST(ZoneSteps, ExsSamplePathAndHalionNames)
{
    // The file name lies at byte 20 and its folder at byte 164; the zero bytes around them end
    // both strings.
    std::string chunk(164 + 256, '\0');
    chunk.replace(20, 8, "Kick.wav");
    chunk.replace(164, 9, "C:\\Drums\\");
    EXPECT_EQ(N(GetEXSSamplePath(BufferOf(chunk), 0)), "C:\\Drums\\Kick.wav");

    struct Case {
        std::string bytes;
        std::string path;
        const char* name;
        // The position after both strings and their terminators, counted before trimming: 16 + 20
        // + 8 = 44 in the first row, although "Snare" loses two spaces. Leading blanks go from the
        // path but stay in the name. An empty name falls back to the path's file name, a byte 0xFF
        // at 16 moves the path on to 86, and text without a terminator ends with the data, at 28.
        int32_t next;
    } cases[] = {
        {std::string(16, 'x') + "C:\\My Samples\\a.wav" + '\0' + "Snare  " + '\0', "C:\\My Samples\\a.wav", "Snare", 16 + 20 + 8},
        {std::string(16, 'x') + "\t C:\\S\\d.wav \r" + '\0' + " Kick " + '\0', "C:\\S\\d.wav", " Kick", 16 + 15 + 7},
        {std::string(16, 'x') + "C:\\S\\b.wav" + '\0' + '\0', "C:\\S\\b.wav", "b.wav", 16 + 11 + 1},
        {std::string(16, 'x') + '\xFF' + std::string(69, 'y') + "c.wav" + '\0' + "c" + '\0', "c.wav", "c", 86 + 6 + 2},
        {std::string(16, 'x') + "unterminated", "unterminated", "unterminated", 16 + 12},
        // Cut at 512 characters, the name still follows the path's own terminator.
        {std::string(16, 'x') + std::string(600, 'P') + '\0' + "Name" + '\0', std::string(512, 'P'), "Name", 16 + 601 + 5},
    };
    for (const Case& c : cases) {
        std::u16string path, name;
        EXPECT_EQ(ReadHALionSampleNames(BufferOf(c.bytes), 0, path, name), c.next) << c.path;
        EXPECT_EQ(N(path), c.path);
        EXPECT_EQ(N(name), c.name);
    }
}

} // namespace
