/*
 * Checks that the AB layer and the DSP library start and stop together, and that a refused start
 * ends the process. The first test runs in the test process itself; the death tests start the
 * layer in child processes.
 */
#include "ab/src/Init_AB.h"
#include "dsp/src/Init_DSP.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Each case starts from a stopped layer, as a module's start-up does.
void StartAbFromStopped(uint32_t version, uint32_t build)
{
    // Init_AB ends the process when the layer is already started, so the stop must come first.
    Exit_AB();
    Init_AB(version, build);
}

} // namespace

TEST(InitAb, StartsTheFilterLibraryWithItAndStopsItAgain)
{
    // Remembered so that the last step can hand later tests the layer in the state this one found.
    const bool wasStarted = IsAbInitialised();
    Exit_AB();
    EXPECT_FALSE(IsDspInitialised());
    EXPECT_TRUE(Init_AB(OV::AB::LibraryVersion, OV::AB::LibraryBuild));
    EXPECT_TRUE(IsAbInitialised());
    EXPECT_TRUE(IsDspInitialised());
    Exit_AB();
    EXPECT_FALSE(IsAbInitialised());
    EXPECT_FALSE(IsDspInitialised());
    if (wasStarted)
        Init_AB(OV::AB::LibraryVersion, OV::AB::LibraryBuild);
}

TEST(InitAbDeathTest, RefusesOtherWordsAndASecondStart)
{
    struct Case {
        const char* what;
        uint32_t version, build;
    };
    const Case refused[] = {
        {"another version", 0x01030004, 0x00060031},
        {"another build", 0x01030003, 0x00060030},
        {"a build of the fifth series", 0x01030003, 0x00050031},
        {"a build of the seventh series", 0x01030003, 0x00070031},
    };
    for (const Case& c : refused)
        EXPECT_EXIT(StartAbFromStopped(c.version, c.build), ::testing::ExitedWithCode(1), "Error ab\\\\src\\\\Init_AB:")
            << c.what;
    auto startTwice = [] {
        // This start must succeed, so that the exit comes from the second.
        StartAbFromStopped(OV::AB::LibraryVersion, OV::AB::LibraryBuild);
        Init_AB(OV::AB::LibraryVersion, OV::AB::LibraryBuild);
    };
    EXPECT_EXIT(startTwice(), ::testing::ExitedWithCode(1), "Error ab\\\\src\\\\Init_AB:");
}
