// An E4 voice whose cord from the auxiliary envelope bends the pitch of a
// looped 441 Hz sine, converted and played by the engine: the pitch follows
// the envelope, rising over its attack to where an envelope that is at its
// top at once holds it, which it could not while the envelope's copy took
// no time over any stage.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"
#include "tests/converter_module/ConvertedSources.h"

#include "converter/model/DeviceValues.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int E4TimeCode = 210;

// The instrument of an E4 voice on the sine, the filter off and the
// amplitude envelope at its top at once: the auxiliary envelope rises at
// the rate to its top and holds there, and cord 0 takes it onto the pitch.
std::string AuxiliaryPitchInstrument(const std::string& folder, int rate)
{
    std::filesystem::create_directories(folder);
    const std::string python = "import sys, math\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                               "/tests/support')\nf = '" +
        folder + R"(/'
from emu_media import *
voice = {56: 127, 109: 127, 111: 127, 113: 127, 115: 127,
         136: )" + std::to_string(rate) +
        R"(, 137: 127, 139: 127, 141: 127, 143: 127, 188: 88, 189: 47, 190: 100}
zone = bytearray(e4_zone(0))
zone[12] = 69
sine = [int(8000 * math.sin(2 * math.pi * i / 100)) for i in range(88200)]
chunks = [e4_preset(0, 'Aux', [e4_voice([bytes(zone)], extra=voice)]), e4_sample(0, 'Sine', sine, loop=True)]
open(f + 'aux.e4b', 'wb').write(e4_bank(chunks)[0])
)";
    RunPython(python);
    const std::vector<std::string> patches = ConvertSourceItem(folder, folder + "/aux.e4b", 222, "aux.e4b");
    EXPECT_EQ(patches.size(), 1u);
    return patches.empty() ? std::string() : patches[0];
}

// The pitch track in cents of a note held for a second and a half.
std::vector<double> HeldPitch(const std::string& patch, int64_t first, int64_t last)
{
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, patch), PatchLoaded);
    const int64_t length = SineRate * 3 / 2;
    const std::vector<float> out = player.Play({{0, 0x90, 69, 127}, {length, 0x80, 69, 0}}, length);
    return SinePitchTrack(out, first, last);
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 1e9;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

TEST(ConvertedE4AuxiliaryEnvelope, ACordFromItBendsThePitchAlongItsAttack)
{
    // The slowest rate whose full-scale attack is still under half a second.
    int rate = 0;
    while (rate < 127 && ConvertDeviceValue(E4TimeCode, rate + 1) < 0.5f)
        ++rate;
    const double attack = ConvertDeviceValue(E4TimeCode, rate);
    ASSERT_GT(attack, 0.2);
    ScratchFolder scratch;
    const std::string at = AuxiliaryPitchInstrument(scratch.Path() + "/at-once", 0);
    const std::string rising = AuxiliaryPitchInstrument(scratch.Path() + "/rising", rate);
    ASSERT_FALSE(at.empty());
    ASSERT_FALSE(rising.empty());
    const auto frame = [](double seconds) { return int64_t(seconds * SineRate); };
    const double top = Median(HeldPitch(at, frame(0.1), frame(1.4)));
    EXPECT_GT(top, 20.0) << "the envelope's top bends the pitch";
    EXPECT_NEAR(Median(HeldPitch(rising, frame(attack + 0.1), frame(1.4))), top, 2.0);
    const std::vector<double> early = HeldPitch(rising, frame(0.01), frame(attack / 4));
    ASSERT_FALSE(early.empty());
    EXPECT_LT(std::accumulate(early.begin(), early.end(), 0.0) / double(early.size()), top / 2);
}

} // namespace
