// Start-up and shut-down of the widget library: both may run again and
// again, a shut-down gives back only the use of the node pool its start-up
// took, and the caller's version words and a second start-up are fatal.
#include "gp/src/Screen/RectNodePool.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <gtest/gtest.h>

namespace {
namespace InitTestScope {

using OV::VGX::LibraryBuild;
using OV::VGX::LibraryVersion;

int made = 0;

// The uses of the node pool that others hold now.
int UsesHeldElsewhere()
{
    OV::GP::InitRegions();
    return OV::GP::ExitRegions();
}

TEST(WidgetLibraryStartup, StartsAndStopsTwiceAndGivesBackOnlyItsOwnUseOfTheNodePool)
{
    Shutdown_VGX();
    int held = UsesHeldElsewhere();
    OV::GP::InitRegions();
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(Init_VGX(LibraryVersion, LibraryBuild)) << round;
        EXPECT_TRUE(OV::VGX::IsInitialised());
        OV::VGX::RegisterControlType("Dial", []() -> OV::VGX::Control* {
            ++made;
            return nullptr;
        });
        Shutdown_VGX();
        EXPECT_FALSE(OV::VGX::IsInitialised());
        EXPECT_EQ(OV::VGX::CreateControlByTypeName("Dial"), nullptr);
        EXPECT_EQ(made, 0) << "the registries are emptied";
        // Twice, or without a start-up: the use taken here stays.
        Shutdown_VGX();
        EXPECT_EQ(UsesHeldElsewhere(), held + 1) << round;
    }
    EXPECT_EQ(OV::GP::ExitRegions(), held);
}

TEST(WidgetLibraryStartupDeathTest, OtherVersionWordsAndASecondStartAreFatalAtTheirLines)
{
    struct Case {
        const char* what;
        uint32_t version, build;
        const char* report;
    };
    const Case cases[] = {
        {"another version", 0x03030001, 0x00060031, "Error Init_VGX:114"},
        {"another build", 0x03030000, 0x00060032, "Error Init_VGX:117"},
        {"a build of the fifth series", 0x03030000, 0x00050031, "Error Init_VGX:120"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(Init_VGX(c.version, c.build), ::testing::ExitedWithCode(1), c.report) << c.what;
    EXPECT_EXIT(
        {
            Init_VGX(LibraryVersion, LibraryBuild);
            Init_VGX(LibraryVersion, LibraryBuild);
        },
        ::testing::ExitedWithCode(1), "Error Init_VGX:57");
}

} // namespace InitTestScope
} // namespace
