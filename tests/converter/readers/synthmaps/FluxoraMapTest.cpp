// Sample maps written by a python writer of the format (fluxora_maps.py
// beside this file) with and without the magic, in both byte orders and in
// versions 354, 355 and 426: every entry mapped as the python model of the
// mapping says, the record walk of damaged maps cut or refused with its log
// line, and the driver's samples, rows, cancels and failures.

#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/readers/synthmaps/FluxoraMap.h"
#include "converter/readers/synthmaps/FluxoraMapDriver.h"
#include "converter/readers/synthmaps/FluxoraMapping.h"
#include "converter/readers/synthmaps/FluxoraSamples.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/readers/ZoneLines.h"
#include "tests/converter/readers/synthmaps/SynthMapTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

ByteBuffer ReadMap(const ScratchFolder& folder, const std::string& name)
{
    ByteBuffer map;
    EXPECT_TRUE(FileUtil::ReadFileToBuffer(map, folder.Path(name))) << name;
    return map;
}

std::string MapLog() { return ReadBytes(ToOsPath(SessionLogPath())); }

// Every entry of every form maps to the model's zone: the kept sample file
// or the settled one, keys with their offset, the 88-byte blocks of
// big-endian maps before version 355, pan, loop modes and the clean-up of
// an empty loop, tagless blocks and the key ranges of maps without the
// magic.
TEST(FluxoraMapping, EntriesOfEveryFormMapAsTheModelSays)
{
    const ScratchFolder folder;
    const std::string model = RunPython(SynthMapScript(folder, R"py(
E = mapping_entries(FOLDER)
for name, magic, big, version in FORMS:
    open('%s/%s.map' % (FOLDER, name), 'wb').write(write_map(E, magic, big, version))
    print('map ' + name)
    for i, e in enumerate(E):
        print('zone %d' % i)
        print('\n'.join(map_zone(e, i, E, magic, big, version, FOLDER, 'SETTLED%d' % i).lines()))
# The first byte alone marks a big-endian map.
open(FOLDER + '/first-byte.map', 'wb').write(write_map(E, False, True, 300, order=b'\x01\x00\x00\x00'))
print('map first-byte')
for i, e in enumerate(E):
    print('zone %d' % i)
    print('\n'.join(map_zone(e, i, E, False, True, 300, FOLDER, 'SETTLED%d' % i).lines()))
)py"));
    const auto want = ModelMapZones(model);
    ASSERT_EQ(want.size(), 8u);
    const std::u16string defaultFolder = folder.Path("") + u"\\";
    for (const auto& [name, zones] : want) {
        SCOPED_TRACE(name);
        const ByteBuffer map = ReadMap(folder, name + ".map");
        FluxoraMapLayout layout;
        ASSERT_TRUE(ReadFluxoraMapLayout(map, defaultFolder, layout));
        EXPECT_EQ(layout.bigEndian, name.find("be") != std::string::npos || name == "first-byte");
        const bool plain = name.starts_with("plain") || name == "first-byte";
        EXPECT_EQ(layout.parameterSize, name == "be-354" ? 88 : plain ? 64 : 92);
        const std::vector<FluxoraRecord> records = ListFluxoraRecords(map, layout, defaultFolder);
        ASSERT_EQ(records.size(), zones.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE("zone " + std::to_string(i));
            int low = 0, high = 0;
            FluxoraRecordKeys(map, layout, records, i, low, high);
            CVantrelStruct zone;
            ASSERT_EQ(MapFluxoraMapZone(zone, map, layout, records[i], u"SETTLED" + TextUtil::IntToString(int64_t(i)),
                                        low, high),
                      2);
            ExpectZoneAsModelled(zone, zones[i], 24);
        }
    }
}

// A sample reference in either byte order: the default folder for a
// folder length of 0, an empty path for a name length of 0, and -1 for a
// negative length or one that runs past the data.
TEST(FluxoraMap, SampleReferencesNameTheirFile)
{
    const auto int32 = [](int32_t v, bool big) {
        std::string out(4, '\0');
        for (int k = 0; k < 4; ++k)
            out[big ? 3 - k : k] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
        return out;
    };
    const struct Case {
        const char* what;
        int32_t folderLength;
        std::string folder;
        int32_t nameLength;
        std::string name;
        bool withValue;
        int32_t end;
        std::u16string path;
    } cases[] = {
        {"default folder", 0, "", 5, "a.wav", true, 17, u"C:\\maps\\a.wav"},
        {"own folder", 4, "C:\\x", 5, "b.wav", true, 21, u"C:\\x\\b.wav"},
        {"no name", 0, "", 0, "", true, 12, u""},
        {"folder but no name", 4, "C:\\x", 0, "", true, 16, u""},
        {"negative folder length", -4, "", 5, "a.wav", true, -1, u""},
        {"negative name length", 0, "", -1, "a.wav", true, -1, u""},
        {"folder past the data", 400, "C:\\x", 5, "b.wav", true, -1, u""},
        {"name past the data", 0, "", 400, "a.wav", true, -1, u""},
        {"no value after the name", 0, "", 5, "a.wav", false, -1, u""},
    };
    for (const bool big : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (big ? " big-endian" : " little-endian"));
            const std::string bytes = "pre" + int32(c.folderLength, big) + c.folder + int32(c.nameLength, big) +
                                      c.name + (c.withValue ? int32(77, big) : "");
            const ByteBuffer map = BufferOf(bytes);
            std::u16string path = u"unset";
            int32_t value = 0;
            const int32_t end = ReadFluxoraSampleRef(map, 3, u"C:\\maps\\", path, value, big);
            EXPECT_EQ(end, c.end < 0 ? -1 : c.end + 3);
            if (end >= 0) {
                EXPECT_EQ(path, c.path);
                EXPECT_EQ(value, 77);
            }
        }
    std::u16string path;
    int32_t value = 0;
    EXPECT_EQ(ReadFluxoraSampleRef(BufferOf("ab"), 4, u"C:\\", path, value, false), -1);
}

// A record whose offsets lie at the top of the int range, as in a map of
// nearly 2 GB: every field past them reads as past the data, with no sum
// wrapping (the sanitizer stops on one).
TEST(FluxoraMap, OffsetsAtTheTopOfTheRangeReadAsPastTheData)
{
    const ByteBuffer map = BufferOf(std::string(64, '\0'));
    FluxoraRecord record;
    record.blockSize = FluxoraBlock::OneFrameSize;
    record.block = std::numeric_limits<int32_t>::max() - 2;
    record.parameters = std::numeric_limits<int32_t>::max() - 1;
    for (const bool magic : {true, false}) {
        SCOPED_TRACE(magic);
        FluxoraMapLayout layout;
        layout.hasMagic = magic;
        layout.parameterSize = magic ? 92 : 64;
        int low = 1, high = 1;
        FluxoraRecordKeys(map, layout, {record, record}, 0, low, high);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, magic ? 0 : -1);
        CVantrelStruct zone;
        EXPECT_EQ(MapFluxoraMapZone(zone, map, layout, record, u"", 5, 9), 2);
        EXPECT_EQ(zone.sample.loopStart, 0);
        FluxoraFrames frames;
        EXPECT_FALSE(ReadFluxoraFrames(map, layout, record, frames));
    }
}

// The float conversion: -1.0, -0.5 and 0.5 as 0x8000, 0xC000 and 0x4000;
// +1.0 and beyond held at the loudest positive value, not wrapped.
TEST(FluxoraSamples, FloatsSaturateToSixteenBits)
{
    const struct {
        float in;
        int16_t out;
    } cases[] = {{-1.0f, -32768}, {-0.5f, -16384}, {0.5f, 16384}, {1.0f, 32767}, {1.5f, 32767}, {-1.5f, -32768},
                 {0.99999f, 32767}, {-0.000031f, -1}, {0.00003f, 0}, {std::numeric_limits<float>::infinity(), 32767},
                 {-std::numeric_limits<float>::infinity(), -32768}, {std::nanf(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FluxoraSampleValue(c.in), c.out) << c.in;
}

struct MapRun {
    int result = 0;
    std::vector<std::string> instruments, samples, reports, asked;
    std::vector<float> fractions; // one per report
};

// What a report callback is given: the run it records into, the text at
// which it cancels and what it does on each report besides.
struct MapProgressContext {
    MapRun* run;
    std::string cancelAt;
    const std::function<void(const std::string&)>* onReport;
};

int SeeMapProgress(ProgressEntry* entries, int32_t, int32_t, void* context)
{
    auto& seen = *static_cast<MapProgressContext*>(context);
    const std::string text = entries[0].text ? N(entries[0].text) : "";
    seen.run->reports.push_back(text);
    seen.run->fractions.push_back(entries[0].progress);
    if (*seen.onReport)
        (*seen.onReport)(text);
    entries[0].cancelRequested = text.find(seen.cancelAt) != std::string::npos ? 1 : 0;
    return 0;
}

class YesDialogs : public ConverterDialogs {
public:
    bool AskYesNo(void*, std::u16string_view, std::u16string_view) override { return true; }
    std::u16string ChooseFolder(void*, std::u16string_view) override { return {}; }
    std::u16string ChooseFile(void*, std::u16string_view title, std::u16string_view, std::u16string_view) override
    {
        asked.push_back(N(title));
        return {};
    }

    std::vector<std::string> asked;
};

MapRun ConvertMapFile(const std::u16string& source, const std::u16string& programs, const std::u16string& samples,
                      const char* cancelAt = nullptr, bool aiff = false, bool ownFolder = false,
                      const std::function<void(const std::string&)>& onReport = {})
{
    YesDialogs dialogs;
    SetConverterDialogs(&dialogs);
    ConversionOptions options{};
    options.words[17] = aiff ? 1 : 0;
    options.words[2] = ownFolder ? 1 : 0;
    int32_t targetKind = 271, position = 0;
    ProgressEntry* entries = CreateProgressEntries(1, 256);
    MapRun run;
    MapProgressContext context{&run, cancelAt ? cancelAt : "\x01", &onReport};
    ProgressSink sink{1, entries, SeeMapProgress, &context, 256};
    SamplerObjectList written;
    TranslationCall call;
    call.sourcePath = source;
    call.fileType = FluxoraMapFileType;
    call.position = &position;
    call.programFolder = programs;
    call.sampleFolder = samples;
    call.targetKind = &targetKind;
    call.options = &options;
    call.sink = &sink;
    call.written = &written;
    run.result = ConvertFluxoraMap(call);
    FreeProgressEntries(entries, 1);
    SetConverterDialogs(nullptr);
    for (const auto& item : written)
        (item->FileType == 271 ? run.instruments : run.samples).push_back(ToOsPath(item->SourcePath));
    run.asked = dialogs.asked;
    return run;
}

// Damaged maps are refused or cut where their walk would leave the data,
// each with its log line and clean under the sanitizers; cancels end with 1
// and no instrument; a sample that cannot be written or found ends the
// conversion with that code, and no instrument names a missing file.
TEST(FluxoraMapDriver, DamagedMapsAreRefusedOrCut)
{
    const ScratchFolder folder;
    RunPython(SynthMapScript(folder, R"py(
rng = np.random.default_rng(3)
good = dict(folder=None, name='good.wav', data=tone(rng, 20, 1), p=dict(low=0, high=60, root=60, highvel=127))
other = dict(folder=None, name='other.wav', data=tone(rng, 20, 2), layout=0,
             p=dict(low=61, high=127, root=64, highvel=127))
def save(name, data):
    open(FOLDER + '/' + name + '.map', 'wb').write(data)
def patched(entries, at, value):
    """A map whose int32 at the offset is replaced."""
    data = bytearray(write_map(entries))
    data[at:at + 4] = struct.pack('<I', value)
    return bytes(data)
full = write_map([good, other])
# The second record: its folder length, name length, name, value, then
# the block size.
second = len(write_map([good]))
ref_end = second + 4 + 4 + len('other.wav') + 4
save('Map', full)
save('Stereo', write_map([other]))
save('short', full[:10])
save('head-past', patched([good], 17, 0x7FFFFFF0))
save('ref-past', patched([good, other], second, 0x7FFFFFF0))
save('ref-negative', patched([good, other], second + 4, 0xFFFFFFFB))
save('block-1', patched([good, other], ref_end, 1))
save('block-2-31', patched([good, other], ref_end, 0x80000000))
save('block-past', patched([good, other], ref_end, 0x7FFFFFFF))
negative = bytearray(patched([good, other], ref_end, 0xFFFFFFF8))
negative[ref_end + 4:ref_end + 8] = struct.pack('<i', 1)
save('block-negative-one-frame', bytes(negative))
save('count-2-31', write_map([good, other], count=0x80000000))
save('count-max', write_map([good, other], count=0x7FFFFFFF))
save('count-2-31-plain', write_map([good, other], magic=False, count=0x80000000))
save('frames-past', patched([good, other], ref_end + 4, 100000))
# Three channels of the stereo entry's floats need more than its block.
save('channels-3', patched([good, other], ref_end + 8, 3))
save('channels-negative', patched([good, other], ref_end + 8, 0xFFFFFFFF))
save('no-records', write_map([]))
# A loop count past any real one: the sample file holds one loop.
save('loops-max', write_map([dict(good, p=dict(good['p'], loops=0x7FFFFFFF, loopstart=2, loopend=15)), other]))
# An external entry that names no file gets no zone.
save('no-name', write_map([good, dict(folder='C:\\nonexistent-lost\\', name='', p=dict(low=61, high=127))]))
# Zones of no velocity, which the writer turns away, and a map of one entry
# that names no file: no zone is accepted.
save('no-velocity', write_map([dict(e, p=dict(e['p'], highvel=0)) for e in (good, other)]))
save('only-nameless', write_map([dict(folder=None, name='', p=dict(low=0, high=127, highvel=127))]))
save('lost', write_map([good, dict(folder='C:\\nonexistent-lost\\', name='lost.wav', p=dict(low=61, high=127))]))
)py"));
    struct Case {
        const char* name;
        const char* cancelAt;
        int result;
        int instruments;
        int samples;
        const char* logLine;
    };
    const Case cases[] = {
        {"Map", nullptr, 2, 1, 2, nullptr},
        {"Map", "reading Fluxora", 1, 0, 0, nullptr},
        {"Map", "extracting samples", 1, 0, 0, nullptr},
        {"Map", "extracting sample \"other\"", 1, 0, 1, nullptr},
        {"Map", "parsing Fluxora", 1, 0, 2, nullptr},
        {"Map", "creating", 1, 0, 2, nullptr},
        {"short", nullptr, 1, 0, 0, "too short for its header"},
        {"head-past", nullptr, 1, 0, 0, "the header's sample reference runs past the data"},
        {"ref-past", nullptr, 2, 1, 1, "record 1: its sample reference runs past the data"},
        {"ref-negative", nullptr, 2, 1, 1, "record 1: its sample reference runs past the data"},
        {"block-1", nullptr, 2, 1, 1, "record 1: its block size 1 cannot hold a sample"},
        {"block-2-31", nullptr, 2, 1, 1, "record 1: its block size -2147483648 cannot hold a sample"},
        {"block-past", nullptr, 2, 1, 1, "record 1: its block size 2147483647 runs past the data"},
        // A one-frame entry spans a fixed size, but only when it has a block.
        {"block-negative-one-frame", nullptr, 2, 1, 1, "record 1: its block size -8 cannot hold a sample"},
        {"count-2-31", nullptr, 2, 1, 2, "2147483648 records counted, 2 read"},
        {"count-max", nullptr, 2, 1, 2, "2147483647 records counted, 2 read"},
        {"count-2-31-plain", nullptr, 2, 1, 2, "2147483648 records counted, 2 read"},
        {"frames-past", nullptr, 2, 1, 1, "its frames run past its block; not extracted"},
        {"channels-3", nullptr, 2, 1, 1, "other.wav: its frames run past its block; not extracted"},
        {"channels-negative", nullptr, 2, 1, 1, "other.wav: channel count -1; not extracted"},
        {"no-records", nullptr, 2, 0, 0, nullptr},
        // Samples written for zones that were all turned away stay
        // reported, but the conversion failed.
        {"no-velocity", nullptr, 0, 0, 2, "no-velocity.map: no zone accepted; no instrument written"},
        {"only-nameless", nullptr, 0, 0, 0, "only-nameless.map: no zone accepted; no instrument written"},
        {"loops-max", nullptr, 2, 1, 2, nullptr},
        {"no-name", nullptr, 2, 1, 1, "Sample map entry 1 names no file: no zone"},
        // A sample found nowhere stays at its stored path, unasked.
        {"lost", nullptr, 2, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.cancelAt ? c.cancelAt : ""));
        const std::size_t logStart = MapLog().size();
        const std::string out = folder.Os(std::string("out-") + c.name + (c.cancelAt ? c.cancelAt : ""));
        const MapRun run = ConvertMapFile(folder.Path(std::string(c.name) + ".map"), FromOsPath(out),
                                          FromOsPath(out + "/samples"), c.cancelAt);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.instruments.size(), std::size_t(c.instruments));
        EXPECT_EQ(run.samples.size(), std::size_t(c.samples));
        if (c.instruments == 1)
            EXPECT_EQ(run.instruments[0], out + "/" + c.name + ".vqi");
        if (c.logLine)
            EXPECT_NE(MapLog().find(c.logLine, logStart), std::string::npos) << MapLog().substr(logStart);
        EXPECT_EQ(run.asked, std::vector<std::string>{});
    }
    // The loop count past any real one leaves one loop in the smpl chunk.
    const std::string loops = ReadBytes(folder.Os("out-loops-max/samples/good.wav"));
    const std::size_t smpl = loops.find("smpl");
    ASSERT_NE(smpl, std::string::npos);
    ASSERT_GE(loops.size(), smpl + 8 + 52);
    EXPECT_EQ(loops.substr(smpl + 8 + 28, 4), std::string("\x01\0\0\0", 4));
    EXPECT_EQ(loops.substr(smpl + 8 + 44, 8), std::string("\x02\0\0\0\x0f\0\0\0", 8));

    // The progress names each entry in both passes.
    const MapRun run = ConvertMapFile(folder.Path("Map.map"), folder.Path("again"), folder.Path("again"));
    for (const char* text :
         {"\"Map\"; reading Fluxora File...", "\"Map\"; extracting sample \"good\"...",
          "\"Map\"; parsing Fluxora map entries...", "\"Map\"; reading paramters from sample \"other\"...",
          "\"Map\"; creating and writing Vantrel file..."})
        EXPECT_NE(std::find_if(run.reports.begin(), run.reports.end(),
                               [&](const std::string& r) { return r.ends_with(text); }),
                  run.reports.end())
            << text;

    // A sample folder that is a file: the first write fails, its code ends
    // the conversion, and neither a sample nor an instrument is handed back.
    folder.Write("blocked/samples", "not a folder");
    const MapRun blocked =
        ConvertMapFile(folder.Path("Map.map"), folder.Path("blocked"), folder.Path("blocked/samples"));
    EXPECT_EQ(blocked.result, 1);
    EXPECT_EQ(blocked.instruments, std::vector<std::string>{});
    EXPECT_EQ(blocked.samples, std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(folder.Os("blocked/Map.vqi")));

    // A program folder that is a file: the instrument cannot be written, so
    // the conversion fails; the samples written before stay reported.
    folder.Write("program-file", "not a folder");
    const std::size_t logStart = MapLog().size();
    const MapRun unwritten =
        ConvertMapFile(folder.Path("Map.map"), folder.Path("program-file"), folder.Path("program-samples"));
    EXPECT_EQ(unwritten.result, 0);
    EXPECT_EQ(unwritten.instruments, std::vector<std::string>{});
    EXPECT_EQ(unwritten.samples.size(), 2u);
    EXPECT_NE(MapLog().find("the instrument could not be written", logStart), std::string::npos);
}

// Each report carries its step's fraction: the entries' passes share the
// halves before 0.55 and the third after it. With the own-folder option the
// samples go to a sub-folder of the program's name, an output folder of
// that name is made, and the instrument still goes to the program folder.
TEST(FluxoraMapDriver, ReportsCarryTheirFractionsAndOwnFoldersTakeTheSamples)
{
    const ScratchFolder folder;
    RunPython(SynthMapScript(folder, R"py(
rng = np.random.default_rng(5)
entries = [dict(folder=None, name='good.wav', data=tone(rng, 20, 1), p=dict(low=0, high=60, highvel=127)),
           dict(folder=None, name='other.wav', data=tone(rng, 20, 2), layout=0, p=dict(low=61, high=127))]
open(FOLDER + '/Map.map', 'wb').write(write_map(entries))
)py"));
    const MapRun run = ConvertMapFile(folder.Path("Map.map"), folder.Path("out"), folder.Path("out/samples"));
    ASSERT_EQ(run.result, 2);
    ASSERT_EQ(run.reports.size(), run.fractions.size());
    const std::pair<const char*, double> steps[] = {
        {"; reading Fluxora File...", 0.0},
        {"; extracting samples from source...", 0.35},
        {"; extracting sample \"good\"...", 0.0},
        {"; extracting sample \"other\"...", 0.25},
        {"; parsing Fluxora map entries...", 0.55},
        {"; reading paramters from sample \"good\"...", 0.5},
        {"; reading paramters from sample \"other\"...", 0.5 + 1.0 / 6},
        {"; creating and writing Vantrel file...", 0.9},
    };
    for (const auto& [text, fraction] : steps) {
        SCOPED_TRACE(text);
        const auto at = std::find_if(run.reports.begin(), run.reports.end(),
                                     [&](const std::string& r) { return r.ends_with(text); });
        ASSERT_NE(at, run.reports.end());
        EXPECT_NEAR(run.fractions[std::size_t(at - run.reports.begin())], fraction, 1e-6);
    }

    const MapRun own = ConvertMapFile(folder.Path("Map.map"), folder.Path("own"), folder.Path("own/samples"),
                                      nullptr, false, true);
    EXPECT_EQ(own.result, 2);
    EXPECT_EQ(own.instruments, std::vector<std::string>{folder.Os("own/Map.vqi")});
    const std::vector<std::string> ownSamples{folder.Os("own/samples/Map/good.wav"),
                                              folder.Os("own/samples/Map/other.wav")};
    EXPECT_EQ(own.samples, ownSamples);
    EXPECT_TRUE(std::filesystem::is_directory(folder.Os("own/Map")));
}

// Two external entries of one path are searched for once and share the
// row: a file that appears beside the map after the first entry was found
// in its "Samples" folder would be found by a second search, yet both
// zones play the file the first search found.
TEST(FluxoraMapDriver, ExternalEntriesOfOnePathAreSearchedForOnce)
{
    const ScratchFolder folder;
    RunPython(SynthMapScript(folder, R"py(
os.makedirs(FOLDER + '/Samples')
sox_sample(FOLDER + '/Samples/beside.wav', 400)
entries = [dict(folder='C:\\nowhere-once\\', name='beside.wav', p=dict(low=0, high=60, highvel=127)),
           dict(folder='C:\\nowhere-once\\', name='beside.wav', p=dict(low=61, high=127, highvel=127))]
open(FOLDER + '/Once.map', 'wb').write(write_map(entries))
)py"));
    int extracting = 0;
    const MapRun run = ConvertMapFile(folder.Path("Once.map"), folder.Path("out"), folder.Path("out"), nullptr,
                                      false, false, [&](const std::string& text) {
                                          if (text.find("; extracting sample \"beside\"") != std::string::npos &&
                                              ++extracting == 2)
                                              std::filesystem::copy_file(folder.Os("Samples/beside.wav"),
                                                                         folder.Os("beside.wav"));
                                      });
    ASSERT_EQ(run.result, 2);
    ASSERT_GE(extracting, 2);
    ASSERT_EQ(run.instruments.size(), 1u);
    // The instrument is written in the dialect the process started with:
    // its text follows a header of either generation's size.
    const std::string played = RunPython(
        "import sys, os, re, zlib\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/readers/exs')\n"
        "from exs_instruments import sample_path\n"
        "patch = '" + run.instruments[0] + "'\n" + R"py(
data = open(patch, 'rb').read()
for header in (36, 170):
    try:
        text = zlib.decompress(data[header:]).decode('latin-1')
        break
    except zlib.error:
        pass
for value in re.findall(r'name="file_ex2?" value="([^"]*)"', text):
    print(os.path.normpath(sample_path(os.path.dirname(patch), value)))
)py");
    const std::string once = folder.Os("Samples/beside.wav") + "\n";
    EXPECT_EQ(played, once + once);
}

// Entries of one name share it case-blind: the first keeps the name, each
// later one takes the next free number, past a numbered name an entry
// already holds. Thousands of them convert in the test's own time: the
// naming stays linear in the entries.
TEST(FluxoraMapDriver, SameNamedEntriesTakeTheNextFreeNumber)
{
    const ScratchFolder folder;
    constexpr int Count = 3000;
    RunPython(SynthMapScript(folder, "COUNT = " + std::to_string(Count) + R"py(
def entry(name):
    return dict(folder=None, name=name, data=np.array([[0.25]], np.float32),
                p=dict(low=0, high=127, highvel=127, frames=1))
ENTRIES = [entry('a 3.wav')] + [entry('a.wav' if k % 2 else 'A.WAV') for k in range(1, COUNT)]
open(FOLDER + '/Same.map', 'wb').write(write_map(ENTRIES))
)py"));
    const MapRun run = ConvertMapFile(folder.Path("Same.map"), folder.Path("out"), folder.Path("out"));
    EXPECT_EQ(run.result, 2);
    EXPECT_EQ(run.instruments.size(), 1u);
    std::vector<std::string> want{folder.Os("out/a 3.wav"), folder.Os("out/a.wav"), folder.Os("out/A 2.wav")};
    for (int k = 3; k < Count; ++k)
        want.push_back(folder.Os(std::string(k % 2 ? "out/a " : "out/A ") + std::to_string(k + 1) + ".wav"));
    EXPECT_EQ(run.samples, want);
}

// Case-blind as the path lookup is: Latin-1 letters that differ only in
// case meet too, and each entry still gets a file of its own.
TEST(FluxoraMapDriver, EntriesOfLatinOneNamesThatMeetIgnoringCaseAreNumbered)
{
    const ScratchFolder folder;
    RunPython(SynthMapScript(folder, R"py(
def entry(name, value):
    return dict(folder=None, name=name, data=np.array([[value]], np.float32),
                p=dict(low=0, high=127, highvel=127, frames=1))
ENTRIES = [entry('\u00c9t\u00e9.wav', 0.25), entry('\u00e9t\u00c9.wav', 0.5), entry('\u00d7.wav', 0.75),
           entry('\u00f7.wav', 1.0)]
open(FOLDER + '/Latin.map', 'wb').write(write_map(ENTRIES))
)py"));
    const MapRun run = ConvertMapFile(folder.Path("Latin.map"), folder.Path("out"), folder.Path("out"));
    EXPECT_EQ(run.result, 2);
    // Été, étÉ 2; × and ÷ are no pair of cases.
    const std::vector<std::string> want{folder.Os("out/\xC3\x89t\xC3\xA9.wav"),
                                        folder.Os("out/\xC3\xA9t\xC3\x89 2.wav"), folder.Os("out/\xC3\x97.wav"),
                                        folder.Os("out/\xC3\xB7.wav")};
    EXPECT_EQ(run.samples, want);
}

// Entries of more than two channels are written with all of them, frame
// by frame, whether the map stores them interleaved or one channel after
// the other, in WAV and AIFF alike: libsndfile reads numpy's conversion of
// the floats back. More channels than a sample of the module plays are not
// extracted.
TEST(FluxoraMapDriver, EntriesOfManyChannelsKeepEveryChannel)
{
    const ScratchFolder folder;
    const std::string entries = R"py(
rng = np.random.default_rng(11)
ENTRIES = [dict(folder=None, name='quad.wav', data=tone(rng, 40, 4), layout=1, p=dict(low=0, high=40, highvel=127)),
           dict(folder=None, name='three.wav', data=tone(rng, 25, 3), layout=0, p=dict(low=41, high=80, highvel=127)),
           dict(folder=None, name='many.wav', data=tone(rng, 3, 17), layout=1, p=dict(low=81, high=127, highvel=127))]
)py";
    RunPython(SynthMapScript(folder, entries + "open(FOLDER + '/Wide.map', 'wb').write(write_map(ENTRIES))\n"));
    std::string check = entries + R"py(
import soundfile
for kind in ('wav', 'aif'):
    for e, name in zip(ENTRIES[:2], ('quad', 'three')):
        got, rate = soundfile.read('%s/out-%s/%s.%s' % (FOLDER, kind, name, kind), dtype='int16', always_2d=True)
        want = pcm16(e['data'])
        print(kind, name, got.shape, got.shape == want.shape and bool((got == want).all()))
)py";
    for (const bool aiff : {false, true}) {
        const std::string kind = aiff ? "aif" : "wav";
        SCOPED_TRACE(kind);
        const std::size_t logStart = MapLog().size();
        const MapRun run = ConvertMapFile(folder.Path("Wide.map"), folder.Path("out-" + kind),
                                          folder.Path("out-" + kind), nullptr, aiff);
        EXPECT_EQ(run.result, 2);
        EXPECT_EQ(run.instruments.size(), 1u);
        EXPECT_EQ(run.samples, (std::vector<std::string>{folder.Os("out-" + kind + "/quad." + kind),
                                                         folder.Os("out-" + kind + "/three." + kind)}));
        EXPECT_NE(MapLog().find("many.wav: channel count 17; not extracted", logStart), std::string::npos)
            << MapLog().substr(logStart);
    }
    EXPECT_EQ(RunPython(SynthMapScript(folder, check)), "wav quad (40, 4) True\nwav three (25, 3) True\n"
                                                          "aif quad (40, 4) True\naif three (25, 3) True\n");
}

// With the AIFF choice the samples of every form are AIFF files that
// libsndfile reads with the same frames as numpy's conversion of the
// floats, whose INST and MARK chunks carry each entry's root key and loop
// as its parameter block holds them (the 88-byte form and blocks without
// the tag included).
TEST(FluxoraMapDriver, AiffSamplesHoldTheSameFramesAndLoops)
{
    const ScratchFolder folder;
    const std::string entries = R"py(
rng = np.random.default_rng(9)
ENTRIES = [dict(folder=None, name='planar.wav', data=tone(rng, 70, 2), layout=0,
                p=dict(low=0, high=60, highvel=127, root=50, keyoffset=2, loops=1, loopstart=3, loopend=60)),
           dict(folder=None, name='mono', data=tone(rng, 90, 1, 2.0), p=dict(low=61, high=90, highvel=127)),
           dict(folder=None, name='bare', data=tone(rng, 80, 1),
                p=dict(plain=True, low=91, root=71, loops=1, alt=1, loopstart=8, loopend=77))]
)py";
    RunPython(SynthMapScript(folder, entries + R"py(
for name, magic, big, version in FORMS:
    open('%s/Aiff %s.map' % (FOLDER, name), 'wb').write(write_map(ENTRIES, magic, big, version))
)py"));
    std::string check = entries + R"py(
import soundfile
def check(form):
    magic, big, version = [(m, b, v) for n, m, b, v in FORMS if n == form][0]
    for e, name in zip(ENTRIES, ('planar', 'mono', 'bare')):
        path = FOLDER + '/out-' + form + '/' + name + '.aif'
        got, rate = soundfile.read(path, dtype='int16', always_2d=True)
        frames = got.shape == pcm16(e['data']).shape and (got == pcm16(e['data'])).all()
        print(form, name, frames, aiff_loop(path) == sample_loop(e, magic, big, version) or
              (aiff_loop(path), sample_loop(e, magic, big, version)))
)py";
    std::string want;
    for (const char* form : {"le-426", "be-426", "be-355", "be-354", "le-354", "plain-le", "plain-be"}) {
        SCOPED_TRACE(form);
        const std::string out = std::string("out-") + form;
        const MapRun run = ConvertMapFile(folder.Path(std::string("Aiff ") + form + ".map"), folder.Path(out),
                                          folder.Path(out), nullptr, true);
        EXPECT_EQ(run.result, 2);
        EXPECT_EQ(run.instruments.size(), 1u);
        EXPECT_EQ(run.samples, (std::vector<std::string>{folder.Os(out + "/planar.aif"), folder.Os(out + "/mono.aif"),
                                                         folder.Os(out + "/bare.aif")}));
        check += "check('" + std::string(form) + "')\n";
        for (const char* name : {"planar", "mono", "bare"})
            want += std::string(form) + " " + name + " True True\n";
    }
    EXPECT_EQ(RunPython(SynthMapScript(folder, check)), want);
}

} // namespace
