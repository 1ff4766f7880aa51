#include "converter/hardware/ensoniq/EnsoniqDriver.h"
#include "converter/hardware/ensoniq/EnsoniqInstrument.h"
#include "converter/hardware/ensoniq/EnsoniqLayers.h"
#include "converter/hardware/ensoniq/EnsoniqMapping.h"
#include "converter/hardware/ensoniq/EnsoniqSamples.h"

#include "converter/FileUtil.h"
#include "converter/OsPath.h"
#include "converter/SessionLog.h"

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <sstream>

namespace {

const std::string EnsoniqPrelude = "import sys, struct\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                                   "from ensoniq_media import *\n";

// Keeps every zone handed over as one line of the fields the model prints.
class EnsoniqRecorder : public CSampler {
public:
    void SetSourceObject(const SamplerObject*) override {}
    int AddProgram(std::u16string_view, std::u16string_view, bool, TextList&) override { return 2; }
    int AddSample(CVantrelStruct& zone) override
    {
        const CWAVFileInfo& s = zone.sample;
        std::ostringstream out;
        out << s.lowKey << ' ' << s.highKey << ' ' << s.lowVelocity << ' ' << s.highVelocity << ' ' << s.rootKey << ' '
            << s.coarseTune << ' ' << s.fineTune << ' ' << zone.keyTracking << ' ' << s.loopMode << ' ' << s.loopOn
            << ' ' << zone.zonePan << ' ' << zone.filterType << ' '
            << (zone.filterOn ? std::to_string(zone.filterCutoff) : "-") << ' ' << zone.velocityToVolume << ' '
            << (zone.startController == 70 ? zone.startControllerLow / 32 : -1) << ' ' << N(s.name) << '\n';
        text += out.str();
        return 2;
    }
    int WriteFile(std::u16string_view, std::u16string_view, TextList&) override { return 2; }
    int SetFileTable(const FileTable&) override { return 2; }
    int AddFileEntry(std::u16string_view, std::u16string_view, std::u16string_view) override { return 2; }
    int GetFileEntryCount() const override { return 0; }
    void SetUseSampleIndex(const uint8_t*) override {}
    uint8_t UsesSampleIndex() const override { return 0; }
    void SetOutputOption(const int*) override {}

    std::string text;
};

TEST(EnsoniqReader, FieldsDecodeAsTheirLayoutsSay)
{
    ByteBuffer b;
    b.Allocate(2048);
    const uint8_t size[4] = {0x12, 0x3F, 0x01, 0x02};
    std::memcpy(b.Data() + 100, size, 4);
    EXPECT_EQ(GetEnsoniqSize(b, 100), 65536 + 2 * 256 + 0x12 * 16 + 3);
    // A pointer of three zero bytes names no object, whatever p1 holds.
    b.Data()[572 + 4 * 20 + 1] = 0xAB;
    EXPECT_EQ(GetEnsoniqPointer(b, 20), 512);
    EXPECT_EQ(FindEnsoniqWavesample(b, 2), 0);
    const uint8_t pointer[4] = {0x00, 0x77, 0x40, 0x00};
    std::memcpy(b.Data() + 572 + 4 * 19, pointer, 4);
    EXPECT_EQ(GetEnsoniqPointer(b, 19), 0x40 * 16 + 512);
    EXPECT_EQ(FindEnsoniqWavesample(b, 1), 0x40 * 16 + 512);
    // Past the buffer it is absent: the record's 288 bytes must fit.
    const uint8_t far[4] = {0x00, 0x00, 0x60, 0x00};
    std::memcpy(b.Data() + 572 + 4 * 19, far, 4);
    EXPECT_EQ(GetEnsoniqPointer(b, 19), 0x60 * 16 + 512);
    EXPECT_EQ(FindEnsoniqWavesample(b, 1), 0);
    const uint8_t address[5] = {0x02, 0, 0x03, 0, 0x85};
    std::memcpy(b.Data() + 240, address, 5);
    EXPECT_EQ(GetEnsoniqAddress(b, 240), (2 * 256 + 3) * 128 + 0x42);
    const struct {
        int code, hz;
    } rates[] = {{0, 48000}, {1, 44100}, {2, 312000}, {12, 52100}, {100, 6250}, {101, 6250}, {255, 6250}};
    for (const auto& r : rates)
        EXPECT_EQ(EnsoniqRateHz(r.code), r.hz) << r.code;
}

TEST(EnsoniqReader, BlockChainsOfADiskFillTheInstrumentBuffer)
{
    const ScratchFolder folder;
    RunPython(EnsoniqPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
a, _ = piano_instrument()
b, _ = instrument({1: wavesample('B', [i for i in range(700)])}, [layer([1] * 88)])
n = len(b) // 512
# The first instrument starts at block 3, before the allocation table, and
# goes on after it; the second lies in one run.
disk([(a, [3, 4] + list(range(60, 60 + len(a) // 512 - 2))), (b, 100)], path=folder + 'disk.img')
open(folder + 'a.bin', 'wb').write(a)
open(folder + 'b.bin', 'wb').write(b)
image = bytearray(open(folder + 'disk.img', 'rb').read())
# An instrument of 8 blocks whose allocation entries loop back on itself.
image[512 * 30:512 * 30 + 4] = size_field(8 * 512)
for blk, nxt in ((30, 31), (31, 30)):
    image[512 * 5 + 3 * blk:512 * 5 + 3 * blk + 3] = bytes([0, 0, nxt])
# One whose size field gives no block, one whose gives the most it can.
image[512 * 33:512 * 33 + 4] = size_field(100)
image[512 * 34:512 * 34 + 4] = bytes([255, 255, 255, 255])
open(folder + 'disk.img', 'wb').write(image)
)");
    const std::u16string device = u"{" + folder.Path("disk.img") + u"}";
    for (const auto& [first, file] : {std::pair{0, "a.bin"}, std::pair{3, "a.bin"}, std::pair{100, "b.bin"}}) {
        SCOPED_TRACE(first);
        ByteBuffer buffer;
        EXPECT_EQ(ReadEnsoniq(device, buffer, first), 2);
        const std::string want = ReadBytes(folder.Os(file));
        ASSERT_EQ(buffer.Size(), static_cast<int32_t>(want.size()) + 512);
        EXPECT_TRUE(BytesOf(buffer).substr(512) == want);
        EXPECT_TRUE(BytesOf(buffer).substr(0, 512) == std::string(512, '\0'));
    }
    std::vector<int32_t> blocks;
    EXPECT_EQ(IsEnsoniqChainContiguous(device, 100, 4, blocks), 100);
    EXPECT_EQ(blocks, (std::vector<int32_t>{100, 101, 102, 103}));
    EXPECT_EQ(IsEnsoniqChainContiguous(device, 3, 4, blocks), -1);
    EXPECT_EQ(blocks, (std::vector<int32_t>{3, 4, 60, 61}));
    // A looping chain ends where it comes back.
    EXPECT_EQ(IsEnsoniqChainContiguous(device, 30, 8, blocks), -1);
    EXPECT_EQ(blocks, (std::vector<int32_t>{30, 31}));
    ByteBuffer buffer;
    ReadEnsoniq(device, buffer, 30);
    EXPECT_EQ(buffer.Size(), 9 * 512);
    ReadEnsoniq(device, buffer, 33);
    EXPECT_EQ(buffer.Size(), 512);
    ReadEnsoniq(device, buffer, 34);
    EXPECT_EQ(buffer.Size(), (GetEnsoniqSize(BufferOf(std::string(4, '\xff')), 0) / 512 + 1) * 512);
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("FileLoc: 0"), std::string::npos);
    EXPECT_NE(log.find("InstSize: 0"), std::string::npos);
    EXPECT_NE(log.find("Ensoniq: the block chain loops back to block 30; the instrument is cut after 2 blocks"),
              std::string::npos);
    EXPECT_NE(log.find("Ensoniq: the block chain loops back to block 0"), std::string::npos);
}

// The piano instrument as an ".efe" file, its model zones and names.
const char* const PianoFile = R"(
inst, off = piano_instrument()
open(folder + 'piano.efe', 'wb').write(efe_file(inst))
names, stems = row_names(inst, off, 'My Bank')
for z in model_zones(inst, off, names):
    print(zone_line(z))
)";

TEST(EnsoniqConversion, ZonesEqualAModelOfTheLayersKeyRunsAndRecords)
{
    const ScratchFolder folder;
    const std::string model = RunPython(EnsoniqPrelude + "folder = '" + folder.Os() + "/'\n" + PianoFile);
    ByteBuffer buffer = BufferOf(ReadBytes(folder.Os("piano.efe")));
    FileTable table;
    FileUtil::CreateFolder(folder.Path("s"));
    ASSERT_EQ(ExtractEnsoniqSamples(buffer, folder.Path("s"), table, 198, u"My Bank"), 2);
    EnsoniqRecorder recorder;
    EXPECT_EQ(TranslateEnsoniqInstrument(buffer, table, recorder), 12);
    EXPECT_EQ(recorder.text, model);
    // Seven files: the wavesample playing its own layer's data has none,
    // the two named alike one each.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Os("s")))
        files += entry.path().extension() == ".wav" ? 1 : 0;
    EXPECT_EQ(files, 7);
    EXPECT_TRUE(table[5][0].empty());
    EXPECT_NE(table[1][0], table[2][0]);
    EXPECT_EQ(table[3][1], u"MyBank3");
    EXPECT_EQ(table[8][2], u"6");
}

TEST(EnsoniqConversion, PatchSelectsOfEqualLayersRepeatTheZonesWithTheirValues)
{
    const ScratchFolder folder;
    RunPython(EnsoniqPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
ws = {5: wavesample('ALL', [i for i in range(40)])}
for name, masks in (('quad', (1, 1, 1, 1)), ('solo', (0, 0, 1, 0))):
    inst, _ = instrument(ws, [layer([5] * 88)], masks=masks)
    open(folder + name + '.efe', 'wb').write(efe_file(inst))
)");
    for (const auto& [file, want] :
         {std::pair{"quad.efe", "21 108 0 127 60 0 0 1 0 0 0 1 - 0 0 ALL\n21 108 0 127 60 0 0 1 0 0 0 1 - 0 1 ALL\n"
                                "21 108 0 127 60 0 0 1 0 0 0 1 - 0 2 ALL\n21 108 0 127 60 0 0 1 0 0 0 1 - 0 3 ALL\n"},
          std::pair{"solo.efe", "21 108 0 127 60 0 0 1 0 0 0 1 - 0 -1 ALL\n"}}) {
        SCOPED_TRACE(file);
        ByteBuffer buffer = BufferOf(ReadBytes(folder.Os(file)));
        FileTable table;
        ASSERT_EQ(ExtractEnsoniqSamples(buffer, folder.Path(""), table, 198, u"B"), 2);
        EnsoniqRecorder recorder;
        TranslateEnsoniqInstrument(buffer, table, recorder);
        EXPECT_EQ(recorder.text, want);
    }
}

} // namespace
