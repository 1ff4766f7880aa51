/*
 * Checks the Roland conversion against a model of the same rules written in Python. Scripts build
 * disks, images and random records in a scratch folder; the tests then call the extraction, the
 * zone mapping or the whole converter library on them and compare the outcome with text the
 * scripts print or with fixed numbers. Extraction comes before translation, because it fills the
 * file table in which a zone looks up its sample. Across these tests a result of 2 means the work
 * was done and 1 that it failed or found nothing to do.
 */
#include "converter/hardware/roland/RolandDriver.h"
#include "converter/hardware/roland/RolandS50.h"
#include "converter/hardware/roland/RolandSamples.h"

#include "converter/sources/CSamplerObject.h"
#include "converter/model/DeviceValues.h"
#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/OsPath.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/SessionLog.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/model/ValueCurves.h"
#include "converter/model/ZoneModel.h"
#include "converter/hardware/roland/RolandMapping.h"
#include "converter/text/TextUtil.h"

#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

namespace {

// Goes in front of the scripts that use the media helpers: the support folder must be on Python's
// module path before the star import can find them. The disk scripts also read a variable named
// folder, so a test defines it, with its closing slash, between this text and the script.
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
    // The overrides that return a status give 2, the value the tests here take for success.
    int AddProgram(std::u16string_view, std::u16string_view, bool, TextList&) override { return 2; }
    // Adds one line such as "0 87 S1", in the form Python's print(lo, hi, name) gives, so the
    // recorded text can be compared with the model's output as a whole. The order in which zones
    // arrive is therefore part of the comparison.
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

    // Grows with each zone and is not cleared, so a test takes a new recorder for each patch.
    std::string text;
};

// The script prints the model's zones and also leaves the image in perf.rol; the converter then
// extracts and translates that same image. Extraction has to run first, since TranslateRolandPatch
// is given the table it fills.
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
    // Read only after RunPython above has written the file.
    ByteBuffer image = BufferOf(ReadBytes(folder.Os("perf.rol")));
    FileTable table;
    ASSERT_EQ(ExtractRolandSamples(image, folder.Path(""), table, 198), 2);
    std::vector<int> layers, patches;
    EXPECT_TRUE(ListRolandPerformanceParts(image, layers, patches));
    // These are patch numbers of the image, not of the disk. The performance lists disk patches 2,
    // 5 and 0, which become 0, 1 and 2; the first two share a channel and form one group, closed
    // by -1.
    EXPECT_EQ(layers, (std::vector<int>{0, 1, -1}));
    // Image patch 2, the disk's patch 0, sounds alone on its channel and so is listed by itself.
    EXPECT_EQ(patches, (std::vector<int>{2}));
    std::string got;
    for (int q = 0; q < 3; ++q) {
        RolandRecorder recorder;
        TranslateRolandPatch(recorder, image, q, table);
        // Matches Python's print('P', q), which puts a space between its two values.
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
        // The word at 56 is the performance's position in sectors; the count of patches at 80 is
        // what the fallback list 0, 1, 2 comes from.
        image.PutInt32LE(56, sectors);
        image.PutInt16LE(80, 3);
        std::vector<int> layers, patches;
        EXPECT_FALSE(ListRolandPerformanceParts(image, layers, patches));
        EXPECT_TRUE(layers.empty());
        EXPECT_EQ(patches, (std::vector<int>{0, 1, 2}));
    }
    // The log is read once, after the loop, so this shows that the message was written but not for
    // which of the positions.
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("Roland: the image's performance lies past its end"), std::string::npos);
}

class RolandLibrary : public ConverterLibraryTest {
protected:
    // Fills a request as a caller of the library would and returns the status of its entry point.
    // The written instruments arrive in paths through the callback, in the order they are
    // reported.
    int Convert(const std::string& source, FileType type, const std::string& display, const std::string& folder,
                std::vector<std::string>& paths, int32_t location, const std::string& sampleFolder = "",
                int32_t partition = 0)
    {
        // The request holds bare pointers into these strings, so they have to live until the entry
        // call has returned.
        std::u16string sourceText = U(source), displayText = U(display), programs = U(folder),
                       samples = U(sampleFolder);
        SamplerObject request{};
        request.SourcePath = sourceText.data();
        request.DisplayName = displayText.data();
        request.DestProgramPath = programs.data();
        // An empty sample folder is passed as a null pointer, not as a pointer to an empty string.
        request.DestSamplePath = sampleFolder.empty() ? nullptr : samples.data();
        request.FileType = type;
        request.LocatorL = location;
        request.LocatorP = partition;
        request.Translate = 1;
        ConversionOptions options{};
        // Cleared before the call, so a request that fails leaves an empty list even when the test
        // reuses the vector of an earlier conversion.
        paths.clear();
        return entry(nullptr, &request, &options, nullptr, nullptr, CollectWrittenInstruments, &paths);
    }
    // The converter library keeps its own session logs: all their lines.
    static std::string LibraryLog()
    {
        std::string text;
        // A directory iterator gives files in no fixed order, so the joined text is good for
        // searching for a line, not for comparing the order of lines from different logs.
        for (const auto& logFile : std::filesystem::directory_iterator(HostFolder() + "/VConvert Logs"))
            text += ReadBytes(logFile.path().string());
        return text;
    }

    // gtest builds a new fixture object for each test, so each one has a ScratchFolder of its own.
    ScratchFolder scratch;
};

// Performance 2 should give two instruments: the layered patches 2 and 5 as one, and patch 0 by
// itself. The oracle then opens both, so a missing zone, a wrong key or a changed sample word
// shows up as a printed line.
TEST_F(RolandLibrary, APerformanceBecomesItsLayerGroupAndItsPatchesOfTheirOwn)
{
    RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + RolandLibraryDisk);
    std::vector<std::string> paths;
    const std::string device = "{" + scratch.Os("disk.img") + "}";
    // The location counts in records of 512 bytes from the start of the performances, so 2 * 512
    // picks the one the script stored as number 2.
    ASSERT_EQ(Convert(device + "/Performances/LAYERS", 61, "LAYERS", scratch.Os("out"), paths, 0x115800 + 2 * 512), 2);
    std::string list;
    for (const std::string& path : paths)
        list += path + "\n";
    EXPECT_EQ(paths.size(), 2u) << list;
    // The oracle reads the paths from this file, one to a line, and passes over the empty line
    // after the last newline.
    WriteBytes(scratch.Os("patches.txt"), list);
    // The oracle needs the script's variable d to build its model, so the disk script is run again
    // ahead of it.
    const std::string verdict =
        RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + RolandLibraryDisk + RolandOracle);
    // The oracle prints a line for each difference and "ok" at its end, so text equal to "ok"
    // alone means no difference, and also that the script reached its last line.
    EXPECT_EQ(verdict, "ok\n");
}

} // namespace

namespace {

// A bare image: patch record at 1024, partial record at 1536 (slot at
// 1552), sample record 0 at 2048; a mono and a stereo sample file.
struct RolandBench {
    // Multiples of 512, because the image names its sections by sector: 1024, 1536 and 2048 are
    // sectors 2, 3 and 4. The slot is the partial's first, 16 bytes into its record.
    static constexpr int32_t Patch = 1024, Partial = 1536, Slot = 1552, Record = 2048;
    ByteBuffer image;
    // Has the rows of a full table, but Reset fills row 0 alone, so any sample number other than 0
    // finds no file.
    FileTable table = FileTable(3000);
    ScratchFolder folder;

    // Writes the two sample files once; the cases then differ only in bytes of the image and in
    // which of the two files row 0 names.
    RolandBench()
    {
        image.Allocate(4096);
        for (const auto& [name, channels] : {std::pair{"mono.wav", 1}, std::pair{"stereo.wav", 2}}) {
            ByteBuffer header, trailer, data;
            // The length of the data goes into the header through info, so the buffer has to have
            // its size before BuildOutputSample is called.
            data.Allocate(400);
            CWAVFileInfo info;
            info.channels = channels;
            info.dataLength = data.Size();
            BuildOutputSample(header, trailer, 2, info, 198, PlainFlavour);
            WriteSampleFile(folder.Path(name), header, data, trailer, 198);
        }
    }
    // Puts the bench back to one known zone and has to run before the bytes of each case are set,
    // or bytes of the case before would stay. It clears the whole image, so the section positions
    // are written again each time.
    void Reset(bool stereo)
    {
        for (int32_t i = 0; i < image.Size(); ++i)
            image.Data()[i] = 0;
        image.PutInt32LE(60, Patch / 512);
        image.PutInt32LE(64, Partial / 512);
        image.PutInt32LE(68, Record / 512);
        // The third column is the sample number as text. The cleared slot refers to sample 0,
        // which this row answers.
        table[0] = {folder.Path(stereo ? "stereo.wav" : "mono.wav"), u"S", u"0", u""};
        // Levels of 127 keep the zone at full volume, and 127 at Partial + 76 keeps its filter
        // off; a case that wants a filter has to lower that byte.
        for (const auto& [at, value] : std::initializer_list<std::pair<int32_t, int>>{
                 {Slot + 3, 127}, {Slot + 9, 127}, {Partial + 30, 127}, {Patch + 19, 127}, {Partial + 76, 127}})
            image.Data()[at] = static_cast<uint8_t>(value);
    }
};

// Each case sets a few bytes on top of the reset bench, maps one zone and reads back one number. A
// field function may pack several members into that number, so one comparison covers them
// together.
TEST(RolandMapping, RecordBytesBecomeTheZoneFieldsTheirRulesGive)
{
    // One bench serves all the cases, which saves writing the sample files again for each of them.
    RolandBench bench;
    using B = RolandBench;
    using Field = std::function<int(const CVantrelStruct&)>;
    struct Case {
        const char* what;
        // Pairs of an offset in the image and the byte to put there.
        std::vector<std::pair<int32_t, int>> bytes;
        Field field;
        int want;
        // Left out by most cases, which then use the mono file.
        bool stereo = false;
    };
    // Packs both keys: 21108 is low 21 and high 108, the run 0 to 87 moved up by 21. With an
    // octave of +1 the keys are 9 to 96, that is 12 lower, and the coarse tune of 12 makes up for
    // it.
    const Field keys = [](const CVantrelStruct& z) { return z.sample.lowKey * 1000 + z.sample.highKey; };
    const Field coarse = [](const CVantrelStruct& z) { return z.sample.coarseTune; };
    // The smallest velocity of 1 becomes 0, which opens the zone to the bottom, while 2 stays 2.
    const Field lowVelocity = [](const CVantrelStruct& z) { return z.sample.lowVelocity; };
    // The cast drops the fraction towards zero, so -84 stands for values above -85 up to -84.
    const Field volume = [](const CVantrelStruct& z) { return static_cast<int>(z.zoneVolume); };
    const Field toVolume = [](const CVantrelStruct& z) { return z.velocityToVolume; };
    // A slot pan of 40 is not used and the partial's 10 gives 39 in its place. With the stereo
    // file the slot's pan byte has no effect and the zone stays at 0.
    const Field pan = [](const CVantrelStruct& z) { return z.zonePan; };
    // 1030 is a filter switched on with resonance 30, and 30 alone is one switched off. The
    // resonance is written in both, so the thousands tell them apart.
    const Field filter = [](const CVantrelStruct& z) { return z.filterOn * 1000 + z.filterResonance; };
    // Hundreds are the reverse flag, tens the loop mode and units the loop switch: record mode 5
    // gives 170 (reversed, 7, off), mode 2 gives 10 (1, off) and mode 4 gives 21 (2, on).
    const Field loop = [](const CVantrelStruct& z) { return z.reverse * 100 + z.sample.loopMode * 10 + z.sample.loopOn; };
    // Takes the first modulation with destination 4 and returns 0 when there is none. Two routings
    // of 10 and 5 from one source should give a single entry of 15, so 257015 is source 257 with
    // amount 15; two separate entries would show only the first amount.
    const Field pitch = [](const CVantrelStruct& z) {
        for (int i = 0; i < z.UsedModulations(); ++i)
            if (z.modulations[static_cast<std::size_t>(i)].destination == 4)
                return z.modulations[static_cast<std::size_t>(i)].source * 1000 + z.modulations[static_cast<std::size_t>(i)].amount;
        return 0;
    };
    // The LFO's deepest pitch swing in cents, the wheel at the end of its
    // vibrato that swings most and aftertouch at its top, times 100, plus
    // aftertouch's part of it: the wheel's vibrato is written at its larger
    // swing (ten to the cent), aftertouch's as an LFO of its own.
    const Field deepestSwing = [](const CVantrelStruct& z) {
        // Both stay 0 when the zone has no such modulation, which is how a case without an
        // aftertouch part ends in two zeros.
        int wheel = 0, pressure = 0;
        for (int i = 0; i < z.UsedModulations(); ++i) {
            const CMod& m = z.modulations[static_cast<std::size_t>(i)];
            // Source 7 with destination 4 is the LFO acting on pitch; the other routings do not
            // count towards the swing.
            if (m.source != 7 || m.destination != 4)
                continue;
            // A control source of 3 marks aftertouch's own entry, which is taken as it is; the
            // other entry is in tenths of a cent and is divided by 10.
            if (m.controlSource == 3)
                pressure = m.amount;
            else
                wheel = m.amount / 10;
        }
        // A wheel swing of 30 and an aftertouch part of 15 give (30 + 15) * 100 + 15 = 4515.
        return (wheel + pressure) * 100 + pressure;
    };
    // Aftertouch gets only what the larger of the resting and the wheel's swing leaves below 63.
    // With 40 at rest and 20 from the wheel that is 63 - 60 = 3, although 127 / 4 would give 31,
    // hence 6303. A wheel byte of 0xE2 is -30 and lowers the depth, so the resting 60 is the
    // larger swing and again leaves 3.
    const Case cases[] = {
        // Bytes: the partial's depth at rest, the wheel's and aftertouch's
        // (a quarter of it) depths. The device's depth stops at 63.
        {"aftertouch alone", {{B::Patch + 232, 127}}, deepestSwing, 3131},
        {"rest, wheel and aftertouch within the top", {{B::Partial + 118, 10}, {B::Patch + 236, 20}, {B::Patch + 232, 60}},
         deepestSwing, 4515},
        {"aftertouch past a resting depth at the top", {{B::Partial + 118, 63}, {B::Patch + 232, 127}}, deepestSwing, 6300},
        {"aftertouch past the wheel's top", {{B::Partial + 118, 20}, {B::Patch + 236, 63}, {B::Patch + 232, 127}},
         deepestSwing, 6300},
        {"aftertouch past the wheel's top of 60", {{B::Partial + 118, 40}, {B::Patch + 236, 20}, {B::Patch + 232, 127}},
         deepestSwing, 6303},
        {"aftertouch past the rest above a wheel taking depth",
         {{B::Partial + 118, 60}, {B::Patch + 236, 0xE2}, {B::Patch + 232, 127}}, deepestSwing, 6303},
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
        // Comes before the bytes of the case, which overwrite some of the defaults it sets.
        bench.Reset(c.stereo);
        for (const auto& [at, value] : c.bytes)
            bench.image.Data()[at] = static_cast<uint8_t>(value);
        CVantrelStruct zone;
        // The place names the patch, the partial, the slot and the first and last key of the run.
        // A failed mapping ends the test here, since the fields of such a zone would mean nothing.
        ASSERT_EQ(MapRolandZone(zone, bench.image, bench.table, {B::Patch, B::Partial, B::Slot, 0, 87}), 2);
        EXPECT_EQ(c.field(zone), c.want);
    }
    // A slot whose sample has no row maps nothing.
    bench.Reset(false);
    // The slot's first two bytes are the number of its sample.
    bench.image.PutInt16LE(B::Slot, 5);
    CVantrelStruct zone;
    EXPECT_EQ(MapRolandZone(zone, bench.image, bench.table, {B::Patch, B::Partial, B::Slot, 0, 87}), 1);
}

// Checks both envelopes by the same table of cases: the bytes go into the image, one zone is
// mapped and its points are compared with the levels and time bytes listed.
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
        // Picks the envelope of the zone by its index, amplitude or filter.
        std::size_t slot;
        std::array<int, 5> levels;
        // Kept as the device's bytes and turned into times only when they are compared.
        std::array<int, 4> timeBytes;
    };
    // The patch's offsets are signed bytes: 0xF6 is -10, so 5 - 10 is held to 0, and 100 + 100 is
    // held to 127. The amplitude envelope starts and ends at 0, while the filter's begins at 15
    // and returns to 15.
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
        // Four points for five levels, because the start level is not counted as a point.
        EXPECT_EQ(e.pointCount, 4);
        EXPECT_EQ(e.lastPoint, 3);
        EXPECT_EQ((std::array<int, 5>{e.levels[0], e.levels[1], e.levels[2], e.levels[3], e.levels[4]}), c.levels);
        // The expected time comes from the same conversion function the mapping is held to, so
        // this checks which byte feeds which stage, not the curve itself.
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(e.times[k], ConvertDeviceValue(211, c.timeBytes[k])) << k;
    }
}

} // namespace

namespace {

// Asks for a single sample instead of an instrument, so the result is looked for as a sound file
// on disk and paths is not examined.
TEST_F(RolandLibrary, OneSampleOfADiskBecomesItsSampleFile)
{
    RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + RolandLibraryDisk);
    std::vector<std::string> paths;
    const std::string device = "{" + scratch.Os("disk.img") + "}";
    // Samples have records of 48 bytes, so 12 * 48 picks the one the script stored as number 12,
    // RELEASE.
    ASSERT_EQ(Convert(device + "/Samples/RELEASE", 64, "RELEASE", scratch.Os("one"), paths, 0x255800 + 12 * 48), 2);
    // The model is built from patch 5, because its partial 3 plays sample 12; a patch that does
    // not use RELEASE would leave the list empty and the script would stop. The search walks the
    // output's subfolders, and the printed count shows that nothing else was written.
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

// Covers the way a failure travels through the whole library: one sample that cannot be written
// has to fail the request before any instrument is reported.
TEST_F(RolandLibrary, AFailedSampleWriteEndsTheConversionWithoutInstruments)
{
    RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + RolandLibraryDisk);
    // The first sample is written; a folder in the second one's place makes
    // its write fail, while the instruments could still find the first.
    std::filesystem::create_directories(scratch.Os("samples/LAYERS/FROMSTART.wav"));
    std::vector<std::string> paths;
    const std::string device = "{" + scratch.Os("disk.img") + "}";
    // This request names a sample folder of its own, which is where the blocking folder stands.
    EXPECT_EQ(Convert(device + "/Performances/LAYERS", 61, "LAYERS", scratch.Os("out"), paths, 0x115800 + 2 * 512,
                      scratch.Os("samples")),
              1);
    // Shows that the conversion got as far as the first sample, so the failure comes from the
    // second. The space in FROM LOOP is dropped in the file's name.
    EXPECT_TRUE(std::filesystem::exists(scratch.Os("samples/LAYERS/FROMLOOP.wav")));
    EXPECT_TRUE(paths.empty());
}

// The result 1 has two causes, a write that failed and an image with no samples, and writeFailed
// is what tells them apart. Both are tried here.
TEST(RolandConversion, AFailedWriteEndsTheExtractionAndNamesNoUnwrittenFile)
{
    const ScratchFolder folder;
    RunPython(RolandLibraryPrelude + "folder = '" + folder.Os() + "/'\n" + RolandLibraryDisk + R"(
open(folder + 'perf.rol', 'wb').write(model_image(d.image, 61, 2))
)");
    ByteBuffer image = BufferOf(ReadBytes(folder.Os("perf.rol")));
    FileTable table;
    bool writeFailed = false;
    // The folder was not created, so the files cannot be opened.
    EXPECT_EQ(ExtractRolandSamples(image, folder.Path("missing/folder"), table, 198, &writeFailed), 1);
    EXPECT_TRUE(writeFailed);
    // A row that kept a path or a number would let a zone point at a file that does not exist.
    for (const FileTableRow& row : table)
        EXPECT_TRUE(row[0].empty() && row[2].empty());
    // An image without sample records also gives 1, with no failed write
    // and an empty table.
    ByteBuffer empty;
    empty.Allocate(1024);
    // The table is filled with junk and writeFailed is still true from the call above, so the
    // checks below show that the extraction resets both by itself.
    table.assign(3, {u"x", u"x", u"0", u""});
    EXPECT_EQ(ExtractRolandSamples(empty, folder.Path(""), table, 198, &writeFailed), 1);
    EXPECT_FALSE(writeFailed);
    // The table came in with 3 rows and leaves with its full number, even though the call failed.
    EXPECT_EQ(table.size(), static_cast<std::size_t>(FileTableRows));
    for (const FileTableRow& row : table)
        EXPECT_TRUE(row[0].empty() && row[1].empty() && row[2].empty());
}

} // namespace

namespace {

// The words are multiples of 16 because the packed form keeps 12 bits of each and would lose the
// lower four. Three bytes hold two words, so a segment of 0x4800 bytes takes 12288 words. The
// script leaves four files: an S-550 disk, an S-50 one, one cut off before its waves and one of
// 0xFC00 zero bytes.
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

// Reads each of the script's files into an image of the same layout the other Roland tests use,
// then checks counts, key tables, sample records and the first unpacked words by their offsets.
TEST(RolandS50, FilesBecomeObjectImagesOfTheirPatchesAndTonesInUse)
{
    const ScratchFolder folder;
    RunPython(RolandLibraryPrelude + "folder = '" + folder.Os() + "/'\n" + S550Script);
    ByteBuffer image;
    ASSERT_EQ(ReadRolandS50(folder.Path("disk.out"), u"My Disk", image), 2);
    EXPECT_EQ(image.GetText(1, 0, 16), u"S50:My Disk");
    // Two patches of the script's three: the one with a blank name is left out.
    EXPECT_EQ(image.GetUInt16LE(80), 2);
    EXPECT_EQ(image.GetUInt16LE(82), 3);
    // The tone OFF is out of use, so three of the four tones remain and are numbered anew from 0.
    EXPECT_EQ(image.GetUInt16LE(84), 3);
    // The image gives the position of a section in sectors, so each is multiplied by 512 before it
    // is used as an offset.
    const int32_t patches = image.GetInt32LE(60) * 512, samples = image.GetInt32LE(68) * 512;
    const int32_t entries = image.GetInt32LE(48) * 512;
    EXPECT_EQ(image.GetText(1, patches, 16), u"S50:GRAND");
    EXPECT_EQ(image.GetText(1, patches + 512, 16), u"S50:PAD");
    const struct {
        // A patch's key table starts 256 bytes into its record with two bytes a key. GRAND changes
        // tone at key 41, and key 87 is the last one of its second tone. PAD's lowest keys play
        // the unused tone and read 0xFFFF, and its key 40 plays tone 3, which is now number 2.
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
    // The first tone's wave starts in cluster 2, and with 9216 bytes a cluster its words are found
    // at 2 * 9216.
    EXPECT_EQ(image.GetUInt16LE(entries + 28), 2);
    // The first packed bytes of tone 0 unpack to its first words.
    EXPECT_EQ(image.GetInt16LE(2 * 9216), -2000 * 16);
    EXPECT_EQ(image.GetInt16LE(2 * 9216 + 2), (7 - 2000) * 16);
    ByteBuffer s50;
    ASSERT_EQ(ReadRolandS50(folder.Path("s50.out"), u"S50", s50), 2);
    EXPECT_EQ(s50.GetUInt16LE(80), 2);
    ByteBuffer shortFile;
    // This file is no longer than the 0xFC00 bytes that come before the data, so there is nothing
    // to read and the result is 1.
    EXPECT_EQ(ReadRolandS50(folder.Path("short.out"), u"Short", shortFile), 1);
    // Tones whose waves lie past the file keep no clusters.
    ByteBuffer cut;
    // The file still gives an image: the tones are there, and only their waves are missing.
    ASSERT_EQ(ReadRolandS50(folder.Path("cut.out"), u"Cut", cut), 2);
    const int32_t cutEntries = cut.GetInt32LE(48) * 512;
    // Asserted, because the loop below reads one entry for each of these three tones.
    ASSERT_EQ(cut.GetUInt16LE(84), 3);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(cut.GetUInt16LE(cutEntries + 32 * n + 30), 0) << n;
    // Goes through the ten section positions from 36 to 72. The product is formed in 64 bits, so a
    // position far out of range fails the check instead of wrapping round to a small number.
    for (int32_t at = 36; at <= 72; at += 4)
        EXPECT_LE(int64_t(cut.GetInt32LE(at)) * 512, cut.Size()) << at;
    // Bytes 12 34 56 hold two 12-bit values. The middle byte gives its upper half to the first and
    // its lower half to the second, so the words are 0x1230 and 0x5640, each with its lowest four
    // bits zero.
    ByteBuffer packed = BufferOf(std::string("\x12\x34\x56", 3));
    UnpackRolandS50Samples(packed);
    // Two words would need 4 bytes; the buffer is filled up to a whole cluster of 9216.
    EXPECT_EQ(packed.Size(), 9216);
    EXPECT_EQ(packed.GetUInt16LE(0), 0x1230);
    EXPECT_EQ(packed.GetUInt16LE(2), 0x5640);
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("S50 loop: 0"), std::string::npos);
    EXPECT_NE(log.find("no S-50/S-550 data after its first 0xFC00 bytes"), std::string::npos);
    EXPECT_NE(log.find("Roland: the wave of tone 0 lies past the source; cut to it"), std::string::npos);
}

// Takes the same disk file through the whole library, from the request to the instruments, and
// afterwards a file that looks like a disk of the other family.
TEST_F(RolandLibrary, AnS550FileBecomesAnInstrumentPerPatch)
{
    RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + S550Script);
    std::vector<std::string> paths;
    ASSERT_EQ(Convert(scratch.Os("disk.out"), 264, "disk", scratch.Os("out"), paths, 0), 2);
    // Asserted, because the script below is put together from both paths.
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
    // The colon after S50 in a patch's name becomes an underscore in the file's name. The 0 after
    // each name is the result of xmllint.
    EXPECT_EQ(verdict, "S50_GRAND.vqi 0 2\nS50_PAD.vqi 0 1\n");
    // A whole S-7xx disk in such a file is walked as a disk; this one holds
    // nothing, so nothing is written and the request fails.
    std::string disk(0x10000, '\0');
    // These four characters at offset 4 are what makes the file count as a whole disk; the rest
    // stays zero.
    disk.replace(4, 4, "S770");
    WriteBytes(scratch.Os("s7.sdk"), disk);
    EXPECT_EQ(Convert(scratch.Os("s7.sdk"), 264, "s7", scratch.Os("s7"), paths, 0), 1);
    // The list still held the two instruments from above, so this also shows that the failed
    // request reported none of its own.
    EXPECT_TRUE(paths.empty());
    EXPECT_NE(LibraryLog().find("Driver wrote nothing"), std::string::npos);
}

} // namespace

namespace {

// Names that differ in spaces or in the case of a letter, ASCII or
// Latin-1, which the path lookup takes for one file, keep a file each.
TEST(RolandConversion, SamplesOfLikeNamesKeepAFileEach)
{
    const ScratchFolder folder;
    // The samples end at 100, 200 and so on up to 600 words, so the size of a file tells which
    // sample it holds.
    RunPython(RolandLibraryPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
d = Disk(clusters=8)
d.patch(0, 'P', [1] * 44 + [2] * 44)
d.partial(1, 'P1', [1, 2, 3, 4])
d.partial(2, 'P2', [5, 6])
for n, name in enumerate(('PIANO 1', 'PIANO1', 'piano1', '', '\u00c9T\u00c9', '\u00e9t\u00e9'), start=1):
    d.sample(n, sample_record(name, 0, 10, 100 * n), [n * 100] * 500, [n + 1])
open(folder + 'p.rol', 'wb').write(model_image(d.image, 62, 0))
)");
    ByteBuffer image = BufferOf(ReadBytes(folder.Os("p.rol")));
    FileTable table;
    ASSERT_EQ(ExtractRolandSamples(image, folder.Path(""), table, 198), 2);
    // Holds the paths in lower case; an insert that finds its value already there means two
    // samples would land in one file.
    std::set<std::string> lowered;
    std::uintmax_t previous = 0;
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        const std::string path = N(table[static_cast<std::size_t>(row)][0]);
        std::string lower = path;
        // The parameter is an unsigned char because std::tolower is undefined for negative values,
        // which a plain char may hold beyond ASCII.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(lowered.insert(lower).second) << path;
        // A file needs a stem in front of its extension.
        EXPECT_NE(std::filesystem::path(path).filename(), ".wav");
        // Each file holds its own sample, 100 words longer than the one before.
        const std::uintmax_t size = std::filesystem::file_size(ToOsPath(table[static_cast<std::size_t>(row)][0]));
        // 100 more words of two bytes each are 200 bytes. The first row has nothing to be compared
        // with.
        if (row > 0)
            EXPECT_EQ(size, previous + 200);
        previous = size;
    }
}

TEST(RolandConversion, SamplesPastTheTablesLastRowAreLoggedAndLeftUnwritten)
{
    // A pair first, so that 3001 records fill the 3000 rows: the bound is
    // on rows, not on records.
    const ScratchFolder folder;
    // The names make 3003 records. The pair takes row 0, EDGE2 to EDGE3000 take rows 1 to 2999,
    // and EDGE3001 and EDGE3002 are left over.
    RunPython(RolandLibraryPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
names = ['EDGE-L', 'EDGE-R'] + ['EDGE%d' % i for i in range(2, 3003)]
open(folder + 'many.rol', 'wb').write(sample_table_image(names, 10, 40, range(0, 1000, 10)))
)");
    // Extraction does not make the folder: with a missing one its writes fail, so it has to be
    // there first.
    std::filesystem::create_directories(folder.Os("out"));
    ByteBuffer image = BufferOf(ReadBytes(folder.Os("many.rol")));
    FileTable table;
    // Running out of rows is not a failure; the samples that fit are kept and the result is still
    // 2.
    ASSERT_EQ(ExtractRolandSamples(image, folder.Path("out"), table, 198), 2);
    ASSERT_EQ(table.size(), static_cast<std::size_t>(FileTableRows));
    // The pair's row bears the name without its side mark.
    EXPECT_EQ(table[0][1], u"EDGE");
    EXPECT_EQ(table[FileTableRows - 1][1], u"EDGE3000");
    // The record numbers 3001 and 3002 belong to the last EDGE names but one and last, shifted by
    // the pair; neither may lead to a file of another sample.
    EXPECT_EQ(FindRolandSampleRow(table, 3001), -1);
    EXPECT_EQ(FindRolandSampleRow(table, 3002), -1);
    std::size_t files = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder.Os("out"))) {
        ++files;
        EXPECT_NE(file.path().filename(), "EDGE3001.wav");
        EXPECT_NE(file.path().filename(), "EDGE3002.wav");
    }
    // The count also catches a file written under some other name, which the two checks inside the
    // loop would miss.
    EXPECT_EQ(files, static_cast<std::size_t>(FileTableRows));
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("Roland: sample EDGE3001 and those after it find no row of the table; passed over"),
              std::string::npos);
}

// Samples may share their data: 100 records over one cluster would write 100
// copies of its words. Together the files hold no more words than the
// limit; the sample that would pass it and those after it are logged and
// left unwritten.
TEST(RolandConversion, SamplesSharingTheirDataStopAtTheWordLimit)
{
    const ScratchFolder folder;
    RunPython(RolandLibraryPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
names = ['SHARED%d' % i for i in range(100)]
open(folder + 'shared.rol', 'wb').write(sample_table_image(names, 10, 40, range(0, 1000, 10)))
)");
    // Finds the last "data" mark of the file and halves the byte length stored four bytes after
    // it, as the samples are 16-bit. Gives -1 when there is no such mark, which no expected count
    // equals.
    const auto dataWords = [](const FileTableRow& row) {
        const ByteBuffer file = BufferOf(ReadBytes(ToOsPath(row[0])));
        const std::size_t data = BytesOf(file).rfind("data");
        return data == std::string::npos ? -1 : file.GetInt32LE(static_cast<int32_t>(data) + 4) / 2;
    };
    // The first pass, with the normal limit, shows that the image itself is sound and all 100
    // samples fit; the second then stops because of the limit alone.
    for (const int limited : {0, 1}) {
        SCOPED_TRACE(limited);
        const std::string out = limited ? "limited" : "whole";
        std::filesystem::create_directories(folder.Os(out));
        ByteBuffer image = BufferOf(ReadBytes(folder.Os("shared.rol")));
        FileTable table;
        // Each sample keeps 41 words: the limit lets 10 of them through.
        const int64_t limit = limited ? 10 * 41 + 20 : RolandImageWordLimit;
        // Reaching the limit still gives 2, with the samples written so far in the table.
        ASSERT_EQ(ExtractRolandSamples(image, folder.Path(out), table, 198, nullptr, limit), 2);
        const int written = limited ? 10 : 100;
        for (int row = 0; row < written; ++row)
            ASSERT_EQ(dataWords(table[static_cast<std::size_t>(row)]), 41) << row;
        // The row right after the last written one has to be blank. The table has 3000 rows, so
        // the index is in range in both passes.
        EXPECT_TRUE(table[static_cast<std::size_t>(written)][0].empty());
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& file : std::filesystem::directory_iterator(folder.Os(out)))
            ++files;
        EXPECT_EQ(files, static_cast<std::size_t>(written));
    }
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    // The samples count from 0, so SHARED10 is the eleventh.
    EXPECT_NE(log.find("Roland: sample SHARED10 and those after it would pass 430 words; passed over"),
              std::string::npos);
}

// Halves whose partners come last: 1200 left halves, then their right
// halves and 400 more samples without a partner. Each half finds its partner
// by its name's key, not by reading every other record's name, so the work
// of the extraction grows with the records, not with their square (a
// comparison with every other name reads 16 bytes of each).
TEST(RolandConversion, HalvesFindTheirPartnersWithoutReadingEveryOtherName)
{
    // The script repeats 1200 and 400 in its own variables, so a change here has to be made there
    // too.
    constexpr int Pairs = 1200, Singles = 400, Records = 2 * Pairs + Singles;
    const ScratchFolder folder;
    RunPython(RolandLibraryPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
pairs, singles = 1200, 400
names = ['P%04d-L' % i for i in range(pairs)] + ['p%04d-r' % i for i in range(pairs)] + \
        ['S%04d-L' % i for i in range(singles)]
open(folder + 'pairs.rol', 'wb').write(sample_table_image(names, 4, 8, range(0, 100, 10)))
)");
    std::filesystem::create_directories(folder.Os("out"));
    ByteBuffer image = BufferOf(ReadBytes(folder.Os("pairs.rol")));
    FileTable table;
    // The counter is shared by all buffers and keeps rising, so the cost of one call is the
    // difference of two readings. The file is loaded before the first reading and the table is
    // looked at after the second, which keeps both out of the sum.
    const uint64_t before = ByteBuffer::TypedAccesses();
    ASSERT_EQ(ExtractRolandSamples(image, folder.Path("out"), table, 198), 2);
    const uint64_t work = ByteBuffer::TypedAccesses() - before;
    // Every pair one stereo row under its right half's stem (case kept),
    // then the halves without a partner, each a row of its own.
    for (int i : {0, 1, Pairs - 1})
        EXPECT_EQ(table[std::size_t(i)][1], u"p" + std::u16string(TextUtil::IntToString(10000 + i)).substr(1)) << i;
    // A left half without its partner is kept as a sample of its own and does not lose its "-L".
    EXPECT_EQ(table[Pairs][1], u"S0000-L");
    EXPECT_EQ(table[Pairs + Singles - 1][1], u"S0399-L");
    EXPECT_TRUE(table[Pairs + Singles][0].empty());
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& file : std::filesystem::directory_iterator(folder.Os("out")))
        ++files;
    // 1200 pairs and 400 single halves make 1600 files from 2800 records.
    EXPECT_EQ(files, std::size_t(Pairs + Singles));
    // Reading each name once and each sample's few words is a few hundred
    // accesses a record; comparing names two by two is over 10000.
    EXPECT_LT(work, 1000u * Records);
}

// Runs the extraction on two images that differ in one letter. In the first the reversed halves
// form a pair, in the second they do not, and the sample after them has to come out the same in
// both.
TEST(RolandConversion, AShortReversedHalfLeavesTheNextSampleAsItIs)
{
    const ScratchFolder folder;
    // The halves are 6001 and 101 words long, so the second runs out long before the first. The
    // changed byte is the fifth letter of the second record's name, which turns PAD-R into PAD-Q
    // and leaves both halves without a partner.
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
    // Index 0 holds the file from the image without the pair and index 1 the one from the image
    // with it.
    std::string next[2];
    for (const int pair : {0, 1}) {
        const std::string name = pair ? "pair" : "alone";
        std::filesystem::create_directories(folder.Os(name));
        ByteBuffer image = BufferOf(ReadBytes(folder.Os(name + ".rol")));
        FileTable table;
        ASSERT_EQ(ExtractRolandSamples(image, folder.Path(name), table, 198), 2);
        // Looked up by its record number, 2, because its row differs: the pair takes one row where
        // the two separate samples take two.
        const int row = FindRolandSampleRow(table, 2);
        ASSERT_GE(row, 0);
        next[pair] = ReadBytes(ToOsPath(table[static_cast<std::size_t>(row)][0]));
    }
    // Without this, two empty files would count as equal below.
    EXPECT_FALSE(next[0].empty());
    EXPECT_TRUE(next[0] == next[1]);
}

// One image holds five samples, each with its own odd value. Those with an unknown rate get no
// row, and the others are cut to the words they have, so the call as a whole succeeds.
TEST(RolandConversion, UnknownRatesAndLoopsPastTheWordsArePassedOverOrCut)
{
    const ScratchFolder folder;
    // The script first builds a sound image and then changes single fields: 25 is the end of a
    // loop or sample, 21 the start of a loop, and 30 in a directory entry its count of clusters.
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
    // RATE8 and RATE255 take no row, so the third sample stands in row 0.
    EXPECT_EQ(table[0][1], u"ALT");
    EXPECT_EQ(table[1][1], u"CLAIM");
    EXPECT_EQ(table[2][1], u"LATELOOP");
    EXPECT_TRUE(table[3][0].empty());
    const ByteBuffer late = BufferOf(ReadBytes(ToOsPath(table[2][0])));
    const std::size_t smpl = BytesOf(late).rfind("smpl");
    // Asserted, because the offsets below count from this position.
    ASSERT_NE(smpl, std::string::npos);
    // The first loop of a smpl chunk starts 44 bytes after the chunk's mark, with its start at 52
    // and its end at 56. A loop moved back inside the words must not end before it starts.
    EXPECT_LE(late.GetInt32LE(static_cast<int32_t>(smpl) + 52), late.GetInt32LE(static_cast<int32_t>(smpl) + 56));
    // The entry claims 65535 clusters and an end at word 3000000, so a file smaller than the image
    // shows that neither claim was followed.
    EXPECT_LT(std::filesystem::file_size(ToOsPath(table[1][0])), static_cast<std::uintmax_t>(image.Size()));
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    for (const char* line : {"Roland: sample RATE8 has the unknown rate code 8; passed over",
                             "Roland: sample RATE255 has the unknown rate code 255; passed over",
                             "Roland: the loop of sample ALT lies past its words; cut to them",
                             "Roland: the loop of sample CLAIM lies past its words; cut to them"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// A record's addresses are unsigned 24-bit word counts. With the top bit of
// its start, loop start or loop end set, an alternating loop reads as one
// far past its words and is cut to them; read as a signed number it would
// run millions of words before them, each rendered as a zero into the file.
TEST(RolandConversion, AddressesWithTheirTopBitSetLiePastTheWords)
{
    const ScratchFolder folder;
    // 0x800005 is 8388613 as an unsigned number and -8388603 as a signed one. The script puts it
    // in the start of the first sample, the loop start of the second and the loop end of the
    // third, so each field is tried alone.
    RunPython(RolandLibraryPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
d = Disk(clusters=8)
d.patch(0, 'P', [1] * 88)
d.partial(1, 'P1', [1, 2, 3])
w = [i * 10 for i in range(3000)]
d.sample(1, sample_record('TOPSTART', 0, 10, 2000, mode=4), w, [2])
d.sample(2, sample_record('TOPLOOPSTART', 0, 10, 2000, mode=4), w, [3])
d.sample(3, sample_record('TOPLOOPEND', 0, 10, 2000, mode=4), w, [4])
image = bytearray(model_image(d.image, 62, 0))
recs = struct.unpack_from('<I', image, 68)[0] * 512
for k, at in enumerate((17, 21, 25)):
    put24(image, recs + k * 48 + at, 0x800005)
open(folder + 'p.rol', 'wb').write(image)
)");
    ByteBuffer image = BufferOf(ReadBytes(folder.Os("p.rol")));
    FileTable table;
    const uint64_t before = ByteBuffer::TypedAccesses();
    ASSERT_EQ(ExtractRolandSamples(image, folder.Path(""), table, 198), 2);
    // Taken right after the call, before the checks, so that it counts the extraction alone.
    const uint64_t work = ByteBuffer::TypedAccesses() - before;
    std::uintmax_t written = 0;
    const std::u16string names[] = {u"TOPSTART", u"TOPLOOPSTART", u"TOPLOOPEND"};
    for (std::size_t row = 0; row < std::size(names); ++row) {
        ASSERT_EQ(table[row][1], names[row]);
        const std::uintmax_t size = std::filesystem::file_size(ToOsPath(table[row][0]));
        // An alternating loop renders at most three passes over the words
        // its sample holds.
        EXPECT_LT(size, 3u * static_cast<std::uintmax_t>(image.Size())) << row;
        written += size;
    }
    // A few accesses for each word the image holds; the signed reading
    // renders over 16 million words.
    EXPECT_LT(work, 40u * static_cast<uint64_t>(image.Size()));
    // A bound on the three files together, tighter than three times the bound on a single one.
    EXPECT_LT(written, 6u * static_cast<std::uintmax_t>(image.Size()));
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    for (const char* line : {"Roland: the loop of sample TOPSTART lies past its words; cut to them",
                             "Roland: the loop of sample TOPLOOPSTART lies past its words; cut to them",
                             "Roland: the loop of sample TOPLOOPEND lies past its words; cut to them"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

} // namespace

namespace {

// A patch whose samples use every loop mode: alternating loops kept from
// the start and from the loop, reversed samples (modes 5 and 6), release
// loops, and a reversed pair whose second half holds fewer clusters than
// the first.
const char* const LoopModesDisk = R"(
d = Disk(clusters=24)
d.patch(0, 'MODES', [1] * 44 + [2] * 44)
d.partial(1, 'P1', [1, 2, 3, 4])
d.partial(2, 'P2', [5, 6, 7, 8])
words = lambda n, k: [(i * k) % 30000 - 15000 for i in range(n)]
d.sample(1, sample_record('ALT FRONT', 10, 200, 1500, mode=4), words(1600, 7), [2])
d.sample(2, sample_record('ALTLATE', 900, 200, 1500, mode=4), words(1600, 11), [3])
d.sample(3, sample_record('REV', 0, 100, 1500, mode=5), words(1600, 13), [4])
d.sample(4, sample_record('BACK', 50, 100, 1500, mode=6), words(1600, 17), [5])
d.sample(5, sample_record('DUO-L', 0, 100, 6000, mode=5), words(6100, 19), [6, 7])
d.sample(6, sample_record('duo-r', 0, 100, 3000, mode=5), words(3100, 23), [8])
d.sample(7, sample_record('REL3', 0, 100, 800, rs=900, re=1200, mode=3), words(1300, 29), [9])
d.sample(8, sample_record('PLAIN', 0, 100, 800, mode=0, extra={20: 200, 24: 10}), words(900, 31), [10])
d.save(folder + 'modes.img')
)";

// Converts a patch with eight samples and compares each file's words and its stored loop with the
// model. The set of file names is compared too, so an extra or a missing file is also found.
TEST_F(RolandLibrary, SamplesOfEveryLoopModeEqualTheirModel)
{
    RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + LoopModesDisk);
    std::vector<std::string> paths;
    const std::string device = "{" + scratch.Os("modes.img") + "}";
    // The patch is number 0, so nothing is added to the position at which the patches start.
    ASSERT_EQ(Convert(device + "/Patches/MODES", 62, "MODES", scratch.Os("out"), paths, 0x155800), 2);
    ASSERT_EQ(paths.size(), 1u);
    // Written without a newline, because the script takes the folder straight from the file's
    // whole text.
    WriteBytes(scratch.Os("patch.txt"), paths[0]);
    // Each file's frames and its loop (the smpl chunk's first record, or no
    // loop) equal the model's.
    const std::string verdict = RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + LoopModesDisk + R"(
import os, numpy, soundfile
files = image_sample_files(model_image(d.image, 62, 0))
out = os.path.dirname(open(folder + "patch.txt").read())
written = sorted(f for f in os.listdir(out) if f.endswith(".wav"))
if written != sorted(stem + '.wav' for stem, _, _, _ in files.values()):
    print('files differ', written)
for stem, name, words, loop in files.values():
    path = os.path.join(out, stem + ".wav")
    data, rate = soundfile.read(path, dtype='int16', always_2d=True)
    if not numpy.array_equal(data, words):
        print('sample differs', stem, data.shape, words.shape)
    raw = open(path, 'rb').read()
    at = raw.rfind(b'smpl')
    found = struct.unpack_from('<ii', raw, at + 52) if raw[at + 36] else None
    if found != loop:
        print('loop differs', stem, found, loop)
print('ok')
)");
    EXPECT_EQ(verdict, "ok\n");
}

} // namespace

namespace {

// An S-5x CD holding one S-550 disk at sector 8: patch BASS plays tone 0
// (looping) below key 41 and tone 1 (one-shot) above, LEAD tone 1; tone 2
// is out of use. The disk area's waves are 16-bit words, 0x6000 bytes a
// segment.
const char* const S550CdScript = R"(
cd = bytearray(512 * (8 + 1748))
cd[0:16] = b'* ROLAND S-550 *'
struct.pack_into('>II', cd, 304, 4, 1)
cd[4 * 512:4 * 512 + 10] = b'SYNTH DISK'
struct.pack_into('>I', cd, 4 * 512 + 48, 8)
patches = [('BASS', [0] * 41 + [1] * 68), ('', [0] * 109), ('LEAD', [1] * 109)]
tones = {0: ('BASS1', 48, 0, 0, 1, 0, 3000, 100, 0, 0), 1: ('LEAD1', 60, 0, 1, 1, 0, 2000, 0, 2, 1),
         2: ('OFF', 60, 0, 2, 1, 0, 100, 0, 0, 2)}
head, body = s550_file(patches, tones)
words = {0: [(i * 7) % 20000 - 10000 for i in range(0x3000)], 1: [(i * 13) % 20000 - 10000 for i in range(0x3000)]}
for seg, w in words.items():
    body[9216 + 0x6000 * seg:9216 + 0x6000 * (seg + 1)] = struct.pack('<%dh' % len(w), *w)
disk = body[:1748 * 512]
cd[8 * 512:8 * 512 + len(disk)] = disk
open(folder + 'cd.img', 'wb').write(cd)
)";

// Follows the path of a user: list the CD, list the disk found on it, then convert the disk and
// one of its patches from the positions the listing gave.
TEST_F(RolandLibrary, AnS550DiskOfACdIsListedAndConvertedFromItsListing)
{
    RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + S550CdScript);
    const std::u16string device = u"{" + FromOsPath(scratch.Os("cd.img")) + u"}";
    std::string listed;
    // A position of -1 means the listing did not give that item, and the conversions below would
    // then not find it.
    int32_t location = -1, leadAt = -1, leadDisk = -1;
    // The first pass lists the CD itself; the second lists the disk at sector 8 as type 265.
    for (const auto& [type, at] : {std::pair{0, 0}, std::pair{265, 8}}) {
        CSamplerObject source;
        source.SetPathAndName(u"cd", device);
        source.FileType = type;
        source.LocatorL = type ? at : 0;
        SamplerObjectList items;
        EnumerateSource(items, source, false, false);
        for (const auto& item : items) {
            listed += std::to_string(item->FileType) + " " + N(item->DisplayName) + "\n";
            // Kept from the listing, so the conversion below tests the value a caller would really
            // pass on.
            if (item->FileType == 265)
                location = item->LocatorL;
            if (N(item->DisplayName) == "LEAD") {
                // A patch needs two numbers: its own position and, in the other field, the disk it
                // belongs to.
                leadAt = item->LocatorL;
                leadDisk = item->LocatorP;
            }
        }
    }
    // The patch between BASS and LEAD has no name to show and is not listed, so LEAD follows BASS
    // directly.
    EXPECT_EQ(listed, "265 SYNTH DISK\n62 BASS\n62 LEAD\n");
    // The disk converts from the position its listing gave.
    std::vector<std::string> paths;
    // Type 265 asks for the whole disk, so both of its named patches are expected.
    ASSERT_EQ(Convert(N(device) + "/SYNTH DISK", 265, "SYNTH DISK", scratch.Os("out"), paths, location), 2);
    std::string list;
    for (const std::string& path : paths)
        list += path + "\n";
    WriteBytes(scratch.Os("patches.txt"), list);
    // Each instrument passes xmllint with its zones; each tone's file holds
    // its words 0 to its end, smoothed, and the looping one its loop.
    const std::string verdict = RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + S550CdScript + R"(
import subprocess, zlib, os, numpy, soundfile
for path in sorted(p for p in open(folder + 'patches.txt').read().split('\n') if p):
    out = os.path.dirname(path)
    text = zlib.decompress(open(path, 'rb').read()[170:])
    open(path + '.xml', 'wb').write(text)
    lint = subprocess.run(['xmllint', '--noout', path + '.xml']).returncode
    print(os.path.basename(path), lint, text.count(b'<V2_Zone '))
for t, (end, loop) in {0: (3000, (101, 2999)), 1: (2000, None)}.items():
    name = [f for f in os.listdir(out) if f.endswith(tones[t][0] + '.wav')][0]
    data, rate = soundfile.read(os.path.join(out, name), dtype='int16', always_2d=True)
    want = smooth(numpy.array(words[t][:end + 1], dtype=numpy.int64)).astype(numpy.int16)
    raw = open(os.path.join(out, name), 'rb').read()
    at = raw.rfind(b'smpl')
    found = struct.unpack_from('<ii', raw, at + 52) if raw[at + 36] else None
    print(name, numpy.array_equal(data[:, 0], want), found == loop)
)");
    // BASS changes tone at key 41 and has two zones, LEAD has one. The two answers after a
    // sample's name are for its words and for its loop; the one-shot tone is right when its file
    // holds no loop.
    EXPECT_EQ(verdict,
              "S50_BASS.vqi 0 2\nS50_LEAD.vqi 0 1\nS50_BASS1.wav True True\nS50_LEAD1.wav True True\n");
    // A patch listed from the disk converts from its disk's area alone; a
    // position naming no patch record is refused.
    ASSERT_EQ(Convert(N(device) + "/SYNTH DISK/LEAD", 62, "LEAD", scratch.Os("lead"), paths, leadAt, "", leadDisk), 2);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(std::filesystem::path(paths[0]).filename(), "S50_LEAD.vqi");
    // The same disk with a position that is not the start of a patch; the request fails and the
    // reason goes to the library's log.
    EXPECT_EQ(Convert(N(device) + "/SYNTH DISK/X", 62, "X", scratch.Os("x"), paths, 256, "", leadDisk), 1);
    EXPECT_NE(LibraryLog().find("/SYNTH DISK/X: no S-550 patch at its position"), std::string::npos);
}

} // namespace

namespace {

// A performance whose sounding parts share channel 2 (patches 1 and 2) and
// channel 6 (3 and 4); patch 5 sounds alone on channels 9 and 10; patch 6's
// part is switched off. Patch 5's partial plays four samples.
const char* const PartsDisk = R"(
d = Disk(clusters=12)
d.performance(0, 'PARTS', [1, 2, 3, 4, 5, 5, 6],
              extra={48: 0x22, 49: 0x66, 50: 0xA9, 51: 0x0B, 64: 0x80, 65: 0x80, 66: 0x80, 67: 0x80, 68: 0x80,
                     69: 0x80, 70: 0x00})
for q, name, r in ((1, 'ONE', 1), (2, 'TWO', 1), (3, 'THREE', 1), (4, 'FOUR', 1), (5, 'FIVE', 2), (6, 'OFF', 1)):
    d.patch(q, name, [r] * 88)
d.partial(1, 'P1', [1])
d.partial(2, 'P2', [1, 2, 3, 4])
for t in range(1, 5):
    d.sample(t, sample_record('S%d' % t, 0, 10, 1000), [(i * t) % 3000 for i in range(1001)], [t + 1])
open(folder + 'PARTS.rol', 'wb').write(model_image(d.image, 61, 0))
)";

// Here the performance image itself is the source file, not a disk that holds it, so the location
// is 0.
TEST_F(RolandLibrary, PerformancePartsBecomeLayerGroupsAndPatchesOfTheirOwn)
{
    RunPython(RolandLibraryPrelude + "folder = '" + scratch.Os() + "/'\n" + PartsDisk);
    std::vector<std::string> paths;
    ASSERT_EQ(Convert(scratch.Os("PARTS.rol"), 211, "PARTS.rol", scratch.Os("out"), paths, 0), 2);
    std::string list;
    for (const std::string& path : paths)
        list += path + "\n";
    WriteBytes(scratch.Os("patches.txt"), list);
    // The groups are numbered in order, not by channel; a patch on two
    // channels is one instrument; a switched-off part's patch is one too.
    const std::string verdict = RunPython(R"(
import zlib, os
for path in open(')" + scratch.Os("patches.txt") + R"(').read().split('\n'):
    if path:
        text = zlib.decompress(open(path, 'rb').read()[170:])
        print(os.path.basename(path), text.count(b'<V2_Zone '))
)");
    // Channels 2 and 6 become groups 1 and 2, with one zone from each of their two patches. FIVE
    // has four zones, one for each sample of its partial. The list is not sorted, so this also
    // fixes the order: groups first, then the single patches.
    EXPECT_EQ(verdict, "PARTS MIDI 1.vqi 2\nPARTS MIDI 2.vqi 2\nFIVE.vqi 4\nOFF.vqi 1\n");
}

// Runs the same conversion ten times, once to its end and once with a cancel at each of its nine
// progress reports. A cancel has to stop it at once, with result 1 and a true list of what was
// already written.
TEST(RolandDriver, ACancelAtAnyProgressPointEndsWithOneAndReportsWhatWasWritten)
{
    const ScratchFolder folder;
    RunPython(RolandLibraryPrelude + "folder = '" + folder.Os() + "/'\n" + PartsDisk);
    YesDialogs dialogs;
    // The converter keeps this pointer beyond the call, so it has to be taken back before dialogs
    // goes out of scope.
    SetConverterDialogs(&dialogs);
    // Reading, extracting, the two groups, parsing and writing each of the
    // two patches, and the last report; the instruments written before the
    // cancelled report.
    const struct {
        // 0 means no cancel. A report comes before the work it names: a cancel at report 4 finds
        // one group written, at 5 both groups, and at 6, before the first patch is written, still
        // two.
        int cancelAt, written;
    } cases[] = {{0, 4}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {8, 3}, {9, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancelAt);
        dialogs.asked = 0;
        CSamplerObject request;
        request.SetPathAndName(u"PARTS.rol", folder.Path("PARTS.rol"));
        request.FileType = 211;
        // Released below by FreeProgressEntries with the same count of 1.
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        ProgressSeen seen;
        seen.cancelAt = c.cancelAt;
        ProgressSink sink{1, entries, SeeProgressAndCancel, &seen, 256};
        ConversionOptions options{};
        // The call keeps the address of this and of the other locals of the pass, so they are
        // declared before it and live as long.
        int32_t targetKind = 271;
        SamplerObjectList written;
        TranslationCall call;
        call.request = &request;
        call.sourcePath = folder.Path("PARTS.rol");
        call.fileType = 211;
        call.position = &request.LocatorL;
        // A folder for each case, so that no case meets the files of the one before.
        call.programFolder = folder.Path("p" + std::to_string(c.cancelAt));
        call.targetKind = &targetKind;
        call.options = &options;
        call.sink = &sink;
        call.written = &written;
        const int result = ConvertRoland(call);
        FreeProgressEntries(entries, 1);
        // Counting the reports shows that none follows the cancelled one, and that a full run
        // makes nine.
        EXPECT_EQ(seen.calls, c.cancelAt == 0 ? 9 : c.cancelAt);
        EXPECT_EQ(result, c.cancelAt == 0 ? 2 : 1);
        // The user is asked once about a cancel, and not at all in the run without one.
        EXPECT_EQ(dialogs.asked, c.cancelAt == 0 ? 0 : 1);
        EXPECT_EQ(static_cast<int>(written.size()), c.written);
    }
    // The checks in the loop are EXPECT ones, which do not leave the function, so a failed case
    // still gets here.
    SetConverterDialogs(nullptr);
}

} // namespace

namespace {

// Forty records of random bytes where the mapping reads them (with edge
// values mixed in), for a mono or a stereo file and a random key run.
const char* const RandomRecords = R"(
import random
random.seed(144)
pick = lambda *edges: random.choice(edges) if random.random() < 0.3 else random.randrange(256)
cases = bytearray()
for c in range(40):
    patch, partial, sample = bytearray(512), bytearray(128), bytearray(48)
    for at in (19, 22, 28, 224, 225, 239, 240, 248, 249) + tuple(range(226, 248)):
        patch[at] = pick(0, 1, 64, 127, 128, 255)
    patch[24] = random.choice((0, 1, 2, 254, 255))
    patch[27] = random.choice((0, 1, 2, 3, 4, 255))
    for at in (30, 44, 45, 46, 76, 77, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 93, 94, 97, 100, 101, 102, 103,
               104, 105, 106, 109, 111, 113, 114, 115, 118):
        partial[at] = pick(0, 1, 63, 64, 127, 128, 255)
    partial[47] = random.choice((0, 0, 1))
    partial[75] = random.choice((0, 1, 2, 3, 255))
    partial[78] = random.choice((0, 1, 2, 3, 4))
    partial[96] = random.choice((0, 1, 2, 3, 4))
    partial[112] = random.randrange(7)
    k = random.randrange(4)
    slot = bytearray(16)
    for at in range(2, 11):
        slot[at] = pick(0, 1, 32, 33, 127, 128, 255)
    partial[16 + 16 * k:32 + 16 * k] = slot
    put24(sample, 17, random.randrange(1 << 24))
    sample[20], sample[24], sample[36], sample[45] = pick(0, 255), pick(0, 255), random.randrange(7), random.randrange(128)
    stereo = random.randrange(2)
    first = random.randrange(88)
    last = random.randrange(first, 88)
    cases += patch + partial + sample + bytes((stereo, first, last, k))
    print(' '.join(model_zone(patch, partial, slot, sample, 1 + stereo, 400, first, last, (0, 0))))
open(folder + 'cases.bin', 'wb').write(cases)
)";

// Six significant digits for both sides, so that small differences in the last bits of a float do
// not make equal values look different as text.
std::string Decimal(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    return text;
}

// The model's tokens of the device conversions, as their functions give
// them: T(n) a time, C(n) a cutoff, R(n) an LFO rate.
std::string ResolveDeviceTokens(const std::string& text)
{
    // Built anew from left to right: a token is replaced by its value, and the other characters
    // are copied as they are.
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char kind = text[at];
        const std::size_t open = at + 1, close = text.find(')', at);
        // The letter has to be followed by a bracket and must not itself follow a letter, so the
        // end of a longer word is not taken for a token.
        if ((kind == 'T' || kind == 'C' || kind == 'R') && open < text.size() && text[open] == '(' &&
            close != std::string::npos && (at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1])))) {
            // For "T(64)" at position 0, open is 1 and close is 4, so two characters from position
            // 2 are read: "64".
            const int n = std::stoi(text.substr(open + 1, close - open - 1));
            // A cutoff is a whole number, while times and rates go through Decimal, so each is
            // written as ZoneFields writes its counterpart.
            out += kind == 'T'   ? Decimal(ConvertDeviceValue(211, n))
                   : kind == 'C' ? std::to_string(ScaleByNonlinearCurve(n, 127))
                                 : Decimal(ConvertDeviceLfoRate(n, 211));
            at = close + 1;
        } else {
            out += text[at++];
        }
    }
    return out;
}

// Gives two words parted by one space, the levels and the times, so the comparison treats them as
// two fields.
std::string Levels(const CEnv& envelope)
{
    // The start level, then the end levels of the four stages.
    std::string text;
    for (int s = 0; s < 5; ++s)
        text += (s ? "," : "") + std::to_string(envelope.levels[static_cast<std::size_t>(s)]);
    text += " ";
    for (int s = 0; s < 4; ++s)
        text += (s ? "," : "") + Decimal(envelope.times[static_cast<std::size_t>(s)]);
    return text;
}

// Writes a zone as one line in the form the Python model prints. The lines are compared word by
// word, so the names, their order and the spaces have to follow the model's; a change on one side
// needs the same change on the other.
std::string ZoneFields(const CVantrelStruct& z)
{
    const CWAVFileInfo& s = z.sample;
    // Joins two numbers with a mark and no space, so that a pair such as 21-108 stays one field.
    const auto pair = [](int a, int b, const char* mark = "-") { return std::to_string(a) + mark + std::to_string(b); };
    std::string line = "keys=" + pair(s.lowKey, s.highKey) + " velocity=" + pair(s.lowVelocity, s.highVelocity) +
                       " fades=" + pair(z.fadeLowVelo, z.fadeHighVelo) + " tune=" + pair(s.coarseTune, s.fineTune, "/") +
                       " root=" + std::to_string(s.rootKey) + " loop=" + pair(s.loopOn, s.loopMode, "/") + "/" +
                       std::to_string(z.reverse) + " play=" + pair(s.sampleStart, s.sampleEnd) +
                       " looppoints=" + pair(s.loopStart, s.loopEnd) + " looptuning=" + std::to_string(s.loopTuning) +
                       " keytracking=" + pair(z.keyTracking, z.keyTrackingAmount, "/") +
                       " volume=" + Decimal(static_cast<float>(z.zoneVolume)) + " pan=" + std::to_string(z.zonePan) +
                       " bend=" + Decimal(z.pitchBendDown) + "/" + Decimal(z.pitchBendUp) +
                       " ampenv=" + std::to_string(z.ampEnvUseShape) + " " +
                       Levels(z.envelopes[CVantrelStruct::AmpEnvelope]) +
                       " veltovolume=" + std::to_string(z.velocityToVolume) + " filter=" + std::to_string(z.filterOn) +
                       " " + std::to_string(z.filterType) + " " + std::to_string(z.filterCutoff) + " " +
                       std::to_string(z.filterResonance) + " " + std::to_string(z.filterEnvIntensity) + " " +
                       std::to_string(z.filterEnvUseShape);
    // The envelope is added only when the filter is on, which keeps the leftover values of an
    // unused filter out of the comparison.
    if (z.filterOn)
        line += " " + Levels(z.envelopes[CVantrelStruct::FilterEnvelope]);
    const LfoSettings& lfo = z.lfos[0];
    line += " veltocutoff=" + std::to_string(z.velocityToCutoff) + " lfo=" + std::to_string(lfo.waveform) + " " +
            Decimal(lfo.frequency) + " " + std::to_string(lfo.depth) + " " + std::to_string(lfo.on) + " " +
            Decimal(lfo.delay) + " " + std::to_string(lfo.retrigger);
    // Goes only as far as the used entries, in their stored order, so the order of the routings is
    // compared as well.
    for (int i = 0; i < z.UsedModulations(); ++i) {
        const CMod& m = z.modulations[static_cast<std::size_t>(i)];
        line += " mod=" + std::to_string(m.destination) + "," + std::to_string(m.source) + "," +
                std::to_string(m.controlSource) + "," + std::to_string(m.amountMin) + "," +
                std::to_string(m.amountRange) + "," + std::to_string(m.amount) + ",";
        // Without the flag the field ends in its comma and the four extra numbers are not shown.
        if (m.extraFlag)
            line += pair(m.extra[0], m.extra[1]) + "-" + pair(m.extra[2], m.extra[3]);
    }
    return line + "\n";
}

// Goes beyond the single rules checked above: forty zones with random bytes in many fields at
// once. The script's generator has a fixed seed, so each run meets the same records and a failure
// can be repeated.
TEST(RolandMapping, ZonesOfRandomRecordsEqualAModelOfTheirRules)
{
    RolandBench bench;
    using B = RolandBench;
    // One run of the script does two things: it returns the expected lines and leaves the records
    // they were made from in cases.bin, which is read next.
    const std::string model =
        RunPython(RolandLibraryPrelude + "folder = '" + bench.folder.Os() + "/'\n" + RandomRecords);
    const std::string cases = ReadBytes(bench.folder.Os("cases.bin"));
    // Patch, partial and sample record, then four bytes for stereo, first key, last key and slot:
    // 692 in all.
    constexpr std::size_t CaseBytes = 512 + 128 + 48 + 4;
    // Asserted, because the loop reads each case at fixed offsets and a short file would be read
    // past its end.
    ASSERT_EQ(cases.size(), 40 * CaseBytes);
    std::string got;
    for (std::size_t at = 0; at < cases.size(); at += CaseBytes) {
        // The cast keeps bytes above 127 from becoming negative where char is signed.
        const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(cases[at + i]); };
        // The four single bytes start at 512 + 128 + 48 = 688. Reset has to come before the copies
        // below, which overwrite its default bytes in the three records.
        bench.Reset(byte(688) != 0);
        for (std::size_t i = 0; i < 512; ++i)
            bench.image.Data()[B::Patch + static_cast<int32_t>(i)] = byte(i);
        for (std::size_t i = 0; i < 128; ++i)
            bench.image.Data()[B::Partial + static_cast<int32_t>(i)] = byte(512 + i);
        for (std::size_t i = 0; i < 48; ++i)
            bench.image.Data()[B::Record + static_cast<int32_t>(i)] = byte(640 + i);
        CVantrelStruct zone;
        // Slot k lies 16 + 16 * k bytes into the partial, so k = 3 gives 1536 + 64 = 1600. Its
        // sample number is left at 0 by the script, which is the row Reset fills.
        const RolandZonePlace place{B::Patch, B::Partial, B::Partial + 16 + 16 * byte(691), byte(689), byte(690)};
        ASSERT_EQ(MapRolandZone(zone, bench.image, bench.table, place), 2);
        got += ZoneFields(zone);
    }
    // Case by case, field by field.
    std::istringstream gotLines(got), wantLines(ResolveDeviceTokens(model));
    std::string gotLine, wantLine;
    // The model's lines lead, so a missing line on the converter's side ends the test at the
    // assertion below.
    for (int c = 0; std::getline(wantLines, wantLine); ++c) {
        SCOPED_TRACE(c);
        ASSERT_TRUE(std::getline(gotLines, gotLine));
        std::istringstream gotFields(gotLine), wantFields(wantLine);
        std::string gotField, wantField;
        // Compares one field at a time, so a failure names the field that differs and not just the
        // whole line.
        while (wantFields >> wantField) {
            gotFields >> gotField;
            EXPECT_EQ(gotField, wantField);
        }
        // Catches fields the zone has beyond the model's, such as one modulation too many.
        EXPECT_FALSE(gotFields >> gotField) << gotField;
    }
}

} // namespace
