// Containers and converter locations as browser folders, and objects of
// other samplers' libraries loaded through the converter: a fake converter
// lists items and writes a converted instrument with its leftovers.
#include "engine/model/Instrument.h"
#include "formats/containers/ContainerBrowserListing.h"
#include "formats/containers/ContainerDirectoryCache.h"
#include "formats/containers/MonolithContainerReader.h"
#include "formats/containers/MonolithFormat.h"
#include "formats/containers/MonolithWriter.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Files/File.h"
#include "gp/src/Paths/InstallFolder.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Common/ResultCode.h"
#include "platform/os/Utf8.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/MonolithLibrary.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Takes the names of the first count entries. The tests reuse one array at its full capacity, so
// what lies beyond the count a listing answered may be left from an earlier listing and must not
// be read.
std::vector<std::string> EntryNames(const std::vector<BrowserListEntry>& entries, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(entries[std::size_t(i)].name);
    return names;
}

// An empty member names the top of the container, and any other text names a folder in it. The
// true given to MemberPath goes with folders here; the test below passes false for the file
// loop.wav.
Path InsideContainer(const std::string& container, const std::string& member)
{
    Path path;
    path.MakeContainerMember(NativePath(container), member.empty() ? Path() : MemberPath(member, true));
    return path;
}

TEST(ContainerBrowserListing, ContainersListTheirFoldersThenSamplesAndPatches)
{
    ScratchFolder scratch;
    MonolithLibrary library(scratch.Path());
    std::string container = scratch / "lib.vqs";
    ASSERT_TRUE(library.Write(container, false));
    // The listings get a bare pointer and no size, so the array must hold BrowserListCapacity
    // entries, the number at which they stop.
    std::vector<BrowserListEntry> entries(BrowserListCapacity);

    // A container file is one folder entry; other files are none.
    ASSERT_EQ(ListContainerFolders(NativePath(container), entries.data()), 1);
    EXPECT_STREQ(entries[0].name, "lib (container)");
    EXPECT_TRUE(entries[0].path.Equals(InsideContainer(container, "")));
    // The long name is cut so that its suffix still fits: 115 letters and the 12 characters of "
    // (container)" make 127. The upper-case extension shows that case does not matter in
    // recognising a container.
    std::string longName = std::string(120, 'n');
    ASSERT_TRUE(library.Write(scratch / (longName + ".VQX"), false));
    ASSERT_EQ(ListContainerFolders(NativePath(scratch / (longName + ".VQX")), entries.data()), 1);
    EXPECT_EQ(std::string(entries[0].name), std::string(115, 'n') + " (container)");
    EXPECT_EQ(ListContainerFolders(NativePath(scratch / "src/0.wav"), entries.data()), 0);

    ASSERT_EQ(ListContainerFolders(InsideContainer(container, ""), entries.data()), 2);
    EXPECT_EQ(EntryNames(entries, 2), (std::vector<std::string>{"Strings", "Keys"}));
    EXPECT_TRUE(entries[1].path.Equals(InsideContainer(container, "Keys")));

    // Samples first with their sample size, then patches with their display
    // size and type; plain files are not listed.
    ASSERT_EQ(ListContainerFiles(InsideContainer(container, ""), entries.data()), 2);
    EXPECT_EQ(EntryNames(entries, 2), (std::vector<std::string>{"loop.wav", "Kit.vqm"}));
    EXPECT_EQ(entries[0].type, 0u);
    EXPECT_EQ(entries[0].size, uint32_t(library.SourceBytes("loop.wav").size()));
    EXPECT_EQ(entries[1].type, 2u);
    EXPECT_EQ(entries[1].size, 1234u);
    ASSERT_EQ(ListContainerFiles(InsideContainer(container, "Keys"), entries.data()), 1);
    // The name comes back with one byte, 0xFC, for the u with umlaut, not with the two bytes UTF-8
    // would use.
    EXPECT_STREQ(entries[0].name, "Fl\xFCgel.vqi");
    EXPECT_EQ(entries[0].type, 1u);

    // A sample entry whose header is not a sample header is left out.
    std::string damaged = ReadBytes(container);
    File file;
    ASSERT_EQ(file.Open(NativePath(container), false, false, false, NoFileType), ResultOk);
    uint32_t offset = 0;
    // The offset answered for loop.wav is where its data starts in the container, which is the
    // position to damage in the copy.
    ASSERT_TRUE(MonolithContainerReader(true).HasEntry(file, MemberPath("loop.wav", false), offset));
    // An exclusive or with a nonzero value changes the byte whatever it was. Nothing else in the
    // copy differs, so its directory stays readable and Kit.vqm is still listed.
    damaged[offset] ^= 0x5A;
    WriteBytes(scratch / "damaged.vqs", damaged);
    ASSERT_EQ(ListContainerFiles(InsideContainer(scratch / "damaged.vqs", ""), entries.data()), 1);
    EXPECT_STREQ(entries[0].name, "Kit.vqm");

    // A hidden folder lists nothing.
    MonolithWriter hidden;
    // The container gets both a folder and a sample, so the two empty listings below come from the
    // flag and not from a lack of content.
    hidden.folderFlags = MonolithHiddenFolder;
    hidden.root.AddFolder(u"a");
    hidden.root.AddFile(MonolithKindSample, u"s.wav", NativePath(scratch / "src/0.wav"));
    ASSERT_TRUE(hidden.WriteContainer(NativePath(scratch / "hidden.vqs"), nullptr, 0));
    EXPECT_EQ(ListContainerFolders(InsideContainer(scratch / "hidden.vqs", ""), entries.data()), 0);
    EXPECT_EQ(ListContainerFiles(InsideContainer(scratch / "hidden.vqs", ""), entries.data()), 0);

    // A bank's type is left as the browser put it.
    MonolithWriter bank;
    bank.root.AddFile(MonolithKindPatch, u"b.vqb", NativePath(scratch / "src/0.wav"))->patchType = 3;
    ASSERT_TRUE(bank.WriteContainer(NativePath(scratch / "bank.vqs"), nullptr, 0));
    // 77 is a marker put in beforehand: finding it again after the listing proves that the type
    // was not written, where the types 0, 1 and 2 above were.
    entries[0].type = 77;
    ASSERT_EQ(ListContainerFiles(InsideContainer(scratch / "bank.vqs", ""), entries.data()), 1);
    EXPECT_STREQ(entries[0].name, "b.vqb");
    EXPECT_EQ(entries[0].type, 77u);

    // A listing stops when the browser's array is full.
    MonolithWriter many;
    // Five more samples than the array holds, so a listing without a limit would write past the
    // end of entries.
    for (int i = 0; i < BrowserListCapacity + 5; ++i)
        many.root.AddFile(MonolithKindSample, os::Utf8ToUtf16("s" + std::to_string(i) + ".wav"),
                          NativePath(scratch / "src/0.wav"));
    ASSERT_TRUE(many.WriteContainer(NativePath(scratch / "many.vqs"), nullptr, 0));
    EXPECT_EQ(ListContainerFiles(InsideContainer(scratch / "many.vqs", ""), entries.data()), BrowserListCapacity);
    ClearContainerDirectories();
}

// --- The fake converter ---

struct FakeConverterSetup {
    std::vector<int32_t> listedTypes;   // items an enumeration lists
    std::vector<uint8_t> listedFolders; // their container flags
    std::string convertedPatch;         // copied into the destination on a conversion
    // When false, the conversion still writes converted.vqi into the folder but leaves it out of
    // the reported objects.
    bool reportPatch = true;
    // Counts the requests with Translate at 0, so a test can tell whether a load looked at the
    // object's content before converting it.
    int enumerations = 0;
    int32_t lastRequestType = -1;
    int lastFlagR = -1; // the request's third flag byte as the converter saw it
};

// The converter's entry is a plain function and its context belongs to the caller, so the fake
// finds its setup through this pointer. It is borrowed from the test and set while a
// FakeConverterScope lives.
FakeConverterSetup* fakeConverter = nullptr;

// Plays both parts of the converter, chosen by Translate: at 0 it lists the items of the setup,
// otherwise it writes files into the request's destination folder and reports them. Either way the
// result goes to the objects callback in one call, and the answer is 0.
int FakeSamplerObject(void*, SamplerObject* request, ConversionOptions*, StringListCallback strings,
                      ProgressCallback progress, ObjectListCallback objects, void* context)
{
    FakeConverterSetup& setup = *fakeConverter;
    setup.lastRequestType = request->FileType;
    setup.lastFlagR = request->FlagR;
    std::vector<ConverterLocation> items;
    if (request->Translate == 0) {
        ++setup.enumerations;
        for (std::size_t i = 0; i < setup.listedTypes.size(); ++i) {
            items.emplace_back();
            items.back().FileType = setup.listedTypes[i];
            // Items beyond the end of listedFolders count as plain items, so a setup may name
            // types alone and leave the flags empty.
            items.back().IsFolder = i < setup.listedFolders.size() ? setup.listedFolders[i] : 0;
            ConverterLocation::SetText(items.back().DisplayName, os::Utf8ToUtf16("item " + std::to_string(i)));
        }
    } else {
        std::string folder = os::Utf16ToUtf8(request->DestProgramPath);
        // The texts are local arrays because the string list takes pointers to writable
        // characters, which a literal does not convert to.
        char16_t title[] = u"converting";
        char16_t line[] = u"reading bank";
        char16_t* texts[] = {line};
        StringList list{texts, 1, title};
        strings(&list, context);
        ProgressEntry entry{0.5f, line, 1, 0};
        progress(&entry, 1, 0, context);
        // This file is never reported and is no audio, so it shows whether the load clears the
        // folder of everything but samples.
        WriteBytes(folder + "/notes.txt", "leftover");
        // The sample lies beside the converted patch under the patch's name with ".wav" added; a
        // setup whose convertedPatch lacks that companion has nothing to extract.
        WriteBytes(folder + "/extracted.wav", ReadBytes(setup.convertedPatch + ".wav"));
        // Without the overwrite option the copy would throw if a converted.vqi were already in the
        // folder.
        std::filesystem::copy_file(setup.convertedPatch, folder + "/converted.vqi",
                                   std::filesystem::copy_options::overwrite_existing);
        // The sample is reported first, as type 198, and the patch after it as type 271. A load
        // therefore has to pick the patch by its type and not by its place in the list.
        items.emplace_back();
        items.back().FileType = 198;
        ConverterLocation::SetText(items.back().SourcePath, os::Utf8ToUtf16(folder + "/extracted.wav"));
        if (setup.reportPatch) {
            items.emplace_back();
            items.back().FileType = 271;
            ConverterLocation::SetText(items.back().SourcePath, os::Utf8ToUtf16(folder + "/converted.vqi"));
        }
    }
    // The callback takes a contiguous array of SamplerObject, so the items are turned into records
    // first; an empty list goes out as null with a count of 0. The records end with this call, so
    // the receiver has to copy what it keeps.
    std::vector<SamplerObject> records(items.begin(), items.end());
    objects(records.empty() ? nullptr : records.data(), int32_t(records.size()), context);
    return 0;
}

// Installs the fake for the length of a block. The setup is set before the entry and cleared after
// it, so the entry never stands without a setup. The end leaves no converter at all, not the one
// that stood there before.
struct FakeConverterScope {
    explicit FakeConverterScope(FakeConverterSetup& setup)
    {
        fakeConverter = &setup;
        ConverterEntry = FakeSamplerObject;
    }
    ~FakeConverterScope()
    {
        ConverterEntry = nullptr;
        fakeConverter = nullptr;
    }
};

// The source path is mere text that the fake never opens. The enumerate argument goes into FlagH,
// which decides whether a load lists the object's content before converting it, as the enumeration
// counts in the foreign object tests show.
Path ConverterPath(int32_t fileType, uint8_t enumerate)
{
    ConverterLocation where;
    ConverterLocation::SetText(where.SourcePath, u"/cd/bank.krz");
    where.FileType = fileType;
    where.FlagH = enumerate;
    Path path;
    path.SetConverterLocation(where);
    return path;
}

TEST(ContainerBrowserListing, ConverterLocationsListTheirItemsAndFoldersOnlyTheirContainers)
{
    FakeConverterSetup setup;
    setup.listedTypes = {206, 36, 212};
    // Only the first item is flagged as a container, so of the three items listed below the folder
    // listing gives just "item 0".
    setup.listedFolders = {1, 0, 0};
    std::vector<BrowserListEntry> entries(BrowserListCapacity);
    // This is asked before the scope installs the fake, and a missing converter gives an empty
    // listing.
    EXPECT_EQ(ListConverterItems(ConverterPath(212, 1), entries.data()), 0) << "no converter loaded";
    FakeConverterScope scope(setup);
    ASSERT_EQ(ListConverterItems(ConverterPath(212, 1), entries.data()), 3);
    EXPECT_EQ(EntryNames(entries, 3), (std::vector<std::string>{"item 0", "item 1", "item 2"}));
    EXPECT_EQ(entries[2].path.GetKind(), PathKind::ConverterLocation);
    EXPECT_EQ(entries[2].path.GetConverterLocation()->FileType, 212);
    ASSERT_EQ(ListConverterFolders(ConverterPath(212, 1), entries.data()), 1);
    EXPECT_STREQ(entries[0].name, "item 0");
    // A folder listing asks with the third flag byte set, an item listing
    // with it as the location holds it.
    EXPECT_EQ(setup.lastFlagR, 1);
    // The item listing is repeated because the folder listing came last and left its own flag in
    // the setup. ConverterPath does not set the third flag, so here it arrives as 0.
    ListConverterItems(ConverterPath(212, 1), entries.data());
    EXPECT_EQ(setup.lastFlagR, 0);
    // The empty path asks for every location the converter knows.
    ListConverterFolders(Path(), entries.data());
    EXPECT_EQ(setup.lastRequestType, 0x10000);
    // A listing stops when the browser's array is full.
    setup.listedTypes.assign(BrowserListCapacity + 3, 212);
    // The flags grow along with the types; otherwise the later items would count as plain ones and
    // the folder listing would never reach its limit.
    setup.listedFolders.assign(BrowserListCapacity + 3, 1);
    EXPECT_EQ(ListConverterItems(ConverterPath(212, 1), entries.data()), BrowserListCapacity);
    EXPECT_EQ(ListConverterFolders(ConverterPath(212, 1), entries.data()), BrowserListCapacity);
}

// The browser asks the engine: its file list lists plain folders and
// converter locations through the converter and container folders from
// their directory; its folder tree only converter locations and
// containers, each by the kind it gives.
TEST(ContainerBrowserListing, TheEngineListsEachKindOfLocationThroughItsListing)
{
    ScratchFolder scratch;
    MonolithLibrary library(scratch.Path());
    const std::string container = scratch / "lib.vqs";
    ASSERT_TRUE(library.Write(container, false));
    FakeConverterSetup setup;
    setup.listedTypes = {206, 36, 212};
    setup.listedFolders = {1, 0, 0};
    Path relative = NativePath(scratch / "lib.vqs").MakeLibraryRelative(NativePath(scratch.Path() + "/"));
    ASSERT_EQ(relative.GetKind(), PathKind::LibraryRelative);
    // The first two counts are expected with the fake converter and the last two without one. The
    // kind goes to the folder listing alone, since the entry listing judges by the path. A
    // container asked as kind 3 thus still lists its 2 entries, but its folders come from the
    // converter: 1 with it, 0 without.
    struct Row {
        const char* name;
        Path path;
        int32_t kind;
        int entries, folders, entriesWithout, foldersWithout;
    } rows[] = {
        {"empty", Path(), 0, 0, 0, 0, 0},
        {"plain folder", NativePath(scratch.Path() + "/"), 1, 3, 0, 0, 0},
        {"inside a container", InsideContainer(container, ""), 2, 2, 2, 2, 2},
        {"converter location", ConverterPath(212, 1), 3, 3, 1, 0, 0},
        {"library relative", relative, 4, 0, 0, 0, 0},
        // The tree's kind chooses the listing, whatever the path holds.
        {"a container asked as a converter location", InsideContainer(container, ""), 3, 2, 1, 2, 0},
        {"a converter location asked as a container", ConverterPath(212, 1), 2, 3, 0, 0, 0},
    };
    auto engine = MakeEngine();
    // The engine binds the converter it finds; the listings here see none,
    // then the fake one.
    const GetSamplerObjectFunction found = ConverterEntry;
    std::vector<BrowserListEntry> entries(BrowserListCapacity);
    for (bool loaded : {false, true}) {
        ConverterEntry = nullptr;
        // The pointer makes the scope optional. It ends with each pass, so the fake is gone before
        // the engine's own converter is put back below.
        std::unique_ptr<FakeConverterScope> scope;
        if (loaded)
            scope = std::make_unique<FakeConverterScope>(setup);
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (loaded ? ", converter loaded" : ", no converter"));
            EXPECT_EQ(engine->ListLocationEntries(r.path, entries.data()), loaded ? r.entries : r.entriesWithout);
            EXPECT_EQ(Engine::ListLocationFolders(r.path, r.kind, entries.data()),
                      loaded ? r.folders : r.foldersWithout);
        }
    }
    // The entry is shared by the whole process, and the scope left it null, so the converter found
    // by the engine is put back for whatever runs later.
    ConverterEntry = found;
}

// Gives each test a scratch installation with its folder for temporary conversions, and an
// instrument file made by the engine itself that the fake hands out as the result of a conversion.
// The tests install the fake themselves, after adjusting the setup where they need to.
class ForeignObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installFolder = NativePath(scratch / "install/");
        // The lambda captures nothing and can read installFolder because that member is static. A
        // test can therefore move the installation by assigning to it, as the test of folder
        // errors does.
        InstallFolderSource = [] { return installFolder; };
        std::filesystem::create_directories(scratch / "install/Temporary Conversions");
        // The converted instrument: one made by the engine, with icon 7.
        std::vector<std::string> wavs = WriteTestWavs(scratch.Path(), 1, 500, 44100, 1);
        // The fake looks for the sample under the patch's name with ".wav" added, so the test tone
        // is renamed to match.
        std::filesystem::rename(wavs[0], scratch / "converted.vqi.wav");
        auto maker = MakeEngine();
        Instrument* instrument = AddInstrument(*maker, 0);
        instrument->catIconIdx = 7;
        ASSERT_EQ(maker->WriteInstrumentFile(0, NativePath(scratch / "converted.vqi")), 0);
        setup.convertedPatch = scratch / "converted.vqi";
    }
    // Both the source and the path are static and outlive the fixture, so they are reset here;
    // otherwise a later test would be pointed at this test's scratch folder.
    void TearDown() override
    {
        InstallFolderSource = nullptr;
        installFolder.Clear();
    }

    // The order of a directory iteration is unspecified. The names can be compared as they come
    // because the tests expect a single file; with more they would have to be sorted.
    std::vector<std::string> Leftovers()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(scratch / "install/Temporary Conversions"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    static inline Path installFolder;
    ScratchFolder scratch;
    FakeConverterSetup setup;
};

TEST_F(ForeignObjectTest, ConvertedObjectsLoadWithTheirCategoryIconAndOnlyAudioStays)
{
    FakeConverterScope scope(setup);
    MessageCapture capture;
    struct Case {
        const char* name;
        int32_t fileType;
        uint8_t enumerate;
        std::vector<int32_t> listed;
        bool reportPatch;
        int32_t result;
        int32_t icon;
        int enumerations;
    };
    // Types 212 and 206 bring their own icons, 39 and 46, while type 5 has none and keeps the 7
    // stored in the file. Of the types listed for the container, 36 also appears in the first
    // case, which loads, so it is 224 that makes the object a container. An icon of -1 means that
    // no instrument is looked at.
    std::vector<Case> cases = {
        {"KurzweilIcon", 212, 1, {36, 198, 199, 226, 0}, true, PatchLoaded, 39, 1},
        {"NotEnumerated", 206, 0, {271}, true, PatchLoaded, 46, 0},
        {"NoIconKeepsTheFiles", 5, 1, {}, true, PatchLoaded, 7, 1},
        {"OnlySamplesReported", 212, 1, {}, false, PatchUnreadable, -1, 1},
        {"Container", 212, 1, {36, 224}, true, PatchContainerObject, -1, 1},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The folder flags stay empty in all cases, so the container is recognised by the listed
        // types and not by a flag.
        setup.listedTypes = entry.listed;
        setup.reportPatch = entry.reportPatch;
        // One setup serves all cases, so the count starts again for each; without this the later
        // cases would include the enumerations of the earlier ones.
        setup.enumerations = 0;
        capture.messages.clear();
        auto engine = MakeEngine();
        int32_t result =
            engine->LoadPatchFile(128, ConverterPath(entry.fileType, entry.enumerate), true, false, false, false,
                                  false, nullptr);
        EXPECT_EQ(result, entry.result);
        EXPECT_EQ(setup.enumerations, entry.enumerations);
        Instrument* loaded = engine->rack.GetInstrument(128);
        if (entry.icon >= 0) {
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->catIconIdx, entry.icon);
        }
        if (entry.result == PatchContainerObject) {
            EXPECT_EQ(capture.messages,
                      std::vector<std::string>{"This object is not directly loadable, since it acts\nas a container "
                                               "to other objects.\n\nIn order to load this object, please use batch "
                                               "conversion!\nIn order to access the object's content, please\n"
                                               "double-click on it"});
        } else {
            EXPECT_TRUE(capture.messages.empty());
            EXPECT_EQ(Leftovers(), std::vector<std::string>{"extracted.wav"});
        }
    }
}

TEST_F(ForeignObjectTest, TemporaryFolderErrorsAreReported)
{
    FakeConverterScope scope(setup);
    // With the folder gone, the two cases fail at different steps: the first has no installation
    // path at all, the second has a valid one that lacks the folder for conversions.
    std::filesystem::remove_all(scratch / "install/Temporary Conversions");
    struct Case {
        const char* name;
        Path install;
        const char* message;
    };
    const Case cases[] = {
        {"no installation folder", Path(), "Installation error - Please check InstallDir!"},
        {"no temporary folder in it", installFolder, "Could not write to temporary folder"},
    };
    // The loop overwrites the static path, so it is kept here and put back after the loop. The
    // rows hold copies of their paths and do not change with it.
    const Path kept = installFolder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installFolder = c.install;
        MessageCapture capture;
        auto engine = MakeEngine();
        EXPECT_EQ(engine->LoadForeignObject(ConverterPath(212, 0), 0), -1);
        EXPECT_EQ(capture.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(capture.icons, std::vector<int>{OV::GP::IconStop});
    }
    installFolder = kept;
}

// A converted object whose load throws on its way (memory that runs out,
// say) leaves only the samples in the temporary folder, as a load that
// ends does.
TEST_F(ForeignObjectTest, AConvertedObjectWhoseLoadThrowsLeavesOnlyTheSamples)
{
    FakeConverterScope scope(setup);
    MessageCapture capture;
    auto engine = MakeEngine();
    const std::string converted = scratch / "install/Temporary Conversions/converted.vqi";
    bool threw = false;
    // The hook waits until the converted file exists, so the exception falls after the conversion
    // and before the folder is cleared. The flag lets it throw once; a suspension started later,
    // while the load is being wound up, passes undisturbed.
    engine->SetSuspensionStartHook([&] {
        if (!threw && std::filesystem::exists(converted)) {
            threw = true;
            throw std::runtime_error("the load ran out of memory");
        }
    });
    EXPECT_THROW(engine->LoadPatchFile(128, ConverterPath(212, 0), true, false, false, false, false, nullptr),
                 std::runtime_error);
    // The hook refers to threw and converted, which are destroyed before the engine because they
    // were declared after it. Removing the hook here keeps the engine from calling it with
    // references to variables that are gone.
    engine->SetSuspensionStartHook({});
    // Confirms that the hook found the converted file, so the exception came from the intended
    // moment.
    EXPECT_TRUE(threw);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"extracted.wav"});
    EXPECT_TRUE(capture.messages.empty());
}

// A converted file that does not load leaves the instrument at the address
// as it was, with its own category icon.
TEST_F(ForeignObjectTest, AFailedLoadKeepsTheIconOfWhatStoodThere)
{
    // The first 100 bytes of the good file are enough for the fake to copy and report, but not for
    // the load to read an instrument.
    std::string cut = scratch / "cut.vqi";
    WriteBytes(cut, ReadBytes(setup.convertedPatch).substr(0, 100));
    // The fake reads the sample beside whichever patch the setup names, so the cut file needs its
    // companion too.
    std::filesystem::copy_file(setup.convertedPatch + ".wav", cut + ".wav");
    setup.convertedPatch = cut;
    FakeConverterScope scope(setup);
    MessageCapture capture;
    auto engine = MakeEngine();
    // 3 differs both from the 7 stored in the converted file and from the 39 that type 212 brings,
    // so either one written over it would be noticed.
    AddInstrument(*engine, 128)->catIconIdx = 3;
    EXPECT_EQ(engine->LoadPatchFile(128, ConverterPath(212, 0), true, false, false, false, false, nullptr),
              PatchUnreadable);
    ASSERT_NE(engine->rack.GetInstrument(128), nullptr);
    EXPECT_EQ(engine->rack.GetInstrument(128)->catIconIdx, 3);
}

} // namespace
