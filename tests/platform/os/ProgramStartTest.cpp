// A program started on a file gets the file's path as its one argument,
// exactly as given (no shell sees it), and its end is reported.
#include "platform/os/Shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ProgramScratch {
    ProgramScratch()
    {
        std::string pattern = (fs::temp_directory_path() / "vantrel-program-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the
        // string then holds the real name. On failure the path stays empty, which the test asserts
        // against before using it.
        path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ProgramScratch()
    {
        std::error_code ignored;
        // The overload with an error code reports failure without throwing a filesystem error,
        // which would end the program if it left a destructor.
        fs::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// A file that cannot be opened gives an empty text, so a script that never ran fails the
// comparison with \"1|...\".
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(ProgramStart, TheArgumentArrivesWholeAndUninterpreted)
{
    ProgramScratch scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string script = scratch / "record.sh";
    {
        // The inner scope closes the file before the start: the text is flushed, and Linux refuses
        // to execute a file still open for writing.
        std::ofstream out(script);
        // The script records the number of its arguments and the first one, so \"-n\" is recorded
        // as \"1|-n\". The empty argument gives \"1|\", which tells it from no argument at all,
        // \"0|\".
        out << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << (scratch / "heard") << "'\nexit 3\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    // Run through a shell, the first argument would create the file \"ran\", whose absence is
    // checked below.
    for (const std::string& argument :
         {std::string("/tmp/a b; touch '") + (scratch / "ran") + "'", std::string("$(touch x) `y` \"q\" *.wav"),
          std::string("-n"), std::string("")}) {
        SCOPED_TRACE(argument);
        // Clears the previous round's record, so that it cannot be taken for this one's.
        fs::remove(scratch / "heard");
        std::future<bool> ended;
        ASSERT_TRUE(os::StartProgram(script.c_str(), argument.c_str(), ended));
        ASSERT_EQ(ended.wait_for(std::chrono::minutes(2)), std::future_status::ready);
        EXPECT_FALSE(ended.get()) << "exit 3 is no success";
        EXPECT_EQ(ReadAll(scratch / "heard"), "1|" + argument);
        EXPECT_FALSE(fs::exists(scratch / "ran"));
    }
}

TEST(ProgramStart, AMissingOrEmptyProgramStartsNothing)
{
    std::future<bool> ended;
    EXPECT_FALSE(os::StartProgram(nullptr, "file", ended));
    EXPECT_FALSE(os::StartProgram("", "file", ended));
    EXPECT_FALSE(os::StartProgram("/nonexistent/editor", "file", ended));
    EXPECT_FALSE(os::StartProgram("true", "file", ended)) << "never looked up in PATH";
    // No failed start may leave a future behind that a caller could wait on.
    EXPECT_FALSE(ended.valid());
}
