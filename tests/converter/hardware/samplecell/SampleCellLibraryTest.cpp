// SampleCell instruments and banks through the built converter library:
// python-written banks and instruments with sox-made samples convert, as
// files on disk and from an HFS image (where one sample has the Finder type
// of a Sound Designer II file), into one program per MIDI channel
// whose zones equal a python model of the zone table's cutting and of the
// value table, and into sample files whose frames libsndfile reads back as
// sox made them; every patch inflates and passes xmllint. Samples whose
// AIFF markers loop give looping zones where their settings loop.

#include "converter/drivers/ConverterDialogs.h"
#include "converter/interface/SamplerObject.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/drivers/Translation.h"
#include "converter/dispatch/Dispatch.h"

#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Handed {
    std::vector<std::string> paths;
    std::vector<int32_t> kinds;
    // The instrument files (one program) and multi-program files written.
    std::vector<std::string> Patches() const
    {
        std::vector<std::string> patches;
        for (const std::string& path : paths)
            if (path.ends_with(".vqi") || path.ends_with(".vqb"))
                patches.push_back(path);
        return patches;
    }
};

int SeeItems(const SamplerObject* items, int32_t count, void* context)
{
    auto& handed = *static_cast<Handed*>(context);
    for (int32_t i = 0; i < count; ++i) {
        handed.paths.push_back(items[i].SourcePath ? N(items[i].SourcePath) : "");
        handed.kinds.push_back(items[i].FileType);
    }
    return 0;
}

std::string BankScript(const ScratchFolder& folder, const std::string& body)
{
    return "import os, struct, subprocess, sys, zlib\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
           "/tests/converter/hardware/samplecell')\nimport samplecell_banks as B\nF = '" +
           folder.Os() + "/'\n" + body;
}

// Reads the patches named on the command line against the model of the
// placements given as PLACED: each inflates and passes xmllint; its
// programs' zones equal the model's (with TUNED, also in root key, pan,
// tune and volume: zones whose tuning exceeds an octave carry it elsewhere),
// and the sample files hold the frames sox made.
const char* const PatchReader = R"py(
import numpy, soundfile
import xml.etree.ElementTree as ET
samples, patches = sys.argv[1], sys.argv[2:]
B.BANKS['checked'] = PLACED
want = B.expected_programs('checked')
programs = []
for patch in patches:
    text = zlib.decompress(open(patch, 'rb').read()[170:])
    open(patch + '.xml', 'wb').write(text)
    lint = subprocess.run(['xmllint', '--noout', patch + '.xml'], capture_output=True, text=True)
    if lint.returncode != 0 or lint.stderr:
        print('xmllint:', lint.stderr[:400])
    for program in ET.fromstring(text).iter('V2_Program'):
        zones = []
        for z in program.iter('V2_Zone'):
            p = {v.get('name'): v.get('value') for v in z.find('Parameters')}
            name = os.path.splitext(file_name(z.find("Sample/V[@name='file_ex2']").get('value')))[0]
            zone = ((int(p['lowKey']), int(p['highKey'])), (int(p['lowVelocity']), int(p['highVelocity'])), name)
            if TUNED:
                zone += (int(p['rootKey']), round(float(p['zonePan']), 4), round(float(p['zoneTune']), 4),
                         round(float(p['zoneVolume']), 4))
            zones.append(zone)
        programs.append(sorted(zones))
# The patch's velocities start at 1.
# The patch's velocities start at 1; pan is a fraction of 127, tune a
# frequency ratio and volume an amplitude doubling every 6 dB, from -36 dB.
def patch_zone(z):
    zone = (z['keys'], (max(z['velocities'][0], 1), z['velocities'][1]), z['sample'])
    if TUNED:
        zone += (z['root'], round(z['pan'] / 127, 4), round(2 ** ((100 * z['coarse'] + z['fine']) / 1200), 4),
                 round(2 ** (max(z['volume'], -36) / 6), 4))
    return zone
model = [sorted(patch_zone(z) for z in zones) for _, zones in sorted(want.items())]
if programs != model:
    print('programs differ:', programs, 'not', model)
used = {z['sample'] for zones in want.values() for z in zones}
for name, (channels, rate, frames, _) in B.SAMPLES.items():
    stem = os.path.splitext(name)[0] if name.endswith('.aif') else name
    if stem not in used:
        continue
    written = os.path.join(samples, stem + '.wav')
    if not os.path.exists(written):
        print('no sample file', written)
        continue
    got, got_rate = soundfile.read(written, dtype='int16', always_2d=True)
    made, made_rate = B.sample_frames(F + 'plain', name)
    if got_rate != made_rate or len(made) != frames or made.shape[1] != channels or not numpy.array_equal(got, made):
        print('frames of', name, 'differ', got.shape, made.shape)
print('checked', len(programs), 'programs')
)py";

class SampleCellLibrary : public ConverterLibraryTest {
protected:
    void SetUp() override
    {
        ConverterLibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        RunPython(BankScript(scratch, "B.write_plain(F + 'plain')\nB.write_image(F, F + 'plain', F + 'cells.img')\n"));
        // A SampleCell I instrument beside the samples its sections name.
        std::filesystem::create_directories(scratch.Os("sc1"));
        RunCommand("/usr/bin/python3 " VANTREL_SOURCE_DIR "/tests/converter/hardware/samplecell/samplecell_files.py '" +
                   scratch.Os("sc1") + "'");
        std::filesystem::copy_file(scratch.Os("sc1/mono.sc1"), scratch.Os("plain/Old"));
    }

    int Run(const std::string& source, const std::string& name, const std::string& out, Handed& handed,
            int32_t location = 0)
    {
        std::u16string path = U(source), display = U(name), destination = U(scratch.Os("programs/" + out)),
                       samples = U(scratch.Os("samples/" + out));
        SamplerObject request{};
        request.SourcePath = path.data();
        request.DisplayName = display.data();
        request.DestProgramPath = destination.data();
        request.DestSamplePath = samples.data();
        request.FileType = 227;
        request.LocatorL = location;
        request.Translate = 1;
        ConversionOptions options{};
        return entry(nullptr, &request, &options, nullptr, nullptr, SeeItems, &handed);
    }

    // The samples lie in a folder named after the source.
    std::string Check(const Handed& handed, const std::string& out, const std::string& name, const std::string& placed,
                      bool tuned = true)
    {
        std::string arguments = "'" + scratch.Os("samples/" + out + "/" + name) + "'";
        for (const std::string& patch : handed.Patches())
            arguments += ", '" + patch + "'";
        return RunPython(
            BankScript(scratch, "PLACED = " + placed + "\nTUNED = " + (tuned ? "True" : "False") + "\nsys.argv = ['read', " + arguments + "]\n" + ZoneFileNameScript + PatchReader));
    }

    ScratchFolder scratch;
};

struct SourceCase {
    const char* name;
    const char* placed; // the model's placements
    int programs;       // 0: the conversion fails
};
const SourceCase Sources[] = {
    {"Bank", "B.BANKS['Bank']", 2},
    {"Omni", "B.BANKS['Omni']", 16},
    {"Keys", "[('Keys', 1, 21)]", 1},
    {"Pad", "[('Pad', 1, 21)]", 1},
    // A bank naming an instrument that is not there converts nothing.
    {"Broken", "", 0},
};

TEST_F(SampleCellLibrary, ASampleCellIInstrumentConvertsInItsSampleCellIIForm)
{
    Handed handed;
    ASSERT_EQ(Run(scratch.Os("plain/Old"), "Old", "old", handed), 2);
    ASSERT_EQ(handed.Patches().size(), 1u);
    // The form the conversion makes is the one the SampleCell file tests
    // check; its general parameters tune by far more than an octave.
    EXPECT_EQ(Check(handed, "old", "Old", "(B.FORMS.update(Old=open(F + 'sc1/mono.sc2', 'rb').read()), [('Old', 1, 21)])[1]",
                    false),
              "checked 1 programs\n");
}

TEST_F(SampleCellLibrary, FilesOnDiskConvertIntoTheModelsProgramsAndSamples)
{
    for (const SourceCase& c : Sources) {
        SCOPED_TRACE(c.name);
        Handed handed;
        const int result = Run(scratch.Os(std::string("plain/") + c.name), c.name, std::string("disk-") + c.name, handed);
        if (c.programs == 0) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(handed.Patches().empty());
            continue;
        }
        ASSERT_EQ(result, 2);
        ASSERT_EQ(handed.Patches().size(), 1u);
        EXPECT_TRUE(handed.Patches()[0].ends_with(c.programs > 1 ? ".vqb" : ".vqi"));
        EXPECT_EQ(Check(handed, std::string("disk-") + c.name, c.name, c.placed),
                  "checked " + std::to_string(c.programs) + " programs\n");
    }
}

// Both samples of the keys loop in their AIFF markers: the zones of the
// sample settings that loop play the loop, with its first frame at the
// start marker and its length as the written file gives it; the zones of
// the setting that does not loop, and those of a layer that turns the
// loop off, have none.
TEST_F(SampleCellLibrary, ZonesOfLoopedSettingsPlayTheirSamplesLoops)
{
    RunPython(BankScript(scratch, R"py(
tone = lambda n, step: [(i * step) % 2000 - 1000 for i in range(n)]
open(F + 'plain/Piano C3.aif', 'wb').write(B.looped_aiff(tone(3000, 37), 44100, 500, 2500))
open(F + 'plain/Piano G3.aif', 'wb').write(B.looped_aiff(tone(1900, 41), 22050, 100, 1500))
)py"));
    Handed handed;
    ASSERT_EQ(Run(scratch.Os("plain/Keys"), "Keys", "looped", handed), 2);
    ASSERT_EQ(handed.Patches().size(), 1u);
    EXPECT_EQ(RunPython(BankScript(scratch, "samples, patch = '" + scratch.Os("samples/looped/Keys") + "', '" +
                                                handed.Patches()[0] + "'\n" + ZoneFileNameScript + R"py(
import xml.etree.ElementTree as ET
def written_loop(name):
    """The first loop of the written file's smpl chunk: start and frame count."""
    data = open(os.path.join(samples, name + '.wav'), 'rb').read()
    at = data.index(b'smpl')
    start, end = struct.unpack_from('<2I', data, at + 8 + 44)
    return start, end - start + 1
got = []
for z in ET.fromstring(zlib.decompress(open(patch, 'rb').read()[170:])).iter('V2_Zone'):
    p = {v.get('name'): v.get('value') for v in z.find('Parameters')}
    loop = {v.get('name'): v.get('value') for l in z.iter('Loop') for v in l.iter('V')}
    got.append((int(p['lowKey']), int(p['highKey']), max(int(p['lowVelocity']), 1),
                os.path.splitext(file_name(z.find("Sample/V[@name='file_ex2']").get('value')))[0],
                loop.get('loopStart'), loop.get('loopLength'), loop.get('mode')))
B.BANKS['checked'] = [('Keys', 1, 21)]
markers = {'Piano C3': 500, 'Piano G3': 100}
want = []
for z in B.expected_programs('checked')[1]:
    loop = (None, None, None)
    if z['loopOn'] and not z['noLoop']:
        loop = (str(markers[z['sample']]), str(written_loop(z['sample'])[1]), 'until_end')
    want.append(z['keys'] + (max(z['velocities'][0], 1), z['sample']) + loop)
looping = sum(1 for w in want if w[4] is not None)
print('looping zones', looping, 'of', len(want))
if sorted(got) != sorted(want):
    print('zones differ:', sorted(got), 'not', sorted(want))
)py")),
              "looping zones 3 of 6\n");
}

TEST_F(SampleCellLibrary, FilesOnAnHfsImageConvertAsTheFilesOnDiskDo)
{
    auto request = std::make_unique<CSamplerObject>();
    request->SetPathAndName(u"", u"{" + scratch.Path("cells.img") + u"}");
    SamplerObjectList items;
    EnumerateSource(items, *request, false, false);
    for (const SourceCase& c : Sources) {
        SCOPED_TRACE(c.name);
        const CSamplerObject* item = nullptr;
        for (const auto& listed : items)
            if (listed->DisplayName && N(listed->DisplayName) == c.name)
                item = listed.get();
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->FileType, 227);
        Handed handed;
        const int result = Run(N(item->SourcePath), c.name, std::string("hfs-") + c.name, handed, item->LocatorL);
        if (c.programs == 0) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(handed.Patches().empty());
            continue;
        }
        ASSERT_EQ(result, 2);
        EXPECT_EQ(Check(handed, std::string("hfs-") + c.name, c.name, c.placed),
                  "checked " + std::to_string(c.programs) + " programs\n");
    }
}

// The image again with folders: Sets holds the bank and the folder Deep
// with the keys, ".." holds the pad, Empty holds nothing. Every sample and
// every instrument the banks name stays in the root, where their file
// lists place them.
const char* const NestedImageWriter = R"py(
import shutil
shutil.copy(F + 'cells.img', F + 'nest.img')
env = dict(os.environ, HOME=F)
run = lambda *c: subprocess.run(c, env=env, check=True, capture_output=True)
run('hmount', F + 'nest.img')
run('hmkdir', ':Sets', ':Sets:Deep', ':..', ':Empty')
for name, place in (('Bank', ':Sets:'), ('Keys', ':Sets:Deep:'), ('Pad', ':..:')):
    run('hcopy', '-r', F + 'hfs-files/' + name, place + name)
    run('hattrib', '-t', B.INSTRUMENTS[name][0] if name in B.INSTRUMENTS else 'MixD', '-c', 'SCel', place + name)
run('humount')
)py";

// The volume and its folder Sets convert through the built library into
// the folder tree of the volume: under "Mac HFS CD" from the root, with
// the folder option 0 and 1, under the folder's name from Sets with the
// folder option 1. The bank naming a missing instrument does not end the
// walk, the folder ".." writes into a folder inside the destination, the
// empty folder leaves none, and every patch holds the model's programs and
// samples.
TEST_F(SampleCellLibrary, WholeVolumesWriteTheTreeOfTheirFolders)
{
    RunPython(BankScript(scratch, NestedImageWriter));
    const std::string volume = "{" + scratch.Os("nest.img") + "}";
    SamplerObjectList listed;
    auto root = std::make_unique<CSamplerObject>();
    root->SetPathAndName(u"", U(volume));
    EnumerateSource(listed, *root, false, false);
    const CSamplerObject* sets = nullptr;
    for (const auto& item : listed)
        if (item->DisplayName && N(item->DisplayName) == "Sets")
            sets = item.get();
    ASSERT_NE(sets, nullptr);
    ASSERT_EQ(sets->FileType, 29);
    const auto convert = [&](const std::string& source, const std::string& name, int32_t type, const CSamplerObject* item,
                             int option, const std::string& out, Handed& handed) {
        std::u16string path = U(source), display = U(name), programs = U(scratch.Os("programs/" + out)),
                       samples = U(scratch.Os("samples/" + out));
        SamplerObject request{};
        request.SourcePath = path.data();
        request.DisplayName = display.data();
        request.DestProgramPath = programs.data();
        request.DestSamplePath = samples.data();
        request.FileType = type;
        if (item) {
            request.LocatorP = item->LocatorP;
            request.LocatorL = item->LocatorL;
            request.LocatorS = item->LocatorS;
        }
        request.Translate = 1;
        ConversionOptions options{};
        options.words[2] = option;
        // The destinations themselves, without a folder named after the
        // request: the tree below them is the walk's own.
        options.words[14] = 1;
        return entry(nullptr, &request, &options, nullptr, nullptr, SeeItems, &handed);
    };
    const struct {
        std::string source, name;
        int32_t type;
        const CSamplerObject* item;
        int option;
        std::vector<std::string> patches;
    } cases[] = {
        {volume, "Cells", 15, nullptr, 0,
         {"Mac HFS CD/Bank.vqb", "Mac HFS CD/Keys.vqi", "Mac HFS CD/Omni.vqb", "Mac HFS CD/Pad.vqi",
          "Mac HFS CD/Sets/Bank.vqb", "Mac HFS CD/Sets/Deep/Keys.vqi", "Mac HFS CD/_/Pad.vqi"}},
        {volume, "Cells", 15, nullptr, 1,
         {"Mac HFS CD/Bank/Bank.vqb", "Mac HFS CD/Keys/Keys.vqi", "Mac HFS CD/Omni/Omni.vqb", "Mac HFS CD/Pad/Pad.vqi",
          "Mac HFS CD/Sets/Bank/Bank.vqb", "Mac HFS CD/Sets/Deep/Keys/Keys.vqi", "Mac HFS CD/_/Pad/Pad.vqi"}},
        {N(sets->SourcePath), "Sets", 29, sets, 1, {"Sets/Bank/Bank.vqb", "Sets/Deep/Keys/Keys.vqi"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.source + " option " + std::to_string(c.option));
        const std::string out = "walk" + std::to_string(i);
        Handed handed;
        ASSERT_EQ(convert(c.source, c.name, c.type, c.item, c.option, out, handed), 2);
        const std::string programs = scratch.Os("programs/" + out) + "/";
        std::vector<std::string> patches;
        for (const std::string& patch : handed.Patches())
            patches.push_back(patch.starts_with(programs) ? patch.substr(programs.size()) : patch);
        std::sort(patches.begin(), patches.end());
        EXPECT_EQ(patches, c.patches);
        EXPECT_FALSE(std::filesystem::exists(scratch.Os("programs/" + out + "/Mac HFS CD/Empty")));
        EXPECT_FALSE(std::filesystem::exists(scratch.Os("samples/" + out + "/Mac HFS CD/Empty")));
        // The first walk of option 1: each patch and the samples beside it
        // in a folder of its name.
        if (i != 1)
            continue;
        for (const std::string& patch : handed.Patches()) {
            const std::filesystem::path place(patch);
            const std::string name = place.stem().string();
            const std::string folder = place.parent_path().parent_path().string().substr(programs.size());
            const SourceCase* source = nullptr;
            for (const SourceCase& known : Sources)
                if (name == known.name)
                    source = &known;
            ASSERT_NE(source, nullptr) << patch;
            Handed one;
            one.paths.push_back(patch);
            one.kinds.push_back(271);
            EXPECT_EQ(Check(one, out + "/" + folder, name, source->placed),
                      "checked " + std::to_string(source->programs) + " programs\n")
                << patch;
        }
    }
}

// A folder holding two instruments whose names make one file name ("Ke/ys"
// holding Keys, "Ke_ys" holding Pad), converted into one folder (the folder
// option 0): the second gets a numbered patch instead of writing over the
// first's, and each holds its own instrument's programs.
TEST_F(SampleCellLibrary, InstrumentsWhoseNamesMakeOneFileKeepAPatchEach)
{
    RunPython(BankScript(scratch, R"py(
import shutil
shutil.copy(F + 'cells.img', F + 'same.img')
env = dict(os.environ, HOME=F)
run = lambda *c: subprocess.run(c, env=env, check=True, capture_output=True)
run('hmount', F + 'same.img')
run('hmkdir', ':Two')
for name, place in (('Keys', ':Two:Ke/ys'), ('Pad', ':Two:Ke_ys')):
    run('hcopy', '-r', F + 'hfs-files/' + name, place)
    run('hattrib', '-t', B.INSTRUMENTS[name][0], '-c', 'SCel', place)
run('humount')
)py"));
    std::u16string path = U("{" + scratch.Os("same.img") + "}"), display = u"Cells",
                   programs = U(scratch.Os("programs/same")), samples = U(scratch.Os("samples/same"));
    SamplerObject request{};
    request.SourcePath = path.data();
    request.DisplayName = display.data();
    request.DestProgramPath = programs.data();
    request.DestSamplePath = samples.data();
    request.FileType = 15;
    request.Translate = 1;
    ConversionOptions options{};
    options.words[14] = 1;
    Handed handed;
    ASSERT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, SeeItems, &handed), 2);
    const std::string folder = scratch.Os("programs/same/Mac HFS CD/Two/");
    std::vector<std::string> patches;
    for (const std::string& patch : handed.Patches())
        if (patch.starts_with(folder))
            patches.push_back(patch.substr(folder.size()));
    std::sort(patches.begin(), patches.end());
    EXPECT_EQ(patches, (std::vector<std::string>{"Ke_ys 1.vqi", "Ke_ys.vqi"}));
    const Handed keys{{folder + "Ke_ys.vqi"}, {271}}, pad{{folder + "Ke_ys 1.vqi"}, {271}};
    EXPECT_EQ(Check(keys, "same/Mac HFS CD", "Two", "[('Keys', 1, 21)]"), "checked 1 programs\n");
    EXPECT_EQ(Check(pad, "same/Mac HFS CD", "Two", "[('Pad', 1, 21)]"), "checked 1 programs\n");
}

// A cancel confirmed at a report of the walk over the volume with folders
// (the first report is the request's own) asks once, ends the walk and
// fails the request: at the first reports, in the middle and at the last
// ones (the walk reports too often to try every report in time).
TEST_F(SampleCellLibrary, ACancelAtAReportEndsAWholeVolumeWalk)
{
    RunPython(BankScript(scratch, NestedImageWriter));
    CSamplerObject request;
    request.SetPathAndName(u"Volume", FromOsPath("{" + scratch.Os("nest.img") + "}"));
    const std::u16string out = FromOsPath(scratch.Os("cancelled"));
    request.DestProgramPath = DuplicateString(out.c_str());
    request.FileType = 15;
    request.Translate = 1;
    ConversionOptions options{};
    YesDialogs dialogs;
    SetConverterDialogs(&dialogs);
    const auto run = [&](int cancelAt, ProgressSeen& seen) {
        dialogs.asked = 0;
        seen.cancelAt = cancelAt;
        ProgressSink cancelling{};
        return DispatchTranslation(nullptr, request, &options, nullptr, SeeProgressAndCancel, nullptr, cancelling,
                                   &seen);
    };
    ProgressSeen whole;
    ASSERT_EQ(run(0, whole), 2);
    ASSERT_GT(whole.calls, 5);
    for (int cancelAt : {2, 3, whole.calls / 2, whole.calls - 1, whole.calls}) {
        ProgressSeen seen;
        const int result = run(cancelAt, seen);
        SCOPED_TRACE(cancelAt);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(dialogs.asked, 1);
        EXPECT_EQ(seen.calls, cancelAt);
    }
    SetConverterDialogs(nullptr);
}

} // namespace
