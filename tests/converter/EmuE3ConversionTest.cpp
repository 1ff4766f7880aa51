/*
 * Checks the conversion of E3 banks from raw bytes up to finished instrument files, against a
 * model computed in Python rather than by the converter. The scripts write the banks to a scratch
 * folder and print or keep the expected zones. On the C++ side sample extraction comes first,
 * because it fills the file table that preset translation uses to tie a zone to its sample file;
 * the bank layout is the other input. A recorder in place of a real target turns zones into
 * comparable text. Further tests run the whole driver on files and a disk image, cancel it, and
 * feed it tables that point outside the bank.
 */
#include "converter/hardware/emu/EmuE3Driver.h"
#include "converter/hardware/emu/EmuE3Mapping.h"
#include "converter/hardware/emu/EmuE3Samples.h"

#include "converter/sources/CSamplerObject.h"
#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/FileUtil.h"
#include "converter/dispatch/Session.h"
#include "converter/files/SessionLog.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/sources/SourceDetection.h"

#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

namespace {

// Put in front of each script so that it can import the bank builders from the test support
// folder. The scripts that follow also use a variable named folder, which is not set here: a test
// has to place its assignment, with a trailing slash, between this text and a script that opens
// files, or the script stops on an undefined name.
const std::string Prelude = "import sys, struct\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                            "from emu_media import *\n";

// Banks of the three kinds, eight presets each: key-map runs with velocity
// mode 1 (split 64), the swapped mode with split 54, mode 6, a link to slot
// 0, a link to itself, two entries of modes 2 and 0, and two presets that
// link each other. Kinds 2 and 3 play a sample of a 9-bit number. Prints
// the model's zones per preset.
const char* const Banks = R"(
def bank_of(k):
    names = {0: 'S0', 1: 'S1', 2: 'S2'}
    if k > 1:
        names[300] = 'S300'
    samples = [None] * (301 if k > 1 else 3)
    for n, name in names.items():
        samples[n] = e3_sample(name, [n + i for i in range(100)], loop=(n == 1), loop_frames=(5, 90))
    high = 300 if k > 1 else 2
    vA = e3_voice(0, k, extra={0: 39, 41: 0xC0, 44: 0, 12: 255, 28: 0xF6, 29: 5})
    vB = e3_voice(1, k, extra={0: 40, 41: 10, 44: 127, 12: 100, 13: 5, 14: 30, 45: (3 << 3) if k == 3 else 0})
    vC = e3_voice(high, k, extra={0: 30, 44: 64, 12: 212})
    vD = e3_voice(2, k, extra={12: 0, 45: (6 << 3) if k == 3 else 0})
    runs = [0] * 11 + [255, 255, 0] + [255] * 74
    presets = [
        e3_preset('Runs', [(vA, vB)], k, keymap=runs, modes=[1]),
        e3_preset('Swap', [(vC, vD)], k, modes=[1 | 8], extra={50: 0xF6}),
        e3_preset('Mode6', [(vA, vC)], k, modes=[6], extra={45: 10, 46: 50, 47: 60, 48: 127}),
        e3_preset('Link', [], k, extra={49: 1}),
        e3_preset('Self', [(vA, None)], k, extra={49: 5}),
        e3_preset('Two', [(vD, None), (None, vB)], k, keymap=[0] * 44 + [1] * 44, modes=[2, 0]),
        e3_preset('CycA', [(vA, None)], k, extra={49: 8}),
        e3_preset('CycB', [(vB, None)], k, extra={49: 7}),
    ]
    bank, tables = e3_bank(k, presets, samples)
    model = [e3_model_zones(k, p, names) for p in presets]
    model[3] = model[0]
    model[4] = []
    model[6] = model[7] = []
    return bank, tables, model

def line(z):
    return '%d %d %d %d %s %d %d %d %s %d %d' % (z[:8] + ('-' if z[8] is None else str(z[8]),) + z[9:])

results = {}
for k, ext in ((1, 'e3b'), (2, 'e3x'), (3, 'esi')):
    bank, tables, model = bank_of(k)
    results[k] = (bank, tables, model)
    open(folder + 'bank%d.%s' % (k, ext), 'wb').write(b'Bank %d' % k + bytes(512 - 6) + bank)
    for p, zones in enumerate(model):
        print('P%d %d' % (k, p))
        for z in zones:
            print(line(z))
)";

// A target that writes no instrument and keeps what the translator hands to AddSample. The other
// overrides answer 2, the success code, or do nothing, so a translation runs to its end without
// touching the disk. Use a fresh recorder for each preset, since nothing here clears the collected
// zones.
class E3Recorder : public CSampler {
public:
    void SetSourceObject(const SamplerObject*) override {}
    int AddProgram(std::u16string_view, std::u16string_view, bool, TextList&) override { return 2; }
    // Prints eleven fields in the order of the script's line function, so both sides can be
    // compared as plain text; a change to one format needs the same change in the other. With the
    // filter off, the cutoff becomes "-" and the poles and type the fixed values 2 and 0, so that
    // whatever an unused filter holds cannot cause a difference.
    int AddSample(CVantrelStruct& zone) override
    {
        const CWAVFileInfo& s = zone.sample;
        std::ostringstream out;
        out << s.lowKey << ' ' << s.highKey << ' ' << s.lowVelocity << ' ' << s.highVelocity << ' ' << N(s.name) << ' '
            << s.rootKey << ' ' << s.fineTune << ' ' << zone.zonePan << ' '
            << (zone.filterOn ? std::to_string(zone.filterCutoff) : "-") << ' ' << (zone.filterOn ? zone.filterPoles : 2)
            << ' ' << (zone.filterOn ? zone.filterType : 0) << '\n';
        text += out.str();
        zones.push_back(out.str());
        // These two are overwritten by each zone, so after a translation they describe the zone
        // added last.
        lastVelocityToVolume = zone.velocityToVolume;
        lastModulations = zone.UsedModulations();
        // The path is kept beside the zone because the loop test reopens that very file and
        // compares its loop with the zone's.
        if (s.loopCount > 0)
            loops.push_back({zone.samplePath, s});
        return 2;
    }
    int WriteFile(std::u16string_view, std::u16string_view, TextList&) override { return 2; }
    int SetFileTable(const FileTable&) override { return 2; }
    int AddFileEntry(std::u16string_view, std::u16string_view, std::u16string_view) override { return 2; }
    int GetFileEntryCount() const override { return 0; }
    void SetUseSampleIndex(const uint8_t*) override {}
    uint8_t UsesSampleIndex() const override { return 0; }
    void SetOutputOption(const int*) override {}

    // The same lines twice: joined for comparing a whole preset with the model, and apart in zones
    // for counting them or reading single fields.
    std::string text;
    std::vector<std::string> zones;
    int lastVelocityToVolume = 0;
    int lastModulations = 0;
    // The looping zones: each one's sample file and points.
    std::vector<std::pair<std::u16string, CWAVFileInfo>> loops;
};

// Compares the zones of 24 presets, eight in each of three banks, with the model in a single
// string. As an example of the key runs, the map of preset 0 holds 0 for keys 0 to 10, 255 for 11
// and 12, 0 for 13 and 255 after that. The preset has one entry, so 255 names none, and the runs
// are MIDI keys 21 to 31 and the single key 34, key 0 of the map being MIDI key 21.
TEST(EmuE3Conversion, PresetsPlayTheZonesOfAModelOfTheirKeyMapsVelocitiesAndVoices)
{
    const ScratchFolder folder;
    const std::string model = RunPython(Prelude + "folder = '" + folder.Os() + "/'\n" + Banks);
    std::string got;
    for (const auto& [kind, file] : {std::pair{1, "bank1.e3b"}, std::pair{2, "bank2.e3x"}, std::pair{3, "bank3.esi"}}) {
        const ByteBuffer image = BufferOf(ReadBytes(folder.Os(file)));
        FileTable table;
        std::u16string baseName;
        // Each bank gets a folder of its own, made before the extraction: the three banks hold
        // samples of the same names, and their files are not to mix.
        FileUtil::CreateFolder(folder.Path("s" + std::to_string(kind)));
        ASSERT_EQ(ExtractEmuE3Samples(image, folder.Path("s" + std::to_string(kind)), table, 198, baseName), 2);
        const E3BankLayout layout = MakeE3BankLayout(image);
        ASSERT_EQ(layout.kind, kind);
        for (int32_t preset = 0; preset < 8; ++preset) {
            // The script prints this heading for a preset without zones too, so it is added before
            // translating; a self-linked preset then leaves a bare heading on both sides.
            got += "P" + std::to_string(kind) + " " + std::to_string(preset) + "\n";
            E3Recorder recorder;
            const bool produced = TranslateEmuE3Preset(image, layout, table, recorder, preset);
            // The translator's return value has to agree with what reached the recorder: true
            // exactly when at least one zone was added.
            EXPECT_EQ(produced, !recorder.zones.empty()) << kind << " " << preset;
            got += recorder.text;
            // Preset 2 pairs voice A with voice C. The second voice of a pair is added first, as
            // the order of the expected zones in the velocity test shows, so the values left in
            // the recorder are those of voice A.
            if (preset == 2) {
                // Voice A: velocity-to-volume -10 and one modulation row.
                EXPECT_EQ(recorder.lastVelocityToVolume, -10);
                EXPECT_EQ(recorder.lastModulations, 1);
            }
        }
    }
    EXPECT_EQ(got, model);
}

// A looping zone names its loop as its sample file does, in WAV (the last
// frame) and in AIFF (the frame after it) alike: the bank's loop end, like
// its sample end, counts the frame after the loop.
TEST(EmuE3Conversion, ALoopingZoneEndsItsLoopWhereItsSampleFileDoes)
{
    const ScratchFolder folder;
    RunPython(Prelude + "folder = '" + folder.Os() + "/'\n" + Banks);
    const ByteBuffer image = BufferOf(ReadBytes(folder.Os("bank3.esi")));
    const E3BankLayout layout = MakeE3BankLayout(image);
    for (const FileType type : {198, 199}) {
        SCOPED_TRACE(type);
        const std::u16string sub = folder.Path(type == 198 ? "wav" : "aif");
        FileUtil::CreateFolder(sub);
        FileTable table;
        std::u16string baseName;
        ASSERT_EQ(ExtractEmuE3Samples(image, sub, table, type, baseName), 2);
        E3Recorder recorder;
        TranslateEmuE3Preset(image, layout, table, recorder, 0);
        // Without this check the loop below would pass on an empty list and prove nothing.
        ASSERT_FALSE(recorder.loops.empty());
        for (const auto& [path, zone] : recorder.loops) {
            CWAVFileInfo file;
            GetWAVInfoFromFile(path, file, DetectFileType(path));
            ASSERT_EQ(file.loopCount, 1);
            EXPECT_EQ(zone.loopStart, 5);
            EXPECT_EQ(zone.loopStart, file.loopStart);
            EXPECT_EQ(zone.loopEnd, file.loopEnd);
            // The script gives the sample the loop frames (5, 90), which covers frames 5 to 89. A
            // WAV loop names its last frame, 89, while the AIFF end marker stands behind it, at
            // 90; the start is 5 in both.
            EXPECT_EQ(zone.loopEnd, type == 198 ? 89 : 90);
        }
    }
}

// A split byte reaches -64..191 and a pair of range bytes 0..255: each slot
// plays the part of its range inside 0..127, and a slot left no velocity
// plays nothing. Slot 0 plays S1, slot 1 S0.
TEST(EmuE3Conversion, VelocityRangesStayInsideMidiAndASlotLeftNoneIsNotPlayed)
{
    // One preset of the generated bank: its velocity mode, the preset bytes to set as offset and
    // value, and the zones expected in the order they are added, each written as low velocity,
    // high velocity and sample name.
    struct Case {
        const char* what;
        int mode;
        std::vector<std::pair<int, int>> bytes;
        const char* zones;
    };
    // The split is 64 plus the byte at offset 50 read as signed: 0xB0 is -80 and gives -16, 0x70
    // is 112 and gives 176. Slot 0 plays up to the split and slot 1 from the next velocity on, so
    // at -16 nothing is left for slot 0 and slot 1 covers 0 to 127. Adding 8 to the mode exchanges
    // the two sides. Mode 6 takes explicit ranges instead, bytes 45 and 46 for slot 0, 47 and 48
    // for slot 1; a reversed pair such as 100..50 is an empty range.
    const std::vector<Case> cases = {
        {"split 64", 1, {{50, 0}}, "0 64 S1;65 127 S0;"},
        {"split -16", 1, {{50, 0xB0}}, "0 127 S0;"},
        {"split 176", 1, {{50, 0x70}}, "0 127 S1;"},
        {"split -64, swapped", 1 | 8, {{50, 0x80}}, "0 127 S1;"},
        {"split 191, swapped", 2 | 8, {{50, 0x7F}}, "0 127 S0;"},
        {"range bytes 0..176 and 100..50", 6, {{45, 0}, {46, 176}, {47, 100}, {48, 50}}, "0 127 S1;"},
        {"range bytes 200..255 and 127..127", 6, {{45, 200}, {46, 255}, {47, 127}, {48, 127}}, "127 127 S0;"},
    };
    std::string presets;
    // Writes one Python preset for each case, in the order of the list, so that a case's index is
    // also its preset number in the bank. The trailing commas are valid in Python lists and
    // dictionaries.
    for (const Case& c : cases) {
        std::string extra;
        for (const auto& [at, value] : c.bytes)
            extra += std::to_string(at) + ": " + std::to_string(value) + ", ";
        presets += "e3_preset('P', [(vA, vB)], 3, modes=[" + std::to_string(c.mode) + "], extra={" + extra + "}),";
    }
    const ScratchFolder folder;
    RunPython(Prelude + "samples = [e3_sample(n, [i for i in range(100)]) for n in ('S0', 'S1')]\n"
                        "vA, vB = e3_voice(0, 3), e3_voice(1, 3)\n"
                        "bank, tables = e3_bank(3, [" + presets + "], samples)\n"
                        "open('" + folder.Os("bank.esi") + "', 'wb').write(b'Bank 3' + bytes(506) + bank)\n");
    const ByteBuffer image = BufferOf(ReadBytes(folder.Os("bank.esi")));
    FileTable table;
    std::u16string baseName;
    FileUtil::CreateFolder(folder.Path("s"));
    // One extraction serves all the cases, because their presets share the same two samples and so
    // the same file table.
    ASSERT_EQ(ExtractEmuE3Samples(image, folder.Path("s"), table, 198, baseName), 2);
    const E3BankLayout layout = MakeE3BankLayout(image);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        E3Recorder recorder;
        TranslateEmuE3Preset(image, layout, table, recorder, static_cast<int32_t>(i));
        std::string got;
        for (const std::string& zone : recorder.zones) {
            std::istringstream fields(zone);
            int lowKey, highKey, low, high;
            std::string name;
            // Only the first five fields of the recorded line matter here. Reading the name with
            // >> works because S0 and S1 contain no space.
            fields >> lowKey >> highKey >> low >> high >> name;
            got += std::to_string(low) + " " + std::to_string(high) + " " + name + ";";
        }
        EXPECT_EQ(got, cases[i].zones) << cases[i].what;
    }
}

// Calls the zone mapping directly on a bank built by hand, so that one voice byte at a time can be
// tied to one field of the zone. The bank needs just enough to be mapped: the identifying text
// behind the 512-byte head, one table entry, one sample header and a file table row with a path.
TEST(EmuE3Conversion, VoiceBytesMapToTunePanFilterAndModulations)
{
    ByteBuffer image;
    image.Allocate(512 + 20000);
    image.PutTextAtOffset("EMU SI-32 v3", 512);
    const E3BankLayout layout = MakeE3BankLayout(image);
    // One sample in slot 0, looping.
    image.PutInt32LE(layout.sampleTable, 0x400000);
    const int32_t header = layout.sampleData;
    image.Data()[header + 59] = 1;
    FileTable table(3000);
    table[0] = {u"C:\\s\\a.wav", u"A", u"0", u""};
    const int32_t p = layout.presetArea;
    // Comes back as the pitch bend of 7 that is checked for every case below.
    image.Data()[p + 43] = 7;
    image.Data()[p + 27] = 0;
    const int32_t area = p + 142 + 4;
    // Sets one voice byte to a value and names the zone field to read back, as a function so that
    // fields of different types share one table.
    struct Case {
        int offset, value;
        const char* what;
        std::function<int(const CVantrelStruct&)> field;
        int want;
    };
    const auto fine = [](const CVantrelStruct& z) { return z.sample.fineTune; };
    const auto pan = [](const CVantrelStruct& z) { return z.zonePan; };
    const auto filterOn = [](const CVantrelStruct& z) { return z.filterOn; };
    const auto cutoff = [](const CVantrelStruct& z) { return z.filterCutoff; };
    const auto velocity = [](const CVantrelStruct& z) { return z.velocityToVolume; };
    const auto loop = [](const CVantrelStruct& z) { return z.sample.loopOn; };
    const auto tracking = [](const CVantrelStruct& z) { return z.keyTracking; };
    const auto modulations = [](const CVantrelStruct& z) { return z.UsedModulations(); };
    // Fine tune and the velocity amount are signed bytes: 0xC0 is -64 and becomes -100, 0xF6 is
    // -10 and stays -10. Pan is centred on 64 and fits a scale of 127/64, so 0 gives -127 and 127
    // gives 63 * 127 / 64, cut to 125. At offset 12 the value 255 turns the filter off instead of
    // being a cutoff. At offset 47, bit 0x20 switches off a loop that the sample itself has, and
    // bit 0x04 switches off key tracking.
    const Case cases[] = {{41, 0xC0, "fine -64", fine, -100},       {44, 0, "pan 0", pan, -127},
                          {44, 127, "pan 127", pan, 125},           {44, 64, "pan 64", pan, 0},
                          {12, 255, "no filter", filterOn, 0},      {12, 0, "cutoff 0", cutoff, 26},
                          {12, 213, "cutoff 213", cutoff, 20000},   {28, 0xF6, "vel -10", velocity, -10},
                          {47, 0x00, "loop", loop, 1},              {47, 0x20, "no loop", loop, 0},
                          {47, 0x04, "no tracking", tracking, 0},   {37, 0, "no modulation", modulations, 0},
                          {37, 100, "one modulation", modulations, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same voice, all zeros but for a filter that is off and a
        // centred pan. Without the reset, the byte set by one case would still be there in the
        // next.
        for (int i = 0; i < 48; ++i)
            image.Data()[area + i] = 0;
        image.Data()[area + 12] = 255;
        image.Data()[area + 44] = 64;
        image.Data()[area + c.offset] = static_cast<uint8_t>(c.value);
        CVantrelStruct zone;
        ASSERT_EQ(MapEmuE3Zone(zone, image, table, layout, {p, area, 0, 0, 87, 0, 127}), 2);
        // The zone is asked for with keys 0 to 87 of the key map, and 21 is added to reach MIDI
        // keys: 0 + 21 = 21 and 87 + 21 = 108.
        EXPECT_EQ(zone.sample.lowKey, 21);
        EXPECT_EQ(zone.sample.highKey, 108);
        EXPECT_EQ(zone.pitchBendUp, 7.0f);
        EXPECT_EQ(c.field(zone), c.want);
    }
    // A voice whose sample has no written file adds nothing.
    table[0][0].clear();
    CVantrelStruct zone;
    EXPECT_EQ(MapEmuE3Zone(zone, image, table, layout, {p, area, 0, 0, 87, 0, 127}), 1);
}

} // namespace

namespace {

// Every patch inflated, its zones compared with the model of its preset
// (keys, root key, high velocity and the sample's file name), and xmllint's
// verdict; prints what differs, then "ok".
const char* const PatchOracle = R"(
import subprocess, zlib, os
import xml.etree.ElementTree as ET
models = {k: bank_of(k)[2] for k in (1, 2, 3)}
names = ['Runs', 'Swap', 'Mode6', 'Link', 'Self', 'Two', 'CycA', 'CycB']
for line in open(folder + 'patches.txt'):
    kind, path = line.rstrip('\n').split('|', 1)
    preset = names.index(os.path.splitext(os.path.basename(path))[0])
    text = zlib.decompress(open(path, 'rb').read()[170:])
    open(path + '.xml', 'wb').write(text)
    zones = []
    for zone in ET.fromstring(text).iter('V2_Zone'):
        v = {e.get('name'): e.get('value') for e in zone.find('Parameters')}
        file = zone.find("Sample/V[@name='file_ex2']").get('value')
        sample = [n for n in ('S0', 'S1', 'S2', 'S300') if n + '.wav' in file]
        zones.append((int(v['lowKey']), int(v['highKey']), int(v['rootKey']), int(v['highVelocity']),
                      sample[0] if sample else file))
    want = sorted((z[0], z[1], z[5], z[3], z[4]) for z in models[int(kind)][preset])
    if sorted(zones) != want:
        print('zones differ', kind, path, sorted(zones), want)
    lint = subprocess.run(['xmllint', '--noout', path + '.xml'], capture_output=True, text=True)
    if lint.returncode != 0:
        print('lint', path, lint.stderr)
print('ok')
)";

class EmuE3Library : public ConverterLibraryTest {
protected:

    ScratchFolder scratch;
};

// Converts each bank as a file, as an object on a disk image and, for two of its presets, one
// preset at a time, then lets a script compare all the patches with the model. Byte 49 of a preset
// names the preset it links, counting from 1: the value 1 in Link leads to preset 0, whose zones
// it plays, and 5 in Self, at index 4, leads back to itself.
TEST_F(EmuE3Library, BankFilesAndImageObjectsBecomeInstrumentsOfTheirPresetsZones)
{
    const std::string layout = RunPython(Prelude + "folder = '" + scratch.Os() + "/'\n" + Banks + R"(
banks = [('B%d' % k, results[k][0], b'E3B0') for k in (1, 2, 3)]
d = disk(banks, exponent=1, fragmented=(1,), path=folder + 'disk.img')
for k in (1, 2, 3):
    print('D', d['banks'][k - 1]['sector'], results[k][1]['presets'][0], results[k][1]['presets'][3])
)");
    std::vector<std::pair<int, int32_t>> sectors;
    std::vector<int32_t> runs, links;
    std::istringstream in(layout);
    // The script's output starts with the model that the bank text prints, so only lines beginning
    // with "D " are read. They carry a bank's sector and the offsets of its presets 0 and 3, and
    // come in order of kind, which is why the kind is the count of sectors so far plus one.
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("D ")) {
            std::istringstream fields(line.substr(2));
            int32_t sector = 0, offset = 0, link = 0;
            fields >> sector >> offset >> link;
            sectors.push_back({static_cast<int>(sectors.size()) + 1, sector});
            runs.push_back(offset);
            links.push_back(link);
        }
    ASSERT_EQ(sectors.size(), 3u);
    std::string patches;
    // Each kind of bank file has its own file type number, while the steps after it are the same.
    const struct {
        int kind;
        const char* file;
        FileType type;
    } files[] = {{1, "bank1.e3b", 276}, {2, "bank2.e3x", 277}, {3, "bank3.esi", 209}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        std::vector<std::string> paths;
        ASSERT_EQ(Convert(scratch.Os(f.file), f.type, f.file, scratch.Os("out" + std::to_string(f.kind)), paths), 2);
        // Every preset but the one that links itself and the two of a cycle.
        EXPECT_EQ(paths.size(), 5u);
        for (const std::string& path : paths)
            patches += std::to_string(f.kind) + "|" + path + "\n";
    }
    const std::string image = "{" + scratch.Os("disk.img") + "}";
    for (const auto& [kind, sector] : sectors) {
        SCOPED_TRACE(kind);
        std::vector<std::string> paths;
        const std::string bankName = "E3Temp" + std::to_string(kind);
        const std::string copy = HostFolder() + "/VConvert Temp/" + bankName + ".esi";
        // Removes a copy left by an earlier run, so that the file read further down can only come
        // from this conversion.
        std::filesystem::remove(copy);
        // A bank on the image is found by its sector, passed last. For a single preset, below, the
        // sector moves one place forward and the preset's offset in the bank comes last.
        ASSERT_EQ(Convert(image, 40, bankName, scratch.Os("disk" + std::to_string(kind)), paths, 0, sector), 2);
        EXPECT_EQ(paths.size(), 5u);
        for (const std::string& path : paths)
            patches += std::to_string(kind) + "|" + path + "\n";
        // The bank as read from the medium is kept in the temporary folder.
        const std::string kept = ReadBytes(copy);
        const std::string bank = ReadBytes(scratch.Os("bank" + std::to_string(kind) + (kind == 1 ? ".e3b" : kind == 2 ? ".e3x" : ".esi")));
        ASSERT_EQ(kept.size(), bank.size());
        // The first 512 bytes are left out because they are the head put in front of the bank,
        // which in the bank file holds a text of the script's own; the bank proper has to match
        // byte for byte.
        EXPECT_EQ(kept.substr(512), bank.substr(512));
        // One preset alone plays the zones it plays in the whole bank, one
        // that links another the zones of the preset it links.
        for (const auto& [name, offset] : {std::pair{"Runs", runs[static_cast<std::size_t>(kind - 1)]},
                                           std::pair{"Link", links[static_cast<std::size_t>(kind - 1)]}}) {
            SCOPED_TRACE(name);
            ASSERT_EQ(Convert(image, 41, name, scratch.Os(std::string("one") + name + std::to_string(kind)), paths, sector, offset), 2);
            ASSERT_EQ(paths.size(), 1u);
            patches += std::to_string(kind) + "|" + paths[0] + "\n";
        }
    }
    // One line for each patch, the kind and the path parted by a bar. The script finds the preset
    // by the patch's file name, so a patch has to be named after its preset.
    WriteBytes(scratch.Os("patches.txt"), patches);
    const std::string verdict = RunPython(Prelude + "folder = '" + scratch.Os() + "/'\n" + Banks + PatchOracle);
    // Only the end is compared, since the bank text prints its model ahead of the verdict. The
    // script prints ok after any differences as well, so this shows that it ran through, and the
    // two checks after it show that it found nothing.
    EXPECT_TRUE(verdict.ends_with("ok\n")) << verdict;
    EXPECT_EQ(verdict.find("zones differ"), std::string::npos) << verdict;
    EXPECT_EQ(verdict.find("lint "), std::string::npos) << verdict;
}

} // namespace

namespace {

// Counts the progress reports of an undisturbed conversion, then cancels at each of them in turn.
// A cancel has to ask once, return 1 and make no further report, wherever it falls.
TEST(EmuE3Driver, ACancelAtAnyProgressPointEndsWithOne)
{
    const ScratchFolder folder;
    RunPython(Prelude + "folder = '" + folder.Os() + "/'\n" + Banks);
    YesDialogs dialogs;
    SetConverterDialogs(&dialogs);
    // Reading, extracting, then for each of the eight presets its parsing
    // report, the report after it and (five of them) the one after the
    // instrument: 2 + 8 * 2 + 5 reports.
    for (int cancelAt = 0; cancelAt <= 23; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        dialogs.asked = 0;
        CSamplerObject request;
        request.SetPathAndName(u"Bank", folder.Path("bank3.esi"));
        request.FileType = 209;
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        ProgressSeen seen;
        seen.cancelAt = cancelAt;
        ProgressSink sink{1, entries, SeeProgressAndCancel, &seen, 256};
        ConversionOptions options{};
        int32_t targetKind = 271;
        SamplerObjectList written;
        TranslationCall call;
        call.request = &request;
        call.sourcePath = folder.Path("bank3.esi");
        call.fileType = 209;
        call.position = &request.LocatorL;
        // Each run writes to a folder of its own, so files from a run cancelled earlier cannot
        // affect the next one.
        call.programFolder = folder.Path("p" + std::to_string(cancelAt));
        call.targetKind = &targetKind;
        call.options = &options;
        call.sink = &sink;
        call.written = &written;
        const int result = ConvertEmuE3Bank(call);
        // The sink points to these entries, so they are freed only after the conversion has
        // returned.
        FreeProgressEntries(entries, 1);
        // A run cancelled at report n has seen exactly n reports, so work that went on reporting
        // after the cancel would show up here.
        EXPECT_EQ(seen.calls, cancelAt == 0 ? 23 : cancelAt);
        EXPECT_EQ(result, cancelAt == 0 ? 2 : 1);
        EXPECT_EQ(dialogs.asked, cancelAt == 0 ? 0 : 1);
    }
    // The dialogs object is local to the test, so the global pointer has to be reset before it
    // goes out of scope.
    SetConverterDialogs(nullptr);
}

// Converts two damaged banks and looks for their lines in the session log. In far.esi the first
// preset's table entry leads 50,000,000 bytes on; short.esi is the same bank cut to 6500 bytes, so
// it ends 410 bytes behind the place at 6090 where that entry is written, within the preset table.
TEST(EmuE3Driver, TablesReachingPastTheBankAreReadAsEmptyWithALogLine)
{
    const ScratchFolder folder;
    RunPython(Prelude + "folder = '" + folder.Os() + "/'\n" + Banks + R"(
bank = bytearray(results[3][0])
# Slot 0 starts 50 MB on; voice B's sample number points far past the table.
struct.pack_into('<II', bank, 6090, 50000000, 50000200)
open(folder + 'far.esi', 'wb').write(bytes(512) + bytes(bank))
open(folder + 'short.esi', 'wb').write(bytes(512) + bytes(bank[:6500]))
)");
    YesDialogs dialogs;
    SetConverterDialogs(&dialogs);
    for (const char* file : {"far.esi", "short.esi"}) {
        SCOPED_TRACE(file);
        CSamplerObject request;
        request.SetPathAndName(u"Bank", folder.Path(file));
        request.FileType = 209;
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        ProgressSeen seen;
        ProgressSink sink{1, entries, SeeProgressAndCancel, &seen, 256};
        ConversionOptions options{};
        int32_t targetKind = 271;
        SamplerObjectList written;
        TranslationCall call;
        call.request = &request;
        call.sourcePath = folder.Path(file);
        call.fileType = 209;
        call.position = &request.LocatorL;
        call.programFolder = folder.Path(std::string("p") + file);
        call.targetKind = &targetKind;
        call.options = &options;
        call.sink = &sink;
        call.written = &written;
        ConvertEmuE3Bank(call);
        FreeProgressEntries(entries, 1);
    }
    SetConverterDialogs(nullptr);
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    // The logged position counts from the start of the file: the 512-byte head, 11122 bytes to
    // where preset offsets begin, and the entry's 50,000,000, together 50,011,634.
    EXPECT_NE(log.find("EMU: preset at " + std::to_string(11122 + 512 + 50000000) + " past the bank"), std::string::npos);
    EXPECT_NE(log.find("EMU: preset table past the bank"), std::string::npos);
}

} // namespace
