#include "converter/drivers/ConverterDialogs.h"
#include "converter/drivers/Progress.h"
#include "converter/dispatch/Session.h"
#include "converter/drivers/Translation.h"
#include "converter/files/SessionLog.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"
#include "tests/support/ConverterHostFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

TEST(SessionLog, LinesOfAProcessGoToOneFileInTheCodePage)
{
    WriteLogLine(u"first caf\u00E9 \u20AC");
    const std::u16string path = SessionLogPath();
    WriteLogLine(u"second");
    EXPECT_EQ(SessionLogPath(), path);
    const std::string folder = HostFolder() + "/VConvert Logs/";
    ASSERT_TRUE(ToOsPath(path).starts_with(folder + "vconvertlog ")) << N(path);
    EXPECT_TRUE(ToOsPath(path).ends_with(".txt"));
    EXPECT_EQ(ToOsPath(path).find(':'), std::string::npos) << "the clock time's colons become underscores";
    const std::string text = ReadBytes(ToOsPath(path));
    EXPECT_NE(text.find("first caf\xE9 \x80\r\nsecond\r\n"), std::string::npos);
}

TEST(SessionLog, GatheredLinesReachTheFileWholeAndInOrderByTheEndOfACall)
{
    WriteLogLine(u"before the gathered lines");
    const std::string path = ToOsPath(SessionLogPath());
    const std::size_t before = ReadBytes(path).size();
    // Enough lines to be written in several turns, then a call into the
    // library: nobody asks for the log's path before the file is read.
    std::string expected;
    for (int i = 0; i < 6000; ++i) {
        WriteLogLine(u"gathered line " + U(std::to_string(i)));
        expected += "gathered line " + std::to_string(i) + "\r\n";
    }
    SamplerObject request{};
    request.Translate = 1;
    EXPECT_EQ(GetSamplerObject(nullptr, &request, nullptr, nullptr, nullptr, nullptr, nullptr), ResultFailed);
    const std::string text = ReadBytes(path).substr(before);
    EXPECT_TRUE(text.starts_with(expected));
    EXPECT_TRUE(text.ends_with("Incoming Path is NULL...\r\nOut of main() function...\r\n")) << text.substr(expected.size());
}

// Sessions starting in the same second share one file name: each appends,
// none deletes the lines of an earlier one. Each opens its lines with its
// start time, in the log and nowhere else (the host's output and error
// streams are the host's own).
TEST(SessionLog, SessionsOfTheSameSecondKeepEachOthersLines)
{
    const std::time_t start = 1000000000;
    const std::string name = RunPython("import time; print(time.ctime(" + std::to_string(start) + ").replace(':', '_'), end='')");
    const std::string path = HostFolder() + "/VConvert Logs/vconvertlog " + name + ".txt";
    std::string created = RunCommand("mkdir -p '" + HostFolder() + "/VConvert Logs' && printf 'old\\r\\n' > '" + path + "' && echo ok");
    ASSERT_EQ(created, "ok\n");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    StartSessionLog(start);
    WriteLogLine(u"new");
    EXPECT_EQ(ToOsPath(SessionLogPath()), path);
    StartSessionLog(start);
    WriteLogLine(u"newer");
    EXPECT_EQ(ToOsPath(SessionLogPath()), path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string clock = RunPython("import time; t = time.ctime(" + std::to_string(start) + "); print(t[:19], t[20:])");
    // "The time is Sun Sep  9 03:46:40.123 2001": the milliseconds are the
    // clock's when the session starts.
    const std::string stamp = "The time is " + clock.substr(0, 19) + ".";
    const std::string year = " " + clock.substr(20, clock.size() - 21) + "\r\n";
    const std::string text = ReadBytes(path);
    ASSERT_TRUE(text.starts_with("old\r\n" + stamp)) << text;
    const size_t second = text.find(stamp, 6);
    ASSERT_NE(second, std::string::npos) << text;
    const size_t firstEnd = text.find(year, 5);
    EXPECT_EQ(text.substr(firstEnd, year.size() + 5), year + "new\r\n") << text;
    EXPECT_LT(firstEnd, second);
    EXPECT_TRUE(text.ends_with(year + "newer\r\n")) << text;
    EXPECT_EQ(text.find("The time is", second + 1), std::string::npos) << text;
}

// A log started in a host folder of the test's own, of a start time no
// other test uses; the process's log goes back to the process's host folder
// afterwards.
class LogInScratch : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartSessionLog(Start);
        WriteLogLine(u"first");
        path = ToOsPath(SessionLogPath());
        ASSERT_TRUE(path.starts_with(scratch.Os("host") + "/VConvert Logs/")) << path;
    }
    void TearDown() override
    {
        host.reset();
        StartSessionLog(std::time(nullptr));
    }

    // A call into the library that writes its own lines.
    static void CallTheLibrary()
    {
        SamplerObject request{};
        request.Translate = 1;
        EXPECT_EQ(GetSamplerObject(nullptr, &request, nullptr, nullptr, nullptr, nullptr, nullptr), ResultFailed);
    }

    // The line that opens the session's lines, to the second.
    static std::string Stamp()
    {
        return "The time is " +
               RunPython("import time; print(time.ctime(" + std::to_string(Start) + ")[:19], end='')");
    }

    // A call into the library once the log's folder went: its lines go to
    // the log of the same path, opened anew with the session's start; the
    // log's text is returned.
    std::string CallTheLibraryIntoTheLogOpenedAgain() const
    {
        CallTheLibrary();
        EXPECT_EQ(ToOsPath(SessionLogPath()), path);
        const std::string text = ReadBytes(path);
        EXPECT_TRUE(text.starts_with(Stamp())) << text;
        EXPECT_TRUE(text.ends_with("Incoming Path is NULL...\r\nOut of main() function...\r\n")) << text;
        return text;
    }

    static constexpr std::time_t Start = 1000003600;
    ScratchFolder scratch;
    std::unique_ptr<ConverterHostFolder> host = std::make_unique<ConverterHostFolder>(scratch.Os("host"));
    std::string path;
};

// Lines go to the file the log's path names, as though it were opened for
// every line: one removed is made again by the next lines, which the removed
// file would otherwise swallow.
TEST_F(LogInScratch, ALogFileRemovedIsMadeAgainByTheNextLines)
{
    ASSERT_TRUE(std::filesystem::remove(path));
    WriteLogLine(u"second");
    FlushSessionLog();
    EXPECT_EQ(ReadBytes(path), "second\r\n");
}

// The log's folder removed while the process runs: the lines of that call
// are lost, nothing is made in its place until the next call into the
// library, which goes on with the log of the same name in the host folder,
// opened with the session's start.
TEST_F(LogInScratch, ALogWhoseFolderWentGoesOnAtTheNextCall)
{
    WriteLogLine(u"written");
    FlushSessionLog();
    std::filesystem::remove_all(scratch.Os("host/VConvert Logs"));
    WriteLogLine(u"lost");
    FlushSessionLog();
    EXPECT_FALSE(std::filesystem::exists(scratch.Os("host/VConvert Logs")));
    const std::string text = CallTheLibraryIntoTheLogOpenedAgain();
    EXPECT_EQ(text.find("written"), std::string::npos) << text;
    EXPECT_EQ(text.find("lost"), std::string::npos) << text;
}

// The host program's folder removed while the process runs (the program
// uninstalled, or its folder moved where the system no longer names it):
// the log does not make that folder again, its lines are lost, as those of
// a file that cannot be opened; once the folder is there again the log
// goes on in it, opened with the session's start.
TEST_F(LogInScratch, ALogWhoseHostFolderWentMakesItNotAgain)
{
    WriteLogLine(u"written");
    FlushSessionLog();
    std::filesystem::rename(scratch.Os("host"), scratch.Os("moved"));
    for (int call = 0; call < 2; ++call) {
        WriteLogLine(u"lost");
        CallTheLibrary();
        FlushSessionLog();
        EXPECT_FALSE(std::filesystem::exists(scratch.Os("host")));
    }
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string kept = ReadBytes(scratch.Os("moved/VConvert Logs/") + name);
    EXPECT_TRUE(kept.ends_with("written\r\n")) << kept;
    ASSERT_TRUE(std::filesystem::create_directory(scratch.Os("host")));
    const std::string text = CallTheLibraryIntoTheLogOpenedAgain();
    EXPECT_EQ(text.find("lost"), std::string::npos) << text;
}

// The host program's folder renamed while the process runs: the system
// names the host's folder by its new name, and the log goes on in the file
// it had, now in that folder, without opening the session a second time.
TEST_F(LogInScratch, ALogWhoseHostFolderWasRenamedGoesOnInItsOwnFile)
{
    WriteLogLine(u"written");
    FlushSessionLog();
    std::filesystem::rename(scratch.Os("host"), scratch.Os("renamed"));
    const ConverterHostFolder renamed(scratch.Os("renamed"));
    CallTheLibrary();
    const std::string moved = scratch.Os("renamed/VConvert Logs/") + std::filesystem::path(path).filename().string();
    EXPECT_EQ(ToOsPath(SessionLogPath()), moved);
    EXPECT_FALSE(std::filesystem::exists(scratch.Os("host")));
    const std::string text = ReadBytes(moved);
    EXPECT_TRUE(text.starts_with("The time is")) << text;
    EXPECT_EQ(text.find("The time is", 1), std::string::npos) << text;
    EXPECT_NE(text.find("first\r\nwritten\r\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("Incoming Path is NULL...\r\nOut of main() function...\r\n")) << text;
}

class ScriptedDialogs : public ConverterDialogs {
public:
    bool AskYesNo(void*, std::u16string_view text, std::u16string_view caption) override
    {
        asked.push_back(N(caption) + ": " + N(text));
        return answer;
    }
    std::u16string ChooseFolder(void*, std::u16string_view title) override
    {
        asked.push_back(N(title));
        return folder;
    }

    bool answer = false;
    std::u16string folder;
    std::vector<std::string> asked;
};

class Prompts : public ::testing::Test {
protected:
    void SetUp() override { SetConverterDialogs(&dialogs); }
    void TearDown() override { SetConverterDialogs(nullptr); }

    ScriptedDialogs dialogs;
};

TEST_F(Prompts, CancelIsConfirmedOnlyWhenRequested)
{
    uint8_t flag = 0;
    EXPECT_FALSE(AskCancelOperation(flag, nullptr));
    EXPECT_TRUE(dialogs.asked.empty());
    flag = 1;
    dialogs.answer = true;
    EXPECT_TRUE(AskCancelOperation(flag, nullptr));
    EXPECT_EQ(flag, 0);
    flag = 1;
    dialogs.answer = false;
    EXPECT_FALSE(AskCancelOperation(flag, nullptr));
    EXPECT_EQ(dialogs.asked,
              std::vector<std::string>(2, "Vantrel Conversion Cancel: Do you want to cancel this operation?"));
}

TEST_F(Prompts, FolderChoice)
{
    dialogs.folder = u"C:\\out";
    EXPECT_EQ(ChooseFolder(nullptr, u""), u"C:\\out");
    EXPECT_EQ(ChooseFolder(nullptr, u"Pick one"), u"C:\\out");
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"Choose a folder...", "Pick one"}));
}

TEST(DefaultPrompts, WithoutAGuiTheDefaultAnswerIsGivenAndTheTextPrinted)
{
    uint8_t flag = 1;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(AskCancelOperation(flag, nullptr));
    EXPECT_EQ(ChooseFolder(nullptr, u""), u"");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Do you want to cancel this operation?"), std::string::npos);
    EXPECT_NE(printed.find("Choose a folder..."), std::string::npos);
}

struct Caller {
    int calls = 0;
    int requestOn = -1; // the entry whose cancel the caller asks for, once
    std::vector<uint8_t> requestsSeen;
};

int Observe(ProgressEntry* entries, int32_t count, int32_t flag, void* context)
{
    auto& caller = *static_cast<Caller*>(context);
    ++caller.calls;
    EXPECT_EQ(flag, 0);
    for (int32_t i = 0; i < count; ++i)
        caller.requestsSeen.push_back(entries[i].cancelRequested);
    if (caller.requestOn >= 0) {
        entries[caller.requestOn].cancelRequested = 1;
        caller.requestOn = -1;
    }
    return 0;
}

int RequestCancelOnEveryEntry(ProgressEntry* entries, int32_t count, int32_t, void*)
{
    for (int32_t i = 0; i < count; ++i)
        entries[i].cancelRequested = entries[i].cancelPossible;
    return 0;
}

TEST(Progress, OfSeveralRequestsTheFirstIsTakenAndTheOthersStay)
{
    ProgressEntry entries[3] = {{0, nullptr, 0, 0}, {0, nullptr, 1, 0}, {0, nullptr, 1, 0}};
    ProgressSink sink{3, entries, RequestCancelOnEveryEntry, nullptr, 0};
    EXPECT_TRUE(ReportProgress(sink, 0.5, u"", -1));
    EXPECT_EQ(entries[1].cancelRequested, 0) << "the first request is taken";
    EXPECT_EQ(entries[2].cancelRequested, 1) << "a later one stays until the next report clears it";
}

TEST(Progress, ReportsUpdateOneEntryAndPassOnACancelOnce)
{
    char16_t first[8] = {}, second[8] = {};
    ProgressEntry entries[2] = {{0, first, 1, 1}, {0, second, 0, 1}};
    Caller caller;
    ProgressSink sink{2, entries, Observe, &caller, 8};

    EXPECT_FALSE(ReportProgress(sink, 50, u"half", 0));
    EXPECT_FLOAT_EQ(entries[0].progress, 0.5f);
    EXPECT_EQ(std::u16string(first), u"half");
    EXPECT_EQ(caller.requestsSeen, (std::vector<uint8_t>{0, 1})) << "cleared only where cancelling is possible";

    EXPECT_FALSE(ReportProgress(sink, 0.25, u"a message longer than the buffer", -1));
    EXPECT_FLOAT_EQ(entries[1].progress, 0.25f);
    EXPECT_EQ(std::u16string(second), u"a messa") << "cut to the caller's buffer";

    EXPECT_FALSE(ReportProgress(sink, 0.3, u"", 0));
    EXPECT_EQ(std::u16string(first), u"half") << "an empty message keeps the text";

    caller.requestOn = 0;
    EXPECT_TRUE(ReportProgress(sink, 0.6, u"", 0));
    EXPECT_EQ(entries[0].cancelRequested, 0);
    EXPECT_FALSE(ReportProgress(sink, 0.7, u"", 0)) << "a request is reported once";
    EXPECT_EQ(caller.calls, 5);

    caller.requestOn = 1;
    EXPECT_FALSE(ReportProgress(sink, 0.8, u"", 0)) << "no cancel where it is not possible";
}

} // namespace
