/*
 * Exercises registry keys kept in a settings.conf file, from opening and creating through edits to
 * refusals. Each test first makes a TemporarySettings, whose folders the roots then use, opens
 * keys through Key, and mostly looks at the file itself: its text, its permissions, or its inode
 * as the sign of a rewrite. Handles share their state through the file, so a change made by one is
 * seen by the others. Changes report 0 or an errno value, while a key that cannot be opened is a
 * null pointer.
 */
#include "platform/registry/Key.h"
#include "tests/platform/registry/TemporarySettings.h"
#include "tests/support/ReturnsWithin.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

using registry::Key;
using registry::Root;
using registry::Value;
using testing_support::ScopedEnvironment;
using testing_support::TemporarySettings;

// Collects bare file names in a set, so the order in which the folder is listed does not matter to
// a comparison.
std::set<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A changed inode is how the tests see that the file was written, which works because a write puts
// a new file in place of the old one. An edit in place would keep the inode and go unnoticed.
ino_t InodeOf(const std::filesystem::path& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_ino;
}

// Opening a key writes nothing, in a root with a file or without one; the
// first value set creates the key.
TEST(SettingsKey, OpenWritesNothingUntilAValueIsSet)
{
    TemporarySettings settings;
    auto key = Key::Open(Root::User, "Vantrel2\\searches");
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->IsWritable());
    EXPECT_FALSE(key->GetValue("0000spt"));
    EXPECT_TRUE(key->SubkeyNames().empty());
    EXPECT_EQ(key->Flush(), 0);
    // Checked after Flush, so neither the open, the reads nor the flush may have made the file.
    EXPECT_FALSE(std::filesystem::exists(settings.User() / "settings.conf"));
    EXPECT_EQ(Key::OpenForReading(Root::User, "Vantrel2\\searches"), nullptr) << "the key is not there yet";

    ASSERT_EQ(Key::Create(Root::User, "Vantrel2")->SetValue("Kept", Value::Dword(1)), 0);
    const ino_t before = InodeOf(settings.User() / "settings.conf");
    auto again = Key::Open(Root::User, "Vantrel2\\searches");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(InodeOf(settings.User() / "settings.conf"), before) << "a file in place is not written either";
    EXPECT_EQ(again->SetValue("0000spt", Value::String("@kick")), 0);
    EXPECT_EQ(settings.UserFile(), "[Vantrel2]\nKept=dword:00000001\n[Vantrel2\\searches]\n0000spt=sz:@kick\n");
}

TEST(SettingsKey, CreateStoresTheKeyOnceAndLeavesOnlyItsFiles)
{
    TemporarySettings settings;
    auto key = Key::Create(Root::User, "Vantrel2\\searches");
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->IsWritable());
    EXPECT_EQ(settings.UserFile(), "[Vantrel2]\n[Vantrel2\\searches]\n");
    ino_t first = InodeOf(settings.User() / "settings.conf");

    auto again = Key::Create(Root::User, "VANTREL2\\Searches");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(InodeOf(settings.User() / "settings.conf"), first) << "an existing key is not written again";
    EXPECT_EQ(key->SetValue("Name", Value::String("x")), 0);
    EXPECT_EQ(key->DeleteValue("name"), 0);
    EXPECT_EQ(FolderEntries(settings.User()), (std::set<std::string>{"settings.conf", "settings.lock"}))
        << "no temporary file is left behind";
    EXPECT_EQ(std::filesystem::status(settings.User()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::status(settings.User() / "settings.conf").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A value is written when it changes and only then: the same value stored
// again leaves the file as it is, whatever the case of its name; another
// value, or one of another type, replaces it.
TEST(SettingsKey, AValueIsWrittenOnlyWhenItChanges)
{
    TemporarySettings settings;
    auto key = Key::Create(Root::User, "Vantrel2");
    ASSERT_NE(key, nullptr);
    const std::filesystem::path file = settings.User() / "settings.conf";
    // Steps build on each other, so their order matters: the second Rate of 44100 is unchanged
    // only because the first stored it, and RATE then meets the same value.
    struct Step {
        const char* name;
        Value value;
        bool rewritten;
    } steps[] = {
        {"Rate", Value::Dword(44100), true},
        {"Rate", Value::Dword(44100), false},
        {"RATE", Value::Dword(44100), false},
        {"Rate", Value::Dword(48000), true},
        {"Rate", Value::String("48000"), true},
        {"Folder", Value::String("/a"), true},
        {"folder", Value::String("/a"), false},
    };
    for (const Step& step : steps) {
        const ino_t before = InodeOf(file);
        EXPECT_EQ(key->SetValue(step.name, step.value), 0);
        EXPECT_EQ(InodeOf(file) != before, step.rewritten) << step.name;
        EXPECT_EQ(key->GetValue(step.name), std::optional<Value>(step.value)) << step.name;
    }
    EXPECT_EQ(settings.UserFile().find("RATE"), std::string::npos) << "names keep the case they were made with";

    // A batch of edits likewise: written when one of them changes the file.
    using Edits = std::vector<registry::KeyEdit>;
    // An edit is a subkey path, a name and a value, where no value means removal. By now Rate is
    // the text 48000 and Folder is /a, so the first batch repeats both and changes nothing. The
    // second removes values that are not there, which is no error here, unlike DeleteValue with
    // its ENOENT. The third adds Sub\New, one real change beside a repeat, and the fourth removes
    // it again under names in another case.
    struct Batch {
        Edits edits;
        bool rewritten;
    } batches[] = {
        {Edits{{{}, "rate", Value::String("48000")}, {{}, "Folder", Value::String("/a")}}, false},
        {Edits{{{}, "Missing", std::nullopt}, {{"Sub"}, "Missing", std::nullopt}}, false},
        {Edits{{{}, "Rate", Value::String("48000")}, {{"Sub"}, "New", Value::Dword(1)}}, true},
        {Edits{{{"sub"}, "new", std::nullopt}}, true},
    };
    for (const Batch& batch : batches) {
        const ino_t before = InodeOf(file);
        EXPECT_EQ(key->ApplyEdits(batch.edits), 0);
        EXPECT_EQ(InodeOf(file) != before, batch.rewritten) << settings.UserFile();
    }
    EXPECT_EQ(key->GetValue("Folder"), std::optional<Value>(Value::String("/a")));
}

TEST(SettingsKey, HandlesOnOneFileSeeEachOthersChanges)
{
    TemporarySettings settings;
    auto first = Key::Create(Root::Machine, "Vantrel2\\a");
    // The same key under a path in another case, so both handles stand for one section.
    auto second = Key::Create(Root::Machine, "vantrel2\\A");
    auto parent = Key::Create(Root::Machine, "Vantrel2");
    ASSERT_TRUE(first && second && parent);

    EXPECT_EQ(first->SetValue("one", Value::Dword(1)), 0);
    EXPECT_EQ(second->SetValue("two", Value::String("2")), 0);
    EXPECT_EQ(second->GetValue("ONE"), Value::Dword(1));
    EXPECT_EQ(first->GetValue("Two"), Value::String("2"));
    EXPECT_EQ(second->DeleteValue("one"), 0);
    EXPECT_EQ(first->GetValue("one"), std::nullopt);
    EXPECT_EQ(first->DeleteValue("one"), ENOENT);

    // The path is relative to the parent's key, and the open handles on the deleted key stay
    // usable.
    EXPECT_EQ(parent->DeleteTree("A"), 0);
    EXPECT_EQ(first->GetValue("two"), std::nullopt) << "the key went with its tree";
    EXPECT_EQ(parent->DeleteTree("a"), ENOENT);
    EXPECT_EQ(parent->DeleteTree(""), EINVAL);
    EXPECT_EQ(first->SetValue("three", Value::Dword(3)), 0) << "setting a value creates the key again";
    // Only three is there: the key made again does not bring back the value two.
    EXPECT_EQ(settings.MachineFile(), "[Vantrel2]\n[Vantrel2\\a]\nthree=dword:00000003\n");
    EXPECT_EQ(first->Flush(), 0);
    // The machine file is 0644: others may read it, where the user's file is closed to them.
    EXPECT_EQ(std::filesystem::status(settings.Machine() / "settings.conf").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

TEST(SettingsKey, KeyOpenedForReadingRefusesChanges)
{
    TemporarySettings settings;
    EXPECT_EQ(Key::OpenForReading(Root::Machine, "Vantrel2"), nullptr) << "no file yet";
    ASSERT_EQ(Key::Create(Root::Machine, "Vantrel2")->SetValue("InstallDir", Value::String("/opt")), 0);
    EXPECT_EQ(Key::OpenForReading(Root::Machine, "Vantrel3"), nullptr) << "no such key";

    auto key = Key::OpenForReading(Root::Machine, "Vantrel2");
    ASSERT_NE(key, nullptr);
    EXPECT_FALSE(key->IsWritable());
    EXPECT_EQ(key->GetValue("installdir"), Value::String("/opt"));
    std::string before = settings.MachineFile();
    EXPECT_EQ(key->SetValue("InstallDir", Value::String("/usr")), EACCES);
    EXPECT_EQ(key->DeleteValue("InstallDir"), EACCES);
    EXPECT_EQ(key->DeleteTree("x"), EACCES);
    EXPECT_EQ(key->Flush(), 0) << "nothing was written through it";
    EXPECT_EQ(settings.MachineFile(), before);
}

TEST(SettingsKey, RootsThatCannotHoldTheFileRefuseKeysAndChanges)
{
    TemporarySettings settings;
    std::filesystem::create_directories(settings.Base());
    std::ofstream(settings.Base() / "plain") << "x";
    {
        // A plain file cannot hold a folder, so plain/sub can be neither opened nor created. The
        // variable points the user root there for this block only; the keys below need the usual
        // folder back.
        ScopedEnvironment blocked("VANTREL_SETTINGS_DIR", (settings.Base() / "plain" / "sub").c_str());
        EXPECT_EQ(Key::Create(Root::User, "Vantrel2"), nullptr);
        EXPECT_EQ(Key::OpenForReading(Root::User, "Vantrel2"), nullptr);
    }
    EXPECT_EQ(Key::Create(Root::User, "a\\\\b"), nullptr) << "an invalid path";

    // A root whose folder disappears under an open key.
    auto key = Key::Create(Root::User, "Vantrel2");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->SetValue("kept", Value::Dword(1)), 0);
    std::filesystem::rename(settings.User(), settings.Base() / "moved");
    // With the folder renamed, this file takes its path, so that the write cannot simply create
    // the folder again.
    std::ofstream(settings.User()) << "a file where the folder was";
    EXPECT_NE(key->SetValue("lost", Value::Dword(2)), 0);
    // Reads go to the file too: the open handle does not answer from what it stored before.
    EXPECT_EQ(key->GetValue("kept"), std::nullopt);

    // A settings file that cannot be read is never replaced.
    std::filesystem::remove(settings.User());
    // A folder named settings.conf exists but cannot be read as a file. This differs from a
    // missing file, which Create is free to make.
    std::filesystem::create_directories(settings.User() / "settings.conf");
    EXPECT_EQ(Key::Create(Root::User, "Vantrel2"), nullptr);
    EXPECT_NE(key->SetValue("lost", Value::Dword(2)), 0);
    EXPECT_TRUE(std::filesystem::is_directory(settings.User() / "settings.conf"));
}

TEST(SettingsKey, APipeOrADeviceAsTheSettingsFileIsRefusedAtOnce)
{
    TemporarySettings settings;
    std::filesystem::create_directories(settings.User());
    std::filesystem::path file = settings.User() / "settings.conf";
    // Opening a pipe for reading waits for a writer by default, and there is none, so an ordinary
    // open would hang here. ReturnsWithin bounds the two calls.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    ReturnsWithin([] {
        EXPECT_EQ(Key::OpenForReading(Root::User, "Vantrel2"), nullptr);
        EXPECT_EQ(Key::Create(Root::User, "Vantrel2"), nullptr);
    });
    EXPECT_EQ(std::filesystem::status(file).type(), std::filesystem::file_type::fifo) << "never replaced";

    std::filesystem::remove(file);
    // /dev/zero never reaches an end, so reading it whole would never finish. It is reached
    // through a link, so the refusal has to come from the target's type.
    std::filesystem::create_symlink("/dev/zero", file);
    ReturnsWithin([] {
        EXPECT_EQ(Key::OpenForReading(Root::User, "Vantrel2"), nullptr);
        EXPECT_EQ(Key::Create(Root::User, "Vantrel2"), nullptr);
    });
    EXPECT_TRUE(std::filesystem::is_symlink(file));
}

TEST(SettingsKey, AFileTooLongToReadGivesItsFirstKeysAndIsNeverRewritten)
{
    TemporarySettings settings;
    std::filesystem::create_directories(settings.User());
    std::filesystem::path file = settings.User() / "settings.conf";
    {
        // The stream lives in its own block, so that it is closed and its data written out before
        // the file is measured and read.
        std::ofstream out(file, std::ios::binary);
        out << "[Vantrel2]\nkept=dword:00000001\n";
        // Lines of filler up to three bytes before the limit; the key line
        // the limit cuts, and one past the limit, are not read.
        size_t written = 31;
        // The two lines above take 11 + 20 = 31 bytes. Filling to three bytes before the limit
        // leaves room for just "[cu" of the next key line.
        const size_t fill = registry::MaxSettingsFileBytes - 3;
        while (written < fill) {
            // The last line is shortened to end exactly at the fill point. Inside the loop a line
            // is at least 1 long, so line - 1 cannot wrap around.
            size_t line = std::min<size_t>(1000, fill - written);
            out << std::string(line - 1, 'x') << '\n';
            written += line;
        }
        out << "[cut]\n[Vantrel2\\beyond]\n";
    }
    auto size = std::filesystem::file_size(file);
    auto key = Key::OpenForReading(Root::User, "Vantrel2");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetValue("kept"), Value::Dword(1));
    EXPECT_EQ(Key::OpenForReading(Root::User, "cut"), nullptr);
    EXPECT_EQ(Key::OpenForReading(Root::User, "Vantrel2\\beyond"), nullptr);
    // An existing key opens for writing; a change would drop what was not
    // read, so it is refused and the file stays as it was.
    auto writable = Key::Create(Root::User, "Vantrel2");
    ASSERT_NE(writable, nullptr);
    EXPECT_EQ(writable->SetValue("new", Value::Dword(2)), EFBIG);
    EXPECT_EQ(std::filesystem::file_size(file), size);
}

TEST(SettingsKey, KeyPathsLongerThanAKeyNameAreRefused)
{
    TemporarySettings settings;
    std::string longest(registry::MaxKeyPathLength, 'n');
    EXPECT_NE(Key::Create(Root::User, longest), nullptr);
    EXPECT_EQ(Key::Create(Root::User, longest + "n"), nullptr);
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep += "k\\";
    // The path is 200 * 2 + 1 = 401 characters of one-letter names, so it is the length of the
    // whole path that is refused, not that of a name.
    EXPECT_EQ(Key::Create(Root::User, deep + "k"), nullptr);
    // Just the path of exactly the greatest length was stored; the refused ones left no parent
    // keys behind.
    EXPECT_EQ(settings.UserFile(), "[" + longest + "]\n");
}

} // namespace
