// GigaStudio files converted in the current dialect by the built converter
// library load into the engine without a message, every zone with its
// extracted sample.
#include "tests/converter_module/ConvertedBank.h"

#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/core/Sample.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gigaMessages;

int RecordGigaMessage(const char*, const char* text, const int* buttons, int, int defaultButton, int)
{
    gigaMessages.push_back(text);
    return buttons[defaultButton];
}

class ConvertedGiga : public ::testing::TestWithParam<int> {};

TEST_P(ConvertedGiga, EveryInstrumentLoadsWithItsZones)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    const std::string gig = root + "/Map.gig";
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' " + std::to_string(GetParam()) + " mapping");
    const std::vector<std::string> patches = ConvertSourceItem(root, gig, 202, "Map.gig");
    ASSERT_EQ(patches.size(), 2u);
    OV::GP::SetMessagePresenter(&RecordGigaMessage);
    gigaMessages.clear();
    for (const std::string& patch : patches) {
        SCOPED_TRACE(patch);
        ConvertedPlayer player(44100);
        EXPECT_EQ(player.Load(0, patch), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        EXPECT_GT(instrument->GetZoneCount(), 1);
        // Every sample of the file is 400 frames long.
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
            const Zone& zone = *instrument->GetZone(z);
            ASSERT_NE(zone.sample, nullptr);
            EXPECT_EQ(zone.sample->frameCount, 400);
        }
    }
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_TRUE(gigaMessages.empty()) << gigaMessages.front();
}

INSTANTIATE_TEST_SUITE_P(Versions, ConvertedGiga, ::testing::Values(2, 3));

} // namespace
