/*
 * Checks how the converter reads its two kinds of settings, ini text and the registry store. The
 * ini cases write raw bytes to a scratch file, parse them into a collection and compare one
 * looked-up key with its value or with the sentinel. What a process reads just once is checked in
 * a child process, which an environment variable tells apart from an ordinary run of the same
 * binary. The registry cases fill a store in a scratch folder through the platform's key class,
 * read it back through the converter's own reader and search the session log for what that reading
 * left there.
 */
#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/files/Settings.h"

#include "platform/registry/Key.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/Unprivileged.h"
#include "tests/platform/registry/TemporarySettings.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// What a lookup gives for a key that is not there. It differs from the empty text, so the "empty
// quotes" case can tell a key with an empty value from a missing one.
const std::string Sentinel = "QJT##NOTTHERE##QJT";

// The ini text of a file as the converter reads it, parsed.
CCollection ReadIni(const ScratchFolder& scratch, const std::string& bytes)
{
    // The bytes go through a real file, so that the reader's size limit and its treatment of high
    // bytes are tested together with the parser.
    scratch.Write("vconvert.ini", bytes);
    CCollection collection;
    ParseIniText(FileUtil::ReadTextFile(scratch.Path("vconvert.ini")), collection);
    return collection;
}

std::string Lookup(const CCollection& collection, std::string_view key) { return N(collection.Lookup(U(key))); }

// The rules the table fixes: CR, LF or a mix of them ends a line, the value stops at a second
// equals sign, and blanks and tabs around key and value are dropped. A pair of quotes is taken off
// and keeps the blanks inside it, while a single quote stays. Comment lines give no key, even when
// indented, and the first of repeated keys wins.
TEST(IniSettings, HostileFilesGiveTheValueOrTheSentinel)
{
    ScratchFolder scratch;
    // Long enough to show a line or value cut at some fixed buffer size.
    const std::string longValue(10000, 'v');
    struct Case {
        // The two nul cases pass a length, since a string made from the bare literal would stop at
        // the nul. The 10 bytes are "a=1", CR, LF, the nul, "b=2" and the literal's own closing
        // nul.
        std::string name, bytes, key, value;
    } cases[] = {
        {"lf only", "copysamples = yes\nwriteflat=1\n", "writeflat", "1"},
        {"cr only", "a=1\rb=2\r", "b", "2"},
        {"cr lf", "a=1\r\nb=2", "b", "2"},
        {"mixed ends", "a=1\n\rb=2\r\n\nc=3", "c", "3"},
        {"nul ends the text", std::string("a=1\r\n\0b=2", 10), "b", Sentinel},
        {"before a nul", std::string("a=1\r\n\0b=2", 10), "a", "1"},
        {"no equals sign", "justtext\r\nc=3", "justtext", Sentinel},
        {"several equals signs", "d=x=y", "d", "x"},
        {"quoted", "g=\"both\"", "g", "both"},
        {"quoted with spaces", "g = \" spaced \" ", "g", " spaced "},
        {"open quote", "e=\"open", "e", "\"open"},
        {"close quote", "f=close\"", "f", "close\""},
        {"one quote", "h=\"", "h", "\""},
        {"empty quotes", "i=\"\"", "i", ""},
        {"long line", "long=" + longValue + "\r\n" + std::string(10000, 'x') + "\r\nafter=1", "long", longValue},
        {"after a long line", std::string(10000, 'x') + "\r\nafter=1", "after", "1"},
        {"high bytes", "name=caf\xE9 \x80\x81", "name", "caf\xC3\xA9 \xE2\x82\xAC\xC2\x81"},
        {"semicolon", ";x=1", "x", Sentinel},
        {"slashes", "//y=2", "//y", Sentinel},
        {"apostrophe", "'z=3", "'z", Sentinel},
        {"backslash", "\\w=4", "\\w", Sentinel},
        {"indented comment", "  ;x=1", ";x", Sentinel},
        {"key case", "MiXeD = Value", "mixed", "Value"},
        {"first of repeated", "k=first\r\nK=second", "k", "first"},
        {"tabs", "\tk\t=\tv\t", "k", "v"},
        {"empty key", "=v", "", "v"},
        {"missing key", "a=1", "b", Sentinel},
        {"empty file", "", "a", Sentinel},
    };
    // Each case writes the same file name again before reading, so the cases do not depend on one
    // another, and a failing one leaves the rest to run.
    for (const Case& c : cases)
        EXPECT_EQ(Lookup(ReadIni(scratch, c.bytes), c.key), c.value) << c.name;
}

// The limit is a decimal one and excludes its own value: 31999999 bytes are read, 32000000 are
// not, and neither are the 33554432 bytes of 32 MiB.
TEST(IniSettings, FilesOf32MillionBytesAreNotRead)
{
    ScratchFolder scratch;
    // The padding follows the line's end, so it forms a blank line of its own and leaves the value
    // of "a" at "1".
    std::string bytes = "a=1\r\n";
    bytes.resize(31999999, ' ');
    EXPECT_EQ(Lookup(ReadIni(scratch, bytes), "a"), "1");
    bytes.resize(32000000, ' ');
    EXPECT_EQ(Lookup(ReadIni(scratch, bytes), "a"), Sentinel);
    bytes.resize(32 * 1024 * 1024, ' ');
    EXPECT_EQ(Lookup(ReadIni(scratch, bytes), "a"), Sentinel);
}

// Any earlier test of the same process may have read the file already, so
// the check runs in a process of its own.
constexpr const char* HostIniChildVariable = "VCONVERT_HOST_INI_CHILD";

TEST(IniSettings, TheHostFoldersFileIsReadOnceWithKeysInAnyCase)
{
    ExpectPassesInFreshProcess(HostIniChildVariable, "IniSettingsChild.TheHostFoldersFileIsReadOnce");
}

TEST(IniSettingsChild, TheHostFoldersFileIsReadOnce)
{
    // In an ordinary run of the whole binary the variable is unset and the test skips itself,
    // since the ini file may have been read by then.
    if (!std::getenv(HostIniChildVariable))
        GTEST_SKIP() << "runs in the process its parent test starts";
    // The file has to be there before the first GetIniSetting call, which is the one that reads
    // it.
    WriteBytes(HostFolder() + "/vconvert.ini", "; settings\r\nShowTopLevelContainerFiles = yes\r\n");
    EXPECT_EQ(N(GetIniSetting(u"showtoplevelcontainerfiles")), "yes");
    EXPECT_EQ(N(GetIniSetting(u"SHOWTOPLEVELCONTAINERFILES")), "yes");
    EXPECT_EQ(N(GetIniSetting(u"CheckForLoopFiles")), Sentinel);
    // The new file holds the very key that was just missing, so a second reading would show at
    // once as "no" in place of the sentinel.
    WriteBytes(HostFolder() + "/vconvert.ini", "CheckForLoopFiles=no\r\n");
    EXPECT_EQ(N(GetIniSetting(u"CheckForLoopFiles")), Sentinel) << "a later change is not seen";
    std::filesystem::remove(HostFolder() + "/vconvert.ini");
}

// A test run from a shell that names the host program's folder (where the
// user's own "vconvert.ini" lives) writes nothing there: the tests write and
// remove that file, and the converter writes its logs beside it.
TEST(IniSettings, AHostFolderTheShellGivesIsLeftAsItWas)
{
    // Plays the part of the user's own host folder, with an ini file whose value differs from the
    // one the child test writes.
    ScratchFolder user;
    const std::string ini = "; the user's own\r\nShowTopLevelContainerFiles=no\r\n";
    user.Write("vconvert.ini", ini);
    // The link names the running test binary, so the command below starts the same tests again,
    // with the environment a shell would give them.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // A test that writes and removes the host folder's ini file, and one
    // that writes a session log into it.
    const std::string output = RunCommand("env -u VANTREL_TEST_HOST_FOLDER VANTREL_HOST_FOLDER='" + user.Os() + "' " +
                                          HostIniChildVariable + "=1 '" + self +
                                          "' --gtest_filter='IniSettingsChild.TheHostFoldersFileIsReadOnce:"
                                          "SessionLog.LinesOfAProcessGoToOneFileInTheCodePage' 2>&1");
    // Skipped tests are not counted as passed, so a count of 2 also proves that the child test
    // really ran and did not skip itself.
    EXPECT_NE(output.find("[  PASSED  ] 2 tests."), std::string::npos) << output;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(user.Os()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"vconvert.ini"});
    EXPECT_EQ(ReadBytes(user.Os("vconvert.ini")), ini);
}

// Gives each test a settings store of its own in a scratch folder, filled through the platform's
// key class and read through the converter's reader.
class RegistrySettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key is made under the product's name alone, while the reads below reach it as
        // company "Orvale" and product "Vantrel2".
        auto key = registry::Key::Create(registry::Root::User, "Vantrel2");
        ASSERT_TRUE(key);
        ASSERT_EQ(key->SetValue("searchDBFolderCustom_0001", registry::Value::String("/home/user/Samples")), 0);
        ASSERT_EQ(key->SetValue("searchDBFolderCustom_0002", registry::Value::String("Caf\xE9 \x80")), 0);
        ASSERT_EQ(key->SetValue("empty", registry::Value::String("")), 0);
        ASSERT_EQ(key->SetValue("number", registry::Value::Dword(7)), 0);
        // The tests look at the settings file itself, so the values must be on disk before they
        // start.
        ASSERT_EQ(key->Flush(), 0);
    }

    // The fallback is the text "default", so that result means the value was not found, had
    // another type or could not be read.
    std::string Read(std::u16string_view company, std::u16string_view product, std::u16string_view name, int type = 1)
    {
        return N(ReadRegistrySetting(company, product, name, u"default", type));
    }

    // Declared before the environment variable, whose value is made from this folder's path;
    // members are built in this order and destroyed in the reverse one.
    ScratchFolder scratch;
    testing_support::ScopedEnvironment user{"VANTREL_SETTINGS_DIR", scratch.Os("settings").c_str()};
};

TEST_F(RegistrySettings, SearchFoldersWrittenByTheStoreReadBackAndTheFileStaysUnchanged)
{
    const std::string file = scratch.Os("settings/settings.conf");
    const std::string before = ReadBytes(file);
    // Equal bytes alone would not show a file rewritten with the same content: the modification
    // time gives that away, and the inode number a new file renamed over the old one.
    struct stat statusBefore;
    ::stat(file.c_str(), &statusBefore);
    // The log is the process's: earlier tests (and the children they fork)
    // leave their lines in it, so only what follows this mark is this test's.
    const std::string mark = "registry reads of " + scratch.Os();
    WriteLogLine(U(mark));

    EXPECT_EQ(Read(u"Orvale", u"Vantrel2", u"searchDBFolderCustom_0001"), "/home/user/Samples");
    // Blanks around the company and product and the case of company and value name do not matter,
    // and the stored bytes E9 and 80 come back as "é" and "€".
    EXPECT_EQ(Read(u" orvale ", u" Vantrel2 ", u"SEARCHDBFOLDERCUSTOM_0002"), "Caf\xC3\xA9 \xE2\x82\xAC");
    // A value that is present but empty gives the empty text, not the fallback.
    EXPECT_EQ(Read(u"Orvale", u"Vantrel2", u"empty"), "");
    EXPECT_EQ(Read(u"Orvale", u"Vantrel2", u"number"), "default") << "not a text";
    EXPECT_EQ(Read(u"Orvale", u"Vantrel2", u"searchDBFolderCustom_0001", 4), "default") << "not the string type";
    EXPECT_EQ(Read(u"Orvale", u"Vantrel2", u"searchDBFolderCustom_0009"), "default");
    EXPECT_EQ(Read(u"Orvale", u"Other", u"x"), "default");
    EXPECT_EQ(Read(u"Elsewhere", u"Vantrel2", u"searchDBFolderCustom_0001"), "default");

    struct stat statusAfter;
    ::stat(file.c_str(), &statusAfter);
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(statusAfter.st_mtim.tv_sec, statusBefore.st_mtim.tv_sec);
    EXPECT_EQ(statusAfter.st_mtim.tv_nsec, statusBefore.st_mtim.tv_nsec);
    EXPECT_EQ(statusAfter.st_ino, statusBefore.st_ino);
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    const std::size_t ours = log.rfind(mark);
    // Without the mark the search below would start at npos, find nothing and pass for no reason.
    ASSERT_NE(ours, std::string::npos);
    EXPECT_EQ(log.find("Could not open registry section", ours), std::string::npos) << "a missing key is not logged";
}

TEST_F(RegistrySettings, AnUnreadableStoreIsLoggedAndGivesTheDefault)
{
    ::chmod(scratch.Os("settings/settings.conf").c_str(), 0);
    // Root may open a file of mode 0 all the same, so the read has to run without privileges.
    // Error 13 is EACCES on Linux.
    EXPECT_EQ(RunUnprivileged([&] {
                  return Read(u"Orvale", u"Vantrel2", u"searchDBFolderCustom_0001") == "default" &&
                         ReadBytes(ToOsPath(SessionLogPath()))
                                 .find("Could not open registry section; Orvale; Vantrel2; "
                                       "searchDBFolderCustom_0001; Error: 13\r\n") != std::string::npos;
              }),
              1);
}

} // namespace
