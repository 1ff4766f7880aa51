#include "converter/hardware/roland/RolandDriver.h"
#include "converter/hardware/roland/RolandS50.h"
#include "converter/hardware/roland/RolandSamples.h"

#include "converter/DeviceValues.h"
#include "converter/OsPath.h"
#include "converter/OutputSamples.h"
#include "converter/SessionLog.h"
#include "converter/ExtractedSamples.h"
#include "converter/ZoneModel.h"
#include "converter/hardware/roland/RolandMapping.h"

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>

namespace {

const std::string RolandLibraryPrelude = "import sys, struct\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                         "/tests/support')\nfrom roland_media import *\n";

// A disk whose performance 2 layers patches 2 and 5 on MIDI channel 1 and
// plays patch 0 alone on channel 2; patch 0 also plays a "-L"/"-R" pair.
const char* const RolandLibraryDisk = R"(
d = Disk(clusters=40)
d.volume(0, 'VOLUME', [2])
d.performance(2, 'LAYERS', [2, 5, 0], extra={48: 0x00, 49: 0x01, 64: 0x80, 65: 0x80, 66: 0x80})
d.patch(2, 'ALLKEYS', [7] * 88, extra={24: 0xFF})
d.patch(5, 'SPLIT', [3] * 44 + [EMPTY] * 4 + [8] * 40)
d.patch(0, 'ZERO', [3, 9, 9, 3])
d.partial(7, 'P7', [10, 11, EMPTY, 9000])
d.partial(3, 'P3', [11, 12])
d.partial(8, 'P8', [10, 13])
d.partial(9, 'P9', [20])
words = lambda n, k: [(i * k) % 30000 - 15000 for i in range(n)]
d.sample(10, sample_record('FROM LOOP', 100, 50, 3000, mode=0), words(6000, 7), [2, 3])
d.sample(11, sample_record('FROMSTART', 100, 50, 3000, mode=2, rate=17), words(9000, 11), [10, 4, 20])
d.sample(12, sample_record('RELEASE', 10, 20, 4000, rs=20000, re=3500, mode=1), words(4000, 13), [6])
d.sample(13, sample_record('SHORT', 0, 10, 30, mode=0), words(100, 5), [30])
d.sample(20, sample_record('PAD-L', 0, 100, 2000, mode=0), words(2500, 3), [32])
d.sample(21, sample_record('pad-r', 0, 100, 2000, mode=0), words(2500, 17), [33])
d.partial(9, 'P9', [20, 21])
d.save(folder + 'disk.img')
)";

// Every patch inflated and checked by xmllint, its zones (keys and sample
// file) compared with the model of the performance's image; every sample
// file read by libsndfile and compared with the model's smoothed words.
const char* const RolandOracle = R"(
import subprocess, zlib, os, re, numpy, soundfile
import xml.etree.ElementTree as ET
image = model_image(d.image, 61, 2)
samples = image_samples(image)
want = {'LAYERS MIDI 1': patch_zones(image, 0, samples) + patch_zones(image, 1, samples),
        'ZERO': patch_zones(image, 2, samples)}
seen = set()
for path in open(folder + 'patches.txt').read().split('\n'):
    if not path:
        continue
    samples_at = os.path.dirname(path)
    name = os.path.splitext(os.path.basename(path))[0]
    seen.add(name)
    text = zlib.decompress(open(path, 'rb').read()[170:])
    open(path + '.xml', 'wb').write(text)
    zones = []
    for zone in ET.fromstring(text).iter('V2_Zone'):
        v = {e.get('name'): e.get('value') for e in zone.find('Parameters')}
        file = zone.find("Sample/V[@name='file_ex2']").get('value')
        stem = re.sub(r'^@F-[0-9]{10}', '', os.path.splitext(file.replace('\\', '/').split('/')[-1])[0])
        zones.append((int(v['lowKey']), int(v['highKey']), stem))
    model = sorted((lo, hi, samples[s][0]) for lo, hi, s in want.get(name, []))
    if sorted(zones) != model:
        print('zones differ', name, sorted(zones), model)
    lint = subprocess.run(['xmllint', '--noout', path + '.xml'], capture_output=True, text=True)
    if lint.returncode != 0:
        print('lint', path, lint.stderr)
if seen != set(want):
    print('instruments differ', seen)
for i, (stem, name, words) in samples.items():
    data, rate = soundfile.read(os.path.join(samples_at, stem + '.wav'), dtype='int16', always_2d=True)
    if not numpy.array_equal(data, words):
        print('sample differs', stem, data.shape, words.shape)
print('ok')
)";

// Keeps the zones handed over: keys and sample name.
class RolandRecorder : public CSampler {
public:
    void SetSourceObject(const SamplerObject*) override {}
    int AddProgram(std::u16string_view, std::u16string_view, bool, TextList&) override { return 2; }
    int AddSample(CVantrelStruct& zone) override
    {
        text += std::to_string(zone.sample.lowKey) + " " + std::to_string(zone.sample.highKey) + " " +
                N(zone.sample.name) + "\n";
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

TEST(RolandConversion, ImageSamplesAndPatchZonesEqualTheirModels)
{
    const ScratchFolder folder;
    const std::string model = RunPython(RolandLibraryPrelude + "folder = '" + folder.Os() + "/'\n" + RolandLibraryDisk + R"(
image = model_image(d.image, 61, 2)
open(folder + 'perf.rol', 'wb').write(image)
samples = image_samples(image)
for q in range(3):
    print('P', q)
    for lo, hi, s in patch_zones(image, q, samples):
        print(lo, hi, samples[s][1])
)");
    ByteBuffer image = BufferOf(ReadBytes(folder.Os("perf.rol")));
    FileTable table;
    ASSERT_EQ(ExtractRolandSamples(image, folder.Path(""), table, 198), 2);
    std::vector<int> layers, patches;
    EXPECT_TRUE(ListRolandPerformanceParts(image, layers, patches));
    EXPECT_EQ(layers, (std::vector<int>{0, 1, -1}));
    EXPECT_EQ(patches, (std::vector<int>{2}));
    std::string got;
    for (int q = 0; q < 3; ++q) {
        RolandRecorder recorder;
        TranslateRolandPatch(recorder, image, q, table);
        got += "P " + std::to_string(q) + "\n" + recorder.text;
    }
    EXPECT_EQ(got, model);
}

TEST(RolandConversion, APerformancePastTheImageLeavesEveryPatchToItself)
{
    // A performance section's position in sectors large enough to overflow
    // a byte offset, and one just past the image's end.
    for (const int32_t sectors : {5000000, 2, 0x7FFFFFFF}) {
        SCOPED_TRACE(sectors);
        ByteBuffer image;
        image.Allocate(1024);
        image.PutInt32LE(56, sectors);
        image.PutInt16LE(80, 3);
        std::vector<int> layers, patches;
        EXPECT_FALSE(ListRolandPerformanceParts(image, layers, patches));
        EXPECT_TRUE(layers.empty());
        EXPECT_EQ(patches, (std::vector<int>{0, 1, 2}));
    }
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("Roland: the image's performance lies past its end"), std::string::npos);
}

class RolandLibrary : public ConverterLibraryTest {
protected:
    int Convert(const std::string& source, FileType type, const std::string& display, const std::string& folder,
                std::vector<std::string>& paths, int32_t location, const std::string& sampleFolder = "")
    {
        std::u16string sourceText = U(source), displayText = U(display), programs = U(folder),
                       samples = U(sampleFolder);
        SamplerObject request{};
        request.SourcePath = sourceText.data();
        request.DisplayName = displayText.data();
        request.DestProgramPath = programs.data();
        request.DestSamplePath = sampleFolder.empty() ? nullptr : samples.data();
        request.FileType = type;
        request.LocatorL = location;
        request.Translate = 1;
        ConversionOptions options{};
        paths.clear();
        return entry(nullptr, &request, &options, nullptr, nullptr, CollectWrittenInstruments, &paths);
    }

    ScratchFolder scratch;
};

TEST_F(RolandLibrary, APerformanceBecomesItsLayerGroupAndItsPatchesOfTheirOwn)
{
    RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + RolandLibraryDisk);
    std::vector<std::string> paths;
    const std::string device = "{" + scratch.Os("disk.img") + "}";
    ASSERT_EQ(Convert(device + "/Performances/LAYERS", 61, "LAYERS", scratch.Os("out"), paths, 0x115800 + 2 * 512), 2);
    std::string list;
    for (const std::string& path : paths)
        list += path + "\n";
    EXPECT_EQ(paths.size(), 2u) << list;
    WriteBytes(scratch.Os("patches.txt"), list);
    const std::string verdict =
        RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + RolandLibraryDisk + RolandOracle);
    EXPECT_EQ(verdict, "ok\n");
}

} // namespace

namespace {

// A bare image: patch record at 1024, partial record at 1536 (slot at
// 1552), sample record 0 at 2048; a mono and a stereo sample file.
struct RolandBench {
    static constexpr int32_t Patch = 1024, Partial = 1536, Slot = 1552, Record = 2048;
    ByteBuffer image;
    FileTable table = FileTable(3000);
    ScratchFolder folder;

    RolandBench()
    {
        image.Allocate(4096);
        for (const auto& [name, channels] : {std::pair{"mono.wav", 1}, std::pair{"stereo.wav", 2}}) {
            ByteBuffer header, trailer, data;
            data.Allocate(400);
            CWAVFileInfo info;
            info.channels = channels;
            info.dataLength = data.Size();
            BuildOutputSample(header, trailer, 2, info, 198, PlainFlavour);
            WriteSampleFile(folder.Path(name), header, data, trailer, 198);
        }
    }
    void Reset(bool stereo)
    {
        for (int32_t i = 0; i < image.Size(); ++i)
            image.Data()[i] = 0;
        image.PutInt32LE(60, Patch / 512);
        image.PutInt32LE(64, Partial / 512);
        image.PutInt32LE(68, Record / 512);
        table[0] = {folder.Path(stereo ? "stereo.wav" : "mono.wav"), u"S", u"0", u""};
        for (const auto& [at, value] : std::initializer_list<std::pair<int32_t, int>>{
                 {Slot + 3, 127}, {Slot + 9, 127}, {Partial + 30, 127}, {Patch + 19, 127}, {Partial + 76, 127}})
            image.Data()[at] = static_cast<uint8_t>(value);
    }
};

TEST(RolandMapping, RecordBytesBecomeTheZoneFieldsTheirRulesGive)
{
    RolandBench bench;
    using B = RolandBench;
    using Field = std::function<int(const CVantrelStruct&)>;
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int>> bytes;
        Field field;
        int want;
        bool stereo = false;
    };
    const Field keys = [](const CVantrelStruct& z) { return z.sample.lowKey * 1000 + z.sample.highKey; };
    const Field coarse = [](const CVantrelStruct& z) { return z.sample.coarseTune; };
    const Field lowVelocity = [](const CVantrelStruct& z) { return z.sample.lowVelocity; };
    const Field volume = [](const CVantrelStruct& z) { return static_cast<int>(z.zoneVolume); };
    const Field toVolume = [](const CVantrelStruct& z) { return z.velocityToVolume; };
    const Field pan = [](const CVantrelStruct& z) { return z.zonePan; };
    const Field filter = [](const CVantrelStruct& z) { return z.filterOn * 1000 + z.filterResonance; };
    const Field loop = [](const CVantrelStruct& z) { return z.reverse * 100 + z.sample.loopMode * 10 + z.sample.loopOn; };
    const Field pitch = [](const CVantrelStruct& z) {
        for (int i = 0; i < z.UsedModulations(); ++i)
            if (z.modulations[static_cast<std::size_t>(i)].destination == 4)
                return z.modulations[static_cast<std::size_t>(i)].source * 1000 + z.modulations[static_cast<std::size_t>(i)].amount;
        return 0;
    };
    const Case cases[] = {
        {"keys 0-87", {}, keys, 21108},
        {"octave +1 keys", {{B::Patch + 24, 1}}, keys, 9096},
        {"octave +1 tune", {{B::Patch + 24, 1}}, coarse, 12},
        {"low velocity 1", {{B::Slot + 7, 1}}, lowVelocity, 0},
        {"low velocity 2", {{B::Slot + 7, 2}}, lowVelocity, 2},
        {"levels 127", {}, volume, -1},
        {"levels 64", {{B::Slot + 3, 64}, {B::Partial + 30, 64}, {B::Patch + 19, 64}}, volume, -84},
        {"velocity curve 1, depth 63", {{B::Partial + 96, 1}, {B::Partial + 97, 63}}, toVolume, 127},
        {"slot pan 40 takes the partial's", {{B::Slot + 4, 40}, {B::Partial + 44, 10}}, pan, 39},
        {"stereo file centred", {{B::Slot + 4, 0xF0}}, pan, 0, true},
        {"filter type -1", {{B::Partial + 75, 0xFF}, {B::Partial + 76, 20}, {B::Partial + 77, 30}}, filter, 30},
        {"cutoff sum 127", {{B::Partial + 76, 127}, {B::Partial + 77, 30}}, filter, 30},
        {"filter on", {{B::Partial + 76, 60}, {B::Partial + 77, 30}}, filter, 1030},
        {"loop mode 5", {{B::Record + 36, 5}}, loop, 170},
        {"loop mode 2", {{B::Record + 36, 2}}, loop, 10},
        {"loop mode 4", {{B::Record + 36, 4}}, loop, 21},
        {"pitch routings merge", {{B::Patch + 240, 1}, {B::Patch + 241, 10}, {B::Patch + 245, 5}}, pitch, 257015},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bench.Reset(c.stereo);
        for (const auto& [at, value] : c.bytes)
            bench.image.Data()[at] = static_cast<uint8_t>(value);
        CVantrelStruct zone;
        ASSERT_EQ(MapRolandZone(zone, bench.image, bench.table, {B::Patch, B::Partial, B::Slot, 0, 87}), 2);
        EXPECT_EQ(c.field(zone), c.want);
    }
    // A slot whose sample has no row maps nothing.
    bench.Reset(false);
    bench.image.PutInt16LE(B::Slot, 5);
    CVantrelStruct zone;
    EXPECT_EQ(MapRolandZone(zone, bench.image, bench.table, {B::Patch, B::Partial, B::Slot, 0, 87}), 1);
}

TEST(RolandMapping, EnvelopesRunFromTheirStartLevelThroughFourStages)
{
    RolandBench bench;
    using B = RolandBench;
    // Levels are the start level then each stage's end level; stage k's time
    // byte leads to level k + 1, and the third level is held until the
    // release (index 3).
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int>> bytes;
        std::size_t slot;
        std::array<int, 5> levels;
        std::array<int, 4> timeBytes;
    };
    const Case cases[] = {
        {"amplitude from silence to the partial's three levels and back",
         {{B::Partial + 100, 90}, {B::Partial + 101, 80}, {B::Partial + 102, 70},
          {B::Partial + 103, 10}, {B::Partial + 104, 20}, {B::Partial + 105, 30}, {B::Partial + 106, 40}},
         CVantrelStruct::AmpEnvelope, {0, 90, 80, 70, 0}, {10, 20, 30, 40}},
        {"amplitude first and last times offset by the patch, held to 0..127",
         {{B::Patch + 248, 0xF6}, {B::Partial + 103, 5}, {B::Patch + 249, 100}, {B::Partial + 106, 100}},
         CVantrelStruct::AmpEnvelope, {0, 0, 0, 0, 0}, {0, 0, 0, 127}},
        {"filter from its start level back to it",
         {{B::Partial + 76, 60}, {B::Partial + 82, 15}, {B::Partial + 83, 127}, {B::Partial + 84, 100},
          {B::Partial + 85, 50}, {B::Partial + 86, 1}, {B::Partial + 87, 2}, {B::Partial + 88, 3}, {B::Partial + 89, 4}},
         CVantrelStruct::FilterEnvelope, {15, 127, 100, 50, 15}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bench.Reset(false);
        for (const auto& [at, value] : c.bytes)
            bench.image.Data()[at] = static_cast<uint8_t>(value);
        CVantrelStruct zone;
        ASSERT_EQ(MapRolandZone(zone, bench.image, bench.table, {B::Patch, B::Partial, B::Slot, 0, 87}), 2);
        const CEnv& e = zone.envelopes[c.slot];
        EXPECT_EQ(e.pointCount, 4);
        EXPECT_EQ(e.lastPoint, 3);
        EXPECT_EQ((std::array<int, 5>{e.levels[0], e.levels[1], e.levels[2], e.levels[3], e.levels[4]}), c.levels);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(e.times[k], ConvertDeviceValue(211, c.timeBytes[k])) << k;
    }
}

} // namespace

namespace {

TEST_F(RolandLibrary, OneSampleOfADiskBecomesItsSampleFile)
{
    RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + RolandLibraryDisk);
    std::vector<std::string> paths;
    const std::string device = "{" + scratch.Os("disk.img") + "}";
    ASSERT_EQ(Convert(device + "/Samples/RELEASE", 64, "RELEASE", scratch.Os("one"), paths, 0x255800 + 12 * 48), 2);
    const std::string verdict = RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + RolandLibraryDisk + R"(
import os, numpy, soundfile
files = [os.path.join(r, f) for r, _, fs in os.walk(folder + 'one') for f in fs if f.endswith('.wav')]
image = model_image(d.image, 62, 5)
want = [w for stem, name, w in image_samples(image).values() if name == 'RELEASE'][0]
data, rate = soundfile.read(files[0], dtype='int16', always_2d=True)
print(len(files), rate, numpy.array_equal(data, want))
)");
    EXPECT_EQ(verdict, "1 44100 True\n");
}

TEST_F(RolandLibrary, AFailedSampleWriteEndsTheConversionWithoutInstruments)
{
    RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + RolandLibraryDisk);
    // The first sample is written; a folder in the second one's place makes
    // its write fail, while the instruments could still find the first.
    std::filesystem::create_directories(scratch.Os("samples/LAYERS/FROMSTART.wav"));
    std::vector<std::string> paths;
    const std::string device = "{" + scratch.Os("disk.img") + "}";
    EXPECT_EQ(Convert(device + "/Performances/LAYERS", 61, "LAYERS", scratch.Os("out"), paths, 0x115800 + 2 * 512,
                      scratch.Os("samples")),
              1);
    EXPECT_TRUE(std::filesystem::exists(scratch.Os("samples/LAYERS/FROMLOOP.wav")));
    EXPECT_TRUE(paths.empty());
}

TEST(RolandConversion, AFailedWriteEndsTheExtractionAndNamesNoUnwrittenFile)
{
    const ScratchFolder folder;
    RunPython(RolandLibraryPrelude + "folder = '" + folder.Os() + "/'\n" + RolandLibraryDisk + R"(
open(folder + 'perf.rol', 'wb').write(model_image(d.image, 61, 2))
)");
    ByteBuffer image = BufferOf(ReadBytes(folder.Os("perf.rol")));
    FileTable table;
    EXPECT_EQ(ExtractRolandSamples(image, folder.Path("missing/folder"), table, 198), 1);
    for (const FileTableRow& row : table)
        EXPECT_TRUE(row[0].empty() && row[2].empty());
}

} // namespace

namespace {

const char* const S550Script = R"(
words = lambda n, k: [((i * k) % 4000 - 2000) * 16 for i in range(n)]
patches = [('GRAND', [0] * 41 + [1] * 47 + [0xDF] * 21), ('  ', [0] * 109), ('PAD', [2] * 20 + [0] * 20 + [3] * 69)]
tones = {0: ('PIANO1', 60, 0, 0, 1, 0, 3000, 100, 1, 0), 1: ('PIANO2', 62, 0, 1, 1, 0, 2000, 50, 2, 1),
         2: ('OFF', 60, 0, 2, 1, 0, 100, 0, 2, 2), 3: ('NOLOOP', 64, 0, 3, 0, 0, 10, 0, 0, 0)}
for s50, file in ((False, 'disk.out'), (True, 's50.out')):
    head, body = s550_file(patches, tones, s50)
    for seg, k in ((0, 7), (1, 11)):
        packed = pack12(words(0x4800 // 3 * 2, k))
        body[9216 + 0x4800 * seg:9216 + 0x4800 * seg + len(packed)] = packed
    open(folder + file, 'wb').write(head + body)
    if s50:
        # The tones are there, their waves past the file's end.
        open(folder + 'cut.out', 'wb').write(head + body[:9216])
open(folder + 'short.out', 'wb').write(bytes(0xFC00))
)";

TEST(RolandS50, FilesBecomeObjectImagesOfTheirPatchesAndTonesInUse)
{
    const ScratchFolder folder;
    RunPython(RolandLibraryPrelude + "folder = '" + folder.Os() + "/'\n" + S550Script);
    ByteBuffer image;
    ASSERT_EQ(ReadRolandS50(folder.Path("disk.out"), u"My Disk", image), 2);
    EXPECT_EQ(image.GetText(1, 0, 16), u"S50:My Disk");
    EXPECT_EQ(image.GetUInt16LE(80), 2);
    EXPECT_EQ(image.GetUInt16LE(82), 3);
    EXPECT_EQ(image.GetUInt16LE(84), 3);
    const int32_t patches = image.GetInt32LE(60) * 512, samples = image.GetInt32LE(68) * 512;
    const int32_t entries = image.GetInt32LE(48) * 512;
    EXPECT_EQ(image.GetText(1, patches, 16), u"S50:GRAND");
    EXPECT_EQ(image.GetText(1, patches + 512, 16), u"S50:PAD");
    const struct {
        int32_t at;
        int want;
    } slots[] = {{patches + 256, 0}, {patches + 256 + 2 * 41, 1}, {patches + 256 + 2 * 87, 1},
                 {patches + 512 + 256, 0xFFFF}, {patches + 512 + 256 + 2 * 20, 0}, {patches + 512 + 256 + 2 * 40, 2}};
    for (const auto& s : slots)
        EXPECT_EQ(image.GetUInt16LE(s.at), s.want) << s.at;
    // Loop bytes 1, 2 and 0 give modes 4, 2 and 0; every rate code is 4.
    for (const auto& [n, mode] : {std::pair{0, 4}, std::pair{1, 2}, std::pair{2, 0}}) {
        EXPECT_EQ(image.GetIntLE(samples + 48 * n + 36, 1), mode) << n;
        EXPECT_EQ(image.GetIntLE(samples + 48 * n + 44, 1), 4) << n;
    }
    EXPECT_EQ(image.GetUInt16LE(entries + 28), 2);
    // The first packed bytes of tone 0 unpack to its first words.
    EXPECT_EQ(image.GetInt16LE(2 * 9216), -2000 * 16);
    EXPECT_EQ(image.GetInt16LE(2 * 9216 + 2), (7 - 2000) * 16);
    ByteBuffer s50;
    ASSERT_EQ(ReadRolandS50(folder.Path("s50.out"), u"S50", s50), 2);
    EXPECT_EQ(s50.GetUInt16LE(80), 2);
    ByteBuffer shortFile;
    EXPECT_EQ(ReadRolandS50(folder.Path("short.out"), u"Short", shortFile), 1);
    // Tones whose waves lie past the file keep no clusters.
    ByteBuffer cut;
    ASSERT_EQ(ReadRolandS50(folder.Path("cut.out"), u"Cut", cut), 2);
    const int32_t cutEntries = cut.GetInt32LE(48) * 512;
    ASSERT_EQ(cut.GetUInt16LE(84), 3);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(cut.GetUInt16LE(cutEntries + 32 * n + 30), 0) << n;
    for (int32_t at = 36; at <= 72; at += 4)
        EXPECT_LE(int64_t(cut.GetInt32LE(at)) * 512, cut.Size()) << at;
    ByteBuffer packed = BufferOf(std::string("\x12\x34\x56", 3));
    UnpackRolandS50Samples(packed);
    EXPECT_EQ(packed.Size(), 9216);
    EXPECT_EQ(packed.GetUInt16LE(0), 0x1230);
    EXPECT_EQ(packed.GetUInt16LE(2), 0x5640);
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("S50 loop: 0"), std::string::npos);
    EXPECT_NE(log.find("no S-50/S-550 data after its first 0xFC00 bytes"), std::string::npos);
    EXPECT_NE(log.find("Roland: the wave of tone 0 lies past the source; cut to it"), std::string::npos);
}

TEST_F(RolandLibrary, AnS550FileBecomesAnInstrumentPerPatch)
{
    RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + S550Script);
    std::vector<std::string> paths;
    ASSERT_EQ(Convert(scratch.Os("disk.out"), 264, "disk", scratch.Os("out"), paths, 0), 2);
    ASSERT_EQ(paths.size(), 2u);
    // Zones: GRAND's two tones; PAD's one tone with wave data (keys on a
    // tone out of use, or without wave data, make none).
    const std::string verdict = RunPython("paths = ['" + paths[0] + "', '" + paths[1] + "']\n" + R"(
import subprocess, zlib, os
for path in sorted(paths):
    text = zlib.decompress(open(path, 'rb').read()[170:])
    open(path + '.xml', 'wb').write(text)
    lint = subprocess.run(['xmllint', '--noout', path + '.xml']).returncode
    print(os.path.basename(path), lint, text.count(b'<V2_Zone '))
)");
    EXPECT_EQ(verdict, "S50_GRAND.vqi 0 2\nS50_PAD.vqi 0 1\n");
}

} // namespace

namespace {

TEST(RolandConversion, SamplesOfLikeNamesKeepAFileEach)
{
    const ScratchFolder folder;
    RunPython(RolandLibraryPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
d = Disk(clusters=8)
d.patch(0, 'P', [1] * 88)
d.partial(1, 'P1', [1, 2, 3, 4])
for n, name in enumerate(('PIANO 1', 'PIANO1', 'piano1', ''), start=1):
    d.sample(n, sample_record(name, 0, 10, 100 * n), [n * 100] * 500, [n + 1])
open(folder + 'p.rol', 'wb').write(model_image(d.image, 62, 0))
)");
    ByteBuffer image = BufferOf(ReadBytes(folder.Os("p.rol")));
    FileTable table;
    ASSERT_EQ(ExtractRolandSamples(image, folder.Path(""), table, 198), 2);
    std::set<std::string> lowered;
    std::uintmax_t previous = 0;
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const std::string path = N(table[static_cast<std::size_t>(row)][0]);
        std::string lower = path;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(lowered.insert(lower).second) << path;
        EXPECT_NE(std::filesystem::path(path).filename(), ".wav");
        // Each file holds its own sample, 100 words longer than the one before.
        const std::uintmax_t size = std::filesystem::file_size(ToOsPath(table[static_cast<std::size_t>(row)][0]));
        if (row > 0)
            EXPECT_EQ(size, previous + 200);
        previous = size;
    }
}

TEST(RolandConversion, AShortReversedHalfLeavesTheNextSampleAsItIs)
{
    const ScratchFolder folder;
    RunPython(RolandLibraryPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
d = Disk(clusters=8)
d.patch(0, 'P', [1] * 88)
d.partial(1, 'P1', [1, 2, 3])
d.sample(1, sample_record('PAD-L', 0, 100, 6000, mode=5), [i % 5000 for i in range(6001)], [2, 3])
d.sample(2, sample_record('PAD-R', 0, 10, 100, mode=5), [-i for i in range(101)], [4])
d.sample(3, sample_record('NEXT', 0, 10, 3000), [(i * 7) % 3000 for i in range(3001)], [5])
image = model_image(d.image, 62, 0)
open(folder + 'pair.rol', 'wb').write(image)
# The same image without the pair: its second half renamed, read alone.
recs = struct.unpack_from('<I', image, 68)[0] * 512
alone = bytearray(image)
alone[recs + 48 + 4] = ord('Q')
open(folder + 'alone.rol', 'wb').write(alone)
)");
    std::string next[2];
    for (const int pair : {0, 1}) {
        const std::string name = pair ? "pair" : "alone";
        std::filesystem::create_directories(folder.Os(name));
        ByteBuffer image = BufferOf(ReadBytes(folder.Os(name + ".rol")));
        FileTable table;
        ASSERT_EQ(ExtractRolandSamples(image, folder.Path(name), table, 198), 2);
        const int row = FindRolandSampleRow(table, 2);
        ASSERT_GE(row, 0);
        next[pair] = ReadBytes(ToOsPath(table[static_cast<std::size_t>(row)][0]));
    }
    EXPECT_FALSE(next[0].empty());
    EXPECT_TRUE(next[0] == next[1]);
}

TEST(RolandConversion, UnknownRatesAndLoopsPastTheWordsArePassedOverOrCut)
{
    const ScratchFolder folder;
    RunPython(RolandLibraryPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
d = Disk(clusters=8)
d.patch(0, 'P', [1] * 44 + [2] * 44)
d.partial(1, 'P1', [1, 2, 3])
d.partial(2, 'P2', [5])
w = [i * 10 for i in range(3000)]
d.sample(1, sample_record('RATE8', 0, 10, 2000, rate=8), w, [2])
d.sample(2, sample_record('RATE255', 0, 10, 2000, rate=255), w, [3])
d.sample(3, sample_record('ALT', 0, 10, 2000, mode=4), w, [4])
d.partial(1, 'P1', [1, 2, 3, 4])
d.sample(4, sample_record('CLAIM', 0, 10, 2000), w, [5])
d.sample(5, sample_record('LATELOOP', 0, 10, 2000), w, [6])
image = bytearray(model_image(d.image, 62, 0))
# The kept alternating loop's end claims more words than the image holds.
recs = struct.unpack_from('<I', image, 68)[0] * 512
put24(image, recs + 2 * 48 + 25, 4000000)
# A sample whose entry claims every cluster and whose end lies far past the
# image: its words are what the image holds, not what it claims.
dirs = struct.unpack_from('<I', image, 48)[0] * 512
struct.pack_into('<H', image, dirs + 3 * 32 + 30, 65535)
put24(image, recs + 3 * 48 + 25, 3000000)
# A loop wholly past the image's words.
put24(image, recs + 4 * 48 + 21, 4000000)
put24(image, recs + 4 * 48 + 25, 4000000)
open(folder + 'p.rol', 'wb').write(image)
)");
    ByteBuffer image = BufferOf(ReadBytes(folder.Os("p.rol")));
    FileTable table;
    ASSERT_EQ(ExtractRolandSamples(image, folder.Path(""), table, 198), 2);
    EXPECT_EQ(table[0][1], u"ALT");
    EXPECT_EQ(table[1][1], u"CLAIM");
    EXPECT_EQ(table[2][1], u"LATELOOP");
    EXPECT_TRUE(table[3][0].empty());
    const ByteBuffer late = BufferOf(ReadBytes(ToOsPath(table[2][0])));
    const std::size_t smpl = BytesOf(late).rfind("smpl");
    ASSERT_NE(smpl, std::string::npos);
    EXPECT_LE(late.GetInt32LE(static_cast<int32_t>(smpl) + 52), late.GetInt32LE(static_cast<int32_t>(smpl) + 56));
    EXPECT_LT(std::filesystem::file_size(ToOsPath(table[1][0])), static_cast<std::uintmax_t>(image.Size()));
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    for (const char* line : {"Roland: sample RATE8 has the unknown rate code 8; passed over",
                             "Roland: sample RATE255 has the unknown rate code 255; passed over",
                             "Roland: the loop of sample ALT lies past its words; cut to them",
                             "Roland: the loop of sample CLAIM lies past its words; cut to them"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

} // namespace
