// Unity banks of the four format kinds written by a python writer of the
// format (unity_banks.py beside this file): every walk finds what the
// writer put where, the listing names the programs and samples, the
// samples extracted equal the bank's frames as libsndfile reads them, the
// zones equal the python model, and damaged banks are refused or cut with
// their log line.

#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/readers/unity/UnityBank.h"
#include "converter/readers/unity/UnityDriver.h"
#include "converter/readers/unity/UnityListing.h"
#include "converter/readers/unity/UnityMapping.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/readers/ZoneLines.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

namespace {

// Checks the bank readers against a Python writer and model. A test runs a script, prefixed by
// UnityScript with the import and FOLDER, that writes banks and often prints what to expect;
// UnityLines splits that output. In the mapping tests ReadUnityLayout finds the records,
// ExtractUnitySamples writes the sample files and fills the file table, and ReadUnityProgram and
// AddUnityLayerZones then hand zones to a UnityZoneRecorder. The table must be filled first,
// because zones take their file paths from it. The session log is shared and grows, so tests note
// its length before the calls they watch.
std::string UnityScript(const ScratchFolder& folder, const std::string& body)
{
    return "import sys, os\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/readers/unity')\n"
           "from unity_banks import *\nFOLDER = '" +
           folder.Os() + "'\n" + body;
}

// The newline that ends the last line adds no empty entry: "a\nb\n" gives two lines and empty text
// gives none. The tests rely on this when they compare the number of lines with the number of
// rows.
std::vector<std::string> UnityLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Reads the whole log anew at each call. Callers that want only their own lines take the size
// beforehand and search from there, since earlier tests in the same process may have logged
// similar text.
std::string UnityLogText() { return ReadBytes(ToOsPath(SessionLogPath())); }

// Every locator of every program, found from the body and from the
// program's start, the keymap and sample records, the sizes and the
// header, in the four format kinds.
TEST(UnityBank, WalksFindWhatTheWriterPutInEveryKind)
{
    const ScratchFolder folder;
    // Each printed line is one fact: a word for its type, the bank kind, then an index where
    // needed and the expected numbers. The loop below reads them back in that order, so the print
    // calls and the stream reads must change together.
    const std::vector<std::string> want = UnityLines(RunPython(UnityScript(folder, R"py(
for kind in (1, 2, 3, 4):
    programs, keymaps, samples = example(kind)
    data, w = bank(kind, programs, keymaps, samples)
    open(FOLDER + '/k%d.uds' % kind, 'wb').write(data)
    print('header', kind, len(programs), w['p0'], kind)
    for i, p in enumerate(w['programs']):
        print('program', kind, i, p, w['bodies'][i])
        for loc, value in sorted(w['offsets'][i].items()):
            print('locator', kind, i, loc, value)
    print('keymaplist', kind, w['keymaplist'])
    for j, k in enumerate(w['keymaps']):
        print('keymap', kind, j, k)
    for j, s in enumerate(w['samples']):
        print('sample', kind, j, s)
)py")));
    for (const std::string& line : want) {
        std::istringstream words(line);
        std::string what;
        int kind = 0;
        words >> what >> kind;
        const std::u16string path = folder.Path("k" + std::to_string(kind) + ".uds");
        SCOPED_TRACE(line);
        // Starts at 0 for each line, so the program and locator branches search for a program
        // without having read the header themselves.
        int32_t k = 0;
        if (what == "header") {
            int32_t count = 0, p0 = 0, wantKind = 0, position = 0;
            FileType type = 0;
            words >> count >> p0 >> wantKind;
            // The count is the return value; position, kind and type come back through the
            // arguments. The position must be the offset of the first program.
            EXPECT_EQ(ReadUnityBankHeader(path, position, k, type), count);
            EXPECT_EQ(position, p0);
            EXPECT_EQ(k, wantKind);
            EXPECT_EQ(type, 275);
            EXPECT_EQ(FindUnityProgramOffset(path, 0, k, 0), p0);
        } else if (what == "program") {
            int32_t i = 0, offset = 0, body = 0;
            words >> i >> offset >> body;
            EXPECT_EQ(FindUnityProgramOffset(path, i, k, 0), offset);
            EXPECT_EQ(FindUnityProgramBody(path, i), body);
            // The last argument is a program offset to go on from. Index 0 with 0 there gives the
            // first program, and index 0 with the offset of program i - 1 gives program i. For i =
            // 2 the inner call finds program 1 from the top and the outer one steps on to program
            // 2, which must agree with the direct search.
            if (i > 0)
                EXPECT_EQ(FindUnityProgramOffset(path, 0, k, FindUnityProgramOffset(path, i - 1, k, 0)), offset);
        } else if (what == "locator") {
            int32_t i = 0, locator = 0, value = 0;
            words >> i >> locator >> value;
            const int32_t program = FindUnityProgramOffset(path, i, k, 0);
            const int32_t body = FindUnityProgramBody(path, i);
            // The same program is read into two buffers, one starting at its body and one at its
            // record, to show that the locators work from either start.
            ByteBuffer fromBody, fromStart;
            FileUtil::ReadFileRange(path, fromBody, body, UnityProgramBytes);
            FileUtil::ReadFileRange(path, fromStart, program, UnityProgramBytes);
            EXPECT_EQ(ReadUnity(fromBody, locator, 275, kind, u""), value);
            // Two of the locators answer with a count and the others with an offset. Only offsets
            // depend on where the buffer starts: with a body 40 bytes after the program's start,
            // offset 100 from the body is 140 from the start, while a count of 3 stays 3.
            const bool count = locator == UnityModulatorCount || locator == UnityMatrixCount;
            EXPECT_EQ(ReadUnity(fromStart, locator, 275, kind, u""), count ? value : value + body - program);
            // 206 is not the bank's type, 275, so the locator is answered with 0 although the
            // bytes are the same.
            EXPECT_EQ(ReadUnity(fromBody, locator, 206, kind, u""), 0);
        } else if (what == "keymaplist") {
            int32_t offset = 0;
            words >> offset;
            // The buffer is empty here and in the keymap and sample branches: these locators are
            // answered from the bank at path, which the locator calls above leave empty.
            EXPECT_EQ(ReadUnity(ByteBuffer(), UnityProgramEnd, 275, kind, path), offset);
        } else if (what == "keymap") {
            int32_t j = 0, offset = 0;
            words >> j >> offset;
            // Record locators are a base plus the index from 0, so keymap j is asked for as
            // UnityKeymapRecord + j.
            EXPECT_EQ(ReadUnity(ByteBuffer(), UnityKeymapRecord + j, 275, kind, path), offset);
            const UnityBankLayout layout = ReadUnityLayout(path);
            // The last keymap has no following record to measure against, so -1 marks it and its
            // size is not checked.
            const int32_t next =
                j + 1 < static_cast<int32_t>(layout.keymaps.size()) ? layout.keymaps[j + 1] : -1;
            // The size is counted from 4 bytes into the record up to the next one. Keymaps at 1000
            // and 1300 give 1300 - 1000 - 4 = 296.
            if (next > 0)
                EXPECT_EQ(GetUnityKeymapSize(path, offset + 4, 275, kind), next - offset - 4);
            // With a type other than 275 the end counts as 0, so the result is minus the start
            // passed in: -1004 for a keymap at 1000.
            EXPECT_EQ(GetUnityKeymapSize(path, offset + 4, 206, kind), -offset - 4);
        } else if (what == "sample") {
            int32_t j = 0, offset = 0;
            words >> j >> offset;
            EXPECT_EQ(ReadUnity(ByteBuffer(), UnitySampleRecord + j, 275, kind, path), offset);
        }
    }
    // Guards against a loop that checks little or nothing, as it would if the script printed no
    // lines.
    EXPECT_GT(want.size(), 200u);
}

// Kinds by version and the chunk at 12, and the sizes by id.
TEST(UnityBank, KindsAndRecordSizes)
{
    const ScratchFolder folder;
    RunPython(UnityScript(folder, R"py(
p, k, s = [dict(name='A')], [], []
open(FOLDER + '/v1.uds', 'wb').write(bank(1, p, k, s)[0])
open(FOLDER + '/v3.uds', 'wb').write(bank(4, p, k, s, version=3)[0])
open(FOLDER + '/v2.uds', 'wb').write(bank(3, p, k, s, version=2)[0])
open(FOLDER + '/ewbr3.uds', 'wb').write(bank(2, p, k, s, version=3)[0])
open(FOLDER + '/bank.uds', 'wb').write(bank(4, p, k, s, file_id=b'bank')[0])
)py"));
    // In the first four banks the header's length shows in p0: the first program lies at 26 in
    // kind 1 and at 56 in kinds 2 to 4. The last bank has another file id: its kind is still told,
    // but it counts no programs and gives no position.
    const struct {
        const char* file;
        int32_t kind;
        int32_t count;
        int32_t p0;
    } cases[] = {{"v1.uds", 1, 1, 26}, {"v3.uds", 4, 1, 56}, {"v2.uds", 3, 1, 56}, {"ewbr3.uds", 2, 1, 56},
                 {"bank.uds", 4, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        int32_t position = 0, kind = 0;
        // 7 is neither type the reader could be asked to report here, so the check below can tell
        // that the refused bank left the argument untouched, while an accepted one set it to 275.
        FileType type = 7;
        EXPECT_EQ(ReadUnityBankHeader(folder.Path(c.file), position, kind, type), c.count);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(position, c.p0);
        EXPECT_EQ(type, c.count ? 275 : 7);
    }
    // The size of an LFO record depends on the kind, 46 in kind 1 and 54 in kind 3. An id that is
    // not known gives 0, for modulators and effects alike.
    EXPECT_EQ(GetUnityModulatorSize(u"LFO", 1), 46);
    EXPECT_EQ(GetUnityModulatorSize(u"LFO", 3), 54);
    EXPECT_EQ(GetUnityModulatorSize(u"enve", 1), 56);
    EXPECT_EQ(GetUnityModulatorSize(u"rand", 2), 30);
    EXPECT_EQ(GetUnityModulatorSize(u"ramp", 2), 30);
    EXPECT_EQ(GetUnityModulatorSize(u"xxxx", 2), 0);
    EXPECT_EQ(GetUnityEffectSize(u"mtch"), 80);
    EXPECT_EQ(GetUnityEffectSize(u"degr"), 24);
    EXPECT_EQ(GetUnityEffectSize(u"gdel"), 60);
    EXPECT_EQ(GetUnityEffectSize(u"none"), 0);
}

// Matrix searches: amounts truncated before scaling, destinations moved by
// the layer, modulator sources matched by index among their own kind.
TEST(UnityBank, MatrixSearchesFollowSourceKindAndLayer)
{
    const ScratchFolder folder;
    // Each case prints a search and its expected answer. Destination 205 in layer 1 must find the
    // same record, o[256], as 200 in layer 0. Cases that answer 0 have no match and expect an
    // amount of 0.
    const std::vector<std::string> want = UnityLines(RunPython(UnityScript(folder, R"py(
programs, keymaps, samples = example(2)
data, w = bank(2, programs, keymaps, samples)
open(FOLDER + '/m.uds', 'wb').write(data)
o = w['offsets'][0]
# source, destination, layer, answer (offset relative to the body, or 1), amount
for case in [(9, 200, 0, o[256], 127), (1, 200, 0, 1, 254), (9, 1, 0, o[256], 127), (1, 114, 0, 1, 127),
             (1, 106, 1, 1, 127), (11, 101, 0, 0, 0), (9, 101, 0, o[256 + 2], -127), (9, 205, 1, o[256], 127),
             (9, 0, 0, 0, 0), (1, 0, 0, 0, 0), (10, 1, 0, o[256 + 1], 127), (12, 1, 0, 0, 0)]:
    print(*case)
)py")));
    // The bytes are read from the body on, so the offsets found are relative to it, as the
    // writer's offsets are.
    const int32_t body = FindUnityProgramBody(folder.Path("m.uds"), 0);
    ByteBuffer bytes;
    FileUtil::ReadFileRange(folder.Path("m.uds"), bytes, body, UnityProgramBytes);
    // These live outside the loop and go into each search in turn. The two checks after the loop
    // read what the searches left in them, so adding, dropping or reordering cases may change the
    // expected values.
    int32_t a = 0, b = 0, c = 0, d = 0;
    for (const std::string& line : want) {
        SCOPED_TRACE(line);
        std::istringstream words(line);
        int32_t source = 0, destination = 0, layer = 0, answer = 0, amount = 0;
        words >> source >> destination >> layer >> answer >> amount;
        // An amount that no case expects, so a search without a match must write 0 itself and
        // cannot pass by leaving the variable alone.
        int32_t got = 99;
        EXPECT_EQ(FindUnityModulation(bytes, 275, 2, source, destination, got, layer, a, b, c, d), answer);
        EXPECT_EQ(got, amount);
    }
    EXPECT_EQ(b, 9);
    EXPECT_EQ(d, 7);
}

// The listing gives the programs numbered from 1 and the sample records at
// their offsets; asked for its first item only, the first program.
TEST(UnityListing, ListsProgramsThenSamples)
{
    const ScratchFolder folder;
    // Programs are printed with their number from 1 in both locator columns, samples with 0 and
    // the offset of their record. The rstrip removes the space that a nameless program leaves at
    // the end.
    const std::vector<std::string> want = UnityLines(RunPython(UnityScript(folder, R"py(
programs, keymaps, samples = example(3)
data, w = bank(3, programs, keymaps, samples)
open(FOLDER + '/l.uds', 'wb').write(data)
for i, p in enumerate(programs):
    print(('%d %d 351 %s' % (i + 1, i + 1, p['name'])).rstrip())
for j, s in enumerate(samples):
    print('0 %d 371 %s' % (w['samples'][j], s['name']))
)py")));
    CSamplerObject request;
    request.SetPathAndName(u"l", folder.Path("l.uds"));
    request.FileType = 275;
    for (const bool firstOnly : {false, true}) {
        SamplerObjectList items;
        EnumerateUnity(items, request, false, firstOnly);
        std::vector<std::string> got;
        for (const auto& item : items) {
            std::string text = std::to_string(item->LocatorV) + " " + std::to_string(item->LocatorL) + " " +
                               std::to_string(item->FileType) + " " + N(item->DisplayName ? item->DisplayName : u"");
            // Matches the rstrip in the script: a nameless program gives "1 1 351 " here. The text
            // begins with a number, so the loop stops before it is empty.
            while (text.back() == ' ')
                text.pop_back();
            got.push_back(text);
            EXPECT_EQ(ToOsPath(item->SourcePath), folder.Os("l.uds"));
            // Programs carry the flag and samples do not.
            EXPECT_EQ(item->FlagH, item->FileType == 351 ? 1 : 0);
        }
        std::vector<std::string> expected = want;
        // The first line of the model is program 1, so a listing of one item must hold that
        // program and no sample.
        if (firstOnly)
            expected.resize(1);
        EXPECT_EQ(got, expected);
    }
}

// A damaged bank lists what lies before the damage, and the log says where
// the listing stopped.
TEST(UnityListing, CutBanksListUpToTheDamageAndLogIt)
{
    const ScratchFolder folder;
    // The third sample claims 0x7FFFFFFF frames, far more than the bank holds, while the samples
    // around it keep their proper sizes.
    const std::vector<std::string> counts = UnityLines(RunPython(UnityScript(folder, R"py(
programs, keymaps, samples = example(2)
cut = samples[:2] + [dict(samples[2], framecount=0x7FFFFFFF)] + samples[3:]
open(FOLDER + '/cut.uds', 'wb').write(bank(2, programs, keymaps, cut)[0])
print(len(programs))
)py")));
    ASSERT_EQ(counts.size(), 1u);
    CSamplerObject request;
    request.SetPathAndName(u"cut", folder.Path("cut.uds"));
    request.FileType = 275;
    // Taken just before the listing, so the text cut from this point on holds what the listing
    // logged.
    const std::size_t logStart = UnityLogText().size();
    SamplerObjectList items;
    EnumerateUnity(items, request, false, false);
    std::size_t programs = 0, samples = 0;
    for (const auto& item : items)
        ++(item->FileType == 351 ? programs : samples);
    EXPECT_EQ(programs, std::stoul(counts[0]));
    // The samples before the damaged one are listed. The one after it is not, although its record
    // was written whole, because the listing stops at the damage.
    EXPECT_EQ(samples, 2u);
    const std::string log = UnityLogText().substr(logStart);
    // The log numbers samples from 1, so index 2 of the list appears as sample 3, and 0x7FFFFFFF
    // is printed as 2147483647.
    const std::string cut = N(folder.Path("cut.uds")) + ": sample 3: its data (2147483647 frames";
    EXPECT_NE(log.find(cut), std::string::npos) << log;
}

// A sampler that writes nothing and keeps what the mapping hands it. Calls that add or write
// answer 2, the value the tests expect from a successful extraction, so the mapping carries on;
// the file table calls do nothing and report no entries.
class UnityZoneRecorder : public CSampler {
public:
    void SetSourceObject(const SamplerObject*) override {}
    int AddProgram(std::u16string_view, std::u16string_view, bool, TextList&) override { return 2; }
    // Turns the zone into text during the call, so the caller may reuse or change the structure
    // afterwards.
    int AddSample(CVantrelStruct& zone) override
    {
        zones.push_back(ZoneLines(zone));
        paths.push_back(N(zone.samplePath));
        return 2;
    }
    int WriteFile(std::u16string_view, std::u16string_view, TextList&) override { return 2; }
    int SetFileTable(const FileTable&) override { return 0; }
    int AddFileEntry(std::u16string_view, std::u16string_view, std::u16string_view) override { return 0; }
    int GetFileEntryCount() const override { return 0; }
    void SetUseSampleIndex(const uint8_t*) override {}
    uint8_t UsesSampleIndex() const override { return 0; }
    void SetOutputOption(const int*) override {}

    // Both lists grow together in AddSample, so zones[z] and paths[z] belong to the same zone.
    // They keep the order in which the mapping added them.
    std::vector<std::vector<std::string>> zones;
    std::vector<std::string> paths;
};

// The samples of every kind written and read back by libsndfile equal the
// bank's frames; every zone the programs hand over equals the model's.
TEST(UnityMapping, ExtractedSamplesAndZonesEqualTheModel)
{
    const ScratchFolder folder;
    const std::string model = RunPython(UnityScript(folder, R"py(
for kind in (1, 2, 3, 4):
    programs, keymaps, samples = example(kind)
    open(FOLDER + '/k%d.uds' % kind, 'wb').write(bank(kind, programs, keymaps, samples)[0])
    for p in programs:
        for z in map_zones(kind, p, keymaps, samples, [s['name'] for s in samples]):
            print('zone')
            for key, value in sorted(z.items()):
                print(key, value)
print('end')
)py"));
    // Groups the model's lines by zone. The word "end" opens one group too many, which the
    // pop_back below removes: two zones give three groups, then two. Without that word the pop
    // would lose the last zone.
    std::vector<std::vector<std::string>> want;
    for (const std::string& line : UnityLines(model)) {
        if (line == "zone" || line == "end")
            want.emplace_back();
        else
            want.back().push_back(line);
    }
    want.pop_back();
    // Counts through the model's zones of all four kinds, which lie in one list, and so is not
    // reset with each bank. The recorded zones must come in the model's order: kind by kind,
    // program by program, layer 0 before layer 1.
    std::size_t next = 0;
    for (int kind = 1; kind <= 4; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const std::u16string path = folder.Path("k" + std::to_string(kind) + ".uds");
        const UnityBankLayout bank = ReadUnityLayout(path);
        EXPECT_EQ(bank.problem, u"");
        ASSERT_EQ(bank.samples.size(), 4u);
        FileTable table;
        SamplerObjectList items;
        // The sample names are the same in each kind, so each bank gets its own folder and does
        // not write over the files of the one before.
        const std::string out = folder.Os("s" + std::to_string(kind));
        FileUtil::CreateFolderTree(FromOsPath(out), true);
        ASSERT_EQ(ExtractUnitySamples(path, bank, FromOsPath(out), 198, table, items), 2);
        ASSERT_EQ(items.size(), 4u);
        // libsndfile reads the frames the bank holds; a looped sample keeps
        // its loop points, one of loop end 0 has no loop.
        const std::string check = RunPython(UnityScript(folder, R"py(
import soundfile, struct
programs, keymaps, samples = example()py" + std::to_string(kind) + R"py()
for s in samples:
    path = ')py" + out + R"py(/' + s['name'] + '.wav'
    data, rate = soundfile.read(path, dtype='int32', always_2d=True)
    info = soundfile.info(path)
    shift = 32 - s['bits']
    got = [tuple(int(v) >> shift for v in row) for row in data]
    assert got == frames_of(s), s['name']
    assert rate == int(s.get('rate', 44100.0)), (rate, s)
    assert info.subtype == ('PCM_16' if s['bits'] == 16 else 'PCM_24'), info.subtype
    raw = open(path, 'rb').read()
    at = raw.find(b'smpl')
    loops = struct.unpack('<I', raw[at + 36:at + 40])[0]
    if s.get('loopend', 0):
        start, end = struct.unpack('<II', raw[at + 52:at + 60])
        assert loops == 1 and (start, end) == (s['loopstart'], s['loopend']), (loops, start, end)
    else:
        assert loops == 0, (s['name'], loops)
    print(s['name'], 'ok')
)py"));
        // A failed assert ends the script before that sample's ok line. libsndfile returns the
        // frames as 32-bit integers with the sample in the top bits, which is why the script
        // shifts right by 32 - bits: 16 for 16-bit samples and 8 for 24-bit ones.
        EXPECT_EQ(check, "Alpha ok\nBeta ok\nGamma ok\nDelta ok\n");
        // Table rows, listed items and bank samples share one index. A row holds the written
        // file's path first and the sample's name second; the item keeps the offset of the record
        // it came from.
        for (std::size_t j = 0; j < table.size(); ++j) {
            EXPECT_EQ(ToOsPath(table[j][0]), out + "/" + N(table[j][1]) + ".wav");
            EXPECT_EQ(items[j]->LocatorL, bank.samples[j].offset);
            EXPECT_EQ(items[j]->FileType, 371);
        }

        UnityZoneRecorder recorder;
        for (const int32_t offset : bank.programs) {
            UnityProgram program;
            ASSERT_TRUE(ReadUnityProgram(path, offset, bank.kind, program));
            AddUnityLayerZones(recorder, path, bank, program, 0, table);
            AddUnityLayerZones(recorder, path, bank, program, 1, table);
        }
        for (std::size_t z = 0; z < recorder.zones.size(); ++z, ++next) {
            SCOPED_TRACE("zone " + std::to_string(z));
            // Stops the test before want is read past its end, in case the mapping gives more
            // zones than the model. Too few are caught by the count at the end.
            ASSERT_LT(next, want.size());
            CVantrelStruct unused;
            std::vector<std::string> lines;
            for (const std::string& line : want[next]) {
                // "file" is no field of the zone but the number of its row in the file table, or
                // None for a zone without a sample, whose path must be empty. It is checked here
                // and kept out of the field comparison.
                if (line.starts_with("file ")) {
                    const std::string row = line.substr(5);
                    EXPECT_EQ(recorder.paths[z], row == "None" ? "" : N(table[std::stoul(row)][0]));
                    continue;
                }
                lines.push_back(line);
            }
            // Splits each line at its first space, so a value may contain spaces itself.
            std::map<std::string, std::string> fields;
            for (const std::string& line : recorder.zones[z])
                fields[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
            // Goes by the model's fields, so what the recorder holds beyond them is not compared.
            for (const std::string& line : lines) {
                const std::string field = line.substr(0, line.find(' '));
                const std::string value = line.substr(line.find(' ') + 1);
                // Must come before the lookups below, since operator[] on the map would quietly
                // add a missing field as empty text.
                ASSERT_TRUE(fields.count(field)) << field;
                char* end = nullptr;
                const double w = std::strtod(value.c_str(), &end);
                // A value that strtod does not read to its end is text and must match exactly.
                // Numbers may differ by 1e-6, scaled up for magnitudes above 1: 0.000024 is
                // allowed for -24, but 0.000001 for 0.5.
                if (*end != 0)
                    EXPECT_EQ(fields[field], value) << field;
                else
                    EXPECT_NEAR(std::strtod(fields[field].c_str(), nullptr), w, 1e-6 * std::max(1.0, std::fabs(w)))
                        << field;
            }
        }
    }
    // Together with the check inside the loop this makes the number of zones equal on both sides.
    EXPECT_EQ(next, want.size());
}

// The eight bytes from a sample record's root key count as cents only
// when they read as a tune of at most an octave: root bytes of 65 and up
// read as huge doubles and would detune the zone by octaves. Each dropped
// tune has its log line.
TEST(UnityMapping, SampleRecordTunesCountOnlyWithinAnOctave)
{
    const ScratchFolder folder;
    // With zeros in the bytes after it, the root byte is the top byte of a double. 60 reads as 2
    // to the power -63, which rounds to 0 cents, and 64 reads as exactly 2. 72 reads as 2 to the
    // power 129 and is dropped. The limit itself counts: -1200 is kept and 1200.5 is not.
    const std::vector<std::string> want = UnityLines(RunPython(UnityScript(folder, R"py(
rows = [  # the record's bytes from H + 10, the cents its zone adds, whether they are dropped
    (dict(root=60), 0, 'kept'), (dict(root=64), 2, 'kept'), (dict(root=72), 0, 'dropped'),
    (dict(root=127), 0, 'dropped'), (dict(tune=100.0), 100, 'kept'), (dict(tune=-1200.0), -1200, 'kept'),
    (dict(tune=1200.5), 0, 'dropped'), (dict(tune=float('nan')), 0, 'dropped'),
    (dict(tune=float('-inf')), 0, 'dropped')]
S = [dict(r, name='T%d' % i, frames=4) for i, (r, _, _) in enumerate(rows)]
K = [dict(zones=[dict(name=s['name'], sample=i + 1) for i, s in enumerate(S)])]
P = [dict(name='Tunes', layers=[dict(keymap=1), {}])]
open(FOLDER + '/t.uds', 'wb').write(bank(2, P, K, S)[0])
for (r, cents, fate), z in zip(rows, map_zones(2, P[0], K, S, [s['name'] for s in S])):
    assert z['coarseTune'] * 100 + z['fineTune'] == cents, (r, z['coarseTune'], z['fineTune'])
    print(z['name'], z['coarseTune'], z['fineTune'], fate)
)py")));
    ASSERT_EQ(want.size(), 9u);
    const std::u16string path = folder.Path("t.uds");
    const UnityBankLayout bank = ReadUnityLayout(path);
    FileTable table;
    SamplerObjectList items;
    // Noted before the extraction as well as the mapping, so a dropped tune is found in the log
    // whichever of the two reports it.
    const std::size_t logStart = UnityLogText().size();
    ASSERT_EQ(ExtractUnitySamples(path, bank, folder.Path(""), 198, table, items), 2);
    UnityProgram program;
    ASSERT_TRUE(ReadUnityProgram(path, bank.programs[0], bank.kind, program));
    UnityZoneRecorder recorder;
    // Layer 0 alone is mapped, as the script leaves the second layer empty.
    AddUnityLayerZones(recorder, path, bank, program, 0, table);
    // One zone per row in the same order, which the loop needs to pair zones[z] with want[z].
    ASSERT_EQ(recorder.zones.size(), want.size());
    const std::string log = UnityLogText().substr(logStart);
    for (std::size_t z = 0; z < want.size(); ++z) {
        SCOPED_TRACE(want[z]);
        std::istringstream words(want[z]);
        std::string name, coarse, fine, fate;
        // The names T0 to T8 hold no spaces, so reading word by word keeps the four columns apart.
        words >> name >> coarse >> fine >> fate;
        std::map<std::string, std::string> fields;
        for (const std::string& line : recorder.zones[z])
            fields[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
        // Coarse times 100 plus fine gives the row's cents, which the script has already asserted
        // for the model; here both parts must match it as text.
        EXPECT_EQ(fields["coarseTune"], coarse);
        EXPECT_EQ(fields["fineTune"], fine);
        const bool logged = log.find("Unity sample \"" + name + "\" gives no tune") != std::string::npos;
        // Checked in both directions: a dropped tune must have its line, and a kept one must not.
        EXPECT_EQ(logged, fate == "dropped") << log;
    }
}

// A zone's volume is -96 dB plus 0.96 dB per step of its share of the
// layer's volume, the product formed in single precision: whole steps of
// 25, 50, 75 and 100 either way give whole decibels, where a double
// product would fall one decibel short.
TEST(UnityMapping, ZoneVolumeStepsAreSinglePrecision)
{
    const ScratchFolder folder;
    // For x = 25 the zone's volume is 25.5 / 96, and with a layer volume of 1.0 its share of 25.5
    // truncates to 25, so -96 + 24 = -72. For -25 the half step is taken off instead, which
    // truncates back to -25 and gives -96 - 24 = -120. For 96 the product is 92.16 and the
    // expected volume the whole number -4.
    const std::vector<std::string> want = UnityLines(RunPython(UnityScript(folder, R"py(
rows = [(25, -72), (-25, -120), (50, -48), (-50, -144), (75, -24), (-75, -168), (100, 0), (-100, -192), (96, -4)]
# Half a step more makes the zone's share truncate to the whole step.
S = [dict(name='V%d' % i, frames=4) for i in range(len(rows))]
K = [dict(zones=[dict(name=s['name'], sample=i + 1, volume=(x + math.copysign(0.5, x)) / 96)
                 for i, ((x, _), s) in enumerate(zip(rows, S))])]
P = [dict(name='Volumes', layers=[dict(keymap=1, volume=1.0), {}])]
open(FOLDER + '/v.uds', 'wb').write(bank(2, P, K, S)[0])
for (x, volume), z in zip(rows, map_zones(2, P[0], K, S, [s['name'] for s in S])):
    assert z['zoneVolume'] == volume, (x, z['zoneVolume'])
    print(z['name'], volume)
)py")));
    ASSERT_EQ(want.size(), 9u);
    const std::u16string path = folder.Path("v.uds");
    const UnityBankLayout bank = ReadUnityLayout(path);
    FileTable table;
    SamplerObjectList items;
    ASSERT_EQ(ExtractUnitySamples(path, bank, folder.Path(""), 198, table, items), 2);
    UnityProgram program;
    ASSERT_TRUE(ReadUnityProgram(path, bank.programs[0], bank.kind, program));
    UnityZoneRecorder recorder;
    AddUnityLayerZones(recorder, path, bank, program, 0, table);
    ASSERT_EQ(recorder.zones.size(), want.size());
    for (std::size_t z = 0; z < want.size(); ++z) {
        SCOPED_TRACE(want[z]);
        std::map<std::string, std::string> fields;
        for (const std::string& line : recorder.zones[z])
            fields[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
        // Both sides are parsed, so "-72" and "-72.0" count as equal, but without a tolerance: a
        // volume one decibel off must fail.
        EXPECT_EQ(std::stod(fields["zoneVolume"]), std::stod(want[z].substr(want[z].find(' ') + 1)));
    }
}

// A zone takes the file written for its own sample number; a row of its
// name stands in only when that file was not written, and a zone left
// without either has its log line. Two samples of one name keep their own
// files.
TEST(UnityMapping, ZonesTakeTheFileOfTheirOwnSample)
{
    const ScratchFolder folder;
    // The zones ask for samples 2, 3, 1 and 1. "Other" and "Nothing" match no sample's name, while
    // "Solo" asks for sample 1 although sample 3 bears its name.
    RunPython(UnityScript(folder, R"py(
S = [dict(name='Dup', frames=4), dict(name='Dup', frames=5), dict(name='Solo', frames=6)]
K = [dict(zones=[dict(name='Dup', sample=2), dict(name='Other', sample=3), dict(name='Solo', sample=1),
                 dict(name='Nothing', sample=1)])]
P = [dict(name='Files', layers=[dict(keymap=1), {}])]
open(FOLDER + '/f.uds', 'wb').write(bank(2, P, K, S)[0])
)py"));
    const std::u16string path = folder.Path("f.uds");
    const UnityBankLayout bank = ReadUnityLayout(path);
    FileTable table;
    SamplerObjectList items;
    ASSERT_EQ(ExtractUnitySamples(path, bank, folder.Path(""), 198, table, items), 2);
    ASSERT_EQ(table.size(), 3u);
    UnityProgram program;
    ASSERT_TRUE(ReadUnityProgram(path, bank.programs[0], bank.kind, program));
    // Blanking the row acts as if the file of sample 1 had not been written. The row stays in
    // place, because the others are found by their position.
    FileTable firstUnwritten = table;
    firstUnwritten[0] = FileTableRow{};
    // The row each zone's file comes from, -1 for none.
    const struct {
        const FileTable& table;
        std::vector<int> rows;
    } cases[] = {{table, {1, 2, 0, 0}}, {firstUnwritten, {1, 2, 2, -1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        const std::size_t logStart = UnityLogText().size();
        UnityZoneRecorder recorder;
        AddUnityLayerZones(recorder, path, bank, program, 0, c.table);
        ASSERT_EQ(recorder.paths.size(), c.rows.size());
        // The expected paths come from the full table in both cases, since the row numbers refer
        // to it.
        for (std::size_t z = 0; z < c.rows.size(); ++z)
            EXPECT_EQ(recorder.paths[z], c.rows[z] < 0 ? "" : N(table[static_cast<std::size_t>(c.rows[z])][0])) << z;
        // The search starts at the length noted above, so a line logged by the first case cannot
        // count for the second.
        const bool logged = UnityLogText().find("Unity keymap zone \"Nothing\" has no sample file", logStart) !=
                            std::string::npos;
        EXPECT_EQ(logged, c.rows.back() < 0);
    }
    // Both samples are called Dup; had they been given one path, the second file would have
    // replaced the first.
    EXPECT_NE(table[0][0], table[1][0]);
}

// 8-bit frames, signed in the bank, read back by libsndfile as the bank's
// values from both forms: WAV stores 8-bit samples unsigned, AIFF signed.
TEST(UnityBank, EightBitSamplesAreWrittenAsEachFormStoresThem)
{
    const ScratchFolder folder;
    // Shared by the writing and the checking script, so that frames_of gives the same frames in
    // both runs.
    const std::string samples = "S = [dict(name='Mono8', bits=8, channels=1, frames=50),\n"
                                "     dict(name='Stereo8', bits=8, channels=2, frames=40)]\n";
    RunPython(UnityScript(folder, samples + "open(FOLDER + '/b.uds', 'wb').write(bank(2, [{}], [], S)[0])"));
    const std::u16string path = folder.Path("b.uds");
    const UnityBankLayout bank = ReadUnityLayout(path);
    // Type 198 writes WAV files and 199 AIFF files. Each goes to a folder named after its
    // extension, from which the script below builds its paths.
    for (const auto& [type, name] : {std::pair<FileType, const char*>{198, "wav"}, {199, "aif"}}) {
        FileTable table;
        SamplerObjectList items;
        FileUtil::CreateFolder(folder.Path(name));
        ASSERT_EQ(ExtractUnitySamples(path, bank, folder.Path(name), type, table, items), 2);
    }
    // libsndfile returns signed 32-bit values from both forms with the sample in the top 8 bits,
    // hence the shift by 24. A frame of -3 is the byte 125 in the WAV file, where 128 stands for
    // zero, and must still come back as -3.
    EXPECT_EQ(RunPython(UnityScript(folder, samples + R"py(
import soundfile
for s in S:
    for form, subtype in (('wav', 'PCM_U8'), ('aif', 'PCM_S8')):
        path = FOLDER + '/%s/%s.%s' % (form, s['name'], form)
        data, rate = soundfile.read(path, dtype='int32', always_2d=True)
        assert soundfile.info(path).subtype == subtype, (path, soundfile.info(path).subtype)
        got = [tuple(int(v) >> 24 for v in row) for row in data]
        assert got == frames_of(s), (path, got[:4], frames_of(s)[:4])
print('checked')
)py")),
              "checked\n");
}

// Loop points of 20-frame samples against the frames: an end past the
// last frame is cut to it, a loop that still does not lie in the frames is
// dropped; both have their log line. The WAV "smpl" chunk says which.
TEST(UnityBank, LoopsOutsideTheFramesAreCutOrDropped)
{
    const ScratchFolder folder;
    // The last of 20 frames is 19, so an end of 19 is left alone and 20 is already cut. The loop
    // from 25 to 30 is dropped because its start lies past the end even after the cut to 19. A
    // loop of 0 to 0 means no loop and is not logged.
    const std::string rows = R"py(
rows = [  # loop start, loop end, then loops, start and end in the file, and the log's word
    (2, 19, 1, 2, 19, None), (2, 20, 1, 2, 19, 'cut'), (2, 1000, 1, 2, 19, 'cut'), (25, 30, 0, 0, 0, 'dropped'),
    (-1, 10, 0, 0, 0, 'dropped'), (10, 5, 0, 0, 0, 'dropped'), (3, -5, 0, 0, 0, 'dropped'), (0, 0, 0, 0, 0, None)]
S = [dict(name='L%d' % i, frames=20, loopstart=r[0], loopend=r[1]) for i, r in enumerate(rows)]
)py";
    RunPython(UnityScript(folder, rows + "open(FOLDER + '/l.uds', 'wb').write(bank(2, [{}], [], S)[0])"));
    const std::u16string path = folder.Path("l.uds");
    const UnityBankLayout bank = ReadUnityLayout(path);
    FileTable table;
    SamplerObjectList items;
    const std::size_t logStart = UnityLogText().size();
    ASSERT_EQ(ExtractUnitySamples(path, bank, folder.Path(""), 198, table, items), 2);
    const std::string log = UnityLogText().substr(logStart);
    // In a smpl chunk the number of loops lies 36 bytes after the start of its id, and the first
    // loop's start and end at 52 and 56. These two are read only when there is a loop, as the
    // fields are not there otherwise.
    const std::vector<std::string> want = UnityLines(RunPython(UnityScript(folder, rows + R"py(
import struct
for s, (_, _, loops, start, end, word) in zip(S, rows):
    raw = open(FOLDER + '/' + s['name'] + '.wav', 'rb').read()
    at = raw.find(b'smpl')
    got = struct.unpack('<I', raw[at + 36:at + 40])[0]
    if got:
        got = (got,) + struct.unpack('<ii', raw[at + 52:at + 60])
    assert (got or 0) == ((loops, start, end) if loops else 0), (s, got)
    print(s['name'], word or '-')
)py")));
    ASSERT_EQ(want.size(), 8u);
    for (const std::string& line : want) {
        SCOPED_TRACE(line);
        const std::string name = line.substr(0, line.find(' ')), word = line.substr(line.find(' ') + 1);
        // The closing quote and the word after it tie the match to this sample's loop line, and
        // the search for the outcome starts from that point. A sample marked "-" must have no such
        // line.
        const std::size_t at = log.find("Unity sample \"" + name + "\": loop ");
        EXPECT_EQ(at != std::string::npos, word != "-") << log;
        if (at != std::string::npos)
            EXPECT_NE(log.find("lies outside its 20 frames; " + word, at), std::string::npos) << log;
    }
}

} // namespace
