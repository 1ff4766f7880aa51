// GigaStudio files through the built library: whole files, one instrument,
// one sample item as the listing gives it, reference mode and keyboard
// passes; every patch inflates, passes xmllint and names sample files that
// exist, and the sample folders take the layout of the file's groups. The
// driver called directly: cancels and a full volume.

#include "converter/sources/CSamplerObject.h"
#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/dispatch/Session.h"
#include "converter/interface/SamplerObject.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/drivers/Translation.h"
#include "converter/files/SessionLog.h"
#include "converter/readers/giga/GigaDriver.h"

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/GigaTestSupport.h"
#include "tests/converter/Unprivileged.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/statvfs.h>

namespace {

// Per patch: one line per zone "lowKey-highKey lowVel-highVel file found"
// (file relative to the base folder), then xmllint's verdict.
const char* const GigaPatchZones = "import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
    R"py(
import subprocess, sys, zlib, os
import xml.etree.ElementTree as ET
from stored_paths import sample_path
base = sys.argv[1]
for patch in sys.argv[2:]:
    text = zlib.decompress(open(patch, 'rb').read()[170:])
    open(patch + '.xml', 'wb').write(text)
    root = ET.fromstring(text)
    print('patch', os.path.relpath(patch, base))
    for zone in root.iter('V2_Zone'):
        v = {e.get('name'): e.get('value') for e in zone.find('Parameters')}
        value = zone.find("Sample/V[@name='file_ex2']").get('value')
        path = os.path.relpath(sample_path(os.path.dirname(patch), value), base)
        print('%s-%s %s-%s %s %s' % (v['lowKey'], v['highKey'], v['lowVelocity'], v['highVelocity'], path,
                                     'found' if os.path.exists(os.path.join(base, path)) else 'missing'))
    lint = subprocess.run(['xmllint', '--noout', patch + '.xml'], capture_output=True, text=True)
    print('lint', lint.returncode, lint.stderr.strip())
)py";

struct PatchZones {
    std::vector<std::string> lines;
    int zones = 0, missing = 0, lintFailures = 0;
};

PatchZones ReadPatches(const std::string& base, const std::vector<std::string>& patches)
{
    std::string args = "'zones', '" + base + "'";
    for (const std::string& p : patches)
        args += ", '" + p + "'";
    PatchZones result;
    std::istringstream text(RunPython("import sys\nsys.argv = [" + args + "]\n" + GigaPatchZones));
    for (std::string line; std::getline(text, line);) {
        result.lines.push_back(line);
        if (line.rfind("lint ", 0) == 0)
            result.lintFailures += line != "lint 0 ";
        else if (line.rfind("patch ", 0) != 0) {
            ++result.zones;
            result.missing += line.ends_with(" missing");
        }
    }
    return result;
}

std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        files.push_back(std::filesystem::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
    std::sort(files.begin(), files.end());
    return files;
}

class GigaLibrary : public ConverterLibraryFixture<::testing::TestWithParam<int>> {};

TEST_P(GigaLibrary, AWholeFileBecomesOneInstrumentPerInstrumentBesideItsGroupFolders)
{
    ScratchFolder scratch;
    const std::string gig = scratch.Os("Map.gig");
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' " + std::to_string(GetParam()) + " mapping");
    // A file of the same name left by an earlier conversion is kept.
    std::filesystem::create_directories(scratch.Os("out/Map/Map/Keys"));
    WriteBytes(scratch.Os("out/Map/Map/Keys/Tone.wav"), "kept");

    std::vector<std::string> patches;
    ASSERT_EQ(Convert(gig, 202, "Map.gig", scratch.Os("out"), patches), 2);
    ASSERT_EQ(patches, (std::vector<std::string>{scratch.Os("out/Map/Map/Mapped.vqi"), scratch.Os("out/Map/Map/Other.vqi")}));
    // Equal names in one folder get numbered files; the group ".." stays
    // inside the sample folder; the group without samples leaves no folder.
    EXPECT_EQ(FilesBelow(scratch.Os("out/Map/Map")),
              (std::vector<std::string>{"Keys/", "Keys/Tone.wav", "Keys/Twin 1.wav", "Keys/Twin.wav", "Keys/Wide.wav",
                                        "Mapped.vqi", "Other.vqi", "_/", "_/Spare.wav"}));
    EXPECT_EQ(ReadBytes(scratch.Os("out/Map/Map/Keys/Tone.wav")), "kept");
    EXPECT_NE(ReadBytes(scratch.Os("out/Map/Map/Keys/Twin.wav")), ReadBytes(scratch.Os("out/Map/Map/Keys/Twin 1.wav")));

    const PatchZones zones = ReadPatches(scratch.Os("out"), patches);
    std::string all;
    for (const std::string& line : zones.lines)
        all += line + "\n";
    EXPECT_GT(zones.zones, 4) << all;
    EXPECT_EQ(zones.missing, 0) << all;
    EXPECT_EQ(zones.lintFailures, 0) << all;
    EXPECT_NE(all.find("Map/Keys/Twin 1.wav found"), std::string::npos) << all;
    EXPECT_NE(all.find("Map/_/Spare.wav found"), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(Versions, GigaLibrary, ::testing::Values(2, 3));

// The data chunk of a WAV file.
std::string WavData(const std::string& path)
{
    const std::string bytes = ReadBytes(path);
    const std::size_t data = bytes.find("data", 12);
    return data == std::string::npos ? std::string() : bytes.substr(data + 8);
}

class GigaItems : public ConverterLibraryTest {
protected:
    // One item through the library as the module hands it over.
    int ConvertItem(const std::string& source, FileType type, const std::string& display, const std::string& folder,
                    int32_t location = 0, int32_t size = 0, int32_t keyboardPasses = 0, int32_t aiff = 0)
    {
        std::u16string sourceText = U(source), displayText = U(display), programs = U(folder);
        SamplerObject request{};
        request.SourcePath = sourceText.data();
        request.DisplayName = displayText.data();
        request.DestProgramPath = programs.data();
        request.FileType = type;
        request.LocatorL = location;
        request.LocatorS = size;
        request.Translate = 1;
        ConversionOptions options{};
        options.words[16] = keyboardPasses;
        options.words[17] = aiff;
        patches.clear();
        return entry(nullptr, &request, &options, nullptr, nullptr, CollectWrittenInstruments, &patches);
    }
    std::vector<std::string> patches;

    // The library's own entry for a ".gig" file, as the module calls it,
    // with a progress sink of three entries; what it writes collects in
    // written, call after call.
    class GigaEntryCall {
    public:
        using Entry = int (*)(void*, const char16_t*, const char16_t*, const char16_t*, ConversionOptions*, int32_t*,
                              void*, ProgressSink*, ProgressEntry**, SamplerObjectList*);
        explicit GigaEntryCall(void* library) : entry(reinterpret_cast<Entry>(::dlsym(library, "GigaToVantrel")))
        {
            sink.count = 3;
            sink.entries = entries;
            sink.textCapacity = 256;
        }
        ~GigaEntryCall() { FreeProgressEntries(entries, 3); }
        GigaEntryCall(const GigaEntryCall&) = delete;
        GigaEntryCall& operator=(const GigaEntryCall&) = delete;

        // An empty samples gives the entry no sample folder.
        int operator()(const std::string& gig, const std::string& programs, const std::string& samples)
        {
            const std::u16string path = U(gig), programFolder = U(programs), sampleFolder = U(samples);
            return entry(nullptr, path.c_str(), programFolder.c_str(), samples.empty() ? nullptr : sampleFolder.c_str(),
                         &options, nullptr, nullptr, &sink, nullptr, &written);
        }

        const Entry entry;
        ProgressEntry* const entries = CreateProgressEntries(3, 256);
        SamplerObjectList written;

    private:
        ProgressSink sink;
        ConversionOptions options{};
    };
};

TEST_F(GigaItems, OneInstrumentAndSingleSamplesAsTheListingNamesThemWithAnExtensionFile)
{
    ScratchFolder scratch;
    const std::string gig = WriteGig(scratch, 3);
    MoveToExtensionFile(gig);
    CSamplerObject whole;
    whole.SetPathAndName(u"", U(gig));
    whole.FileType = 202;
    SamplerObjectList listed;
    EnumerateSource(listed, whole, false, false);
    ASSERT_EQ(listed.size(), 8u);

    // The whole file: samples from both files.
    ASSERT_EQ(ConvertItem(gig, 202, "test.gig", scratch.Os("all")), 2);
    EXPECT_EQ(patches.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(scratch.Os("all/test/test/Drums/Release Noise.wav")));

    // One instrument: only its samples, in its groups' folders.
    ASSERT_EQ(listed[1]->FileType, 242);
    ASSERT_EQ(ConvertItem(gig, 242, "Strings", scratch.Os("one"), listed[1]->LocatorL), 2);
    EXPECT_EQ(patches, std::vector<std::string>{scratch.Os("one/Strings/test/Strings.vqi")});
    EXPECT_EQ(FilesBelow(scratch.Os("one/Strings/test")),
              (std::vector<std::string>{"Pads/", "Pads/Bell 24.wav", "Pads/Pad Stereo.wav", "Strings.vqi"}));

    // Every sample item, from the file its listing names, equals the
    // whole file's extraction of it.
    for (std::size_t i = 3; i < listed.size(); ++i) {
        const CSamplerObject& item = *listed[i];
        const std::string name = N(item.DisplayName);
        SCOPED_TRACE(name);
        ASSERT_EQ(item.FileType, 370);
        ASSERT_EQ(ConvertItem(N(item.SourcePath), 370, name, scratch.Os("single"), item.LocatorL, item.LocatorS), 2);
        const std::string group = name == "Pad Stereo" || name == "Bell 24" ? "Pads" : "Drums";
        EXPECT_EQ(WavData(scratch.Os("single/" + name + "/" + name + ".wav")),
                  WavData(scratch.Os("all/test/test/" + group + "/" + name + ".wav")));
        EXPECT_FALSE(WavData(scratch.Os("single/" + name + "/" + name + ".wav")).empty());
        // Asked for AIFF samples, the item writes its frames as an AIFF file.
        ASSERT_EQ(ConvertItem(N(item.SourcePath), 370, name, scratch.Os("aiff"), item.LocatorL, item.LocatorS, 0, 1), 2);
        EXPECT_EQ(RunPython("import soundfile as sf, numpy as np\n"
                            "a = sf.read(r'" + scratch.Os("aiff/" + name + "/" + name + ".aif") +
                            "', dtype='int32')[0]\nw = sf.read(r'" + scratch.Os("single/" + name + "/" + name + ".wav") +
                            "', dtype='int32')[0]\nprint(len(a) > 0 and np.array_equal(a, w))\n"),
                  "True\n");
    }
    // An item whose size is not its entry's names no wave of the file.
    const CSamplerObject& last = *listed.back();
    EXPECT_EQ(ConvertItem(N(last.SourcePath), 370, "Bad", scratch.Os("bad"), last.LocatorL, last.LocatorS + 2), 1);
    EXPECT_EQ(ConvertItem(N(last.SourcePath), 370, "Bad", scratch.Os("bad"), 99, last.LocatorS), 1);
    EXPECT_FALSE(std::filesystem::exists(scratch.Os("bad/Bad/Bad.wav")));
}

std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

TEST_F(GigaItems, KeyboardPassesLayEveryZoneOnceAndNoMoreThanWithoutThem)
{
    ScratchFolder scratch;
    const std::string gig = scratch.Os("Map.gig");
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 mapping");

    ASSERT_EQ(ConvertItem(gig, 202, "Map.gig", scratch.Os("plain")), 2);
    const PatchZones plain = ReadPatches(scratch.Os("plain"), patches);
    // Four from the velocity split below the mod wheel, eight from the
    // keyboard and round robin, two from the stereo pair and its release,
    // two layers.
    EXPECT_EQ(plain.zones, 16);

    // Four passes over the keyboard dimension of 4 zones: the same zones,
    // the keyboard dimension's second half (round robin) included.
    ASSERT_EQ(ConvertItem(gig, 202, "Map.gig", scratch.Os("passes"), 0, 0, 1), 2);
    const PatchZones passes = ReadPatches(scratch.Os("passes"), patches);
    EXPECT_EQ(passes.lintFailures, 0);
    EXPECT_EQ(passes.missing, 0);
    EXPECT_EQ(passes.zones, 16);
    EXPECT_EQ(Sorted(passes.lines), Sorted(plain.lines)) << Joined(passes.lines);
}

class GigaPasses : public GigaItems, public ::testing::WithParamInterface<int> {};

// A region of eight layers and round robins without a keyboard dimension
// beside one of four keyboard zones under two velocity zones: in passes,
// the first pass lays the first region whole and the first keyboard zone,
// each later pass its keyboard zone; every dimension region once.
TEST_P(GigaPasses, EveryDimensionRegionBecomesOneZoneInItsKeyboardZonesPass)
{
    ScratchFolder scratch;
    const std::string gig = scratch.Os("Passes.gig");
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' " + std::to_string(GetParam()) + " passes");

    ASSERT_EQ(ConvertItem(gig, 202, "Passes.gig", scratch.Os("plain")), 2);
    const PatchZones plain = ReadPatches(scratch.Os("plain"), patches);
    ASSERT_EQ(ConvertItem(gig, 202, "Passes.gig", scratch.Os("passes"), 0, 0, 1), 2);
    const PatchZones passes = ReadPatches(scratch.Os("passes"), patches);
    EXPECT_EQ(passes.missing, 0);
    EXPECT_EQ(passes.lintFailures, 0);

    // Every dimension region plays its own sample; the keyboard zones
    // differ in key switch only.
    const auto line = [](const std::string& ranges, int sample) {
        return ranges + " Passes/Passes/Passes/S" + std::to_string(sample) + ".wav found";
    };
    std::vector<std::string> expected{"patch Passes/Passes.vqi"};
    for (int d = 0; d < 8; ++d)
        expected.push_back(line("0-59 1-127", d));
    for (int zone = 0; zone < 4; ++zone) {
        expected.push_back(line("60-99 1-63", 8 + zone));
        expected.push_back(line("60-99 64-127", 12 + zone));
    }
    expected.push_back("lint 0 ");
    EXPECT_EQ(passes.lines, expected) << Joined(passes.lines);
    EXPECT_EQ(Sorted(plain.lines), Sorted(expected)) << Joined(plain.lines);
}

INSTANTIATE_TEST_SUITE_P(Versions, GigaPasses, ::testing::Values(2, 3));

constexpr const char* GigaReferenceChildVariable = "VANTREL_GIGA_REFERENCE_CHILD";

TEST(GigaReference, WritesNoSamplesInAFreshProcess)
{
    ExpectPassesInFreshProcess(GigaReferenceChildVariable, "GigaReferenceChild.*");
}

class GigaReferenceChild : public GigaItems {};

TEST_F(GigaReferenceChild, PatchesNameTheFileItself)
{
    if (!std::getenv(GigaReferenceChildVariable))
        GTEST_SKIP() << "runs in the process its parent test starts";
    WriteBytes(HostFolder() + "/vconvert.ini", "Vantrel2=yes\r\nGigaSFRef=yes\r\n");
    ScratchFolder scratch;
    const std::string gig = scratch.Os("Map.gig");
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 mapping");
    ASSERT_EQ(ConvertItem(gig, 202, "Map.gig", scratch.Os("ref")), 2);
    ASSERT_EQ(patches.size(), 2u);
    const std::vector<std::string> files = FilesBelow(scratch.Os("ref"));
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.ends_with(".wav"); }), 0);
    const PatchZones referenced = ReadPatches(scratch.Os("ref"), patches);
    EXPECT_EQ(referenced.lintFailures, 0);
    EXPECT_EQ(referenced.zones, 16);
    EXPECT_NE(ReadBytes(patches[0] + ".xml").find("Map.gig"), std::string::npos);
}

// With AIFF output every sample becomes an AIFF file of its frames, which
// the patches name.
TEST_F(GigaItems, AiffSamplesHoldTheFramesOfTheirEntries)
{
    ScratchFolder scratch;
    const std::string gig = WriteGig(scratch, 2);
    ASSERT_EQ(ConvertItem(gig, 202, "test.gig", scratch.Os("aif"), 0, 0, 0, 1), 2);
    const std::vector<std::string> files = FilesBelow(scratch.Os("aif/test/test"));
    std::vector<std::string> samples;
    std::copy_if(files.begin(), files.end(), std::back_inserter(samples),
                 [](const std::string& f) { return !f.ends_with("/") && !f.ends_with(".vqi"); });
    EXPECT_EQ(samples, (std::vector<std::string>{"Drums/Kick.aif", "Drums/Release Noise.aif", "Drums/Unused.aif",
                                                 "Pads/Bell 24.aif", "Pads/Pad Stereo.aif"}));
    std::string described;
    for (const std::string& f : samples)
        described += RunCommand("for o in t c b s; do soxi -$o '" + scratch.Os("aif/test/test/" + f) +
                                "'; done | tr '\\n' ' '") + "\n";
    EXPECT_EQ(described, "aiff 1 16 300 \naiff 1 16 300 \naiff 1 16 300 \naiff 1 24 300 \naiff 2 16 300 \n");
    const PatchZones zones = ReadPatches(scratch.Os("aif"), patches);
    EXPECT_GT(zones.zones, 0);
    EXPECT_EQ(zones.missing, 0);
    EXPECT_EQ(zones.lintFailures, 0);
}

// Damaged instrument lists and pool tables convert what they can and end.
TEST(GigaDriver, RandomlyDamagedFilesConvertCleanly)
{
    ScratchFolder scratch;
    const std::string gig = scratch.Os("Map.gig");
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 mapping");
    const std::string bytes = ReadBytes(gig);
    const std::size_t lins = bytes.find("lins"), ptbl = bytes.find("ptbl");
    ASSERT_NE(lins, std::string::npos);
    ASSERT_NE(ptbl, std::string::npos);
    std::mt19937 random(75);
    for (int run = 0; run < 30; ++run) {
        std::string damaged = bytes;
        const std::size_t from = run % 3 == 0 ? ptbl : lins;
        const std::size_t span = run % 3 == 0 ? 64 : 6000;
        for (int k = 0; k < 6; ++k)
            damaged[from + random() % span] = char(random());
        const std::string file = scratch.Os("d" + std::to_string(run) + ".gig");
        WriteBytes(file, damaged);
        std::u16string source = FromOsPath(file), display = u"d.gig", programs = FromOsPath(scratch.Os("out"));
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DisplayName = display.data();
        request.DestProgramPath = programs.data();
        request.FileType = 202;
        request.Translate = 1;
        ConversionOptions options{};
        const int result = GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(result == 1 || result == 2) << run;
    }
}

// The library's own entry, as the module calls it for a ".gig" file.
TEST_F(GigaItems, TheGigaEntryConvertsIntoTheGivenFolders)
{
    ScratchFolder scratch;
    const std::string gig = WriteGig(scratch, 2);
    GigaEntryCall giga(library);
    ASSERT_NE(giga.entry, nullptr);
    EXPECT_EQ(giga(gig, scratch.Os("p"), scratch.Os("s")), 2);
    EXPECT_EQ(N(giga.entries[2].text), "Finished translating \"test\"");
    std::vector<int32_t> kinds;
    for (const auto& item : giga.written)
        kinds.push_back(item->FileType);
    EXPECT_EQ(kinds, (std::vector<int32_t>{271, 271, 271, 370, 370, 370, 370, 370}));
    EXPECT_EQ(N(giga.written[0]->SourcePath), N(FromOsPath(scratch.Os("p/test/Piano.vqi"))));
    EXPECT_EQ(FilesBelow(scratch.Os("s")), (std::vector<std::string>{"test/", "test/Drums/", "test/Drums/Kick.wav",
                                                                      "test/Drums/Release Noise.wav", "test/Drums/Unused.wav", "test/Pads/",
                                                                      "test/Pads/Bell 24.wav", "test/Pads/Pad Stereo.wav"}));
}

// A sample write that fails ends the conversion with the write's code: no
// instrument is written whose samples are missing.
TEST_F(GigaItems, AFailedSampleWriteEndsTheConversionWithItsCode)
{
    ScratchFolder scratch;
    const std::string gig = WriteGig(scratch, 2);
    // A file where the sample folder should be: every write under it fails.
    scratch.Write("s/test", "not a folder");
    GigaEntryCall giga(library);
    ASSERT_NE(giga.entry, nullptr);
    EXPECT_EQ(giga(gig, scratch.Os("p"), scratch.Os("s")), 1);
    for (const auto& item : giga.written)
        EXPECT_NE(item->FileType, 271);
    EXPECT_EQ(FilesBelow(scratch.Os("p")), std::vector<std::string>{"test/"});
}

// Without a sample folder the samples go beside the programs, never to the
// file-system root.
TEST_F(GigaItems, TheGigaEntryWithoutASampleFolderWritesBesideThePrograms)
{
    ScratchFolder scratch;
    const std::string gig = WriteGig(scratch, 2, "GigaNoSampleFolder.gig");
    GigaEntryCall giga(library);
    ASSERT_NE(giga.entry, nullptr);
    EXPECT_EQ(giga(gig, scratch.Os("p"), ""), 2);
    const std::string folder = N(FromOsPath(scratch.Os("p/GigaNoSampleFolder/")));
    int samples = 0;
    for (const auto& item : giga.written)
        if (item->FileType == 370) {
            ++samples;
            EXPECT_EQ(N(item->SourcePath).rfind(folder, 0), 0u) << N(item->SourcePath);
        }
    EXPECT_EQ(samples, 5);
    EXPECT_FALSE(std::filesystem::exists("/GigaNoSampleFolder"));
}

// The entry's caller collects what it writes in its own list: a second file
// of the same name converted into the same folder with that list numbers
// its instruments on from the first one's instead of writing over them.
TEST_F(GigaItems, TheGigaEntryNumbersOnFromTheInstrumentsOfItsCallersList)
{
    ScratchFolder scratch;
    const std::string gig = WriteGig(scratch, 2);
    GigaEntryCall giga(library);
    ASSERT_NE(giga.entry, nullptr);
    const auto instruments = [&] {
        std::vector<std::string> files;
        for (const auto& item : giga.written)
            if (item->FileType == 271)
                files.push_back(N(PathUtil::GetFileName(item->SourcePath)));
        std::sort(files.begin(), files.end());
        return files;
    };
    ASSERT_EQ(giga(gig, scratch.Os("p"), scratch.Os("s")), 2);
    const std::vector<std::string> first = instruments();
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(giga(gig, scratch.Os("p"), scratch.Os("s")), 2);
    std::vector<std::string> expected = first;
    for (const std::string& file : first)
        expected.push_back(file.substr(0, file.size() - 4) + " 1.vqi");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(instruments(), expected);
    for (const std::string& file : expected)
        EXPECT_TRUE(std::filesystem::exists(scratch.Os("p/test/") + file)) << file;
}

// Instruments whose names meet only in the form a file name takes (a
// character no file name holds, one the writer stores as "_", a leading
// dot) get a visible file each: the driver numbers the file-name form, so
// the second never writes over the first.
TEST_F(GigaItems, InstrumentsWhoseNamesMeetOnlyAsFileNamesGetAFileEach)
{
    ScratchFolder scratch;
    const struct {
        const char* first;
        const char* second; // Windows-1252 bytes, as the file holds them
        std::vector<std::string> written;
    } cases[] = {
        {"A/B", "A_B", {"A_B.vqi", "A_B1.vqi"}},
        {"Caf\xe9", "Caf_", {"Caf_.vqi", "Caf_1.vqi"}},
        {".A", "_A", {"_A.vqi", "_A1.vqi"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.second);
        const std::string stem = "n" + std::to_string(i), gig = scratch.Os(stem + ".gig");
        RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 named Group One Two '" + c.first + "' '" +
                   c.second + "'");
        const std::string out = scratch.Os("out" + std::to_string(i));
        ASSERT_EQ(ConvertItem(gig, 202, stem + ".gig", out), 2);
        std::vector<std::string> reported, onDisk;
        for (const std::string& patch : patches)
            reported.push_back(std::filesystem::path(patch).filename().string());
        std::sort(reported.begin(), reported.end());
        EXPECT_EQ(reported, c.written);
        for (const std::string& file : FilesBelow(out + "/" + stem + "/" + stem))
            if (file.ends_with(".vqi"))
                onDisk.push_back(file);
        EXPECT_EQ(onDisk, c.written);
    }
}

// A direct call of the GigaStudio driver, whose progress sink asks to cancel
// at the first report showing a text that starts with cancelText, and whose
// user answers each question with answer.
class GigaDriverRun : public ConverterDialogs {
public:
    GigaDriverRun(const std::string& gig, const std::string& programs, const std::string& samples)
    {
        request.SetPathAndName(u"Map.gig", FromOsPath(gig));
        request.FileType = 202;
        call.request = &request;
        call.sourcePath = FromOsPath(gig);
        call.fileType = 202;
        call.position = &request.LocatorL;
        call.programFolder = FromOsPath(programs);
        call.sampleFolder = FromOsPath(samples);
        call.targetKind = &targetKind;
        call.options = &options;
        call.written = &written;
        samplesFolder = samples;
        programsFolder = programs;
    }
    bool AskYesNo(void*, std::u16string_view, std::u16string_view) override
    {
        ++asked;
        return answer;
    }
    std::u16string ChooseFolder(void*, std::u16string_view) override { return {}; }
    std::u16string ChooseFile(void*, std::u16string_view, std::u16string_view, std::u16string_view) override
    {
        return {};
    }
    int Run()
    {
        ProgressEntry* entries = CreateProgressEntries(3, 256);
        ProgressSink sink{3, entries, CancelAtText, this, 256};
        call.sink = &sink;
        SetConverterDialogs(this);
        const int result = ConvertGiga(call);
        SetConverterDialogs(nullptr);
        FreeProgressEntries(entries, 3);
        return result;
    }
    // Per sample item: its name, '=', and its file below the sample folder
    // (nothing when its row stayed empty).
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (const auto& item : written)
            if (item->FileType == 370) {
                const std::string path =
                    item->SourcePath && *item->SourcePath ? ToOsPath(item->SourcePath) : std::string();
                rows.push_back(N(item->DisplayName) + "=" +
                               (path.empty() ? path : std::filesystem::relative(path, samplesFolder).string()));
            }
        return rows;
    }
    std::vector<std::string> Patches() const
    {
        std::vector<std::string> patches;
        for (const auto& item : written)
            if (item->FileType == 271)
                patches.push_back(std::filesystem::relative(ToOsPath(item->SourcePath), programsFolder).string());
        return patches;
    }

    // LocatorL names the one instrument to convert (0 all).
    CSamplerObject request;
    std::string cancelText;
    bool answer = true;
    int asked = 0;
    ConversionOptions options{};
    SamplerObjectList written;

private:
    static int CancelAtText(ProgressEntry* entries, int32_t count, int32_t, void* context)
    {
        auto& run = *static_cast<GigaDriverRun*>(context);
        for (int32_t i = 0; i < count && !run.cancelText.empty() && !run.cancelSent; ++i)
            if (entries[i].text && N(entries[i].text).rfind(run.cancelText, 0) == 0) {
                entries[i].cancelRequested = 1;
                run.cancelSent = true;
            }
        return 0;
    }

    int32_t targetKind = 271;
    TranslationCall call;
    std::string samplesFolder, programsFolder;
    bool cancelSent = false;
};

// A cancel the user confirms while a sample is written ends with 3, one
// confirmed anywhere else with 1, and one declined changes nothing (the
// finish included); the rows written before stay, and every patch written
// before the cancel is reported.
TEST(GigaDriver, ACancelEndsWithTheCodeOfWhereItCameAndReportsWhatWasWritten)
{
    ScratchFolder scratch;
    const std::string gig = scratch.Os("Map.gig");
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 mapping");
    const std::vector<std::string> all{"Tone=Map/Keys/Tone.wav", "Wide=Map/Keys/Wide.wav", "Twin=Map/Keys/Twin.wav",
                                       "Twin=Map/Keys/Twin 1.wav", "Spare=Map/_/Spare.wav"};
    const std::vector<std::string> both{"Map/Mapped.vqi", "Map/Other.vqi"};
    struct Case {
        std::string cancelAt;
        bool yes;
        int result;
        std::vector<std::string> rows, patches;
    };
    const Case cases[] = {
        {"", true, 2, all, both},
        {"Converting samples...", true, 1, {}, {}},
        {"Writing Sample #2 ", true, 3, {"Tone=Map/Keys/Tone.wav"}, {}},
        {"Writing Sample #2 ", false, 2, all, both},
        {"Converting Region #", true, 1, all, {}},
        {"Converting \"Other\"", true, 1, all, {"Map/Mapped.vqi"}},
        {"Finished translating", true, 1, all, both},
        {"Finished translating", false, 2, all, both},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancelAt + (c.yes ? " yes" : " no"));
        const std::string folder = "run" + std::to_string(n++);
        GigaDriverRun run(gig, scratch.Os(folder + "/programs"), scratch.Os(folder + "/samples"));
        run.cancelText = c.cancelAt;
        run.answer = c.yes;
        EXPECT_EQ(run.Run(), c.result);
        EXPECT_EQ(run.asked, c.cancelAt.empty() ? 0 : 1);
        EXPECT_EQ(run.Rows(), c.rows);
        EXPECT_EQ(run.Patches(), c.patches);
        for (const std::string& row : c.rows)
            EXPECT_TRUE(std::filesystem::exists(scratch.Os(folder + "/samples/" + row.substr(row.find('=') + 1))));
    }
}

// On a volume with room for one sample file, the second sample's write
// answers 4 (no space): its row stays empty, no later sample is written and
// the conversion ends with 4 before any instrument.
TEST(GigaDriver, AFullVolumeEndsTheConversionWithItsCode)
{
    ScratchFolder scratch;
    const std::string gig = scratch.Os("Map.gig");
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 mapping");
    const std::string small = scratch.Os("small");
    std::filesystem::create_directories(small);
    std::vector<std::string> rows, patches, files;
    const int result = RunOnSmallVolume(small, [&] {
        struct statvfs volume {};
        if (::statvfs(small.c_str(), &volume) != 0)
            return false;
        const uint64_t block = volume.f_frsize, room = uint64_t(volume.f_bavail) * block;
        WriteBytes(small + "/filler", std::string(std::size_t(room - block), 'x'));
        GigaDriverRun run(gig, scratch.Os("programs"), small);
        const bool ended = run.Run() == 4;
        const bool listed = run.Rows() == std::vector<std::string>{"Tone=Map/Keys/Tone.wav", "Wide="} &&
                            run.Patches().empty();
        const bool left = std::filesystem::exists(small + "/Map/Keys/Tone.wav") &&
                          !std::filesystem::exists(small + "/Map/Keys/Wide.wav") &&
                          !std::filesystem::exists(small + "/Map/Keys/Wide.wav.part") &&
                          !std::filesystem::exists(small + "/Map/Keys/Twin.wav") &&
                          !std::filesystem::exists(small + "/Map/_/Spare.wav");
        const bool logged = ReadBytes(ToOsPath(SessionLogPath())).find("Sample #1 could not be written") !=
                            std::string::npos;
        return ended && listed && left && logged;
    });
    if (result == ChildCannotStart)
        GTEST_SKIP() << "no mount namespace for a small volume here";
    EXPECT_EQ(result, 1);
}

// The group list cut to its first group (the writer always writes 128 of
// them, all but the used ones without a name).
void KeepFirstGroupOnly(const std::string& gig)
{
    RunPython(R"(
import struct
path = ')" + gig + R"('
data = bytearray(open(path, 'rb').read())
gri = data.find(b'3gri') - 8
gnl = data.find(b'3gnl') - 8
first = gnl + 12
cut = first + 8 + struct.unpack_from('<I', data, first + 4)[0]
end = gnl + 8 + struct.unpack_from('<I', data, gnl + 4)[0]
removed = end - cut
del data[cut:end]
for at in (gri, gnl, 0):
    struct.pack_into('<I', data, at + 4, struct.unpack_from('<I', data, at + 4)[0] - removed)
open(path, 'wb').write(data)
)");
}

std::vector<std::string> Distinct(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

// Two instruments of one name of 28 characters keep it with option word 1,
// each in a patch of its own (the second file numbered), and are told apart
// without; the samples of a file with one group lie in the sample folder
// itself; a file of one instrument writes its patch into the program folder
// itself; a second conversion finds the samples the first wrote; one
// instrument of several reports every sample, those it does not play
// without a file.
TEST(GigaDriver, EdgeCasesOfNamesFoldersAndItems)
{
    ScratchFolder scratch;
    const std::string name = "Concert Grand Piano Hall Mic";
    ASSERT_EQ(name.size(), 28u);
    struct Case {
        std::string what;
        int instruments, keepLongNames;
        bool oneGroup, one, twice;
        std::vector<std::string> patches, rows, files;
        std::string logged;
        // The program name inside each patch, in the order of patches.
        std::vector<std::string> programs;
    };
    const std::vector<std::string> flat{"Mono=Edge/Mono.wav", "Stereo=Edge/Stereo.wav"};
    const std::vector<std::string> flatFiles{"Edge/", "Edge/Mono.wav", "Edge/Stereo.wav"};
    const std::vector<std::string> twoPatches{"Edge/" + name + ".vqi", "Edge/" + name + "1.vqi"};
    const std::vector<std::string> twoNames{name, name + "1"};
    const Case cases[] = {
        {"kept", 2, 1, true, false, false, {"Edge/" + name + " 1.vqi", "Edge/" + name + ".vqi"}, flat, flatFiles,
         "", {name, name}},
        {"unique", 2, 0, true, false, false, twoPatches, flat, flatFiles, "", twoNames},
        {"grouped", 2, 0, false, false, false, twoPatches,
         {"Mono=Edge/Only/Mono.wav", "Stereo=Edge/Only/Stereo.wav"},
         {"Edge/", "Edge/Only/", "Edge/Only/Mono.wav", "Edge/Only/Stereo.wav"}, "", twoNames},
        {"alone", 1, 0, true, false, false, {name + ".vqi"}, flat, flatFiles, "", {name}},
        {"again", 2, 0, true, false, true, twoPatches, flat, flatFiles, "Found Sample #0: Mono", twoNames},
        {"one", 2, 0, true, true, false, {"Edge/" + name + ".vqi"}, {"Mono=Edge/Mono.wav", "Stereo="},
         {"Edge/", "Edge/Mono.wav"}, "", {name}},
    };
    std::vector<std::string> patchPaths, programs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string gig = scratch.Os(c.what + "/Edge.gig");
        std::filesystem::create_directories(scratch.Os(c.what));
        RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 edge " + std::to_string(c.instruments));
        if (c.oneGroup)
            KeepFirstGroupOnly(gig);
        const auto convert = [&] {
            GigaDriverRun run(gig, scratch.Os(c.what + "/programs"), scratch.Os(c.what + "/samples"));
            run.options.words[1] = c.keepLongNames;
            if (c.one) {
                CSamplerObject whole;
                whole.SetPathAndName(u"", FromOsPath(gig));
                whole.FileType = 202;
                SamplerObjectList listed;
                EnumerateSource(listed, whole, false, false);
                EXPECT_EQ(listed.at(0)->FileType, 242);
                run.request.LocatorL = listed.at(0)->LocatorL;
            }
            EXPECT_EQ(run.Run(), 2);
            EXPECT_EQ(Distinct(run.Patches()), c.patches);
            EXPECT_EQ(run.Rows(), c.rows);
        };
        convert();
        const std::size_t logged = ReadBytes(ToOsPath(SessionLogPath())).size();
        if (c.twice)
            convert();
        const std::string log = ReadBytes(ToOsPath(SessionLogPath())).substr(logged);
        EXPECT_EQ(log.find("Found Sample #") != std::string::npos, !c.logged.empty()) << log;
        if (!c.logged.empty())
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(FilesBelow(scratch.Os(c.what + "/samples")), c.files);
        for (const std::string& patch : c.patches) {
            EXPECT_TRUE(std::filesystem::exists(scratch.Os(c.what + "/programs/" + patch))) << patch;
            patchPaths.push_back(scratch.Os(c.what + "/programs/" + patch));
        }
        programs.insert(programs.end(), c.programs.begin(), c.programs.end());
    }
    // The program names as another reader finds them inside the patches.
    std::string args;
    for (const std::string& patch : patchPaths)
        args += "'" + patch + "', ";
    std::istringstream found(RunPython(
        "import os, zlib, xml.etree.ElementTree as ET\n"
        "for patch in [" + args + "]:\n"
        "  if not os.path.exists(patch):\n"
        "    print('missing'); continue\n"
        "  data = open(patch, 'rb').read()\n"
        "  head = 170 if data[:4] == bytes.fromhex('1290a87f') else 36\n"
        "  root = ET.fromstring(zlib.decompress(data[head:]))\n"
        "  print('|'.join(e.get('name') for e in root.iter() if e.tag.endswith('_Program')))\n"));
    for (std::size_t i = 0; i < patchPaths.size(); ++i) {
        std::string line;
        std::getline(found, line);
        EXPECT_EQ(line, i < programs.size() ? programs[i] : std::string()) << patchPaths[i];
    }
}

// A wave naming a group the file does not list is written to the sample
// folder itself, and a dimension region naming a wave beyond the pool
// makes no zone; each says so in the log.
TEST(GigaDriver, IndexesBeyondTheirListsAreLogged)
{
    ScratchFolder scratch;
    struct Case {
        std::string what, patch, logged, file;
    };
    const Case cases[] = {
        {"group", "at = data.find(b'3gix'); struct.pack_into('<i', data, at + 8, 500)",
         "GigaStudio wave 0 names group 500, which the file does not list; written to the sample folder",
         "Map/Tone.wav"},
        {"wave", "at = data.find(b'3lnk'); struct.pack_into('<i', data, at + 12 + 8 * 8, 99)",
         "names wave 99 beyond the pool of 5; skipped", "Map/Keys/Tone.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string gig = scratch.Os(c.what + "/Map.gig");
        std::filesystem::create_directories(scratch.Os(c.what));
        RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 mapping");
        RunPython("import struct\npath = '" + gig + "'\ndata = bytearray(open(path, 'rb').read())\n" + c.patch +
                  "\nopen(path, 'wb').write(data)\n");
        GigaDriverRun run(gig, scratch.Os(c.what + "/programs"), scratch.Os(c.what + "/samples"));
        const std::size_t logged = ReadBytes(ToOsPath(SessionLogPath())).size();
        EXPECT_EQ(run.Run(), 2);
        EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).substr(logged).find(c.logged), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(scratch.Os(c.what + "/samples/" + c.file)));
    }
}

} // namespace
