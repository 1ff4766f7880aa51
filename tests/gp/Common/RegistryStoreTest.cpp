/*
 * Tests the settings store against real settings files in temporary user and machine folders. A
 * store is opened on a key path, and its reads and writes then name a value and choose the user or
 * the machine root. Results are checked on three levels: through the store, through registry::Key,
 * and as the text of the file. Store calls that read, write or delete answer 1 for success and 0
 * for failure, while Flush and CommitBatch answer 0 for success. Later tests cover batches, the
 * library-wide store, and several processes or threads writing into one file.
 */
#include "gp/src/Settings/Init_GP.h"
#include "gp/src/Settings/RegistryStore.h"
#include "gp/src/Text/String.h"
#include "platform/registry/Key.h"
#include "tests/platform/registry/TemporarySettings.h"
#include "tests/platform/registry/Unprivileged.h"
#include "tests/support/ReturnsWithin.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace RegistryStoreTestScope {

using namespace OV::GP;
using testing_support::Nobody;
using testing_support::RunUnprivileged;
using testing_support::ScopedEnvironment;
using testing_support::TemporarySettings;

constexpr const char* Product = "Vantrel2";

std::string Repeat(char c, size_t count) { return std::string(count, c); }

// The user key's file holds this line.
bool FileHasLine(const std::string& file, const std::string& line)
{
    // A line break is put in front so that the first line can match too, and the one behind makes
    // the match a whole line: "Empty=sz:" is not found in "Empty=sz:x".
    return ("\n" + file).find("\n" + line + "\n") != std::string::npos;
}

// The same names are stored in one root, in the other, in both or in none, so that each choice of
// where to read gives a different pattern of hits.
TEST(RegistryStore, WhereToReadChoosesTheKeys)
{
    TemporarySettings settings;
    RegistryStore store;
    store.Open(Product);
    ASSERT_EQ(store.WriteInt("UserOnly", 3, false), 1);
    ASSERT_EQ(store.WriteInt("MachineOnly", 7, true), 1);
    ASSERT_EQ(store.WriteInt("Both", 1, false), 1);
    ASSERT_EQ(store.WriteInt("Both", 2, true), 1);
    ASSERT_EQ(store.WriteString("Text", "machine", true), 1);

    // Where 0 asks the user key, 1 the machine key, and 2 the user key first and then the machine
    // key, so "Both" read with 2 gives the user's 1 and not the machine's 2. A choice of 3 finds
    // nothing even for a value that exists.
    struct Case {
        const char* name;
        int where;
        int found;
        int32_t value;
    } cases[] = {
        {"UserOnly", 0, 1, 3},     {"UserOnly", 1, 0, -9},   {"UserOnly", 2, 1, 3},
        {"MachineOnly", 0, 0, -9}, {"MachineOnly", 1, 1, 7}, {"MachineOnly", 2, 1, 7},
        {"Both", 0, 1, 1},         {"Both", 1, 1, 2},        {"Both", 2, 1, 1},
        {"Nowhere", 2, 0, -9},     {"UserOnly", 3, 0, -9},
    };
    for (const Case& c : cases) {
        // The start value is neither the default nor a stored number, so a read that leaves its
        // result untouched is noticed.
        int32_t value = 12345;
        EXPECT_EQ(store.ReadInt(c.name, -9, value, c.where), c.found) << c.name << " where " << c.where;
        EXPECT_EQ(value, c.value) << c.name << " where " << c.where;
    }
    std::string text = "unchanged";
    EXPECT_EQ(store.ReadString("Text", "default", text, ReadUserKey), 0);
    EXPECT_EQ(text, "default");
    EXPECT_EQ(store.ReadString("Text", "default", text, ReadUserThenMachineKey), 1);
    EXPECT_EQ(text, "machine");
    // A null default counts as an empty text, and the result is still overwritten: "machine" from
    // the read before must be gone.
    EXPECT_EQ(store.ReadString("Nowhere", nullptr, text, ReadUserThenMachineKey), 0);
    EXPECT_EQ(text, "");
}

// A value that does not fit is treated as absent: the read answers 0 and hands out the default,
// not a shortened value.
TEST(RegistryStore, ReadsFindOnlyValuesThatFitTheirBuffer)
{
    TemporarySettings settings;
    RegistryStore store;
    store.Open(Product);
    // The ending zero is stored with the text, so 255 characters take 256 bytes and are the
    // longest that a short read returns; 256 characters take 257 bytes and read as the default.
    struct StringCase {
        size_t length;
        int found;
    } strings[] = {{0, 1}, {255, 1}, {256, 0}, {300, 0}};
    for (const StringCase& c : strings) {
        ASSERT_EQ(store.WriteString("Text", Repeat('x', c.length).c_str(), false), 1);
        std::string text;
        EXPECT_EQ(store.ReadString("Text", "default", text, ReadUserKey), c.found) << c.length << " characters";
        EXPECT_EQ(text, c.found ? Repeat('x', c.length) : "default") << c.length << " characters";
    }

    // Integer reads take any value of at most four bytes, whatever its type.
    struct IntCase {
        const char* text;
        int found;
        uint32_t value;
    } ints[] = {{"", 1, 0}, {"a", 1, 0x61}, {"ab", 1, 0x6261}, {"abc", 1, 0x636261}, {"abcd", 0, 77}};
    // The ending zero counts here as well. "ab" is stored as the bytes 61 62 00, which read with
    // the lowest byte first and the missing one as zero give 0x6261. "abcd" takes five bytes, one
    // too many, so the default 77 comes back.
    for (const IntCase& c : ints) {
        ASSERT_EQ(store.WriteString("Text", c.text, false), 1);
        uint32_t value = 1;
        EXPECT_EQ(store.ReadInt("Text", uint32_t(77), value, ReadUserKey), c.found) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
    // The dword 0x434241 lies in memory as 41 42 43 00, and its top byte serves as the text's
    // ending zero.
    ASSERT_EQ(store.WriteInt("Number", 0x434241, false), 1);
    std::string text;
    EXPECT_EQ(store.ReadString("Number", "", text, ReadUserKey), 1);
    EXPECT_EQ(text, "ABC") << "a string read takes a dword's bytes up to the first zero";
}

// A folder deeper than the short read's buffer comes back whole through the
// full read, from either key, up to the full read's capacity; a longer text
// counts as absent, as one over the short read's does, and an absent value
// still gives the default.
TEST(RegistryStore, FullReadsFindTextsUpToTheirCapacity)
{
    TemporarySettings settings;
    RegistryStore store;
    store.Open(Product);
    // One byte of the capacity goes to the ending zero.
    constexpr size_t Longest = RegistryStore::FullTextCapacity - 1;
    struct Case {
        size_t length;
        bool machine;
        int found;
    } cases[] = {{0, false, 1},           {255, false, 1},     {256, false, 1},     {1000, false, 1},
                 {Longest, false, 1},     {1000, true, 1},     {Longest, true, 1},  {Longest + 1, false, 0},
                 {Longest + 1, true, 0},  {70000, false, 0},   {1 << 20, false, 0}};
    for (const Case& c : cases) {
        const std::string name = "Text" + std::to_string(c.length) + (c.machine ? "m" : "u");
        ASSERT_EQ(store.WriteString(name.c_str(), Repeat('y', c.length).c_str(), c.machine), 1);
        std::string text;
        EXPECT_EQ(store.ReadFullString(name.c_str(), "default", text, ReadUserThenMachineKey), c.found) << name;
        // Compared inside EXPECT_TRUE so that a failure prints the size and not a text of up to a
        // megabyte.
        EXPECT_TRUE(text == (c.found ? Repeat('y', c.length) : "default")) << name << ": " << text.size() << " bytes";
        // A value that is too long to be read is still there, so deleting it has to succeed as it
        // does for the others.
        ASSERT_EQ(store.DeleteValue(name.c_str(), c.machine), 1) << name;
    }
    std::string text = "x";
    EXPECT_EQ(store.ReadFullString("Text", "default", text, ReadUserThenMachineKey), 0);
    EXPECT_EQ(text, "default");
    ASSERT_EQ(store.WriteString("Text", Repeat('z', 300).c_str(), false), 1);
    EXPECT_EQ(store.ReadFullString("Text", nullptr, text, ReadMachineKey), 0) << "the user key is not asked";
    EXPECT_EQ(text, "");
    // A value too long in the user key lets the machine key answer.
    ASSERT_EQ(store.WriteString("Both", Repeat('u', Longest + 1).c_str(), false), 1);
    ASSERT_EQ(store.WriteString("Both", "machine", true), 1);
    EXPECT_EQ(store.ReadFullString("Both", "default", text, ReadUserThenMachineKey), 1);
    EXPECT_EQ(text, "machine");
}

// An empty text and a null pointer are both stored as a present, empty string, which a read tells
// apart from an absent value by answering 1.
TEST(RegistryStore, EmptyStringIsStoredAsOneZeroByte)
{
    TemporarySettings settings;
    RegistryStore store;
    store.Open(Product);
    ASSERT_EQ(store.WriteString("Empty", "", false), 1);
    ASSERT_EQ(store.WriteString("Null", nullptr, false), 1);
    // Read through the key, because the store's string read would not show whether the data is one
    // zero byte or no bytes at all.
    auto key = registry::Key::OpenForReading(registry::Root::User, Product);
    ASSERT_NE(key, nullptr);
    for (const char* name : {"Empty", "Null"}) {
        std::optional<registry::Value> value = key->GetValue(name);
        ASSERT_TRUE(value.has_value()) << name;
        EXPECT_EQ(value->type, registry::ValueType::String) << name;
        EXPECT_EQ(value->data, std::string(1, '\0')) << name;
        std::string text = "x";
        EXPECT_EQ(store.ReadString(name, "default", text, ReadUserKey), 1) << name;
        EXPECT_EQ(text, "") << name;
    }
    // The file's text form leaves the ending zero out.
    EXPECT_TRUE(FileHasLine(settings.UserFile(), "Empty=sz:"));
}

// Signed, unsigned and 64-bit calls all work on the same four stored bytes; the type of the
// reading call decides how they are understood.
TEST(RegistryStore, IntegerFormsShareOneStoredDword)
{
    TemporarySettings settings;
    RegistryStore store;
    store.Open(Product);
    ASSERT_EQ(store.WriteInt("Value", int32_t(-5), false), 1);
    uint32_t unsignedValue = 0;
    int64_t wideValue = 0;
    EXPECT_EQ(store.ReadInt("Value", uint32_t(0), unsignedValue, ReadUserKey), 1);
    EXPECT_EQ(unsignedValue, 0xFFFFFFFBu);
    // The 64-bit read extends the sign: FFFFFFFB becomes -5 and not 4294967291.
    EXPECT_EQ(store.ReadInt("Value", int64_t(0), wideValue, ReadUserKey), 1);
    EXPECT_EQ(wideValue, -5);
    EXPECT_TRUE(FileHasLine(settings.UserFile(), "Value=dword:FFFFFFFB"));

    // With just the top bit set, the same bytes are 2147483648 for an unsigned reader and
    // INT32_MIN for a signed one.
    ASSERT_EQ(store.WriteInt("Value", uint32_t(0x80000000u), false), 1);
    int32_t value = 0;
    EXPECT_EQ(store.ReadInt("Value", 0, value, ReadUserKey), 1);
    EXPECT_EQ(value, INT32_MIN);
    ASSERT_EQ(store.WriteInt("Value", int64_t(INT32_MAX), false), 1);
    // One past either end of the 32-bit range is refused and not cut down. The read that follows
    // shows that the refused writes left the earlier value in place.
    EXPECT_EQ(store.WriteInt("Value", int64_t(INT32_MAX) + 1, false), 0) << "a wider value cannot be stored";
    EXPECT_EQ(store.WriteInt("Value", int64_t(INT32_MIN) - 1, false), 0);
    EXPECT_EQ(store.ReadInt("Value", int64_t(0), wideValue, ReadUserKey), 1);
    EXPECT_EQ(wideValue, INT32_MAX);
}

// Value names and key names are matched without regard to case, and a later write under another
// spelling changes the value but not the stored name.
TEST(RegistryStore, NamesIgnoreCaseAndKeepTheirFirstCase)
{
    TemporarySettings settings;
    RegistryStore store;
    store.Open(Product);
    ASSERT_EQ(store.WriteInt("ProcessMode", 1, false), 1);
    ASSERT_EQ(store.WriteInt("PROCESSMODE", 2, false), 1);
    int32_t value = 0;
    EXPECT_EQ(store.ReadInt("processmode", 0, value, ReadUserKey), 1);
    EXPECT_EQ(value, 2);

    // The other spelling reaches the same key, and the file keeps the section name of the first
    // write.
    store.Open("VANTREL2");
    EXPECT_EQ(store.ReadInt("ProcessMode", 0, value, ReadUserKey), 1);
    EXPECT_EQ(settings.UserFile(), "[Vantrel2]\nProcessMode=dword:00000002\n");
    EXPECT_EQ(store.DeleteValue("processMODE", false), 1);
    EXPECT_EQ(store.DeleteValue("ProcessMode", false), 0) << "already deleted";
    EXPECT_EQ(store.ReadInt("ProcessMode", -1, value, ReadUserKey), 0);
    EXPECT_EQ(value, -1);
}

// Runs once for each root. The tree has values on two levels, so removing just the named key or
// just its last level would leave something behind.
TEST(RegistryStore, DeleteKeyTreeRemovesEveryLevel)
{
    TemporarySettings settings;
    for (bool machine : {false, true}) {
        RegistryStore store;
        store.Open("Vantrel2\\a\\b\\c");
        ASSERT_EQ(store.WriteInt("Deep", 3, machine), 1);
        // Spelled in capitals, yet it lies in the same tree as the key above, so deleting "a" has
        // to remove it too.
        store.Open("Vantrel2\\A\\B");
        ASSERT_EQ(store.WriteInt("Middle", 2, machine), 1);
        store.Open("Vantrel2\\a\\other");
        store.Open(Product);
        ASSERT_EQ(store.WriteInt("Kept", 1, machine), 1);

        // The name is taken relative to the key the store is open on, here the product key.
        EXPECT_EQ(store.DeleteKeyTree("a", machine), 1);
        registry::Root root = machine ? registry::Root::Machine : registry::Root::User;
        EXPECT_EQ(registry::Key::OpenForReading(root, "Vantrel2\\a"), nullptr);
        int32_t value = 0;
        EXPECT_EQ(store.ReadInt("Kept", 0, value, machine ? ReadMachineKey : ReadUserKey), 1);
        EXPECT_EQ(store.DeleteKeyTree("a", machine), 0) << "no longer there";
        EXPECT_EQ(store.DeleteKeyTree("", machine), 0) << "the product key itself is not a subkey";
        EXPECT_EQ(store.DeleteKeyTree(nullptr, machine), 0);
        // The whole file is compared, so a section left over from the tree would show, as would
        // damage done by the refused deletions.
        EXPECT_EQ(machine ? settings.MachineFile() : settings.UserFile(), "[Vantrel2]\nKept=dword:00000001\n");
    }
}

// Two ways to fail: a root that was unusable before the store opened, and one that becomes
// unusable under a store already open. Neither needs permission bits, which would not stop a test
// run as root.
TEST(RegistryStore, WritesToARootThatCannotBeWrittenAnswerZero)
{
    TemporarySettings settings;
    std::filesystem::create_directories(settings.Base());
    std::ofstream(settings.Base() / "plain") << "x";
    {
        // The path leads through a plain file, so the folder cannot be created whatever rights the
        // test has. The setting lasts until the end of this block.
        ScopedEnvironment blocked("VANTREL_SETTINGS_DIR", (settings.Base() / "plain" / "sub").c_str());
        RegistryStore store;
        store.Open(Product);
        // The store counts as open even though its user key could not be made; the failure shows
        // in the answers of the single calls.
        EXPECT_TRUE(store.IsOpen());
        EXPECT_EQ(store.WriteInt("Value", 1, false), 0);
        EXPECT_EQ(store.WriteString("Text", "x", false), 0);
        int32_t value = 0;
        EXPECT_EQ(store.ReadInt("Value", 42, value, ReadUserKey), 0);
        EXPECT_EQ(value, 42) << "a key that could not be opened reads the default";
        EXPECT_EQ(store.Flush(), 0) << "nothing was stored, nothing is lost";
    }

    RegistryStore store;
    store.Open(Product);
    ASSERT_EQ(store.WriteInt("Value", 1, false), 1);
    // The folder is moved away after a successful write and a file takes its name, so the calls
    // below fail on a key that worked a moment ago.
    std::filesystem::rename(settings.User(), settings.Base() / "moved");
    std::ofstream(settings.User()) << "a file where the folder was";
    EXPECT_EQ(store.WriteInt("Value", 2, false), 0);
    EXPECT_EQ(store.WriteString("Text", "x", false), 0);
    EXPECT_EQ(store.DeleteValue("Value", false), 0);
    EXPECT_EQ(store.WriteInt("Value", 2, true), 1) << "the machine key is unaffected";
}

// The user root's file is replaced by a pipe, which is no readable settings file, while the
// machine root keeps a good one.
TEST(RegistryStore, ABadSettingsFileNeitherBlocksTheOpenNorHidesTheOtherRoot)
{
    TemporarySettings settings;
    {
        RegistryStore store;
        store.Open(Product);
        ASSERT_EQ(store.WriteInt("Value", 5, true), 1);
    }
    // Nothing has been written to the user root, so there may be no file to remove; the call does
    // not treat that as an error.
    std::filesystem::remove(settings.User() / "settings.conf");
    ASSERT_EQ(mkfifo((settings.User() / "settings.conf").c_str(), 0600), 0);
    // A pipe without a writer: opening the store must not wait for one.
    ReturnsWithin([] {
        RegistryStore store;
        store.Open(Product);
        int32_t user = 0, machine = 0;
        EXPECT_EQ(store.ReadInt("Value", 42, user, ReadUserKey), 0);
        EXPECT_EQ(user, 42);
        // The same name now answers from the machine key, so the failed user root is passed over
        // like one without the value.
        EXPECT_EQ(store.ReadInt("Value", 42, machine, ReadUserThenMachineKey), 1);
        EXPECT_EQ(machine, 5);
    });
}

// The machine root is read-only for the whole test. The user root starts out writable, then loses
// write access to its folder, then read access to its file.
TEST(RegistryStore, ReadOnlyRootsRefuseWritesAndKeepTheirFiles)
{
    TemporarySettings settings;
    {
        RegistryStore store;
        store.Open("Vantrel2\\sub");
        store.Open(Product);
        ASSERT_EQ(store.WriteString("InstallDir", "/opt/Orvale", true), 1);
        ASSERT_EQ(store.WriteInt("Shared", 5, true), 1);
    }
    // Taken before any rights change and compared at the very end, after the child has tried to
    // write, delete and remove a tree.
    std::string machineBefore = settings.MachineFile();
    // Root's child takes the rights of Nobody, so ownership decides: the machine folder stays
    // root's and the user folder is given away. Any other user keeps its identity in the child, so
    // there the mode bits have to block the machine folder.
    const bool root = geteuid() == 0;
    // The child may run as another user and has to pass through this folder to reach both roots.
    chmod(settings.Base().c_str(), 0755);
    std::filesystem::remove_all(settings.User());
    std::filesystem::create_directories(settings.User());
    if (root) {
        ASSERT_EQ(chown(settings.User().c_str(), Nobody, Nobody), 0);
    } else {
        chmod(settings.Machine().c_str(), 0555);
        chmod((settings.Machine() / "settings.lock").c_str(), 0444);
    }

    // The checks run in a child process, whose failed expectations do not count in this one; its
    // exit status carries the result back.
    int status = RunUnprivileged([&] {
        RegistryStore store;
        store.Open(Product);
        std::string text;
        EXPECT_EQ(store.ReadString("InstallDir", "-", text, ReadMachineKey), 1);
        EXPECT_EQ(text, "/opt/Orvale");
        EXPECT_EQ(store.WriteString("InstallDir", "/elsewhere", true), 0);
        EXPECT_EQ(store.WriteInt("New", 1, true), 0);
        EXPECT_EQ(store.DeleteValue("Shared", true), 0);
        EXPECT_EQ(store.DeleteKeyTree("sub", true), 0);
        EXPECT_EQ(store.ReadString("InstallDir", "-", text, ReadUserThenMachineKey), 1);
        EXPECT_EQ(text, "/opt/Orvale");
        EXPECT_EQ(store.WriteInt("UserValue", 1, false), 1) << "the user root stays writable";
        EXPECT_EQ(store.Flush(), 0);

        // A machine key that neither exists nor can be created.
        store.Open("Missing");
        int32_t value = 0;
        EXPECT_EQ(store.ReadInt("Shared", -1, value, ReadMachineKey), 0);
        EXPECT_EQ(value, -1);
        EXPECT_EQ(store.WriteInt("Shared", 1, true), 0);

        // The user root turned read-only under an open store: the write is
        // refused and the stored value stays.
        store.Open(Product);
        std::string userFolder = settings.User().string();
        // The file's own mode is left alone, so it is the folder that makes the write fail.
        chmod(userFolder.c_str(), 0555);
        EXPECT_EQ(store.WriteInt("UserValue", 2, false), 0);
        EXPECT_EQ(store.ReadInt("UserValue", 0, value, ReadUserKey), 1);
        EXPECT_EQ(value, 1);
        // The folder must be writable again before the next step, or that step would be refused
        // for the folder's sake and not for the file's.
        chmod(userFolder.c_str(), 0700);

        // A settings file that cannot be read is never replaced.
        std::string userFile = (settings.User() / "settings.conf").string();
        std::string before = settings.UserFile();
        chmod(userFile.c_str(), 0);
        // A write merges into what the file already holds. If an unreadable file were taken for an
        // empty one, replacing it would lose the stored values.
        EXPECT_EQ(store.WriteInt("UserValue", 3, false), 0);
        // Readable again first, because the comparison below reads the file with the child's
        // rights.
        chmod(userFile.c_str(), 0600);
        EXPECT_EQ(settings.UserFile(), before);
    });
    if (!root) {
        // Entries of a read-only folder cannot be removed by an ordinary user, so the rights are
        // given back before the temporary folders are cleaned up.
        chmod(settings.Machine().c_str(), 0755);
        chmod((settings.Machine() / "settings.lock").c_str(), 0644);
    }
    // This status means that the child could not change its rights, so none of its checks ran.
    if (status == 77)
        GTEST_SKIP() << "cannot take the rights of an unprivileged user";
    EXPECT_EQ(status, 0) << "see the child's failures above";
    EXPECT_EQ(settings.MachineFile(), machineBefore);
}

// The list merges the top-level keys of both roots without regard to case; a deeper key counts
// through its first part.
TEST(RegistryStore, MakerKeysAreTheUsersThenThoseOnlyTheMachineHas)
{
    TemporarySettings settings;
    EXPECT_TRUE(ListMakerKeys().empty()) << "no settings yet";
    for (auto [root, path] : {std::pair{registry::Root::User, "Beta"}, {registry::Root::User, "alpha\\Sub"},
                              {registry::Root::Machine, "ALPHA"}, {registry::Root::Machine, "Gamma\\Deep"},
                              {registry::Root::Machine, "beta"}})
        ASSERT_NE(registry::Key::Create(root, path), nullptr) << path;
    // "alpha" and "Beta" keep the user's spelling although the machine has "ALPHA" and "beta". The
    // order ignores case as well, since plain byte order would put "Beta" before "alpha".
    EXPECT_EQ(ListMakerKeys(), (std::vector<std::string>{"alpha", "Beta", "Gamma"}));
}

// A start reads the saved searches through their own key whether or not
// there are any: moving the store between keys and reading them writes no
// settings file, and the first value written creates its key.
TEST(RegistryStore, OpeningKeysWritesNothingUntilAValueIsWritten)
{
    TemporarySettings settings;
    RegistryStore store;
    store.Open(Product);
    store.Open("Vantrel2\\searches");
    std::string text;
    // This read asks both roots, so a lookup that creates the key it misses would leave a file in
    // one of them.
    EXPECT_EQ(store.ReadString("0000spt", "", text, ReadUserThenMachineKey), 0);
    store.Open(Product);
    EXPECT_EQ(store.Flush(), 0);
    EXPECT_FALSE(std::filesystem::exists(settings.User() / "settings.conf"));
    EXPECT_FALSE(std::filesystem::exists(settings.Machine() / "settings.conf"));

    // From here on the user file exists, and opening a key without values must still add no
    // section to it.
    ASSERT_EQ(store.WriteInt("Kept", 1, false), 1);
    store.Open("Vantrel2\\searches");
    EXPECT_EQ(store.ReadString("0000spt", "", text, ReadUserThenMachineKey), 0);
    store.Open(Product);
    EXPECT_EQ(settings.UserFile(), "[Vantrel2]\nKept=dword:00000001\n");
    EXPECT_FALSE(std::filesystem::exists(settings.Machine() / "settings.conf"));
}

// A store opened for reading finds existing values but refuses writes to either root and leaves
// missing keys missing.
TEST(RegistryStore, ReadingOnlyCreatesNothing)
{
    TemporarySettings settings;
    ASSERT_NE(registry::Key::Create(registry::Root::Machine, "Lib"), nullptr);
    // Creating a key that exists opens it, so this sets the value in the key made above. SetValue
    // answers 0 for success, unlike the store's own writes.
    ASSERT_EQ(registry::Key::Create(registry::Root::Machine, "Lib")->SetValue("v", registry::Value::Dword(4)), 0);
    RegistryStore store;
    store.OpenForReading("Lib");
    int32_t value = 0;
    EXPECT_EQ(store.ReadInt("v", 0, value, ReadUserThenMachineKey), 1);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(store.WriteInt("v", 5, true), 0);
    EXPECT_EQ(store.WriteInt("v", 5, false), 0);
    store.OpenForReading("Missing");
    EXPECT_EQ(store.ReadInt("v", 0, value, ReadUserThenMachineKey), 0);
    // The refused write and the lookups above must not have left a user key behind.
    EXPECT_EQ(registry::Key::OpenForReading(registry::Root::User, "Lib"), nullptr);
    EXPECT_EQ(registry::Key::OpenForReading(registry::Root::Machine, "Missing"), nullptr);
    // Opening the same store this way lifts the restriction, and the user key is created for the
    // write.
    store.Open("Lib");
    EXPECT_EQ(store.WriteInt("v", 5, false), 1) << "opened again for writing";
}

// A batch's writes, across the keys the store moves to, are seen by the
// store at once, by others after the commit; a commit that cannot store
// them all stores none.
TEST(RegistryStore, BatchStoresItsWritesTogetherOrNotAtAll)
{
    TemporarySettings settings;
    RegistryStore store;
    store.Open(Product);
    ASSERT_EQ(store.WriteInt("Old", 1, false), 1);
    store.BeginBatch();
    EXPECT_EQ(store.WriteInt("Old", 2, false), 1);
    store.Open("Vantrel2\\searches");
    EXPECT_EQ(store.WriteString("0000spt", "@x", false), 1);
    std::string text;
    EXPECT_EQ(store.ReadString("0000spt", "", text, ReadUserKey), 1);
    EXPECT_EQ(text, "@x");
    {
        // A second store has no part in the batch, so it sees what any other reader of the file
        // would see.
        RegistryStore other;
        other.OpenForReading("Vantrel2\\searches");
        EXPECT_EQ(other.ReadString("0000spt", "", text, ReadUserKey), 0) << "not before the commit";
    }
    // Moving back to the first key keeps its pending write: 2 is read although the file still
    // holds 1.
    store.Open(Product);
    int32_t value = 0;
    EXPECT_EQ(store.ReadInt("Old", 0, value, ReadUserKey), 1);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(store.CommitBatch(), 0);
    {
        RegistryStore other;
        other.OpenForReading("Vantrel2\\searches");
        EXPECT_EQ(other.ReadString("0000spt", "", text, ReadUserKey), 1);
        EXPECT_EQ(text, "@x");
    }

    store.BeginBatch();
    EXPECT_EQ(store.WriteInt("Old", 3, false), 1);
    EXPECT_EQ(store.WriteInt("New", 4, false), 1);
    // Another process leaves a file too long to rewrite whole.
    const std::filesystem::path file = settings.User() / "settings.conf";
    {
        std::ofstream out(file, std::ios::binary);
        out << "[Vantrel2]\nOld=dword:00000001\n";
        // Each turn adds 1000 bytes, 999 letters and a line break, until the filling alone reaches
        // the size limit; the two lines in front push the file past it.
        for (size_t written = 0; written < registry::MaxSettingsFileBytes; written += 1000)
            out << std::string(999, 'x') << '\n';
    }
    const std::string before = settings.UserFile();
    // The commit reports the reason as an errno value.
    EXPECT_EQ(store.CommitBatch(), EFBIG);
    EXPECT_TRUE(settings.UserFile() == before) << "the file is kept whole";
    EXPECT_EQ(store.ReadInt("New", 0, value, ReadUserKey), 0) << "nothing of the batch is stored";
    // The failed commit has also dropped the pending values: the read gives the file's 1, neither
    // the batch's 3 nor the 2 committed earlier.
    EXPECT_EQ(store.ReadInt("Old", 0, value, ReadUserKey), 1);
    EXPECT_EQ(value, 1);
}

// Within a batch a deleted value reads as absent, so the machine key answers
// for it; a batch begun again is one batch, stored by the outer commit; and a
// key tree is never deleted in a batch, whichever key the store moved to.
TEST(RegistryStore, BatchDeletionsNestingAndKeyTrees)
{
    TemporarySettings settings;
    RegistryStore store;
    store.Open("Vantrel2\\tree\\leaf");
    ASSERT_EQ(store.WriteInt("Leaf", 1, false), 1);
    store.Open(Product);
    ASSERT_EQ(store.WriteInt("Gone", 5, false), 1);
    ASSERT_EQ(store.WriteInt("Gone", 9, true), 1);
    // Reads through a new store each time, so it shows what has been committed and not what the
    // batch holds. An absent value gives -1.
    auto stored = [](const char* name, int where) {
        RegistryStore other;
        other.OpenForReading(Product);
        int32_t value = -1;
        return other.ReadInt(name, -1, value, where) ? value : -1;
    };

    store.BeginBatch();
    EXPECT_EQ(store.DeleteValue("Gone", false), 1);
    EXPECT_EQ(store.DeleteValue("gone", false), 0) << "already deleted in the batch";
    // The tree does exist, as the end of the test shows, so this 0 is a refusal and not a missing
    // key.
    EXPECT_EQ(store.DeleteKeyTree("tree", false), 0) << "not in a batch";
    // The second begin makes the batch nested, and it now takes two commits to store anything.
    store.BeginBatch();
    EXPECT_EQ(store.WriteInt("Inner", 7, false), 1);
    store.Open("Vantrel2\\other");
    EXPECT_EQ(store.DeleteKeyTree("tree", false), 0) << "nor after the store moved";
    store.Open(Product);
    // "Gone" was 5 in the user key and is deleted in the batch, so reading the user key alone
    // gives the default, while asking both roots falls through to the machine's 9.
    struct Read {
        const char* name;
        int where;
        int found;
        int32_t value;
    } reads[] = {{"Gone", ReadUserKey, 0, -1}, {"Gone", ReadUserThenMachineKey, 1, 9},
                 {"Gone", ReadMachineKey, 1, 9}, {"Inner", ReadUserKey, 1, 7}};
    for (const Read& r : reads) {
        int32_t value = -1;
        EXPECT_EQ(store.ReadInt(r.name, -1, value, r.where), r.found) << r.name << " where " << r.where;
        EXPECT_EQ(value, r.value) << r.name << " where " << r.where;
    }
    // Success here means just that the inner level is closed.
    EXPECT_EQ(store.CommitBatch(), 0);
    EXPECT_EQ(stored("Inner", ReadUserKey), -1) << "the inner commit stores nothing yet";
    EXPECT_EQ(stored("Gone", ReadUserKey), 5);
    EXPECT_EQ(store.WriteInt("Outer", 8, false), 1);
    EXPECT_EQ(stored("Outer", ReadUserKey), -1) << "still in the batch";
    EXPECT_EQ(store.CommitBatch(), 0);
    EXPECT_EQ(stored("Inner", ReadUserKey), 7);
    EXPECT_EQ(stored("Outer", ReadUserKey), 8);
    EXPECT_EQ(stored("Gone", ReadUserKey), -1);
    EXPECT_EQ(stored("Gone", ReadMachineKey), 9);
    // The refused tree deletions must not have been put off until the commit either.
    EXPECT_NE(registry::Key::OpenForReading(registry::Root::User, "Vantrel2\\tree\\leaf"), nullptr);
    EXPECT_EQ(store.CommitBatch(), 0) << "no batch left to commit";
    EXPECT_EQ(store.DeleteKeyTree("tree", false), 1) << "outside a batch";
}

// One store serves the whole library. Reopening moves that same object to another key, and closing
// it drops the pointer that GetRegistryStore hands out.
TEST(RegistryStore, LibraryWideStoreOpensReopensAndCloses)
{
    TemporarySettings settings;
    EXPECT_EQ(GetRegistryStore(), nullptr);
    EXPECT_EQ(CloseRegistryStore(), 1) << "also without a store";
    EXPECT_EQ(OpenRegistryStore(Product), 1);
    RegistryStore* store = GetRegistryStore();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->IsOpen());
    ASSERT_EQ(store->WriteInt("InProduct", 1, false), 1);

    EXPECT_EQ(ReopenRegistryStore("Vantrel2\\searches"), store);
    ASSERT_EQ(store->WriteString("Search0", "kick", false), 1);
    int32_t value = 0;
    // The value belongs to the product key and is looked up in the searches key, so it is absent
    // until the store moves back.
    EXPECT_EQ(store->ReadInt("InProduct", 0, value, ReadUserKey), 0) << "another key now";
    EXPECT_EQ(store->Reserved(1), 0);
    EXPECT_EQ(store->Flush(), 0);
    EXPECT_EQ(CloseRegistryStore(), 1);
    EXPECT_EQ(GetRegistryStore(), nullptr);

    // The old pointer ended with the close and is replaced here before it is used again.
    store = ReopenRegistryStore(Product);
    ASSERT_NE(store, nullptr) << "reopening without a store makes one";
    EXPECT_EQ(GetRegistryStore(), store);
    EXPECT_EQ(store->ReadInt("InProduct", 0, value, ReadUserKey), 1);
    EXPECT_EQ(OpenRegistryStore(Product), 1);
    EXPECT_EQ(CloseRegistryStore(), 1);
    EXPECT_EQ(settings.UserFile(), "[Vantrel2]\nInProduct=dword:00000001\n"
                                   "[Vantrel2\\searches]\nSearch0=sz:kick\n");
}

// Leaving the library closes a store that the program left open, and what was written stays in the
// file.
TEST(RegistryStore, LibraryShutDownClosesTheStore)
{
    TemporarySettings settings;
    ASSERT_EQ(OpenRegistryStore(String(Product)), 1);
    ASSERT_EQ(GetRegistryStore()->WriteInt("LastView", 3, false), 1);
    EXPECT_EQ(Exit(), 1);
    EXPECT_EQ(GetRegistryStore(), nullptr);
    // Started again because other tests in the same program need the library running.
    ASSERT_EQ(Init(LibraryVersion, LibraryBuild), 1);
    EXPECT_EQ(settings.UserFile(), "[Vantrel2]\nLastView=dword:00000003\n");
}

// Several processes write, delete values and delete key trees in one
// settings file at the same time; each write is merged into what the others
// stored, so every change of every process survives.
TEST(RegistryStoreProcesses, ConcurrentWritersKeepEachOthersChanges)
{
    constexpr int Rounds = 20;
    constexpr int Writers = 4;
    constexpr int ValuesEach = 20;
    auto valueName = [](int writer, int index) {
        return "w" + std::to_string(writer) + "_" + std::to_string(index);
    };
    for (int round = 0; round < Rounds; ++round) {
        TemporarySettings settings;
        {
            // Every writer gets its own value and its own tree to delete later, so that deletions
            // can be lost or undone as well as writes. This store is closed before the processes
            // start.
            RegistryStore seed;
            for (int writer = 0; writer < Writers; ++writer) {
                std::string tree = "Vantrel2\\tree" + std::to_string(writer) + "\\x\\y";
                seed.Open(tree.c_str());
                ASSERT_EQ(seed.WriteInt("Leaf", 1, false), 1);
            }
            seed.Open(Product);
            for (int writer = 0; writer < Writers; ++writer)
                ASSERT_EQ(seed.WriteInt(("seed" + std::to_string(writer)).c_str(), 1, false), 1);
        }

        // The pipe holds the children back: each waits in a read that ends when the last write end
        // is closed.
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        // Emptied before forking, so that no child inherits waiting output and prints it a second
        // time.
        std::fflush(stdout);
        std::vector<pid_t> children;
        for (int writer = 0; writer < Writers; ++writer) {
            pid_t child = fork();
            if (child == 0) {
                // The child has to close its own copy of the write end, or its read would wait for
                // itself forever.
                close(start[1]);
                char go;
                (void)!read(start[0], &go, 1); // released all at once when the pipe closes
                bool ok = OpenRegistryStore(Product) == 1;
                RegistryStore* store = GetRegistryStore();
                for (int index = 0; index < ValuesEach; ++index) {
                    // The value names its writer: writer 2 stores 2007 under index 7, so a mix-up
                    // between writers shows as a wrong number. Failures are gathered in one flag,
                    // as the exit status is all that the parent looks at.
                    ok &= store->WriteInt(valueName(writer, index).c_str(), writer * 1000 + index, false) == 1;
                    // At index 10 of 20 the deletions fall between the writes of the other
                    // processes, where a stale copy of the file could bring the deleted entries
                    // back.
                    if (index == ValuesEach / 2) {
                        ok &= store->DeleteValue(("seed" + std::to_string(writer)).c_str(), false) == 1;
                        ok &= store->DeleteKeyTree(("tree" + std::to_string(writer)).c_str(), false) == 1;
                    }
                }
                ok &= store->Flush() == 0;
                ok &= CloseRegistryStore() == 1;
                // Ends the child at once, without running the test program's own exit handlers a
                // second time in the copy.
                _exit(ok ? 0 : 1);
            }
            children.push_back(child);
        }
        close(start[0]);
        // The parent's write end goes last, after every child has been started, which is what lets
        // them all run together.
        close(start[1]);
        for (pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed in round " << round;
        }

        // A new store reads the merged file after all the writers have ended.
        RegistryStore store;
        store.Open(Product);
        for (int writer = 0; writer < Writers; ++writer) {
            for (int index = 0; index < ValuesEach; ++index) {
                int32_t value = -1;
                ASSERT_EQ(store.ReadInt(valueName(writer, index).c_str(), -1, value, ReadUserKey), 1)
                    << valueName(writer, index) << " lost in round " << round;
                EXPECT_EQ(value, writer * 1000 + index);
            }
            int32_t value = 0;
            EXPECT_EQ(store.ReadInt(("seed" + std::to_string(writer)).c_str(), 0, value, ReadUserKey), 0)
                << "a deletion was undone in round " << round;
            std::string tree = "Vantrel2\\tree" + std::to_string(writer);
            EXPECT_EQ(registry::Key::OpenForReading(registry::Root::User, tree), nullptr)
                << "a deleted key tree came back in round " << round;
        }
    }
}

// Stores of several threads write into one key while the threads also read
// through one shared store.
TEST(RegistryStoreThreads, WritersOfOneProcessKeepEachOthersChanges)
{
    TemporarySettings settings;
    constexpr int Writers = 3;
    constexpr int ValuesEach = 30;
    RegistryStore shared;
    shared.Open(Product);
    ASSERT_EQ(shared.WriteInt("Shared", 99, false), 1);
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed, and the main thread looks at
    // the counts after joining.
    std::vector<int> failures(Writers, 0);
    for (int writer = 0; writer < Writers; ++writer)
        threads.emplace_back([&, writer] {
            // Each thread writes through a store of its own, while the reads below go through one
            // object that all the threads use at once.
            RegistryStore own;
            own.Open(Product);
            for (int index = 0; index < ValuesEach; ++index) {
                std::string name = "t" + std::to_string(writer) + "_" + std::to_string(index);
                failures[writer] += own.WriteInt(name.c_str(), index, false) != 1;
                int32_t value = 0;
                // The comparison with 99 is evaluated after the read has filled the value, and a
                // wrong answer or a wrong number adds one failure.
                failures[writer] += shared.ReadInt("Shared", 0, value, ReadUserKey) != 1 || value != 99;
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int writer = 0; writer < Writers; ++writer) {
        EXPECT_EQ(failures[writer], 0) << "writer " << writer;
        for (int index = 0; index < ValuesEach; ++index) {
            std::string name = "t" + std::to_string(writer) + "_" + std::to_string(index);
            int32_t value = -1;
            // The shared store was opened before these values existed and still finds them all, so
            // its reads must follow the changes made through other stores.
            EXPECT_EQ(shared.ReadInt(name.c_str(), -1, value, ReadUserKey), 1) << name;
            EXPECT_EQ(value, index) << name;
        }
    }
}

} // namespace RegistryStoreTestScope
} // namespace
