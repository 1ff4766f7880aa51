// The samples-missing dialog and its searches on the headless window
// system, over folder trees and a quick-search database made here: which
// folders each search looks at, when a sample counts as found, the choice
// between folders that hold a sample of the same name, browsing with
// scripted choosers, cancelling, and the dialog's results.
#include "VantrelUI/base/SearchFolders.h"
#include "VantrelUI/frame/dialogs/SamplesMissingWindow.h"
#include "formats/containers/MonolithContainerReader.h"
#include "formats/containers/QuickSearchDatabase.h"
#include "tests/VantrelUI/rack/HeaderTesting.h"
#include "tests/formats/MonolithLibrary.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/WaitUntil.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Lists/ListControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using HeaderTesting::Header;
using HeaderTesting::Scripted;

namespace SamplesMissingTesting {

constexpr int32_t Action = 100001;

// Fixture for the form and its searches. The form is given the address of the list here and a
// finished search has written its finds straight into it, so tests read results from the list and
// not from the dialog. The active search folders and the quick-search database are shared by the
// whole process, so they are set per test and put back afterwards.
class SamplesMissing : public Header {
protected:
    void SetUp() override
    {
        Header::SetUp();
        // The active folders are copied before they are cleared, so each test starts with none
        // whatever ran before it; tests that need some set them themselves.
        keptActive = GetSearchFolders().activeFolders;
        GetSearchFolders().activeFolders.clear();
    }
    void TearDown() override
    {
        // The dialog goes first: destroying it stops and waits for a search still running, which
        // may be reading the folders and the database that the next lines change.
        dialog.reset();
        GetSearchFolders().activeFolders = keptActive;
        if (madeDatabase)
            QuickSearchDatabase::Destroy();
        else if (QuickSearchDatabase* database = GetQuickSearchDatabase())
            database->roots = std::move(keptRoots);
        Header::TearDown();
    }

    // An empty file at the scratch-relative path, its folders made.
    void Sample(const std::string& relative)
    {
        // The parent folders are made first because writing the file needs them. An empty file is
        // enough, since these searches match by name.
        std::filesystem::create_directories(std::filesystem::path(scratch / relative).parent_path());
        scratch.WriteFile(relative, "");
    }
    std::string Folder(const std::string& relative) const { return NativeFolder(scratch / relative).ToNativeText(); }
    // Missing samples expected at the absolute native paths.
    void Expect(const std::vector<std::string>& assumed)
    {
        // The list is refilled in place and the form keeps a pointer to it, so call this before
        // Open, and drop an earlier dialog first. An empty second path stands for a sample not
        // found yet.
        missing.clear();
        for (const std::string& path : assumed)
            missing.push_back({NativePath(path), Path()});
    }
    SamplesMissingForm& Open(const std::string& base = std::string())
    {
        // An empty base becomes an empty Path rather than a folder made from an empty text. The
        // new window is built before the old one is released, so a test that opens several resets
        // the dialog in between.
        dialog = std::make_unique<SamplesMissingWindow>(&resources, base.empty() ? Path() : NativeFolder(base), &missing,
                                                        false);
        return dialog->GetForm();
    }
    // Where each sample of the list was found, "" for none.
    std::vector<std::string> FoundAt() const
    {
        // Reads the list without taking the form's lock, so call it when no search thread is
        // running: after a search called directly, after TickUntilSearchEnds, or after the dialog
        // is gone.
        std::vector<std::string> at;
        for (const MissingSampleRecord& record : missing)
            at.push_back(record.foundPath.IsEmpty() ? "" : record.foundPath.ToNativeText());
        return at;
    }
    std::string At(const std::string& relative) const { return NativePath(scratch / relative).ToNativeText(); }
    // Hands the form its timer event directly, so a test decides exactly when a finished search is
    // taken over, without moving the screen's clock.
    void Tick() { dialog->GetForm().OnEvent(OV::UIA::EventTimerTick, nullptr); }
    // Ticks until the search thread has ended (no ceiling but a hang's).
    void TickUntilSearchEnds()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (dialog->GetForm().IsSearching()) {
            // An ASSERT in a helper returns from the helper alone. The test goes on after a
            // timeout, with the failure recorded.
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the search never ended";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The tick has to come after the thread's end: it is what rebuilds the rows, sets the
        // dialog's result and starts the choice between folders.
        Tick();
    }
    OV::VGX::ListControl& List() { return *dynamic_cast<OV::VGX::ListControl*>(dialog->GetForm().FindControl(36)); }
    std::string CountLine()
    {
        return dynamic_cast<OV::VGX::LabelControl*>(dialog->GetForm().FindControl(10))->GetText();
    }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < List().GetRowCount(); ++i)
            rows.push_back(List().GetRow(i)->texts[0]);
        return rows;
    }
    void ChooseRow(int32_t row)
    {
        // The third field is the row. The message goes straight to the form's handler under the
        // list's id, so the list itself sees no click.
        OV::VGX::ListNotification note{0, nullptr, row, 0, 0, 0};
        dialog->GetForm().OnControlMessage(36, OV::VGX::ListMessageRowSelected, &note);
    }
    // The database holds the folders (scratch-relative) at its top.
    void Database(const std::vector<std::string>& folders)
    {
        // Works with a database that may already exist: its folders are set aside, while one
        // created here is noted as made, so that TearDown destroys it.
        QuickSearchDatabase* database = GetQuickSearchDatabase();
        if (database == nullptr) {
            database = QuickSearchDatabase::Create();
            madeDatabase = true;
        } else {
            keptRoots = std::move(database->roots);
        }
        database->sampleEntriesLoaded = true;
        database->roots.clear();
        // The order of the names is the order of the roots, which the database search follows, so
        // callers choose it on purpose.
        for (const std::string& folder : folders) {
            QuickSearchFolder record;
            record.path = NativeFolder(scratch / folder);
            // QuickSearchSampleBit is the number of a bit and not a mask, hence the shift.
            record.attributes = 1u << QuickSearchSampleBit;
            database->roots.push_back(record);
        }
    }

    ScratchFolder scratch;
    // Declared before the dialog, so that it is destroyed after it: the form holds a pointer to
    // this list.
    MissingSampleList missing;
    std::unique_ptr<SamplesMissingWindow> dialog;
    std::vector<Path> keptActive;
    std::vector<QuickSearchFolder> keptRoots;
    // True when Database() had to create the database, which decides whether TearDown destroys it
    // or hands its roots back.
    bool madeDatabase = false;
};

} // namespace SamplesMissingTesting

using SamplesMissingTesting::Action;
using SamplesMissingTesting::SamplesMissing;

TEST_F(SamplesMissing, TheListShowsTheMissingSamplesByFolderAndTheCountLineCountsTheRows)
{
    Expect({"/old/b/one.wav", "/old/a/two.wav", "/old/b/three.wav"});
    Open();
    // Folder a comes before folder b although it was given second. Within b, one.wav before
    // three.wav fits both the given order and the order of names, so this does not tell the two
    // apart.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"two.wav", "one.wav", "three.wav"}));
    EXPECT_EQ(CountLine(), "3 file(s) could not be found:");
    EXPECT_EQ(List().columns[0].title, " File");
    EXPECT_EQ(List().columns[1].title, " assumed at");
    EXPECT_GE(List().columns[0].width, 60);
    EXPECT_LE(List().columns[0].width, 160);
    EXPECT_FALSE(dialog->GetForm().FindControl(SamplesMissingForm::SpotlightButton)->IsVisible());
}

TEST_F(SamplesMissing, WithoutDuplicateCheckTheFirstFindResolvesTheOtherSamplesOfItsFolder)
{
    Sample("lib/a/x.wav");
    Sample("lib/a/y.wav");
    Sample("lib/b/x.wav");
    Sample("lib/c/deeper/z.wav");
    // Two samples of the same name, expected in different folders, one
    // more of the first find's folder, one elsewhere, one nowhere.
    Expect({"/old/1/x.wav", "/old/2/x.wav", "/old/1/y.wav", "/old/3/z.wav", "/old/4/gone.wav"});
    SamplesMissingForm& form = Open();
    // Called directly, the search runs on this thread and is over when the call returns. The empty
    // second path asks for a plain walk of the given folder, without the climb of the hinted
    // search.
    form.SearchFileSystem(NativeFolder(scratch / "lib"), Path(), false);
    // The walk meets lib/a first, so both x.wav samples get that file and y.wav comes from the
    // same folder. The copy in lib/b is passed over without a question, and gone.wav stays empty.
    EXPECT_EQ(FoundAt(), (std::vector<std::string>{At("lib/a/x.wav"), At("lib/a/x.wav"), At("lib/a/y.wav"),
                                                   At("lib/c/deeper/z.wav"), ""}));
    EXPECT_FALSE(form.IsSearching());
    EXPECT_FALSE(form.IsAllResolved());
    // The finds are in the list already; the tick brings the rows and the count line up to date
    // with them.
    Tick();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"gone.wav"}));
    EXPECT_EQ(CountLine(), "1 file(s) could not be found:");
}

TEST_F(SamplesMissing, DuplicateCheckTakesUniqueFindsAndAsksOnceForEachSetOfFolders)
{
    Sample("lib/a/x.wav");
    Sample("lib/b/x.wav");
    Sample("lib/a/w.wav");
    Sample("lib/c/w.wav");
    Sample("lib/c/only.wav");
    // The candidates are lib/a and lib/b for both x.wav, lib/a and lib/c for w.wav, and lib/c
    // alone for only.wav. That makes two questions: one for the pair of x.wav and one for w.wav.
    Expect({"/old/1/x.wav", "/old/2/x.wav", "/old/1/w.wav", "/old/1/only.wav"});
    SamplesMissingForm& form = Open();
    form.SearchFileSystem(NativeFolder(scratch / "lib"), Path(), true);
    EXPECT_EQ(FoundAt(), (std::vector<std::string>{"", "", "", At("lib/c/only.wav")})) << "one candidate: no question";
    EXPECT_TRUE(form.IsAmbiguityMode());
    // The same tick that ends the search offers the first ambiguity: the
    // two x.wav together.
    Tick();
    EXPECT_EQ(Rows(), (std::vector<std::string>{NativeFolder(scratch / "lib/a").GetDisplayText().Text(),
                                                NativeFolder(scratch / "lib/b").GetDisplayText().Text()}));
    EXPECT_EQ(CountLine(), "2 file(s) were found in 2 different folders:");
    EXPECT_EQ(List().columns[0].title, " possible folder");
    // While choosing, the panels' buttons do nothing.
    form.OnControlMessage(SamplesMissingForm::FileSystemButton, Action, nullptr);
    EXPECT_FALSE(form.IsSearching());

    // Row 1 is lib/b. It settles both x.wav at once and leaves w.wav open, since lib/b is not
    // among its candidates, so the list moves on to lib/a and lib/c without a tick.
    ChooseRow(1);
    EXPECT_EQ(FoundAt(), (std::vector<std::string>{At("lib/b/x.wav"), At("lib/b/x.wav"), "", At("lib/c/only.wav")}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{NativeFolder(scratch / "lib/a").GetDisplayText().Text(),
                                                NativeFolder(scratch / "lib/c").GetDisplayText().Text()}))
        << "the next ambiguity";
    EXPECT_EQ(CountLine(), "1 file(s) were found in 2 different folders:");

    ChooseRow(0);
    EXPECT_EQ(FoundAt(),
              (std::vector<std::string>{At("lib/b/x.wav"), At("lib/b/x.wav"), At("lib/a/w.wav"), At("lib/c/only.wav")}));
    EXPECT_FALSE(form.IsAmbiguityMode());
    EXPECT_EQ(List().columns[0].title, " File");
    EXPECT_EQ(List().columns[1].title, " assumed at");
    EXPECT_EQ(CountLine(), "0 file(s) could not be found:");
    // The last choice resolves the list but does not end the dialog. The result stays 0 until the
    // tick below sees that nothing is missing.
    EXPECT_EQ(form.result, 0);
    Tick();
    EXPECT_EQ(form.result, AllResolved);
}

TEST_F(SamplesMissing, TheHintedSearchClimbsOnlyWithinTheActiveSearchFolders)
{
    // One hinted search: the active folders in list order, the folder the search starts from, the
    // files that exist, and where m.wav must be found, with an empty text for nowhere. The paths
    // are relative to the case's own tree.
    struct Case {
        const char* what;
        std::vector<std::string> active;
        std::string root;
        std::vector<std::string> samples;
        std::string found;
    };
    // In the fourth case two/sub/m.wav wins over three/m.wav although it lies deeper: a folder's
    // whole tree is searched before the next folder in the list, so list order counts before
    // depth.
    const Case cases[] = {
        {"climbs from the root to its active folder", {"lib"}, "lib/a/deep", {"lib/b/m.wav"}, "lib/b/m.wav"},
        {"a level searches its own files before the other active folders",
         {"lib", "other"},
         "lib/a/deep",
         {"lib/a/m.wav", "other/m.wav"},
         "lib/a/m.wav"},
        {"climbs no higher than the active folder", {"lib/a"}, "lib/a/deep", {"lib/b/m.wav"}, ""},
        {"then the other active folders in list order",
         {"lib/a", "two", "three"},
         "lib/a/deep",
         {"three/m.wav", "two/sub/m.wav"},
         "two/sub/m.wav"},
        {"a root outside them is not searched, the active folders are",
         {"two", "three"},
         "outside",
         {"outside/m.wav", "three/m.wav"},
         "three/m.wav"},
        {"an empty active list searches nothing", {}, "outside", {"outside/m.wav"}, ""},
    };
    // Files of earlier cases stay on disk, so the trees must not be shared. The second case leaves
    // a lib/a/m.wav, which the third case, with lib/a active and nothing to be found, would
    // otherwise pick up.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case in a tree of its own.
        const std::string own = "case" + std::to_string(number++) + "/";
        std::filesystem::create_directories(scratch / (own + c.root));
        for (const std::string& sample : c.samples)
            Sample(own + sample);
        GetSearchFolders().activeFolders.clear();
        for (const std::string& folder : c.active)
            GetSearchFolders().activeFolders.push_back(NativeFolder(scratch / (own + folder)));
        Expect({"/old/m.wav"});
        SamplesMissingForm& form = Open(scratch / (own + c.root));
        const Path root = NativeFolder(scratch / (own + c.root));
        // Passing the root as the second path too makes this the hinted search, which climbs from
        // it. With lib active and lib/a/deep as root it looks in deep, then lib/a, then lib, where
        // it reaches lib/b/m.wav.
        form.SearchFileSystem(root, root, false);
        EXPECT_EQ(FoundAt(), (std::vector<std::string>{c.found.empty() ? "" : At(own + c.found)}));
        EXPECT_EQ(form.IsAllResolved(), !c.found.empty());
        dialog.reset();
    }
}

TEST_F(SamplesMissing, DeepAndLoopingTreesEnd)
{
    // A folder linked back to the tree's top is never entered; a tree so
    // deep that a walk recursing once per folder would overflow the small
    // stack the search runs on here still ends.
    constexpr std::size_t SmallStack = 64 * 1024;
    Sample("lib/real/m.wav");
    // If the link were followed, m.wav would turn up a second time below lib/a-loop. With
    // duplicate check on, that would be a second candidate and leave the sample waiting for a
    // choice.
    std::filesystem::create_directory_symlink(scratch / "lib", scratch / "lib/a-loop");
    std::string deep = "lib/deep";
    // With a stack of 65536 bytes and some 400 nested folders, a walk that recursed would have
    // about 160 bytes for each level, far less than a call that handles a path needs.
    for (int level = 0; level < 400; ++level)
        deep += "/d";
    Sample(deep + "/n.wav");
    Expect({"/old/m.wav", "/old/n.wav", "/old/gone.wav"});
    SamplesMissingForm& form = Open();
    SampleSearchThread search(form, NativeFolder(scratch / "lib"), Path(), true, false);
    // The thread is started by hand instead of through a button, because the stack size can be
    // given here.
    ASSERT_EQ(search.handle.Start(&search, OV::GP::PriorityNormal, SmallStack, false), 1);
    // The search object lives on this test's stack and the thread uses it, so the thread must have
    // ended before the object goes and before the list is read.
    search.handle.Wait();
    search.handle.Close();
    EXPECT_EQ(FoundAt(), (std::vector<std::string>{At("lib/real/m.wav"), At(deep + "/n.wav"), ""}));
    EXPECT_FALSE(form.IsAmbiguityMode()) << "a linked folder gives no second candidate";
}

TEST_F(SamplesMissing, CancelStopsTheWalkAtTheNextFolder)
{
    struct Case {
        const char* what;
        const char* sample;
        bool found;
    };
    // The two cases differ in where m.wav lies. In lib itself it is found, as that folder is
    // finished; in lib/sub it is not, as the walk ends before going down. n.wav lies in lib/sub
    // both times and is never found.
    const Case cases[] = {{"the folder being looked at is finished", "lib/m.wav", true},
                          {"its subfolders are not entered", "lib/sub/m.wav", false}};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string own = "case" + std::to_string(number++) + "/";
        Sample(own + c.sample);
        Sample(own + "lib/sub/n.wav");
        Expect({"/old/m.wav", "/old/n.wav"});
        SamplesMissingForm& form = Open();
        // The request is made before the search starts and has to survive its start: a direct call
        // of the search does not clear it. That makes the stopping point exact, with no thread to
        // race against.
        form.RequestCancel();
        form.SearchFileSystem(NativeFolder(scratch / (own + "lib")), Path(), false);
        EXPECT_EQ(FoundAt(), (std::vector<std::string>{c.found ? At(own + c.sample) : "", ""}));
        EXPECT_FALSE(form.IsSearching());
        Tick();
        EXPECT_EQ(List().GetRowCount(), c.found ? 1 : 2) << "the samples still missing";
        dialog.reset();
    }
}

TEST_F(SamplesMissing, TheDatabaseSearchLooksInTheDatabasesFoldersInTheirOrder)
{
    Sample("lib/a/x.wav");
    Sample("lib/a/y.wav");
    Sample("lib/b/x.wav");
    Sample("lib/c/z.wav");
    Sample("notindb/gone.wav");
    // The folders are deliberately not in alphabetical order: x.wav found in lib/b shows that the
    // order of the database decides. notindb is left out, so its gone.wav must not be found
    // although it exists.
    Database({"lib/b", "lib/a", "lib/c"});
    struct Case {
        const char* what;
        bool duplicateCheck;
        std::vector<std::string> found;
        bool ambiguity;
    };
    // Without duplicate check both x.wav take lib/b, which has no y.wav, so that one comes from
    // lib/a by its own lookup. With the check, the samples with a single candidate are still
    // resolved at once and the two x.wav alone stay open.
    const Case cases[] = {
        {"the first folder of the database wins and resolves its folder",
         false,
         {At("lib/b/x.wav"), At("lib/b/x.wav"), At("lib/a/y.wav"), At("lib/c/z.wav"), "", ""},
         false},
        {"with duplicate check the two x.wav wait for a choice",
         true,
         {"", "", At("lib/a/y.wav"), At("lib/c/z.wav"), "", ""},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two runs of equal names: the two x.wav, and the two gone.wav that
        // no search finds.
        Expect({"/old/1/x.wav", "/old/1/x.wav", "/old/2/y.wav", "/old/3/z.wav", "/old/4/gone.wav", "/old/5/gone.wav"});
        SamplesMissingForm& form = Open();
        // The counter runs on from case to case, so the difference is compared. Six samples with
        // four different names must cost four lookups.
        const uint64_t lookupsBefore = GetQuickSearchDatabase()->folderLookups;
        form.SearchDatabase(Path(), Path(), c.duplicateCheck);
        EXPECT_EQ(FoundAt(), c.found);
        EXPECT_EQ(form.IsAmbiguityMode(), c.ambiguity);
        EXPECT_EQ(GetQuickSearchDatabase()->folderLookups - lookupsBefore, 4u)
            << "one lookup for each of x, y, z and gone: a run of equal names asks once";
        if (c.ambiguity) {
            const std::vector<MissingFileEntry> entries = form.GetEntries();
            ASSERT_EQ(entries[0].candidates.size(), 2u);
            EXPECT_EQ(entries[0].candidates[0].ToNativeText(), Folder("lib/b"));
            EXPECT_EQ(entries[1].candidates.size(), 2u) << "the same lookup serves both";
        }
        dialog.reset();
    }
}

// A search whose memory runs out, on the file system or in the database,
// ends marked finished and the dialog's next tick says so in a stop box;
// nothing above the search on its thread caught the throw, which ended the
// process. The next search finds the samples.
TEST_F(SamplesMissing, ASearchThatRunsOutOfMemoryEndsAndTheDialogSaysSo)
{
    Sample("lib/a/x.wav");
    Database({"lib"});
    Expect({"/old/1/x.wav"});
    SamplesMissingForm& form = Open();
    const Path root = NativeFolder(scratch / "lib");
    // Both failures and the search after them use the same form, so a failed search must leave it
    // fit to start another.
    for (const bool databaseMode : {false, true}) {
        SCOPED_TRACE(databaseMode ? "in the database" : "on the file system");
        Scripted::boxes.clear();
        {
            SampleSearchThread search(form, root, Path(), false, databaseMode);
            // The next allocation is made to fail. The search object is built before this, so the
            // failure falls inside Run, and it is switched off again before the checks, which need
            // memory themselves.
            FailAllocationAfter(0);
            EXPECT_NO_THROW(search.Run());
            FailAllocationAfter(-1);
            // Makes sure that an allocation really failed; a search that needed no memory would
            // otherwise pass without testing anything.
            EXPECT_TRUE(AllocationFailed());
        }
        EXPECT_FALSE(form.IsSearching());
        Tick();
        EXPECT_EQ(Scripted::boxes, (std::vector<std::string>{"Out of memory: the search was stopped."}));
        EXPECT_EQ(FoundAt(), (std::vector<std::string>{""}));
        Tick();
        EXPECT_EQ(Scripted::boxes.size(), 1u) << "said once";
    }
    SampleSearchThread(form, root, Path(), false, false).Run();
    EXPECT_EQ(FoundAt(), (std::vector<std::string>{At("lib/a/x.wav")}));
}

TEST_F(SamplesMissing, AnEmptyDatabaseIsReportedAndNoSearchStarts)
{
    Database({});
    Expect({"/old/x.wav"});
    SamplesMissingForm& form = Open();
    // The press itself puts up the box, before any thread is started, so no tick is needed to see
    // it.
    form.OnControlMessage(SamplesMissingForm::DatabaseButton, Action, nullptr);
    EXPECT_FALSE(form.IsSearching());
    EXPECT_EQ(Scripted::boxes,
              (std::vector<std::string>{
                  "Please make sure your database is set up!\nYou can rebuild your database in the browser"}));
    EXPECT_EQ(FoundAt(), (std::vector<std::string>{""}));
}

TEST_F(SamplesMissing, BrowsingForAFolderSearchesItsTreeOnTheSearchThread)
{
    Sample("chosen/deep/x.wav");
    Sample("chosen/y.wav");
    Expect({"/old/x.wav", "/old/y.wav"});
    SamplesMissingForm& form = Open();
    Scripted::chosen = {scratch / "chosen/"};
    form.OnControlMessage(SamplesMissingForm::BrowseFolderButton, Action, nullptr);
    // The chooser has already been shown when the press returns, as it runs on this thread; the
    // walk of the chosen tree is what goes to the search thread.
    EXPECT_EQ(Scripted::chooserModes, (std::vector<int32_t>{FileDialogRequest::FolderBrowser}));
    TickUntilSearchEnds();
    EXPECT_EQ(FoundAt(), (std::vector<std::string>{At("chosen/deep/x.wav"), At("chosen/y.wav")}));
    EXPECT_EQ(form.result, AllResolved);
}

TEST_F(SamplesMissing, BrowsingForFilesResolvesFromEachChosenFile)
{
    Sample("here/x.wav");
    Sample("here/y.wav");
    Sample("there/z.wav");
    // The assumed folders do not exist: a chooser opens on their nearest
    // existing folder, the root, unless it follows the previous choice.
    const std::string root = NativeFolder("/").ToNativeText();
    const std::string here = Folder("here");
    struct Case {
        const char* what;
        bool resolveAll;
        std::vector<std::string> chosen;
        std::vector<std::string> found;
        std::vector<std::string> boxes;
        bool allFound;
        std::vector<std::string> starts;
    };
    // Without resolve all, the chooser for z.wav still opens in here, where y.wav was found last,
    // and not in there. In the cancelled case the script has one answer for two choosers, so the
    // second counts as cancelled, and its start folder shows that it did open.
    const Case cases[] = {
        {"resolve all possible takes the chosen file's neighbours",
         true,
         {"here/x.wav", "there/z.wav"},
         {At("here/x.wav"), At("here/y.wav"), At("there/z.wav")},
         {},
         true,
         {root, root}},
        {"one file per chooser without it, each opening where the last was found",
         false,
         {"here/x.wav", "here/y.wav", "there/z.wav"},
         {At("here/x.wav"), At("here/y.wav"), At("there/z.wav")},
         {},
         true,
         {root, here, here}},
        {"a cancelled chooser stops", false, {"here/x.wav"}, {At("here/x.wav"), "", ""}, {}, false, {root, here}},
        {"a file that is not there stops with a message",
         true,
         {"here/nothing.wav"},
         {"", "", ""},
         {"could not find the desired file"},
         false,
         {root}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorded boxes and start folders would otherwise pile up over the cases and spoil
        // the exact comparisons below.
        Scripted::Clear();
        Expect({"/old/a/x.wav", "/old/a/y.wav", "/old/b/z.wav"});
        SamplesMissingForm& form = Open();
        dynamic_cast<OV::VGX::SwitchControl*>(form.FindControl(SamplesMissingForm::ResolveAllCheck))
            ->SetState(c.resolveAll ? 1 : 0);
        for (const std::string& file : c.chosen)
            Scripted::chosen.push_back(scratch / file);
        form.OnControlMessage(SamplesMissingForm::BrowseFilesButton, Action, nullptr);
        EXPECT_EQ(FoundAt(), c.found);
        EXPECT_EQ(Scripted::boxes, c.boxes);
        EXPECT_EQ(form.IsAllResolved(), c.allFound);
        // No tick comes before this: the choosers run inside the button press, and the list is
        // rebuilt by the time it returns.
        EXPECT_EQ(List().GetRowCount(), int32_t(std::count(c.found.begin(), c.found.end(), std::string())));
        EXPECT_EQ(Scripted::startFolders, c.starts);
        dialog.reset();
    }
}

TEST_F(SamplesMissing, ASampleInAContainerIsFoundAsTheMemberOfTheChosenContainer)
{
    // As the module's start-up installs it.
    struct Reader {
        Reader() { InstallMonolithReader(); }
        // Taking the reader out in a destructor also covers the ASSERT lines below, which leave
        // the test early; later tests must not find it installed.
        ~Reader() { SetMonolithReader(nullptr); }
    } reader;
    MonolithLibrary library(scratch / "source");
    std::filesystem::create_directories(scratch / "moved");
    ASSERT_TRUE(library.Write(scratch / "moved/lib.vqs", false));
    Path assumed, expected;
    // /old/lib.vqs does not exist, and the member path is made all the same. That is how a sample
    // in a container that has moved gets into the list.
    ASSERT_TRUE(assumed.MakeContainerMember(NativePath("/old/lib.vqs"), MemberPath("Strings/Legato/a.wav", false)));
    ASSERT_TRUE(
        expected.MakeContainerMember(NativePath(scratch / "moved/lib.vqs"), MemberPath("Strings/Legato/a.wav", false)));
    missing = {{assumed, Path()}};
    SamplesMissingForm& form = Open();
    // The chosen file is the container, not the sample. The form has to join it with the member
    // path of the missing sample, Strings/Legato/a.wav, to arrive at the expected path.
    Scripted::chosen = {scratch / "moved/lib.vqs"};
    form.OnControlMessage(SamplesMissingForm::BrowseFilesButton, Action, nullptr);
    ASSERT_FALSE(missing[0].foundPath.IsEmpty()) << (Scripted::boxes.empty() ? "" : Scripted::boxes[0]);
    EXPECT_TRUE(missing[0].foundPath.Equals(expected)) << missing[0].foundPath.ToNativeText();
    EXPECT_TRUE(form.IsAllResolved());
}

TEST_F(SamplesMissing, WhileASearchRunsOnlyCancelSearchIsHeard)
{
    Sample("lib/sub/x.wav");
    Expect({"/old/x.wav", "/old/gone.wav"});
    SamplesMissingForm& form = Open(scratch / "lib");
    GetSearchFolders().activeFolders = {NativeFolder(scratch / "lib")};
    {
        // Holding the form's lock keeps the search thread at its first
        // report, so the search is surely running meanwhile.
        OV::GP::ScopedLock<OV::GP::CriticalSection> hold(form.GetLock());
        form.OnControlMessage(SamplesMissingForm::FileSystemButton, Action, nullptr);
        ASSERT_TRUE(form.IsSearching());
        EXPECT_EQ(dialog->GetForm().FindControl(SamplesMissingForm::CoverId)->GetLayer(), SamplesMissingForm::BackLayer);
        // Skip and abort go to the dialog window, while the browse, database and search buttons go
        // to the form, so both handlers are checked for ignoring presses.
        for (int32_t button : {SamplesMissingForm::SkipButton, SamplesMissingForm::AbortButton})
            dialog->OnControlMessage(button, Action, nullptr);
        // An answer is ready for a chooser, so a browse button that was heard by mistake would
        // show up in the recorded modes and could find x.wav.
        Scripted::chosen = {scratch / "lib/sub/x.wav"};
        for (int32_t button : {SamplesMissingForm::BrowseFilesButton, SamplesMissingForm::BrowseFolderButton,
                               SamplesMissingForm::DatabaseButton})
            form.OnControlMessage(button, Action, nullptr);
        EXPECT_EQ(form.result, SamplesMissingNone);
        EXPECT_TRUE(Scripted::chooserModes.empty());
        EXPECT_TRUE(Scripted::boxes.empty());
        // Cancelled while the lock is still held, so the request is in place before the thread
        // gets past its first report. It can finish lib but does not enter lib/sub, where x.wav
        // lies.
        form.OnControlMessage(SamplesMissingForm::CancelSearchButton, Action, nullptr);
    }
    TickUntilSearchEnds();
    EXPECT_EQ(FoundAt(), (std::vector<std::string>{"", ""})) << "cancelled at the first subfolder";
    EXPECT_EQ(dialog->GetForm().FindControl(SamplesMissingForm::CoverId)->GetLayer(), SamplesMissingForm::FrontLayer)
        << "the idle layout is back";
    // Now the buttons are heard again.
    dialog->OnControlMessage(SamplesMissingForm::SkipButton, Action, nullptr);
    EXPECT_EQ(form.result, SkipMissing);
    dialog->OnControlMessage(SamplesMissingForm::AbortButton, Action, nullptr);
    EXPECT_EQ(form.result, AbortLoading);
}

TEST_F(SamplesMissing, ClosingTheDialogStopsARunningSearchBeforeWaitingForIt)
{
    // Many folders before the one holding the sample: a search left to run
    // would find it while the dialog goes.
    for (int i = 0; i < 300; ++i) {
        char name[32];
        // Four digits with leading zeros keep the names 0000 to 0299 in order and ahead of zzzz,
        // where the sample is.
        std::snprintf(name, sizeof name, "lib/%04d", i);
        std::filesystem::create_directories(scratch / name);
    }
    Sample("lib/zzzz/m.wav");
    Expect({"/old/m.wav"});
    SamplesMissingForm& form = Open();
    Scripted::chosen = {scratch / "lib/"};
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> hold(form.GetLock());
        form.OnControlMessage(SamplesMissingForm::BrowseFolderButton, Action, nullptr);
        ASSERT_TRUE(form.IsSearching());
    }
    // The lock must be released by now: closing waits for the search thread, and that thread may
    // be waiting for the lock. Held any longer, the two would wait for each other for good.
    dialog.reset();
    // The list belongs to the fixture and outlives the dialog, so it can still be read. An empty
    // entry shows that the search was stopped and not run to its end.
    EXPECT_EQ(FoundAt(), (std::vector<std::string>{""}));
}

TEST_F(SamplesMissing, AnEmptyListEndsTheDialogWithAllResolvedAtTheNextTick)
{
    Expect({});
    SamplesMissingForm& form = Open();
    EXPECT_EQ(CountLine(), "0 file(s) could not be found:");
    form.OnControlMessage(SamplesMissingForm::FileSystemButton, Action, nullptr);
    int32_t before = -1;
    // The script is run inside the modal loop that Run enters further down, so the search started
    // above is waited for while the dialog is open.
    screen->ScriptModalLoop([&] {
        screen->Dispatch();
        WaitUntil([&] { return !form.IsSearching(); }, "the search never ended", std::chrono::milliseconds(1));
        // Taken after the search has ended but before the clock moves, to show that the end of a
        // search does not close the dialog by itself; the timer tick does.
        before = form.result;
        screen->AdvanceClock(40);
        screen->Dispatch();
    });
    // The count of failed loops runs on across tests, so it is compared with its value from before
    // the dialog.
    const int failed = screen->FailedModalLoops();
    EXPECT_EQ(dialog->Run(controller, "Samples Missing", OV::UIA::DialogSystemMenu, false), 1);
    EXPECT_EQ(screen->FailedModalLoops(), failed) << "the dialog ended by itself";
    EXPECT_EQ(before, SamplesMissingNone);
    EXPECT_EQ(dialog->GetResult(), AllResolved);
}

TEST_F(SamplesMissing, TheEditorAnswersTheLoadersWithTheDialogsResult)
{
    struct Case {
        const char* what;
        OV::UIA::Point button;
        SamplesMissingResult result;
    };
    // The middles of "Skip Missing" and "Abort Loading" in the form.
    const Case cases[] = {{"Skip Missing", {247, 465}, SkipMissing}, {"Abort Loading", {352, 465}, AbortLoading}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Expect({"/old/x.wav"});
        controller->samplesMissingShown = false;
        std::string title;
        // The controller makes this dialog itself and gives no access to its form, so the buttons
        // are reached by mouse clicks on the screen, from inside the modal loop.
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            const window::WindowId top = screen->Topmost();
            title = screen->GetTitle(top);
            window::WindowId surface = 0;
            // The clicks must go to the child window that shows the form, not to the top window.
            // It is found by its parent among the 15 ids that follow the dialog's.
            for (window::WindowId id = top + 1; id < top + 16; ++id)
                if (screen->Exists(id) && screen->GetParent(id) == top)
                    surface = id;
            screen->InjectButton(surface, 1, true, c.button.x, c.button.y);
            screen->InjectButton(surface, 1, false, c.button.x, c.button.y);
            screen->Dispatch();
        });
        const int failed = screen->FailedModalLoops();
        // Cleared for each case, so that the flag checked below can come from this dialog alone:
        // aborting sets it and skipping leaves it clear.
        controller->ClearLoadCancel();
        EXPECT_EQ(controller->ShowSamplesMissing(Path(), missing, true), c.result);
        EXPECT_EQ(controller->IsLoadCancelled(), c.result == AbortLoading) << "a drop of patch files ends there";
        EXPECT_EQ(screen->FailedModalLoops(), failed);
        EXPECT_EQ(title, "Samples Missing");
        EXPECT_TRUE(controller->samplesMissingShown);
    }
}

// The search thread and the GUI thread at once (run under ThreadSanitizer
// by `make tsan`): the thread resolves entries, raises the list's rebuild
// and reports its folders while the GUI thread ticks, rebuilds the list and
// reads the entries.
using SampleSearchThreads = SamplesMissing;

// The fixture is the same, but the alias gives these tests a suite name of their own, by which a
// run can pick them out.
TEST_F(SampleSearchThreads, TheGuiThreadTicksAndReadsWhileTheSearchResolves)
{
    std::vector<std::string> assumed, expected;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "s" + std::to_string(i) + ".wav";
        // Spreads 40 files over 21 folders, so there are many reports and finds to overlap with
        // the ticks. Sample 8, for example, goes to lib/f1/g2/s8.wav, as 8 % 7 is 1 and 8 % 3 is
        // 2.
        const std::string at = "lib/f" + std::to_string(i % 7) + "/g" + std::to_string(i % 3) + "/" + name;
        Sample(at);
        assumed.push_back("/old/" + std::to_string(i) + "/" + name);
        expected.push_back(At(at));
    }
    Expect(assumed);
    SamplesMissingForm& form = Open(scratch / "lib");
    GetSearchFolders().activeFolders = {NativeFolder(scratch / "lib")};
    form.OnControlMessage(SamplesMissingForm::FileSystemButton, Action, nullptr);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    size_t seenFound = 0;
    while (form.IsSearching()) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the search never ended";
        Tick();
        size_t found = 0;
        for (const MissingFileEntry& entry : form.GetEntries())
            found += entry.found ? 1 : 0;
        // Read while the thread is writing, the count may take any value on the way up, but it
        // must not drop from one pass to the next.
        EXPECT_GE(found, seenFound) << "found entries stay found";
        seenFound = found;
        (void)form.GetSearchText();
    }
    // The search may end between the last tick in the loop and the loop's check, so one more tick
    // is needed to take over its end and set the result.
    Tick();
    EXPECT_EQ(FoundAt(), expected);
    EXPECT_EQ(form.result, AllResolved);
}

// Unlike the tests that hold the form's lock, this one leaves the timing to chance, so that
// cancelling and closing meet the search at varying points.
TEST_F(SampleSearchThreads, CancelAndClosingMeetARunningSearch)
{
    for (int i = 0; i < 200; ++i)
        std::filesystem::create_directories(scratch / ("lib/" + std::to_string(i) + "/a/b"));
    Sample("lib/zz/m.wav");
    for (bool closeAtOnce : {false, true}) {
        SCOPED_TRACE(closeAtOnce ? "closed while searching" : "Cancel Search");
        // n.wav exists nowhere, so the list can never be fully resolved. m.wav may or may not be
        // found before the cancel takes effect, which is why no exact finds are checked.
        Expect({"/old/m.wav", "/old/n.wav"});
        SamplesMissingForm& form = Open();
        Scripted::chosen = {scratch / "lib/"};
        form.OnControlMessage(SamplesMissingForm::BrowseFolderButton, Action, nullptr);
        Tick();
        if (closeAtOnce) {
            // There is nothing to compare after closing: the check is that the destructor returns,
            // without a hang or a crash, while the thread is at work.
            dialog.reset();
            continue;
        }
        form.OnControlMessage(SamplesMissingForm::CancelSearchButton, Action, nullptr);
        TickUntilSearchEnds();
        EXPECT_FALSE(form.IsAllResolved()) << "n.wav is nowhere";
        dialog.reset();
    }
}
