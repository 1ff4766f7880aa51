/*
 * Checks that the window layer starts as a whole or not at all, judged by its registered classes,
 * default font and drawing caches. It goes through repeated starts and stops, a failure injected
 * at one start-up step after another, and version or build words that end the process. The
 * injected failure and the started layer outlast a single call, so the fixture demands a stopped
 * layer before each test and clears both afterwards.
 */
#include "uia/src/graphics/DrawingSet.h"
#include "uia/src/Init_UIA.h"
#include "uia/src/windows/NativeWindowPeer.h"
#include "uia/src/windows/WindowClasses.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
namespace WindowLayerStartupTestScope {

using namespace OV::UIA;

bool ClassesRegistered() { return !GetWindowClassName(WindowClassKind::Normal).empty(); }

// The tests leave the layer stopped, as they found it.
class WindowLayerStartup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(ClassesRegistered()); }
    void TearDown() override
    {
        // Runs also after a failed assertion, which may leave a failure set or the layer started.
        SetFailingStartupStep(std::nullopt);
        WindowLayerShutdown();
    }
};

TEST_F(WindowLayerStartup, StartsStopsAndStopsTwiceHarmlessly)
{
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(InitWindowLayer(LibraryVersion, LibraryBuild)) << round;
        EXPECT_TRUE(ClassesRegistered()) << round;
        EXPECT_TRUE(HasDefaultFont()) << round;
        EXPECT_TRUE(HasDrawingCaches()) << round;
        WindowLayerShutdown();
        EXPECT_FALSE(ClassesRegistered()) << round;
        EXPECT_FALSE(HasDefaultFont()) << round;
        EXPECT_FALSE(HasDrawingCaches()) << round;
        WindowLayerShutdown();
        EXPECT_FALSE(ClassesRegistered()) << round;
    }
}

TEST_F(WindowLayerStartup, AFailingStepUndoesTheStartUpAndTheLayerCanStartAgain)
{
    for (StartupStep step : {StartupStep::KeyCodeTables, StartupStep::DefaultFont, StartupStep::DrawingCaches,
                             StartupStep::WindowClasses, StartupStep::DragAndDrop}) {
        SetFailingStartupStep(step);
        EXPECT_FALSE(InitWindowLayer(LibraryVersion, LibraryBuild));
        EXPECT_FALSE(ClassesRegistered());
        // The font and the caches made before the failing step are gone.
        EXPECT_FALSE(HasDefaultFont());
        EXPECT_FALSE(HasDrawingCaches());
        // The shut-down has already run; running it again does nothing.
        WindowLayerShutdown();
        WindowLayerShutdown();
        EXPECT_FALSE(ClassesRegistered());
        // Cleared before the next start, which has to go through to show that the failed one left
        // nothing in its way.
        SetFailingStartupStep(std::nullopt);
        EXPECT_TRUE(InitWindowLayer(LibraryVersion, LibraryBuild));
        EXPECT_TRUE(ClassesRegistered());
        WindowLayerShutdown();
    }
}

TEST(WindowLayerStartupDeathTest, OtherVersionWordsAreFatalAtTheirOwnLine)
{
    struct Case {
        const char* what;
        uint32_t version, build;
        const char* report;
    };
    // Each row departs in one word from 0x02030001 and 0x00060031. Another version word reports
    // 205; a build differing in its low half, as 0x00060030, reports 208, and one differing in its
    // high half, as 0x00050031, reports 211.
    const Case cases[] = {
        {"another version", 0x02030002, 0x00060031, "Error Init_UIA:205"},
        {"an older version", 0x02020001, 0x00060031, "Error Init_UIA:205"},
        {"another build", 0x02030001, 0x00060030, "Error Init_UIA:208"},
        {"a build of the fifth series", 0x02030001, 0x00050031, "Error Init_UIA:211"},
        {"a build of the seventh series", 0x02030001, 0x00070031, "Error Init_UIA:211"},
    };
    for (const Case& c : cases) {
        // The call runs in a child process, so its exit with code 1 leaves the test program and
        // its stopped layer as they were.
        EXPECT_EXIT(InitWindowLayer(c.version, c.build), ::testing::ExitedWithCode(1), c.report) << c.what;
        EXPECT_EXIT(Init_UIA(c.version, c.build), ::testing::ExitedWithCode(1), c.report) << c.what;
    }
}

} // namespace WindowLayerStartupTestScope
} // namespace
