#include "converter/hardware/ensoniq/EnsoniqDriver.h"
#include "converter/hardware/ensoniq/EnsoniqInstrument.h"
#include "converter/hardware/ensoniq/EnsoniqLayers.h"
#include "converter/hardware/ensoniq/EnsoniqListing.h"
#include "converter/hardware/ensoniq/EnsoniqMapping.h"
#include "converter/hardware/ensoniq/EnsoniqSamples.h"

#include "converter/dispatch/BulkFolderDrivers.h"
#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/FileUtil.h"
#include "converter/files/OsPath.h"
#include "converter/files/SessionLog.h"
#include "converter/sources/SourceDetection.h"

#include "tests/converter/BulkConversionSupport.h"
#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/Unprivileged.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

const std::string EnsoniqPrelude = "import sys, struct\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                                   "from ensoniq_media import *\n";

// A zone's envelopes (stage shape, levels, times, then the simple attack,
// decay, sustain and release), LFOs, velocity amounts and modulation slots
// as the model prints them.
std::string DetailLine(const CVantrelStruct& zone)
{
    std::ostringstream out;
    const auto envelope = [&](const char* what, int slot, float a, float d, int s, float r) {
        const CEnv& e = zone.envelopes[static_cast<std::size_t>(slot)];
        out << what << ' ' << e.pointCount << ' ' << e.lastPoint;
        for (std::size_t i = 0; i < 6; ++i)
            out << ' ' << e.levels[i];
        for (std::size_t i = 0; i < 6; ++i)
            out << ' ' << e.times[i];
        out << ' ' << a << ' ' << d << ' ' << s << ' ' << r;
    };
    envelope("amp", CVantrelStruct::AmpEnvelope, zone.ampAttack, zone.ampDecay, zone.ampSustain, zone.ampRelease);
    if (zone.filterEnvOn) {
        envelope(" filter", CVantrelStruct::FilterEnvelope, zone.filterAttack, zone.filterDecay, zone.filterSustain,
                 zone.filterRelease);
        out << ' ' << zone.filterEnvIntensity;
    } else {
        out << " filter -";
    }
    envelope(" aux", CVantrelStruct::PitchEnvelope, zone.pitchAttack, zone.pitchDecay, zone.pitchSustain,
             zone.pitchRelease);
    const LfoSettings& first = zone.lfos[0];
    const LfoSettings& second = zone.lfos[1];
    out << " lfo " << first.waveform << ' ' << first.frequency << ' ' << int(first.on) << ' ' << first.delay << ' '
        << first.retrigger << ' ' << first.depth << " lfo2 " << int(second.on) << ' ' << second.frequency << ' '
        << second.delay << ' ' << second.retrigger << ' ' << second.depth << " velocity " << zone.velocityToVolume
        << ' ' << zone.velocityToCutoff << " mods";
    for (int i = 0; i < zone.UsedModulations(); ++i) {
        const CMod& m = zone.modulations[static_cast<std::size_t>(i)];
        out << ' ' << m.destination << ':' << m.source << ':' << m.amount;
    }
    return out.str() + "\n";
}

// Keeps every zone handed over as one line of the fields the model prints,
// and one of its details.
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
        details += DetailLine(zone);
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
    std::string details;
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
# One whose size field counts its bytes, ending inside its last block.
c, off = instrument({1: wavesample('C', [i for i in range(300)])}, [layer([1] * 88)])
end = off['wavesamples'][1] + 288 + 600
assert end % 512 and len(c) - end < 512
c = size_field(end) + c[4:]
# The first instrument starts at block 3, before the allocation table, and
# goes on after it; the second lies in one run.
disk([(a, [3, 4] + list(range(60, 60 + len(a) // 512 - 2))), (b, 100), (c, 200)], path=folder + 'disk.img')
open(folder + 'a.bin', 'wb').write(a)
open(folder + 'b.bin', 'wb').write(b)
open(folder + 'c.bin', 'wb').write(c)
image = bytearray(open(folder + 'disk.img', 'rb').read())
# An instrument of 8 blocks whose allocation entries loop back on itself.
image[512 * 30:512 * 30 + 4] = size_field(8 * 512)
for blk, nxt in ((30, 31), (31, 30)):
    image[512 * 5 + 3 * blk:512 * 5 + 3 * blk + 3] = bytes([0, 0, nxt])
# One whose chain goes on at a block whose table entry lies past the disk.
image[512 * 5 + 3 * 36:512 * 5 + 3 * 36 + 3] = bytes([0, 60000 >> 8, 60000 & 0xFF])
# One whose size field gives no block, one whose gives the most it can.
image[512 * 33:512 * 33 + 4] = size_field(0)
image[512 * 34:512 * 34 + 4] = bytes([255, 255, 255, 255])
open(folder + 'disk.img', 'wb').write(image)
)");
    const std::u16string device = u"{" + folder.Path("disk.img") + u"}";
    for (const auto& [first, file] :
         {std::pair{0, "a.bin"}, std::pair{3, "a.bin"}, std::pair{100, "b.bin"}, std::pair{200, "c.bin"}}) {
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
    // A chain that leaves the disk ends there, and says so.
    EXPECT_EQ(IsEnsoniqChainContiguous(device, 36, 8, blocks), -1);
    EXPECT_EQ(blocks, (std::vector<int32_t>{36, 60000}));
    ByteBuffer buffer;
    // The instrument ends where its chain is cut: at its loop, or (a size
    // field claiming the most blocks) at the loop of the blocks after it.
    ReadEnsoniq(device, buffer, 30);
    EXPECT_EQ(buffer.Size(), 3 * 512);
    ReadEnsoniq(device, buffer, 33);
    EXPECT_EQ(buffer.Size(), 512);
    ReadEnsoniq(device, buffer, 34);
    EXPECT_EQ(buffer.Size(), 3 * 512);
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("Ensoniq: 1024 of the instrument's 4096 bytes were read; the rest is left out"),
              std::string::npos);
    EXPECT_NE(log.find("FileLoc: 0"), std::string::npos);
    EXPECT_NE(log.find("InstSize: 0"), std::string::npos);
    EXPECT_NE(log.find("Ensoniq: the block chain loops back to block 30; the instrument is cut after 2 blocks"),
              std::string::npos);
    EXPECT_NE(log.find("Ensoniq: the block chain loops back to block 0"), std::string::npos);
    EXPECT_NE(log.find("Ensoniq: the block chain leaves the medium at block 60000; the instrument is cut after 2 "
                       "blocks"),
              std::string::npos);
}

// An instrument whose size field claims far more than the medium holds ends
// where the medium ends, so that its wavesamples' silence, held to the
// instrument's length, stays as small as the medium.
TEST(EnsoniqReader, AnInstrumentEndsWhereTheMediumEnds)
{
    const ScratchFolder folder;
    const std::string bytes = RunPython(EnsoniqPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
ws = {1: wavesample('QUIET', [], rate=2), 2: wavesample('STILL', [], rate=2)}
inst, off = instrument(ws, [layer([1] * 44 + [2] * 44, value46=0x7FFF)])
inst = b'\xff' * 4 + inst[4:]
count = len(inst) // 512
image = bytearray(disk([(inst, 20)], blocks_total=20 + count))
# The allocation table goes on block by block past the image's end.
for b in range(20 + count - 1, 170):
    image[512 * 5 + 3 * b:512 * 5 + 3 * b + 3] = (b + 1).to_bytes(3, 'big')
open(folder + 'disk.img', 'wb').write(image)
print(len(inst))
)");
    const int32_t held = 512 + std::stoi(bytes);
    ByteBuffer buffer;
    EXPECT_EQ(ReadEnsoniq(u"{" + folder.Path("disk.img") + u"}", buffer, 20), 2);
    EXPECT_EQ(buffer.Size(), held);
    FileTable table;
    ASSERT_EQ(ExtractEnsoniqSamples(buffer, folder.Path(""), table, 198, u"Bank", {}), 2);
    const std::string reader = "import wave\nfor n in ('QUIET', 'STILL'):\n    print(wave.open('" + folder.Os() +
                               "/' + n + '.wav').getnframes())\n";
    const std::string frames = std::to_string(held / 2) + "\n";
    EXPECT_EQ(RunPython(reader), frames + frames);
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    const int32_t claimed = (GetEnsoniqSize(BufferOf(std::string(4, '\xff')), 0) + 511) / 512 * 512;
    EXPECT_NE(log.find("Ensoniq: " + std::to_string(held - 512) + " of the instrument's " + std::to_string(claimed) +
                       " bytes were read; the rest is left out"),
              std::string::npos);
}

// The piano instrument as an ".efe" file, its model zones and names.
const char* const PianoFile = R"(
inst, off = piano_instrument()
open(folder + 'piano.efe', 'wb').write(efe_file(inst))
names, stems = row_names(inst, off, 'My Bank')
for z in model_zones(inst, off, names):
    print(zone_line(z))
print('--')
for line in model_details(inst, off, names):
    print(line)
)";

TEST(EnsoniqConversion, ZonesEqualAModelOfTheLayersKeyRunsAndRecords)
{
    const ScratchFolder folder;
    const std::string model = RunPython(EnsoniqPrelude + "folder = '" + folder.Os() + "/'\n" + PianoFile);
    ByteBuffer buffer = BufferOf(ReadBytes(folder.Os("piano.efe")));
    FileTable table;
    FileUtil::CreateFolder(folder.Path("s"));
    ASSERT_EQ(ExtractEnsoniqSamples(buffer, folder.Path("s"), table, 198, u"My Bank", {}), 2);
    EnsoniqRecorder recorder;
    EXPECT_EQ(TranslateEnsoniqInstrument(buffer, table, recorder), 13);
    const std::size_t split = model.find("--\n");
    ASSERT_NE(split, std::string::npos);
    EXPECT_EQ(recorder.text, model.substr(0, split));
    // Envelopes, LFOs and modulations, zone by zone.
    std::istringstream got(recorder.details), want(model.substr(split + 3));
    for (std::string a, b; std::getline(want, b);) {
        std::getline(got, a);
        EXPECT_EQ(a, b);
    }
    // Eight files: the wavesample playing its own layer's data has none,
    // the two named alike one each.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Os("s")))
        files += entry.path().extension() == ".wav" ? 1 : 0;
    EXPECT_EQ(files, 8);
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
        ASSERT_EQ(ExtractEnsoniqSamples(buffer, folder.Path(""), table, 198, u"B", {}), 2);
        EnsoniqRecorder recorder;
        TranslateEnsoniqInstrument(buffer, table, recorder);
        EXPECT_EQ(recorder.text, want);
    }
}

} // namespace

namespace {

// One layer at 1024 and wavesample 1 at 1536 of a bare instrument buffer.
struct MappingBench {
    static constexpr int32_t L = 1024, W = 1536;
    ByteBuffer buffer;
    FileTable table = FileTable(3000);

    MappingBench()
    {
        buffer.Allocate(4096);
        table[1] = {u"/s/a.wav", u"A", u"0", u""};
    }
    void Reset()
    {
        for (int32_t i = 512; i < buffer.Size(); ++i)
            buffer.Data()[i] = 0;
        buffer.Data()[W + 188] = buffer.Data()[W + 190] = 127;
        buffer.Data()[550] = 2;
    }
    int Map(CVantrelStruct& zone, int rootKey = 60, int fine = 0, int patchSelect = -1)
    {
        return MapEnsoniqZone(zone, buffer, table, {L, W, 1, 21, 108, rootKey, fine, patchSelect});
    }
};

int Modulation(const CVantrelStruct& zone, int destination, int source)
{
    for (int i = 0; i < zone.UsedModulations(); ++i)
        if (zone.modulations[static_cast<std::size_t>(i)].destination == destination &&
            zone.modulations[static_cast<std::size_t>(i)].source == source)
            return zone.modulations[static_cast<std::size_t>(i)].amount;
    return 0;
}

TEST(EnsoniqMapping, RecordBytesBecomeTheZoneFieldsTheirRulesGive)
{
    MappingBench bench;
    constexpr int32_t L = MappingBench::L, W = MappingBench::W;
    using Field = std::function<int(const CVantrelStruct&)>;
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int>> bytes;
        Field field;
        int want;
        int root = 60, fine = 0, patchSelect = -1;
    };
    const Field coarse = [](const CVantrelStruct& z) { return z.sample.coarseTune; };
    const Field fine = [](const CVantrelStruct& z) { return z.sample.fineTune; };
    const Field tracking = [](const CVantrelStruct& z) { return z.keyTracking; };
    const Field lowKey = [](const CVantrelStruct& z) { return z.sample.lowKey; };
    const Field highKey = [](const CVantrelStruct& z) { return z.sample.highKey; };
    const Field lowVelocity = [](const CVantrelStruct& z) { return z.sample.lowVelocity; };
    const Field highVelocity = [](const CVantrelStruct& z) { return z.sample.highVelocity; };
    const Field cutoff = [](const CVantrelStruct& z) { return z.filterOn ? z.filterCutoff : -1; };
    const Field velocity = [](const CVantrelStruct& z) { return z.velocityToVolume; };
    const Field toCutoff = [](const CVantrelStruct& z) { return z.velocityToCutoff; };
    const Field controller = [](const CVantrelStruct& z) {
        return z.startController == 0 ? -1 : z.startController * 10000 + z.startControllerLow * 100 + z.startControllerHigh;
    };
    const Field envelope = [](const CVantrelStruct& z) { return z.filterEnvOn ? z.filterEnvIntensity : -1; };
    const Field bend = [](const CVantrelStruct& z) { return static_cast<int>(z.pitchBendUp); };
    const Field mono = [](const CVantrelStruct& z) { return z.voiceMode; };
    const Field lfo = [](const CVantrelStruct& z) { return z.lfos[0].waveform * 100 + z.lfos[1].on; };
    const Field oneShot = [](const CVantrelStruct& z) { return z.oneShot * 10 + z.sample.loopMode; };
    const Field ampRow = [](const CVantrelStruct& z) { return Modulation(z, 5, 1); };
    const Field filterRow = [](const CVantrelStruct& z) { return Modulation(z, 8, 1); };
    const Field auxRow = [](const CVantrelStruct& z) { return Modulation(z, 11, 1); };
    const Field pressure = [](const CVantrelStruct& z) { return Modulation(z, 3, 3) * 1000 + Modulation(z, 3, 16); };
    const Field extra = [](const CVantrelStruct& z) { return Modulation(z, 29, 7) * 1000 + Modulation(z, 23, 7); };
    // Routings that have the writer write an LFO: from one, or onto the
    // depth of the zone's last (a pitch LFO of the writer's own with none).
    const Field lfoRoutings = [](const CVantrelStruct& z) {
        int count = 0;
        for (int i = 0; i < z.UsedModulations(); ++i) {
            const CMod& m = z.modulations[static_cast<std::size_t>(i)];
            count += m.source == 7 || m.source == 8 || m.destination == 15 || m.destination == 16;
        }
        return count;
    };
    const Field wheelDepth = [](const CVantrelStruct& z) { return Modulation(z, 15, 2); };
    // The LFO's pitch row, and a count of routings from an LFO onto an LFO's
    // rate or depth.
    const Field lfoOntoLfo = [](const CVantrelStruct& z) {
        int count = 0;
        for (int i = 0; i < z.UsedModulations(); ++i) {
            const CMod& m = z.modulations[static_cast<std::size_t>(i)];
            count += (m.source == 7 || m.source == 8) && (m.destination == 14 || m.destination == 15);
        }
        return Modulation(z, 4, 7) * 10 + count;
    };
    const auto levels = [](int slot, int a, int b) {
        return Field([=](const CVantrelStruct& z) {
            const CEnv& e = z.envelopes[static_cast<std::size_t>(slot)];
            return e.levels[static_cast<std::size_t>(a)] * 1000 + e.levels[static_cast<std::size_t>(b)];
        });
    };
    // The stages of the envelope's six segments as digits (0 none, 1
    // attack, 2 decay, 3 release).
    const auto stages = [](int slot) {
        return Field([=](const CVantrelStruct& z) {
            int digits = 0;
            for (std::size_t k = 0; k < 6; ++k)
                digits = digits * 10 + z.envelopes[static_cast<std::size_t>(slot)].stages[k];
            return digits;
        });
    };
    const Field lfoTiming = [](const CVantrelStruct& z) {
        return static_cast<int>(z.lfos[0].delay) * 10 + z.lfos[0].retrigger;
    };
    const Field shape = [](const CVantrelStruct& z) {
        const CEnv& e = z.envelopes[CVantrelStruct::PitchEnvelope];
        return e.pointCount * 10 + e.lastPoint;
    };
    const Case cases[] = {
        // Each envelope record fills its own slot, from its start level (byte
        // 4) through the end levels of its six stages; the fifth adds the
        // sustain-release offset to the fourth and stays within 127.
        {"amplitude envelope levels 4 and 5", {{W + 126 + 28, 50}, {W + 126 + 34, 100}},
         levels(CVantrelStruct::AmpEnvelope, 4, 5), 50127},
        {"auxiliary envelope levels 1 and 2", {{W + 38 + 10, 77}, {W + 38 + 16, 11}},
         levels(CVantrelStruct::PitchEnvelope, 1, 2), 77011},
        {"filter envelope levels 3 and 6", {{W + 186, 0}, {W + 198, 40}, {W + 82 + 22, 33}},
         levels(CVantrelStruct::FilterEnvelope, 3, 6), 33000},
        {"amplitude envelope start and first level", {{W + 126 + 4, 20}, {W + 126 + 10, 90}},
         levels(CVantrelStruct::AmpEnvelope, 0, 1), 20090},
        {"filter envelope start and first level", {{W + 186, 0}, {W + 198, 40}, {W + 82 + 4, 5}, {W + 82 + 10, 60}},
         levels(CVantrelStruct::FilterEnvelope, 0, 1), 5060},
        {"envelope stages", {}, shape, 64},
        // A routing onto a stage time scales the segments the simple values
        // add up: the attack up to the first highest of the four levels,
        // the decay on to the fourth, the release the fifth segment.
        {"amplitude stages, highest second level", {{W + 126 + 10, 50}, {W + 126 + 16, 90}, {W + 126 + 22, 90}},
         stages(CVantrelStruct::AmpEnvelope), 112230},
        {"amplitude stages, highest fourth level", {{W + 126 + 10, 50}, {W + 126 + 28, 90}},
         stages(CVantrelStruct::AmpEnvelope), 111130},
        {"filter stages, highest first level", {{W + 186, 0}, {W + 198, 40}, {W + 82 + 10, 90}},
         stages(CVantrelStruct::FilterEnvelope), 122230},
        {"lfo delay and retrigger", {{W + 230, 77}, {W + 234, 1}}, lfoTiming, 771},
        // Rows of a fixed source take their signed byte as the amount.
        {"layer byte 35 row", {{L + 35, 0xF6}}, [](const CVantrelStruct& z) { return Modulation(z, 33, 1); }, -10},
        {"byte 172 row", {{W + 172, 20}}, [](const CVantrelStruct& z) { return Modulation(z, 4, 11); }, 20},
        {"byte 176 row", {{W + 176, 0x81}}, [](const CVantrelStruct& z) { return Modulation(z, 4, 20); }, -127},
        {"pitch mode 1, root 72, fine 10", {{L + 44, 1}}, coarse, -11, 72, 10},
        {"pitch mode 1 fine", {{L + 44, 1}}, fine, -90, 72, 10},
        {"pitch mode 1 tracking", {{L + 44, 1}}, tracking, 0, 72, 10},
        {"low velocity 200", {{L + 40, 200}}, lowVelocity, 127},
        {"high velocity 200", {{L + 42, 200}}, highVelocity, 127},
        {"transpose -12 keys", {{578, 0xF4}}, lowKey, 9},
        {"transpose -12 tune", {{578, 0xF4}}, coarse, -12},
        // Transposed keys stay in the MIDI range.
        {"transpose +30 high key", {{578, 30}}, highKey, 127},
        {"transpose -30 low key", {{578, 0xE2}}, lowKey, 0},
        {"cutoff level 98", {{W + 186, 0}, {W + 190, 98}}, cutoff, 19797},
        {"cutoff level 99", {{W + 186, 0}, {W + 190, 99}}, cutoff, -1},
        {"two filters: the lower of the two levels", {{W + 186, 2}, {W + 188, 100}, {W + 190, 50}}, cutoff, 7878},
        {"filter envelope amount", {{W + 186, 0}, {W + 198, 40}}, envelope, 51},
        {"no filter envelope", {{W + 186, 0}, {W + 198, 0xF0}}, envelope, -1},
        {"velocity mode 2, x 120", {{W + 126 + 10, 120}, {W + 126 + 32, 2}}, velocity, 127},
        {"velocity mode 3, x 120", {{W + 126 + 10, 120}, {W + 126 + 32, 3}}, velocity, 96},
        {"velocity mode 0", {{W + 126 + 10, 120}}, velocity, 0},
        {"velocity to cutoff, mode 1", {{W + 82 + 10, 30}, {W + 82 + 8, 10}, {W + 82 + 32, 1}}, toCutoff, 20},
        {"velocity source adds to the cutoff amount", {{W + 200, 5}, {W + 204, 7}}, toCutoff, 7},
        {"patch select 2", {}, controller, 706495, 60, 0, 2},
        {"patch select -1", {}, controller, -1},
        {"bend range 13", {{W + 178, 13}}, bend, 2},
        {"bend range 7", {{W + 178, 7}}, bend, 7},
        {"voice mode 1", {{L + 34, 1}}, mono, 2},
        {"voice mode 3", {{L + 34, 3}}, mono, 1},
        {"lfo wave 3, second lfo", {{W + 224, 3}, {W + 176, 5}}, lfo, 401},
        {"lfo wave 7 keeps the default", {{W + 224, 7}}, lfo, 100},
        {"one-shot playback", {{W + 168, 1}, {W + 238, 2}}, oneShot, 11},
        {"loop byte 1", {{W + 238, 1}}, oneShot, 7},
        // Each velocity-to-envelope row is added once.
        {"amplitude velocity row", {{W + 164, 50}}, ampRow, -64},
        {"filter velocity row", {{W + 120, 20}}, filterRow, -25},
        {"auxiliary velocity row", {{W + 76, 99}}, auxRow, -127},
        {"remap 1: pressure becomes key pressure", {{550, 1}, {W + 211, 4}, {W + 223, 9}}, pressure, 9},
        {"remap 0: pressure removed", {{550, 0}, {W + 211, 4}, {W + 223, 9}}, pressure, 0},
        {"remap 2: pressure kept", {{W + 211, 4}, {W + 223, 9}}, pressure, 9000},
        {"extra modulation, mode 3", {{W + 280, 1}, {W + 284, 3}, {W + 282, 2}, {W + 206, 100}}, extra, 3003},
        // The wheel's depth on the LFO deepens the zone's last LFO routing;
        // with none the LFO reaches nothing, and the depth is left out.
        {"the wheel's depth on an LFO routed nowhere", {{W + 232, 10}, {W + 174, 127}, {W + 231, 50}}, lfoRoutings, 0},
        {"the wheel's depth on the LFO's pan", {{W + 232, 10}, {W + 174, 127}, {W + 231, 50}, {W + 223, 20}},
         wheelDepth, 50},
        // A source byte of 0 names the LFO: the LFO onto its own depth or
        // rate is left out, its pitch row kept.
        {"the LFO's depth by itself", {{W + 232, 0}, {W + 174, 127}, {W + 231, 50}, {W + 180, 0}, {W + 184, 20}},
         lfoOntoLfo, 2000},
        {"the LFO's rate by itself", {{W + 233, 0}, {W + 229, 30}, {W + 180, 0}, {W + 184, 20}}, lfoOntoLfo, 2000},
        // A depth exponent of 255 stays within the amount's scale.
        {"extra modulation, exponent 255", {{W + 280, 1}, {W + 284, 1}, {W + 282, 255}, {W + 206, 0x81}}, extra, -127000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bench.Reset();
        for (const auto& [at, value] : c.bytes)
            bench.buffer.Data()[at] = static_cast<uint8_t>(value);
        CVantrelStruct zone;
        ASSERT_EQ(bench.Map(zone, c.root, c.fine, c.patchSelect), 2);
        EXPECT_EQ(c.field(zone), c.want);
    }
    // Keys moved wholly past the MIDI range drop the zone with a log line;
    // so does a row that names no written file.
    bench.Reset();
    bench.buffer.Data()[578] = 100;
    CVantrelStruct zone;
    EXPECT_EQ(MapEnsoniqZone(zone, bench.buffer, bench.table, {MappingBench::L, MappingBench::W, 1, 40, 50, 60, 0, -1}), 1);
    bench.Reset();
    CVantrelStruct other;
    EXPECT_EQ(MapEnsoniqZone(other, bench.buffer, bench.table, {MappingBench::L, MappingBench::W, 2, 40, 50, 60, 0, -1}), 1);
    EXPECT_EQ(MapEnsoniqZone(other, bench.buffer, bench.table, {MappingBench::L, MappingBench::W, 3000, 40, 50, 60, 0, -1}), 1);
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("Ensoniq: keys 40-50 transposed by 100 leave the MIDI range; zone dropped"), std::string::npos);
}

} // namespace

namespace {

TEST(EnsoniqConversion, MalformedRecordsAreCutOrPassedOverWithALogLine)
{
    const ScratchFolder folder;
    RunPython(EnsoniqPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
inst, off = piano_instrument()
def variant(name, edit):
    b = bytearray(inst)
    edit(b)
    open(folder + name + '.efe', 'wb').write(efe_file(bytes(b)))
def far_pointer(b):  # wavesample 3 points past the instrument
    b[60 + 4 * 21:64 + 4 * 21] = pointer_field(len(b) - 16)
def key_200(b):      # layer 4 plays wavesample 200
    for k in range(88):
        b[off['layers'][4] + 48 + 2 * k] = 200
def no_table(b):     # layer 2 names pitch table 9, which is not there
    b[off['layers'][2] + 44] = 9
def long_size(b):    # wavesample 1 claims 16 MB of words
    b[off['wavesamples'][1]:off['wavesamples'][1] + 4] = bytes([255, 255, 255, 255])
def far_layer(b):    # layer 0 points past the instrument
    b[60 + 4 * 10:64 + 4 * 10] = pointer_field(len(b) + 4096)
def owner_200(b):    # wavesample 3 plays the data of wavesample 200
    b[off['wavesamples'][3] + 34] = 200
def far_start(b):    # wavesample 1 starts past its 200 words
    put_address(b, off['wavesamples'][1] + 240, 60000)
for name, edit in (('far', far_pointer), ('key200', key_200), ('notable', no_table), ('long', long_size),
                   ('farlayer', far_layer), ('owner200', owner_200), ('farstart', far_start)):
    variant(name, edit)
)");
    const struct {
        const char* file;
        int zones;
        const char* logged;
    } cases[] = {
        {"far", 12, "Ensoniq: wavesample 3 of layer 4 or its pitch table is missing"},
        {"key200", 12, "Ensoniq: wavesample 200 of layer 4 or its pitch table is missing"},
        {"notable", 9, "Ensoniq: wavesample 6 of layer 2 or its pitch table is missing"},
        {"long", 13, "Ensoniq: sample data of 16780767 bytes at 3840 cut to the instrument"},
        {"farlayer", 10, nullptr},
        {"owner200", 12, "Ensoniq: wavesample 3 plays the data of wavesample 200, which is missing"},
        {"farstart", 13, "Ensoniq: wavesample 1: start 60000 lies outside its 200 frames; the file starts at 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ByteBuffer buffer = BufferOf(ReadBytes(folder.Os(std::string(c.file) + ".efe")));
        FileTable table;
        const std::u16string samples = folder.Path(c.file);
        FileUtil::CreateFolder(samples);
        ASSERT_EQ(ExtractEnsoniqSamples(buffer, samples, table, 199, u"Bank", {}), 2);
        EnsoniqRecorder recorder;
        EXPECT_EQ(TranslateEnsoniqInstrument(buffer, table, recorder), c.zones);
        if (c.logged)
            EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find(c.logged), std::string::npos);
        // A table without the rows the keys name gives no zone.
        FileTable none;
        EXPECT_EQ(TranslateEnsoniqInstrument(buffer, none, recorder), 0);
    }
    // Every marker of every written AIFF file lies within its frames.
    const std::string markers = RunPython("import glob, struct\nfor path in sorted(glob.glob('" + folder.Os() + R"(/*/*.aif')):
    raw = open(path, 'rb').read()
    frames = struct.unpack_from('>I', raw, raw.find(b'COMM') + 10)[0]
    at = raw.find(b'MARK')
    count = struct.unpack_from('>H', raw, at + 8)[0] if at > 0 else 0
    p = at + 10
    for _ in range(count):
        position = struct.unpack_from('>I', raw, p + 2)[0]
        if position > frames:
            print(path, position, frames)
        p += 6 + 1 + raw[p + 6] + (0 if raw[p + 6] % 2 else 1)
print('ok')
)");
    EXPECT_EQ(markers, "ok\n");
}

// A wavesample without words becomes silence of its layer's delay: the
// delay is signed, and the silence never outgrows the instrument.
TEST(EnsoniqConversion, SilenceOfAWavesampleWithoutWordsIsHeldToTheInstrument)
{
    const ScratchFolder folder;
    const struct {
        const char* name;
        int delay;
        int rate;
        int result, frames;
        const char* logged;
    } cases[] = {
        {"short", 10, 1, 2, 441, nullptr},
        {"longest", 0x7FFF, 2, 2, 1280, "Ensoniq: wavesample 1: a delay of 10223304 words cut to 1280"},
        // No frames make no file.
        {"negative", 0xFFFF, 2, 1, -1, "Ensoniq: wavesample 1 has no words and no delay; no file written"},
    };
    std::string writer = EnsoniqPrelude + "folder = '" + folder.Os() + "/'\n";
    for (const auto& c : cases)
        writer += "b, _ = instrument({1: wavesample('SILENT', [], rate=" + std::to_string(c.rate) +
                  ")}, [layer([1] * 88, value46=" + std::to_string(c.delay) + ")])\nopen(folder + '" + c.name +
                  ".efe', 'wb').write(efe_file(b))\n";
    RunPython(writer);
    std::string reader = "import os, wave\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteBuffer buffer = BufferOf(ReadBytes(folder.Os(std::string(c.name) + ".efe")));
        FileTable table;
        const std::u16string samples = folder.Path(c.name);
        FileUtil::CreateFolder(samples);
        EXPECT_EQ(ExtractEnsoniqSamples(buffer, samples, table, 198, u"Bank", {}), c.result);
        if (c.logged) {
            EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find(c.logged), std::string::npos);
        }
        const std::string file = folder.Os(std::string(c.name) + "/SILENT.wav");
        reader += "print(wave.open('" + file + "').getnframes() if os.path.exists('" + file + "') else -1)\n";
    }
    std::string want;
    for (const auto& c : cases)
        want += std::to_string(c.frames) + "\n";
    EXPECT_EQ(RunPython(reader), want);
}

// Wavesamples whose names differ only in case, which the path lookup takes
// for one file, keep a file each: Latin-1 letters fold as ASCII ones do, and
// a numbered name that an earlier wavesample's name already holds is
// numbered on.
TEST(EnsoniqConversion, NamesThatMeetIgnoringCaseKeepAFileEach)
{
    const struct {
        const char* label;
        // Python literals of the names of wavesamples 1, 2, ...
        std::vector<std::string> names;
        // Their files: a name met first keeps its own, a later one takes its
        // wavesample's number and counts on from there.
        std::vector<std::string> files;
    } cases[] = {
        {"Latin-1 capitals and small letters",
         {"'\\u00c9T\\u00c9'", "'\\u00e9t\\u00e9'"},
         {"\u00c9T\u00c9.wav", "\u00e9t\u00e9 2.wav"}},
        {"a number an earlier name holds", {"'B 3'", "'B'", "'b'"}, {"B 3.wav", "B.wav", "b 4.wav"}},
        {"Latin-1 and an earlier numbered name",
         {"'\\u00c9 3'", "'\\u00c9'", "'\\u00e9'", "'\\u00e9 4'"},
         {"\u00c9 3.wav", "\u00c9.wav", "\u00e9 4.wav", "\u00e9 4 4.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ScratchFolder folder;
        std::string entries, keys;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            entries += n + ": wavesample(" + c.names[i] + ", [" + n + "00] * " + std::to_string(40 + 20 * i) + "), ";
            keys += "[" + n + "] * 20 + ";
        }
        RunPython(EnsoniqPrelude + "folder = '" + folder.Os() + "/'\n" + "inst, off = instrument({" + entries +
                  "}, [layer(" + keys + "[])] + [None] * 7)\nopen(folder + 'case.efe', 'wb').write(efe_file(inst))\n");
        const ByteBuffer buffer = BufferOf(ReadBytes(folder.Os("case.efe")));
        FileTable table;
        FileUtil::CreateFolder(folder.Path("s"));
        ASSERT_EQ(ExtractEnsoniqSamples(buffer, folder.Path("s"), table, 198, u"Bank", {}), 2);
        std::set<std::string> files;
        std::vector<std::string> names;
        for (std::size_t row = 1; row <= c.names.size(); ++row) {
            files.insert(ToOsPath(table[row][0]));
            names.push_back(std::filesystem::path(ToOsPath(table[row][0])).filename().string());
        }
        EXPECT_EQ(files.size(), c.names.size());
        EXPECT_EQ(names, c.files);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Os("s")), {}),
                  static_cast<std::ptrdiff_t>(c.names.size()));
    }
}

// Instruments extracted one after another into one folder for one request,
// each with a wavesample "PIANO" of other words, so that the third's
// numbered name goes past two files; the fourth holds the third's
// wavesample again, which its file serves, and a wavesample "piano" whose
// name meets those files ignoring case: it takes the next free number, as
// the shared wavesample took none.
TEST(EnsoniqConversion, AWavesampleAnEarlierFileServesTakesNoNumber)
{
    const ScratchFolder folder;
    RunPython(EnsoniqPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
for n, entries in enumerate([{1: wavesample('PIANO', [100] * 40)}, {1: wavesample('PIANO', [200] * 40)},
                             {1: wavesample('PIANO', [300] * 40)},
                             {1: wavesample('PIANO', [300] * 40), 2: wavesample('piano', [400] * 60)}]):
    inst, off = instrument(entries, [layer([1] * 20 + [2] * 20 * (len(entries) - 1))] + [None] * 7)
    open(folder + 'x%d.efe' % n, 'wb').write(efe_file(inst))
)");
    FileUtil::CreateFolder(folder.Path("s"));
    WrittenSamples record;
    std::vector<std::string> names;
    for (int n = 0; n < 4; ++n) {
        const ByteBuffer buffer = BufferOf(ReadBytes(folder.Os("x" + std::to_string(n) + ".efe")));
        FileTable table;
        ASSERT_EQ(ExtractEnsoniqSamples(buffer, folder.Path("s"), table, 198, u"Bank", &record), 2);
        for (std::size_t row = 1; row < table.size() && !table[row][0].empty(); ++row)
            names.push_back(std::filesystem::path(ToOsPath(table[row][0])).filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"PIANO.wav", "PIANO 1.wav", "PIANO 2.wav", "PIANO 2.wav",
                                               "piano 3.wav"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Os("s")), {}), 4);
}

TEST(EnsoniqConversion, AFailedWriteEndsTheExtractionAndNamesNoUnwrittenFile)
{
    const ScratchFolder folder;
    RunPython(EnsoniqPrelude + "folder = '" + folder.Os() + "/'\n" + PianoFile);
    const ByteBuffer buffer = BufferOf(ReadBytes(folder.Os("piano.efe")));
    FileTable table;
    EXPECT_EQ(ExtractEnsoniqSamples(buffer, folder.Path("missing/folder"), table, 198, u"Bank", {}), 1);
    for (const FileTableRow& row : table)
        EXPECT_TRUE(row[0].empty() && row[1].empty());
    // The second wavesample's file cannot be made (a folder holds its name):
    // the first keeps its file and row, nothing after it is written.
    const std::string samples = folder.Os("samples");
    std::filesystem::create_directories(samples + "/PIANO      1.wav");
    EXPECT_EQ(ExtractEnsoniqSamples(buffer, folder.Path("samples"), table, 198, u"Bank", {}), 1);
    EXPECT_TRUE(table[1][0].ends_with(u"PIANO.wav") && table[1][1] == u"PIANO") << N(table[1][0]);
    for (std::size_t n = 2; n < table.size(); ++n)
        EXPECT_TRUE(table[n][0].empty() && table[n][1].empty()) << n;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(samples))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

} // namespace

namespace {

// A patch of an instrument converted under a base name, inflated and
// checked by xmllint, its zones' keys, root keys and sample files compared
// with the model; every extracted file read by libsndfile and compared with
// the model's words and loop. Prints what differs.
const char* const PatchOracle = R"(
import subprocess, zlib, os, re, numpy, soundfile
import xml.etree.ElementTree as ET
def check_patch(inst, off, base, path):
    names, stems = row_names(inst, off, base)
    # Keys, root, sample file and the patch select's controller 70 range.
    model = sorted((z[0], z[1], z[4], z[15], None if z[14] < 0 else (32 * z[14], 32 * z[14] + 31))
                   for z in model_zones(inst, off, names))
    text = zlib.decompress(open(path, 'rb').read()[170:])
    open(path + '.xml', 'wb').write(text)
    root = ET.fromstring(text)
    ranges = {}
    for group in root.iter('V2_Group'):
        c = {e.get('name'): e.get('value') for e in group.find('StartCriteria')}
        on = c.get('mode') == 'on_controller' and c.get('controller') == '70'
        ranges[group.get('index')] = (int(c['cc_min']), int(c['cc_max'])) if on else None
    zones = []
    for zone in root.iter('V2_Zone'):
        v = {e.get('name'): e.get('value') for e in zone.find('Parameters')}
        file = zone.find("Sample/V[@name='file_ex2']").get('value')
        stem = re.sub(r'^@F-[0-9]{10}', '', os.path.splitext(file.replace('\\', '/').split('/')[-1])[0])
        zones.append((int(v['lowKey']), int(v['highKey']), int(v['rootKey']), stem, ranges[zone.get('groupIdx')]))
    if sorted(zones) != model:
        print('zones differ', path, sorted(zones), model)
    lint = subprocess.run(['xmllint', '--noout', path + '.xml'], capture_output=True, text=True)
    if lint.returncode != 0:
        print('lint', path, lint.stderr)
    samples = os.path.dirname(path)
    for n, stem in stems.items():
        data, rate = soundfile.read(os.path.join(samples, stem + '.wav'), dtype='int16')
        words, loop = extracted_words(inst, off, n)
        if len(words) == 0:
            # The piano's wavesample without words: silence for its layer's
            # delay of 10 ms.
            words = numpy.zeros(441, dtype=numpy.int16)
        if rate != rate_hz(inst[off['wavesamples'][n] + 272]) or not numpy.array_equal(data, words):
            print('sample differs', n, stem, rate, len(data), len(words))
        raw = open(os.path.join(samples, stem + '.wav'), 'rb').read()
        at = raw.find(b'smpl')
        loops = struct.unpack_from('<I', raw, at + 36)[0] if at > 0 else 0
        got = struct.unpack_from('<II', raw, at + 52) if loops else None
        if got != loop:
            print('loop differs', n, got, loop)
)";

// Every patch of the piano listed in "patches.txt", then "ok".
const std::string LibraryOracle = std::string(PatchOracle) + R"(
for path in open(folder + 'patches.txt').read().split():
    check_patch(inst, off, 'Piano', path)
print('ok')
)";

class EnsoniqLibrary : public ConverterLibraryTest {
protected:
    // The converter library keeps its own session logs: all their lines.
    static std::string LibraryLog()
    {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(HostFolder() + "/VConvert Logs"))
            text += ReadBytes(entry.path().string());
        return text;
    }


    ScratchFolder scratch;
};

TEST_F(EnsoniqLibrary, InstrumentFilesAndDiskInstrumentsBecomePatchesOfTheirModels)
{
    const std::string setup = R"(
inst, off = piano_instrument()
open(folder + 'Piano.efe', 'wb').write(efe_file(inst))
open(folder + 'Piano.efa', 'wb').write(efe_file(inst))
# On the disk the instrument lies in two runs around other blocks.
count = len(inst) // 512
disk([(inst, [40, 41, 42] + list(range(70, 70 + count - 3)))], path=folder + 'disk.img')
)";
    RunPython(EnsoniqPrelude + "folder = '" + scratch.Os() + "/'\n" + setup);
    std::vector<std::string> paths;
    std::string patches;
    // Both files are known by their bytes; the ".efa" is shown under a name
    // ending in ".efe", which the patch name leaves out.
    EXPECT_EQ(DetectFileType(scratch.Path("Piano.efe")), 192);
    EXPECT_EQ(DetectFileType(scratch.Path("Piano.efa")), 193);
    for (const auto& [file, type, display, folder] :
         {std::tuple{"Piano.efe", 192, "Piano", "file"}, std::tuple{"Piano.efa", 193, "Piano.efe", "efa"}}) {
        ASSERT_EQ(Convert(scratch.Os(file), type, display, scratch.Os(folder), paths), 2) << folder;
        ASSERT_EQ(paths.size(), 1u);
        patches += paths[0] + "\n";
    }
    const std::string copy = HostFolder() + "/VConvert Temp/Piano.efe";
    std::filesystem::remove(copy);
    ASSERT_EQ(Convert("{" + scratch.Os("disk.img") + "}", 30, "Piano", scratch.Os("disk"), paths, 0, 40), 2);
    ASSERT_EQ(paths.size(), 1u);
    patches += paths[0] + "\n";
    // The instrument as read from the medium is kept in the temporary folder.
    EXPECT_TRUE(ReadBytes(copy).substr(512) == ReadBytes(scratch.Os("Piano.efe")).substr(512));
    WriteBytes(scratch.Os("patches.txt"), patches);
    const std::string verdict = RunPython(EnsoniqPrelude + "folder = '" + scratch.Os() + "/'\n" + setup + LibraryOracle);
    EXPECT_EQ(verdict, "ok\n");
}

// A disk whose root directory holds a sub-directory with two instruments:
// the piano in one run and a second instrument in three runs, whose later
// wavesample records and the data one of them plays lie past the first
// gap. The same disk also as a ".gkh" image; sources names each instrument
// and its record offsets.
const char* const NestedDisk = R"(
piano, piano_off = piano_instrument()
fw = {1: wavesample('FRAG LOW', [(i * 53) % 4000 - 2000 for i in range(700)], loop=2, loop_start=100,
                    loop_end=600, root=48, extra=voice_bytes(11)),
      2: wavesample('FRAG HIGH', [(i * 29) % 3000 - 1500 for i in range(900)], loop=3, loop_start=200,
                    loop_end=800, rate=0, root=72, extra=voice_bytes(12)),
      3: wavesample('FRAG COPY', [], owner=2, end=900, loop=2, loop_start=10, loop_end=500, root=84,
                    extra=voice_bytes(13))}
frag, frag_off = instrument(fw, [layer([1] * 30 + [2] * 30), layer([0] * 60 + [3] * 28, value46=7)],
                            masks=(3, 0, 0, 0))
count = len(frag) // 512
frag_blocks = [90, 91, 92] + list(range(120, 124)) + list(range(150, 150 + count - 7))
assert frag_off['wavesamples'][2] // 512 >= 3 and frag_off['wavesamples'][3] // 512 >= 7
image = bytearray(disk([(piano, 40), (frag, frag_blocks)]))
image[3 * 512:5 * 512] = directory([directory_entry(2, 'SOUNDS', 2, 30), directory_entry(1, 'OS FILE', 3, 60)])
image[30 * 512:32 * 512] = directory([directory_entry(3, 'PIANO', len(piano) // 512, 40),
                                      directory_entry(3, 'FRAG', count, 90)])
open(folder + 'disk.img', 'wb').write(image)
open(folder + 'disk.gkh', 'wb').write(gkh(bytes(image)))
sources = {'PIANO': (piano, piano_off), 'FRAG': (frag, frag_off)}
)";

// The sub-directory's instruments, listed from each image, convert through
// the built library from the items the listing gives: each reads back as
// stored (zones and details equal the model's), its patch and sample files
// equal the model's, and each of its wavesample items becomes the sample
// file of its played words.
TEST_F(EnsoniqLibrary, InstrumentsOfSubDirectoriesConvertFromTheirListedItems)
{
    const std::string setup = EnsoniqPrelude + "folder = '" + scratch.Os() + "/'\n" + NestedDisk;
    const std::string model = RunPython(setup + R"(
# The wavesample items each instrument lists: name, number, owner, size.
for name, (inst, off) in sources.items():
    for n, at in sorted(off['wavesamples'].items()):
        owner = ', Copy of %d' % inst[at + 34] if inst[at + 34] else ''
        size = inst[at] * 16 + inst[at + 3] * 256 + inst[at + 2] * 65536 + inst[at + 1] // 16
        print('@@ %s %s (%d%s)|%d' % (name, inst[at + 10:at + 22].decode().rstrip(' '), n, owner, size))
for name, (inst, off) in sources.items():
    names, stems = row_names(inst, off, name)
    print('==', name)
    for z in model_zones(inst, off, names):
        print(zone_line(z))
    print('--')
    for line in model_details(inst, off, names):
        print(line)
)");
    const auto modelOf = [&](const std::string& name) {
        const std::size_t from = model.find("== " + name + "\n") + name.size() + 4;
        const std::size_t to = model.find("==", from);
        return model.substr(from, to == std::string::npos ? std::string::npos : to - from);
    };
    const auto itemsOf = [&](const std::string& name) {
        std::string lines;
        std::istringstream all(model);
        for (std::string line; std::getline(all, line);)
            if (line.starts_with("@@ " + name + " "))
                lines += line + "\n";
        return lines;
    };
    const auto list = [](const std::u16string& path, FileType type, int32_t location) {
        CSamplerObject request;
        request.SetPathAndName(u"", path);
        request.FileType = type;
        request.LocatorL = location;
        SamplerObjectList items;
        EnumerateEnsoniqMedium(items, request, false, false);
        return items;
    };
    std::string manifest;
    for (const char* kind : {"img", "gkh"}) {
        SCOPED_TRACE(kind);
        const SamplerObjectList root = list(U("{" + scratch.Os(std::string("disk.") + kind) + "}"), 0, 0);
        ASSERT_EQ(root.size(), 2u);
        ASSERT_EQ(root[0]->FileType, 31);
        const SamplerObjectList instruments = list(root[0]->SourcePath, 31, root[0]->LocatorL);
        ASSERT_EQ(instruments.size(), 2u);
        for (const auto& item : instruments) {
            const std::string name = N(item->DisplayName);
            SCOPED_TRACE(name);
            ASSERT_EQ(item->FileType, 30);
            const std::string folder = scratch.Os(std::string(kind) + "/" + name);
            std::vector<std::string> paths;
            ASSERT_EQ(Convert(N(item->SourcePath), 30, name, folder, paths, item->LocatorP, item->LocatorL), 2);
            ASSERT_EQ(paths.size(), 1u);
            manifest += "patch " + name + " " + paths[0] + "\n";
            // The instrument as read from the medium maps to the model's
            // zones, envelopes, LFOs and modulations.
            ByteBuffer buffer = BufferOf(ReadBytes(HostFolder() + "/VConvert Temp/" + name + ".efe"));
            FileTable table;
            const std::u16string samples = U(scratch.Os(std::string(kind) + "/" + name + "-mapped"));
            FileUtil::CreateFolder(samples);
            ASSERT_EQ(ExtractEnsoniqSamples(buffer, samples, table, 198, U(name), {}), 2);
            EnsoniqRecorder recorder;
            TranslateEnsoniqInstrument(buffer, table, recorder);
            EXPECT_EQ(recorder.text + "--\n" + recorder.details, modelOf(name));
            const SamplerObjectList wavesamples = list(item->SourcePath, 30, item->LocatorL);
            std::string listed;
            for (const auto& wavesample : wavesamples)
                listed += "@@ " + name + " " + N(wavesample->DisplayName) + "|" +
                          std::to_string(wavesample->LocatorS) + "\n";
            EXPECT_EQ(listed, itemsOf(name));
            for (const auto& wavesample : wavesamples) {
                const std::string label = N(wavesample->DisplayName);
                const int n = std::stoi(label.substr(label.rfind('(') + 1));
                const std::string display = std::string(kind) + name + std::to_string(n);
                const int result = Convert(N(wavesample->SourcePath), 81, display, scratch.Os("one"), paths,
                                           wavesample->LocatorP, wavesample->LocatorL);
                manifest += "sample " + name + " " + std::to_string(n) + " " + std::to_string(result) + " " +
                            display + "\n";
            }
        }
    }
    WriteBytes(scratch.Os("manifest.txt"), manifest);
    const std::string verdict = RunPython(setup + PatchOracle + R"(
import glob
for line in open(folder + 'manifest.txt'):
    fields = line.split()
    inst, off = sources[fields[1]]
    if fields[0] == 'patch':
        check_patch(inst, off, fields[1], fields[2])
        continue
    n, result, display = int(fields[2]), int(fields[3]), fields[4]
    W = off['wavesamples'][n]
    addr = lambda at: (inst[at] * 256 + inst[at + 2]) * 128 + (inst[at + 4] >> 1)
    # Only a wavesample whose addresses play some words makes a file.
    if result != (2 if addr(W + 248) > addr(W + 240) else 1):
        print('result differs', display, result)
    if result != 2:
        continue
    files = glob.glob(folder + 'one/**/' + display + '.wav', recursive=True)
    data, rate = soundfile.read(files[0], dtype='int16')
    words, loop = extracted_words(inst, off, n)
    if rate != rate_hz(inst[W + 272]) or not numpy.array_equal(data, words):
        print('single sample differs', display, rate, len(data), len(words))
print('ok')
)");
    EXPECT_EQ(verdict, "ok\n");
}

// The nested disk again, its directories laid out for a whole-disc walk:
// SOUNDS holds the piano and the directory DEEP with the second
// instrument, EMPTY holds nothing, ".." holds the piano once more under a
// name like an instrument file's, and an OS file lies at the root; the
// marks of blocks 1 and 2 make it known as an Ensoniq medium.
const char* const WalkedDisk = R"(
image[550:552], image[1052:1054] = b'ID', b'OS'
image[3 * 512:5 * 512] = directory([directory_entry(2, 'SOUNDS', 2, 30), directory_entry(2, 'EMPTY', 2, 34),
                                    directory_entry(2, '..', 2, 36), directory_entry(1, 'OS FILE', 3, 60)])
image[30 * 512:32 * 512] = directory([directory_entry(3, 'PIANO', len(piano) // 512, 40),
                                      directory_entry(2, 'DEEP', 2, 32)])
image[32 * 512:34 * 512] = directory([directory_entry(3, 'FRAG', count, 90)])
image[34 * 512:36 * 512] = directory([])
image[36 * 512:38 * 512] = directory([directory_entry(3, 'PIANO.EFE', len(piano) // 512, 40)])
open(folder + 'disc.img', 'wb').write(image)
open(folder + 'disc.gkh', 'wb').write(gkh(bytes(image)))
)";

// The walked disc with a directory "." beside "..", both holding PIANO.
const char* const DotDirectory = R"(
image[3 * 512:5 * 512] = directory([directory_entry(2, 'SOUNDS', 2, 30), directory_entry(2, 'EMPTY', 2, 34),
                                    directory_entry(2, '..', 2, 36), directory_entry(2, '.', 2, 38),
                                    directory_entry(1, 'OS FILE', 3, 60)])
image[38 * 512:40 * 512] = directory([directory_entry(3, 'PIANO', len(piano) // 512, 40)])
open(folder + 'disc.img', 'wb').write(image)
open(folder + 'disc.gkh', 'wb').write(gkh(bytes(image)))
)";

// The patches a conversion wrote, relative to the folder, sorted.
std::vector<std::string> Below(const std::string& folder, const std::vector<std::string>& paths)
{
    std::vector<std::string> relative;
    for (const std::string& path : paths)
        relative.push_back(path.starts_with(folder + "/") ? path.substr(folder.size() + 1) : path);
    std::sort(relative.begin(), relative.end());
    return relative;
}

// A whole disc and one of its directories convert through the built
// library into the folder tree of the disc's directories: under "Ensoniq
// CD" from the root (with the folder option 1 too, which only adds each
// instrument's own folder), under the directory's name from a directory
// with the folder option 1, and from the disc's ".gkh" image as from the
// disc. Directories named ".." and "." write into folders of their own
// inside the destination, an empty one leaves no folder, and every patch
// holds the zones and samples of its instrument's model.
TEST_F(EnsoniqLibrary, WholeDiscsWriteTheTreeOfTheirDirectories)
{
    const std::string setup =
        EnsoniqPrelude + "folder = '" + scratch.Os() + "/'\n" + NestedDisk + WalkedDisk + DotDirectory;
    RunPython(setup);
    const std::string disc = "{" + scratch.Os("disc.img") + "}";
    const auto convert = [&](const std::string& source, FileType type, const std::string& name, int32_t location,
                             int option, int direct, const std::string& out, std::vector<std::string>& paths) {
        std::u16string sourceText = U(source), nameText = U(name), programs = U(scratch.Os(out));
        SamplerObject request{};
        request.SourcePath = sourceText.data();
        request.DisplayName = nameText.data();
        request.DestProgramPath = programs.data();
        request.FileType = type;
        request.LocatorL = location;
        request.Translate = 1;
        ConversionOptions options{};
        options.words[2] = option;
        // With 1, the destination itself, without a folder named after the
        // request: the tree below it is the walk's own.
        options.words[14] = direct;
        return entry(nullptr, &request, &options, nullptr, nullptr, CollectWrittenInstruments, &paths);
    };
    const struct {
        std::string source;
        FileType type;
        std::string name;
        int32_t location;
        int option;
        int direct;
        std::vector<std::string> patches;
    } cases[] = {
        {disc, 12, "Disc", 0, 0, 1,
         {"Ensoniq CD/SOUNDS/DEEP/FRAG.vqi", "Ensoniq CD/SOUNDS/PIANO.vqi", "Ensoniq CD/_ 1/PIANO.vqi",
          "Ensoniq CD/_/PIANO.vqi"}},
        {disc, 12, "Disc", 0, 1, 1,
         {"Ensoniq CD/SOUNDS/DEEP/FRAG/FRAG.vqi", "Ensoniq CD/SOUNDS/PIANO/PIANO.vqi", "Ensoniq CD/_ 1/PIANO/PIANO.vqi",
          "Ensoniq CD/_/PIANO/PIANO.vqi"}},
        {disc + "\\SOUNDS", 31, "SOUNDS", 30, 1, 1, {"SOUNDS/DEEP/FRAG/FRAG.vqi", "SOUNDS/PIANO/PIANO.vqi"}},
        // The folder the request's name gives the directory is its only
        // folder of that name.
        {disc + "\\SOUNDS", 31, "SOUNDS", 30, 1, 0, {"SOUNDS/DEEP/FRAG/FRAG.vqi", "SOUNDS/PIANO/PIANO.vqi"}},
        // A name ending in a blank names one folder, the one the patches
        // and their samples share.
        {disc + "\\SOUNDS", 31, "SOUNDS ", 30, 1, 1, {"SOUNDS/DEEP/FRAG/FRAG.vqi", "SOUNDS/PIANO/PIANO.vqi"}},
        // A request without a name adds no folder for it.
        {disc + "\\SOUNDS", 31, "", 30, 1, 1, {"DEEP/FRAG/FRAG.vqi", "PIANO/PIANO.vqi"}},
        // The disc as a ".gkh" image is known as the disc it holds.
        {"{" + scratch.Os("disc.gkh") + "}", 12, "Disc", 0, 0, 1,
         {"Ensoniq CD/SOUNDS/DEEP/FRAG.vqi", "Ensoniq CD/SOUNDS/PIANO.vqi", "Ensoniq CD/_ 1/PIANO.vqi",
          "Ensoniq CD/_/PIANO.vqi"}},
    };
    std::string manifest;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.source + " option " + std::to_string(c.option) + " direct " + std::to_string(c.direct));
        const std::string out = "out" + std::to_string(i);
        std::vector<std::string> paths;
        ASSERT_EQ(convert(c.source, c.type, c.name, c.location, c.option, c.direct, out, paths), 2);
        EXPECT_EQ(Below(scratch.Os(out), paths), c.patches);
        EXPECT_FALSE(std::filesystem::exists(scratch.Os(out + "/Ensoniq CD/EMPTY")));
        EXPECT_FALSE(std::filesystem::exists(scratch.Os(out + "/Ensoniq CD/OS FILE")));
        EXPECT_FALSE(std::filesystem::exists(scratch.Os(out + "/SOUNDS ")));
        for (const std::string& path : paths)
            manifest += std::filesystem::path(path).stem().string() + " " + path + "\n";
    }
    // Nothing was written beside the destinations.
    EXPECT_FALSE(std::filesystem::exists(scratch.Os("PIANO.vqi")));
    WriteBytes(scratch.Os("manifest.txt"), manifest);
    const std::string verdict = RunPython(setup + PatchOracle + R"(
for line in open(folder + 'manifest.txt'):
    name, path = line.split(' ', 1)
    inst, off = sources[name]
    check_patch(inst, off, name, path.rstrip('\n'))
print('ok')
)");
    EXPECT_EQ(verdict, "ok\n");
}

} // namespace

namespace {

// A directory holding two instruments of one name, the piano and the
// fragmented one, converted into one folder (the folder option 0): the
// second gets a numbered patch instead of writing over the first's, and
// each plays its own instrument's samples.
TEST_F(EnsoniqLibrary, InstrumentsOfOneNameSharingAFolderKeepAPatchEach)
{
    RunPython(EnsoniqPrelude + "folder = '" + scratch.Os() + "/'\n" + NestedDisk + R"(
image[550:552], image[1052:1054] = b'ID', b'OS'
image[30 * 512:32 * 512] = directory([directory_entry(3, 'PIANO', len(piano) // 512, 40),
                                      directory_entry(3, 'PIANO', count, 90)])
open(folder + 'same.img', 'wb').write(image)
)");
    std::vector<std::string> paths;
    ASSERT_EQ(Convert("{" + scratch.Os("same.img") + "}", 12, "Disc", scratch.Os("same"), paths), 2);
    const std::string folder = scratch.Os("same/Disc/Ensoniq CD/SOUNDS/");
    EXPECT_EQ(WrittenTree(scratch.Os("same")),
              "Disc/Ensoniq CD/SOUNDS/PIANO 1.vqi\nDisc/Ensoniq CD/SOUNDS/PIANO.vqi\n");
    const std::string first = ZoneSampleFiles(folder + "PIANO.vqi"), second = ZoneSampleFiles(folder + "PIANO 1.vqi");
    EXPECT_EQ(second, "FRAG COPY.wav\nFRAG HIGH.wav\nFRAG LOW.wav\n");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find("FRAG"), std::string::npos) << first;
}

// Two instruments of a directory converted into one folder (the folder
// option 0), FRAG and COPY, whose wavesamples have the same names but
// words of their own: the second's sample files get numbered names instead
// of writing over the first's, and each patch plays its own instrument's
// files.
TEST_F(EnsoniqLibrary, InstrumentsSharingAFolderKeepWavesamplesOfOneNameApart)
{
    RunPython(EnsoniqPrelude + "folder = '" + scratch.Os() + "/'\n" + NestedDisk + R"(
cw = {1: wavesample('FRAG LOW', [(i * 17) % 2000 - 1000 for i in range(300)], root=48, extra=voice_bytes(21)),
      2: wavesample('FRAG HIGH', [(i * 13) % 1000 - 500 for i in range(400)], root=72, extra=voice_bytes(22))}
copy, copy_off = instrument(cw, [layer([1] * 30 + [2] * 30)])
image = bytearray(disk([(piano, 40), (frag, frag_blocks), (copy, 300)]))
image[550:552], image[1052:1054] = b'ID', b'OS'
image[3 * 512:5 * 512] = directory([directory_entry(2, 'SOUNDS', 2, 30)])
image[30 * 512:32 * 512] = directory([directory_entry(3, 'FRAG', count, 90),
                                      directory_entry(3, 'COPY', len(copy) // 512, 300)])
open(folder + 'copies.img', 'wb').write(image)
)");
    std::vector<std::string> paths;
    ASSERT_EQ(Convert("{" + scratch.Os("copies.img") + "}", 12, "Disc", scratch.Os("copies"), paths), 2);
    const std::string folder = scratch.Os("copies/Disc/Ensoniq CD/SOUNDS/");
    EXPECT_EQ(ZoneSampleFiles(folder + "FRAG.vqi"), "FRAG COPY.wav\nFRAG HIGH.wav\nFRAG LOW.wav\n");
    const std::string copies = ZoneSampleFiles(folder + "COPY.vqi");
    EXPECT_EQ(copies.find("FRAG HIGH.wav"), std::string::npos) << copies;
    EXPECT_EQ(copies.find("FRAG LOW.wav"), std::string::npos) << copies;
    EXPECT_EQ(SampleFilesIn(folder).size(), std::string("FRAG COPY.wav\nFRAG HIGH.wav\nFRAG LOW.wav\n").size() +
                                                copies.size());
    // The first instrument's files hold its own words.
    EXPECT_EQ(RunPython(EnsoniqPrelude + "folder = '" + scratch.Os() + "/'\n" + NestedDisk + PatchOracle +
                        "check_patch(frag, frag_off, 'FRAG', r'" + folder + "FRAG.vqi')\nprint('ok')\n"),
              "ok\n");
}

// Two instruments of a directory converted into one folder (the folder
// option 0), FRAG and COPY, the second a copy of the first: its wavesamples
// are the files the first wrote, unwritten, so that the folder holds each
// sample once and both patches play the same files.
TEST_F(EnsoniqLibrary, InstrumentsSharingAFolderShareTheFilesOfTheSameWavesamples)
{
    RunPython(EnsoniqPrelude + "folder = '" + scratch.Os() + "/'\n" + NestedDisk + R"(
image = bytearray(disk([(piano, 40), (frag, frag_blocks), (frag, 300)]))
image[550:552], image[1052:1054] = b'ID', b'OS'
image[3 * 512:5 * 512] = directory([directory_entry(2, 'SOUNDS', 2, 30)])
image[30 * 512:32 * 512] = directory([directory_entry(3, 'FRAG', count, 90), directory_entry(3, 'COPY', count, 300)])
open(folder + 'same.img', 'wb').write(image)
)");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        std::vector<std::string> paths;
        ASSERT_EQ(Convert("{" + scratch.Os("same.img") + "}", 12, "Disc", scratch.Os("same"), paths), 2);
        const std::string folder = scratch.Os("same/Disc/Ensoniq CD/SOUNDS/");
        const std::string files = "FRAG COPY.wav\nFRAG HIGH.wav\nFRAG LOW.wav\n";
        EXPECT_EQ(ZoneSampleFiles(folder + "FRAG.vqi"), files);
        EXPECT_EQ(ZoneSampleFiles(folder + "COPY.vqi"), files);
        EXPECT_EQ(SampleFilesIn(folder), files);
    }
}

// A directory whose only instrument fails (its blocks hold no instrument)
// ends the walk with the failure: the folders the walk made for the disc
// and the directory are removed again, and with the folder option 1 the
// instrument's own folder too, while the walked disc's own folders that
// were there before the request stay.
TEST_F(EnsoniqLibrary, ADirectoryWhoseInstrumentsFailLeavesNoFolder)
{
    RunPython(EnsoniqPrelude + "folder = '" + scratch.Os() + "/'\n" + NestedDisk + R"(
image[550:552], image[1052:1054] = b'ID', b'OS'
image[3 * 512:5 * 512] = directory([directory_entry(2, 'SOUNDS', 2, 30)])
image[30 * 512:32 * 512] = directory([directory_entry(3, 'BROKEN', 2, 34)])
image[34 * 512:36 * 512] = bytes(1024)
open(folder + 'broken.img', 'wb').write(image)
)");
    for (const int32_t folderOption : {0, 1}) {
        for (const bool before : {false, true}) {
            SCOPED_TRACE(std::to_string(folderOption) + (before ? " folder there before" : ""));
            const std::string out =
                scratch.Os("broken" + std::to_string(folderOption) + (before ? "-before" : ""));
            if (before)
                std::filesystem::create_directories(out + "/Disc/Ensoniq CD/SOUNDS");
            std::u16string source = U("{" + scratch.Os("broken.img") + "}"), display = u"Disc", folder = U(out);
            SamplerObject request{};
            request.SourcePath = source.data();
            request.DisplayName = display.data();
            request.DestProgramPath = folder.data();
            request.FileType = 12;
            request.Translate = 1;
            ConversionOptions options{};
            options.words[2] = folderOption;
            std::vector<std::string> paths;
            EXPECT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, CollectWrittenInstruments, &paths), 1);
            EXPECT_TRUE(paths.empty());
            EXPECT_TRUE(std::filesystem::is_directory(out + "/Disc"));
            EXPECT_EQ(std::filesystem::exists(out + "/Disc/Ensoniq CD"), before);
            EXPECT_EQ(std::filesystem::exists(out + "/Disc/Ensoniq CD/SOUNDS"), before);
            if (before)
                EXPECT_TRUE(std::filesystem::is_empty(out + "/Disc/Ensoniq CD/SOUNDS"));
        }
    }
}

TEST_F(EnsoniqLibrary, OneWavesampleBecomesASampleFileOfItsPlayedWords)
{
    const std::string setup = R"(
inst, off = piano_instrument()
open(folder + 'Piano.efe', 'wb').write(efe_file(inst))
disk([(inst, 100)], path=folder + 'disk.img')
for n in (1, 2):
    print(off['wavesamples'][n])
)";
    std::istringstream offsets(RunPython(EnsoniqPrelude + "folder = '" + scratch.Os() + "/'\n" + setup));
    int32_t first = 0, second = 0;
    offsets >> first >> second;
    std::vector<std::string> paths;
    const struct {
        const char* name;
        std::string source;
        int32_t block, location;
    } cases[] = {{"file1", scratch.Os("Piano.efe"), 0, 512 + first},
                 {"file2", scratch.Os("Piano.efe"), 0, 512 + second},
                 {"disk1", "{" + scratch.Os("disk.img") + "}", 100, first},
                 {"disk2", "{" + scratch.Os("disk.img") + "}", 100, second}};
    // Each written file also becomes an instrument of its own (the request
    // asks to translate).
    for (const auto& c : cases) {
        ASSERT_EQ(Convert(c.source, 81, c.name, scratch.Os("one"), paths, c.block, c.location), 2) << c.name;
        EXPECT_TRUE(std::filesystem::exists(scratch.Os("one/") + c.name + ".vqi")) << c.name;
    }
    const std::string verdict = RunPython(EnsoniqPrelude + "folder = '" + scratch.Os() + "/'\n" + setup + R"(
import numpy, soundfile
for name in ('file1', 'file2', 'disk1', 'disk2'):
    n = int(name[-1])
    data, rate = soundfile.read(folder + 'one/' + name + '/' + name + '.wav', dtype='int16')
    words, loop = extracted_words(inst, off, n)
    if rate != rate_hz(inst[off['wavesamples'][n] + 272]) or not numpy.array_equal(data, words):
        print('differs', name, rate, len(data), len(words))
print('ok')
)");
    EXPECT_TRUE(verdict.ends_with("\nok\n")) << verdict;
    EXPECT_EQ(verdict.find("differs"), std::string::npos) << verdict;
}

} // namespace

namespace {

// Loops whose points lie past the words reach no file and no zone: the
// instrument's extraction and the single wavesample both drop them with a
// log line and keep the words as stored, and the zones playing those files
// have no loop; a zone playing another wavesample's file is held to that
// file's frames.
TEST_F(EnsoniqLibrary, LoopsPastTheWordsAreDroppedFromTheFilesAndZones)
{
    const std::string setup = R"(
ws = {1: wavesample('FORWARD', range(100), loop=2, loop_start=50, loop_end=500),
      2: wavesample('BACKWARD', range(100), loop=3, loop_start=20, loop_end=100),
      3: wavesample('INSIDE', range(100), loop=2, loop_start=10, loop_end=60),
      4: wavesample('BEYOND', [], owner=3, loop=2, loop_start=10, loop_end=150)}
inst, off = instrument(ws, [layer([1] * 30 + [2] * 30 + [3] * 14 + [4] * 14)])
open(folder + 'Loops.efe', 'wb').write(efe_file(inst))
for n in (1, 2):
    print(off['wavesamples'][n])
)";
    std::istringstream offsets(RunPython(EnsoniqPrelude + "folder = '" + scratch.Os() + "/'\n" + setup));
    int32_t first = 0, second = 0;
    offsets >> first >> second;
    std::vector<std::string> paths;
    ASSERT_EQ(Convert(scratch.Os("Loops.efe"), 192, "Loops", scratch.Os("file"), paths), 2);
    ASSERT_EQ(paths.size(), 1u);
    const std::string patch = paths[0];
    const std::string samples = std::filesystem::path(patch).parent_path().string() + "/";
    for (const auto& [name, location] : {std::pair{"one1", first}, std::pair{"one2", second}})
        ASSERT_EQ(Convert(scratch.Os("Loops.efe"), 81, name, scratch.Os("one"), paths, 0, 512 + location), 2) << name;
    const std::string files[] = {samples + "FORWARD.wav", samples + "BACKWARD.wav", scratch.Os("one/one1/one1.wav"),
                                 scratch.Os("one/one2/one2.wav")};
    std::string reader = "import soundfile, struct\n";
    for (const std::string& file : files)
        reader += "raw = open('" + file + "', 'rb').read()\nat = raw.find(b'smpl')\n"
                  "print(len(soundfile.read('" + file + "', dtype='int16')[0]), "
                  "struct.unpack_from('<I', raw, at + 36)[0] if at > 0 else 0)\n";
    EXPECT_EQ(RunPython(reader), "100 0\n100 0\n100 0\n100 0\n");
    const std::string log = LibraryLog();
    EXPECT_NE(log.find("Ensoniq: wavesample 1: loop 50-500 lies outside its 100 frames; loop dropped"),
              std::string::npos);
    EXPECT_NE(log.find("Ensoniq: wavesample 2: loop 20-100 lies outside its 100 frames; loop dropped"),
              std::string::npos);
    EXPECT_NE(log.find("Ensoniq: a zone playing INSIDE: loop 10-150 lies outside its 100 frames; loop dropped"),
              std::string::npos);
    // Each zone's sample file and loop (start, length) in the patch.
    const std::string zones = RunPython(R"(
import zlib, re
import xml.etree.ElementTree as ET
root = ET.fromstring(zlib.decompress(open(')" + patch + R"(', 'rb').read()[170:]))
for zone in root.iter('V2_Zone'):
    file = zone.find("Sample/V[@name='file_ex2']").get('value')
    loop = {e.get('name'): e.get('value') for e in zone.iter('V')}
    print(re.sub(r'^@F-[0-9]{10}', '', file), loop.get('loopStart'), loop.get('loopLength'))
)");
    EXPECT_EQ(zones, "FORWARD.wav None None\nBACKWARD.wav None None\nINSIDE.wav 10 51\nINSIDE.wav None None\n");
}

} // namespace

namespace {

// A single wavesample is refused with a log line when its owner number lies
// past the 127 wavesamples (even when that pointer slot holds a record), or
// when its addresses play none of the words.
TEST_F(EnsoniqLibrary, SingleWavesamplesWithoutPlayableWordsAreRefused)
{
    const std::string setup = R"(
ws = {1: wavesample('PLAYER', [], owner=200), 2: wavesample('DATA', range(100)),
      3: wavesample('EMPTY', range(100), start=40, end=40)}
inst, off = instrument(ws, [layer([1] * 40 + [2] * 40 + [3] * 8)])
inst = bytearray(inst)
inst[60 + 4 * (18 + 200):64 + 4 * (18 + 200)] = pointer_field(off['wavesamples'][2])
open(folder + 'Refused.efe', 'wb').write(efe_file(bytes(inst)))
print(off['wavesamples'][1], off['wavesamples'][3])
)";
    std::istringstream offsets(RunPython(EnsoniqPrelude + "folder = '" + scratch.Os() + "/'\n" + setup));
    int32_t owner = 0, empty = 0;
    offsets >> owner >> empty;
    const struct {
        const char* name;
        int32_t record;
        std::string logged;
    } cases[] = {{"owner", owner, "the data of Ensoniq wavesample 200 is missing"},
                 {"empty", empty, "Ensoniq wavesample at " + std::to_string(512 + empty) + " plays no words; no file written"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        EXPECT_EQ(Convert(scratch.Os("Refused.efe"), 81, c.name, scratch.Os("one"), paths, 0, 512 + c.record), 1);
        EXPECT_TRUE(paths.empty());
        EXPECT_NE(LibraryLog().find(c.logged), std::string::npos);
    }
}

} // namespace

namespace {

TEST(EnsoniqDriver, ACancelAtAnyProgressPointEndsWithOne)
{
    const ScratchFolder folder;
    RunPython(EnsoniqPrelude + "folder = '" + folder.Os() + "/'\n" + PianoFile);
    YesDialogs dialogs;
    SetConverterDialogs(&dialogs);
    // Reading, extracting, parsing the patch selects, writing and the last.
    const std::vector<float> fractions = {0.0f, 0.35f, 0.55f, 0.9f, 0.0f};
    for (int cancelAt = 0; cancelAt <= 5; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        dialogs.asked = 0;
        DriverCall driver(folder.Path("piano.efe"), 192, u"Piano", folder.Path("p" + std::to_string(cancelAt)));
        driver.seen.cancelAt = cancelAt;
        const int result = driver.Run(ConvertEnsoniq);
        EXPECT_EQ(result, cancelAt == 0 ? 2 : 1);
        EXPECT_EQ(dialogs.asked, cancelAt == 0 ? 0 : 1);
        EXPECT_EQ(driver.Patches(), cancelAt == 0 || cancelAt == 5 ? 1u : 0u);
        const std::size_t reports = cancelAt == 0 ? fractions.size() : static_cast<std::size_t>(cancelAt);
        EXPECT_EQ(driver.seen.fractions, std::vector<float>(fractions.begin(), fractions.begin() + reports));
    }
    SetConverterDialogs(nullptr);
}

// A cancel confirmed while the disc's second instrument converts ends the
// walk there: the first patch stays written, the third instrument is never
// read, and the walk answers 1.
TEST(EnsoniqDriver, ACancelDuringAWholeDiscEndsTheWalkWithOne)
{
    const ScratchFolder folder;
    RunPython(EnsoniqPrelude + "folder = '" + folder.Os() + "/'\n" + NestedDisk + WalkedDisk);
    YesDialogs dialogs;
    SetConverterDialogs(&dialogs);
    const std::u16string disc = u"{" + folder.Path("disc.img") + u"}";
    DriverCall whole(disc, 12, u"Disc", folder.Path("whole"));
    EXPECT_EQ(whole.Run(ConvertEnsoniqCD), 2);
    EXPECT_EQ(whole.Patches(), 3u);
    EXPECT_EQ(whole.seen.calls, 15);
    DriverCall cancelled(disc, 12, u"Disc", folder.Path("cancelled"));
    cancelled.seen.cancelAt = 7;
    EXPECT_EQ(cancelled.Run(ConvertEnsoniqCD), 1);
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(cancelled.Patches(), 1u);
    EXPECT_EQ(cancelled.seen.calls, 7);
    SetConverterDialogs(nullptr);
}

// A sample file that cannot be made (a folder holds its name; for the
// instrument its last one, after others were written) ends both drivers
// with the write's code: the instrument writes no patch, the single
// wavesample reports no file.
TEST(EnsoniqDriver, AFailedSampleWriteFailsTheConversion)
{
    const ScratchFolder folder;
    const std::string model = RunPython(EnsoniqPrelude + "folder = '" + folder.Os() + "/'\n" + PianoFile +
                                        "print(off['wavesamples'][1])\n");
    const int32_t first = std::stoi(model.substr(model.rfind('\n', model.size() - 2) + 1));
    std::filesystem::create_directories(folder.Os("whole/CHOIR.wav"));
    DriverCall whole(folder.Path("piano.efe"), 192, u"Piano", folder.Path("whole"));
    EXPECT_EQ(whole.Run(ConvertEnsoniq), 1);
    EXPECT_EQ(whole.Patches(), 0u);
    std::filesystem::create_directories(folder.Os("one/One.wav"));
    DriverCall one(folder.Path("piano.efe"), 81, u"One", folder.Path("one"), 0, 512 + first);
    one.options.words[15] = 1;
    EXPECT_EQ(one.Run(ConvertEnsoniqWavesample), 1);
    EXPECT_TRUE(one.written.empty());
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("One.wav could not be written (1)"), std::string::npos);
}

// On a volume too small for the second wavesample's file, the extraction
// and both drivers end with the write's own code (4, no space), keeping
// only the file written before it.
TEST(EnsoniqDriver, AFullVolumeEndsTheConversionWithItsCode)
{
    const ScratchFolder folder;
    const std::string offsets = RunPython(EnsoniqPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
ws = {1: wavesample('SMALL', range(100)), 2: wavesample('LARGE', [i % 3000 for i in range(40000)]),
      3: wavesample('AFTER', range(100))}
inst, off = instrument(ws, [layer([1] * 30 + [2] * 30 + [3] * 28)])
open(folder + 'big.efe', 'wb').write(efe_file(inst))
print(off['wavesamples'][2])
)");
    const int32_t large = std::stoi(offsets);
    const std::string small = folder.Os("small");
    std::filesystem::create_directories(small);
    const int result = RunOnSmallVolume(small, [&] {
        const ByteBuffer buffer = BufferOf(ReadBytes(folder.Os("big.efe")));
        FileTable table;
        FileUtil::CreateFolder(folder.Path("small/x"));
        const bool extraction = ExtractEnsoniqSamples(buffer, folder.Path("small/x"), table, 198, u"B", {}) == 4 &&
                                !table[1][0].empty() && table[2][0].empty() && table[3][0].empty() &&
                                !std::filesystem::exists(small + "/x/AFTER.wav");
        DriverCall whole(folder.Path("big.efe"), 192, u"Big", folder.Path("small/whole"));
        const bool instrument = whole.Run(ConvertEnsoniq) == 4 && whole.Patches() == 0;
        FileUtil::CreateFolder(folder.Path("small/one"));
        DriverCall one(folder.Path("big.efe"), 81, u"One", folder.Path("small/one"), 0, 512 + large);
        const bool wavesample = one.Run(ConvertEnsoniqWavesample) == 4 && one.written.empty();
        return extraction && instrument && wavesample;
    });
    if (result == ChildCannotStart)
        GTEST_SKIP() << "no mount namespace for a small volume here";
    EXPECT_EQ(result, 1);
}

} // namespace
