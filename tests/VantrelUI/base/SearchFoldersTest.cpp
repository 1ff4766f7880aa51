/*
 * Checks how search folders and saved searches travel between SearchFolders and the settings
 * store, and how the active folder list is built and searched. The store tests set up temporary
 * settings first, then open the store, write numbered values and compare what a load returns as
 * plain text. The scope test replaces the machine's drives with a made-up mount table, which has
 * to be installed before a rebuild and taken off at the end. The tests work directly on two public
 * lists: customFolders is what gets loaded, saved and edited, while activeFolders is what a
 * rebuild fills and a lookup searches.
 */
#include "VantrelUI/base/SearchFolders.h"
#include "gp/src/Paths/Drives.h"
#include "gp/src/Settings/RegistryStore.h"
#include "tests/platform/registry/TemporarySettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace SearchFoldersTestScope {

using OV::GP::RegistryStore;
using testing_support::TemporarySettings;

Path Native(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

// The number is padded to four digits, so 1 gives searchDBFolderCustom_0001: 25 characters and the
// closing null, well within the 40 bytes.
std::string CustomName(int i)
{
    char name[40];
    std::snprintf(name, sizeof name, "searchDBFolderCustom_%04d", i);
    return name;
}

// An empty path gets a visible mark, so a list holding one empty folder reads differently in a
// failure from a list holding none.
std::vector<std::string> Texts(const std::vector<Path>& folders)
{
    std::vector<std::string> texts;
    for (const Path& folder : folders)
        texts.push_back(folder.IsEmpty() ? "<empty>" : folder.ToNativeText());
    return texts;
}

// Fixed disks, a disc drive, network shares, pseudo file systems and a
// packaged program's image, some mounted inside others, as the kernel's
// mount table lists them; with the root "/" first as the machine lists it,
// or without, as a test may set up drives side by side.
class MountTable final : public OV::GP::DriveSystem {
public:
    explicit MountTable(bool withRoot)
    {
        // The root has to come before the other volumes, because the expected lists depend on a
        // drive being dropped when an earlier one contains it.
        if (withRoot)
            volumes_.push_back({"/", os::VolumeType::Fixed});
        // Three entries test containment: /home/u/disk lies inside /home, the network share
        // /data/nas lies inside the fixed /data, and /homework only shares its first letters with
        // /home and must stay a drive of its own.
        for (os::Volume& volume : os::ParseMountInfo("22 1 8:2 / /home rw - ext4 /dev/sda2 rw\n"
                                                     "23 1 0:40 / /mnt/nas rw - nfs4 nas:/share rw\n"
                                                     "24 1 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
                                                     "25 1 0:5 / /run rw - tmpfs tmpfs rw\n"
                                                     "26 1 8:17 / /data rw - xfs /dev/sdb1 rw\n"
                                                     "27 1 0:41 / /mnt/win rw - cifs //server/s rw\n"
                                                     "28 22 8:33 / /home/u/disk rw - ext4 /dev/sdc1 rw\n"
                                                     "29 26 0:42 / /data/nas rw - nfs nas:/b rw\n"
                                                     "30 1 7:3 / /snap/core/17 ro - squashfs /dev/loop3 ro\n"
                                                     "31 1 0:4 / /proc rw - proc proc rw\n"
                                                     "32 1 0:20 / /sys rw - sysfs sysfs rw\n"
                                                     "33 1 8:49 / /homework rw - ext4 /dev/sdd1 rw\n"))
            volumes_.push_back(std::move(volume));
    }
    std::vector<os::Volume> Volumes() override { return volumes_; }
    // Media always counts as present, so when the disc drive is left out of a result, the reason
    // cannot be a missing disc.
    bool MediaPresent(const OV::GP::DriveInfo&) override { return true; }

private:
    std::vector<os::Volume> volumes_;
};

TEST(SearchFolders, CustomFoldersLoadUpToTheCountOrTheFirstMissing)
{
    // Values must be written in stored form to load as folders; the texts are copied into strings
    // because the converted results last only for this statement.
    const std::string a = Native("/a/").ToStoredText().Text(), b = Native("/b/").ToStoredText().Text(),
                      c = Native("/c/").ToStoredText().Text();
    struct Case {
        const char* what;
        // Null means that no count is written at all, which differs from a stored count of 0: the
        // first reads on to a missing value, the second loads nothing.
        const int32_t* count;
        std::vector<std::pair<int, std::string>> values;
        std::vector<std::string> loaded;
    };
    // The cases keep the addresses of these numbers, so they must live as long as the table.
    const int32_t five = 5, zero = 0, minus = -3, two = 2;
    // A count is an upper limit and not a promise: 5 with two values gives two folders. A value
    // that is present but unreadable as a stored path still takes its place as an empty folder,
    // and reading goes on to the next; only a missing value ends the list.
    const Case cases[] = {
        {"no count: values up to the first missing", nullptr, {{0, a}, {1, b}, {2, c}}, {"/a/", "/b/", "/c/"}},
        {"count 5, two values", &five, {{0, a}, {1, b}}, {"/a/", "/b/"}},
        {"a gap ends the list", nullptr, {{0, a}, {2, c}}, {"/a/"}},
        {"count 0", &zero, {{0, a}}, {}},
        {"negative count", &minus, {{0, a}}, {}},
        {"the count stops the reading", &two, {{0, a}, {1, b}, {2, c}}, {"/a/", "/b/"}},
        {"no stored path text", nullptr, {{0, "/Samples"}, {1, b}}, {"<empty>", "/b/"}},
        {"the empty text", nullptr, {{0, ""}}, {"<empty>"}},
        {"nothing stored", nullptr, {}, {}},
    };
    for (const Case& c : cases) {
        // Each case needs fresh settings: folder 2 left over from the first case would give the
        // second, with its count of 5, a third folder.
        TemporarySettings settings;
        RegistryStore store;
        store.Open("Vantrel2");
        if (c.count) {
            ASSERT_EQ(store.WriteInt("numSearchDBCustomFolders", *c.count, false), 1);
        }
        // Folder 1 goes to the other side of the store than 0 and 2, so the first case loads all
        // three only if both sides are read as one list.
        for (const auto& [index, text] : c.values)
            ASSERT_EQ(store.WriteString(CustomName(index).c_str(), text.c_str(), index % 2 == 1), 1)
                << "odd ones on the machine side";
        SearchFolders folders;
        // A load must replace the list, even when it finds nothing, so this folder may not appear
        // in any result.
        folders.customFolders.push_back(Native("/stale/"));
        folders.LoadSearchFolders(store);
        EXPECT_EQ(Texts(folders.customFolders), c.loaded) << c.what;
    }
}

TEST(SearchFolders, WithoutACountAHundredFoldersAreRead)
{
    TemporarySettings settings;
    RegistryStore store;
    store.Open("Vantrel2");
    // Values 0 to 100 are written, one more than is read without a count, so /f99/ is the last to
    // load and /f100/ is passed over.
    for (int i = 0; i < 101; ++i)
        ASSERT_EQ(store.WriteString(CustomName(i).c_str(), Native(("/f" + std::to_string(i) + "/").c_str())
                                                                .ToStoredText()
                                                                .Text(),
                                    false),
                  1);
    SearchFolders folders;
    folders.LoadSearchFolders(store);
    ASSERT_EQ(folders.customFolders.size(), 100u);
    EXPECT_EQ(folders.customFolders[99].ToNativeText(), "/f99/");

    ASSERT_EQ(store.WriteInt("numSearchDBCustomFolders", 101, false), 1);
    // Loading again into the same object gives 101 and not 201 folders, since the earlier hundred
    // are replaced.
    folders.LoadSearchFolders(store);
    EXPECT_EQ(folders.customFolders.size(), 101u) << "a stored count reaches further";
}

TEST(SearchFolders, SavedFoldersComeBackAndAShorterListHidesTheRest)
{
    TemporarySettings settings;
    RegistryStore store;
    store.Open("Vantrel2");
    SearchFolders saved;
    // The last folder lies deeper than the store's short read reaches.
    saved.customFolders = {Native("/a/"), Path(), Native("/c/" + std::string(300, 'd') + "/")};
    saved.SaveSearchFolders(store);
    std::string text;
    ASSERT_EQ(store.ReadString(CustomName(1).c_str(), "", text, OV::GP::ReadUserKey), 1);
    EXPECT_EQ(text, "@") << "an empty folder is stored as the empty path";

    SearchFolders loaded;
    loaded.LoadSearchFolders(store);
    EXPECT_EQ(Texts(loaded.customFolders), Texts(saved.customFolders));

    // Saving one folder overwrites value 0 and leaves 1 and 2 in place. Only the saved count of 1
    // keeps them from coming back at the next load.
    saved.customFolders = {Native("/z/")};
    saved.SaveSearchFolders(store);
    EXPECT_EQ(store.ReadFullString(CustomName(2).c_str(), "", text, OV::GP::ReadUserKey), 1)
        << "a longer list's values stay";
    loaded.LoadSearchFolders(store);
    EXPECT_EQ(Texts(loaded.customFolders), std::vector<std::string>{"/z/"});
}

TEST(SearchFolders, TheScopeChoosesDrivesOrTheCustomFolders)
{
    // A drive inside one listed before it is searched with that one, so it
    // is not listed again: with the root first, the root alone.
    struct Case {
        bool withRoot;
        int32_t scope;
        std::vector<std::string> active;
    };
    // Without the root, /home/u/disk and /data/nas are dropped as parts of /home/ and /data/,
    // while /homework/ stays. Scopes that name no drive choice, such as 7 and -1, fall back to the
    // custom folders.
    const Case cases[] = {
        {true, SearchFixedDrives, {"/"}},
        {true, SearchFixedAndNetworkDrives, {"/"}},
        {false, SearchFixedDrives, {"/home/", "/data/", "/homework/"}},
        {false, SearchFixedAndNetworkDrives, {"/home/", "/mnt/nas/", "/data/", "/mnt/win/", "/homework/"}},
        {true, SearchCustomFolders, {"/x/", "/y/"}},
        {true, 7, {"/x/", "/y/"}},
        {false, -1, {"/x/", "/y/"}},
    };
    for (const Case& c : cases) {
        MountTable table(c.withRoot);
        OV::GP::SetDriveSystem(&table);
        SearchFolders folders;
        folders.customFolders = {Native("/x/"), Native("/y/")};
        folders.activeFolders = {Native("/stale/")};
        folders.RebuildSearchFolders(c.scope);
        EXPECT_EQ(Texts(folders.activeFolders), c.active) << "scope " << c.scope << (c.withRoot ? " with" : " without")
                                                          << " the root";
    }
    // The last table ended with its pass of the loop, so it must not stay installed for later
    // tests.
    OV::GP::SetDriveSystem(nullptr);
}

TEST(SearchFolders, FindingAddingAndRemovingFolders)
{
    SearchFolders folders;
    folders.activeFolders = {Native("/a/"), Native("/b/")};
    // A folder matches itself and whatever lies below it, at whole names only: /a/b/ belongs to
    // /a/ at index 0, but /bb/ does not belong to /b/. The root above the folders and a relative
    // path match nothing.
    const std::pair<const char*, int> found[] = {
        {"/b/x/y.wav", 1}, {"/b/", 1}, {"/a/b/", 0}, {"/c/z.wav", -1}, {"/", -1}, {"b/x.wav", -1}, {"/bb/", -1},
    };
    for (const auto& [text, index] : found)
        EXPECT_EQ(folders.FindSearchFolder(Native(text)), index) << text;
    EXPECT_EQ(folders.FindSearchFolder(Path()), -1);

    folders.activeFolders.clear();
    EXPECT_TRUE(folders.AddCustomFolder(Native("/s/x/")));
    folders.RebuildSearchFolders(SearchCustomFolders);
    EXPECT_FALSE(folders.AddCustomFolder(Native("/s/x/"))) << "the same folder again";
    EXPECT_FALSE(folders.AddCustomFolder(Native("/s/x/y/"))) << "a folder inside it";
    // Only a folder already covered is refused. A wider one is accepted, and the narrower /s/x/
    // stays in the list beside it.
    EXPECT_TRUE(folders.AddCustomFolder(Native("/s/"))) << "a folder around it";
    folders.RebuildSearchFolders(SearchCustomFolders);
    EXPECT_TRUE(folders.AddCustomFolder(Native("/t/")));
    EXPECT_EQ(Texts(folders.customFolders), (std::vector<std::string>{"/s/x/", "/s/", "/t/"}));

    // With three folders the valid rows are 0 to 2, so 3 and -1 are the nearest rows outside and
    // must change nothing.
    folders.RemoveCustomFolder(3);
    folders.RemoveCustomFolder(-1);
    EXPECT_EQ(folders.customFolders.size(), 3u) << "no such row";
    folders.RemoveCustomFolder(0);
    EXPECT_EQ(Texts(folders.customFolders), (std::vector<std::string>{"/s/", "/t/"}));
    // The higher row goes first, because removing row 0 would move /t/ down to row 0 and leave no
    // row 1.
    folders.RemoveCustomFolder(1);
    folders.RemoveCustomFolder(0);
    EXPECT_TRUE(folders.customFolders.empty());
}

TEST(SearchFolders, SavedSearchesKeepTheirSlotsFromRunToRun)
{
    TemporarySettings settings;
    RegistryStore store;
    store.Open("Vantrel2");
    const std::string stored = Native("/lib/kick.wav").ToStoredText().Text();
    const std::string deep = Native("/lib/" + std::string(300, 'd') + "/kick.wav").ToStoredText().Text();
    {
        RegistryStore searches;
        searches.Open("Vantrel2\\searches");
        ASSERT_EQ(searches.WriteString("0000spt", stored.c_str(), false), 1);
        ASSERT_EQ(searches.WriteString("0001spt", "/Temp/x", true), 1);
        ASSERT_EQ(searches.WriteString("0002spt", "", false), 1);
        ASSERT_EQ(searches.WriteString("0098spt", deep.c_str(), false), 1);
        ASSERT_EQ(searches.WriteString("0099spt", "@", false), 1);
        ASSERT_EQ(searches.WriteString("0100spt", "@", false), 1);
    }
    // A marker on the product key: loading the searches visits their subkey, and reading 0 here
    // afterwards, with 1 as both default and starting value, proves that the store has returned.
    ASSERT_EQ(store.WriteInt("keyFollow", 0, false), 1);

    SearchFolders folders;
    folders.savedSearches[3] = String("@kept");
    folders.LoadSavedSearches(store);
    int32_t value = 1;
    EXPECT_EQ(store.ReadInt("keyFollow", 1, value, OV::GP::ReadUserKey), 1) << "back on the product key";
    EXPECT_EQ(value, 0);

    auto slot = [&](size_t i) {
        return std::string(folders.savedSearches[i].Text() ? folders.savedSearches[i].Text() : "<null>");
    };
    EXPECT_EQ(slot(0), stored);
    EXPECT_EQ(slot(1), Native("/Temp/x").ToStoredText().Text()) << "a plain path text in stored form";
    EXPECT_EQ(slot(2), "@") << "the empty text is the empty path";
    EXPECT_EQ(slot(3), "@kept") << "a missing value leaves the slot alone";
    EXPECT_EQ(slot(4), "<null>");
    EXPECT_EQ(slot(98), deep) << "a search deeper than the short read comes back whole";
    EXPECT_EQ(slot(99), "@");

    // Every seventh slot gets a new search, including 98, which held the long one; the slots
    // between keep what was loaded.
    for (int i = 0; i < SearchFolders::SavedSearchCount; i += 7)
        folders.savedSearches[size_t(i)] = Native(("/s" + std::to_string(i) + "/").c_str()).ToStoredText();
    // A null slot is skipped by the save, so the store still holds the first search for slot 0 and
    // the next load brings it back.
    folders.savedSearches[0] = String();
    folders.SaveSavedSearches(store);
    EXPECT_EQ(store.WriteInt("afterSave", 1, false), 1) << "back on the product key";
    {
        RegistryStore searches;
        searches.OpenForReading("Vantrel2\\searches");
        std::string text;
        // This value was first written to the machine side, so finding it under the user key shows
        // that the save put it there.
        EXPECT_EQ(searches.ReadFullString("0001spt", "", text, OV::GP::ReadUserKey), 1);
        EXPECT_EQ(text, Native("/Temp/x").ToStoredText().Text()) << "the plain path text saved back in stored form";
    }

    SearchFolders next;
    next.LoadSavedSearches(store);
    for (size_t i = 0; i < SearchFolders::SavedSearchCount; ++i) {
        const std::string expected = i == 0 ? stored : slot(i);
        EXPECT_EQ(next.savedSearches[i].Text() ? next.savedSearches[i].Text() : "<null>", expected)
            << i << (i == 0 ? ": a null slot leaves its old value" : "");
    }

    next.Release();
    for (const String& text : next.savedSearches)
        EXPECT_EQ(text.Text(), nullptr);
}

} // namespace SearchFoldersTestScope
} // namespace
