// Sample files and sliced loops converted through the built library, as
// the module calls it: plain files as one-zone instruments, ACID, Apple
// Loops and Zero-X loops as slice-mode zones or one zone per slice, REX
// loops through the library stand-in, and the listings of sliced loops.

#include "converter/sources/CSamplerObject.h"
#include "converter/files/FileUtil.h"
#include "converter/text/NoteNames.h"
#include "converter/samples/OutputSamples.h"
#include "converter/interface/SamplerObject.h"
#include "converter/dispatch/Session.h"
#include "converter/files/SessionLog.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/readers/slices/RexLibraryBinding.h"
#include "converter/readers/slices/RexRendering.h"
#include "converter/readers/slices/SliceConversion.h"
#include "converter/readers/slices/SliceFiles.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/RexLoopMaker.h"
#include "tests/converter/SliceFileMaker.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

namespace {

// Each patch given as "<patch>" prints its zones, one line each: keys,
// root key, the sample file relative to the base folder, the loop, the
// slice positions and the group's slice speed; then xmllint's verdict.
const char* const PatchReader = "import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
    R"py(
import os, subprocess, sys, zlib
import xml.etree.ElementTree as ET
from stored_paths import sample_path
base, patches = sys.argv[1], sys.argv[2:]
texts = []
for patch in patches:
    text = zlib.decompress(open(patch, 'rb').read()[170:])
    texts.append(patch + '.xml')
    open(texts[-1], 'wb').write(text)
    root = ET.fromstring(text)
    groups = list(root.iter('V2_Group'))
    for zone in root.iter('V2_Zone'):
        v = {e.get('name'): e.get('value') for e in zone.find('Parameters')}
        refs = {e.get('name'): e.get('value') for e in zone.find('Sample')}
        path = os.path.relpath(sample_path(os.path.dirname(patch), refs['file_ex2']), base)
        slices = [{e.get('name'): e.get('value') for e in s}['pos'] for s in zone.iterfind('Slices/Slice')]
        loop = zone.find('Loops/Loop')
        lv = {e.get('name'): e.get('value') for e in loop} if loop is not None else {}
        group = groups[int(zone.get('groupIdx'))]
        mode = {e.get('name'): e.get('value') for e in group.find('PlaybackMode')}
        speed = ' speed %s/%s' % (mode['speed'], mode['noteValue_speed']) if mode.get('type') == 'slice_machine' else ''
        print('%s-%s root %s %s loop %s+%s%s slices %s' % (v['lowKey'], v['highKey'], v['rootKey'], path,
              lv.get('loopStart', '-'), lv.get('loopLength', '-'), speed, '|'.join(slices) or '-'))
lint = subprocess.run(['xmllint', '--noout'] + texts, capture_output=True, text=True)
print('lint', lint.returncode, lint.stderr.strip()[:300])
)py";

// The outcome of one conversion: the entry function's return value, which the tests expect to be 2
// for written output and 1 for a refusal, and the reported files. paths and kinds grow together in
// Collect, so equal indexes belong to the same file.
struct Converted {
    int result = 0;
    std::vector<std::string> paths;
    std::vector<int32_t> kinds;
};

// An item as a listing gives it to the module.
struct ListedSliceItem {
    std::string name;
    // The loop's file, not the slice's own; the slice is found through the item's name.
    std::string path;
    // The slice's index from zero: "Beat Slice 1" has location 0.
    int32_t location = 0;
    int32_t type = 0;
};

// Drives the built library through its exported entry function, loading it anew for each test
// because it takes its settings from the ini file once. A test calls Load first, as entry is null
// until then, and wraps the call in ASSERT_NO_FATAL_FAILURE, since a failed ASSERT inside Load
// leaves Load alone and not the test.
class SliceLibrary : public ::testing::Test {
protected:
    // The settings take effect in the library loaded after them.
    void Load(const std::string& settings)
    {
        // "Vantrel2=yes" stands first, and as the first of repeated keys wins, the settings a test
        // passes cannot change it.
        WriteBytes(HostFolder() + "/vconvert.ini", "Vantrel2=yes\r\n" + settings);
        // RTLD_NOW resolves the symbols here, so a missing one fails this test with its name
        // rather than ending the process at a later call.
        library = ::dlopen(VCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << ::dlerror();
        entry = reinterpret_cast<GetSamplerObjectFunction>(::dlsym(library, "GetSamplerObject"));
        ASSERT_NE(entry, nullptr) << ::dlerror();
    }
    // The settings go with the test, so that this process's own converter,
    // which reads them once, never takes them up.
    void TearDown() override
    {
        // TearDown also runs after a Load that failed, when there may be nothing to close. Without
        // the close, the next dlopen would give back the copy already loaded, together with the
        // settings it has read.
        if (library)
            ::dlclose(library);
        std::filesystem::remove(HostFolder() + "/vconvert.ini");
    }

    // aiff asks for AIFF sample files.
    Converted Convert(const std::string& source, FileType type, const std::string& folder, bool aiff = false)
    {
        // The request holds bare pointers to writable text, so these strings have to live until
        // the entry function has returned.
        std::u16string path = U(source), display = U(std::filesystem::path(source).filename().string()),
                       programs = U(folder);
        // Zeroed first, so that the fields not named below reach the library as null or 0.
        SamplerObject request{};
        request.SourcePath = path.data();
        request.DisplayName = display.data();
        request.NameCopy = display.data();
        request.DestProgramPath = programs.data();
        request.FileType = type;
        // Asks for a conversion; List leaves this field at 0 and gets a listing from the same
        // entry function.
        request.Translate = 1;
        ConversionOptions options{};
        options.words[17] = aiff ? 1 : 0;
        Converted converted;
        // Collect runs during this call and gets the result object back as its context pointer.
        converted.result = entry(nullptr, &request, &options, nullptr, nullptr, Collect, &converted);
        return converted;
    }

    // A static member, because the entry function takes a plain function pointer. It appends, so
    // the files of several calls would stand in the order reported.
    static int Collect(const SamplerObject* items, int32_t count, void* context)
    {
        auto& converted = *static_cast<Converted*>(context);
        for (int i = 0; i < count; ++i) {
            // The text is copied out here, so nothing of the reported items is needed once the
            // callback returns.
            converted.paths.push_back(N(items[i].SourcePath));
            converted.kinds.push_back(items[i].FileType);
        }
        return 0;
    }

    // Asks for a listing: Translate stays 0 and there are no options or destination folders. The
    // return value is dropped, so a test sees a failed listing as too few items.
    std::vector<ListedSliceItem> List(const std::string& source, FileType type)
    {
        std::u16string path = U(source);
        SamplerObject request{};
        request.SourcePath = path.data();
        request.FileType = type;
        std::vector<ListedSliceItem> items;
        entry(nullptr, &request, nullptr, nullptr, nullptr, CollectItems, &items);
        return items;
    }

    // The counterpart of Collect for listings: it keeps the name, path, slice index and type that
    // ConvertItem needs to send an item back.
    static int CollectItems(const SamplerObject* items, int32_t count, void* context)
    {
        auto& listed = *static_cast<std::vector<ListedSliceItem>*>(context);
        for (int i = 0; i < count; ++i)
            listed.push_back({N(items[i].DisplayName), N(items[i].SourcePath), items[i].LocatorL, items[i].FileType});
        return 0;
    }

    // A slice item converted with its files in the sample folder, its
    // instrument written into the program folder itself.
    // With foldersNamed the dispatcher's default: the item's folders get a
    // folder of its name.
    Converted ConvertItem(const ListedSliceItem& item, const std::string& samples, const std::string& programs,
                          bool aiff = false, bool foldersNamed = false)
    {
        std::u16string source = U(item.path), display = U(item.name), sampleFolder = U(samples),
                       programFolder = U(programs);
        // The source is the loop's file, while the display name and LocatorL say which of its
        // slices is meant.
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DisplayName = display.data();
        // Here the sample folder is given apart from the program folder: it is where the slice
        // files of the loop's conversion are looked for.
        request.DestSamplePath = sampleFolder.data();
        request.DestProgramPath = programFolder.data();
        request.FileType = item.type;
        request.LocatorL = item.location;
        request.Translate = 1;
        ConversionOptions options{};
        options.words[14] = foldersNamed ? 0 : 1;
        options.words[17] = aiff ? 1 : 0;
        Converted converted;
        converted.result = entry(nullptr, &request, &options, nullptr, nullptr, Collect, &converted);
        return converted;
    }

    // Runs the patch reader over the instruments. The scratch folder goes first, as the printed
    // sample paths are relative to it; the zones follow in the order of the patches, and the lint
    // line comes last. The paths become Python literals in single quotes, so an apostrophe in one
    // would end it early.
    std::string Zones(const std::vector<std::string>& patches)
    {
        std::string args = "'" + scratch.Os() + "'";
        for (const std::string& p : patches)
            args += ", '" + p + "'";
        return RunPython("import sys\nsys.argv = ['zones', " + args + "]\n" + PatchReader);
    }

    void* library = nullptr;
    // Valid from Load to TearDown, since it points into the loaded library.
    GetSamplerObjectFunction entry = nullptr;
    ScratchFolder scratch;
};

// Plain files are played where they lie: the instrument is the one file written, and its zone
// names the source itself.
TEST_F(SliceLibrary, PlainSampleFilesBecomeOneZoneOverTheKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(Load(""));
    // An empty file whose purpose is to make the "in" folder, which the commands below write into.
    scratch.Write("in/.keep", "");
    RunCommand("cd '" + scratch.Os("in") + "' && for b in 8 16 24 32; do sox -r 22050 -c 1 -n -b $b plain$b.wav "
               "synth 400s sine 300; done && sox -r 44100 -c 2 -n -b 16 plain.aif synth 300s sine 500");
    // A sampler chunk's root key; an ACID file under its own extension.
    RunPython("import struct\np = '" + scratch.Os("in/") + "'\n"
              "d = open(p + 'plain16.wav', 'rb').read()\n"
              "smpl = b'smpl' + struct.pack('<I', 36) + struct.pack('<9I', 0, 0, 0, 67, 0, 0, 0, 0, 0)\n"
              "body = d[12:] + smpl\n"
              "open(p + 'rooted.wav', 'wb').write(b'RIFF' + struct.pack('<I', len(body) + 4) + b'WAVE' + body)\n"
              "open(p + 'loop.acd', 'wb').write(d)\n");
    struct Case {
        const char* file;
        FileType type;
        // The zone as the patch reader prints it, up to its loop. The root key is 60 where the
        // file names none; "rooted.wav" carries 67 as the unity note of its sampler chunk, the
        // fourth of that chunk's nine numbers.
        const char* zone;
    };
    const std::vector<Case> cases = {
        {"plain8.wav", 198, "0-127 root 60 in/plain8.wav"},   {"plain16.wav", 198, "0-127 root 60 in/plain16.wav"},
        {"plain24.wav", 198, "0-127 root 60 in/plain24.wav"}, {"plain32.wav", 198, "0-127 root 60 in/plain32.wav"},
        {"plain.aif", 199, "0-127 root 60 in/plain.aif"},     {"rooted.wav", 198, "0-127 root 67 in/rooted.wav"},
        {"loop.acd", 229, "0-127 root 60 in/loop.acd"},
    };
    std::vector<std::string> patches;
    for (const Case& c : cases) {
        const Converted converted = Convert(scratch.Os(std::string("in/") + c.file), c.type, scratch.Os("out"));
        ASSERT_EQ(converted.result, 2) << c.file;
        // Just the instrument is reported: the sample needed no new file.
        ASSERT_EQ(converted.paths.size(), 1u) << c.file;
        EXPECT_EQ(converted.kinds[0], 271);
        patches.push_back(converted.paths[0]);
    }
    // The reader prints the patches in the order given, so the second loop over the cases meets
    // the same lines in step.
    std::istringstream zones(Zones(patches));
    for (const Case& c : cases) {
        std::string line;
        std::getline(zones, line);
        EXPECT_EQ(line.substr(0, line.find(" loop")), c.zone);
    }
    std::string lint;
    std::getline(zones, lint);
    // The blank at the end is there because print puts one before its last argument, the error
    // text of xmllint, which is empty here.
    EXPECT_EQ(lint, "lint 0 ");
}

// Builds a file of each sampler format with the converter's own header writer, converts it back
// and compares the frames, so the header writer and the reader have to agree.
TEST_F(SliceLibrary, NativeSampleFilesBecomeWaveFilesAndOneZoneInstruments)
{
    ASSERT_NO_FATAL_FAILURE(Load(""));
    scratch.Write("in/.keep", "");
    // A ramp of 500 mono 16-bit frames behind each sampler's own header
    // (a Korg form would keep its frames big-endian).
    std::vector<int16_t> ramp;
    // The values run from -24000 to 499 * 97 - 24000 = 24403, inside the 16-bit range. Their two
    // bytes mostly differ, so swapped bytes would show.
    for (int i = 0; i < 500; ++i)
        ramp.push_back(static_cast<int16_t>(i * 97 - 24000));
    struct Case {
        const char* file;
        FileType type;
        // The stem of the WAV file and of the instrument.
        const char* stem;
    };
    // An Akai ".s" file reaches the Akai sample driver, which names its WAV
    // file as the sample's header names it. A file named with a dot first
    // gives visible files, its leading dot made "_".
    const std::vector<Case> cases = {
        {"mpc.snd", 240, "mpc"}, {"korg.ksf", 217, "korg"}, {"RAMP.s", 201, "RAMP"}, {".x.ksf", 217, "_x"}};
    for (const Case& c : cases) {
        CWAVFileInfo info;
        info.channels = 1;
        info.bitsPerSample = 16;
        info.sampleRate = 22050;
        // 500 frames of one channel with 2 bytes each, which agrees with sampleEnd.
        info.dataLength = 1000;
        info.sampleEnd = 500;
        info.name = u"RAMP";
        ByteBuffer header, trailer;
        ASSERT_GT(BuildOutputSample(header, trailer, 1, info, c.type, PlainFlavour), 0) << c.file;
        std::string bytes = BytesOf(header);
        for (int16_t v : ramp) {
            // Taken as unsigned so that the shift gives the plain high byte: -24000 is A240 in
            // hex, written as A2 40 for the big-endian type 217 and as 40 A2 for the others.
            const auto u = static_cast<uint16_t>(v);
            const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
            bytes += c.type == 217 ? std::string{hi, lo} : std::string{lo, hi};
        }
        scratch.Write(std::string("in/") + c.file, bytes);
    }
    // One Python script grows over the cases, adding a read of the WAV file and a comparison with
    // the ramp for each, and runs once after the loop.
    std::string check = "import soundfile\n";
    std::vector<std::string> patches;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Converted converted = Convert(scratch.Os(std::string("in/") + c.file), c.type, scratch.Os("out"));
        ASSERT_EQ(converted.result, 2);
        const std::string stem = c.stem;
        ASSERT_EQ(converted.paths.size(), 2u);
        EXPECT_EQ(converted.kinds, (std::vector<int32_t>{271, 198})) << "the instrument first, then the WAV file";
        // The destination folder keeps the source's name whole.
        EXPECT_EQ(converted.paths[1], scratch.Os("out/" + std::string(c.file) + "/" + stem + ".wav"));
        EXPECT_EQ(std::filesystem::path(converted.paths[0]).filename(), stem + ".vqi");
        patches.push_back(converted.paths[0]);
        check += "a, r = soundfile.read('" + converted.paths[1] + "', dtype='int16')\n"
                 "print(r, list(a) == [i * 97 - 24000 for i in range(500)])\n";
    }
    // One line for each of the four cases: the rate kept at 22050 and the frames equal to the
    // ramp.
    EXPECT_EQ(RunPython(check), "22050 True\n22050 True\n22050 True\n22050 True\n");
    std::istringstream zones(Zones(patches));
    for (const Case& c : cases) {
        const std::string stem = c.stem;
        std::string line;
        std::getline(zones, line);
        EXPECT_EQ(line.substr(0, line.find(" loop")), "0-127 root 60 out/" + std::string(c.file) + "/" + stem + ".wav");
    }
}

// Writes the loops of the slice cases into "in/".
const char* const LoopSources = R"py(
o = sys.argv[1] + '/in/'
f = audio(1, 16, 44100, 5000, 1)
acid_wav(o + 'acid.wav', f, 16, 44100, [0, 1000, 2501, 4000], tempo=97.5, sig=(3, 4))
f = audio(2, 24, 44100, 88200, 2)
apple_aiff(o + 'apple.aif', f, 24, 44100, [0, 22050, 44100, 66150])
f = audio(2, 16, 44100, 4000, 3)
acid_wav(o + 'grid.wav', f, 16, 44100, [])
zero_x(o + 'grid.zgr', 'grid.wav', [3000, 0, 1200, 4000, 650], 987654, 133.0)
zero_x(o + 'inner.zgr', 'grid.wav', [3000, 0, 1200, 3500, 650], 987654, 133.0)
apple_aiff(o + 'looped.aif', audio(1, 16, 44100, 1000, 4), 16, 44100, [0, 500])
# A sustain loop from marker 1 (frame 100) to marker 2 (frame 900, the first
# frame after the loop).
inst = struct.pack('>6b7h', 60, 0, 0, 127, 0, 127, 0, 1, 1, 2, 0, 0, 0)
mark = struct.pack('>H', 2) + struct.pack('>HI2s', 1, 100, b'\x01a') + struct.pack('>HI2s', 2, 900, b'\x01b')
d = open(o + 'looped.aif', 'rb').read() + iff(b'INST', inst) + iff(b'MARK', mark)
open(o + 'looped.aif', 'wb').write(d[:4] + struct.pack('>I', len(d) - 8) + d[8:])
)py";

// Without MapSlices a sliced loop gives one zone over the keyboard with the slice positions inside
// it, and no sample file is cut.
TEST_F(SliceLibrary, SlicedLoopsBecomeOneSliceModeZoneOverTheWholeLoop)
{
    ASSERT_NO_FATAL_FAILURE(Load(""));
    scratch.Write("in/.keep", "");
    // The maker script defines the functions that LoopSources calls, so it has to come first. The
    // scratch folder is passed as the first argument.
    RunPython("import sys\nsys.argv = ['make', '" + scratch.Os() + "']\n" + std::string(SliceFileMaker) + LoopSources);
    std::vector<std::string> patches;
    // "grid.zgr" and "inner.zgr" name their positions out of order and share "grid.wav". The first
    // ends at frame 4000, the data's end, and the second at 3500, so the second gets one boundary
    // more. "looped.aif" has a loop from frame 100 to 900, which is the expected 100+800.
    for (const auto& [file, type] : std::vector<std::pair<std::string, FileType>>{
             {"acid.wav", 198}, {"apple.aif", 199}, {"grid.zgr", 364}, {"inner.zgr", 364}, {"looped.aif", 199}}) {
        const Converted converted = Convert(scratch.Os("in/" + file), type, scratch.Os("out"));
        ASSERT_EQ(converted.result, 2) << file;
        // The instrument refers to the source's own audio, or to the WAV file that the grid names,
        // so nothing else is reported.
        ASSERT_EQ(converted.paths.size(), 1u);
        patches.push_back(converted.paths[0]);
    }
    // Loops over the whole data, whatever its kind; the slice machine plays
    // the loop's beats in time (the ACID loop and the grids are a beat long,
    // the Apple Loops files 16 beats). The data's end is
    // the last boundary; a grid that ends before it keeps the end of its
    // last slice. An AIFF file's own loop keeps its frames.
    EXPECT_EQ(Zones(patches), "0-127 root 60 in/acid.wav loop 0+5000 speed 1/1 slices 0|1000|2501|4000|5000\n"
                              "0-127 root 60 in/apple.aif loop 0+88200 speed 4/4 slices 0|22050|44100|66150|88200\n"
                              "0-127 root 60 in/grid.wav loop 0+4000 speed 1/1 slices 0|650|1200|3000|4000\n"
                              "0-127 root 60 in/grid.wav loop 0+4000 speed 1/1 slices 0|650|1200|3000|3500|4000\n"
                              "0-127 root 60 in/looped.aif loop 100+800 speed 4/4 slices 0|500|1000\n"
                              "lint 0 \n");
}

// With MapSlices each slice gets a file and a key of its own, and the whole loop stays playable on
// key 0.
TEST_F(SliceLibrary, MappedSlicesLieOnSuccessiveWhiteKeys)
{
    // 48 and 52 are both white keys. The walk goes 48, 50, 52; the next white key, 53, lies above
    // the high key, so the fourth slice starts again at 48.
    ASSERT_NO_FATAL_FAILURE(Load("MapSlices=1\r\nMapSlicesLoKey=48\r\nMapSlicesHiKey=52\r\n"));
    scratch.Write("in/.keep", "");
    RunPython("import sys\nsys.argv = ['make', '" + scratch.Os() + "']\n" + std::string(SliceFileMaker) + LoopSources);
    const Converted converted = Convert(scratch.Os("in/acid.wav"), 198, scratch.Os("out"));
    ASSERT_EQ(converted.result, 2);
    const std::string zones = Zones({converted.paths[0]});
    // Cut before the lint line, so this test compares the zones alone.
    EXPECT_EQ(zones.substr(0, zones.find("lint")),
              "0-0 root 0 in/acid.wav loop -+- slices -\n"
              "48-48 root 48 out/acid/acid Slice 1.wav loop -+- slices -\n"
              "50-50 root 50 out/acid/acid Slice 2.wav loop -+- slices -\n"
              "52-52 root 52 out/acid/acid Slice 3.wav loop -+- slices -\n"
              "48-48 root 48 out/acid/acid Slice 4.wav loop -+- slices -\n");
}

TEST_F(SliceLibrary, MappedSlicesFromALowKeyAbove96ClimbTheKeyboardsTop)
{
    // With no high key set, the walk does not turn back here: from 100 it goes to 101, 103 and
    // 105, a step of 1 from E to F and of 2 between the others.
    ASSERT_NO_FATAL_FAILURE(Load("MapSlices=1\r\nMapSlicesLoKey=100\r\n"));
    scratch.Write("in/.keep", "");
    RunPython("import sys\nsys.argv = ['make', '" + scratch.Os() + "']\n" + std::string(SliceFileMaker) + LoopSources);
    const Converted converted = Convert(scratch.Os("in/acid.wav"), 198, scratch.Os("out"));
    ASSERT_EQ(converted.result, 2);
    const std::string zones = Zones({converted.paths[0]});
    EXPECT_EQ(zones.substr(0, zones.find("lint")),
              "0-0 root 0 in/acid.wav loop -+- slices -\n"
              "100-100 root 100 out/acid/acid Slice 1.wav loop -+- slices -\n"
              "101-101 root 101 out/acid/acid Slice 2.wav loop -+- slices -\n"
              "103-103 root 103 out/acid/acid Slice 3.wav loop -+- slices -\n"
              "105-105 root 105 out/acid/acid Slice 4.wav loop -+- slices -\n");
}

TEST_F(SliceLibrary, MappedSlicesLieOnSuccessiveBlackKeys)
{
    // Neither 48 nor 52 is a black key. The expected walk starts at 49, goes on to 51 and 54 and
    // then back to 49, as if each limit were the next black key above it.
    ASSERT_NO_FATAL_FAILURE(Load("MapSlices=1\r\nMapSlicesLoKey=48\r\nMapSlicesHiKey=52\r\nMapSlicesMode=Black\r\n"));
    scratch.Write("in/.keep", "");
    RunPython("import sys\nsys.argv = ['make', '" + scratch.Os() + "']\n" + std::string(SliceFileMaker) + LoopSources);
    // The positions 0, 650, 1200, 3000 and 4000 bound four slices, so the fourth is the one that
    // comes round to the first key again.
    const Converted converted = Convert(scratch.Os("in/grid.zgr"), 364, scratch.Os("out"));
    ASSERT_EQ(converted.result, 2);
    const std::string zones = Zones({converted.paths[0]});
    EXPECT_EQ(zones.substr(0, zones.find("lint")),
              "0-0 root 0 in/grid.wav loop -+- slices -\n"
              "49-49 root 49 out/grid/grid Slice 1.wav loop -+- slices -\n"
              "51-51 root 51 out/grid/grid Slice 2.wav loop -+- slices -\n"
              "54-54 root 54 out/grid/grid Slice 3.wav loop -+- slices -\n"
              "49-49 root 49 out/grid/grid Slice 4.wav loop -+- slices -\n");
}

// The Python model places each slice at its tick position times the frames per tick, rounded down,
// and leaves silence in between. At 97 beats per minute a tick is about 1.776 frames, so tick 3001
// falls on frame 5329. The last slice begins 11 ticks before the end, so about 20 of its 400
// frames fit.
TEST_F(SliceLibrary, ARexLoopBecomesItsWholeLoopFileAndIsReportedAfterTheInstrument)
{
    ASSERT_NO_FATAL_FAILURE(Load(""));
    scratch.Write("in/.keep", "");
    // Odd tick positions; the slices hold fewer frames than their ticks span.
    const std::string model = RunPython("import sys\n" + std::string(RexLoopMaker) + R"py(
o = sys.argv[1] if len(sys.argv) > 1 else ''
out = ')py" + scratch.Os() + R"py('
rate, bits, channels, original, ppq = 44100, 24, 2, 97000, 4 * 15360 + 77
slices = [(0, 0, 900), (3001, 900, 700), (7777, 1600, 1200), (15360 * 2 + 5, 2800, 500), (ppq - 11, 3300, 400)]
frames = make_loop(out + '/in/My Loop.rx2', channels, bits, rate, slices, seed=3, original=original, ppq=ppq)
t = numpy.float32(original / 1000.0)
fpt = rate / float(numpy.float32(float(t) / 60.0)) / 15360
size = int(ppq * fpt * (bits / 8.0) * channels) // (3 * channels)
whole = numpy.zeros((size, channels), numpy.int64)
starts = []
for position, first, count in slices:
    at = int(position * fpt)
    x = frames[first:first + count].astype(numpy.float32) / numpy.float32(2 ** 23)
    v = numpy.trunc(x.astype(numpy.float64) * 8388607.0)
    v = numpy.where(x <= -1.0, -8388608, v).astype(numpy.int64)
    n = max(0, min(count, size - at))
    whole[at:at + n] = v[:n]
    starts.append(str(at))
numpy.save(out + '/whole.npy', whole)
print('|'.join(starts), size)
)py");
    // The model prints the slice starts, joined by "|" and free of blanks, and then the loop's
    // length in frames, so two extractions take the line apart.
    std::istringstream fields(model);
    std::string starts;
    int frames = 0;
    fields >> starts >> frames;
    const Converted converted = Convert(scratch.Os("in/My Loop.rx2"), 234, scratch.Os("out"));
    ASSERT_EQ(converted.result, 2);
    // Besides the instrument the source itself is reported; the rendered WAV file is not among the
    // paths and is looked for in the folder.
    ASSERT_EQ(converted.paths.size(), 2u);
    EXPECT_EQ(converted.kinds[0], 271);
    EXPECT_EQ(converted.paths[1], scratch.Os("in/My Loop.rx2")) << "the REX file after the instrument";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Os("out/My Loop")))
        left.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"My Loop.vqi", "My Loop.wav"})) << "the slice files are gone";
    // The frame count appears twice, as the loop's length and as the last slice boundary. Speed
    // 1/4 stands for the loop's four beats; the 77 ticks beyond them do not change it.
    EXPECT_EQ(Zones({converted.paths[0]}), "0-127 root 60 out/My Loop/My Loop.wav loop 0+" + std::to_string(frames) +
                                               " speed 1/4 slices " + starts + "|" + std::to_string(frames) + "\nlint 0 \n");
    // Read as 32-bit integers, the 24-bit samples fill the upper bits, so they are shifted down by
    // 8 before the comparison with the model.
    EXPECT_EQ(RunPython("import numpy, soundfile\n"
                        "a, _ = soundfile.read('" + scratch.Os("out/My Loop/My Loop.wav") +
                        "', dtype='int32', always_2d=True)\n"
                        "b = numpy.load('" + scratch.Os("whole.npy") + "')\n"
                        "print(a.shape == b.shape and bool((a >> 8 == b).all()), soundfile.info('" +
                        scratch.Os("out/My Loop/My Loop.wav") + "').subtype)\n"),
              "True PCM_24\n");

    // As an AIFF file the same frames, big-endian.
    const Converted aiff = Convert(scratch.Os("in/My Loop.rx2"), 234, scratch.Os("aiff"), true);
    ASSERT_EQ(aiff.result, 2);
    // Equal values after decoding show that the byte order was changed together with the file
    // format.
    EXPECT_EQ(RunPython("import numpy, soundfile\n"
                        "a, _ = soundfile.read('" + scratch.Os("aiff/My Loop/My Loop.aif") +
                        "', dtype='int32', always_2d=True)\n"
                        "b = numpy.load('" + scratch.Os("whole.npy") + "')\n"
                        "print(a.shape == b.shape and bool((a >> 8 == b).all()))\n"),
              "True\n");

    // A loop named with a dot first gives visible files, its dot made "_";
    // its folder keeps the name.
    std::filesystem::copy_file(scratch.Os("in/My Loop.rx2"), scratch.Os("in/.Loop.rx2"));
    const Converted dotted = Convert(scratch.Os("in/.Loop.rx2"), 234, scratch.Os("dotted"));
    ASSERT_EQ(dotted.result, 2);
    // The converted names start with "_", so they are visible although the source and its folder
    // start with a dot.
    std::vector<std::string> visible;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Os("dotted/.Loop")))
        visible.push_back(entry.path().filename().string());
    std::sort(visible.begin(), visible.end());
    EXPECT_EQ(visible, (std::vector<std::string>{"_Loop.vqi", "_Loop.wav"}));
}

TEST_F(SliceLibrary, AReferencedRexLoopIsPlayedAsItIs)
{
    // With this setting the instrument refers to the REX file itself, and no audio is rendered.
    ASSERT_NO_FATAL_FAILURE(Load("RecycleReference=yes\r\n"));
    scratch.Write("in/.keep", "");
    // The model prints the end of the expected zone line, from the loop on. Two beats at 140 per
    // minute and 48000 frames a second are 41142 whole frames, which serve as both the loop's
    // length and the last boundary.
    const std::string starts = RunPython("import sys\n" + std::string(RexLoopMaker) + R"py(
rate, ppq = 48000, 2 * 15360
slices = [(0, 0, 300), (4001, 300, 200), (15361, 500, 100)]
make_loop(')py" + scratch.Os("in/Ref.rex") + R"py(', 1, 16, rate, slices, original=140000, ppq=ppq)
fpt = rate / float(numpy.float32(float(numpy.float32(140.0)) / 60.0)) / 15360
frames = int(ppq * fpt * 2.0) // 2
print('0+%d speed 1/2 slices %s|%d' % (frames, '|'.join(str(int(p * fpt)) for p, _, _ in slices), frames))
)py");
    const Converted converted = Convert(scratch.Os("in/Ref.rex"), 228, scratch.Os("out"));
    ASSERT_EQ(converted.result, 2);
    // The instrument and the REX file, reported as they are for a rendered loop.
    ASSERT_EQ(converted.paths.size(), 2u);
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Os("out/Ref")))
        written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"Ref.vqi"}) << "nothing rendered";
    // The loop, the slice machine's speed (two beats) and the slices span
    // the whole loop at its own rate.
    EXPECT_EQ(Zones({converted.paths[0]}), "0-127 root 60 in/Ref.rex loop " + starts + "lint 0 \n");
}

// Covers a file that is not there and two whose content is no loop. All of them give result 1 and
// no reported path.
TEST_F(SliceLibrary, SourcesThatCannotBeReadWriteNothing)
{
    ASSERT_NO_FATAL_FAILURE(Load(""));
    scratch.Write("in/broken.rx2", "CAT \0\0\0\x10REX2" + std::string(100, '\x02'));
    scratch.Write("in/empty.zgr", std::string(60, '\x01'));
    for (const auto& [file, type] : std::vector<std::pair<std::string, FileType>>{
             {"absent.wav", 198}, {"broken.rx2", 234}, {"empty.zgr", 364}}) {
        const Converted converted = Convert(scratch.Os("in/" + file), type, scratch.Os("out"));
        EXPECT_EQ(converted.result, 1) << file;
        EXPECT_TRUE(converted.paths.empty()) << file;
        const std::string stem = std::filesystem::path(file).stem().string();
        // The report could be empty while a file was left behind, so the place where the
        // instrument would lie is checked as well.
        EXPECT_FALSE(std::filesystem::exists(scratch.Os("out/" + stem + "/" + stem + ".vqi"))) << file;
    }
}

// A slice item is found as a WAV file by its name, first in the sample folder given and also
// beside the loop, and becomes an instrument with one zone.
TEST_F(SliceLibrary, ASliceItemBecomesAnInstrumentOfItsWaveFile)
{
    ASSERT_NO_FATAL_FAILURE(Load(""));
    scratch.Write("slices/.keep", "");
    // The loop holds no REX data, so a conversion that opened it to render the slice could not
    // succeed.
    scratch.Write("loops/Beat.rx2", "not read");
    RunCommand("sox -r 44100 -c 1 -n -b 16 '" + scratch.Os("loops/Beat Slice 3.wav") + "' synth 200s sine 440 && "
               "sox -r 44100 -c 1 -n -b 16 '" + scratch.Os("slices/Beat Slice 2.wav") + "' synth 300s sine 330 && "
               "sox -r 44100 -c 1 -n -b 16 '" + scratch.Os("slices/_Beat Slice 5.wav") + "' synth 400s sine 220");
    const auto convert = [&](const std::string& name, Converted& converted) {
        // The location stays 1 while the names count from 2 to 5, which shows that the file is
        // chosen by the item's name and not by its index.
        converted = ConvertItem({name, scratch.Os("loops/Beat.rx2"), 1, 226}, scratch.Os("slices"), scratch.Os("out"));
    };
    // In the item's sample folder, beside the loop, and nowhere; an item
    // named with a dot first is the visible file its loop's slices were
    // written as.
    Converted inFolder, beside, nowhere, dotted;
    convert("Beat Slice 2", inFolder);
    convert("Beat Slice 3", beside);
    convert("Beat Slice 4", nowhere);
    convert(".Beat Slice 5", dotted);
    ASSERT_EQ(inFolder.result, 2);
    ASSERT_EQ(beside.result, 2);
    ASSERT_EQ(dotted.result, 2);
    // No file bears the name "Beat Slice 4", so the item is refused rather than given another
    // slice.
    EXPECT_EQ(nowhere.result, 1);
    EXPECT_TRUE(nowhere.paths.empty());
    ASSERT_EQ(inFolder.paths.size(), 1u);
    ASSERT_EQ(beside.paths.size(), 1u);
    ASSERT_EQ(dotted.paths.size(), 1u);
    EXPECT_EQ(std::filesystem::path(dotted.paths[0]).filename(), "_Beat Slice 5.vqi");
    // The zones refer to the WAV files where they were found, in either folder; no copy is made
    // beside the instrument.
    EXPECT_EQ(Zones({inFolder.paths[0], beside.paths[0], dotted.paths[0]}),
              "0-127 root 60 slices/Beat Slice 2.wav loop -+- slices -\n"
              "0-127 root 60 loops/Beat Slice 3.wav loop -+- slices -\n"
              "0-127 root 60 slices/_Beat Slice 5.wav loop -+- slices -\n"
              "lint 0 \n");
}

// TMPDIR set for the object's life.
struct SliceListingTemporaryFolder {
    // The 1 lets the new folder replace a TMPDIR that is already set.
    explicit SliceListingTemporaryFolder(const std::string& folder) { ::setenv("TMPDIR", folder.c_str(), 1); }
    ~SliceListingTemporaryFolder() { ::unsetenv("TMPDIR"); }
    // A copy would unset the variable when it went, while the first object still needed it.
    SliceListingTemporaryFolder(const SliceListingTemporaryFolder&) = delete;
    SliceListingTemporaryFolder& operator=(const SliceListingTemporaryFolder&) = delete;
};

// The sample file of each zone, as the patch reader prints it.
std::vector<std::string> ZoneFiles(const std::string& zones)
{
    std::vector<std::string> files;
    std::istringstream lines(zones);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("lint"))
            continue;
        // Steps past " root " to the root key's number and then past the blank after it: in "0-127
        // root 60 in/a.wav loop" the path starts at index 14. It is read up to " loop " and not to
        // the next blank, since the paths contain blanks themselves.
        const std::size_t from = line.find(' ', line.find(" root ") + 6) + 1;
        files.push_back(line.substr(from, line.find(" loop ") - from));
    }
    return files;
}

// First converts a loop with MapSlices, which writes the slice files, then sends one slice's item
// back and expects its instrument to use the file already written. The cases differ in loop format
// and in the sample kind chosen by either conversion.
TEST_F(SliceLibrary, ASliceItemOfEveryKindOfLoopBecomesAnInstrumentOfTheFileItsLoopsConversionWrote)
{
    // Without this setting no slice files would remain for the items to find.
    ASSERT_NO_FATAL_FAILURE(Load("MapSlices=1\r\n"));
    scratch.Write("in/.keep", "");
    RunPython("import sys\nsys.argv = ['make', '" + scratch.Os() + "']\n" + std::string(SliceFileMaker) + LoopSources);
    // Three short slices, placed at ticks 0, 999 and 5001.
    RunPython("import sys\n" + std::string(RexLoopMaker) + "\nmake_loop('" + scratch.Os("in/Beat.rx2") +
              "', 2, 16, 44100, [(0, 0, 100), (999, 100, 30), (5001, 130, 70)])\n");
    struct Case {
        const char* name;
        const char* loop;
        FileType type;
        // The sample kinds the loop's conversion and the item's choose.
        bool aiff, itemAiff;
        // The loops' own listings give the items of Zero-X and REX loops;
        // the items of the others are named alike.
        bool listed;
        // Counted from one, as in the slice's name; the item's location is one less.
        int number;
        // The slice's file, as the loop's conversion wrote it.
        const char* file;
    };
    const std::vector<Case> cases = {
        {"ACID", "acid.wav", 198, false, false, false, 2, "acid Slice 2.wav"},
        {"ACID as AIFF", "acid.wav", 198, true, true, false, 2, "acid Slice 2.aif"},
        {"Apple Loops", "apple.aif", 199, false, false, false, 3, "apple Slice 3.wav"},
        {"Zero-X", "grid.zgr", 364, false, false, true, 2, "grid Slice 2.wav"},
        {"Zero-X as AIFF", "grid.zgr", 364, true, true, true, 4, "grid Slice 4.aif"},
        {"REX", "Beat.rx2", 234, false, false, true, 3, "Beat Slice_003.wav"},
        // The renderer writes WAV files whatever the instrument's samples.
        {"REX as AIFF", "Beat.rx2", 234, true, true, true, 1, "Beat Slice_001.wav"},
        // An item converted to the other kind than its loop's conversion
        // wrote still finds the file written.
        {"ACID as AIFF, its item as WAV", "acid.wav", 198, true, false, false, 2, "acid Slice 2.aif"},
        {"Apple Loops as WAV, its item as AIFF", "apple.aif", 199, false, true, false, 3, "apple Slice 3.wav"},
        {"Zero-X as AIFF, its item as WAV", "grid.zgr", 364, true, false, true, 4, "grid Slice 4.aif"},
        {"Zero-X as WAV, its item as AIFF", "grid.zgr", 364, false, true, true, 2, "grid Slice 2.wav"},
        {"REX, its item as AIFF", "Beat.rx2", 234, false, true, true, 3, "Beat Slice_003.wav"},
    };
    // Each case on its own: a failing one stops only itself.
    const auto check = [&](const Case& c, std::size_t i) {
        SCOPED_TRACE(c.name);
        const std::string stem = std::filesystem::path(c.loop).stem().string();
        // The case's index goes into the folder's name, so a file left by an earlier case cannot
        // pass for this one's.
        const std::string out = "out" + std::to_string(i), samples = out + "/" + stem;
        const std::string source = scratch.Os(std::string("in/") + c.loop);
        ASSERT_EQ(Convert(source, c.type, scratch.Os(out), c.aiff).result, 2);
        // Checked before the item is converted, so a failure here is the loop's conversion and one
        // further down the item's.
        ASSERT_TRUE(std::filesystem::exists(scratch.Os(samples + "/" + c.file)));
        const std::string name = stem + " Slice " + std::to_string(c.number);
        // The item as a listing would give it, for the loops whose items are not taken from one.
        ListedSliceItem item{name, source, c.number - 1, 226};
        if (c.listed) {
            const std::vector<ListedSliceItem> items = List(source, c.type);
            // Guards the index in the next line, which would run past the end of a short listing.
            ASSERT_GE(items.size(), static_cast<std::size_t>(c.number));
            const ListedSliceItem& listed = items[static_cast<std::size_t>(c.number - 1)];
            EXPECT_EQ(listed.name, name);
            EXPECT_EQ(listed.type, 226);
            EXPECT_EQ(listed.location, c.number - 1);
            item = listed;
        }
        // The sample folder is the one the loop's slices went into, while the instrument goes to a
        // folder of its own.
        const Converted converted = ConvertItem(item, scratch.Os(samples), scratch.Os("items" + std::to_string(i)), c.itemAiff);
        ASSERT_EQ(converted.result, 2);
        ASSERT_EQ(converted.paths.size(), 1u);
        const std::string zones = Zones({converted.paths[0]});
        // For REX loops the item's name and the file's name are written differently: "Beat Slice
        // 3" has to lead to "Beat Slice_003.wav".
        EXPECT_EQ(ZoneFiles(zones), std::vector<std::string>{samples + "/" + c.file});
        EXPECT_TRUE(zones.starts_with("0-127 root ")) << zones;
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        check(cases[i], i);
}

// A loop converted once as WAV and once as AIFF leaves both files of each
// slice; its item names the WAV one, whichever kind the item's own
// conversion chooses.
TEST_F(SliceLibrary, ASliceItemWhoseLoopWasCutToBothKindsTakesItsWavFile)
{
    ASSERT_NO_FATAL_FAILURE(Load("MapSlices=1\r\n"));
    scratch.Write("in/.keep", "");
    RunPython("import sys\nsys.argv = ['make', '" + scratch.Os() + "']\n" + std::string(SliceFileMaker) + LoopSources);
    const struct {
        const char* loop;
        FileType type;
        bool itemAiff;
        int number;
    } cases[] = {
        {"acid.wav", 198, false, 2}, {"acid.wav", 198, true, 2},  {"apple.aif", 199, false, 3},
        {"apple.aif", 199, true, 3}, {"grid.zgr", 364, false, 2}, {"grid.zgr", 364, true, 4},
    };
    for (const auto& c : cases) {
        // The address difference gives the case's index, which keeps the output folders of the
        // cases apart.
        const std::size_t i = &c - cases;
        SCOPED_TRACE(std::string(c.loop) + (c.itemAiff ? ", item as AIFF" : ", item as WAV"));
        const std::string stem = std::filesystem::path(c.loop).stem().string();
        const std::string out = "out" + std::to_string(i), samples = out + "/" + stem;
        const std::string source = scratch.Os(std::string("in/") + c.loop);
        const std::string slice = samples + "/" + stem + " Slice " + std::to_string(c.number);
        // Both conversions write into the same folder, the AIFF one last, so taking the newest
        // file would give the wrong kind.
        for (const bool aiff : {false, true})
            ASSERT_EQ(Convert(source, c.type, scratch.Os(out), aiff).result, 2);
        // Both files have to exist, or the item would have no choice to make and the case would
        // prove nothing.
        ASSERT_TRUE(std::filesystem::exists(scratch.Os(slice + ".wav")));
        ASSERT_TRUE(std::filesystem::exists(scratch.Os(slice + ".aif")));
        const ListedSliceItem item{stem + " Slice " + std::to_string(c.number), source, c.number - 1, 226};
        const Converted converted = ConvertItem(item, scratch.Os(samples), scratch.Os("items" + std::to_string(i)), c.itemAiff);
        ASSERT_EQ(converted.result, 2);
        ASSERT_EQ(converted.paths.size(), 1u);
        EXPECT_EQ(ZoneFiles(Zones({converted.paths[0]})), std::vector<std::string>{slice + ".wav"});
    }
}

// The loop and its item converted into one destination with the default
// folders: the loop's slices go into the folder its request's name gives it
// there (the loop's name without the extension, or with it where the
// extension is none the name drops, as an ACID loop's ".acd"), where the
// item finds its own, even beside the folder of a loop "acid.wav" whose
// slices have the same names.
TEST_F(SliceLibrary, ASliceItemFindsItsSliceWhereTheDefaultFoldersPutIt)
{
    ASSERT_NO_FATAL_FAILURE(Load("MapSlices=1\r\n"));
    scratch.Write("in/.keep", "");
    RunPython("import sys\nsys.argv = ['make', '" + scratch.Os() + "']\n" + std::string(SliceFileMaker) + LoopSources);
    RunPython("import sys\n" + std::string(RexLoopMaker) + "\nmake_loop('" + scratch.Os("in/Beat.rx2") +
              "', 2, 16, 44100, [(0, 0, 100), (999, 100, 30), (5001, 130, 70)])\n");
    // The same audio under the extension ".acd", so its slices get the very names that those of
    // "acid.wav" have.
    std::filesystem::copy_file(scratch.Os("in/acid.wav"), scratch.Os("in/acid.acd"));
    const struct {
        const char* loop;
        FileType type;
        bool aiff;
        int number;
        // The folder the loop's slices go into: the stem, except for "acid.acd", which keeps its
        // extension and so stays apart from "acid".
        const char* folder;
        const char* file;
        // Converts "acid.wav" into the same destination first, so that "acid Slice 2.wav" exists
        // in both folders and the item has to pick the one of its own loop.
        bool afterWav;
    } cases[] = {
        {"acid.wav", 198, false, 2, "acid", "acid Slice 2.wav", false},
        {"apple.aif", 199, true, 3, "apple", "apple Slice 3.aif", false},
        {"grid.zgr", 364, false, 4, "grid", "grid Slice 4.wav", false},
        {"Beat.rx2", 234, false, 3, "Beat", "Beat Slice_003.wav", false},
        {"acid.acd", 229, false, 2, "acid.acd", "acid Slice 2.wav", false},
        {"acid.acd", 229, false, 2, "acid.acd", "acid Slice 2.wav", true},
    };
    for (const auto& c : cases) {
        const std::size_t i = &c - cases;
        SCOPED_TRACE(std::string(c.loop) + (c.afterWav ? " after acid.wav" : ""));
        const std::string stem = std::filesystem::path(c.loop).stem().string();
        const std::string out = "out" + std::to_string(i);
        const std::string slice = out + "/" + c.folder + "/" + c.file;
        const std::string source = scratch.Os(std::string("in/") + c.loop);
        if (c.afterWav)
            ASSERT_EQ(Convert(scratch.Os("in/acid.wav"), 198, scratch.Os(out), false).result, 2);
        ASSERT_EQ(Convert(source, c.type, scratch.Os(out), c.aiff).result, 2);
        ASSERT_TRUE(std::filesystem::exists(scratch.Os(slice)));
        const std::string name = stem + " Slice " + std::to_string(c.number);
        const ListedSliceItem item{name, source, c.number - 1, 226};
        // The same top folder is given for samples and programs, and foldersNamed leaves the
        // choice of the folder below it to the converter, as with its default options.
        const Converted converted = ConvertItem(item, scratch.Os(out), scratch.Os(out), c.aiff, true);
        ASSERT_EQ(converted.result, 2);
        ASSERT_EQ(converted.paths.size(), 1u);
        EXPECT_EQ(ZoneFiles(Zones({converted.paths[0]})), std::vector<std::string>{slice});
    }
}

// 999 and 1000 lie on either side of the step from three to four digits in the slice number, where
// the room left for the loop's name shrinks by one byte.
TEST_F(SliceLibrary, RexLoopsOf999And1000SlicesWriteEverySliceUnderALongNameOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(Load("MapSlices=1\r\n"));
    scratch.Write("in/.keep", "");
    scratch.Write("tmp/.keep", "");
    // The listing renders its slices into the temporary folder.
    const SliceListingTemporaryFolder temporary(scratch.Os("tmp"));
    const auto check = [&](int count) {
        SCOPED_TRACE(count);
        // A name of 244 bytes: the slice files' names are cut to the 255
        // bytes a file name may take.
        std::string stem = std::to_string(count) + " Long ";
        // With " Slice_001.wav" of 14 bytes the name would come to 258 bytes, so 241 bytes of the
        // stem are kept, and 240 for slice 1000. The source's own name, 248 bytes with its
        // extension, still fits.
        stem.resize(244, 'x');
        const std::string source = scratch.Os("in/" + stem + ".rx2");
        // Each slice holds 2 frames and starts 16 ticks after the one before. The loop's length is
        // 16 ticks for each slice and 16 more, so the last slice begins before the end.
        RunPython("import sys\n" + std::string(RexLoopMaker) + "\nmake_loop('" + source +
                  "', 1, 16, 44100, [(k * 16, k * 2, 2) for k in range(" + std::to_string(count) +
                  ")], ppq=" + std::to_string(count * 16 + 16) + ")\n");
        const std::string out = "out" + std::to_string(count);
        const Converted converted = Convert(source, 234, scratch.Os(out));
        ASSERT_EQ(converted.result, 2);
        // The instrument, the whole loop and the slices.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Os(out + "/" + stem)), {}), count + 2);
        const std::vector<std::string> files = ZoneFiles(Zones({converted.paths[0]}));
        ASSERT_EQ(files.size(), static_cast<std::size_t>(count) + 1) << "the whole loop and every slice";
        // The whole loop's file needs no cut, as 244 bytes and ".wav" make 248.
        EXPECT_EQ(files[0], out + "/" + stem + "/" + stem + ".wav");
        // Index 0 is the whole loop, so slice k stands at index k.
        for (int k = 1; k <= count; ++k) {
            const std::filesystem::path file = files[static_cast<std::size_t>(k)];
            const std::string name = file.filename().string();
            char tail[32];
            // The width of 3 is a minimum: slice 7 gives "007" and slice 1000 keeps its four
            // digits.
            std::snprintf(tail, sizeof tail, " Slice_%03d.wav", k);
            ASSERT_TRUE(name.ends_with(tail)) << name;
            ASSERT_LE(name.size(), 255u) << name;
            // The loop's name cut no more than the slice number needs.
            const std::string kept = name.substr(0, name.size() - std::strlen(tail));
            ASSERT_TRUE(stem.starts_with(kept)) << name;
            // Exactly 255 bytes in all, so neither too much nor too little of the name was cut.
            ASSERT_EQ(kept.size(), 255 - std::strlen(tail)) << name;
            ASSERT_TRUE(std::filesystem::exists(scratch.Os(file.string()))) << name;
        }
        // Names cut at the end could fall together; a set drops repeated ones, so equal sizes mean
        // that no two zones share a file.
        EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), files.size()) << "no file serves twice";

        // The last slice as its listed item.
        const std::vector<ListedSliceItem> items = List(source, 234);
        ASSERT_EQ(items.size(), static_cast<std::size_t>(count));
        // The listing gives the name uncut, so the item's conversion has to shorten it just as the
        // loop's did to find the file.
        EXPECT_EQ(items.back().name, stem + " Slice " + std::to_string(count));
        const Converted item =
            ConvertItem(items.back(), scratch.Os(out + "/" + stem), scratch.Os("items" + std::to_string(count)));
        ASSERT_EQ(item.result, 2);
        ASSERT_EQ(item.paths.size(), 1u);
        // Read under a short name in its folder: the reader's copy of the
        // patch adds to its name.
        const std::string patch = scratch.Os("items" + std::to_string(count) + "/last.vqi");
        std::filesystem::copy_file(item.paths[0], patch);
        EXPECT_EQ(ZoneFiles(Zones({patch})), std::vector<std::string>{files.back()});
    };
    check(999);
    check(1000);
    // The listings have rendered 1999 slices into this folder by now, and none may be left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Os("tmp")), {}), 1) << "only .keep";
}

// The key walks of the slice zones against a python model of their rule.
TEST(SliceKeys, WhiteAndBlackKeyWalksFollowAPythonModel)
{
    // The model's rule: a key below the low one gives the low key, otherwise the next key of the
    // colour, and the low key again once that passes the high one. A high key of 0 or less sets no
    // limit. From 52 with limits 48 and 52 the next white key is 53, so the answer is 48; from 51
    // with limits 49 and 54 the next black key is 54.
    std::string script = R"py(
def white(a, lo, hi):
    if a < lo:
        return lo
    r = a + (2 if a % 12 in (0, 2, 5, 7, 9) else 1)
    return lo if hi > 0 and r > hi else r
def black(a, lo, hi):
    if a < lo:
        return lo
    m = a % 12
    r = 0 if a == -1 else a + (2 if m in (1, 4, 6, 8, 11) else 3 if m in (3, 10) else 1)
    return lo if hi > 0 and r > hi else r
for lo, hi in ((-1, -1), (35, 96), (48, 52), (49, 54), (0, 127), (60, 0)):
    print(' '.join('%d,%d' % (white(a, lo, hi), black(a, lo, hi)) for a in range(-1, 128)))
)py";
    std::istringstream model(RunPython(script));
    // The pairs have to stand in the same order as in the script, because its output is read line
    // by line.
    for (const auto& [lo, hi] : std::vector<std::pair<int, int>>{{-1, -1}, {35, 96}, {48, 52}, {49, 54}, {0, 127}, {60, 0}}) {
        std::string expected, line;
        std::getline(model, expected);
        // Starts at -1, the value before the first key, and runs over the whole range of 0 to 127.
        for (int a = -1; a < 128; ++a)
            line += (a > -1 ? " " : "") + std::to_string(NextWhiteKey(a, lo, hi)) + "," + std::to_string(NextBlackKey(a, lo, hi));
        EXPECT_EQ(line, expected) << lo << " " << hi;
    }
}

// Tests listings with the converter linked into the test itself, not with a loaded library. Its
// REX library folder and TMPDIR hold for the whole process, so they are set before each test and
// reset after it.
class SliceListing : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRexLibraryFolderForTesting(REX_LIBRARY_FOLDER);
        // The temporary folder lies inside the scratch folder and starts with one known file, so
        // anything a listing leaves there can be counted.
        scratch.Write("tmp/.keep", "");
        ::setenv("TMPDIR", scratch.Os("tmp").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("TMPDIR");
        // A later test of this process would otherwise go on using the folder set here.
        SetRexLibraryFolderForTesting("");
    }

    // Gives one line for each listed item: name, type, slice index, size in bytes and the two
    // flags as digits, so that a whole listing compares as one text.
    std::string List(const std::string& file, FileType type, bool firstOnly)
    {
        CSamplerObject request;
        request.SetPathAndName(U(file), scratch.Path(file));
        request.FileType = type;
        SamplerObjectList result;
        EnumerateSource(result, request, false, firstOnly);
        std::string lines;
        for (const auto& item : result)
            lines += N(item->DisplayName) + " | " + std::to_string(item->FileType) + " | " +
                     std::to_string(item->LocatorL) + " | " + std::to_string(item->LocatorS) + " | " +
                     std::to_string(int(item->FlagH)) + std::to_string(int(item->IsFolder)) + "\n";
        return lines;
    }

    ScratchFolder scratch;
};

TEST_F(SliceListing, ARexLoopListsItsSlicesAndLeavesNoFileBehind)
{
    RunPython("import sys\n" + std::string(RexLoopMaker) + "\nmake_loop('" + scratch.Os("Beat.rx2") +
              "', 2, 24, 44100, [(0, 0, 100), (999, 100, 30), (5001, 130, 7)])\n");
    // When asked for the first item alone, a REX loop gives a general name and a size of 0 instead
    // of its first slice.
    EXPECT_EQ(List("Beat.rx2", 234, true), "This Slice | 226 | 0 | 0 | 00\n");
    // The sizes are those of WAV files with their 44-byte header: at 6 bytes a frame, 100 frames
    // make 644, 30 make 224 and 7 make 86.
    EXPECT_EQ(List("Beat.rx2", 234, false), "Beat Slice 1 | 226 | 0 | 644 | 11\n"
                                            "Beat Slice 2 | 226 | 1 | 224 | 11\n"
                                            "Beat Slice 3 | 226 | 2 | 86 | 11\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Os("tmp")), {}), 1) << "only .keep";
}

TEST_F(SliceListing, AZeroXGridListsItsSlicesInAscendingOrder)
{
    // The positions are given out of order. Sorted they are 0, 650, 1200 and 3000, which bound
    // slices of 650, 550 and 1800 frames, or 2600, 2200 and 7200 bytes at 4 bytes a frame. No
    // header is counted here.
    RunPython("import sys\n" + std::string(SliceFileMaker) + "\nf = audio(2, 16, 44100, 4000, 5)\n"
              "acid_wav('" + scratch.Os("grid.wav") + "', f, 16, 44100, [])\n"
              "zero_x('" + scratch.Os("grid.zgr") + "', 'grid.wav', [3000, 0, 1200, 650], 987654, 133.0)\n");
    // Four positions bound three slices, as the conversion cuts them.
    EXPECT_EQ(List("grid.zgr", 364, false), "grid Slice 1 | 226 | 0 | 2600 | 11\n"
                                            "grid Slice 2 | 226 | 1 | 2200 | 11\n"
                                            "grid Slice 3 | 226 | 2 | 7200 | 11\n");
    // Unlike a REX loop, a grid gives its real first slice when asked for the first item alone.
    EXPECT_EQ(List("grid.zgr", 364, true), "grid Slice 1 | 226 | 0 | 2600 | 11\n");
}

// Lists awkward grids and then cuts them, to show that both agree on the number and the size of
// the slices. A repeated position gives no empty slice, one below zero is left out, and one beyond
// the data counts as its end.
TEST_F(SliceListing, AZeroXGridListsTheSlicesItsConversionWrites)
{
    struct Case {
        const char* name;
        const char* positions;
        // In "beyond" the last slice runs from 3900 to the data's end at 4000, which is 100 frames
        // or 400 bytes; 5000 adds nothing, as it would start at the end too.
        std::vector<int64_t> sizes; // bytes of each slice, 4 a frame
        // The stem of the slice files: a grid named with a dot first gives
        // visible files, its leading dot made "_".
        const char* stem;
    };
    // 4000 frames of data.
    const std::vector<Case> cases = {
        {"repeated", "[0, 650, 650, 3500]", {2600, 11400}, "repeated"},
        {"negative", "[500, -40, 900, 0]", {2000, 1600}, "negative"},
        {"beyond", "[0, 1000, 3900, 4500, 5000]", {4000, 11600, 400}, "beyond"},
        {".dotted", "[0, 650, 650, 3500]", {2600, 11400}, "_dotted"},
    };
    // The grids share one WAV file, so the script makes it once and then adds a grid for each
    // case.
    std::string make = "import sys\n" + std::string(SliceFileMaker) + "\nf = audio(2, 16, 44100, 4000, 5)\n"
                       "acid_wav('" + scratch.Os("grid.wav") + "', f, 16, 44100, [])\n";
    for (const Case& c : cases)
        make += "zero_x('" + scratch.Os(std::string(c.name) + ".zgr") + "', 'grid.wav', " + c.positions +
                ", 987654, 133.0)\n";
    RunPython(make);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string listed;
        for (std::size_t k = 0; k < c.sizes.size(); ++k)
            listed += std::string(c.name) + " Slice " + std::to_string(k + 1) + " | 226 | " + std::to_string(k) +
                      " | " + std::to_string(c.sizes[k]) + " | 11\n";
        EXPECT_EQ(List(std::string(c.name) + ".zgr", 364, false), listed);
        SliceReading reading;
        FileType type = -1;
        const std::string folder = std::string(c.name) + "-cut";
        scratch.Write(folder + "/.keep", "");
        ASSERT_EQ(ReadSliceFile(scratch.Path(std::string(c.name) + ".zgr"), scratch.Path(folder), type, 198, true,
                                reading),
                  2);
        // The first entry is not a slice, so there is one more than the sizes, and the slices
        // begin at index 1.
        ASSERT_EQ(reading.sliceFiles.size(), c.sizes.size() + 1);
        for (std::size_t k = 1; k < reading.sliceFiles.size(); ++k) {
            EXPECT_EQ(N(reading.sliceFiles[k]),
                      N(scratch.Path(folder + "/" + c.stem + " Slice " + std::to_string(k) + ".wav")));
            // Every slice file has one header: they differ by their frames alone.
            EXPECT_EQ(FileUtil::GetFileSize64(reading.sliceFiles[k]) - FileUtil::GetFileSize64(reading.sliceFiles[1]),
                      c.sizes[k - 1] - c.sizes[0]);
        }
    }
}

// Calls the converter linked into the test, with a REX loop that is well formed, so the missing
// library is the reason for the refusal.
TEST(SliceDriver, WithoutTheLibraryAREXLoopIsRefusedWithItsErrorText)
{
    const ScratchFolder scratch;
    scratch.Write("empty/.keep", "");
    scratch.Write("out/.keep", "");
    RunPython("import sys\n" + std::string(RexLoopMaker) + "\nmake_loop('" + scratch.Os("Loop.rex") +
              "', 1, 16, 44100, [(0, 0, 100)])\n");
    // An empty folder, so that no library is found there even where other tests have one.
    SetRexLibraryFolderForTesting(scratch.Os("empty"));
    std::u16string source = scratch.Path("Loop.rex"), display = u"Loop.rex", programs = scratch.Path("out");
    SamplerObject request{};
    request.SourcePath = source.data();
    request.DisplayName = display.data();
    request.DestProgramPath = programs.data();
    request.FileType = 228;
    request.Translate = 1;
    ConversionOptions options{};
    EXPECT_EQ(GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, nullptr, nullptr), 1);
    // Reset before the checks, so the setting is gone for later tests whatever the checks find.
    SetRexLibraryFolderForTesting("");
    // The caller gets just the result 1; the reason is found in the session log.
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find(GetREXErrorText(103)), std::string::npos);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.Os("out")))
        if (entry.is_regular_file())
            files.push_back(entry.path().filename().string());
    // Folders are passed over in the count, so an empty one made on the way would be accepted, but
    // a sample or instrument file would not.
    EXPECT_EQ(files, std::vector<std::string>{".keep"});
}

} // namespace
