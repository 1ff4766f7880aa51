// The browser's database view on the headless window system, over a small
// database whose top folder exists on disk: which modes are restored, the
// folders and entries each mode and kind choice shows, the View menu's
// favourite views and its fall-back, the flat list's limit, the check boxes
// of the tree and the list and what their clicks change, copying a view,
// and renaming one.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BrowserFileKinds.h"
#include "VantrelUI/browser/BrowserViewFavourites.h"
#include "VantrelUI/browser/SearchCriteriaForms.h"
#include "VantrelUI/browser/ListControlEx.h"
#include "VantrelUI/browser/ListForm.h"
#include "VantrelUI/browser/TreeControlEx.h"
#include "VantrelUI/browser/TreeForm.h"
#include "VantrelUI/controls/CheckBoxArray.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "engine/core/GuiServices.h"
#include "engine/core/ProgressReporter.h"
#include "formats/containers/QuickSearchDatabase.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace DatabaseViewTesting {

// Drives a BrowserViewFavourites inside a headless window by handing it the messages its controls
// would send, then compares the outcome as short strings: tree labels, list rows, check digits and
// menu items. The fixture DatabaseView fills the database in SetUp, and Open builds the view from
// the preferences and marks found at that moment, so a test sets those first. The helpers after
// Open act on that view or read from it. Owner, ScanWindow and Box stand in for the dialog, the
// progress window and message boxes, so nothing waits for a user. TearDown puts back the
// preferences and the database's folders.
const char* const HostForm = R"(
form 61041
size 252 536

control 30 SubForm class BrowserViewSubFormControl
    rect 0 0 252 536
    class BrowserViewFavourites
    form 122
)";

// The database dialog answers as scripted, with samples the only kind.
class Owner : public GuiContextOwner {
public:
    void EndTextEditing(OV::VGX::Control*) override {}
    window::WindowId GetOwnerWindow() const override { return 0; }
    void ShowHint(OV::UIA::Point, OV::UIA::Size, const char*) override {}
    void HideHint() override {}
    // Fills the four kinds whatever the answer is, so a test can tell from the database's
    // rebuildFormats whether the view went on to use them. The counter lets a test see that the
    // dialog was asked once per click.
    int32_t ShowQuickSearchDatabase(bool& samples, bool& instruments, bool& banks, bool& multis) override
    {
        ++databaseDialogs;
        samples = true;
        instruments = banks = multis = false;
        return databaseAnswer;
    }
    int32_t databaseAnswer = 0;
    int databaseDialogs = 0;
};

// An editor whose progress window runs the job on the spot.
class ScanWindow final : public GuiServices {
public:
    // Calls the job before returning, so its results can be checked right after the message that
    // started it. The count goes up first and therefore includes a job that is still running.
    void RunWithProgress(Job job, void* context) override
    {
        ++runs;
        job(&reporter, context);
    }
    class Reporter final : public ProgressReporter {
    } reporter;
    int runs = 0;
};

// Lives at namespace scope because the lambda installed as SearchLocationsSource captures nothing
// and can only return something it reaches without a capture.
std::vector<Path> scannedLocations;

std::vector<std::string> boxes;
// Takes the place of a message box: notes the text, with null noted as an empty string, and
// returns the answer at the preset index at once. A test clears boxes before the step it watches,
// as the texts pile up in order.
int Box(const char*, const char* text, const int* answers, int, int preset, int)
{
    boxes.push_back(text != nullptr ? text : "");
    return answers[preset];
}

constexpr uint32_t Bit(uint32_t n) { return 1u << n; }

} // namespace DatabaseViewTesting

using namespace DatabaseViewTesting;

// The database: top folder "lib" holding a.vqi, b.wav and m.vqm, its
// subfolder "sub" holding c.wav and d.vqb, and "sub/deep" holding e.wav;
// every file also on disk.
struct DatabaseView : public ControlsTesting::ControlsWindow {
    // Saves each preference before overwriting it, so TearDown can give the old values back. The
    // view reads its mode when it is constructed, which is why the known starting values must be
    // in place before a test makes one.
    void SetUp() override
    {
        ControlsWindow::SetUp();
        Preferences& preferences = GetPreferences();
        kept.mode = preferences.viewModeBrowserFav.load();
        kept.filesFirst = preferences.showFilesBeforeFoldersInBrowser.load();
        // Fixes the order of the list for the expected strings: with folders first, "lib" reads
        // "..|sub|a.vqi|b.wav|m.vqm".
        preferences.showFilesBeforeFoldersInBrowser = false;
        kept.flat = preferences.flatViewBrowserFav.load();
        kept.kinds[0] = preferences.showMultisBrowserFav.load();
        kept.kinds[1] = preferences.showBanksBrowserFav.load();
        kept.kinds[2] = preferences.showInstBrowserFav.load();
        kept.kinds[3] = preferences.showSamplesBrowserFav.load();
        for (int i = 0; i < Preferences::FavouritePathCount; ++i)
            kept.paths[i] = preferences.lastBrowserPathFav[i];
        preferences.viewModeBrowserFav = BrowserViewFavourites::AllMode;
        preferences.flatViewBrowserFav = 0;
        // The list holds the addresses of the preferences, so the assignment in the loop changes
        // the preferences themselves and not copies of them.
        for (auto* shown : {&preferences.showMultisBrowserFav, &preferences.showBanksBrowserFav,
                            &preferences.showInstBrowserFav, &preferences.showSamplesBrowserFav})
            *shown = true;
        for (Path& path : preferences.lastBrowserPathFav)
            path.Clear();
        boxes.clear();
        OV::GP::SetMessagePresenter(&Box);
        database = GetQuickSearchDatabase();
        // The database may already exist when a test starts. One made here is destroyed in
        // TearDown; one found here only lends itself, its folders being moved aside and moved back
        // later.
        if (database == nullptr) {
            database = QuickSearchDatabase::Create();
            madeDatabase = true;
        } else {
            keptRoots = std::move(database->roots);
        }
        // A vector that was moved from has no promised content, so it is cleared before the test's
        // own folder goes in. Lib() relies on "lib" being the first root.
        database->roots.clear();
        database->sampleEntriesLoaded = true;
        for (const char* file : {"lib/a.vqi", "lib/b.wav", "lib/m.vqm", "lib/sub/c.wav", "lib/sub/d.vqb",
                                 "lib/sub/deep/e.wav"}) {
            // The parent folder is made before its file. For a folder that is already there the
            // call does nothing, so the three files of "lib" can all pass through it.
            std::filesystem::create_directories(std::filesystem::path(folder / file).parent_path());
            folder.WriteFile(file, "x");
        }
        QuickSearchFolder lib = Folder("lib/", {{"a.vqi", QuickSearchInstrumentBit},
                                               {"b.wav", QuickSearchSampleBit},
                                               {"m.vqm", QuickSearchMultiBit}});
        // The folders are joined from the inside out, because push_back stores a copy: "deep" goes
        // into "sub", "sub" into "lib" and "lib" into the roots. A change to the local sub after
        // it was pushed would not reach the database.
        QuickSearchFolder sub = Folder("lib/sub/", {{"c.wav", QuickSearchSampleBit}, {"d.vqb", QuickSearchBankBit}});
        sub.subfolders.push_back(Folder("lib/sub/deep/", {{"e.wav", QuickSearchSampleBit}}));
        lib.subfolders.push_back(sub);
        database->roots.push_back(lib);
    }
    void TearDown() override
    {
        // A test that never called Open has no window here, hence the check. Otherwise the window
        // is closed and its forms removed while it still exists, and only then are window and form
        // released. From there on view, tree and list point at nothing usable.
        if (window != nullptr) {
            window->Close();
            window->GetManager()->RemoveAllForms();
        }
        window.reset();
        form.reset();
        // Undoes the lock taken in Open, and only if Open got that far, so that locks and unlocks
        // stay paired.
        if (locked)
            context->Unlock();
        // Comes after the window and the form are gone, so no view is left showing folders that
        // are destroyed or replaced here.
        if (madeDatabase)
            QuickSearchDatabase::Destroy();
        else
            database->roots = std::move(keptRoots);
        OV::GP::SetMessagePresenter(nullptr);
        Preferences& preferences = GetPreferences();
        preferences.viewModeBrowserFav = kept.mode;
        preferences.showFilesBeforeFoldersInBrowser = kept.filesFirst;
        preferences.flatViewBrowserFav = kept.flat;
        preferences.showMultisBrowserFav = kept.kinds[0];
        preferences.showBanksBrowserFav = kept.kinds[1];
        preferences.showInstBrowserFav = kept.kinds[2];
        preferences.showSamplesBrowserFav = kept.kinds[3];
        for (int i = 0; i < Preferences::FavouritePathCount; ++i)
            preferences.lastBrowserPathFav[i] = kept.paths[i];
        ControlsWindow::TearDown();
    }

    // The kind is a bit number, not a mask; Folder turns it into a mask with Bit.
    struct File {
        const char* name;
        uint32_t kind;
    };
    // Builds one database folder without its subfolders. The folder's attributes are the kinds of
    // its own files joined together: "sub" gets the sample and the bank bit from c.wav and d.vqb,
    // and nothing from "deep" below it. The folder carries its full path in the scratch folder,
    // its files just their names.
    QuickSearchFolder Folder(const std::string& relative, const std::vector<File>& files)
    {
        QuickSearchFolder record;
        record.path = NativeFolder(folder / relative);
        for (const File& file : files) {
            QuickSearchEntry entry;
            entry.path = NativePath(file.name);
            entry.size = 100;
            entry.attributes = Bit(file.kind);
            record.attributes |= entry.attributes;
            record.files.push_back(entry);
        }
        return record;
    }
    // Differs from NativePath by the MakeFolder step, which makes the path stand for a folder;
    // files go through NativePath instead.
    static Path NativeFolder(const std::string& text)
    {
        Path path;
        path.SetFromNativeText(text.c_str());
        path.MakeFolder();
        return path;
    }
    static Path NativePath(const std::string& text)
    {
        Path path;
        path.SetFromNativeText(text.c_str());
        return path;
    }
    // These three give references into the database itself, so marks set through them are what the
    // view sees. They take the front of a vector and need it filled: once a test has cleared
    // lib.subfolders, Sub() and Deep() must not be called.
    QuickSearchFolder& Lib() { return database->roots.front(); }
    QuickSearchFolder& Sub() { return Lib().subfolders.front(); }
    QuickSearchFolder& Deep() { return Sub().subfolders.front(); }

    // Makes the view with the preferences as they are.
    void Open()
    {
        // The context is locked before the form is shown, and the flag is set at once so that
        // TearDown unlocks even when a check further down fails. A failed ASSERT leaves only this
        // helper, not the test that called it.
        context->Lock();
        locked = true;
        Show(61041, HostForm);
        view = dynamic_cast<BrowserViewFavourites*>(Find<BrowserViewSubFormControl>(30)->GetTypedForm());
        ASSERT_NE(view, nullptr);
        view->Realize();
        view->ApplyPreferences();
        tree = view->GetTree();
        list = view->GetList();
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(list, nullptr);
    }
    OV::VGX::TreeNode* Root() { return &tree->GetRoot(); }
    // Looks the node up anew on each call, so tests ask again after a change of mode or kinds
    // instead of keeping a node the tree may have replaced. With no top folder shown, at() throws.
    OV::VGX::TreeNode* LibNode() { return Root()->children.at(0); }
    // Opens and selects the node as the user's clicks do.
    void Expand(OV::VGX::TreeNode* node)
    {
        OV::VGX::TreeNotification event{0, nullptr, 0, 0, node};
        view->OnControlMessage(BrowserViewFileList::TreeHostId, OV::VGX::MessageTreeNodeExpanded, &event);
    }
    void Select(OV::VGX::TreeNode* node)
    {
        // The message only reports a selection, so the nodes' own flags are set by hand first: all
        // cleared, then this one set. Without the clearing, two nodes would count as selected, a
        // state in which clicks on list boxes do nothing.
        tree->DeselectAll(Root(), false);
        node->selected = 1;
        OV::VGX::TreeNotification event{0, nullptr, 0, 0, node};
        view->OnControlMessage(BrowserViewFileList::TreeHostId, OV::VGX::MessageTreeNodeSelected, &event);
    }
    // The labels of the node's children, "|" between.
    static std::string Children(const OV::VGX::TreeNode* node)
    {
        std::string text;
        for (const OV::VGX::TreeNode* child : node->children)
            text += (text.empty() ? "" : "|") + child->GetShownText();
        return text;
    }
    std::string Rows()
    {
        // Joins the first column's text of the rows, top to bottom. The row for the parent folder
        // reads "..", and its place counts in the row numbers given to ClickListBox.
        std::string rows;
        for (int32_t i = 0; i < list->GetRowCount(); ++i)
            rows += (i > 0 ? "|" : "") + list->GetRow(i)->texts[0];
        return rows;
    }
    // The check column's states, one digit a row.
    template <class Form>
    std::string States(int32_t host)
    {
        // Finds the form inside the host control and reads the states from its check column. In
        // the strings 0 is a row without a box, 1 a clear box, 2 a ticked one and 3 a folder
        // ticked in part. "0332" for root, lib, sub and deep thus means deep is ticked and the two
        // folders above it are partly so.
        auto* control = dynamic_cast<OV::VGX::SubFormControl*>(view->FindControl(host));
        CheckBoxArray* column = dynamic_cast<Form*>(control->GetForm())->GetCheckColumn();
        std::string states;
        for (int32_t i = 0; i < column->GetCount(); ++i)
            states += std::to_string(column->GetStates()[i]);
        return states;
    }
    std::string TreeStates()
    {
        // The tick comes first so that work the view leaves to its timer has run before the states
        // are read.
        Tick();
        return States<TreeForm>(BrowserViewFileList::TreeHostId);
    }
    std::string ListStates()
    {
        Tick();
        return States<ListForm>(BrowserViewFileList::ListHostId);
    }
    // Hands the view its timer event directly, so a test decides when the tick falls and waits for
    // no clock.
    void Tick() { view->OnEvent(OV::UIA::EventTimerTick, nullptr); }
    // Sends what the check column reports for a click, without a mouse. Rows are counted among the
    // nodes showing, with the root as 0, so "sub" is row 2 only once "lib" is expanded.
    void ClickTreeBox(int32_t row)
    {
        view->OnControlMessage(BrowserViewFileList::TreeHostId, 100202, &row);
    }
    void ClickListBox(int32_t row)
    {
        view->OnControlMessage(BrowserViewFileList::ListHostId, 100202, &row);
    }
    // Works in two steps: the item is picked in the menu, then the view is told that its menu
    // changed. The ids cover modes, the flat view switch and the copy targets alike, so one helper
    // serves them all. Picking an item the menu lacks, such as a favourite view without members,
    // fails here.
    void Choose(int32_t item)
    {
        auto* menu = dynamic_cast<OV::VGX::ButtonMenu*>(view->FindControl(BrowserViewFavourites::ViewMenu));
        ASSERT_TRUE(menu->GetMenu().SelectItemById(item)) << item;
        OV::VGX::SwitchNotification note{100001, nullptr, 0};
        view->OnControlMessage(BrowserViewFavourites::ViewMenu, 100001, &note);
    }
    // The View menu's items before "copy selection to", checked ones
    // marked with "*".
    std::string MenuItems()
    {
        auto* menu = dynamic_cast<OV::VGX::ButtonMenu*>(view->FindControl(BrowserViewFavourites::ViewMenu));
        std::string text;
        // The first item with a submenu ends the walk, and separators are passed over. The star
        // follows the item's own text, which ends in two blanks, so the checked "all" reads "all
        // *".
        for (int32_t i = 0; i < int32_t(menu->GetMenu().GetItemCount()); ++i) {
            const OV::VGX::PopupMenuItem* item = menu->GetMenu().GetItem(i);
            if (item->subMenu != nullptr)
                break;
            if (item->separator != 0)
                continue;
            text += (text.empty() ? "" : "|") + item->text + (item->checkState == OV::VGX::ItemChecked ? "*" : "");
        }
        return text;
    }
    // Sets the four switches first and sends one message, in the name of the multis switch. This
    // relies on the view reading all four states whichever switch reports, so no half-changed
    // choice is shown in between.
    void SetKinds(bool multis, bool banks, bool instruments, bool samples)
    {
        const int32_t ids[4] = {BrowserViewFavourites::MultisSwitch, BrowserViewFavourites::BanksSwitch,
                                BrowserViewFavourites::InstrumentsSwitch, BrowserViewFavourites::SamplesSwitch};
        const bool on[4] = {multis, banks, instruments, samples};
        for (int i = 0; i < 4; ++i)
            dynamic_cast<OV::VGX::SwitchControl*>(view->FindControl(ids[i]))->SetState(on[i] ? 1 : 0);
        OV::VGX::SwitchNotification note{100001, nullptr, 0};
        view->OnControlMessage(ids[0], 100001, &note);
    }

    struct Kept {
        int32_t mode = 0, flat = 0;
        bool filesFirst = false;
        bool kinds[4] = {};
        Path paths[Preferences::FavouritePathCount];
    } kept;
    ScratchFolder folder;
    Owner owner;
    // Holds a pointer to owner and is declared after it, so it is destroyed first.
    std::unique_ptr<GuiContext> context = std::make_unique<GuiContext>(&owner);
    QuickSearchDatabase* database = nullptr;
    std::vector<QuickSearchFolder> keptRoots;
    bool madeDatabase = false;
    bool locked = false;
    // Plain pointers into the shown form, which owns none of its life to them. They are set in
    // Open, and a null view tells that Open has not run yet.
    BrowserViewFavourites* view = nullptr;
    TreeControlEx* tree = nullptr;
    ListControlEx* list = nullptr;
};

TEST_F(DatabaseView, ASearchResultOrAModeOutsideTheModesIsRestoredAsAll)
{
    // Each pair is the stored mode and the one expected back. The ends of the accepted modes, 0,
    // 22, 23, 28 and 30, come back unchanged; 31 is a valid mode but is not restored, and -1, 32
    // and -7 are no modes. The corrected value must also be written back to the preference.
    // Constructing the view is enough for this, so no window is opened.
    const int32_t cases[][2] = {{31, 23}, {-1, 23}, {32, 23}, {-7, 23}, {0, 0}, {22, 22}, {23, 23}, {28, 28}, {30, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        GetPreferences().viewModeBrowserFav = c[0];
        BrowserViewFavourites created;
        EXPECT_EQ(created.GetMode(), c[1]);
        EXPECT_EQ(GetPreferences().viewModeBrowserFav.load(), c[1]);
    }
}

TEST_F(DatabaseView, KindsAndModesChooseTheFoldersAndEntriesShown)
{
    Open();
    EXPECT_EQ(LibNode()->GetShownText(), "lib");
    EXPECT_EQ(Root()->GetShownText(), "<quick access>");
    Expand(LibNode());
    Select(LibNode());
    EXPECT_EQ(Children(LibNode()), "sub");
    EXPECT_EQ(Rows(), "..|sub|a.vqi|b.wav|m.vqm");
    // Samples and banks off: "sub" holds nothing else, deeper or not.
    SetKinds(true, false, true, false);
    Select(LibNode());
    EXPECT_EQ(Children(LibNode()), "");
    EXPECT_EQ(Rows(), "..|a.vqi|m.vqm");
    // All four off: the top folder stays, nothing below it shows.
    SetKinds(false, false, false, false);
    // Checked with ASSERT because the next line takes the first child of the root and would throw
    // without one.
    ASSERT_EQ(Root()->children.size(), 1u);
    Select(LibNode());
    EXPECT_EQ(Children(LibNode()), "");
    EXPECT_EQ(Rows(), "..");
    // Instruments quickload: instruments only in the folder list, every
    // entry in the flat list.
    SetKinds(true, true, true, true);
    Choose(BrowserViewFavourites::InstrumentsQuickload);
    Select(LibNode());
    EXPECT_EQ(Rows(), "..|a.vqi");
    Choose(BrowserViewFavourites::FlatViewItem);
    EXPECT_TRUE(view->IsFlatView());
    // The flat list has no ".." and no folder rows. A folder's own files come before those of its
    // subfolders: three from lib, two from sub, one from deep.
    EXPECT_EQ(Rows(), "a.vqi|b.wav|m.vqm|c.wav|d.vqb|e.wav");
}

// A folder's icon tells whether it directly holds entries shown: for the
// top folders by their kinds alone, below them also by the mode's bit in a
// favourite view or the search result.
TEST_F(DatabaseView, FolderIconsTellWhetherTheFolderHoldsEntriesShown)
{
    // Only "deep" is given the marks of view 4 and of the search result, so "sub" shows in those
    // modes merely as the way to it. The marks must be there before the modes are chosen, since a
    // favourite view without members has no menu item.
    Deep().SetAttribute(4, true, true);
    Deep().SetAttribute(BrowserViewFavourites::SearchResultMode, true, true);
    Open();
    const char Holding = 'H', Passing = 'P';
    // The icon's kind of a node, by the pictures of its group with and
    // without children.
    auto kind = [&](const OV::VGX::TreeNode* node) {
        // Compares the node's two pictures with those of each group. A node matching neither gives
        // "?", which makes the comparison of the strings fail visibly.
        const TreeIconPair shown{node->iconFrame, node->openIconFrame};
        const bool open = !node->children.empty();
        if (shown == GetTreeNodeIcons(open, BrowserViewFavourites::HoldingIcon, shown))
            return Holding;
        if (shown == GetTreeNodeIcons(open, BrowserViewFavourites::PassingIcon, shown))
            return Passing;
        return '?';
    };
    struct Case {
        int32_t mode;
        bool multis, banks, instruments, samples;
        const char* icons; // lib, then sub and deep when they show
    };
    // In the second row only banks are on: lib's own files are an instrument, a sample and a
    // multi, so lib is passing; sub holds d.vqb; deep has only a sample and does not show, which
    // leaves two letters. In the rows for modes 4 and 31 lib is holding although none of its files
    // is marked, because a top folder is judged by the kinds alone.
    const Case cases[] = {
        {23, true, true, true, true, "HHH"},
        {23, false, true, false, false, "PH"},   // the bank lies in sub only
        {23, false, false, true, false, "H"},    // no instrument below lib
        {4, true, true, true, true, "HPH"},      // lib and sub hold none of view 4
        {31, true, true, true, true, "HPH"},     // nor of the search marks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.icons);
        Choose(c.mode);
        SetKinds(c.multis, c.banks, c.instruments, c.samples);
        ASSERT_EQ(view->GetMode(), c.mode);
        Expand(LibNode());
        std::string icons(1, kind(LibNode()));
        if (!LibNode()->children.empty()) {
            OV::VGX::TreeNode* subNode = LibNode()->children.at(0);
            Expand(subNode);
            icons += kind(subNode);
            for (const OV::VGX::TreeNode* deep : subNode->children)
                icons += kind(deep);
        }
        EXPECT_EQ(icons, c.icons);
    }
}

TEST_F(DatabaseView, AFavouriteViewShowsInTheMenuOnlyWithMembersAndTheMenuFallsBackToAll)
{
    GetPreferences().viewModeBrowserFav = 5;
    Open();
    EXPECT_EQ(view->GetMode(), 23) << "view 5 has no members";
    EXPECT_EQ(MenuItems(), "all  *|instruments quickload  |banks quickload  |multis quickload  |search result  ");
    // Ticking "sub" puts it into "all"; copying "all" into view 5 gives
    // the view members.
    Tick();
    Expand(LibNode());
    Tick();
    // Row 2 is "sub", after the root and "lib". The tick before it follows the expanding, so that
    // the row exists in the check column.
    ClickTreeBox(2);
    Choose(BrowserViewFavourites::CopyItemBase + 5);
    EXPECT_EQ(MenuItems(), "all  *|favourite view #6  |instruments quickload  |banks quickload  |multis quickload  |"
                           "search result  ");
    Choose(5);
    EXPECT_EQ(view->GetMode(), 5);
    EXPECT_EQ(MenuItems(), "all  |favourite view #6  *|instruments quickload  |banks quickload  |multis quickload  |"
                           "search result  ");
    Expand(LibNode());
    Select(LibNode());
    // lib's own three files were never ticked and so were not copied into view 5; only the way to
    // "sub" remains.
    EXPECT_EQ(Rows(), "..|sub") << "only the members show";
    // Renaming: an empty name keeps the old one.
    auto rename = [&](const char* text) {
        OV::VGX::TextEditedRecord record{0, nullptr, text};
        view->OnControlMessage(BrowserViewFavourites::NameField, 100001, &record);
    };
    rename("");
    // Views are counted from 0 inside and from 1 in their default names, so view 5 is "favourite
    // view #6".
    EXPECT_STREQ(database->viewNames[5].Text(), "favourite view #6");
    rename("Pads");
    EXPECT_STREQ(database->viewNames[5].Text(), "Pads");
    EXPECT_EQ(MenuItems(), "all  |Pads  *|instruments quickload  |banks quickload  |multis quickload  |search result  ");
    // In "all" the name field cannot rename anything.
    Choose(BrowserViewFavourites::AllMode);
    rename("Other");
    EXPECT_STREQ(database->viewNames[5].Text(), "Pads");
}

TEST_F(DatabaseView, TheFlatListTakesAThousandEntriesAndRefusesOneMore)
{
    for (int32_t count : {1000, 1001}) {
        SCOPED_TRACE(count);
        QuickSearchFolder& lib = Lib();
        lib.files.clear();
        lib.subfolders.clear();
        for (int32_t i = 0; i < count; ++i) {
            QuickSearchEntry entry;
            entry.path = NativePath("s" + std::to_string(i) + ".wav");
            entry.attributes = Bit(QuickSearchSampleBit);
            lib.files.push_back(entry);
        }
        boxes.clear();
        // The view is opened on the first pass only. The second pass refills the folder under the
        // same view, and choosing the flat view must read the database again to notice the extra
        // entry.
        if (view == nullptr)
            Open();
        Choose(BrowserViewFavourites::FlatViewItem);
        if (count == 1000) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_TRUE(view->IsFlatView());
            EXPECT_EQ(list->GetRowCount(), 1000);
            // The same item switches the flat view off again, so the pass with 1001 entries starts
            // from the folder list too.
            Choose(BrowserViewFavourites::FlatViewItem);
            EXPECT_FALSE(view->IsFlatView());
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{"Too many objects for flat view!"});
            EXPECT_FALSE(view->IsFlatView());
            EXPECT_EQ(Rows(), "..");
        }
    }
}

TEST_F(DatabaseView, BoxesShowTheModesBitAndClicksChangeEverythingBelowAFolder)
{
    Open();
    Expand(LibNode());
    OV::VGX::TreeNode* subNode = LibNode()->children.at(0);
    Expand(subNode);
    Select(subNode);
    // Rows: root, lib, sub, deep. Nothing is in "all" yet.
    EXPECT_EQ(TreeStates(), "0111");
    EXPECT_EQ(ListStates(), "0111") << "..|deep|c.wav|d.vqb";
    ClickTreeBox(3);
    EXPECT_TRUE(Deep().HasAttribute(23));
    EXPECT_TRUE(Deep().files[0].HasAttribute(23));
    // deep's only file is ticked with it, so deep shows as fully ticked. In sub, c.wav and d.vqb
    // are still clear, and lib has clear files as well, so both show as partly ticked.
    EXPECT_EQ(TreeStates(), "0332");
    EXPECT_EQ(ListStates(), "0211");
    // The list's own entry.
    ClickListBox(2);
    EXPECT_TRUE(Sub().files[0].HasAttribute(23));
    // Row 2 of the list is c.wav, after ".." and "deep"; d.vqb in row 3 stays clear.
    EXPECT_EQ(ListStates(), "0221");
    // "lib" is partly ticked with its own bit clear: a click sets the bit
    // everywhere below; a second click, its own bit now set, clears it.
    ClickTreeBox(1);
    EXPECT_EQ(TreeStates(), "0222");
    for (const QuickSearchEntry& entry : Sub().files)
        EXPECT_TRUE(entry.HasAttribute(23));
    // Clears deep alone. lib looks partly ticked as it did before the previous click on it, but
    // its own bit is now set, so the next click on it clears where the earlier one set: the
    // folder's bit decides, not the look of the box.
    ClickTreeBox(3);
    EXPECT_EQ(TreeStates(), "0331");
    ClickTreeBox(1);
    EXPECT_EQ(TreeStates(), "0111");
    EXPECT_FALSE(Deep().HasAttribute(23));
    EXPECT_FALSE(Lib().files[0].HasAttribute(23));
    // The root's row has no box to click.
    ClickTreeBox(0);
    EXPECT_EQ(TreeStates(), "0111");
    // With two nodes selected a list click changes nothing.
    LibNode()->selected = 1;
    // "sub" is still selected from before, so marking "lib" makes two. Row 2 would otherwise have
    // been c.wav.
    ClickListBox(2);
    EXPECT_FALSE(Sub().files[0].HasAttribute(23));
    LibNode()->selected = 0;
    // In the instruments quickload the boxes show bit 28 only.
    Choose(BrowserViewFavourites::InstrumentsQuickload);
    Select(LibNode());
    EXPECT_EQ(Rows(), "..|a.vqi");
    ClickListBox(1);
    // Bit 28 is set and bit 23 stays clear: a click changes the bit of the mode shown and leaves
    // the other views' members alone.
    EXPECT_TRUE(Lib().files[0].HasAttribute(28));
    EXPECT_FALSE(Lib().files[0].HasAttribute(23));
    EXPECT_EQ(ListStates().substr(0, 2), "02");
}

TEST_F(DatabaseView, AModeWithoutBoxesShowsNoneAndItsClicksChangeNothing)
{
    // View 4 needs members before Open, or the view would fall back to "all", which does have
    // boxes.
    for (QuickSearchFolder* folder : {&Lib(), &Sub(), &Deep()})
        folder->SetAttribute(4, true, true);
    GetPreferences().viewModeBrowserFav = 4;
    Open();
    ASSERT_EQ(view->GetMode(), 4);
    Expand(LibNode());
    Select(LibNode());
    EXPECT_EQ(TreeStates(), "000");
    // One digit for each of "..", sub, a.vqi, b.wav and m.vqm: the rows are there, but without
    // boxes.
    EXPECT_EQ(ListStates(), "00000");
    // These rows are "lib" in the tree and a.vqi in the list. Neither may lose its mark of view 4,
    // nor may lib gain the one of "all".
    ClickTreeBox(1);
    ClickListBox(2);
    EXPECT_TRUE(Lib().HasAttribute(4));
    EXPECT_TRUE(Lib().files[0].HasAttribute(4));
    EXPECT_FALSE(Lib().HasAttribute(23));
}

TEST_F(DatabaseView, CopyingIntoTheModesOwnBitKeepsTheShownEntriesAndDropsTheOthers)
{
    // Samples, banks and multis get the instruments bit as well, although this mode's folder list
    // shows only instruments. That leaves entries which are marked but not shown, the ones the
    // copy has to drop.
    for (QuickSearchFolder* folder : {&Lib(), &Sub(), &Deep()})
        folder->SetAttribute(BrowserViewFavourites::InstrumentsQuickload, true, true);
    GetPreferences().viewModeBrowserFav = BrowserViewFavourites::InstrumentsQuickload;
    Open();
    // Cleared after Open, so that finding it set below can only come from the copy.
    context->libraryMenusStale = false;
    Choose(BrowserViewFavourites::CopyItemBase + BrowserViewFavourites::InstrumentsQuickload);
    EXPECT_TRUE(context->libraryMenusStale) << "the instruments' library menu is made anew";
    const uint32_t bit = BrowserViewFavourites::InstrumentsQuickload;
    EXPECT_TRUE(Lib().files[0].HasAttribute(bit)) << "a.vqi";
    EXPECT_FALSE(Lib().files[1].HasAttribute(bit)) << "b.wav";
    EXPECT_FALSE(Lib().files[2].HasAttribute(bit)) << "m.vqm";
    EXPECT_FALSE(Sub().files[0].HasAttribute(bit)) << "c.wav";
    EXPECT_FALSE(Sub().files[1].HasAttribute(bit)) << "d.vqb";
    EXPECT_TRUE(Lib().HasAttribute(bit)) << "lib holds an instrument";
    EXPECT_FALSE(Deep().HasAttribute(bit)) << "deep holds only samples";
    EXPECT_EQ(view->GetMode(), BrowserViewFavourites::InstrumentsQuickload);
}

TEST_F(DatabaseView, ASearchShowsItsMarksAsTheFlatSearchResult)
{
    const int32_t keptKind = GetPreferences().searchIdxFavSearch.load();
    GetPreferences().searchIdxFavSearch = 3;
    Open();
    // The dialog opens with the name searched last, "c.", and its Search
    // button is clicked.
    GetRememberedSearchTexts().name = "c.";
    // The script is left with the screen before the button message is sent, because that message
    // does not return until the dialog has closed. The first Dispatch lets the dialog come up and
    // take the focus, which gives its window id; the second delivers the press and the release,
    // both at the same point on the Search button.
    screen->ScriptModalLoop([&] {
        screen->Dispatch();
        const window::WindowId dialog = screen->GetFocus();
        screen->InjectButton(dialog, 1, true, 352, 233);
        screen->InjectButton(dialog, 1, false, 352, 233);
        screen->Dispatch();
    });
    OV::VGX::SwitchNotification note{100001, nullptr, 0};
    view->OnControlMessage(BrowserViewFavourites::SearchButton, 100001, &note);
    GetPreferences().searchIdxFavSearch = keptKind;
    // The remembered texts outlive the test, so they are emptied lest a later search start with
    // "c.".
    GetRememberedSearchTexts() = {};
    EXPECT_EQ(view->GetMode(), BrowserViewFavourites::SearchResultMode);
    EXPECT_TRUE(view->IsFlatView());
    // Of the six file names only c.wav contains "c.".
    EXPECT_EQ(Rows(), "c.wav");
    EXPECT_EQ(MenuItems(), "all  |instruments quickload  |banks quickload  |multis quickload  |search result  *");
}

TEST_F(DatabaseView, TheRememberedFolderIsSelectedAndAFolderRowOpensItsNode)
{
    // The folder is remembered per mode, at the mode's own index, and must be set before Open,
    // which restores the selection from it.
    GetPreferences().lastBrowserPathFav[BrowserViewFavourites::AllMode] = Sub().path;
    Open();
    std::vector<OV::VGX::TreeNode*> selected;
    tree->GetSelectedNodes(selected, Root());
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->GetShownText(), "sub");
    EXPECT_EQ(Rows(), "..|deep|c.wav|d.vqb");
    // A double click on "deep" reveals its node on the next tick.
    OV::UIA::MouseButtonEvent mouse{10, 10, 0, 1, 3};
    OV::VGX::ListNotification event{1000, &mouse, 1, 0, 0, 0};
    view->OnControlMessage(BrowserViewFileList::ListHostId, OV::VGX::ListMessageMouseButton, &event);
    // Until this tick the double click is only noted; the tree's selection and the list follow
    // afterwards.
    Tick();
    selected.clear();
    tree->GetSelectedNodes(selected, Root());
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->GetShownText(), "deep");
    EXPECT_EQ(Rows(), "..|e.wav");
    // Opening the folder also replaces the remembered one: "sub" went in before Open, "deep" is
    // there now.
    EXPECT_TRUE(GetPreferences().lastBrowserPathFav[BrowserViewFavourites::AllMode].Equals(Deep().path));
}

TEST_F(DatabaseView, EachModeShowsItsNameOrTheKindSwitchesAndTheSwitchesShowTheirState)
{
    // Gives favourite view #1, mode 0, its members, without which the last case could not be
    // chosen from the menu.
    for (QuickSearchFolder* folder : {&Lib(), &Sub(), &Deep()})
        folder->SetAttribute(0, true, true);
    GetPreferences().showBanksBrowserFav = false;
    Open();
    auto* field = dynamic_cast<OV::VGX::TextEditControl*>(view->FindControl(BrowserViewFavourites::NameField));
    ASSERT_NE(field, nullptr);
    const int32_t kinds[4] = {BrowserViewFavourites::MultisSwitch, BrowserViewFavourites::BanksSwitch,
                              BrowserViewFavourites::InstrumentsSwitch, BrowserViewFavourites::SamplesSwitch};
    auto* banks = dynamic_cast<OV::VGX::SwitchControl*>(view->FindControl(kinds[1]));
    auto* multis = dynamic_cast<OV::VGX::SwitchControl*>(view->FindControl(kinds[0]));
    EXPECT_EQ(banks->GetState(), 0u);
    EXPECT_EQ(banks->item.GetFontRef(OV::VGX::TextItem::FontUse::Drawing).id, 24) << "off";
    EXPECT_EQ(multis->item.GetFontRef(OV::VGX::TextItem::FontUse::Drawing).id, 15) << "on";
    struct Case {
        int32_t mode;
        bool nameShown, readOnly;
        const char* text;
    };
    // The name field and the four kind switches take turns: "all" shows the switches and an empty,
    // hidden field, the other modes listed here show the field and no switches. Only the favourite
    // view's name can be edited; the fixed titles are read-only.
    const Case cases[] = {{23, false, true, ""},
                          {28, true, true, "- - - instruments quickload - - -"},
                          {29, true, true, "- - - banks quickload - - -"},
                          {30, true, true, "- - - multis quickload - - -"},
                          {31, true, true, "- - - search result - - -"},
                          {0, true, false, "favourite view #1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Choose(c.mode);
        ASSERT_EQ(view->GetMode(), c.mode);
        EXPECT_EQ(field->IsVisible(), c.nameShown);
        EXPECT_EQ(field->readOnly, c.readOnly);
        EXPECT_EQ(field->GetText(), c.text);
        for (int32_t id : kinds)
            EXPECT_EQ(view->FindControl(id)->IsVisible(), !c.nameShown) << id;
    }
}

TEST_F(DatabaseView, APressOnATreeBoxChangesItsFolder)
{
    Open();
    // The tick comes before the check column is asked for its rows and visibility.
    Tick();
    auto* host = dynamic_cast<OV::VGX::SubFormControl*>(view->FindControl(BrowserViewFileList::TreeHostId));
    CheckBoxArray* column = dynamic_cast<TreeForm*>(host->GetForm())->GetCheckColumn();
    ASSERT_TRUE(column->IsVisible());
    ASSERT_GE(column->GetCount(), 2);
    // The box of "lib", in the window: the view fills it, the tree's form
    // sits in its host.
    const OV::UIA::Rect box = column->GetRowBox(1);
    const OV::UIA::Rect& place = host->GetRect();
    // The middle of the box, moved by the place of the host. With a box from 4 to 16 and a host
    // starting at 10, x would be 10 + 20 / 2 = 20.
    const int32_t x = place.left + (box.left + box.right) / 2, y = place.top + (box.top + box.bottom) / 2;
    screen->InjectButton(window->GetHandle(), 1, true, x, y);
    screen->InjectButton(window->GetHandle(), 1, false, x, y);
    screen->Dispatch();
    EXPECT_TRUE(Lib().HasAttribute(23));
    EXPECT_TRUE(Deep().files[0].HasAttribute(23));
    // "lib" was never expanded, so only the root and lib have rows. The press still reached e.wav
    // two folders down, which shows that the change follows the database and not the nodes
    // showing.
    EXPECT_EQ(TreeStates(), "02");
}

// "Rebuild DB": the dialog's first answer rebuilds the database for the
// kinds chosen under the progress window, its second only brings the
// progress window up and down, any other does nothing. The tree is built
// anew from the database every time.
TEST_F(DatabaseView, RebuildDbRunsTheScanTheDialogAsks)
{
    std::filesystem::create_directories(folder / "scanned");
    WriteTestWavs(folder / "scanned", 1, 300, 44100, 1);
    scannedLocations = {NativeFolder(folder / "scanned/")};
    const SearchLocationsFunction keptSource = SearchLocationsSource;
    SearchLocationsSource = [] { return scannedLocations; };
    std::unique_ptr<Engine> engine = MakeEngine();
    ScanWindow progress;
    engine->guiServices = &progress;
    context->SetEngine(engine.get());
    Open();
    // A marker put into rebuildFormats before each click; finding it afterwards means that no
    // rebuild set the formats.
    constexpr uint32_t Untouched = 0xDEAD;
    // The runs are totals over the passes, not counts per row: answers 0 and 3 add none, 2 makes
    // it 1 and 1 makes it 2. The rebuild comes last so that the scanned folder is in the tree for
    // the check after the loop. Its formats are the sample bit alone, as Owner chooses only
    // samples.
    const struct {
        int32_t answer;
        int runs;
        uint32_t formats;
    } rows[] = {{0, 0, Untouched}, {3, 0, Untouched}, {2, 1, Untouched}, {1, 2, 1u << QuickSearchSampleBit}};
    int dialogs = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        database->rebuildFormats = Untouched;
        owner.databaseAnswer = row.answer;
        OV::VGX::SwitchNotification note{100001, nullptr, 0};
        view->OnControlMessage(BrowserViewFavourites::RebuildButton, 100001, &note);
        EXPECT_EQ(owner.databaseDialogs, ++dialogs);
        EXPECT_EQ(progress.runs, row.runs);
        EXPECT_EQ(database->rebuildFormats, row.formats);
        // Holds for each answer, as the tree must match the database whether or not its roots were
        // replaced.
        ASSERT_EQ(Root()->children.size(), database->roots.size());
    }
    EXPECT_NE(Children(Root()).find("scanned"), std::string::npos) << Children(Root());
    // The context outlives this test's engine, and the engine outlives progress, which was
    // declared after it. Both links are cut here so that neither is left pointing at a destroyed
    // object.
    SearchLocationsSource = keptSource;
    context->SetEngine(nullptr);
    engine->guiServices = nullptr;
}
