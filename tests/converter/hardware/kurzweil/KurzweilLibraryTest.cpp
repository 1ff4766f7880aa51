// Kurzweil libraries through the built converter library: a python-written
// file converts, from the host's files and from a fragmented FAT16 image,
// into instruments that inflate, pass xmllint and hold the rectangles of a
// python model of the 32-plane zone table, and into sample files whose
// frames libsndfile reads back as the file's words; one program or one
// sample alone converts into just that.

#include "converter/dispatch/BulkFolderDrivers.h"
#include "converter/drivers/ConverterDialogs.h"
#include "converter/interface/SamplerObject.h"
#include "converter/dispatch/SourceEnumeration.h"

#include "tests/converter/BulkConversionSupport.h"
#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct KurzweilHanded {
    std::vector<std::string> paths;
    std::vector<int32_t> kinds;
};

int SeeKurzweilItems(const SamplerObject* items, int32_t count, void* context)
{
    auto& handed = *static_cast<KurzweilHanded*>(context);
    for (int32_t i = 0; i < count; ++i) {
        handed.paths.push_back(items[i].SourcePath ? N(items[i].SourcePath) : "");
        handed.kinds.push_back(items[i].FileType);
    }
    return 0;
}

std::string KurzweilScript(const ScratchFolder& folder, const std::string& body)
{
    return "import os, struct, subprocess, sys, zlib\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
           "/tests/converter/hardware/kurzweil')\nfrom kurzweil_library import *\nfrom fat_media import *\nF = '" +
           folder.Os() + "/'\n" + body;
}

// Writes LIB.krz, LIB.k25 and LIB.k26, and the image lib.img holding LIB.KRZ
// fragmented behind a partition sector; prints the image's root directory
// sector and the block of the program "OFFSET".
const char* const KurzweilLibraryWriter = R"py(
L, data = standard_library()
for extension in ('krz', 'k25', 'k26'):
    open(F + 'LIB.' + extension, 'wb').write(data)
vol = F + 'vol.img'
make_volume(vol)
open(F + 'GAP', 'wb').write(bytes(3000))
copy_in(vol, F + 'GAP', 'GAP.KRZ')
copy_in(vol, F + 'GAP', 'KEEP.KRZ')
delete(vol, 'GAP.KRZ')
copy_in(vol, F + 'LIB.krz', 'LIB.KRZ')
boot = wrap(vol, F + 'lib.img', 'insignia')
lay = Layout(F + 'lib.img', boot)
entry = lay.find(lay.root, 'LIB     KRZ')
chain = lay.chain(struct.unpack_from('<H', lay.data, entry + 26)[0])
assert any(b != a + 1 for a, b in zip(chain, chain[1:])), chain
offset = next(b for b in blocks(data) if kind(data, b) == PROGRAM and data[b + 10:b + 16] == b'OFFSET')
print(lay.root, offset)
)py";

// Reads the instruments named on the command line: each inflates and
// passes xmllint; prints per instrument its zones (keys, velocities, root
// key, sample file name), sorted, as the model does; then compares every
// sample file in the sample folder with the model's.
const char* const KurzweilInstrumentReader = R"py(
import numpy, soundfile
import xml.etree.ElementTree as ET
samples, patches = sys.argv[1], sys.argv[2:]
got = {}
for patch in patches:
    text = zlib.decompress(open(patch, 'rb').read()[170:])
    open(patch + '.xml', 'wb').write(text)
    lint = subprocess.run(['xmllint', '--noout', patch + '.xml'], capture_output=True, text=True)
    if lint.returncode != 0 or lint.stderr:
        print('xmllint:', lint.stderr[:400])
    zones = []
    for z in ET.fromstring(text).iter('V2_Zone'):
        p = {v.get('name'): v.get('value') for v in z.find('Parameters')}
        zones.append((int(p['lowKey']), int(p['highKey']), int(p['lowVelocity']), int(p['highVelocity']),
                      int(p['rootKey']), file_name(z.find("Sample/V[@name='file_ex2']").get('value'))))
    got[os.path.splitext(os.path.basename(patch))[0]] = sorted(zones)
want = expected_zones(data, programs)
for name in sorted(set(got) | set(want)):
    if got.get(name) != want.get(name):
        print('zones of', name, 'differ:', got.get(name), want.get(name))
files = expected_files(L)
written = sorted(f for f in os.listdir(samples) if not f.startswith('.') and os.path.isfile(os.path.join(samples, f)))
if written != sorted(files):
    print('sample files', written, 'not', sorted(files))
for name, (channels, rate, rows) in files.items():
    if name not in written:
        continue
    frames, file_rate = soundfile.read(os.path.join(samples, name), dtype='int16', always_2d=True)
    if file_rate != rate or not numpy.array_equal(frames, numpy.array(rows, dtype=numpy.int16)):
        print('frames of', name, 'differ', frames.shape, file_rate, rate)
print('checked', len(got), 'instruments')
)py";

class KurzweilLibrary : public ConverterLibraryTest {
protected:
    void SetUp() override
    {
        ConverterLibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        std::istringstream place(RunPython(KurzweilScript(scratch, KurzweilLibraryWriter)));
        place >> root >> offsetProgram;
        ASSERT_GT(root, 0);
    }

    // Converts the source into programs/<out> and samples/<out>.
    int Run(const std::string& source, const std::string& name, int32_t type, const std::string& out,
            KurzweilHanded& handed, int32_t directory = 0, int32_t location = 0, ConversionOptions options = {})
    {
        std::u16string path = U(source), display = U(name), destination = U(scratch.Os("programs/" + out)),
                       samples = U(scratch.Os("samples/" + out));
        SamplerObject request{};
        request.SourcePath = path.data();
        request.DisplayName = display.data();
        request.DestProgramPath = destination.data();
        request.DestSamplePath = samples.data();
        request.FileType = type;
        request.LocatorP = directory;
        request.LocatorL = location;
        request.Translate = 1;
        return entry(nullptr, &request, &options, nullptr, nullptr, SeeKurzweilItems, &handed);
    }

    // The reader's complaints about the conversion's instruments, with the
    // programs the model expects ("None": all of them); the samples lie in
    // a folder named after the source.
    std::string Check(const KurzweilHanded& handed, const std::string& out, const std::string& folder,
                      const std::string& programs)
    {
        std::string arguments = "'" + scratch.Os("samples/" + out + "/" + folder) + "'";
        for (std::size_t i = 0; i < handed.kinds.size(); ++i)
            if (handed.kinds[i] == 271)
                arguments += ", '" + handed.paths[i] + "'";
        return RunPython(KurzweilScript(scratch, "L, data = standard_library()\nprograms = " + programs +
                                                     "\nsys.argv = ['read', " + arguments + "]\n" +
                                                     ZoneFileNameScript + KurzweilInstrumentReader));
    }

    ScratchFolder scratch;
    int32_t root = 0, offsetProgram = 0;
};

TEST_F(KurzweilLibrary, FilesOfEveryExtensionConvertIntoTheModelsZonesAndSamples)
{
    const struct {
        const char* file;
        int32_t type;
    } cases[] = {{"LIB.krz", 212}, {"LIB.k25", 213}, {"LIB.k26", 214}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        KurzweilHanded handed;
        ASSERT_EQ(Run(scratch.Os(c.file), c.file, c.type, c.file, handed), 2);
        // Programs without a playable key (a ROM sample, no keymap) write
        // no instrument.
        EXPECT_EQ(std::count(handed.kinds.begin(), handed.kinds.end(), 271), 6);
        EXPECT_EQ(Check(handed, c.file, "LIB", "None"), "checked 6 instruments\n");
    }
}

// The listed item of the name among the items.
const CSamplerObject* Listed(const SamplerObjectList& items, std::u16string_view name)
{
    for (const auto& item : items)
        if (item->DisplayName && std::u16string_view(item->DisplayName) == name)
            return item.get();
    return nullptr;
}

std::unique_ptr<CSamplerObject> ListRequest(std::u16string_view path, int type, int32_t directory = 0,
                                            int32_t location = 0)
{
    auto request = std::make_unique<CSamplerObject>();
    request->SetPathAndName(u"", path);
    request->FileType = type;
    request->LocatorP = directory;
    request->LocatorL = location;
    return request;
}

TEST_F(KurzweilLibrary, AFragmentedFileOnAnImageConvertsAsTheHostFileDoes)
{
    // The items as the medium's listing gives them.
    SamplerObjectList files;
    EnumerateSource(files, *ListRequest(u"{" + scratch.Path("lib.img") + u"}", 0), false, false);
    const CSamplerObject* file = Listed(files, u"LIB.krz");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->LocatorP, root);
    KurzweilHanded whole;
    ASSERT_EQ(Run(N(file->SourcePath), "LIB.krz", file->FileType, "image", whole, file->LocatorP), 2);
    EXPECT_EQ(Check(whole, "image", "LIB", "None"), "checked 6 instruments\n");
    // One program alone, listed inside the file on the medium and in the
    // host's file.
    SamplerObjectList objects;
    EnumerateSource(objects, *ListRequest(file->SourcePath, file->FileType, file->LocatorP, file->LocatorL), false,
                    false);
    const CSamplerObject* program = Listed(objects, u"OFFSET");
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->FileType, 241);
    KurzweilHanded one;
    ASSERT_EQ(Run(N(program->SourcePath), "OFFSET", 241, "one", one, program->LocatorP, program->LocatorL), 2);
    EXPECT_EQ(Check(one, "one", "OFFSET", "['OFFSET']"), "checked 1 instruments\n");
    KurzweilHanded host;
    ASSERT_EQ(Run(scratch.Os("LIB.krz"), "OFFSET", 241, "host", host, 0, offsetProgram), 2);
    EXPECT_EQ(Check(host, "host", "OFFSET", "['OFFSET']"), "checked 1 instruments\n");
}

TEST_F(KurzweilLibrary, ASingleSampleBecomesTheFileOfTheAskedKindItReports)
{
    // The stereo object: both of its headers' words, interleaved, in the
    // kind of file the options ask for; a translation also makes an
    // instrument of the file.
    const std::string block = RunPython(KurzweilScript(scratch, R"(
L, data = standard_library()
print(next(b for b in blocks(data) if kind(data, b) == SAMPLE and ident(data, b) == 203))
)"));
    for (const bool aiff : {false, true})
        for (const std::string& source :
             {scratch.Os("LIB.krz"), "{" + scratch.Os("lib.img") + "}\\LIB.krz\\WIDE -L"}) {
            SCOPED_TRACE(source + (aiff ? " AIFF" : " WAV"));
            KurzweilHanded handed;
            const bool medium = source[0] == '{';
            ConversionOptions options{};
            options.words[17] = aiff ? 1 : 0;
            ASSERT_EQ(Run(source, "WIDE -L", 245, std::string(medium ? "medium" : "file") + (aiff ? "-aiff" : ""),
                          handed, medium ? root : 0, std::stoi(block), options),
                      2);
            ASSERT_EQ(handed.kinds, (std::vector<int32_t>{271, aiff ? 199 : 198}));
            EXPECT_EQ(RunPython(KurzweilScript(scratch, "import numpy, soundfile\nfile = '" + handed.paths[1] + R"('
L, data = standard_library()
channels, rate, rows = expected_files(L)['WIDE.wav']
frames, file_rate = soundfile.read(file, dtype='int16', always_2d=True)
print(os.path.basename(file), soundfile.info(file).format, file_rate,
      numpy.array_equal(frames, numpy.array(rows, dtype=numpy.int16)))
)")),
                      aiff ? "WIDE -L.aif AIFF 48000 True\n" : "WIDE -L.wav WAV 48000 True\n");
        }
}

// A volume whose root holds a file that is no Kurzweil file, the folder
// SUB with the library and the folder DEEP holding it again, and an empty
// folder, behind a partition sector.
const char* const FolderVolumeWriter = R"py(
vol = F + 'folders.vol'
make_volume(vol)
open(F + 'README.TXT', 'wb').write(b'not a Kurzweil file\n' * 40)
copy_in(vol, F + 'README.TXT', 'README.TXT')
make_folder(vol, 'SUB')
make_folder(vol, 'EMPTY')
copy_in(vol, F + 'LIB.krz', 'SUB/LIB.KRZ')
make_folder(vol, 'SUB/DEEP')
copy_in(vol, F + 'LIB.krz', 'SUB/DEEP/LIB.KRZ')
wrap(vol, F + 'folders.img', 'insignia')
)py";

// Only the instruments whose path holds the part.
KurzweilHanded Within(const KurzweilHanded& handed, const std::string& part, const std::string& notPart = "")
{
    KurzweilHanded kept;
    for (std::size_t i = 0; i < handed.paths.size(); ++i)
        if (handed.paths[i].find(part) != std::string::npos &&
            (notPart.empty() || handed.paths[i].find(notPart) == std::string::npos)) {
            kept.paths.push_back(handed.paths[i]);
            kept.kinds.push_back(handed.kinds[i]);
        }
    return kept;
}

// The volume and its folder SUB convert through the built library into
// the folder tree of the volume: under "Kurzweil CD" from the root (with the
// folder option 1 too), under the folder's name from SUB with the folder
// option 1. The file that fails to convert does not end the walk, the
// empty folder leaves no folder, and each copy of the library becomes the
// model's instruments and samples in its own folder.
TEST_F(KurzweilLibrary, WholeVolumesWriteTheTreeOfTheirFolders)
{
    RunPython(KurzweilScript(scratch, FolderVolumeWriter));
    const std::string volume = "{" + scratch.Os("folders.img") + "}";
    SamplerObjectList listed;
    EnumerateSource(listed, *ListRequest(U(volume), 0), false, false);
    const CSamplerObject* sub = Listed(listed, u"SUB");
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->FileType, 29);
    const struct {
        std::string source, name;
        int32_t type, directory, location;
        int option;
        std::string top; // the tree's top below the destinations
    } cases[] = {
        {volume, "Volume", 13, 0, 0, 0, "Kurzweil CD/SUB"},
        {volume, "Volume", 13, 0, 0, 1, "Kurzweil CD/SUB"},
        {N(sub->SourcePath), "SUB", 29, sub->LocatorP, sub->LocatorL, 1, "SUB"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.source + " option " + std::to_string(c.option));
        const std::string out = "walk" + std::to_string(i);
        ConversionOptions options{};
        options.words[2] = c.option;
        // The destinations themselves, without a folder named after the
        // request: the tree below them is the walk's own.
        options.words[14] = 1;
        KurzweilHanded handed;
        ASSERT_EQ(Run(c.source, c.name, c.type, out, handed, c.directory, c.location, options), 2);
        EXPECT_EQ(std::count(handed.kinds.begin(), handed.kinds.end(), 271), 12);
        // With option 1 each library's instruments and samples also lie in
        // a folder of the library's name. The first walk's are read back.
        const std::string top = out + "/" + c.top;
        for (const std::string& folder : {top, top + "/DEEP"}) {
            const std::string place = c.option == 1 ? folder + "/LIB" : folder;
            const KurzweilHanded copy = Within(handed, "/programs/" + place + "/", folder == top ? "/DEEP/" : "");
            EXPECT_EQ(copy.paths.size(), 6u) << place;
            const std::size_t last = place.rfind('/');
            if (i == 0)
                EXPECT_EQ(Check(copy, place.substr(0, last), place.substr(last + 1), "None"),
                          "checked 6 instruments\n")
                    << place;
        }
        EXPECT_FALSE(std::filesystem::exists(scratch.Os("programs/" + out + "/Kurzweil CD/EMPTY")));
        EXPECT_FALSE(std::filesystem::exists(scratch.Os("samples/" + out + "/Kurzweil CD/EMPTY")));
    }
}

// Two libraries in the root of a volume, each with a program PIANO on a
// sample SINE of a length of its own, converted into one folder (the
// folder option 0): the second library's program gets a numbered file
// instead of writing over the first's, and each plays its own library's
// sample.
TEST_F(KurzweilLibrary, LibrariesSharingAFolderKeepProgramsOfOneNameApart)
{
    RunPython(KurzweilScript(scratch, R"py(
def library(frames):
    L = Library()
    L.sample(200, 'SINE', frames, root=60)
    L.keymap(300, 200, 1, 2, [bytes(256)], single=True)
    L.program(1, 'PIANO', [dict(lo=0, hi=127, vel=0, maps=(300, 0))])
    return L.build()
vol = F + 'shared.vol'
make_volume(vol)
for name, frames in (('ONE', 300), ('TWO', 200)):
    open(F + name, 'wb').write(library(frames))
    copy_in(vol, F + name, name + '.KRZ')
wrap(vol, F + 'shared.img', 'insignia')
)py"));
    ConversionOptions options{};
    options.words[2] = 0;
    options.words[14] = 1;
    KurzweilHanded handed;
    ASSERT_EQ(Run("{" + scratch.Os("shared.img") + "}", "Volume", 13, "shared", handed, 0, 0, options), 2);
    const std::string programs = scratch.Os("programs/shared/Kurzweil CD/");
    EXPECT_EQ(WrittenTree(scratch.Os("programs/shared")), "Kurzweil CD/PIANO 1.vqi\nKurzweil CD/PIANO.vqi\n");
    const std::string samples = scratch.Os("samples/shared/Kurzweil CD/");
    const auto played = [&](const std::string& patch) {
        const std::string file = ZoneSampleFiles(programs + patch);
        return samples + std::filesystem::path(file.substr(0, file.find('\n'))).filename().string();
    };
    const std::string first = played("PIANO.vqi"), second = played("PIANO 1.vqi");
    ASSERT_NE(first, second);
    EXPECT_GT(std::filesystem::file_size(first), std::filesystem::file_size(second));
}

// A cancel confirmed while the first library converts ends the walk: the
// file's failure before it did not, the cancel does, and the library in
// DEEP is never read.
TEST_F(KurzweilLibrary, ACancelDuringAWholeVolumeEndsTheWalkWithOne)
{
    RunPython(KurzweilScript(scratch, FolderVolumeWriter));
    YesDialogs dialogs;
    SetConverterDialogs(&dialogs);
    const auto walk = [&](const std::string& out, int cancelAt, SamplerObjectList& written) {
        const std::u16string volume = u"{" + scratch.Path("folders.img") + u"}";
        CSamplerObject request;
        request.SetPathAndName(u"Volume", volume);
        request.FileType = 13;
        ConversionOptions options{};
        int32_t targetKind = 271;
        ProgressSeen seen;
        seen.cancelAt = cancelAt;
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        ProgressSink sink{1, entries, SeeProgressAndCancel, &seen, 256};
        TranslationCall call;
        call.request = &request;
        call.sourcePath = volume;
        call.fileType = 13;
        call.position = &request.LocatorL;
        call.programFolder = scratch.Path(out);
        call.targetKind = &targetKind;
        call.options = &options;
        call.written = &written;
        call.sink = &sink;
        const int result = ConvertKurzweilCD(call);
        FreeProgressEntries(entries, 1);
        return std::pair{result, seen.calls};
    };
    const auto patches = [](const SamplerObjectList& written) {
        return std::count_if(written.begin(), written.end(), [](const auto& item) { return item->FileType == 271; });
    };
    SamplerObjectList whole;
    const auto [wholeResult, wholeReports] = walk("whole", -1, whole);
    EXPECT_EQ(wholeResult, 2);
    EXPECT_EQ(patches(whole), 12);
    // The text file's first report, then the library's second.
    SamplerObjectList cancelled;
    const auto [result, reports] = walk("cancelled", 3, cancelled);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(reports, 3);
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(patches(cancelled), 0);
    EXPECT_GT(wholeReports, 2 * reports);
    SetConverterDialogs(nullptr);
}

} // namespace
