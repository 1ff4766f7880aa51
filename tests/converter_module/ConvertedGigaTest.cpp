// GigaStudio files converted in the current dialect by the built converter
// library load into the engine without a message, every zone with its
// extracted sample, and a pitch LFO swings by its cents.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"

#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/core/Sample.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

namespace {

// The writer's vibrato shape: each instrument's own pitch LFO depth and the
// modulation wheel's, in cents.
struct GigaVibrato {
    const char* name;
    double own, wheel;
};

// A pitch LFO swings a 440 Hz sine by its cents either way: its own depth,
// with the modulation wheel's added on top in a straight line from none at
// the wheel's bottom.
TEST(ConvertedGigaVibrato, PitchLfoSwingsByItsCents)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    const std::string gig = root + "/Vibrato.gig";
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 vibrato");
    const std::vector<std::string> patches = ConvertSourceItem(root, gig, 202, "Vibrato.gig");
    ASSERT_EQ(patches.size(), 3u);
    const GigaVibrato vibratos[] = {{"Own", 100.0, 0.0}, {"Wheel", 0.0, 50.0}, {"Both", 30.0, 50.0}};
    for (const GigaVibrato& v : vibratos) {
        const auto patch = std::find_if(patches.begin(), patches.end(), [&](const std::string& p) {
            return p.find(std::string("/") + v.name + ".") != std::string::npos;
        });
        ASSERT_NE(patch, patches.end()) << v.name;
        for (const int wheel : {0, 64, 127}) {
            SCOPED_TRACE(std::string(v.name) + ", wheel " + std::to_string(wheel));
            ConvertedPlayer player(SineRate);
            ASSERT_EQ(player.Load(0, *patch), PatchLoaded);
            const std::vector<float> out =
                player.Play({{0, 0xB0, 1, uint8_t(wheel)}, {0, 0x90, 69, 127}, {SineRate, 0x80, 69, 0}}, SineRate);
            double lowest = 1e9, highest = -1e9;
            for (int64_t at = SineRate / 5; at + 300 < SineRate * 9 / 10; at += 100) {
                const double cents = 1200.0 * std::log2(SineFrequency(out, at, at + 300) / 440.0);
                lowest = std::min(lowest, cents);
                highest = std::max(highest, cents);
            }
            const double depth = v.own + v.wheel * wheel / 127.0;
            EXPECT_NEAR(highest, depth, 5.0);
            EXPECT_NEAR(lowest, -depth, 5.0);
        }
    }
}

} // namespace
