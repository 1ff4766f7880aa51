#include "platform/os/Shell.h"
#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/XvfbSession.h"
#include "uia/src/windows/Application.h"
#include "uia/src/windows/Module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

class TestModule : public OV::UIA::Module {
public:
    bool OnOpen() override { return true; }
    void OnClose(bool) override {}
};

class RecordingApplication : public OV::UIA::Application {
public:
    void OnOpenUrl(const char* text, bool waitForResult) override { told.emplace_back(text, waitForResult); }
    std::vector<std::pair<std::string, bool>> told;
};

// The processes whose parent is this one, finished ones not yet reaped
// included; the X server that tests of the window system share stays for
// the whole process and is none of them.
std::vector<std::string> Children()
{
    std::vector<std::string> found;
    const std::string self = std::to_string(getpid());
    const std::string server = std::to_string(XvfbServerProcess());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(file, stat))
            continue;
        // pid (name) state ppid ...: the name may hold spaces and brackets.
        const auto end = stat.rfind(')');
        if (end == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(end + 1));
        std::string state;
        std::string parent;
        fields >> state >> parent;
        if (parent == self && stat.substr(0, stat.find(' ')) != server)
            found.push_back(stat);
    }
    return found;
}

// Waits until every child has ended and been reaped; answers whether that
// happened before a ceiling that only a child that never ends reaches.
bool NoChildrenWithin(std::chrono::seconds ceiling)
{
    const auto until = std::chrono::steady_clock::now() + ceiling;
    while (!Children().empty()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A stand-in xdg-open first on PATH: it appends its arguments, each ended
// by a NUL byte, and then a line with their count, to a record file; when
// FAKE_HOLD names a file, it stays running until that file exists (as an
// opener that runs the browser in the foreground does; a minute at least
// when it never does, so that a caller that waits for it fails its test
// rather than hanging), and then exits with FAKE_STATUS. The reaper threads make these tests threaded.
class OpenUrlThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::string(VANTREL_TEST_BINARY_DIR) + "/fake_desktop." + std::to_string(getpid());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/bin");
        record = folder + "/record";
        WriteBytes(folder + "/bin/xdg-open", "#!/bin/sh\n"
                                             "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> \"$FAKE_RECORD\"\n"
                                             "echo \"count=$#\" >> \"$FAKE_RECORD\"\n"
                                             "if [ -n \"$FAKE_HOLD\" ]; then\n"
                                             "  i=0\n"
                                             "  while [ ! -e \"$FAKE_HOLD\" ] && [ $i -lt 6000 ]; do\n"
                                             "    sleep 0.01; i=$((i + 1))\n"
                                             "  done\n"
                                             "fi\n"
                                             "exit \"${FAKE_STATUS:-0}\"\n");
        std::filesystem::permissions(folder + "/bin/xdg-open", std::filesystem::perms::owner_all);
        oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        setenv("PATH", (folder + "/bin:" + oldPath).c_str(), 1);
        setenv("FAKE_RECORD", record.c_str(), 1);
        setenv("FAKE_STATUS", "0", 1);
        unsetenv("FAKE_HOLD");
        // The current folder is where a shell would create files if it ever
        // ran the text.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        module.Open();
        ASSERT_TRUE(module.SetApplication(application));
        ASSERT_TRUE(NoChildrenWithin(HangCeiling)) << "an earlier test left a child";
    }
    void TearDown() override
    {
        EXPECT_TRUE(NoChildrenWithin(HangCeiling));
        module.DeleteApplication();
        module.Close();
        std::filesystem::current_path(previous);
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("FAKE_HOLD");
        std::filesystem::remove_all(folder);
    }

    std::string TakeRecord()
    {
        std::string text = std::filesystem::exists(record) ? ReadBytes(record) : "";
        std::filesystem::remove(record);
        return text;
    }

    std::string folder;
    std::string record;
    std::string oldPath;
    std::filesystem::path previous;
    TestModule module;
    RecordingApplication* application = new RecordingApplication;
};

struct OpenCase {
    std::string text;       // as the window layer holds it: Windows-1252
    bool checked;           // OpenUrl, else OpenUrlUnchecked
    int status;             // what xdg-open exits with
    bool answer;            // what the call answers
    bool runs;              // whether xdg-open runs at all
    std::string argument;   // the one argument it gets, in UTF-8
};

} // namespace

// Whatever the text holds reaches xdg-open as one argument, in UTF-8, and no
// shell reads it; texts xdg-open would take for an option never reach it.
// Both forms tell the application first, in call order.
TEST_F(OpenUrlThreads, TheTextIsOneArgumentNoShellReads)
{
    const std::string injection = "x; touch injected; $(touch injected2) `touch injected3` | cat > injected4";
    const std::vector<OpenCase> cases = {
        {"https://example.org/a b?c=1&d=2#top", true, 0, true, true, "https://example.org/a b?c=1&d=2#top"},
        {"file:///tmp/my 'quoted' \"file\".pdf", true, 0, true, true, "file:///tmp/my 'quoted' \"file\".pdf"},
        {injection, true, 0, true, true, injection},
        {injection, false, 0, true, true, injection},
        {"C:\\Programs\\help file.htm\ttab", true, 0, true, true, "C:\\Programs\\help file.htm\ttab"},
        {"a-b --not-first", true, 0, true, true, "a-b --not-first"},
        {"\xDC" "bersicht \x80 \x93x\x94 caf\xE9.html", true, 0, true, true,
         "\xC3\x9C" "bersicht \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D caf\xC3\xA9.html"},
        {"\x85", false, 0, true, true, "\xE2\x80\xA6"},
        {"/tmp/manual.pdf", true, 3, false, true, "/tmp/manual.pdf"},
        {"/tmp/manual.pdf", false, 3, true, true, "/tmp/manual.pdf"},
        {"-", true, 0, false, false, ""},
        {"--help", true, 0, false, false, ""},
        {"-manual", false, 0, true, false, ""},
        {"--version x", true, 0, false, false, ""},
        {"", true, 0, false, false, ""},
        {"", false, 0, true, false, ""},
    };
    std::vector<std::pair<std::string, bool>> told;
    for (const OpenCase& c : cases) {
        setenv("FAKE_STATUS", std::to_string(c.status).c_str(), 1);
        const bool answer = c.checked ? module.OpenUrl(c.text.c_str()) : module.OpenUrlUnchecked(c.text.c_str());
        EXPECT_EQ(answer, c.answer) << c.text << (c.checked ? " checked" : " unchecked");
        ASSERT_TRUE(NoChildrenWithin(HangCeiling)) << c.text;
        EXPECT_EQ(TakeRecord(), c.runs ? c.argument + std::string(1, '\0') + "count=1\n" : "") << c.text;
        told.emplace_back(c.text, c.checked);
    }
    for (const char* injected : {"injected", "injected2", "injected3", "injected4"})
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + injected)) << injected;
    EXPECT_EQ(application->told, told);

    EXPECT_FALSE(module.OpenUrl(nullptr));
    EXPECT_FALSE(module.OpenUrlUnchecked(nullptr));
    EXPECT_EQ(application->told.size(), told.size()) << "a null text tells nobody";

    // No xdg-open at all.
    setenv("PATH", (folder + "/nowhere").c_str(), 1);
    EXPECT_FALSE(module.OpenUrl("https://example.org/"));
    EXPECT_TRUE(module.OpenUrlUnchecked("https://example.org/"));
    EXPECT_EQ(TakeRecord(), "");
}

// xdg-open may run the browser in the foreground until it is closed: the GUI
// thread must not wait for that. The unchecked form returns while the opener
// runs, the checked one after its bound (and still while the opener runs),
// and the opener is reaped when it ends. The openers stay running until the
// test lets them go, so neither call can have seen one end.
TEST_F(OpenUrlThreads, AnOpenerStillRunningHoldsNoCaller)
{
    using Clock = std::chrono::steady_clock;
    const std::string release = folder + "/release";
    setenv("FAKE_HOLD", release.c_str(), 1);
    setenv("FAKE_STATUS", "3", 1);

    EXPECT_TRUE(module.OpenUrlUnchecked("https://example.org/unchecked"));
    EXPECT_EQ(Children().size(), 1u) << "the unchecked opener still runs";

    const auto start = Clock::now();
    EXPECT_TRUE(module.OpenUrl("https://example.org/checked")) << "still running: a program was found";
    EXPECT_GE(Clock::now() - start, std::chrono::seconds(os::DesktopAnswerSeconds) - std::chrono::milliseconds(50));
    EXPECT_EQ(Children().size(), 2u) << "both openers still run";

    WriteBytes(release, "");
    ASSERT_TRUE(NoChildrenWithin(HangCeiling)) << "the openers are reaped";
    const std::string record = TakeRecord();
    EXPECT_NE(record.find(std::string("https://example.org/unchecked") + '\0' + "count=1\n"), std::string::npos);
    EXPECT_NE(record.find(std::string("https://example.org/checked") + '\0' + "count=1\n"), std::string::npos);
}
