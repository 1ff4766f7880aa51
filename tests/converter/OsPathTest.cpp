#include "converter/files/OsPath.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Names of the kinds a library on disk holds.
const std::string GeneratedNames[] = {
    "Grand Piano",      "Caf\xC3\xA9 Strings", "\xE6\xBC\xA2\xE5\xAD\x97", "Emoji \xF0\x9F\x8E\xB9",
    "{braced}",         "a}b{c",               "650",                      "12:30 take.wav",
    "name.with.dots",   "trailing space ",     "CON",                      "x",
};

TEST(OsPath, CallerPathsCrossUnchanged)
{
    std::vector<std::string> paths = {"/", "/a", "/a/b/"};
    for (const std::string& name : GeneratedNames) {
        paths.push_back("/media/cd/" + name);
        paths.push_back("/media/" + name + "/Bank.akp");
        paths.push_back("{/images/" + name + ".iso}\\PART A\\" + name);
    }
    for (const std::string& path : paths) {
        const std::u16string inside = FromCallerPath(U(path));
        EXPECT_EQ(N(ToCallerPath(inside)), path);
        if (path.starts_with('/')) {
            EXPECT_TRUE(inside.starts_with(u"C:\\")) << path;
        }
    }
    EXPECT_EQ(N(FromCallerPath(u"/media/cd/Bank.akp")), "C:\\media\\cd\\Bank.akp");
    EXPECT_EQ(N(FromCallerPath(u"{/img/x.iso}/not/a/path")), "{C:\\img\\x.iso}/not/a/path");
    // Drive numbers and names are the converter's own texts.
    for (std::u16string_view opaque : {u"650\\PART A", u"Desktop", u"", u"{unclosed/x"})
        EXPECT_EQ(FromCallerPath(opaque), opaque);
    EXPECT_EQ(N(ToCallerPath(u"C:\\")), "/");
    EXPECT_EQ(N(ToCallerPath(u"C:")), "/");
    EXPECT_EQ(N(ToCallerPath(u"C:file")), "C:file");
}

TEST(OsPath, SystemPathsCrossUnchanged)
{
    ScratchFolder scratch;
    for (const std::string& name : GeneratedNames) {
        for (const std::string& path : {scratch.Os(name), scratch.Os(name + "/inner " + name)}) {
            EXPECT_EQ(ToOsPath(FromOsPath(path)), path) << "missing " << path;
            std::filesystem::create_directories(path);
            EXPECT_EQ(ToOsPath(FromOsPath(path)), path) << "present " << path;
        }
        EXPECT_TRUE(IsMappableName(name)) << name;
    }
    EXPECT_EQ(ToOsPath(u"C:\\"), "/");
    EXPECT_EQ(ToOsPath(u"c:\\tmp"), "/tmp");
    EXPECT_EQ(ToOsPath(u"D:\\tmp"), "") << "no other drive exists";
    EXPECT_EQ(ToOsPath(u"\\\\server\\share"), "");
    EXPECT_EQ(N(FromOsPath("/a b/c")), "C:\\a b\\c");
}

TEST(OsPath, MissingPathsAreFoundIgnoringCase)
{
    ScratchFolder scratch;
    scratch.Write("Library/Sounds/Piano \xC3\x89t\xC3\xA9.WAV", "x");
    const std::string exact = scratch.Os("Library/Sounds/Piano \xC3\x89t\xC3\xA9.WAV");
    EXPECT_EQ(ToOsPath(scratch.Path("library/SOUNDS/piano \xC3\xA9t\xC3\x89.wav")), exact);
    // A path to be created keeps its spelling where nothing matches.
    EXPECT_EQ(ToOsPath(scratch.Path("LIBRARY/new folder/File.txt")), scratch.Os("Library/new folder/File.txt"));
    // Exact spellings win over others that differ only in case.
    scratch.Write("Library/sounds/other", "x");
    EXPECT_EQ(ToOsPath(scratch.Path("Library/sounds/other")), scratch.Os("Library/sounds/other"));
}

TEST(OsPath, OnlyAsciiAndLatinOneLettersFoldTheirCase)
{
    ScratchFolder scratch;
    struct Case {
        const char *stored, *asked;
        bool found;
    } cases[] = {
        {"MiXeD.txt", "mixed.TXT", true},
        {"\xC3\x80\xC3\x9E", "\xC3\xA0\xC3\xBE", true},              // À Þ / à þ
        {"x\xC3\x97", "X\xC3\xB7", false},                           // × is not ÷
        {"y\xC3\x9F", "Y\xC3\xBF", false},                           // ß is not ÿ
        {"\xC4\x80", "\xC4\x81", false},                             // beyond Latin-1: exact only
        {"at@", "AT`", false},                                      // next to the letters
        {"long name", "long nam", false},
    };
    for (const Case& c : cases) {
        scratch.Write(c.stored, "x");
        const std::string found = ToOsPath(scratch.Path(c.asked));
        EXPECT_EQ(found, scratch.Os(c.found ? c.stored : c.asked)) << c.asked;
    }
}

// What ToOsPath answers outside any session, from a fresh listing: asked
// on a thread of its own, which has none.
std::string FreshAnswer(const std::u16string& path)
{
    std::string answer;
    std::thread([&] { answer = ToOsPath(path); }).join();
    return answer;
}

// Within a session a folder is read once; while files come and go in it the
// answers stay those of a fresh listing.
TEST(OsPath, ASessionAnswersAsAFreshListingWhileFilesComeAndGo)
{
    ScratchFolder scratch;
    scratch.Write("Out/Alpha.wav", "x");
    scratch.Write("Out/beta.WAV", "x");
    FolderListingSession session;
    auto create = [&](const std::string& relative) { std::ofstream(ToOsPath(scratch.Path(relative))) << "x"; };
    auto remove = [&](const std::string& relative) { std::filesystem::remove(scratch.Os(relative)); };
    struct Step {
        const char* action; // "ask", "create" (through ToOsPath) or "remove"
        const char* path;
        const char* answer; // for "ask": the name in Out it resolves to
    } steps[] = {
        {"ask", "OUT/alpha.WAV", "Out/Alpha.wav"},
        {"ask", "out/new.wav", "Out/new.wav"},
        // Written after the folder was read, under the spelling asked.
        {"create", "out/New.wav", nullptr},
        {"ask", "Out/NEW.WAV", "Out/New.wav"},
        {"ask", "Out/new.wav", "Out/New.wav"},
        // Gone after the folder was read.
        {"remove", "Out/Alpha.wav", nullptr},
        {"ask", "Out/ALPHA.wav", "Out/ALPHA.wav"},
        // Back under another spelling, and asked through another spelling
        // of the folder.
        {"create", "Out/aLpHa.wav", nullptr},
        {"ask", "Out/./alpha.wav", "Out/./aLpHa.wav"},
        {"ask", "Out/Beta.wav", "Out/beta.WAV"},
        {"remove", "Out/beta.WAV", nullptr},
        {"ask", "Out/Beta.wav", "Out/Beta.wav"},
    };
    for (const Step& step : steps) {
        const std::string action = step.action;
        if (action == "create") {
            create(step.path);
        } else if (action == "remove") {
            remove(step.path);
        } else {
            const std::u16string path = scratch.Path(step.path);
            EXPECT_EQ(ToOsPath(path), scratch.Os(step.answer)) << step.path;
            EXPECT_EQ(ToOsPath(path), FreshAnswer(path)) << step.path;
        }
    }
}

TEST(OsPath, NamesThatAPathCannotHoldAreNotMappable)
{
    EXPECT_FALSE(IsMappableName("back\\slash"));
    EXPECT_FALSE(IsMappableName("bad \xFF byte"));
    EXPECT_FALSE(IsMappableName("cut \xE6\xBC"));
    EXPECT_TRUE(IsMappableName("plain"));
}

} // namespace
