// The module's library menus: built from a quick-search database that the
// test makes in memory, once per menus object, anew after the browser
// marked them stale; the one controller each reports a choice to.
#include "VantrelUI/forms/LibraryMenus.h"
#include "formats/containers/QuickSearchDatabase.h"
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/VantrelUI/frame/MenuItems.h"
#include "tests/support/ExternalTools.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/Control.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t LibBit(uint32_t n) { return 1u << n; }
// A record counts for a menu only with both bits, the library kind and the file type; the second
// case of the first test leaves out each in turn.
constexpr uint32_t MarkedInstrument = LibBit(LibraryInstruments) | LibBit(QuickSearchInstrumentBit);
constexpr uint32_t MarkedBank = LibBit(LibraryBanks) | LibBit(QuickSearchBankBit);
constexpr uint32_t MarkedMulti = LibBit(LibraryMultis) | LibBit(QuickSearchMultiBit);

// The path is the bare file name. The full path that GetPaths gives, such as "/lib/both.vqi",
// comes from the path of the folder and this step together.
QuickSearchEntry LibPatch(const char* name, uint32_t attributes)
{
    QuickSearchEntry entry;
    entry.path = Path::ConstructFromText(String(name), false);
    entry.attributes = attributes;
    return entry;
}

// A file record as the database file holds it: a stored path text ("@"
// and one code per step), read the way the database reads it.
QuickSearchEntry LibRecord(const std::string& stored, uint32_t attributes)
{
    QuickSearchEntry entry;
    entry.path.SetFromStoredText(std::string_view(stored), false);
    entry.attributes = attributes;
    return entry;
}

// The stored code of a file step of that name.
std::string LibFileCode(const std::string& name)
{
    // The code is the letter f, the name's length in three digits, three zeros and the name:
    // "up.vqi" gives "f006000up.vqi" and an empty name "f000000". Names have to stay below 1000
    // characters to keep the length at three digits.
    char lengths[8];
    std::snprintf(lengths, sizeof lengths, "%03zu000", name.size());
    return "f" + std::string(lengths) + name;
}

// A folder does not derive its path from its parent: each call has to give the full path, as
// "/lib/A/B" does inside "/lib/A".
QuickSearchFolder LibDir(const std::string& path, std::vector<QuickSearchFolder> subfolders,
                       std::vector<QuickSearchEntry> files)
{
    QuickSearchFolder folder;
    folder.path = NativeFolder(path);
    folder.subfolders = std::move(subfolders);
    folder.files = std::move(files);
    return folder;
}

std::vector<std::string> LibraryPathTexts(const std::vector<Path>& paths)
{
    std::vector<std::string> texts;
    for (const Path& path : paths)
        texts.push_back(path.ToNativeText());
    return texts;
}

} // namespace

// Hears what the library menus report.
struct LibraryChoice {
    int32_t controlId;
    int32_t message;
    // This is -2 for a message that carries no item, which keeps it apart from -1, the id of
    // folder items and of "<nothing yet>".
    int32_t itemId;
    // Lets whole lists of choices be compared, in their order, with EXPECT_EQ.
    bool operator==(const LibraryChoice&) const = default;
};

class LibraryMenuViewer : public FormController {
public:
    void Refresh() override {}
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override
    {
        int32_t itemId = -2;
        // What the record points to depends on the message, so it is cast only for a committed
        // choice. The index counts within the menu that held the item, which may be a sub-menu;
        // looked up in the top menu it could give another item.
        if (message == OV::VGX::MessageCommitted) {
            const auto* chosen = static_cast<const OV::VGX::PopupMenuChosen*>(record);
            itemId = chosen->menu->GetItem(chosen->index)->id;
        }
        heard.push_back({controlId, message, itemId});
        return true;
    }
    std::vector<LibraryChoice> heard;
};

struct LibraryMenusTest : public FrameTesting::Hub {
    void SetUp() override
    {
        Hub::SetUp();
        CreateLibraryMenus();
        // A raw pointer to the one global database, which is invalid after
        // QuickSearchDatabase::Destroy.
        database = QuickSearchDatabase::Create();
    }
    void TearDown() override
    {
        // The viewers go while the menus still exist, since a viewer that ends has to be taken off
        // the menus it listens to. The hub comes last, as the viewers were realized under its
        // context.
        viewers.clear();
        DestroyLibraryMenus();
        QuickSearchDatabase::Destroy();
        Hub::TearDown();
    }
    LibraryMenuViewer* MakeViewer()
    {
        // The viewers are held by unique_ptr, so the pointer returned stays good when the vector
        // grows, until that viewer is erased. Realize is called with the context locked.
        viewers.push_back(std::make_unique<LibraryMenuViewer>());
        context->Lock();
        viewers.back()->Realize();
        context->Unlock();
        return viewers.back().get();
    }
    // The item of the menu whose id is given, chosen as the user chooses it.
    static bool ChooseById(OV::VGX::PopupMenu& menu, int32_t id)
    {
        // The search starts at the top menu but may select an item in a sub-menu, so the menu that
        // holds the selection is looked up before its index is read. Choose is still called on the
        // top menu, with the holder as an argument.
        if (!menu.SelectItemById(id))
            return false;
        OV::VGX::PopupMenu* holder = menu.FindSelectionMenu();
        return menu.Choose(holder, holder->GetSelectedIndex(), 0, nullptr);
    }

    QuickSearchDatabase* database = nullptr;
    std::vector<std::unique_ptr<LibraryMenuViewer>> viewers;
};

TEST_F(LibraryMenusTest, MenusMirrorTheFoldersThatLeadToFilesOfTheirKind)
{
    // The menu text has one line for each item, with a sub-menu's items indented below it. Folders
    // have the id -1, and a file's id is its index in paths: in the third case 'organ.vqi' has id
    // 2, and paths[2] is "/lib/keys/old/organ.vqi".
    const struct {
        const char* name;
        std::vector<QuickSearchFolder> roots;
        int32_t kind;
        // A folder that would be the only item of a menu still empty gets no item of its own. So
        // A, B and C vanish in the first case, and X and Y below "/one" do too. 'Z' below "/two"
        // stays, because 'y.vqb' is already in the menu by then. Folders that lead to no file of
        // the kind, such as "/lib/empty", are left out.
        std::string menu;
        std::vector<std::string> paths;
    } cases[] = {
        {"a chain of single folders collapses to the files of its last",
         {LibDir("/lib",
                 {LibDir("/lib/A",
                         {LibDir("/lib/A/B",
                                 {LibDir("/lib/A/B/C", {},
                                         {LibPatch("c1.vqi", MarkedInstrument), LibPatch("c2.vqi", MarkedInstrument)})},
                                 {})},
                         {})},
                 {})},
         LibraryInstruments,
         "'c1.vqi' = 0\n'c2.vqi' = 1\n",
         {"/lib/A/B/C/c1.vqi", "/lib/A/B/C/c2.vqi"}},
        {"the kind bit without the type bit, or the type bit alone, is not enough",
         {LibDir("/lib", {},
                 {LibPatch("kind.vqi", LibBit(LibraryInstruments)), LibPatch("both.vqi", MarkedInstrument),
                  LibPatch("type.vqi", LibBit(QuickSearchInstrumentBit)),
                  LibPatch("bank.vqi", LibBit(LibraryInstruments) | LibBit(QuickSearchBankBit))})},
         LibraryInstruments,
         "'both.vqi' = 0\n",
         {"/lib/both.vqi"}},
        {"folders first, then files; ids in the order of the paths, depth first",
         {LibDir("/lib",
                 {LibDir("/lib/empty", {}, {LibPatch("x.vqi", LibBit(QuickSearchInstrumentBit))}),
                  LibDir("/lib/strings", {},
                         {LibPatch("violin.vqi", MarkedInstrument), LibPatch("cello.vqi", MarkedInstrument)}),
                  LibDir("/lib/keys", {LibDir("/lib/keys/old", {}, {LibPatch("organ.vqi", MarkedInstrument)})}, {})},
                 {LibPatch("top.vqi", MarkedInstrument)})},
         LibraryInstruments,
         "'strings' = -1\n  'violin.vqi' = 0\n  'cello.vqi' = 1\n'keys' = -1\n  'organ.vqi' = 2\n'top.vqi' = 3\n",
         {"/lib/strings/violin.vqi", "/lib/strings/cello.vqi", "/lib/keys/old/organ.vqi", "/lib/top.vqi"}},
        {"a single folder beside a file stays a folder",
         {LibDir("/lib",
                 {LibDir("/lib/A", {LibDir("/lib/A/B", {}, {LibPatch("b.vqi", MarkedInstrument)})},
                         {LibPatch("a.vqi", MarkedInstrument)})},
                 {})},
         LibraryInstruments,
         "'B' = -1\n  'b.vqi' = 0\n'a.vqi' = 1\n",
         {"/lib/A/B/b.vqi", "/lib/A/a.vqi"}},
        {"each top folder adds its level; only a menu still empty collapses",
         {LibDir("/one", {LibDir("/one/X", {LibDir("/one/X/Y", {}, {LibPatch("y.vqb", MarkedBank)})}, {})}, {}),
          LibDir("/two", {LibDir("/two/Z", {}, {LibPatch("z.vqb", MarkedBank)})}, {}),
          LibDir("/three", {}, {LibPatch("i.vqi", MarkedInstrument)})},
         LibraryBanks,
         "'y.vqb' = 0\n'Z' = -1\n  'z.vqb' = 1\n",
         {"/one/X/Y/y.vqb", "/two/Z/z.vqb"}},
        {"multis",
         {LibDir("/lib", {},
                 {LibPatch("m.vqm", MarkedMulti), LibPatch("i.vqi", MarkedInstrument), LibPatch("b.vqb", MarkedBank)})},
         LibraryMultis,
         "'m.vqm' = 0\n",
         {"/lib/m.vqm"}},
        {"records that could lead out of their folder or name no file in it are skipped, the others stay",
         {LibDir("/lib", {},
                 {LibPatch("good.vqi", MarkedInstrument),
                  LibRecord("", MarkedInstrument),
                  LibRecord("@b" + LibFileCode("up.vqi"), MarkedInstrument),
                  LibRecord("@d003sub" + LibFileCode(".."), MarkedInstrument),
                  LibRecord("@" + LibFileCode(".."), MarkedInstrument),
                  LibRecord("@" + LibFileCode("."), MarkedInstrument),
                  LibRecord("@" + LibFileCode("../../etc/x.vqi"), MarkedInstrument),
                  LibRecord("@" + LibFileCode("a/b.vqi"), MarkedInstrument),
                  LibRecord("@v000" + LibFileCode("root.vqi"), MarkedInstrument),
                  LibRecord("@c000" + LibFileCode("lib.vqi"), MarkedInstrument),
                  LibRecord("@d005inner", MarkedInstrument),
                  LibRecord("@" + LibFileCode(""), MarkedInstrument),
                  LibRecord("#t00000001c0h0r0", MarkedInstrument),
                  LibRecord("@d003sub" + LibFileCode("deep.vqi"), MarkedInstrument)})},
         LibraryInstruments,
         "'good.vqi' = 0\n'deep.vqi' = 1\n",
         {"/lib/good.vqi", "/lib/sub/deep.vqi"}},
        {"a folder whose only record climbs out of it is not shown",
         {LibDir("/lib", {LibDir("/lib/out", {}, {LibRecord("@b" + LibFileCode("x.vqi"), MarkedInstrument)})},
                 {LibPatch("a.vqi", MarkedInstrument), LibPatch("b.vqi", MarkedInstrument)})},
         LibraryInstruments,
         "'a.vqi' = 0\n'b.vqi' = 1\n",
         {"/lib/a.vqi", "/lib/b.vqi"}},
        {"nothing of the kind", {LibDir("/lib", {}, {LibPatch("i.vqi", MarkedInstrument)})}, LibraryMultis,
         "'<nothing yet>' = -1\n", {}},
        {"an empty database", {}, LibraryInstruments, "'<nothing yet>' = -1\n", {}},
    };
    LibraryMenuViewer* viewer = MakeViewer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A menu is built once for each menus object, so without new menus a kind used before
        // would keep the items of an earlier case. The viewer made before the loop serves all the
        // cases.
        DestroyLibraryMenus();
        CreateLibraryMenus();
        database->roots = c.roots;
        viewer->FillLibraryMenu(c.kind);
        // Fetched after the menus were made anew, as a pointer from the previous round would
        // dangle.
        LibraryMenus* menus = GetLibraryMenus();
        EXPECT_EQ(MenuItems::Dump(*menus->GetMenu(c.kind)), c.menu);
        EXPECT_EQ(LibraryPathTexts(*menus->GetPaths(c.kind)), c.paths);
        for (int32_t other : {LibraryInstruments, LibraryBanks, LibraryMultis})
            if (other != c.kind) {
                EXPECT_EQ(menus->GetMenu(other)->GetItemCount(), 0u) << "only the kind asked for is built";
            }
    }
}

TEST_F(LibraryMenusTest, WithoutDatabaseOrMenusNothingBreaks)
{
    LibraryMenuViewer* viewer = MakeViewer();
    QuickSearchDatabase::Destroy();
    // Cleared because the database is gone. TearDown calls Destroy once more and then finds
    // nothing to destroy.
    database = nullptr;
    viewer->FillLibraryMenu(LibraryInstruments);
    EXPECT_EQ(MenuItems::Dump(*GetLibraryMenus()->GetMenu(LibraryInstruments)), "'<nothing yet>' = -1\n");
    // These numbers name none of the three kinds: filling has nothing to fill, and preparing gives
    // a null pointer that a caller has to check for.
    for (int32_t kind : {0, 27, 31, -1}) {
        viewer->FillLibraryMenu(kind);
        EXPECT_EQ(viewer->PrepareLibraryMenu(kind), nullptr);
    }
    DestroyLibraryMenus();
    // The second call finds no menus and must do nothing. The viewer's calls after it meet the
    // same state, in which even a valid kind gives null.
    DestroyLibraryMenus();
    viewer->FillLibraryMenu(LibraryInstruments);
    EXPECT_EQ(viewer->PrepareLibraryMenu(LibraryInstruments), nullptr);
}

TEST_F(LibraryMenusTest, EachMenuIsBuiltOnceUntilTheBrowserMarksThemStale)
{
    LibraryMenuViewer* viewer = MakeViewer();
    database->roots = {LibDir("/lib", {}, {LibPatch("old.vqi", MarkedInstrument)})};
    // PrepareLibraryMenu fills the menu on its first use and returns it. The call after the
    // database has changed returns the same object with the same single item.
    OV::VGX::PopupMenu* menu = viewer->PrepareLibraryMenu(LibraryInstruments);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuItems::Dump(*menu), "'old.vqi' = 0\n");

    // The database changes; the menus shown stay as they were.
    database->roots = {
        LibDir("/lib", {}, {LibPatch("new.vqi", MarkedInstrument), LibPatch("newer.vqi", MarkedInstrument)})};
    EXPECT_EQ(viewer->PrepareLibraryMenu(LibraryInstruments), menu);
    EXPECT_EQ(MenuItems::Dump(*menu), "'old.vqi' = 0\n");
    EXPECT_EQ(LibraryPathTexts(*GetLibraryMenus()->GetPaths(LibraryInstruments)),
              std::vector<std::string>{"/lib/old.vqi"});

    // Marked stale, the next menu opened comes from the database as it is
    // now, on a new object, and the flag is cleared.
    context->libraryMenusStale = true;
    // The pointer in menu is not used from here on, since the rebuild puts another object in its
    // place.
    OV::VGX::PopupMenu* rebuilt = viewer->PrepareLibraryMenu(LibraryInstruments);
    EXPECT_FALSE(context->libraryMenusStale);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(MenuItems::Dump(*rebuilt), "'new.vqi' = 0\n'newer.vqi' = 1\n");
    EXPECT_EQ(LibraryPathTexts(*GetLibraryMenus()->GetPaths(LibraryInstruments)),
              (std::vector<std::string>{"/lib/new.vqi", "/lib/newer.vqi"}));
    // The new object has the same id as the old one, and the viewer that asked for it is its
    // listener, so choices keep arriving under 110000.
    EXPECT_EQ(rebuilt->GetId(), 110000);
    EXPECT_EQ(GetLibraryMenus()->GetListener(LibraryInstruments), viewer);
}

TEST_F(LibraryMenusTest, MenusAreMadeWithTheirIdsAndReportAChoiceToTheViewThatShowedThemLast)
{
    LibraryMenus* menus = GetLibraryMenus();
    for (int32_t kind : {LibraryInstruments, LibraryBanks, LibraryMultis}) {
        SCOPED_TRACE(kind);
        // The ids follow the kinds without gaps: 110000 for instruments, 110001 for banks and
        // 110002 for multis. The viewers hear the last two below.
        EXPECT_EQ(menus->GetMenu(kind)->GetId(), 110000 + kind - LibraryInstruments);
        EXPECT_EQ(menus->GetMenu(kind)->GetItemCount(), 0u);
        EXPECT_TRUE(menus->GetPaths(kind)->empty());
        EXPECT_EQ(menus->GetListener(kind), nullptr);
        EXPECT_TRUE(menus->GetMenu(kind)->GetListeners().empty());
    }
    EXPECT_EQ(menus->GetMenu(27), nullptr);
    EXPECT_EQ(menus->GetPaths(31), nullptr);

    // This gives a sub-menu 'A' with 'a.vqb' as id 0 and, beside it, 'b.vqb' as id 1, so the two
    // choices made below come from different levels.
    database->roots = {LibDir("/lib", {LibDir("/lib/A", {}, {LibPatch("a.vqb", MarkedBank)})},
                              {LibPatch("b.vqb", MarkedBank)})};
    LibraryMenuViewer* rack = MakeViewer();
    LibraryMenuViewer* browser = MakeViewer();
    OV::VGX::PopupMenu* banks = rack->PrepareLibraryMenu(LibraryBanks);
    ASSERT_NE(banks, nullptr);
    EXPECT_EQ(menus->GetListener(LibraryBanks), rack);
    // A choice in a sub-menu reaches the top menu's listener under the top
    // menu's id.
    ASSERT_TRUE(ChooseById(*banks, 0));
    // The menu reports that it closed before it reports the choice, so a view must not take the
    // closing as a sign that nothing was chosen.
    EXPECT_EQ(rack->heard, (std::vector<LibraryChoice>{{110001, OV::VGX::MessageMenuClosed, -2},
                                                {110001, OV::VGX::MessageCommitted, 0}}));
    rack->heard.clear();

    // Shown by another view, the menu reports to that one only.
    EXPECT_EQ(browser->PrepareLibraryMenu(LibraryBanks), banks);
    EXPECT_EQ(rack->PrepareLibraryMenu(LibraryMultis), menus->GetMenu(LibraryMultis));
    EXPECT_EQ(browser->PrepareLibraryMenu(LibraryBanks), banks) << "a second time: still one listener";
    ASSERT_TRUE(ChooseById(*banks, 1));
    EXPECT_TRUE(rack->heard.empty());
    // One message for the closing and one for the choice. A view attached twice by its two calls
    // would have heard four.
    EXPECT_EQ(browser->heard.size(), 2u);
    EXPECT_EQ(browser->heard.back(), (LibraryChoice{110001, OV::VGX::MessageCommitted, 1}));
    EXPECT_EQ(banks->GetListeners().size(), 1u);

    // "<nothing yet>" is chosen like any item: its id stands for no path.
    LibraryMenuViewer* multis = rack;
    // The multis menu was last prepared by rack, so rack hears this choice. A receiver has to
    // check for -1 before it uses the id as an index into the paths, which are empty here.
    ASSERT_TRUE(ChooseById(*menus->GetMenu(LibraryMultis), LibraryNothingYetId));
    EXPECT_EQ(multis->heard.back(), (LibraryChoice{110002, OV::VGX::MessageCommitted, -1}));
    EXPECT_TRUE(menus->GetPaths(LibraryMultis)->empty());

    // A view that goes is no menu's listener any more: the menus outlive
    // every editor window, and a choice then reaches no one.
    std::erase_if(viewers, [browser](const auto& held) { return held.get() == browser; });
    EXPECT_EQ(menus->GetListener(LibraryBanks), nullptr);
    EXPECT_TRUE(banks->GetListeners().empty());
    EXPECT_TRUE(ChooseById(*banks, 0));
    // The menu that another view prepared keeps its listener.
    EXPECT_EQ(menus->GetListener(LibraryMultis), rack);

    // Destroyed with a listener attached, the menus detach it first; made
    // anew, they have none.
    DestroyLibraryMenus();
    // The pointers menus and banks are stale from here on, so the new menus are reached through
    // GetLibraryMenus.
    EXPECT_EQ(GetLibraryMenus(), nullptr);
    CreateLibraryMenus();
    for (int32_t kind : {LibraryInstruments, LibraryBanks, LibraryMultis})
        EXPECT_EQ(GetLibraryMenus()->GetListener(kind), nullptr);
    OV::VGX::PopupMenu* again = rack->PrepareLibraryMenu(LibraryMultis);
    // The whole list is compared, so a second listener beside rack would show up as well.
    EXPECT_EQ(again->GetListeners(), std::vector<OV::VGX::ControlListener*>{rack});
}
