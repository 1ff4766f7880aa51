// Sample maps through the built converter library, as the module calls it:
// every form writes its embedded samples as libsndfile reads them equal to
// numpy's saturating conversion of the floats, finds its external samples,
// and writes an instrument that inflates and passes xmllint, each zone
// playing its own entry's file.

#include "converter/interface/SamplerObject.h"

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/readers/synthmaps/SynthMapTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// Runs generated sample maps through the library's entry function and checks what it wrote. Run
// builds the request and passes SeeMapItems as the callback, which sorts the reported items into a
// MapItems that Run returns with the result code. Each test first runs a Python script that writes
// its maps into the fixture's scratch folder, then calls Run, then checks the instrument or the
// log. The checks open the instrument paths that Run reported, so their scripts are completed only
// after it has returned.
struct MapItems {
    int result = 0;
    std::vector<std::string> instruments, samples;
};

// The context is the MapItems that Run passes as the last argument. Paths are stored as its own
// strings, so the items need not outlive the call. An item without a path still adds an empty
// string, so it shows up in the tests' counts instead of vanishing.
int SeeMapItems(const SamplerObject* items, int32_t count, void* context)
{
    auto& handed = *static_cast<MapItems*>(context);
    for (int32_t i = 0; i < count; ++i)
        (items[i].FileType == 271 ? handed.instruments : handed.samples)
            .push_back(items[i].SourcePath ? N(items[i].SourcePath) : "");
    return 0;
}

class SynthMapLibrary : public ConverterLibraryTest {
protected:
    // Makes one conversion call and gathers its outcome. The tests take a result of 2 for success;
    // the lists stay empty when the converter reports no item.
    MapItems Run(const std::string& source, FileType type, const std::string& display, const std::string& programs)
    {
        // The request holds bare pointers into these buffers, so they are named locals that live
        // until entry has returned; temporaries would leave the pointers dangling.
        std::u16string path = U(source), name = U(display), destination = U(programs);
        // The braces matter: fields not set below start as zero, null or their declared default,
        // not as whatever was on the stack.
        SamplerObject request{};
        request.SourcePath = path.data();
        request.DisplayName = name.data();
        request.DestProgramPath = destination.data();
        request.FileType = type;
        request.Translate = 1;
        ConversionOptions options{};
        MapItems handed;
        handed.result = entry(nullptr, &request, &options, nullptr, nullptr, SeeMapItems, &handed);
        return handed;
    }

    std::string Script(const std::string& body) const { return SynthMapScript(scratch, body); }

    // googletest builds a new fixture for each test, so tests do not share this folder, while the
    // scripts and Run calls within one test do.
    ScratchFolder scratch;
};

// The entries every form carries: full-scale edges, an external sample
// stored in a folder that is gone but lying beside the map (twice: one
// search, one row), planar and interleaved stereo, a name without an
// extension, a one-frame entry without a name, a second entry of an
// earlier entry's name and a block without the tag; loops and root keys
// that each sample file must carry.
const char* const LibraryEntries = R"py(
rng = np.random.default_rng(11)
edge = np.array([[1.0], [-1.0], [0.5], [-0.5], [1.5], [-1.5], [np.nan], [0.99999], [3e-5], [-3e-5]], np.float32)
def keys(low, high, root):
    return dict(low=low, high=high, root=root, lowvel=0, highvel=127)
ENTRIES = [
    dict(folder=None, name='edge.wav', data=edge, bloop=(1, 8, 60),
         p=dict(keys(0, 35, 30), frames=10, loops=1, loopstart=2, loopend=7)),
    dict(folder='C:\\nowhere-map\\', name='beside.wav', p=keys(36, 47, 40)),
    dict(folder='C:\\nowhere-map\\', name='beside.wav', p=keys(48, 50, 49)),
    dict(folder=None, name='planar.wav', data=tone(rng, 300, 2), layout=0,
         p=dict(keys(51, 59, 55), frames=300, loops=1, alt=1, loopstart=10, loopend=250)),
    dict(folder=None, name='inter', data=tone(rng, 200, 2), layout=1,
         p=dict(keys(60, 71, 66), frames=200, loopstart=20, loopend=150)),
    dict(folder=None, name='', data=tone(rng, 1, 2), one_frame_channels=2, p=dict(keys(72, 83, 77), frames=1)),
    dict(folder=None, name='planar.wav', data=tone(rng, 100, 1),
         p=dict(keys(84, 99, 90), frames=100, loops=3, loopstart=5, loopend=90)),
    dict(folder=None, name='bare.wav', data=tone(rng, 120, 1),
         p=dict(plain=True, low=100, root=70, loops=1, loopstart=12, loopend=110)),
]
# The file each entry's zone plays, by its name in the sample folder.
PLAYS = ['edge.wav', None, None, 'planar.wav', 'inter.wav', '%sEntry 6.wav', 'planar 2.wav', 'bare.wav']
)py";

TEST_F(SynthMapLibrary, EveryFormWritesItsSamplesAndInstrument)
{
    // Each form gets its own folder with a map and a beside.wav, so the zone check can tell by
    // path that a map found the external sample beside itself and not beside another form's map.
    RunPython(Script(std::string(LibraryEntries) + R"py(
for name, magic, big, version in FORMS:
    os.makedirs(FOLDER + '/' + name, exist_ok=True)
    sox_sample(FOLDER + '/' + name + '/beside.wav', 400)
    open('%s/%s/Map %s.map' % (FOLDER, name, name), 'wb').write(write_map(ENTRIES, magic, big, version))
)py"));
    // The entries are built a second time here, in another Python run. The fixed seed 11 makes
    // both runs draw the same tones, so these floats can be compared with files converted from the
    // first run's maps. The script is only collected for now; the loop appends one check call per
    // form.
    std::string script = std::string(LibraryEntries) +
                         "sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/readers/exs')\n" + R"py(
import soundfile
from exs_instruments import sample_path
def check(form, patch, samples):
    root = check_patch(patch)
    folder = os.path.dirname(patch)
    program = 'Map ' + form
    magic, big, version = [(m, b, v) for n, m, b, v in FORMS if n == form][0]
    # Every embedded entry's file holds numpy's conversion of its floats,
    # and its smpl chunk the entry's root key and loop.
    embedded = [(e, p % program if '%' in p else p) for e, p in zip(ENTRIES, PLAYS) if 'data' in e]
    if sorted(samples) != sorted(folder + '/' + p for e, p in embedded):
        print(form, 'samples', samples)
    for e, p in embedded:
        got, rate = soundfile.read(folder + '/' + p, dtype='int16', always_2d=True)
        want = pcm16(e['data'])
        if got.shape != want.shape or not (got == want).all() or rate != 44100:
            print(form, p, 'differs', got.shape, want.shape)
        if wav_loop(folder + '/' + p) != sample_loop(e, magic, big, version):
            print(form, p, 'smpl', wav_loop(folder + '/' + p), sample_loop(e, magic, big, version))
    # Each zone plays its own entry's file, the external one where it was
    # found beside the map, with the model's keys and root key.
    want, got = [], []
    for i, (e, p) in enumerate(zip(ENTRIES, PLAYS)):
        played = folder + '/' + ((p % program if '%' in p else p) if p else '../../%s/beside.wav' % form)
        z = map_zone(e, i, ENTRIES, magic, big, version, '', played).v
        want.append((z['lowKey'], z['highKey'], z['rootKey'], os.path.normpath(played)))
    for zone in root.iter('V2_Zone'):
        v = {x.get('name'): x.get('value') for x in zone.find('Parameters')}
        file = sample_path(folder, zone.find("Sample/V[@name='file_ex2']").get('value'))
        got.append((int(v['lowKey']), int(v['highKey']), int(v['rootKey']), file))
    if sorted(got) != sorted(want):
        print(form, 'zones', sorted(got), sorted(want))
    print(form, 'checked')
)py";
    // These names must match the ones in FORMS: the first script named folders and maps after
    // them, and check looks up its row by name and takes element 0, which raises an error for an
    // unknown name.
    for (const auto& form : {"le-426", "be-426", "be-355", "be-354", "le-354", "plain-le", "plain-be"}) {
        SCOPED_TRACE(form);
        const std::string name = std::string("Map ") + form;
        // A separate output folder per form keeps one form's files out of the next one's
        // comparison.
        const MapItems run = Run(scratch.Os(std::string(form) + "/" + name + ".map"), 221, name + ".map",
                                 scratch.Os(std::string("out-") + form));
        EXPECT_EQ(run.result, 2);
        // Ends the test when it fails, since instruments[0] is read below.
        ASSERT_EQ(run.instruments.size(), 1u);
        // The instrument lies in a folder named after the map, as in out-le-426/Map le-426/Map
        // le-426.vqi. check takes that same folder as the place of the written samples.
        EXPECT_EQ(run.instruments[0], scratch.Os(std::string("out-") + form + "/" + name + "/" + name + ".vqi"));
        // Builds the inside of a Python list. The comma left after the last path is valid there,
        // and so is a list with no path at all.
        std::string samples;
        for (const std::string& s : run.samples)
            samples += "'" + s + "', ";
        script += "check('" + std::string(form) + "', '" + run.instruments[0] + "', [" + samples + "])\n";
    }
    // One Python run checks all seven forms. check prints a line for each difference ahead of its
    // closing line, so comparing the whole output fails on any of them and shows the form
    // concerned.
    EXPECT_EQ(RunPython(Script(script)), "le-426 checked\nbe-426 checked\nbe-355 checked\nbe-354 checked\n"
                                         "le-354 checked\nplain-le checked\nplain-be checked\n");
}

// A map whose entries the writer all turns away fails as a conversion with
// its own log line; the converter does not call the kind unsupported.
TEST_F(SynthMapLibrary, AMapOfNoAcceptedZoneFailsWithItsOwnLine)
{
    // The map's single entry has neither a name nor embedded data, so turning it away leaves no
    // zone at all.
    RunPython(Script("open(FOLDER + '/Nameless.map', 'wb').write(write_map("
                     "[dict(folder=None, name='', p=dict(low=0, high=127, highvel=127))]))\n"));
    const MapItems run = Run(scratch.Os("Nameless.map"), 221, "Nameless.map", scratch.Os("out"));
    EXPECT_NE(run.result, 2);
    EXPECT_EQ(run.instruments, std::vector<std::string>{});
    EXPECT_EQ(run.samples, std::vector<std::string>{});
    // Joins the files of the log folder, so the test need not know what the log file is called.
    std::string log;
    for (const auto& file : std::filesystem::directory_iterator(HostFolder() + "/VConvert Logs"))
        log += ReadBytes(file.path().string());
    EXPECT_NE(log.find("Nameless.map: no zone accepted; no instrument written"), std::string::npos);
    EXPECT_EQ(log.find("FileType 221 is not supported"), std::string::npos);
}

// A map of more rows than a table of 3000 holds (3001 external samples
// found nowhere, then an embedded one): the last zone plays the sample
// written for its own entry.
TEST_F(SynthMapLibrary, SampleTablesGrowWithTheMap)
{
    // The external entries sit on key 0 and the embedded one starts at key 1, which lets the last
    // check pick its zone by low key. It is entry 3002, beyond the rows of a 3000-row table.
    const std::string entries = R"py(
ENTRIES = [dict(folder='C:\\nonexistent-map-many\\', name='m%d.wav' % k, p=dict(low=0, high=0, root=60, highvel=127))
           for k in range(3001)]
ENTRIES.append(dict(folder=None, name='last.wav', data=tone(np.random.default_rng(5), 64, 1),
                    p=dict(low=1, high=127, root=60, highvel=127, frames=64)))
)py";
    RunPython(Script(entries + "open(FOLDER + '/Many.map', 'wb').write(write_map(ENTRIES))\n"));
    const MapItems run = Run(scratch.Os("Many.map"), 221, "Many.map", scratch.Os("out"));
    EXPECT_EQ(run.result, 2);
    ASSERT_EQ(run.instruments.size(), 1u);
    // Samples that were not found are not reported, so the embedded one is alone in the list.
    EXPECT_EQ(run.samples, std::vector<std::string>{scratch.Os("out/Many/last.wav")});
    // Prints the sample path of each zone with low key 1. Exactly one line is expected, so a zone
    // playing another entry's file fails, and so does a second zone with that key.
    EXPECT_EQ(RunPython(Script("sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/readers/exs')\n"
                               "from exs_instruments import sample_path\n"
                               "root = check_patch('" + run.instruments[0] + "')\n" + R"py(
for zone in root.iter('V2_Zone'):
    v = {x.get('name'): x.get('value') for x in zone.find('Parameters')}
    if v['lowKey'] == '1':
        print(sample_path(os.path.dirname(')py" + run.instruments[0] + R"py('),
                          zone.find("Sample/V[@name='file_ex2']").get('value')))
)py")),
              scratch.Os("out/Many/last.wav") + "\n");
}

} // namespace
