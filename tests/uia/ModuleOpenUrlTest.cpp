#include "tests/support/Commands.h"
#include "uia/src/Application.h"
#include "uia/src/Module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class TestModule : public OV::UIA::Module {
public:
    bool OnOpen() override { return true; }
    void OnClose(bool) override {}
};

class RecordingApplication : public OV::UIA::Application {
public:
    void OnOpenUrl(const char* text, bool waitForResult) override { told.push_back({text, waitForResult}); }
    std::vector<std::pair<std::string, bool>> told;
};

// A stand-in xdg-open first on PATH: it appends its arguments, each ended
// by a NUL byte, and then a line with their count, to a record file, and
// exits with the status the test sets.
class FakeDesktop : public ::testing::Test {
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
                                             "exit \"${FAKE_STATUS:-0}\"\n");
        std::filesystem::permissions(folder + "/bin/xdg-open", std::filesystem::perms::owner_all);
        oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        setenv("PATH", (folder + "/bin:" + oldPath).c_str(), 1);
        setenv("FAKE_RECORD", record.c_str(), 1);
        setenv("FAKE_STATUS", "0", 1);
        // The current folder is where a shell would create files if it ever
        // ran the text.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        module.Open();
        ASSERT_TRUE(module.SetApplication(application));
    }
    void TearDown() override
    {
        module.ReleaseApplication();
        module.Close();
        delete application;
        std::filesystem::current_path(previous);
        setenv("PATH", oldPath.c_str(), 1);
        std::filesystem::remove_all(folder);
    }

    std::string Record() { return std::filesystem::exists(record) ? ReadBytes(record) : ""; }

    std::string folder;
    std::string record;
    std::string oldPath;
    std::filesystem::path previous;
    TestModule module;
    RecordingApplication* application = new RecordingApplication;
};

} // namespace

// Whatever the text holds reaches xdg-open as one argument, untouched.
TEST_F(FakeDesktop, TheTextIsOneArgumentNoShellReads)
{
    const std::vector<std::string> texts = {
        "https://example.org/a b?c=1&d=2#top",
        "file:///tmp/my 'quoted' \"file\".pdf",
        "x; touch injected; $(touch injected2) `touch injected3` | cat > injected4",
        "C:\\Programs\\help file.htm\ttab",
        "Übersicht ✓.html",
        "a-b --not-first",
    };
    for (const std::string& text : texts) {
        std::filesystem::remove(record);
        EXPECT_TRUE(module.OpenUrl(text.c_str())) << text;
        EXPECT_EQ(Record(), text + std::string(1, '\0') + "count=1\n") << text;
    }
    for (const char* injected : {"injected", "injected2", "injected3", "injected4"})
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + injected)) << injected;
    ASSERT_EQ(application->told.size(), texts.size());
    EXPECT_EQ(application->told[0].first, texts[0]);
    EXPECT_TRUE(application->told[0].second);
}

// A text xdg-open would take for an option never reaches it.
TEST_F(FakeDesktop, TextsStartingWithADashOrEmptyAreRefused)
{
    for (const char* text : {"-", "--help", "-manual", "--version x", ""}) {
        EXPECT_FALSE(module.OpenUrl(text)) << text;
        EXPECT_TRUE(module.OpenUrlUnchecked(text)) << "unchecked answers true for any text: " << text;
    }
    EXPECT_EQ(Record(), "");
}

TEST_F(FakeDesktop, CheckedAnswersWhatTheDesktopSaysUncheckedAlwaysTrue)
{
    EXPECT_FALSE(module.OpenUrl(nullptr));
    EXPECT_FALSE(module.OpenUrlUnchecked(nullptr));
    EXPECT_TRUE(application->told.empty()) << "a null text tells nobody";
    EXPECT_EQ(Record(), "");

    setenv("FAKE_STATUS", "4", 1);
    EXPECT_FALSE(module.OpenUrl("https://example.org/"));
    EXPECT_TRUE(module.OpenUrlUnchecked("https://example.org/"));
    const std::string once = std::string("https://example.org/") + '\0' + "count=1\n";
    EXPECT_EQ(Record(), once + once);
    ASSERT_EQ(application->told.size(), 2u);
    EXPECT_TRUE(application->told[0].second);
    EXPECT_FALSE(application->told[1].second);

    // No xdg-open at all.
    setenv("PATH", (folder + "/nowhere").c_str(), 1);
    EXPECT_FALSE(module.OpenUrl("https://example.org/"));
    EXPECT_TRUE(module.OpenUrlUnchecked("https://example.org/"));
}
