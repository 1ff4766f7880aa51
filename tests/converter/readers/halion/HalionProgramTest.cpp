// HALion programs written by a python writer of the format
// (halion_programs.py beside this file) in record layouts 0, 1 and 2: every
// zone mapped as the python model of the format's rules says, the driver's
// sample table and walk, the listings, and damaged programs refused or cut
// with their log line.

#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/model/ZoneSteps.h"
#include "converter/readers/halion/HalionDriver.h"
#include "converter/readers/halion/HalionListing.h"
#include "converter/readers/halion/HalionMapping.h"
#include "converter/readers/halion/HalionProgram.h"

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/readers/ZoneLines.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

// The body can use the writer's functions and FOLDER unqualified, because this preamble imports
// everything from halion_programs and sets FOLDER before the body runs. The body is appended as it
// stands, so its lines must start at column zero.
std::string HalionScript(const ScratchFolder& folder, const std::string& body)
{
    return "import sys, os\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/readers/halion')\n"
           "from halion_programs import *\nFOLDER = '" +
           folder.Os() + "'\n" + body;
}

// Returns the whole session log, earlier runs included. A caller that wants the lines of one run
// notes the size before the run and searches from there.
std::string HalionLogText() { return ReadBytes(ToOsPath(SessionLogPath())); }

// A failed read is recorded by EXPECT_TRUE and the buffer is returned anyway, since a function
// that returns a value cannot use the ASSERT macros. The later checks of the caller then run on
// whatever was read.
ByteBuffer ReadProgram(const ScratchFolder& folder, const std::string& name)
{
    ByteBuffer file;
    EXPECT_TRUE(FileUtil::ReadFileToBuffer(file, folder.Path(name))) << name;
    return file;
}

// Keeps the offsets of the HaSm chunks in the order the walk meets them, so entry n belongs to the
// nth hasm() record the script wrote. The tests rely on this to pair chunks with model zones by
// index.
std::vector<int32_t> SampleChunks(const ByteBuffer& file)
{
    std::vector<int32_t> chunks;
    for (const int32_t chunk : WalkHALionChunks(file))
        if (IsHALionChunk(file, chunk, "HaSm"))
            chunks.push_back(chunk);
    return chunks;
}

// Zones of the three layouts, each field's edge cases spread over them.
const char* const HalionZones = R"py(
sox_sample(FOLDER + '/lib/a.wav', 900)
sox_sample(FOLDER + '/lib/b.aif', 800)
A, B = win(FOLDER + '/lib/a.wav'), win(FOLDER + '/lib/b.aif')
curve = [(6, 1, (10, 40, 80, 120), (0, 1, 1, 0)), (6, 0, (5, 6, 7, 8), (1, 1, 1, 1)),
         (3, 1, (1, 2, 3, 4), (1, 0, 0, 1))]
# Sixteen points: a rise, a fall to the sustain point and a release.
sixteen = [(0.01 * k, min(k / 5, 1.0) if k < 8 else 1.0 - 0.1 * (k - 7)) for k in range(16)]
zones = [
    dict(layout=0, path=A, name='Alpha', keys=(0, 40, 0, 100), volume=1.0, pan=0.5, fine=0.5, track=1, root=0,
         octave=0, loopon=1, loopstart=100.0, loopend=800.0, start=5.0, end=900.0, vgroup=1, cutoff=0.395, ftype=2,
         depth=0.25, sel=[(2, 0, 0, 0), (5, 0.25, 0.5, 122), (6, 0.0, 1.0, 7)], coarse=-3,
         slots=[(2, 22, 2), (4, 23, 3), (19, 27, 4), (3, 30, 18)], amounts={22: 0.5, 23: 1.0, 27: -2.0, 30: 1.5}),
    dict(layout=1, path=B, name='', keys=(41, 80, 10, 127), volume=0.5, pan=1.0, fine=0.75, track=0, root=5,
         octave=1, loopon=1, loopdir=1, loopstart=10.5, loopend=700.9, start=0.0, end=0.0, vgroup=2, cutoff=0.2,
         slope=1, ftype=1, depth=-0.5, fswitch=1, fenv=[(0.0, 0.2), (0.1, 1.0), (0.2, 0.5), (0.3, 0.0)], fsus=2,
         aenv=sixteen, asus=12, sel=[(3, 0, 0, 0), (5, 0.0, 1.0, 64), (7, 0.2, 0.6, 11)],
         slots=[(21, 22, 1), (3, 23, 17), (14, 24, 2)], amounts={22: 1.0, 23: -1.0, 24: 2.0},
         depths={11: -0.5, 6: 0.4, 4: -1.0}, curves=curve),
    dict(layout=2, path=A, name='Again', ff=True, keys=(81, 127, 0, 127), volume=1.3, pan=0.0, fine=0.5, track=0,
         root=11, octave=-1, loopon=0, end=900.0, vgroup=0, cutoff=1.0, fswitch=0, depth=0.5,
         aenv=[(0.0, 0.5), (0.02, 0.25), (0.3, 0.0)], asus=1, fenv=[(0.0, 1.0), (0.5, 0.0)], fsus=5,
         sel=[(4, 0, 0, 0), (5, 0.0, 1.0, 7)],
         slots=[(10, 22, 2), (3, 23, 3), (0, 24, 2), (7, 40, 2)], amounts={22: 3.0, 23: -1.0, 24: 1.0},
         depths={6: -0.3, 3: -0.2}, curves=curve),
    dict(layout=0, version=4106, path=win('/nonexistent-halion/c.wav'), name='Gone', sel=[(2, 0, 0, 0)],
         aenv=[(0.0, 1.0)], asus=7, vgroup=200),
    # A path of 600 characters: cut to 512, the name and record after its
    # own terminator.
    dict(layout=1, path=win('/' + 'L' * 597), name='Long', keys=(12, 34, 5, 99), volume=0.5, pan=0.25, root=3,
         loopon=1, loopstart=20.0, loopend=300.0, end=400.0, vgroup=1, cutoff=0.2, ftype=1,
         aenv=[(0.0, 0.5), (0.2, 1.0), (0.4, 0.25)], asus=1, sel=[(5, 0.0, 1.0, 64)]),
    # Volumes past every point of the curve and between its last two.
    dict(layout=0, path=A, name='Loud', volume=25.0),
    dict(layout=2, path=B, name='Mid', volume=3.0),
    # Fine tunes whose 200-fold passes the 32 bits, at the bottom and the
    # top: held there, with no room for the offset at the bottom.
    dict(layout=0, path=A, name='Flat', fine=-1e30),
    dict(layout=2, path=B, name='Sharp', fine=1e30),
]
)py";

// Every zone maps to the model's record; two zones of one sample share
// its table row, a zone whose sample is nowhere keeps its stored path
// and names no row even in a table of more than 3000 rows, and an
// overlong path is cut without moving the record that follows it.
TEST(HalionMapping, ZonesOfEveryLayoutMapAsTheModelSays)
{
    const ScratchFolder folder;
    // The voice counts (8, 4, 2) go to both the file and the model, and the two must stay equal.
    // The row numbers in located, 0 for A and 1 for B, must likewise match the order of the
    // FileTable built below; zones with other paths have no entry there.
    const std::string model = RunPython(HalionScript(folder, std::string(HalionZones) + R"py(
open(FOLDER + '/p.fxp', 'wb').write(fxp([hasm(z) for z in zones], voices=(8, 4, 2)))
located = {A: (0, A), B: (1, B)}
for n, z in enumerate(zones):
    print('zone %d' % n)
    print('\n'.join(map_zone(z, (8, 4, 2), located).lines()))
)py"));
    // Groups the model's output by zone: a "zone n" line switches the key and the lines after it
    // are collected under that key, which ExpectZoneAsModelled later compares.
    std::map<int, std::vector<std::string>> want;
    int zoneNumber = -1;
    std::istringstream lines(model);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("zone "))
            zoneNumber = std::stoi(line.substr(5));
        else
            want[zoneNumber].push_back(line);
    }
    const ByteBuffer file = ReadProgram(folder, "p.fxp");
    const std::vector<int32_t> chunks = SampleChunks(file);
    // One chunk for each dict in HalionZones. This has to be updated when a zone is added there,
    // and it stops the test before a wrong count pairs chunks with the wrong model records.
    ASSERT_EQ(chunks.size(), 9u);
    // Row 0 is sample A and row 1 is sample B, the numbers the model was given. The third column
    // repeats the row number as text.
    FileTable table = {{folder.Path("lib/a.wav"), u"Alpha", u"0", folder.Path("lib/a.wav")},
                       {folder.Path("lib/b.aif"), u"", u"1", folder.Path("lib/b.aif")}};
    // Adds 3000 empty rows behind the two real ones, so a search for a path that is in neither row
    // has to pass through a long table and still come back without a row.
    table.resize(3002);
    for (std::size_t z = 0; z < chunks.size(); ++z) {
        SCOPED_TRACE("zone " + std::to_string(z));
        CVantrelStruct zone;
        ASSERT_EQ(MapHALionZone(zone, file, table, chunks[z]), 2);
        ExpectZoneAsModelled(zone, want[static_cast<int>(z)], 50);
    }
    // The first three zones were written with layout 0, 1 and 2 in that order, so the code read
    // from each chunk has to equal its index.
    EXPECT_EQ(GetHALionVersionCode(file, chunks[0]), 0);
    EXPECT_EQ(GetHALionVersionCode(file, chunks[1]), 1);
    EXPECT_EQ(GetHALionVersionCode(file, chunks[2]), 2);
}

// Split, the zones are numbered by their key-switch value in ascending
// order, equal values sharing a number, values past 128 in no program;
// whole, every zone is program 0.
TEST(HalionPrograms, SplitProgramsAreNumberedByKeySwitch)
{
    const ScratchFolder folder;
    // The argument lower becomes the lower bound of a selection entry of kind 6, and None writes
    // no entry at all. The last two zones repeat 0.5 and 0.25 in layouts 0 and 1, so equal values
    // must share a number across layouts.
    RunPython(HalionScript(folder, R"py(
def zone(lower, layout=2):
    return hasm(dict(layout=layout, path=win('/h/x.wav'), sel=[(6, lower, 1.0, 122)] if lower is not None else []))
open(FOLDER + '/p.fxp', 'wb').write(fxp([zone(0.5), zone(None), zone(0.25), zone(1.1), zone(0.5, 0), zone(0.25, 1)]))
)py"));
    const ByteBuffer file = ReadProgram(folder, "p.fxp");
    const std::vector<int32_t> chunks = SampleChunks(file);
    std::vector<int32_t> numbers;
    int32_t highest = -1;
    EXPECT_EQ(NumberHALionPrograms(file, chunks, numbers, highest, 271, true), 2);
    // In ascending order 0.25 gets 1 and 0.5 gets 2. The zone without a switch gets 0 and the one
    // at 1.1 gets -1, so the six zones 0.5, none, 0.25, 1.1, 0.5, 0.25 read 2, 0, 1, -1, 2, 1.
    EXPECT_EQ(numbers, (std::vector<int32_t>{2, 0, 1, -1, 2, 1}));
    EXPECT_EQ(highest, 2);
    // The vector and the highest number still hold the split result here. The call has to replace
    // them: appending would give twelve entries, and a kept maximum would stay at 2.
    NumberHALionPrograms(file, chunks, numbers, highest, 271, false);
    EXPECT_EQ(numbers, std::vector<int32_t>(6, 0));
    EXPECT_EQ(highest, 0);
}

} // namespace

namespace {

// What one conversion left behind: its result code, the paths of the written files, each progress
// text in order of arrival, and the titles of the file boxes it opened.
struct HalionRun {
    int result = 0;
    std::vector<std::string> written, reports, asked;
};

// Records each progress text and requests a cancel when it contains the search text. The context
// must point to the very pair type that ConvertHalionFile builds, because the cast is unchecked.
// The request is set anew on every call, so a text that does not match puts it back to 0.
int SeeHalionProgress(ProgressEntry* entries, int32_t, int32_t, void* context)
{
    auto& run = *static_cast<std::pair<HalionRun*, std::string>*>(context);
    const std::string text = entries[0].text ? N(entries[0].text) : "";
    run.first->reports.push_back(text);
    entries[0].cancelRequested = text.find(run.second) != std::string::npos ? 1 : 0;
    return 0;
}

// Answers every question with yes and every chooser with an empty path, so no conversion waits for
// a user. Only ChooseFile leaves a trace, in asked; questions and folder choices are not recorded.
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

// Runs ConvertHALion in this process with a progress sink and canned dialogs. The call holds
// pointers to locals of this function, so they all have to stay alive until it returns. A cancelAt
// of null lets the conversion run to its end, and a split other than 0 asks for separate programs.
HalionRun ConvertHalionFile(const std::u16string& source, const std::u16string& out, const char* cancelAt = nullptr,
                            int32_t split = 0)
{
    YesDialogs dialogs;
    SetConverterDialogs(&dialogs);
    ConversionOptions options{};
    // Word 16 carries the split option; the other words stay zero from the value initialisation
    // above.
    options.words[16] = split;
    int32_t targetKind = 271, position = 0;
    ProgressEntry* entries = CreateProgressEntries(1, 256);
    entries[0].cancelPossible = 1;
    HalionRun run;
    // An empty search text would be found at position 0 of every report and cancel the run at
    // once. The control character serves as a text that the reports are not expected to contain.
    std::pair<HalionRun*, std::string> context{&run, cancelAt ? cancelAt : "\x01"};
    // The entry count 1 and the size 256 repeat the arguments of CreateProgressEntries and have to
    // change together with them.
    ProgressSink sink{1, entries, SeeHalionProgress, &context, 256};
    SamplerObjectList written;
    TranslationCall call;
    call.sourcePath = source;
    call.fileType = HalionFileType;
    call.position = &position;
    call.programFolder = out;
    call.sampleFolder = out;
    call.targetKind = &targetKind;
    call.options = &options;
    call.sink = &sink;
    call.written = &written;
    run.result = ConvertHALion(call);
    FreeProgressEntries(entries, 1);
    // The dialogs object lives on this function's stack, so the registered pointer has to be
    // cleared before returning or a later conversion would call into a dead object.
    SetConverterDialogs(nullptr);
    for (const auto& item : written)
        run.written.push_back(ToOsPath(item->SourcePath));
    run.asked = dialogs.asked;
    return run;
}

// Programs whole and damaged: the zones numbered in the progress texts,
// cancels ending with 1 and no instrument, every damaged table refused or
// cut with its log line (clean under the sanitizers), and a sample found
// nowhere kept at its stored path without a file box.
TEST(HalionDriver, ProgramsConvertAndDamagedOnesAreRefusedOrCut)
{
    const ScratchFolder folder;
    // Each damaged file starts from valid zones and spoils one thing, such as a size, a point
    // count or a voice group, so a failing case points at one check. In names-unended a bare HaSm
    // header is followed by path text with no terminator before the end of the file.
    RunPython(HalionScript(folder, std::string(HalionZones) + R"py(
def save(name, data):
    open(FOLDER + '/' + name + '.fxp', 'wb').write(data)
good = fxp([hasm(z) for z in zones[:3]])
save('Prog', good)
save('Split', fxp([hasm(dict(z, sel=[(6, lower, 1.0, 122)])) for z, lower in zip(zones[1:3], (0.5, 0.25))]))
save('short', good[:1999])
save('no-zones', fxp([]))
save('negative-size', fxp([hasm(zones[0]), hasm(dict(zones[1], size=-20)), hasm(zones[2])]))
save('size-past-end', fxp([hasm(zones[0]), hasm(dict(zones[1], size=0x7FFFFFF0))]))
save('names-unended', fxp([hasm(zones[0])]) + b'HaSm' + be32(600) + be32(4112) + bytes(4) + b'C:\\x' * 200)
save('points-2-31', fxp([hasm(dict(zones[1], nf=0x80000000)), hasm(dict(zones[2], na=0x7FFFFFFF))]))
save('voices-past', fxp([hasm(dict(zones[0], vgroup=1000000))]))
save('curves-past', fxp([hasm(dict(zones[2], curve_count=0x7FFFFFFF))]))
save('selection-kind', fxp([hasm(dict(zones[2], sel=[(0x80000000, 0, 0, 0), (0x7FFFFFFF, 0, 0, 0)]))]))
save('Gone', fxp([hasm(zones[3])]))
save('Pro*g', good)
)py"));
    // Split into programs, the program file holds them all.
    struct Case {
        // One run of a saved file: name is its stem and cancelAt the progress text to cancel at,
        // null for a full run. A null logLine means the log is not looked at, not that it must
        // stay empty.
        const char* name;
        const char* cancelAt;
        int result;
        bool written;
        const char* logLine;
        int32_t split = 0;
    };
    // The file points-2-31 is listed twice because a case checks a single log line and that file
    // should give two, one for each envelope. Its filter count 0x80000000 reads as -2147483648 in
    // a signed 32-bit field, and its amplitude count 0x7FFFFFFF as 2147483647.
    const Case cases[] = {
        {"Prog", nullptr, 2, true, nullptr},
        {"Split", nullptr, 2, true, nullptr, 1},
        {"Prog", "reading HALion", 1, false, nullptr},
        {"Prog", "referencing", 1, false, nullptr},
        {"Prog", "parsing HALion", 1, false, nullptr},
        {"Prog", "creating", 1, false, nullptr},
        {"short", nullptr, 1, false, "not a HALion program"},
        {"no-zones", nullptr, 1, false, nullptr},
        {"negative-size", nullptr, 2, true, "its size -20 ends the walk"},
        {"size-past-end", nullptr, 2, true, nullptr},
        {"names-unended", nullptr, 2, true, nullptr},
        {"points-2-31", nullptr, 2, true, "filter point count -2147483648 places its record past the end"},
        {"points-2-31", nullptr, 2, true, "amplitude point count 2147483647 places its record past the end"},
        {"voices-past", nullptr, 2, true, "voice group 1000000 has no voice count in the file"},
        {"curves-past", nullptr, 2, true, nullptr},
        {"selection-kind", nullptr, 2, true, nullptr},
        {"Gone", nullptr, 2, true, nullptr},
        {"Pro*g", nullptr, 2, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.cancelAt ? c.cancelAt : ""));
        // Remembers where the log ends now, so the search below sees only what this run adds.
        // Otherwise a line left by an earlier case could satisfy this one.
        const std::size_t logStart = HalionLogText().size();
        // The program is named for the source, made a valid file name.
        std::string stem = c.name;
        // The source keeps its name while the expected output does not: Pro*g.fxp is read and
        // Pro_g.vqi is expected.
        std::replace(stem.begin(), stem.end(), '*', '_');
        // The cancel text is part of the folder name, which keeps the cancelled runs of Prog apart
        // from the full one.
        const std::string out = folder.Os("out-" + stem + (c.cancelAt ? c.cancelAt : ""));
        const HalionRun run =
            ConvertHalionFile(folder.Path(std::string(c.name) + ".fxp"), FromOsPath(out), c.cancelAt, c.split);
        EXPECT_EQ(run.result, c.result);
        // A cancelled or refused run must list no file at all. The assertion also guards the
        // access to written[0] that follows.
        ASSERT_EQ(run.written.size(), c.written ? 1u : 0u);
        if (c.written)
            EXPECT_EQ(run.written[0], out + "/" + stem + (c.split ? ".vqm" : ".vqi"));
        if (c.logLine)
            EXPECT_NE(HalionLogText().find(c.logLine, logStart), std::string::npos)
                << HalionLogText().substr(logStart);
        // No case may open a file box, not even Gone, whose sample does not exist.
        EXPECT_EQ(run.asked, std::vector<std::string>{});
        // The first three zones use samples A, B and A, and the reports still count to 3, so the
        // numbering follows the zones and not the distinct files. The name is turned into a
        // std::string because comparing two char pointers would compare addresses.
        if (std::string(c.name) == "Prog" && !c.cancelAt)
            for (const char* text : {"; Reference 1 of 3...", "; Reference 2 of 3...", "; Reference 3 of 3..."})
                EXPECT_NE(std::find_if(run.reports.begin(), run.reports.end(),
                                       [&](const std::string& r) { return r.ends_with(text); }),
                          run.reports.end())
                    << text;
    }
}

// A program of more distinct samples than a table of 3000 rows holds:
// every zone, the last one's included, refers to its own sample's file.
class HalionLibrary : public ConverterLibraryTest {};

TEST_F(HalionLibrary, SampleTablesGrowWithTheProgram)
{
    const ScratchFolder folder;
    // This snippet goes into both the writing script and the checking script, so both work from
    // the same 3002 paths: the first file, 3000 that do not exist, and the last file. Only the
    // first and last are created.
    const std::string files = R"py(
paths = [FOLDER + '/s/first.wav'] + ['/nonexistent-halion-many/m%d.wav' % k for k in range(3000)]
paths += [FOLDER + '/s/last.wav']
)py";
    RunPython(HalionScript(folder, files + R"py(
sox_sample(FOLDER + '/s/first.wav', 300)
sox_sample(FOLDER + '/s/last.wav', 400)
open(FOLDER + '/Many.fxp', 'wb').write(fxp([hasm(dict(path=win(p), name='')) for p in paths]))
)py"));
    std::vector<std::string> written;
    EXPECT_EQ(Convert(folder.Os("Many.fxp"), HalionFileType, "Many.fxp", folder.Os("out"), written), 2);
    ASSERT_EQ(written.size(), 1u);
    // The word is printed only after check_patch has returned, so an exception raised inside it
    // also fails the comparison.
    EXPECT_EQ(RunPython(HalionScript(folder, files + "check_patch('" + written[0] +
                                                 "', paths)\nprint('checked')\n")),
              "checked\n");
}

// The listings of a program, of a part and of one reference equal the
// writer's own lists: each display name once, texts after a 255 byte read
// 70 bytes on, an overlong path cut with the name after its terminator, and
// nothing from a file that is no program.
TEST(HalionListing, ListsEqualTheWritersOwnLists)
{
    const ScratchFolder folder;
    // The script prints a header line "file kind location first" for each request, then the
    // expected items. Chunk offsets are summed from 2108, where the first chunk starts. The second
    // One is dropped as a repeated name, an empty name falls back to the file name three.aif, and
    // " Five " loses its blanks. The part at positions[2] lists the two samples after it. After
    // and Long are left out of the whole listing, and Long is reached by its own request.
    const std::string model = RunPython(HalionScript(folder, R"py(
refs = [dict(path=win('/h/one.wav'), name='One'), dict(path=win('/h/again.wav'), name='One'),
        dict(path=win('/h/three.aif'), name='', ff=True), dict(path=win('/h/four.wav'), name='Four'),
        dict(path=win('/h/five.wav'), name=' Five ')]
chunks = [hasm(refs[0]), hasm(refs[1]), hapa((2, 0), data_size=40), hasm(refs[2]), hasm(refs[3]), hasm(refs[4]),
          hasm(dict(path=win('/h/after.wav'), name='After')), hasm(dict(path=win('/h/' + 'q' * 600), name='Long'))]
data = fxp(chunks, counts=(4, 0))
open(FOLDER + '/p.fxp', 'wb').write(data)
open(FOLDER + '/bad.fxp', 'wb').write(b'CcnX' + data[4:])
at, positions = 2108, []
for c in chunks:
    positions.append(at)
    at += len(c)
path = FOLDER + '/p.fxp'
def item(k, name, file, kind):
    return '%d\t%d\t%s\t%s' % (positions[k], kind, name, file)
print('p.fxp 251 0 0')
print(item(0, 'One', '/h/one.wav', 198)); print(item(3, 'three.aif', '/h/three.aif', 199))
print(item(4, 'Four', '/h/four.wav', 198)); print(item(5, 'Five', '/h/five.wav', 198))
print('p.fxp 251 0 1')
print(item(0, 'One', '/h/one.wav', 198))
print('p.fxp 302 %d 0' % positions[2])
print(item(3, 'three.aif', '/h/three.aif', 199)); print(item(4, 'Four', '/h/four.wav', 198))
print('p.fxp 260 %d 0' % positions[4])
print(item(4, 'Four', '/h/four.wav', 198))
print('p.fxp 260 %d 0' % positions[7])
print(item(7, 'Long', unwin(win('/h/' + 'q' * 600)[:512]), 198))
print('bad.fxp 251 0 0')
)py"));
    std::istringstream lines(model);
    std::string line;
    std::getline(lines, line);
    int requests = 0;
    // On entry line holds the header of the next request. The inner loop collects items until it
    // meets another header and puts that one into line for the next round.
    while (!line.empty()) {
        std::istringstream words(line);
        std::string file;
        int32_t kind = 0, location = 0, first = 0;
        words >> file >> kind >> location >> first;
        std::vector<std::string> expected;
        // Cleared first so that running out of input leaves it empty, which is what ends the outer
        // loop after the last request.
        line.clear();
        for (std::string next; std::getline(lines, next);) {
            // Headers are told from items by ".fxp " with its blank. Items name only .wav and .aif
            // samples and separate their columns by tabs, so none of them matches.
            if (next.find(".fxp ") != std::string::npos) {
                line = next;
                break;
            }
            expected.push_back(next);
        }
        SCOPED_TRACE(file + " " + std::to_string(kind));
        CSamplerObject request;
        request.SetPathAndName(u"", folder.Path(file));
        request.FileType = kind;
        request.LocatorL = location;
        SamplerObjectList items;
        EnumerateHALion(items, request, false, first != 0);
        // Builds the same four tab-separated columns as item() in the script: chunk offset, file
        // kind, display name and path. A change to one needs the same change in the other.
        std::vector<std::string> got;
        for (const auto& item : items)
            got.push_back(std::to_string(item->LocatorL) + "\t" + std::to_string(item->FileType) + "\t" +
                          N(item->DisplayName) + "\t" + ToOsPath(item->SourcePath));
        EXPECT_EQ(got, expected);
        ++requests;
    }
    // Five requests on p.fxp and one on bad.fxp. Without this count, a script that printed nothing
    // would skip the loop and the test would pass with nothing compared.
    EXPECT_EQ(requests, 6);
}

} // namespace
