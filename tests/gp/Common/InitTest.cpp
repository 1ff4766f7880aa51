/*
 * Exercises message boxes, fatal errors, the version check, starting and leaving the library,
 * machine identification and the timer. A scripted presenter stands in for the window layer and
 * keeps what it was shown in static fields, which the tests read after each call. Calls that end
 * the process run as death tests, in a child whose exit code and stderr are checked. Some tests
 * count on the library being initialised when they start, so the one that leaves it also starts it
 * again.
 */
#include "gp/src/Common/FatalError.h"
#include "gp/src/Paths/FileTypes.h"
#include "gp/src/Settings/Init_GP.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Common/PerformanceTimer.h"
#include "gp/src/Common/SystemInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <cstring>
#include <string>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace InitTestScope {

using namespace OV::GP;

// A scripted user: records what the box showed and answers as told.
struct ScriptedUser {
    // Static because the presenter is a plain function without an object. The values outlast a
    // test, so a test that uses the script sets answer first.
    static inline std::string caption, text;
    static inline std::vector<int> buttons;
    static inline int defaultButton = -1;
    static inline int answer = 0; // -1: press the default button

    static int Present(const char* boxCaption, const char* boxText, const int* shown, int count, int preset, int)
    {
        caption = boxCaption;
        text = boxText;
        buttons.assign(shown, shown + count);
        defaultButton = preset;
        // preset is an index into the shown buttons, whereas the result is an answer code.
        return answer < 0 ? shown[preset] : answer;
    }
};

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { SetMessagePresenter(&ScriptedUser::Present); }
    // Null puts back the default presenter and caption, so neither reaches the next test.
    void TearDown() override
    {
        SetMessagePresenter(nullptr);
        SetMessageCaption(nullptr);
    }
};

TEST_F(MessageBoxTest, ButtonSetsAndDefaults)
{
    // defaultAnswer is an answer code and defaultButton the index it must lead to. With set 3,
    // code 3 selects No at index 1 and code 1 selects Cancel at index 2. Code 7 matches no button
    // and falls back to index 0, and the unknown set 9 shows OK alone.
    struct Case {
        int buttonSet, defaultAnswer;
        std::vector<int> buttons;
        int defaultButton;
    } cases[] = {
        {0, 7, {AnswerOk}, 0},
        {9, 1, {AnswerOk}, 0},
        {1, 1, {AnswerOk, AnswerCancel}, 1},
        {1, 7, {AnswerOk, AnswerCancel}, 0},
        {2, 3, {AnswerYes, AnswerNo}, 1},
        {2, 2, {AnswerYes, AnswerNo}, 0},
        {3, 3, {AnswerYes, AnswerNo, AnswerCancel}, 1},
        {3, 1, {AnswerYes, AnswerNo, AnswerCancel}, 2},
        {4, 1, {AnswerRetry, AnswerCancel}, 1},
        {5, 5, {AnswerAbort, AnswerRetry, AnswerIgnore}, 1},
        {5, 6, {AnswerAbort, AnswerRetry, AnswerIgnore}, 2},
        {5, 0, {AnswerAbort, AnswerRetry, AnswerIgnore}, 0},
    };
    // Pressing the default button ties the returned code to the index checked beside it.
    ScriptedUser::answer = -1;
    for (const Case& c : cases) {
        int answer = ShowMessageBox("question", c.buttonSet, c.defaultAnswer);
        EXPECT_EQ(ScriptedUser::buttons, c.buttons) << "set " << c.buttonSet;
        EXPECT_EQ(ScriptedUser::defaultButton, c.defaultButton) << "set " << c.buttonSet;
        EXPECT_EQ(answer, c.buttons[c.defaultButton]);
    }
}

TEST_F(MessageBoxTest, AnswersTheUsersChoiceAndZeroForAnythingElse)
{
    ScriptedUser::answer = AnswerNo;
    EXPECT_EQ(ShowMessageBox("save?", ButtonsYesNoCancel, AnswerCancel), AnswerNo);
    ScriptedUser::answer = AnswerIgnore; // not a button of this set
    // AnswerOk doubles as the result for an answer outside the set, so callers can get it from a
    // box that has no OK button.
    EXPECT_EQ(ShowMessageBox("save?", ButtonsYesNo, AnswerNo), AnswerOk);
    ScriptedUser::answer = 42;
    EXPECT_EQ(ShowMessageBox("retry?", ButtonsRetryCancel, AnswerCancel), AnswerOk);
}

TEST_F(MessageBoxTest, CaptionIsCutAt255AndNullRestoresTheDefault)
{
    ScriptedUser::answer = 0;
    EXPECT_STREQ(GetMessageCaption(), "Orvale");
    std::string longCaption(300, 'c');
    EXPECT_EQ(SetMessageCaption(longCaption.c_str()), 1);
    ShowMessageBox("x", 0, 7);
    EXPECT_EQ(ScriptedUser::caption, longCaption.substr(0, 255));
    // An empty library caption is kept as it is; only null brings back the default.
    SetMessageCaption("");
    ShowMessageBox("x", 0, 7);
    EXPECT_EQ(ScriptedUser::caption, "");
    SetMessageCaption(nullptr);
    ShowMessageBox("x", 0, 7);
    EXPECT_EQ(ScriptedUser::caption, "Orvale");
}

TEST_F(MessageBoxTest, ABoxsOwnCaptionStandsForTheLibrarysUnlessEmpty)
{
    ScriptedUser::answer = 0;
    struct Case {
        const char* own;
        const char* shown;
    };
    // Here empty and null mean the same, unlike for the library's own caption in the test above.
    for (const Case& c : {Case{"Options", "Options"}, Case{"", "Orvale"}, Case{nullptr, "Orvale"}}) {
        ShowMessageBox("x", 0, 7, IconNone, c.own);
        EXPECT_EQ(ScriptedUser::caption, c.shown) << (c.own != nullptr ? c.own : "null");
    }
    EXPECT_STREQ(GetMessageCaption(), "Orvale") << "the library's caption stays";
}

TEST_F(MessageBoxTest, OutOfMemoryReportsGoOn)
{
    ScriptedUser::answer = 0;
    ReportOutOfMemory("image buffer");
    EXPECT_EQ(ScriptedUser::text, "Out of memory:\nimage buffer\n");
    ReportOutOfMemory(nullptr);
    EXPECT_EQ(ScriptedUser::text, "Out of memory!");
    ReportOutOfMemory(std::string(5000, 'm').c_str());
    // 2047 characters and the terminating zero fill 2048 bytes.
    EXPECT_EQ(ScriptedUser::text.size(), 2047u) << "cut to its buffer";
}

using FatalErrorDeathTest = MessageBoxTest;

// GoogleTest runs suites whose names end in DeathTest before the others, which keeps the forking
// ahead of tests that may start threads.
TEST_F(FatalErrorDeathTest, ReportsAndEndsWithExitCodeOne)
{
    // Without a window layer the box's text goes to stderr.
    SetMessagePresenter(nullptr);
    EXPECT_EXIT(FatalError("engine/Engine.cpp", 10, nullptr), ::testing::ExitedWithCode(1),
                "\\[Orvale\\] Error engine/Engine.cpp:10\n");
    EXPECT_EXIT(FatalError("x.cpp", 7, "broken header"), ::testing::ExitedWithCode(1),
                "Error x.cpp:7\n\nbroken header");
    // The line number is matched by a pattern, so that edits above do not break the test.
    EXPECT_EXIT(OV_GP_ASSERT(1 + 1 == 3, "arithmetic"), ::testing::ExitedWithCode(1),
                "Error tests/gp/Common/InitTest.cpp:[0-9]+\n\narithmetic");
}

int CountingPresenter(const char*, const char* text, const int* buttons, int, int preset, int)
{
    // Atomic because two threads could get here at once, which is the very case the test looks
    // for.
    static std::atomic<int> shown{0};
    std::fprintf(stderr, "box %d: %s\n", ++shown, text);
    // Keeps the first box open long enough for the other thread's report to arrive meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return buttons[preset];
}

TEST_F(FatalErrorDeathTest, OnlyTheFirstOfTwoConcurrentReportsIsShown)
{
    auto twoReports = [] {
        SetMessagePresenter(&CountingPresenter);
        std::thread other([] { FatalError("a.cpp", 1, "first"); });
        FatalError("b.cpp", 2, "second");
    };
    // Either thread may win the race, so the test asks only for one box and not for whose text it
    // shows.
    EXPECT_EXIT(twoReports(), ::testing::ExitedWithCode(1),
                ::testing::AllOf(::testing::HasSubstr("box 1: Error"), ::testing::Not(::testing::HasSubstr("box 2"))));
}

TEST(InitDeathTest, VersionAndBuildAreChecked)
{
    // The matching pair must simply return. Each failing row then changes one thing: the low half
    // of the build, its high half, or the version.
    CheckVersion(0x01040003, 0x00060031);
    struct Case {
        uint32_t version, build;
    } failing[] = {{0x01040003, 0x00060030}, {0x01040003, 0x00070031}, {0x01040004, 0x00060031}};
    for (const Case& c : failing)
        EXPECT_EXIT(CheckVersion(c.version, c.build), ::testing::ExitedWithCode(1),
                    "Error gp\\\\src\\\\Common/Init_GP:");
}

TEST(InitDeathTest, SecondInitWithoutExitIsFatal)
{
    // Relies on the library having been initialised before the tests run; the second Init happens
    // in the child only.
    ASSERT_TRUE(IsInitialised());
    EXPECT_EXIT(Init(LibraryVersion, LibraryBuild), ::testing::ExitedWithCode(1), "Init_GP");
}

TEST(Init, MainThreadIsCreatedOnce)
{
    CurrentThread* first = MainThread();
    ASSERT_NE(first, nullptr);
    // A repeated call answers 0 and must leave the existing thread object in place.
    EXPECT_EQ(InitMainThread(), 0);
    EXPECT_EQ(MainThread(), first);
    EXPECT_NE(first->handle.Native(), nullptr);
    EXPECT_EQ(first->priority.value, PriorityNormal);
    EXPECT_FALSE(first->autoDelete);
}

TEST(Init, ExitAndInitAgainRestartTheLibrary)
{
    EXPECT_NE(FindTypeByExtension("wav"), nullptr) << "the file-type table is set up";
    EXPECT_EQ(Exit(), 1);
    EXPECT_FALSE(IsInitialised());
    EXPECT_EQ(MainThread(), nullptr);
    EXPECT_EQ(FindTypeByExtension("wav"), nullptr) << "and freed";
    // Other tests need the library running, so it has to be started again here whatever order they
    // run in.
    ASSERT_EQ(Init(LibraryVersion, LibraryBuild), 1);
    EXPECT_TRUE(IsInitialised());
    EXPECT_NE(MainThread(), nullptr);
    EXPECT_NE(FindTypeByExtension("wav"), nullptr);
}

TEST(Init, NewHandlerGivesUpTheScratchBufferOnce)
{
    std::new_handler handler = std::get_new_handler();
    ASSERT_NE(handler, nullptr);
    // Gives the handler exactly one reserve. A new-handler that returns makes operator new try
    // again, so once the reserve is spent it must throw, or the allocation would loop forever.
    SetScratchBuffer(4);
    EXPECT_NO_THROW(handler()) << "the reserve is freed and the allocation retried";
    EXPECT_THROW(handler(), std::bad_alloc) << "without a reserve the allocation fails";
}

TEST(SystemInfo, ProcessorIdentification)
{
    // The first row has no extended leaves and no brand, so the vendor serves as the name. The
    // second reaches leaf 0x80000004, gets its brand without the leading spaces, and ignores bit
    // 31, which counts as a feature only in the AMD row.
    struct Case {
        const char* vendor;
        uint32_t maximumLeaf, leaf1Ecx, leaf1Edx, maximumExtendedLeaf, extendedEdx;
        const char* brand;
        uint32_t features, extended;
        const char* name;
    } cases[] = {
        {"GenuineIntel", 1, 1, (1u << 23) | (1u << 25) | (1u << 26) | (1u << 28), 0x80000000, 0, "",
         FeatureMmx | FeatureSse | FeatureSse2 | FeatureSse3, ExtendedHyperThreading, "GenuineIntel"},
        {"GenuineIntel", 1, 0, 0, 0x80000004, (1u << 31) | (1u << 29) | (1u << 20), "   Some CPU", 0,
         ExtendedLongMode | ExtendedNoExecute, "Some CPU"},
        {"AuthenticAMD", 1, 0, 0, 0x80000001, 1u << 31, "", Feature3DNow, 0, "AuthenticAMD"},
        {"", 0, 0, 0, 0, 0, "", 0, 0, "<Unkown>"},
    };
    for (const Case& c : cases) {
        ProcessorIdentity id;
        // strncpy pads shorter text with zeros; "GenuineIntel" takes all 12 characters, so the
        // call writes no terminator for it.
        std::strncpy(id.vendor, c.vendor, 12);
        id.maximumLeaf = c.maximumLeaf;
        id.leaf1Ecx = c.leaf1Ecx;
        id.leaf1Edx = c.leaf1Edx;
        id.maximumExtendedLeaf = c.maximumExtendedLeaf;
        id.extendedEdx = c.extendedEdx;
        std::strncpy(id.brand, c.brand, 48);
        // Starting from 99 shows that the outputs are written even where 0 is expected.
        uint32_t features = 99, extended = 99;
        std::string name;
        IdentifyProcessor(id, features, extended, name);
        EXPECT_EQ(features, c.features) << c.name;
        EXPECT_EQ(extended, c.extended) << c.name;
        EXPECT_EQ(name, c.name);
    }
}

TEST(SystemInfo, ThisMachineIsReadAtStartUp)
{
    EXPECT_TRUE(SystemInfo.featureFlags & FeatureSse) << "always present on x86-64";
    EXPECT_TRUE(SystemInfo.featureFlags & FeatureSse2);
    EXPECT_GE(SystemInfo.processorCount, 1);
    EXPECT_FALSE(SystemInfo.processorName.empty());
    EXPECT_GE(SystemInfo.osCode, 5) << "answers as the NT family";
}

TEST(SystemInfo, LanguageAndOsCodes)
{
    // Two letters decide, but only when the language part ends after them: "de" and "fr_FR" match,
    // "enx" does not. Null and unlisted locales give 5.
    struct {
        const char* locale;
        int code;
    } languages[] = {{"en_US.UTF-8", 0}, {"fr_FR", 1}, {"de", 2},   {"ja_JP.eucJP", 3},
                     {"es_ES@euro", 4},  {"C", 5},     {nullptr, 5}, {"enx", 5}};
    for (const auto& l : languages)
        EXPECT_EQ(LanguageCodeOfLocale(l.locale), l.code) << (l.locale ? l.locale : "null");
    EXPECT_EQ(NtFamilyOsCode(4, 0), 5);
    EXPECT_EQ(NtFamilyOsCode(5, 0), 6);
    EXPECT_EQ(NtFamilyOsCode(6, 1), 7);
}

TEST(PerformanceTimer, ElapsedTicksIsModularOnTheLowWords)
{
    // The low words are 0xFFFFFFF0 and 0x10, and their difference modulo 2^32 is 0x20, so a wrap
    // between start and stop does no harm.
    EXPECT_EQ(ElapsedTicks(0x1FFFFFFF0ll, 0x200000010ll), 0x20u);
    EXPECT_EQ(ElapsedTicks(5, 5), 0u);
    EXPECT_EQ(GetCounterFrequency(), 10'000'000u);
    PerformanceTimer timer;
    timer.Start();
    timer.Stop();
    // Equality is allowed because at 10 million ticks a second both calls can fall within the same
    // 100 ns.
    EXPECT_GE(timer.stop, timer.start);
    timer.Reset();
    EXPECT_EQ(timer.start, 0);
    EXPECT_EQ(timer.stop, 0);
}

} // namespace InitTestScope
} // namespace
