/*
 * Exercises the process-wide list of content libraries, and the folder and gain helpers of the
 * preferences, against a temporary settings store. The tests plant registry keys or put entries
 * straight into the list, then load, look up, change, save and load again, comparing paths as
 * native text. A library's values can lie on a user side and on a machine side, and many checks
 * pin which side answers a read and which one a save writes. The list and the preferences outlive
 * a single test, so the fixture resets what the tests change. A store is opened on the product key
 * before load or save gets it, and is expected back on that key afterwards.
 */
#include "VantrelUI/base/ContentLibraries.h"
#include "VantrelUI/base/Preferences.h"
#include "gp/src/Settings/RegistryStore.h"
#include "platform/registry/Key.h"
#include "tests/platform/registry/TemporarySettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace ContentLibrariesTestScope {

using OV::GP::RegistryStore;
using testing_support::TemporarySettings;

// The closing slash decides what the path is: "/libs/alpha/" names a folder, while "/libs/alpha"
// ends in a file component. Several tests below depend on that difference.
Path Native(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

// A String may hold no text at all, and building a std::string from a null pointer is undefined.
// The marker also lets a table tell "no text" from the empty text.
std::string Text(const String& text) { return text.Text() ? text.Text() : "<null>"; }

// Leaves the process's list and folder preferences as a test found them.
class ContentLibraries : public ::testing::Test {
protected:
    // Runs after a test body that a failed ASSERT ended early as well, so the next test in the
    // process starts with an empty list and unset folders.
    void TearDown() override
    {
        ReleaseContentLibraries();
        GetPreferences().contentDir = String();
        GetPreferences().installDir = String();
        GetPreferences().waveEditorAppPath = String();
        // 600 is the volume a new record starts with; the gain test leaves -600 behind.
        GetPreferences().defaultVolume = 600;
    }

    // Adds an entry with no registry key behind it and without looking for the same id, so a test
    // can build duplicates. The returned reference is good for as long as the list keeps the
    // entry.
    static ContentLibraryEntry& AddEntry(uint32_t id, const char* name, const char* folder)
    {
        auto entry = std::make_unique<ContentLibraryEntry>();
        entry->id = id;
        entry->name = String(name);
        // The version differs from the name ("First" gets "vFirst"), so a lookup that mixes up the
        // two shows.
        entry->version = String((std::string("v") + name).c_str());
        entry->SetFolder(Native(folder));
        // Taken before the move, after which the unique_ptr is null; the object itself stays where
        // it is.
        ContentLibraryEntry& added = *entry;
        GetContentLibraries().Add(std::move(entry));
        return added;
    }

    // A key below the maker's key with the values given, on one side only.
    static void WriteKey(const char* key, bool machine, std::vector<std::pair<const char*, const char*>> texts,
                         const int32_t* id)
    {
        // Create is also called for a key that exists already: a second call for Alpha adds to the
        // values of the first, and its id stays.
        std::unique_ptr<registry::Key> handle =
            registry::Key::Create(machine ? registry::Root::Machine : registry::Root::User, key);
        // A failed ASSERT leaves this helper, not the calling test, which then goes on without the
        // key.
        ASSERT_NE(handle, nullptr);
        // Without an id the key is no library by itself (Epsilon), unless the other side supplies
        // the id (Zeta).
        if (id) {
            ASSERT_EQ(handle->SetValue("LibraryID", registry::Value::Dword(uint32_t(*id))), 0);
        }
        for (const auto& [name, text] : texts)
            ASSERT_EQ(handle->SetValue(name, registry::Value::String(text)), 0);
    }

    // As a member it is made before the test body opens a store and goes after TearDown has run.
    TemporarySettings settings_;
};

// Loads keys from both sides, checks which of them count and in which order, then saves and checks
// what each key holds.
TEST_F(ContentLibraries, TheListHoldsEveryKeyWithALibraryId)
{
    RegistryStore store;
    store.Open("Vantrel2");
    LoadContentLibraries(store);
    EXPECT_TRUE(GetContentLibraries().Entries().empty()) << "no keys, no libraries";

    const int32_t five = 5, zero = 0, nine = 9, three = 3, eleven = 11;
    // The "@" is replaced further down by a real browser path, before the list is loaded.
    WriteKey("Alpha", true, {{"ContentDir", "/libs/alpha"}, {"ContentVersion", "1.2"}, {"lastBrowserPath", "@"}},
             &five);
    // An id of 0 does not make a library: Beta is missing from the expected list.
    WriteKey("Beta", true, {{"ContentDir", "/libs/beta"}}, &zero);
    // An id alone is enough; version, folder and browser path then load empty.
    WriteKey("gamma", false, {}, &nine);
    // The product's own key is passed over although it has an id and a folder.
    WriteKey("Vantrel2", true, {{"ContentDir", "/libs/own"}}, &three);
    // Shares id 5 with Alpha, and both are listed. Its folder is relative, so it loads as the
    // empty path.
    WriteKey("Delta", true, {{"ContentDir", "relative/delta"}, {"ContentVersion", "2"}}, &five);
    WriteKey("Epsilon", true, {{"ContentDir", "/libs/e"}}, nullptr);
    // Zeta is split: the user side has a version and no id, the machine side has the id, a folder
    // and another version. The merged entry takes "user" from the first and the rest from the
    // second.
    WriteKey("Zeta", false, {{"ContentVersion", "user"}}, nullptr);
    WriteKey("Zeta", true, {{"ContentVersion", "machine"}, {"ContentDir", "/libs/zeta/"}}, &eleven);
    const String browsed = Native("/libs/alpha/Pianos/").ToStoredText();
    WriteKey("Alpha", true, {{"lastBrowserPath", browsed.Text()}}, nullptr);
    // Planted under the product key, to be read back after the load, which has to visit the
    // library keys in between.
    ASSERT_EQ(store.WriteInt("numLibraryNotifications", 2, false), 1);

    LoadContentLibraries(store);
    struct Expected {
        uint32_t id;
        std::string name, version, folder, browsed;
    };
    // The user's keys come first, then those only the machine has, each in
    // the order of their names; a value missing on the user side is read
    // from the machine side.
    const Expected expected[] = {
        {9, "gamma", "", "", ""},
        {11, "Zeta", "user", "/libs/zeta/", ""},
        {5, "Alpha", "1.2", "/libs/alpha", "/libs/alpha/Pianos/"},
        {5, "Delta", "2", "", ""},
    };
    const auto& entries = GetContentLibraries().Entries();
    // Has to stop the test on a mismatch, since the loop indexes both sequences by the same i.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        const ContentLibraryEntry& entry = *entries[i];
        EXPECT_EQ(entry.id, expected[i].id) << i;
        EXPECT_EQ(Text(entry.name), expected[i].name) << i;
        EXPECT_EQ(Text(entry.version), expected[i].version) << i;
        // The entry keeps its folder as written: Alpha's "/libs/alpha" gets no closing slash here.
        EXPECT_EQ(entry.GetFolder().ToNativeText(), expected[i].folder) << i;
        EXPECT_EQ(entry.lastBrowserPath.ToNativeText(), expected[i].browsed) << i;
    }
    int32_t notices = 0;
    EXPECT_EQ(store.ReadInt("numLibraryNotifications", 0, notices, OV::GP::ReadUserKey), 1)
        << "the store is left open for the product key";
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(registry::Key::OpenForReading(registry::Root::User, "Alpha"), nullptr)
        << "reading a machine-only library creates no user key";

    LoadContentLibraries(store);
    EXPECT_EQ(GetContentLibraries().Entries().size(), std::size(expected)) << "filled anew, not appended";

    // A folder text that was dropped at loading is the installer's: a save
    // keeps it unless the folder was changed meanwhile.
    SetContentFolder(11, Native("/moved/zeta/"));
    // Zeta's folder was changed through id 11 and is written. Delta's was dropped at loading and
    // not touched since, so its relative text has to survive.
    SaveContentLibraryPaths(store);
    const std::pair<const char*, const char*> saved[] = {
        {"Delta", "relative/delta"}, {"Zeta", "/moved/zeta/"}, {"Alpha", "/libs/alpha"}, {"gamma", ""}};
    for (const auto& [key, folder] : saved) {
        RegistryStore library;
        library.OpenForReading(key);
        std::string text = "unset";
        // A result of 1 means that the value exists. For gamma, which had no folder value, the
        // save has thus written an empty one.
        EXPECT_EQ(library.ReadString("ContentDir", "", text, OV::GP::ReadUserThenMachineKey), 1) << key;
        EXPECT_EQ(text, folder) << key;
    }
}

// Covers an empty list, two entries with one id, a relative folder and ids that no entry has.
TEST_F(ContentLibraries, LookupsTakeTheFirstEntryWithTheId)
{
    EXPECT_TRUE(GetContentLibraryFolder(7).IsEmpty());
    EXPECT_EQ(GetContentLibraryName(7).Text(), nullptr);
    EXPECT_EQ(Text(GetContentLibraryVersion(7)), "???");
    // Setting the folder of an unknown id must not create an entry for it.
    SetContentFolder(7, Native("/x/"));
    EXPECT_TRUE(GetContentLibraries().Entries().empty());

    ContentLibraryEntry& first = AddEntry(3, "First", "/libs/first");
    ContentLibraryEntry& second = AddEntry(3, "Second", "/libs/second/");
    AddEntry(4, "Relative", "relative/folder/");
    // The field folder is the entry's path as held, contentFolder what GetContentFolder makes of
    // it: "/libs/first" becomes "/libs/first/", and a relative path becomes empty.
    struct Case {
        uint32_t id;
        std::string folder, name, version, contentFolder;
    } cases[] = {
        {3, "/libs/first", "First", "vFirst", "/libs/first/"},
        {4, "relative/folder/", "Relative", "vRelative", ""},
        {0, "", "<null>", "???", ""},
        {8, "", "<null>", "???", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetContentLibraryFolder(c.id).ToNativeText(), c.folder) << c.id;
        EXPECT_EQ(Text(GetContentLibraryName(c.id)), c.name) << c.id;
        EXPECT_EQ(Text(GetContentLibraryVersion(c.id)), c.version) << c.id;
        // For id 0 this asks the preferences, whose content folder is unset here, hence the empty
        // result.
        EXPECT_EQ(GetContentFolder(int32_t(c.id)).ToNativeText(), c.contentFolder) << c.id;
    }

    SetContentFolder(3, Native("/moved/first/"));
    EXPECT_EQ(first.GetFolder().ToNativeText(), "/moved/first/");
    EXPECT_EQ(second.GetFolder().ToNativeText(), "/libs/second/") << "only the first entry with the id";
    char text[64];
    ReadContentFolderText(3, text, sizeof text);
    EXPECT_STREQ(text, "/moved/first/") << "the scripts see the new folder";
    // The size counts the terminator: 5 bytes take four characters of "/moved/first/" and the
    // closing zero.
    ReadContentFolderText(3, text, 5);
    EXPECT_STREQ(text, "/mov");
    // The buffer still holds "/mov", so the empty text shows that an unknown id overwrites it.
    ReadContentFolderText(8, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST_F(ContentLibraries, IdZeroIsTheFactoryContentFolder)
{
    Preferences& preferences = GetPreferences();
    preferences.contentDir = String("/D/Lib");
    EXPECT_EQ(GetContentFolder(0).ToNativeText(), "/D/Lib/") << "the last component becomes a folder";
    EXPECT_TRUE(GetContentLibraryFolder(0).IsEmpty());
    // Loading would pass over a key with id 0, so the entry is put into the list directly.
    AddEntry(0, "Zero", "/libs/zero/");
    EXPECT_EQ(GetContentFolder(0).ToNativeText(), "/D/Lib/") << "an entry never stands for id 0";

    SetContentFolder(0, Native("/E/Content/"));
    EXPECT_STREQ(preferences.contentDir.Text(), "/E/Content/");
    // 402 characters in all, counting both slashes.
    const std::string longFolder = "/" + std::string(400, 'x') + "/";
    SetContentFolder(0, Native(longFolder.c_str()));
    EXPECT_EQ(GetContentFolder(0).ToNativeText(), longFolder) << "a long folder is kept whole";
    preferences.contentDir = String("relative/content");
    EXPECT_TRUE(GetContentFolder(0).IsEmpty()) << "a relative folder leads nowhere";
}

TEST_F(ContentLibraries, FoldersAndGainsOfThePreferences)
{
    Preferences& preferences = GetPreferences();
    EXPECT_TRUE(preferences.GetDefaultFolder().IsEmpty()) << "no installation folder, no folder below it";
    EXPECT_TRUE(preferences.GetPresetFolder().IsEmpty());
    // Given without a closing slash; the getters turn the last component into a folder and append
    // to it, giving "/Prog/X/default/".
    preferences.installDir = String("/Prog/X");
    EXPECT_EQ(preferences.GetInstallDir().ToNativeText(), "/Prog/X/");
    EXPECT_EQ(preferences.GetDefaultFolder().ToNativeText(), "/Prog/X/default/");
    EXPECT_EQ(preferences.GetPresetFolder().ToNativeText(), "/Prog/X/presets/");
    EXPECT_FALSE(preferences.GetDefaultFolder().IsFile());

    EXPECT_TRUE(preferences.GetWaveEditorPath().IsEmpty());
    preferences.SetWaveEditorPath(Native("/opt/editor/wave"));
    EXPECT_STREQ(preferences.waveEditorAppPath.Text(), "/opt/editor/wave");
    EXPECT_TRUE(preferences.GetWaveEditorPath().IsFile()) << "the program file stays a file";
    EXPECT_EQ(preferences.GetWaveEditorPath().ToNativeText(), "/opt/editor/wave");

    // The volume counts downwards, and 600 steps halve the gain: 1200 gives 0.25, 0 gives 1, and
    // -600 doubles it.
    const std::pair<int32_t, float> gains[] = {{600, 0.5f}, {0, 1.0f}, {1200, 0.25f}, {-600, 2.0f}};
    for (const auto& [volume, gain] : gains) {
        preferences.defaultVolume = volume;
        EXPECT_FLOAT_EQ(preferences.GetDefaultVolumeGain(), gain) << volume;
    }
}

// One of the fifteen names directly inside the folder is enough to make it valid.
TEST_F(ContentLibraries, FactoryContentIsFoundByAnyOfItsFolders)
{
    const char* names[] = {"01 - Quenmor Vantrel Orchestra", "02 - VTL Instruments", "03 - Grand Pianos",
                           "04 - Electric Pianos", "05 - Organs and Harpsichord", "06 - Acoustic Drums",
                           "07 - Electronic Drums", "08 - Percussion", "09 - Guitars", "10 - Basses",
                           "11 - Synthesizers", "12 - Loops", "13 - Surround", "14 - Banks", "15 - Multis"};
    const std::filesystem::path base = settings_.Base() / "content";
    for (const char* name : names) {
        // Cleared on each turn, or the folder of the first turn would answer for the names after
        // it.
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base / name);
        EXPECT_TRUE(IsContentFolderValid(Native((base.string() + "/").c_str()))) << name;
        EXPECT_TRUE(IsContentFolderValid(Native(base.c_str()))) << name << ", the folder named as a file";
    }
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "16 - Extras");
    // Two near misses: a name that is not in the list, and a listed name one level too deep.
    std::filesystem::create_directories(base / "Other" / "01 - Quenmor Vantrel Orchestra");
    EXPECT_FALSE(IsContentFolderValid(Native((base.string() + "/").c_str())));
    EXPECT_FALSE(IsContentFolderValid(Path()));

    EXPECT_FALSE(IsContentFolderValid()) << "no content folder set";
    // Moves the content folder down to "Other", which has the listed name directly inside it.
    GetPreferences().contentDir = String((base / "Other").c_str());
    EXPECT_TRUE(IsContentFolderValid()) << "the folder of id 0";
}

// Sends a long path and an empty one through save, release and load.
TEST_F(ContentLibraries, SavedPathsComeBackAtTheNextLoad)
{
    const int32_t five = 5, six = 6;
    WriteKey("Alpha", true, {{"ContentDir", "/libs/alpha/"}, {"ContentVersion", "1"}}, &five);
    WriteKey("Beta", true, {{"ContentDir", "/libs/beta/"}, {"ContentVersion", "2"}}, &six);
    RegistryStore store;
    store.Open("Vantrel2");
    LoadContentLibraries(store);
    ASSERT_EQ(GetContentLibraries().Entries().size(), 2u);

    // Deeper than the store's short read: both paths come back whole.
    const std::string deep = "/moved/alpha/" + std::string(300, 'd') + "/";
    // The path is 314 characters long: 13 for "/moved/alpha/", 300 letters and the closing slash.
    SetContentFolder(5, Native(deep));
    GetContentLibraries().Find(5)->lastBrowserPath = Native(deep + "Strings/");
    SetContentFolder(6, Path());
    SaveContentLibraryPaths(store);
    ASSERT_EQ(store.WriteInt("afterSave", 1, false), 1) << "the store is back on the product key";

    // A store of its own, so that the first one stays on the product key.
    RegistryStore beta;
    beta.OpenForReading("Beta");
    std::string text = "unset";
    // The default "x" would come back for a missing value, so an empty text proves that one was
    // written.
    EXPECT_EQ(beta.ReadString("ContentDir", "x", text, OV::GP::ReadMachineKey), 1);
    EXPECT_EQ(text, "") << "an empty folder is written as the empty text";
    EXPECT_EQ(beta.ReadString("lastBrowserPath", "x", text, OV::GP::ReadMachineKey), 1);
    EXPECT_EQ(text, "@");

    // Emptied first, so that what is found afterwards can come from the store alone.
    ReleaseContentLibraries();
    EXPECT_TRUE(GetContentLibraries().Entries().empty());
    LoadContentLibraries(store);
    ASSERT_EQ(GetContentLibraries().Entries().size(), 2u);
    EXPECT_EQ(GetContentLibraryFolder(5).ToNativeText(), deep);
    EXPECT_EQ(GetContentLibraries().Find(5)->lastBrowserPath.ToNativeText(), deep + "Strings/");
    EXPECT_TRUE(GetContentLibraryFolder(6).IsEmpty());
    int32_t after = 0;
    EXPECT_EQ(store.ReadInt("afterSave", 0, after, OV::GP::ReadUserKey), 1);

    ReleaseContentLibraries();
    // Both files are compared as whole texts, so a rewritten or added value on either side would
    // show.
    const std::string userBefore = settings_.UserFile(), machineBefore = settings_.MachineFile();
    SaveContentLibraryPaths(store);
    EXPECT_EQ(settings_.UserFile(), userBefore) << "an empty list writes nothing";
    EXPECT_EQ(settings_.MachineFile(), machineBefore);
}

TEST_F(ContentLibraries, AValueTheUserSideHoldsIsSavedThere)
{
    // An installer wrote the machine side; the user side holds values of
    // its own, which the load prefers. A save must reach the side the next
    // load reads, and leave the installer's values alone.
    const int32_t five = 5;
    const String installedBrowsed = Native("/libs/alpha/Installed/").ToStoredText();
    const String userBrowsed = Native("/user/alpha/Pianos/").ToStoredText();
    WriteKey("Alpha", true, {{"ContentDir", "/libs/alpha/"}, {"lastBrowserPath", installedBrowsed.Text()}}, &five);
    // Repeats both values on the user side without an id, which Alpha still gets from the machine
    // side.
    WriteKey("Alpha", false, {{"ContentDir", "/user/alpha/"}, {"lastBrowserPath", userBrowsed.Text()}}, nullptr);
    // Only the machine side holds Beta's values: they are saved there.
    const int32_t six = 6;
    WriteKey("Beta", true, {{"ContentDir", "/libs/beta/"}}, &six);
    RegistryStore store;
    store.Open("Vantrel2");
    LoadContentLibraries(store);
    // Proves that the user's folder won the load; without that, the save below would not test
    // anything.
    ASSERT_EQ(GetContentLibraryFolder(5).ToNativeText(), "/user/alpha/");

    SetContentFolder(5, Native("/moved/alpha/"));
    GetContentLibraries().Find(5)->lastBrowserPath = Native("/moved/alpha/Strings/");
    SetContentFolder(6, Native("/moved/beta/"));
    SaveContentLibraryPaths(store);
    ReleaseContentLibraries();
    LoadContentLibraries(store);
    EXPECT_EQ(GetContentLibraryFolder(5).ToNativeText(), "/moved/alpha/");
    EXPECT_EQ(GetContentLibraries().Find(5)->lastBrowserPath.ToNativeText(), "/moved/alpha/Strings/");
    EXPECT_EQ(GetContentLibraryFolder(6).ToNativeText(), "/moved/beta/");

    RegistryStore alpha;
    alpha.OpenForReading("Alpha");
    std::string text;
    // Reads the machine side alone, since a read of both would give the user's new folder.
    EXPECT_EQ(alpha.ReadString("ContentDir", "", text, OV::GP::ReadMachineKey), 1);
    EXPECT_EQ(text, "/libs/alpha/") << "the installer's folder stays";
    EXPECT_EQ(alpha.ReadString("lastBrowserPath", "", text, OV::GP::ReadMachineKey), 1);
    EXPECT_EQ(text, installedBrowsed.Text());
    RegistryStore beta;
    beta.OpenForReading("Beta");
    // A result of 0 means that the user side has no such value: Beta was saved where its folder
    // came from.
    EXPECT_EQ(beta.ReadString("ContentDir", "", text, OV::GP::ReadUserKey), 0) << "no user value made";
}

} // namespace ContentLibrariesTestScope
} // namespace
