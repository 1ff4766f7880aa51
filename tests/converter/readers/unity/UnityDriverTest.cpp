// Unity banks converted by the drivers and through the built library:
// whole banks, single programs and single samples; damaged banks refused
// or cut with their log line; a full volume ending the conversion with its
// code.

#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/readers/unity/UnityBank.h"
#include "converter/readers/unity/UnityDriver.h"
#include "converter/sources/FileTypes.h"

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/FolderRunSupport.h"
#include "tests/converter/Unprivileged.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

// Every Python script of these tests gets the same head: the two helper folders go to the front of
// the module path, the star import brings in example, bank and frames_of, and FOLDER names the
// scratch folder. The body is appended as it stands, so its top-level statements must start in
// column one. The folder is pasted between single quotes without escaping, so its path must hold
// no quote or backslash.
std::string UnityDriverScript(const ScratchFolder& folder, const std::string& body)
{
    return "import sys, os\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/readers/unity')\n"
           "sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/readers/exs')\n"
           "from unity_banks import *\nfrom exs_instruments import check_patch\nFOLDER = '" +
           folder.Os() + "'\n" + body;
}

// What one driver call answered and the paths it reported, in the order in which the driver
// appended them. An item of file type 271 counts as a patch and an item of another type as a
// sample.
struct UnityRun {
    int result = 0;
    std::vector<std::string> patches, samples;
};

// Calls a driver directly, without the library's entry point. TranslationCall is handed the
// addresses of locals, so the request, options, sink and list must all outlive the call; they are
// declared before it for that reason. The position is given twice, as the request's locator and
// through call.position, and the two must agree. The meaning of position follows the file type: a
// program number for 351, 0 for a whole bank, a record offset for 371.
UnityRun RunUnityDriver(TranslationDriver driver, const std::u16string& source, const std::u16string& out,
                        int32_t position, FileType fileType, uint8_t thirdFlag = 0)
{
    ConversionOptions options{};
    int32_t targetKind = 271;
    // Zeroed, the sink carries no callback and no entries, so nothing in these runs can ask for a
    // cancel. The cancel test builds its own sink instead.
    ProgressSink sink{};
    SamplerObjectList written;
    CSamplerObject request;
    request.SetPathAndName(u"Item", source);
    request.FileType = fileType;
    request.LocatorL = position;
    // This byte holds bits 16 to 23 of the item's flags, so 0x10, its bit 4, is bit 20 of the
    // whole: 16 + 4.
    request.FlagR = thirdFlag;
    TranslationCall call;
    call.request = &request;
    call.sourcePath = source;
    call.fileType = fileType;
    call.position = &position;
    call.programFolder = out;
    call.sampleFolder = out;
    call.targetKind = &targetKind;
    call.options = &options;
    call.sink = &sink;
    call.written = &written;
    UnityRun run;
    run.result = driver(call);
    // The driver reports what it wrote through call.written alone; the files themselves are not
    // looked at here, so tests that care about them check the disk.
    for (const auto& item : written)
        (item->FileType == 271 ? run.patches : run.samples).push_back(ToOsPath(item->SourcePath));
    return run;
}

// Returns the whole session log, which every run of the process shares. A test therefore notes the
// log's size before a run and searches from that offset; without it a line left by an earlier case
// would satisfy the search.
std::string UnityDriverLog() { return ReadBytes(ToOsPath(SessionLogPath())); }

// Damaged tables: each bank converts what lies before the damage (or is
// refused), and says where it stopped in the log, clean under the
// sanitizers.
TEST(UnityDriver, DamagedBanksAreRefusedOrCut)
{
    const ScratchFolder folder;
    // Each bank differs from the good example in one place. dict(P[0], ...) copies the record
    // before overriding fields, so P, K and S stay intact for the next save. bank returns the
    // bytes first and the record offsets second; save keeps the bytes. Sizes are chosen to cross
    // the limits named in the log lines: 1200 bytes of header text pass 1024, and 70000 extra
    // bytes pass the 65536 of a program.
    RunPython(UnityDriverScript(folder, R"py(
def save(name, kind, programs, keymaps, samples, **options):
    open(FOLDER + '/' + name + '.uds', 'wb').write(bank(kind, programs, keymaps, samples, **options)[0])
P, K, S = example(2)
save('good', 2, P, K, S)
save('header-past-1024', 2, P, K, S, l1=b'x' * 1200)
big = dict(P[0], extra=b'e' * 70000)
save('program-past-64k', 2, [P[0], big], K, S)
save('name-negative', 2, [dict(P[0], namelen=-2)] + P[1:], K, S)
save('name-2-31', 4, [P[0], dict(P[1], namelen=0x80000000)], K, S)
save('matrix-past', 2, [dict(P[0], matrixcount=0x7FFFFFFF)], K, S)
save('modulators-past', 1, [dict(P[0], modcount=0x7FFFFFFF)], K, S)
save('effects-past', 2, [dict(P[0], fx1=[(b'comp', 1)] * 3, fx2=[(b'reve',)] * 40000)], K, S)
save('keymap-numbers', 3, [dict(P[0], layers=[dict(keymap=0x80000000), dict(keymap=9)])], K, S)
# Only the zones of sample numbers 0, past the list and 2^31 in the third keymap.
save('sample-numbers', 4, P[1:2], K[:2] + [dict(K[2], zones=K[2]['zones'][:3])], S)
save('keymap-name-negative', 2, P, [dict(K[0], namelen=-2)] + K[1:], S)
save('keymap-name-2-31', 1, P, K[:1] + [dict(K[1], namelen=0x80000000)] + K[2:], S)
zones = K[0]['zones']
save('zone-name-negative', 3, P, [dict(K[0], zones=zones[:1] + [dict(zones[1], namelen=-4)] + zones[2:])] + K[1:], S)
save('zone-name-2-31', 4, P, K[:2] + [dict(K[2], zones=[dict(K[2]['zones'][0], namelen=0x80000000)])], S)
save('sample-name-negative', 2, P, K, S[:1] + [dict(S[1], namelen=-4)] + S[2:])
save('sample-past-end', 2, P, K, S[:3] + [dict(S[3], framecount=0x7FFFFFFF)])
for bits in (24, 32):
    huge = dict(S[3], bits=bits, framecount=0x7FFFFFFF, channelcount=0x7FFFFFFF)
    save('sample-bytes-past-2-63-%d' % bits, 2, P, K, S[:3] + [huge])
save('sample-channels-0', 2, P, K, S[:3] + [dict(S[3], channelcount=0)])
save('sample-frames-negative', 2, P, K, S[:3] + [dict(S[3], framecount=-1)])
save('program-count-2-31', 2, P, K, S, program_count=0x7FFFFFFF)
save('no-programs-sample-cut', 2, [], K, S[:3] + [dict(S[3], framecount=0x7FFFFFFF)])
data = bytearray(bank(2, P, K, S)[0])
open(FOLDER + '/bank-id.uds', 'wb').write(b'bank' + data[4:])
)py"));
    // One expectation about one damaged bank. A null logLine means that the log is not checked for
    // that case, not that it must stay empty.
    struct Case {
        const char* name;
        int result;
        std::size_t patches;
        const char* logLine;
    };
    // Result 1 means refused, 2 means the walk was accepted even if no patch came out. Damage to
    // program 1's name gives 1, while the same kind of damage in program 2 gives 2 with no
    // patches; a damaged sample record still leaves all three patches. A bank listed twice is
    // converted twice, to look for two log lines. For 24 bits, 2147483647 frames times as many
    // channels times 3 bytes is about 1.38e19, above the 9.22e18 of a signed 64-bit number, so a
    // plain product would wrap to a negative size.
    const Case cases[] = {
        {"good", 2, 3, nullptr},
        {"header-past-1024", 1, 0, "the bank header does not lie in its first 1024 bytes"},
        {"program-past-64k", 2, 0, "program 2 does not fit in 64 KB or in the file"},
        {"name-negative", 1, 0, "program 1 does not fit in 64 KB or in the file"},
        {"name-2-31", 2, 0, "program 2 does not fit in 64 KB or in the file"},
        {"matrix-past", 1, 0, "program 1 does not fit in 64 KB or in the file"},
        {"modulators-past", 2, 1, nullptr},
        {"effects-past", 1, 0, "program 1 does not fit in 64 KB or in the file"},
        {"keymap-numbers", 2, 0, "layer 1 names keymap 9, which the bank does not hold"},
        {"keymap-numbers", 2, 0, "layer 0 names keymap -2147483648, which the bank does not hold"},
        {"sample-numbers", 2, 0, "names sample 99, which the bank does not hold"},
        {"sample-numbers", 2, 0, "names sample -2147483648, which the bank does not hold"},
        {"keymap-name-negative", 2, 0, "keymap 1 runs past the file"},
        {"keymap-name-negative", 2, 0, "layer 0 names keymap 1, which the bank does not hold"},
        {"keymap-name-2-31", 2, 0, "keymap 2 runs past the file"},
        {"zone-name-negative", 2, 0, "keymap 1 runs past the file"},
        {"zone-name-2-31", 2, 0, "keymap 3 runs past the file"},
        {"sample-name-negative", 2, 3, "sample 2: its header runs past the file"},
        {"sample-past-end", 2, 3, "sample 4: its data (2147483647 frames of 1 channels, 24 bits) does not lie"},
        {"sample-bytes-past-2-63-24", 2, 3,
         "sample 4: its data (2147483647 frames of 2147483647 channels, 24 bits) does not lie"},
        {"sample-bytes-past-2-63-32", 2, 3,
         "sample 4: its data (2147483647 frames of 2147483647 channels, 32 bits) does not lie"},
        {"sample-channels-0", 2, 3, "sample 4: its data (64 frames of 0 channels, 24 bits) does not lie"},
        {"sample-frames-negative", 2, 3, "sample 4: its data (-1 frames of 1 channels, 24 bits) does not lie"},
        {"program-count-2-31", 2, 0, "program 4 is not a program record"},
        {"bank-id", 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logStart = UnityDriverLog().size();
        // Position 0 with type 275 asks for all programs of the bank. Each case writes to a folder
        // named after it, so the outputs of different banks do not mix.
        const UnityRun run = RunUnityDriver(ConvertUnity, folder.Path(std::string(c.name) + ".uds"),
                                            FromOsPath(folder.Os(std::string("out-") + c.name)), 0, 275);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.patches.size(), c.patches);
        if (c.logLine)
            EXPECT_NE(UnityDriverLog().find(c.logLine, logStart), std::string::npos)
                << UnityDriverLog().substr(logStart);
    }
    // A bank of no programs still holds the samples before the cut: they
    // are written, as those of a cut bank with programs are.
    const std::size_t logStart = UnityDriverLog().size();
    const UnityRun run = RunUnityDriver(ConvertUnity, folder.Path("no-programs-sample-cut.uds"),
                                        FromOsPath(folder.Os("out-no-programs-sample-cut")), 0, 275);
    EXPECT_EQ(run.result, 2);
    EXPECT_TRUE(run.patches.empty());
    // The fourth sample is the one whose frame count was raised, so the three before it are what
    // must remain.
    EXPECT_EQ(run.samples.size(), 3u);
    for (const std::string& sample : run.samples)
        EXPECT_TRUE(std::filesystem::is_regular_file(sample)) << sample;
    EXPECT_NE(UnityDriverLog().find("sample 4: its data (2147483647 frames", logStart), std::string::npos)
        << UnityDriverLog().substr(logStart);
}

// A program item converts only its program; number 0 converts them all;
// a number past the bank's programs is refused with its log line.
TEST(UnityDriver, ProgramItemsConvertOnlyTheirProgram)
{
    const ScratchFolder folder;
    RunPython(UnityDriverScript(folder, R"py(
P, K, S = example(2)
open(FOLDER + '/p.uds', 'wb').write(bank(2, P, K, S)[0])
)py"));
    // Program numbers count from 1, so 2 picks "Pad". The third program has an empty name, which
    // becomes "_" in the file name. The bank holds three programs, so 4 is the first number past
    // them.
    const struct {
        int32_t position;
        int result;
        std::vector<std::string> patches;
    } cases[] = {{0, 2, {"Leads.vqi", "Pad.vqi", "_.vqi"}}, {2, 2, {"Pad.vqi"}}, {3, 2, {"_.vqi"}}, {4, 1, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const std::string out = folder.Os("out" + std::to_string(c.position));
        const std::size_t logStart = UnityDriverLog().size();
        // Number 0 goes in as a bank item, 275, and the other numbers as program items, 351.
        const UnityRun run =
            RunUnityDriver(ConvertUnity, folder.Path("p.uds"), FromOsPath(out), c.position, c.position ? 351 : 275);
        EXPECT_EQ(run.result, c.result);
        std::vector<std::string> want;
        for (const std::string& name : c.patches)
            want.push_back(out + "/" + name);
        // The vectors are compared whole, so the order of the patches counts too: they must come
        // in the bank's program order.
        EXPECT_EQ(run.patches, want);
        // Checked in both directions: the refusal must be logged for number 4 and must be absent
        // for the valid numbers.
        const bool refused = UnityDriverLog().find("program 4 is not in the bank", logStart) != std::string::npos;
        EXPECT_EQ(refused, c.result == 1);
    }
}

// A sample item becomes its WAV file and an instrument of it, or the WAV
// file alone with bit 20 of the item's flags; an offset that is no sample
// record of the bank is refused.
TEST(UnityDriver, SampleItemsWriteTheirFile)
{
    const ScratchFolder folder;
    // The script prints where the second sample's record starts in the file, and that offset is
    // the locator of a sample item. stoi stops at the newline that print adds.
    const int32_t offset = std::stoi(RunPython(UnityDriverScript(folder, R"py(
P, K, S = example(4)
data, w = bank(4, P, K, S)
open(FOLDER + '/s.uds', 'wb').write(data)
print(w['samples'][1])
)py")));
    // The dispatcher makes the destination before it calls the driver.
    for (const char* out : {"both", "alone", "wrong", "cut-sample", "cut-program"})
        FileUtil::CreateFolder(folder.Path(out));
    // The file is called Item.wav after the display name that RunUnityDriver gives the request,
    // not after the sample's name in the bank.
    const UnityRun both = RunUnityDriver(ConvertUnitySample, folder.Path("s.uds"), folder.Path("both"), offset, 371);
    EXPECT_EQ(both.result, 2);
    EXPECT_EQ(both.patches.size(), 1u);
    EXPECT_EQ(both.samples, std::vector<std::string>{folder.Os("both/Item.wav")});
    // With the flag set the same item must report its WAV file and no patch.
    const UnityRun alone =
        RunUnityDriver(ConvertUnitySample, folder.Path("s.uds"), folder.Path("alone"), offset, 371, 0x10);
    EXPECT_EQ(alone.result, 2);
    EXPECT_EQ(alone.patches.size(), 0u);
    EXPECT_EQ(alone.samples, std::vector<std::string>{folder.Os("alone/Item.wav")});
    const std::size_t logStart = UnityDriverLog().size();
    // Two bytes further on, the offset still lies in the file but no longer at the start of a
    // record, so a mere bounds check would not be enough to refuse it.
    const UnityRun wrong =
        RunUnityDriver(ConvertUnitySample, folder.Path("s.uds"), folder.Path("wrong"), offset + 2, 371);
    EXPECT_EQ(wrong.result, 1);
    EXPECT_TRUE(wrong.samples.empty());
    EXPECT_NE(UnityDriverLog().find("holds no sample record of the bank", logStart), std::string::npos);

    // Damage elsewhere in the bank, which cuts its walk before the item's
    // record, leaves an intact item converting to the same file.
    std::istringstream damaged(RunPython(UnityDriverScript(folder, R"py(
P, K, S = example(4)
for name, programs, samples in (('cut-sample', P, [dict(S[0], framecount=0x7FFFFFFF)] + S[1:]),
                                ('cut-program', [dict(P[0], namelen=-2)] + P[1:], S)):
    data, w = bank(4, programs, K, samples)
    open(FOLDER + '/' + name + '.uds', 'wb').write(data)
    print(name, w['samples'][1])
)py")));
    // The file written from the undamaged bank is the reference for the two damaged ones. It must
    // not be empty, or the comparisons below could pass with nothing written.
    const std::string intact = ReadBytes(folder.Os("alone/Item.wav"));
    ASSERT_FALSE(intact.empty());
    // Reads one pair per bank, a name and the offset of the second sample in that very bank, until
    // the output ends. The offset is taken anew because each bank is built separately and its
    // records need not lie where they lay before.
    for (std::string name; damaged >> name;) {
        SCOPED_TRACE(name);
        int32_t at = 0;
        damaged >> at;
        const UnityRun run =
            RunUnityDriver(ConvertUnitySample, folder.Path(name + ".uds"), folder.Path(name), at, 371, 0x10);
        EXPECT_EQ(run.result, 2);
        EXPECT_EQ(run.samples, std::vector<std::string>{folder.Os(name + "/Item.wav")});
        EXPECT_EQ(ReadBytes(folder.Os(name + "/Item.wav")), intact);
    }
}

// Stands in for the user: each yes/no question is answered yes, so a cancelled run needs nobody at
// the screen, and the folder chooser returns an empty path.
class UnityYesDialogs : public ConverterDialogs {
public:
    bool AskYesNo(void*, std::u16string_view, std::u16string_view) override { return true; }
    std::u16string ChooseFolder(void*, std::u16string_view) override { return {}; }
};

// Progress callback that requests a cancel while the first entry's text contains the string behind
// context. The flag is written on every call, so it goes back to 0 at steps that do not match. The
// test for an empty string is needed because find would report a match at 0 for it and cancel at
// once; a null text is treated as empty.
int UnityCancelAt(ProgressEntry* entries, int32_t, int32_t, void* context)
{
    const std::string text = entries[0].text ? N(entries[0].text) : "";
    const auto& at = *static_cast<const std::string*>(context);
    entries[0].cancelRequested = !at.empty() && text.find(at) != std::string::npos ? 1 : 0;
    return 0;
}

// Cancelled at each step, the driver answers 1: before the extraction
// nothing is written; after it the samples stay on disk and the programs
// written until then are reported.
TEST(UnityDriver, CancelsKeepWhatWasWritten)
{
    const ScratchFolder folder;
    RunPython(UnityDriverScript(folder, R"py(
P, K, S = example(2)
open(FOLDER + '/c.uds', 'wb').write(bank(2, P, K, S)[0])
)py"));
    UnityYesDialogs dialogs;
    // The pointer goes to a local object, so it has to be taken back before the test returns. The
    // loop uses EXPECT and no ASSERT, which would return early and leave the pointer dangling.
    SetConverterDialogs(&dialogs);
    const struct {
        const char* at;
        bool samples;
        // The steps come in the order of the run. "Pad" is the second program, so a cancel while
        // it is parsed finds the samples extracted and one patch, "Leads", already written.
        std::size_t patches;
    } cases[] = {{"reading Unity", false, 0}, {"extracting", false, 0}, {"parsing \"Pad\"", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        std::string at = c.at;
        // One entry with room for 256 characters; the sink below repeats both numbers, and the
        // matching free takes the same entry count.
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        ProgressSink sink{1, entries, UnityCancelAt, &at, 256};
        ConversionOptions options{};
        int32_t targetKind = 271, position = 0;
        SamplerObjectList written;
        // The index of the case, 0 to 2, names its folder. The loop variable must be a reference
        // for this subtraction to work; a copy would not lie in the array. With separate folders,
        // Alpha.wav can only come from the case being checked.
        const std::string out = folder.Os("out" + std::to_string(&c - cases));
        TranslationCall call;
        call.sourcePath = folder.Path("c.uds");
        call.fileType = 275;
        call.position = &position;
        call.programFolder = FromOsPath(out);
        call.sampleFolder = FromOsPath(out);
        call.targetKind = &targetKind;
        call.options = &options;
        call.sink = &sink;
        call.written = &written;
        EXPECT_EQ(ConvertUnity(call), 1);
        FreeProgressEntries(entries, 1);
        // The samples go into a subfolder named after the bank file, here "c" for c.uds, so the
        // presence of the first sample tells whether the extraction took place.
        EXPECT_EQ(std::filesystem::exists(out + "/c/Alpha.wav"), c.samples);
        EXPECT_EQ(std::count_if(written.begin(), written.end(), [](const auto& i) { return i->FileType == 271; }),
                  static_cast<std::ptrdiff_t>(c.patches));
    }
    SetConverterDialogs(nullptr);
}

// A volume too small for the second sample: the extraction stops there
// with "no space", the table names only the sample written, and the bank
// writes no instrument.
TEST(UnityDriver, AFullVolumeEndsTheConversion)
{
    const ScratchFolder folder;
    RunPython(UnityDriverScript(folder, R"py(
P, K, S = example(2)
S = S[:1] + [dict(S[1], frames=30000)] + S[2:]
open(FOLDER + '/big.uds', 'wb').write(bank(2, P, K, S)[0])
)py"));
    const std::string small = folder.Os("small");
    std::filesystem::create_directories(small);
    // The checks inside are folded into one bool instead of EXPECT calls, since a single number is
    // what comes back to the test: true arrives as 1. A failure therefore does not tell which
    // condition broke.
    const int result = RunOnSmallVolume(small, [&] {
        const UnityBankLayout bank = ReadUnityLayout(folder.Path("big.uds"));
        FileTable table;
        SamplerObjectList items;
        FileUtil::CreateFolder(folder.Path("small/x"));
        // Code 4 is "no space". Alpha fits, so row 0 names a file and one item is reported; Beta,
        // raised to 30000 frames, does not, so its row and the one after it stay empty and no part
        // of Beta.wav may be left on disk. Target 198 writes WAV files; the last test uses 199 for
        // AIFF.
        const bool extraction = ExtractUnitySamples(folder.Path("big.uds"), bank, folder.Path("small/x"), 198,
                                                    table, items) == 4 &&
                                !table[0][0].empty() && table[1][0].empty() && table[2][0].empty() &&
                                items.size() == 1 && !std::filesystem::exists(small + "/x/Beta.wav");
        // The whole driver then runs on the same volume, which still holds what the first
        // extraction wrote. It must pass the code 4 on and report no patch.
        const UnityRun run = RunUnityDriver(ConvertUnity, folder.Path("big.uds"), folder.Path("small/whole"), 0, 275);
        return extraction && run.result == 4 && run.patches.empty();
    });
    // Where the small volume cannot be set up, the test is skipped, so that the environment is not
    // reported as a failure of the converter.
    if (result == ChildCannotStart)
        GTEST_SKIP() << "no mount namespace for a small volume here";
    EXPECT_EQ(result, 1);
}

// Adds a scratch folder to the library fixture, whose entry and Convert the tests use. GoogleTest
// builds a new fixture for each test, so no files pass from one test to the next.
class UnityLibrary : public ConverterLibraryTest {
protected:
    ScratchFolder scratch;
};

// Through the library: a whole bank writes one instrument per program with
// zones, whose zones refer to the extracted samples,
// a program item only its program, a sample item its WAV file and an
// instrument; every patch inflates and passes xmllint.
TEST_F(UnityLibrary, BanksProgramsAndSamplesConvert)
{
    // Prints the offset of the third sample, Gamma, once per bank. The loop below reads these
    // numbers in turn, so both loops must go through the kinds in the same order, 1 then 3.
    const std::string offsets = RunPython(UnityDriverScript(scratch, R"py(
for kind in (1, 3):
    P, K, S = example(kind)
    data, w = bank(kind, P, K, S)
    open(FOLDER + '/Bank%d.uds' % kind, 'wb').write(data)
    print(w['samples'][2])
)py"));
    std::istringstream numbers(offsets);
    for (const int kind : {1, 3}) {
        SCOPED_TRACE(kind);
        int32_t gamma = 0;
        numbers >> gamma;
        const std::string bankName = "Bank" + std::to_string(kind);
        const std::string source = scratch.Os(bankName + ".uds");
        std::vector<std::string> written;
        const std::string out = scratch.Os("out" + std::to_string(kind));
        // The assertions stop the test here on failure because the script further down indexes
        // written, program and sample.
        ASSERT_EQ(Convert(source, 275, bankName + ".uds", out, written), 2);
        // "Pad" keeps one zone: the one whose name matches no sample takes
        // the file of its sample number.
        const std::string folder = out + "/" + bankName + "/";
        ASSERT_EQ(written, (std::vector<std::string>{folder + "Leads.vqi", folder + "Pad.vqi", folder + "_.vqi"}));
        std::vector<std::string> program;
        // The third program alone; its name, empty, makes "_".
        ASSERT_EQ(Convert(source, 351, "Third", out, program, 0, 3), 2);
        EXPECT_EQ(program, std::vector<std::string>{out + "/Third/_.vqi"});
        // The same vector is passed again, and the next line expects one path in it, so the result
        // of the previous call must not remain. From here on program[0] is the "Leads" patch,
        // which the script checks.
        ASSERT_EQ(Convert(source, 351, "Leads", out, program, 0, 1), 2);
        EXPECT_EQ(program, std::vector<std::string>{out + "/Leads/Leads.vqi"});
        std::vector<std::string> sample;
        ASSERT_EQ(Convert(source, 371, "Gamma", out, sample, 0, gamma), 2);
        ASSERT_EQ(sample.size(), 1u);
        const std::string wav = out + "/Gamma/Gamma.wav";
        // Element 2 of the example is its sample list. The bank's samples lie one folder below its
        // patches, in a folder that also bears the bank's name, as in out1/Bank1/Bank1/Alpha.wav.
        std::string script = "S = example(" + std::to_string(kind) + ")[2]\nwant = FOLDER + '/out" +
                             std::to_string(kind) + "/" + bankName + "/" + bankName + "/'\n";
        // The expected list follows the patch's references in order and with repeats: "Leads"
        // refers to Beta twice, and the third program goes through its three samples two times.
        script += "check_patch('" + written[0] +
                  "', [want + n + '.wav' for n in ('Alpha', 'Beta', 'Gamma', 'Beta', 'Delta')])\n";
        script += "check_patch('" + written[1] + "', [want + 'Alpha.wav'])\n";
        script += "check_patch('" + written[2] + "', [want + n + '.wav' for n in ('Alpha', 'Beta', 'Gamma') * 2])\n";
        script += "check_patch('" + program[0] + "')\ncheck_patch('" + sample[0] + "', ['" + wav + "'])\n";
        // Read as int32, a 24-bit sample stands in the upper bits: a value of 1 arrives as 256.
        // Shifting right by 8 gives 1 again and keeps the sign, so the frames can be compared with
        // the numbers that the bank was built from.
        script += "import soundfile\ndata, rate = soundfile.read('" + wav +
                  "', dtype='int32', always_2d=True)\n"
                  "assert [tuple(int(v) >> 8 for v in row) for row in data] == frames_of(S[2])\nprint('checked')\n";
        EXPECT_EQ(RunPython(UnityDriverScript(scratch, script)), "checked\n");

        // Asked for AIFF samples, the sample item writes the same frames as
        // an AIFF file.
        std::u16string sourceText = U(source), display = u"Gamma", programs = U(out + "-aiff");
        SamplerObject request{};
        request.SourcePath = sourceText.data();
        request.DisplayName = display.data();
        request.DestProgramPath = programs.data();
        request.FileType = 371;
        request.LocatorL = gamma;
        request.Translate = 1;
        ConversionOptions options{};
        // This option word set to 1 selects AIFF for the samples; with the zeroed options the same
        // item gives a WAV file.
        options.words[17] = 1;
        ASSERT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, CollectWrittenInstruments, &sample), 2);
        // Both files are decoded before they are compared, so the different byte order of the two
        // formats does not matter. The length check keeps two empty files from counting as equal.
        EXPECT_EQ(RunPython("import soundfile as sf, numpy as np\n"
                            "a = sf.read(r'" + out + "-aiff/Gamma/Gamma.aif', dtype='int32')[0]\n"
                            "w = sf.read(r'" + wav + "', dtype='int32')[0]\nprint(len(a) > 0 and np.array_equal(a, w))\n"),
                  "True\n");
    }
}

// A folder run that writes straight into the destinations puts the
// programs of two banks of one folder into one folder: a program of a name
// that the other bank's program took is numbered instead of writing over
// its file, and running again replaces the run's own files.
TEST_F(UnityLibrary, AFolderRunKeepsProgramsOfOneNameFromTwoBanksApart)
{
    // Both banks get identical contents, so each of the three program names collides with its twin
    // in the other bank.
    RunPython(UnityDriverScript(scratch, R"py(
os.makedirs(FOLDER + '/in')
P, K, S = example(1)
for name in ('Alpha', 'Bravo'):
    open(FOLDER + '/in/' + name + '.uds', 'wb').write(bank(1, P, K, S)[0])
)py"));
    // The second pass finds the six files of the first already in place. It must end with the same
    // six names; numbering against its own earlier output would add further ones.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const FolderRunResult run = RunFolderStraight(entry, scratch);
        ASSERT_EQ(run.result, 2);
        // The names are in byte order, where a space comes before a dot, so "Leads 1.vqi" stands
        // ahead of "Leads.vqi".
        EXPECT_EQ(run.programs, (std::vector<std::string>{"Leads 1.vqi", "Leads.vqi", "Pad 1.vqi", "Pad.vqi",
                                                          "_ 1.vqi", "_.vqi"}));
    }
}

// A bank of more samples than a table of 3000 rows holds: the zone of its
// last sample refers to that sample's own file. AIFF targets keep the
// bank's big-endian frames.
TEST_F(UnityLibrary, SampleTablesGrowAndAiffKeepsTheBytes)
{
    // 3001 one-frame samples come first, so "Last" is number 3002 counted from 1, beyond row 3000
    // of the table. The second bank keeps just the first sample and "Last"; its samples are
    // extracted below without converting its program, so the zone's number 3002 plays no part
    // there.
    RunPython(UnityDriverScript(scratch, R"py(
S = [dict(name='s%d' % i, frames=1) for i in range(3001)] + [dict(name='Last', frames=40, bits=24, channels=2)]
P = [dict(name='Many', layers=[dict(keymap=1), {}])]
K = [dict(zones=[dict(name='s0', sample=1, hi=60), dict(name='Last', sample=3002, lo=60)])]
open(FOLDER + '/Many.uds', 'wb').write(bank(3, P, K, S)[0])
open(FOLDER + '/Two.uds', 'wb').write(bank(1, P, K, S[:1] + S[-1:])[0])
)py"));
    std::vector<std::string> written;
    ASSERT_EQ(Convert(scratch.Os("Many.uds"), 275, "Many.uds", scratch.Os("out"), written), 2);
    ASSERT_EQ(written.size(), 1u);
    const UnityBankLayout bank = ReadUnityLayout(scratch.Path("Two.uds"));
    FileTable table;
    SamplerObjectList items;
    FileUtil::CreateFolder(scratch.Path("aiff"));
    // The extraction is called directly with target 199, which writes .aif files, on the layout
    // read just above from the same bank.
    ASSERT_EQ(ExtractUnitySamples(scratch.Path("Two.uds"), bank, scratch.Path("aiff"), 199, table, items), 2);
    // The patch must name Last.wav itself, which shows that the row past 3000 was filled and
    // found. The AIFF frames are then compared with the generated 24-bit stereo values, using the
    // same shift by 8 as for the WAV file.
    const std::string script = "want = FOLDER + '/out/Many/Many/'\ncheck_patch('" + written[0] +
                               "', [want + 's0.wav', want + 'Last.wav'])\n" + R"py(
import soundfile
data, rate = soundfile.read(FOLDER + '/aiff/Last.aif', dtype='int32', always_2d=True)
assert [tuple(int(v) >> 8 for v in row) for row in data] == frames_of(dict(frames=40, bits=24, channels=2))
print('checked')
)py";
    EXPECT_EQ(RunPython(UnityDriverScript(scratch, script)), "checked\n");
}

} // namespace
