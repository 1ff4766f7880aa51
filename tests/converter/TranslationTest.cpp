// One translation through the exported entry and the dispatcher, with test
// drivers in the dispatch table.
#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/CompressedContainer.h"
#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/dispatch/Session.h"
#include "converter/files/SessionLog.h"
#include "converter/drivers/Translation.h"
#include "converter/dispatch/Dispatch.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/SoundFontBuilder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Stands in for the real dialogs so that a test runs without a user. Each call is recorded in
// shown as one line of text, and the answers come from fields the test sets beforehand.
class TranslationDialogs : public ConverterDialogs {
public:
    bool AskYesNo(void*, std::u16string_view text, std::u16string_view caption) override
    {
        shown.push_back(N(caption) + ": " + N(text));
        // A true answer confirms the cancel that the question is about, hence the field's name.
        return cancel;
    }
    std::u16string ChooseFolder(void*, std::u16string_view title) override
    {
        shown.push_back("choose: " + N(title));
        return chosen;
    }
    void ShowMessage(void*, std::u16string_view text, std::u16string_view caption) override
    {
        shown.push_back(N(caption) + ": " + N(text));
    }

    bool cancel = false;
    // Left empty, this is what a user who cancels the folder choice returns.
    std::u16string chosen;
    // Holds questions, folder prompts and messages in one list in the order they appeared, so an
    // empty list proves that the user saw nothing.
    std::vector<std::string> shown;
};

// What the caller's callbacks saw.
struct CallerLog {
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> sourceLists;
    // One entry per progress callback, holding the number of rows that callback was given; its
    // size is therefore also the number of callbacks so far.
    std::vector<int> progressCounts;
    std::vector<std::string> items; // caller paths of the handed-over items
    int objectCalls = 0;
    // Counts from one; the default -1 matches no call, so nothing is cancelled unless a test asks
    // for it.
    int cancelOnProgressCall = -1;
    // Removes the folders of the items handed over, before the call ends.
    bool removeHandedFolders = false;
};

// Keeps its own copies of the title and texts, so the log does not depend on the list once the
// callback has returned.
int SeeStrings(const StringList* list, void* context)
{
    auto& log = *static_cast<CallerLog*>(context);
    log.titles.push_back(N(list->title));
    std::vector<std::string> names;
    for (int i = 0; i < list->count; ++i)
        names.push_back(N(list->texts[i]));
    log.sourceLists.push_back(names);
    return 0;
}

int SeeProgress(ProgressEntry* entries, int32_t count, int32_t, void* context)
{
    auto& log = *static_cast<CallerLog*>(context);
    // The count is stored before the comparison below, which is what makes the first callback
    // number 1 and not 0.
    log.progressCounts.push_back(count);
    if (log.cancelOnProgressCall == static_cast<int>(log.progressCounts.size()))
        entries[0].cancelRequested = 1;
    return 0;
}

int SeeObjects(const SamplerObject* items, int32_t count, void* context)
{
    auto& log = *static_cast<CallerLog*>(context);
    ++log.objectCalls;
    // An empty result must come as a null pointer with count 0, and a null pointer must not come
    // with any other count.
    EXPECT_EQ(items == nullptr, count == 0);
    for (int i = 0; i < count; ++i) {
        // The path is copied into the log before the folder is removed, since the removal below
        // works from the logged copy.
        log.items.push_back(N(items[i].SourcePath));
        if (log.removeHandedFolders)
            std::filesystem::remove_all(std::filesystem::path(log.items.back()).parent_path());
    }
    return 0;
}

// What the test driver was handed, one record per call.
struct DriverSeen {
    FileType fileType;
    // Holds -1 when the call carried no position at all, which keeps that case apart from a
    // position of 0.
    int32_t position;
    std::string programFolder;
    std::string sampleFolder;
    std::string label;
};
// The test driver and the tests share these variables at file scope. They outlive a single test,
// so SetUp puts them back to their defaults before each one.
std::vector<DriverSeen> driverCalls;
int driverAnswer = 2;
bool driverWrites = true;
// The file is written as the writer writes its patch files, to be put on
// disk as the call ends.
bool driverWritesContainer = false;

// Writes one patch file named after the source into the program folder.
int TestDriver(TranslationCall& call)
{
    // Recorded before any return, so a call that converts nothing is still counted.
    driverCalls.push_back({call.fileType, call.position ? *call.position : -1, N(call.programFolder),
                           N(call.sampleFolder), N(call.label)});
    // With the default answer this reports 2 while adding nothing to the written list, the case of
    // a driver that finds nothing to convert.
    if (!driverWrites)
        return driverAnswer;
    // A source in/Piano Bank.sf2 with the program folder out/Piano Bank gives out/Piano Bank/Piano
    // Bank.vqi.
    const std::u16string file = PathUtil::AddTrailingSeparator(call.programFolder) +
                                PathUtil::RemoveExtension(PathUtil::GetFileName(call.sourcePath)) + u".vqi";
    if (driverWritesContainer) {
        const uint8_t text[] = "<patch/>";
        // One is taken off the array size to leave out the terminating zero, so eight bytes are
        // written.
        EXPECT_EQ(WriteCompressedContainer(file, text, sizeof text - 1, InstrumentContainer, 0), ContainerWritten);
    } else {
        WriteBytes(ToOsPath(file), "<patch/>");
    }
    auto item = std::make_unique<CSamplerObject>();
    item->SetPathAndName(PathUtil::GetFileName(file), file);
    item->FileType = VantrelTargetKind;
    // The list takes over ownership of the item here; item must not be used after the move.
    call.written->push_back(std::move(item));
    return driverAnswer;
}

// Sets up a translation with recorded dialogs, a recording driver and a scratch folder. Requests
// go through GetSamplerObject, as a caller's would, and what comes back is read from caller,
// dialogs and driverCalls.
class Translation : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetConverterDialogs(&dialogs);
        for (FileType code : StubbedCodes) {
            // The built-in driver has to be fetched before it is replaced. Its place in builtIn
            // matches the code's place in StubbedCodes, and TearDown relies on that to put each
            // one back.
            builtIn.push_back(FindTranslationDriver(code));
            SetTranslationDriver(code, TestDriver);
        }
        driverCalls.clear();
        driverAnswer = 2;
        driverWrites = true;
        driverWritesContainer = false;
        // Zero in word 14 gives each source an output folder of its own name below the
        // destination.
        options.words[14] = 0;
    }
    void TearDown() override
    {
        // The dialogs object is a member of this fixture, so the global pointer to it must be
        // cleared before the fixture is destroyed.
        SetConverterDialogs(nullptr);
        // The drivers the build has come back, for the tests that follow.
        for (std::size_t i = 0; i < StubbedCodes.size(); ++i)
            SetTranslationDriver(StubbedCodes[i], builtIn[i]);
    }

    // Code 241 needs no stub of its own, because such a request reaches the driver as 212.
    static constexpr std::array<FileType, 5> StubbedCodes = {206, 212, 202, 198, 225};
    std::vector<TranslationDriver> builtIn;

    // A translation request in the caller's form; the texts live in the test.
    int Translate(const std::string& source, FileType code, const std::string& display,
                  const std::u16string& programFolder, int32_t position = 0)
    {
        // The request holds bare pointers into these strings. They are members, not locals, so
        // that they stay valid and unchanged through the call.
        sourceText = U(source);
        displayText = U(display);
        programText = programFolder;
        SamplerObject request{};
        request.SourcePath = sourceText.data();
        // An empty display name is sent as a null pointer, not as an empty text.
        request.DisplayName = display.empty() ? nullptr : displayText.data();
        request.DestProgramPath = programText.data();
        request.FileType = code;
        request.LocatorL = position;
        request.Translate = 1;
        // These two flags have the values that enumeration reports for a file with content, see
        // AFileOfSamplesAloneHasContent.
        request.FlagH = 1;
        request.IsFolder = 1;
        // All three callbacks receive the same log as their context, and each casts it back to
        // CallerLog.
        return GetSamplerObject(nullptr, &request, &options, SeeStrings, SeeProgress, SeeObjects, &caller);
    }

    // A translation of the scratch folder's "in" into its "programs" and
    // "samples", as a caller asks for a folder run.
    int TranslateFolder()
    {
        // Unlike Translate, this gives a sample destination of its own and no display name, so
        // programs and samples end up below separate roots.
        sourceText = U(scratch.Os("in"));
        programText = U(scratch.Os("programs"));
        samplesText = U(scratch.Os("samples"));
        SamplerObject request{};
        request.SourcePath = sourceText.data();
        request.DestProgramPath = programText.data();
        request.DestSamplePath = samplesText.data();
        request.FileType = FolderFileType;
        request.Translate = 1;
        return GetSamplerObject(nullptr, &request, &options, SeeStrings, SeeProgress, SeeObjects, &caller);
    }

    ScratchFolder scratch;
    TranslationDialogs dialogs;
    ConversionOptions options{};
    CallerLog caller;
    std::u16string sourceText, displayText, programText, samplesText;
};

TEST_F(Translation, OneFileReachesItsDriverAndTheWrittenFileIsHandedOver)
{
    // The content is no real SoundFont. That does not matter here, since the request names the
    // kind itself and the test driver does not read the file.
    scratch.Write("in/Piano Bank.sf2", "x");
    EXPECT_EQ(Translate(scratch.Os("in/Piano Bank.sf2"), 206, "Piano Bank.sf2", U(scratch.Os("out"))), 2);
    EXPECT_EQ(options.words[15], 1) << "a translation marks the options";
    ASSERT_EQ(driverCalls.size(), 1u);
    EXPECT_EQ(driverCalls[0].programFolder, N(FromOsPath(scratch.Os("out/Piano Bank"))));
    // The request names no sample destination, so samples go where the programs go.
    EXPECT_EQ(driverCalls[0].sampleFolder, driverCalls[0].programFolder);
    EXPECT_EQ(caller.titles, std::vector<std::string>{"SoundFont Conversion"});
    EXPECT_EQ(caller.sourceLists, (std::vector<std::vector<std::string>>{{"Piano Bank.sf2"}}));
    EXPECT_EQ(caller.progressCounts, std::vector<int>{1});
    EXPECT_EQ(caller.items, std::vector<std::string>{scratch.Os("out/Piano Bank/Piano Bank.vqi")})
        << "items come back in the caller's form";
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Os("out/Piano Bank")));
}

TEST_F(Translation, OutputNamesAndFolders)
{
    struct Case {
        std::string display;
        int32_t direct;
        std::string folder;
    } cases[] = {
        {"Strings.gig", 0, "out/Strings"},     // a known extension goes
        {"Strings.xyz", 0, "out/Strings.xyz"}, // any other stays
        {"A:B?.sf2", 0, "out/A_B_"},           // invalid characters become "_"
        {"Strings.sf2", 1, "out"},             // word 14: straight into the destination
    };
    scratch.Write("in/x.sf2", "x");
    for (const Case& c : cases) {
        // SetUp runs once per test and not once per row, so the record of the previous row has to
        // be dropped here.
        driverCalls.clear();
        options.words[14] = c.direct;
        EXPECT_EQ(Translate(scratch.Os("in/x.sf2"), 206, c.display, U(scratch.Os("out"))), 2) << c.display;
        ASSERT_EQ(driverCalls.size(), 1u);
        // For A:B?.sf2 the extension goes and the two invalid characters turn into underscores,
        // which leaves A_B_.
        EXPECT_EQ(driverCalls[0].programFolder, N(FromOsPath(scratch.Os(c.folder)))) << c.display;
    }
}

TEST_F(Translation, ThePlaceholderFolderAsksTheUserAndACancelEndsTheCall)
{
    scratch.Write("in/x.sf2", "x");
    dialogs.chosen = FromOsPath(scratch.Os("chosen"));
    // This exact path is not used as a destination: it makes the converter ask. The chosen folder
    // then replaces it, and the usual folder named after the source is added below, giving
    // chosen/x.
    EXPECT_EQ(Translate(scratch.Os("in/x.sf2"), 206, "x", u"C:\\TEMP\\VConvert"), 2);
    ASSERT_EQ(driverCalls.size(), 1u);
    EXPECT_EQ(driverCalls[0].programFolder, N(FromOsPath(scratch.Os("chosen/x"))));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].starts_with("choose: Please select the folder"));

    dialogs.chosen.clear();
    // The log is emptied so that the sum below counts the second call alone. driverCalls is kept,
    // so its size of one still comes from the first call.
    caller = {};
    EXPECT_EQ(Translate(scratch.Os("in/x.sf2"), 206, "x", u"C:\\TEMP\\VConvert"), 1);
    EXPECT_EQ(caller.objectCalls + caller.titles.size() + caller.progressCounts.size(), 0u) << "no callbacks";
    EXPECT_EQ(driverCalls.size(), 1u);
}

TEST_F(Translation, KurzweilProgramsArriveAsFilesWithTheirPosition)
{
    scratch.Write("in/k.krz", "x");
    // Both requests carry 4096, but it reaches the driver just for 241, a single program inside
    // the file. The request for 212 means the whole file, so its position is replaced by 0.
    EXPECT_EQ(Translate(scratch.Os("in/k.krz"), 241, "k", U(scratch.Os("out")), 4096), 2);
    EXPECT_EQ(Translate(scratch.Os("in/k.krz"), 212, "k", U(scratch.Os("out")), 4096), 2);
    ASSERT_EQ(driverCalls.size(), 2u);
    EXPECT_EQ(driverCalls[0].fileType, 212);
    EXPECT_EQ(driverCalls[0].position, 4096);
    EXPECT_EQ(driverCalls[1].position, 0) << "a whole Kurzweil file starts at 0";
}

TEST_F(Translation, KindsWithoutADriverOrWithoutOutputAreNotSupported)
{
    scratch.Write("in/x.sf2", "x");
    // 999 and 348 have no test driver, while 225 has one that answers 2 without writing. The user
    // gets the same message in each case, so success without output counts as unsupported.
    for (FileType code : {999, 348, 225}) {
        dialogs.shown.clear();
        caller = {};
        driverWrites = code != 225; // the EXS test driver converts nothing
        // The session log is shared by the rows and may already hold the same sentence. Taking its
        // length first means that just the text added by this call is searched.
        const std::string before = ReadBytes(ToOsPath(SessionLogPath()));
        EXPECT_EQ(Translate(scratch.Os("in/x.sf2"), code, "x", U(scratch.Os("out"))), 1) << code;
        EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).substr(before.size()).find(
                      "FileType " + std::to_string(code) + " is not supported for translation"),
                  std::string::npos)
            << code;
        ASSERT_EQ(dialogs.shown.size(), 1u) << code;
        EXPECT_EQ(dialogs.shown[0], "FileType not supported: \"x\"; this FileType (" + std::to_string(code) +
                                        "), is not supported for translation at this time.");
        // The object callback still runs once, with a null list, so a caller waiting for it gets
        // an end to the request.
        EXPECT_EQ(caller.objectCalls, 1) << "the caller hears of nothing";
        EXPECT_TRUE(caller.items.empty());
    }
}

TEST_F(Translation, AFolderOnACdIsWalkedOnlyOnMediaWithABulkWalk)
{
    // Drive numbers carry the medium in bits 6 to 11: 650 an Akai CD, 832 a
    // Kurzweil CD, 960 a Mac HFS CD. A folder on an Akai CD is refused
    // without a word; one on the other two is walked, and as these drives
    // hold nothing readable, converts nothing without failing.
    struct Case {
        const char* path;
        int result;
    } cases[] = {
        {"650\\Partition A", 1},
        {"832\\Programs", 2},
        {"960\\Sets", 2},
    };
    // Divided by 64 the three numbers give 10, 13 and 15, which are the medium codes; in 650 a
    // remainder of 10 is left in the lower bits.
    for (const Case& c : cases) {
        dialogs.shown.clear();
        caller = {};
        EXPECT_EQ(Translate(c.path, 29, "", U(scratch.Os("out"))), c.result) << c.path;
        EXPECT_TRUE(dialogs.shown.empty()) << c.path;
        // Refused or walked without a result, the caller gets one empty hand-over, so the return
        // value alone tells the two outcomes apart.
        EXPECT_EQ(caller.objectCalls, 1) << c.path;
        EXPECT_TRUE(caller.items.empty()) << c.path;
    }
    EXPECT_TRUE(driverCalls.empty());
}

TEST_F(Translation, AFailedDriverHandsNothingOver)
{
    scratch.Write("in/x.sf2", "x");
    // The driver still writes its file and adds an item to the list. The answer 3 alone is what
    // keeps that item from the caller.
    driverAnswer = 3;
    EXPECT_EQ(Translate(scratch.Os("in/x.sf2"), 206, "x", U(scratch.Os("out"))), 1);
    EXPECT_EQ(caller.objectCalls, 1);
    EXPECT_TRUE(caller.items.empty());
}

// The call puts the patch files it wrote on disk before it returns; a file
// that cannot be put there (its folder gone, here at the caller's hands
// once it was handed over) is a write that failed, and so is the call.
TEST_F(Translation, AFileThatCannotBePutOnDiskFailsTheCall)
{
    scratch.Write("in/x.sf2", "x");
    // The container form matters here: such a file reaches the disk as the call ends, after the
    // hand-over. A file written at once would already be there, and removing its folder would go
    // unnoticed.
    driverWritesContainer = true;
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "folder removed" : "folder kept");
        // The reset clears removeHandedFolders too, so the flag has to be set after it.
        caller = {};
        caller.removeHandedFolders = removed;
        EXPECT_EQ(Translate(scratch.Os("in/x.sf2"), 206, "x", U(scratch.Os("out"))), removed ? 1 : 2);
        // The item is handed over in both rounds, because the failed write comes to light after
        // the object callback has run.
        EXPECT_EQ(caller.items, std::vector<std::string>{scratch.Os("out/x/x.vqi")});
    }
}

// Everything below a folder, as paths relative to it, folders included.
std::vector<std::string> TreeBelow(const std::string& root)
{
    std::vector<std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        tree.push_back(std::filesystem::relative(entry.path(), root).string());
    // Directory iteration has no fixed order, so the list is sorted to make it comparable.
    std::sort(tree.begin(), tree.end());
    return tree;
}

// A folder request is refused, but its folder of the folder's name is made
// first: that name is the request's last component, which may be "." or
// "..", or, inside a medium's path, hold separators of its own. Whatever
// it is, the one folder made lies inside the destination.
TEST_F(Translation, FolderRequestsOfSlicesAreRefusedAndMakeTheirFolderInsideTheDestination)
{
    scratch.Write("in/x.rx2", "x");
    const struct {
        std::string source;
        const char* folder;
    } cases[] = {
        {scratch.Os("in") + "/", "in"},
        {scratch.Os("in/x/..") + "/", "_"},
        {scratch.Os("in/.") + "/", "_"},
        {scratch.Os("in/...rx2") + "/", "_"}, // "..." once its known extension is gone
        {"{" + scratch.Os("cd.img") + "}Vol:a\\..\\..\\evil:", "a_.._.._evil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        dialogs.shown.clear();
        // The row's index, worked out from its address in the array, gives each row its own
        // destination, d0 to d4.
        const std::string destination = scratch.Os("d" + std::to_string(&c - cases));
        // The destination is one level deeper, at out, so that a folder name that climbed one step
        // would land in dN and show in the tree below.
        EXPECT_EQ(Translate(c.source, 226, "shown", U(destination + "/out")), 1);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0], "Bulk Conversions not supported: Bulk conversion of Folders are not supported "
                                    "for translation at this time.");
        // Exactly two folders may exist: out itself and the single one named after the source. In
        // the medium path the last component lies between the colons, and its backslashes become
        // underscores.
        EXPECT_EQ(TreeBelow(destination), (std::vector<std::string>{"out", std::string("out/") + c.folder}));
        EXPECT_TRUE(driverCalls.empty());
    }
    // The whole scratch folder is compared as well, which catches a name that climbed out of dN
    // altogether. cd.img is not in the list because the test does not create it; the request is
    // refused without it.
    EXPECT_EQ(TreeBelow(scratch.Os()), (std::vector<std::string>{"d0", "d0/out", "d0/out/in", "d1", "d1/out",
                                                                 "d1/out/_", "d2", "d2/out", "d2/out/_", "d3",
                                                                 "d3/out", "d3/out/_", "d4", "d4/out",
                                                                 "d4/out/a_.._.._evil", "in", "in/x.rx2"}))
        << "nothing outside the destinations";
}

// Source folders whose names end in blanks give output folders without
// them, the programs' and the samples' alike, at every depth; two source
// folders that make one output folder ("SOUNDS " and "SOUNDS") get one
// each, the second numbered.
TEST_F(Translation, AFolderRunTrimsTheFoldersItNamesAfterTheSourcesFolders)
{
    // These twelve bytes are a RIFF header with the sfbk form type and nothing more. A folder run
    // names no kinds, so the files need enough of a header to be detected.
    const std::string header = RunPython("import struct,sys; sys.stdout.buffer.write(b'RIFF'+struct.pack('<I',4)+b'sfbk')");
    scratch.Write("in/SOUNDS /Bank.sf2", header);
    // Both folder levels end in a blank, which shows that trimming is not limited to the last one.
    scratch.Write("in/A /B /Other.sf2", header);
    scratch.Write("in/SOUNDS/Third.sf2", header);
    EXPECT_EQ(TranslateFolder(), 2);
    ASSERT_EQ(driverCalls.size(), 3u);
    std::map<std::string, std::string> folders; // the file's name -> its folder below both roots
    // Results are looked up by file name, so the test does not depend on the order in which the
    // folders are walked.
    for (const auto& call : driverCalls) {
        const std::string programs = N(FromOsPath(scratch.Os("programs/")));
        const std::string samples = N(FromOsPath(scratch.Os("samples/")));
        ASSERT_TRUE(call.programFolder.starts_with(programs)) << call.programFolder;
        ASSERT_TRUE(call.sampleFolder.starts_with(samples)) << call.sampleFolder;
        const std::string folder = call.programFolder.substr(programs.size());
        // Below their two roots the program and sample folders must be the same, including any
        // number added to tell folders apart.
        EXPECT_EQ(call.sampleFolder.substr(samples.size()), folder);
        // The last component is the folder made for the file itself, and the rest is the mirrored
        // source folder. From A/B/Other this stores A/B under Other.
        folders[folder.substr(folder.find_last_of("\\/") + 1)] = folder.substr(0, folder.find_last_of("\\/"));
    }
    EXPECT_EQ(folders["Other"], N(FromOsPath("A/B")));
    // A set is compared because it is left open which of the two source folders comes first and so
    // stays without a number.
    const std::set<std::string> sounds = {folders["Bank"], folders["Third"]};
    EXPECT_EQ(sounds, (std::set<std::string>{"SOUNDS", "SOUNDS 1"}));
}

TEST_F(Translation, GigaStudioFilesShowThreeEntriesOfLongerTexts)
{
    scratch.Write("in/g.gig", "x");
    // The position 7 passes through to the driver, unlike the one sent with a whole Kurzweil file.
    EXPECT_EQ(Translate(scratch.Os("in/g.gig"), 242, "g.gig", U(scratch.Os("out")), 7), 2);
    ASSERT_EQ(driverCalls.size(), 1u);
    EXPECT_EQ(driverCalls[0].position, 7);
    EXPECT_EQ(caller.progressCounts, std::vector<int>{3});
    EXPECT_EQ(caller.titles, std::vector<std::string>{"Giga Conversion"});

    // Only a file with the GigaStudio extension, in any case, reaches the
    // driver; any other is refused without a message.
    scratch.Write("in/g.bank", "x");
    // The file exists and its code has a driver, so the extension alone causes the refusal.
    EXPECT_EQ(Translate(scratch.Os("in/g.bank"), 202, "g", U(scratch.Os("out"))), 1);
    EXPECT_EQ(driverCalls.size(), 1u);
    EXPECT_TRUE(dialogs.shown.empty());
    ConversionOptions giga{};
    ProgressSink sink;
    SamplerObjectList written;
    scratch.Write("in/Upper.GIG", "x");
    // This call goes straight to the driver function and past the entry, so it brings its own
    // options, sink and list of written items.
    EXPECT_EQ(GigaToVantrel(nullptr, scratch.Path("in/Upper.GIG").c_str(), u"", nullptr, &giga, nullptr, nullptr,
                            &sink, nullptr, &written),
              2);
    ASSERT_EQ(driverCalls.size(), 2u);
    EXPECT_EQ(driverCalls[1].fileType, 202);
    // No position was passed in, yet the driver is given 0 and not a missing one, which the test
    // driver would have recorded as -1.
    EXPECT_EQ(driverCalls[1].position, 0);
    EXPECT_EQ(driverCalls[1].programFolder, N(scratch.Path("in\\"))) << "an empty program folder is the file's";
    EXPECT_EQ(written.size(), 1u);
}

TEST_F(Translation, AFolderIsConvertedFileByFileIntoMirroredFolders)
{
    // This file lies beside the SoundFont files to show that a folder run skips a kind it does not
    // convert without failing.
    scratch.Write("in/top.wav", "RIFF");
    scratch.Write("in/sub/Bank.sf2", "x");
    scratch.Write("in/sub/deeper/Other.sf2", "x");
    // Detection decides the kinds; the SoundFont files need a real header.
    const std::string header = RunPython("import struct,sys; sys.stdout.buffer.write(b'RIFF'+struct.pack('<I',4)+b'sfbk')");
    scratch.Write("in/sub/Bank.sf2", header);
    scratch.Write("in/sub/deeper/Other.sf2", header);
    EXPECT_EQ(TranslateFolder(), 2);
    ASSERT_EQ(driverCalls.size(), 2u) << "the WAV file is not converted";
    // Bank comes before Other because a folder's own files are converted before those in its
    // subfolders; the indexes here depend on that order.
    EXPECT_EQ(driverCalls[0].programFolder, N(FromOsPath(scratch.Os("programs/sub/Bank"))));
    EXPECT_EQ(driverCalls[0].sampleFolder, N(FromOsPath(scratch.Os("samples/sub/Bank"))));
    EXPECT_EQ(driverCalls[1].programFolder, N(FromOsPath(scratch.Os("programs/sub/deeper/Other"))));
    EXPECT_EQ(caller.titles, std::vector<std::string>{"Folder Bulk Conversion"});
    EXPECT_EQ(caller.progressCounts.front(), 2) << "the run's two entries; nested calls add none";
    // The caller hears once for the whole run. The converted file is on disk all the same, as the
    // check below shows.
    EXPECT_EQ(caller.objectCalls, 1);
    EXPECT_TRUE(caller.items.empty()) << "nested translations hand nothing over";
    EXPECT_TRUE(std::filesystem::exists(scratch.Os("programs/sub/deeper/Other/Other.vqi")));

    // A cancel at the first report, confirmed, stops before any conversion.
    driverCalls.clear();
    // A fresh log restarts the count of progress callbacks, so the 2 below refers to this run and
    // not to the first one.
    caller = {};
    caller.cancelOnProgressCall = 2;
    // Two settings make up the cancel: the log raises the request in the second progress callback,
    // and this answer confirms it when the user is asked.
    dialogs.cancel = true;
    EXPECT_EQ(TranslateFolder(), 1);
    EXPECT_TRUE(driverCalls.empty());
}

TEST(ConversionNames, FirstMatchingRowWins)
{
    // 999 matches no row and gets the general name, while 241 has a name of its own although it is
    // translated as 212.
    const std::pair<FileType, const char*> cases[] = {
        {201, "Akai Sample Conversion"}, {999, "Unspecified Conversion"}, {254, "Folder Bulk Conversion"},
        {198, "Sample Conversion"},      {229, "ACID Conversion"},        {369, "Apple Loops Conversion"},
        {29, "Bulk Conversion"},         {241, "Kurzweil Program Conversion"}};
    for (const auto& [code, name] : cases)
        EXPECT_EQ(N(GetConversionName(code, u"C:\\x")), name) << code;
    // A text that refers to no medium stays as it is, and the title follows from the code, here
    // 206.
    StringList* list = BuildDriveTypeList({u"Bank.sf2", u"C:\\x"}, 206, u"C:\\x");
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(N(list->texts[0]), "Bank.sf2");
    EXPECT_EQ(N(list->title), "SoundFont Conversion");
    // The list was made for the caller, who has to release it with this function.
    FreeStringList(list);
}

TEST(ConversionNames, DeviceReferencesAreNamedByTheMediumFound)
{
    // Images whose first sectors carry an Akai and a Kurzweil signature.
    ScratchFolder scratch;
    // Each image is three sectors of 512 zero bytes. The signatures go to offsets 128 and 3, both
    // inside the first sector.
    std::string akai(3 * 512, '\0'), kurzweil(3 * 512, '\0');
    akai.replace(128, 7, ";4@AENJ");
    kurzweil.replace(3, 4, "KCDM");
    scratch.Write("akai.iso", akai);
    scratch.Write("kurzweil.iso", kurzweil);
    // Braces around an image path mark it as a medium, and what follows the closing brace is the
    // path inside it.
    const std::u16string akaiImage = u"{" + scratch.Path("akai.iso") + u"}";
    const std::u16string kurzweilImage = u"{" + scratch.Path("kurzweil.iso") + u"}";

    const std::pair<std::u16string, const char*> names[] = {
        {kurzweilImage + u"\\Programs", "Kurzweil Bulk Conversion"},
        {akaiImage + u"\\Partition A", "Bulk Conversion"},
        {u"832\\Programs", "Kurzweil Bulk Conversion"},
        {u"960\\Folder", "Mac HFS Conversion"},
        {u"650", "Bulk Conversion"}};
    // The code is 29 in each row, so the differing names can come from the medium alone: from the
    // signature for images, from the number for drives.
    for (const auto& [path, name] : names)
        EXPECT_EQ(N(GetConversionName(29, path)), name) << N(path);

    // The label of each medium; one without a label repeats the string
    // before it.
    StringList* list = BuildDriveTypeList({akaiImage + u"\\Partition A", kurzweilImage, u"512", u"640", u"704",
                                           u"768", u"896", u"960", u"1664", u"1024", u"Plain.sf2"},
                                          29, akaiImage);
    // 1024 is the medium without a label. It stands right after 1664 and therefore shows Roland
    // S-550 CD a second time; moving the row would change the expected text.
    const std::vector<std::string> expected = {"Akai CD",    "Kurzweil CD", "Akai MPC CD", "Akai CD",
                                               "Emu CD",     "Ensoniq CD",  "Roland CD",   "Mac HFS CD",
                                               "Roland S-550 CD", "Roland S-550 CD", "Plain.sf2"};
    ASSERT_EQ(list->count, static_cast<int32_t>(expected.size()));
    for (int i = 0; i < list->count; ++i)
        EXPECT_EQ(N(list->texts[i]), expected[i]) << i;
    // The title follows the path passed as the last argument, an Akai image, and not the Kurzweil
    // entry in the list.
    EXPECT_EQ(N(list->title), "Bulk Conversion");
    FreeStringList(list);
}

// The session and the enumeration side of the entry.
class EntryPoint : public ::testing::Test {
protected:
    // Copies each item into a new object that the fixture owns, so tests can look at the results
    // after the entry has returned.
    static int Collect(const SamplerObject* items, int32_t count, void* context)
    {
        auto& seen = *static_cast<std::vector<CSamplerObject*>*>(context);
        for (int i = 0; i < count; ++i) {
            auto* copy = new CSamplerObject;
            copy->CopyFrom(items[i]);
            seen.push_back(copy);
        }
        // A null entry records that the callback ran and brought nothing, which an empty vector
        // could not tell from a callback that did not run.
        if (!items)
            seen.push_back(nullptr);
        return 0;
    }
    void TearDown() override
    {
        // Deleting the null entries is harmless in C++. A test that deletes items itself has to
        // clear the vector, or they would be deleted twice here.
        for (CSamplerObject* item : seen)
            delete item;
    }
    int Enumerate(const std::string& path, FileType code)
    {
        text = U(path);
        SamplerObject request{};
        // An empty path is sent as a null pointer, which is how a request without a path looks.
        request.SourcePath = path.empty() ? nullptr : text.data();
        request.FileType = code;
        // Translate stays 0, so this asks for a listing, and neither options nor the other
        // callbacks are needed.
        return GetSamplerObject(nullptr, &request, nullptr, nullptr, nullptr, Collect, &seen);
    }

    ScratchFolder scratch;
    std::u16string text;
    std::vector<CSamplerObject*> seen;
};

TEST_F(EntryPoint, TheFirstCallEmptiesTheTemporaryFolderAndLaterCallsDoNot)
{
    // Earlier tests in the same process may already have started the session. The reset makes the
    // next call count as the first.
    ResetSessionForTesting();
    const std::string temporary = HostFolder() + "/VConvert Temp";
    std::filesystem::create_directories(temporary + "/deep");
    WriteBytes(temporary + "/old.wav", "x");
    WriteBytes(temporary + "/deep/older.wav", "x");
    // The file does not exist, and it need not: the call itself triggers the emptying, whatever it
    // finds.
    Enumerate(scratch.Os("missing.wav"), 0);
    EXPECT_FALSE(std::filesystem::exists(temporary + "/old.wav"));
    EXPECT_FALSE(std::filesystem::exists(temporary + "/deep/older.wav"));
    EXPECT_TRUE(std::filesystem::is_directory(temporary + "/deep")) << "folders stay";
    EXPECT_TRUE(GetSessionSwitches().started);
    EXPECT_TRUE(GetSessionSwitches().checkForLoopFiles);
    // Written after the session has started, this file must survive the next call, since
    // conversions may have put their results here by then.
    WriteBytes(temporary + "/new.wav", "x");
    Enumerate(scratch.Os("missing.wav"), 0);
    EXPECT_TRUE(std::filesystem::exists(temporary + "/new.wav"));
}

// The start's emptying follows no link: a temporary folder that is a link
// to another folder is left alone with all the target holds, and links
// inside a real temporary folder go as links, their targets kept.
TEST_F(EntryPoint, TheFirstCallEmptiesNothingThroughALink)
{
    const std::string temporary = HostFolder() + "/VConvert Temp";
    const std::string outside = scratch.Os("outside");
    std::filesystem::create_directories(outside + "/deep");
    WriteBytes(outside + "/kept.wav", "x");
    WriteBytes(outside + "/deep/kept.wav", "x");
    const struct {
        const char* what;
        // The set-up is stored as a function because it can run just after the previous row's
        // temporary folder has been removed.
        std::function<void()> make;
        bool linkGone;
    } cases[] = {
        {"the folder is a link",
         [&] { std::filesystem::create_directory_symlink(outside, temporary); }, false},
        {"the folder holds links",
         [&] {
             std::filesystem::create_directories(temporary);
             std::filesystem::create_directory_symlink(outside, temporary + "/folder link");
             std::filesystem::create_symlink(outside + "/kept.wav", temporary + "/file link.wav");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all takes away a link itself and does not follow it, so the target is still whole
        // for the next row.
        std::filesystem::remove_all(temporary);
        c.make();
        // Without a reset in each round the second row would run in a session already started, and
        // nothing would be emptied.
        ResetSessionForTesting();
        Enumerate(scratch.Os("missing.wav"), 0);
        EXPECT_TRUE(GetSessionSwitches().started);
        EXPECT_TRUE(std::filesystem::exists(outside + "/kept.wav"));
        EXPECT_TRUE(std::filesystem::exists(outside + "/deep/kept.wav"));
        if (c.linkGone) {
            // is_symlink looks at the link itself, while exists would follow it to its target.
            EXPECT_FALSE(std::filesystem::is_symlink(temporary + "/folder link"));
            EXPECT_FALSE(std::filesystem::is_symlink(temporary + "/file link.wav"));
        }
    }
    std::filesystem::remove_all(temporary);
}

TEST_F(EntryPoint, AnAcidFileIsDetectedAsALoopWithoutContents)
{
    // The RIFF size covers the 50 bytes after it: 4 for WAVE, 24 for fmt, 12 for strc and 10 for
    // data. The strc chunk is what sets this file apart from an ordinary WAV.
    scratch.Write("loop.WAV", RunPython(
        "import struct,sys\n"
        "fmt=struct.pack('<HHIIHH',1,1,44100,88200,2,16)\n"
        "body=b'WAVE'+b'fmt '+struct.pack('<I',16)+fmt+b'strc'+struct.pack('<I',4)+b'\\0'*4+b'data'+struct.pack('<I',2)+b'\\0\\0'\n"
        "sys.stdout.buffer.write(b'RIFF'+struct.pack('<I',len(body))+body)"));
    EXPECT_EQ(Enumerate(scratch.Os("loop.WAV"), 0), 2);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0]->FileType, 229);
    EXPECT_EQ(seen[0]->FlagH, 0);
    EXPECT_EQ(seen[0]->IsFolder, 0);
    // The display name shows the extension in lower case, while the source path keeps the spelling
    // on disk, as a caller needs it to open the file.
    EXPECT_EQ(N(seen[0]->DisplayName), "loop.wav");
    EXPECT_EQ(N(seen[0]->SourcePath), scratch.Os("loop.WAV"));
}

TEST_F(EntryPoint, NothingFoundIsANullListAndPathlessRequestsFindNothing)
{
    EXPECT_EQ(Enumerate(scratch.Os("nothing.xyz"), 0), 0);
    EXPECT_EQ(Enumerate("", 0), 0);
    // Two listings found nothing, and each left one null entry, so a request without a path also
    // gets its callback.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], nullptr);
    EXPECT_EQ(GetSamplerObject(nullptr, nullptr, nullptr, nullptr, nullptr, Collect, &seen), 0) << "no request";
    SamplerObject request{};
    // Marked as a translation, a request without options or path returns 1, where the same lack in
    // a listing returns 0.
    request.Translate = 1;
    EXPECT_EQ(GetSamplerObject(nullptr, &request, nullptr, nullptr, nullptr, Collect, &seen), 1)
        << "a translation without options or path is refused";
}

TEST_F(EntryPoint, TheDriveListHoldsTheOneFileSystem)
{
    EXPECT_EQ(Enumerate("", 0x20000), 2);
    ASSERT_FALSE(seen.empty());
    // The drive root is expected as the last entry, so others may come before it.
    EXPECT_EQ(N(seen.back()->SourcePath), "/") << "the drive root in the caller's form";
    EXPECT_EQ(seen.back()->FileType, 1);
    for (CSamplerObject* item : seen)
        delete item;
    // The entries were deleted just above. Clearing the vector keeps TearDown from deleting them
    // again and leaves room for the next result alone.
    seen.clear();
    EXPECT_EQ(Enumerate("", 0x40000), 0) << "0x40000 sets none of the listing flags";
    EXPECT_EQ(seen, std::vector<CSamplerObject*>{nullptr});
}

TEST_F(EntryPoint, DiskImagesOfKnownMediaAreListedAsVirtualDrives)
{
    std::string akai(3 * 512, '\0');
    akai.replace(128, 7, ";4@AENJ");
    scratch.Write("akai.iso", akai);
    scratch.Write("blank.iso", std::string(3 * 512, '\0'));
    // The vertical bar separates several image paths in one request. The second image is all zeros
    // and carries no signature.
    EXPECT_EQ(Enumerate(scratch.Os("akai.iso") + "|" + scratch.Os("blank.iso"), 0x10000), 2);
    ASSERT_EQ(seen.size(), 1u) << "an image of no known medium is left out";
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(N(seen[0]->DisplayName), "Akai Virtual Drive (akai.iso)");
    // The image path in braces plus a backslash stands for the root of the medium, ready to be
    // sent back as the path of a new request.
    EXPECT_EQ(N(seen[0]->SourcePath), "{" + scratch.Os("akai.iso") + "}\\");
    EXPECT_EQ(seen[0]->FileType, 10);

    for (CSamplerObject* item : seen)
        delete item;
    seen.clear();
    EXPECT_EQ(Enumerate(scratch.Os("akai.iso"), 0x10000), 2) << "one image without a separator";
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(N(seen[0]->DisplayName), "Akai Virtual Drive (akai.iso)");
}

TEST_F(EntryPoint, AFileOfSamplesAloneHasContent)
{
    // A SoundFont without presets still lists its samples, so it is shown
    // as a folder rather than as a file of no kind.
    SfFile font;
    font.samples = {SfRamp("Alone", 64, 0, 0)};
    scratch.Write("samples.sf2", BuildSoundFont(font));
    EXPECT_EQ(Enumerate(scratch.Os("samples.sf2"), 0), 2);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0]->FileType, 206);
    // Both flags are 1 although the font has no presets, so its samples alone are enough to count
    // as content.
    EXPECT_EQ(seen[0]->FlagH, 1);
    EXPECT_EQ(seen[0]->IsFolder, 1);
}

TEST_F(EntryPoint, SecondaryEntries)
{
    EXPECT_EQ(PellumoConvert(), 0);
    EXPECT_EQ(GetSamplerObjectVB(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // The bytes start as 9 so that any write to the buffer would show.
    uint8_t destination[4] = {9, 9, 9, 9};
    EXPECT_EQ(GetSamplerObjectVB2(nullptr, destination, nullptr), 43);
    EXPECT_EQ(destination[0], 9) << "nothing is copied";
    const std::u16string path = u"/x.akp";
    FlatRequest flat{};
    flat.words[4] = 208;
    flat.texts[0] = path.c_str();
    // Starting at -1 proves that the 0 checked below was written by the call.
    int32_t length = -1;
    EXPECT_EQ(GetSamplerObjectVB3(&flat, nullptr, destination, &length), 0);
    EXPECT_EQ(length, 0);

    ConversionOptions options{};
    ProgressSink sink;
    SamplerObjectList written;
    // A missing source path returns 1, but a path with another extension returns 0, although the
    // same refusal reaches a caller of the main entry as 1.
    EXPECT_EQ(GigaToVantrel(nullptr, nullptr, nullptr, nullptr, &options, nullptr, nullptr, &sink, nullptr, &written), 1);
    EXPECT_EQ(GigaToVantrel(nullptr, u"C:\\a.sf2", nullptr, nullptr, &options, nullptr, nullptr, &sink, nullptr,
                            &written), 0);
}

} // namespace
