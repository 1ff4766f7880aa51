// E4 voices on a looped sine, converted and played by the engine: their
// amplitude and filter envelopes are written as flexible shapes. A cord
// from the velocity onto the amplitude envelope's attack scales the time
// of the attack's points, so a soft note reaches the held level at once
// while a loud one rises over the whole attack, as the unrouted voice does
// at every velocity. A filter envelope opens the filter along its shape.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"

#include "converter/model/DeviceValues.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int E4TimeCode = 210;

// The instrument of an E4 voice on the sine of the voice bytes given (a
// Python dict's entries).
std::string VoiceInstrument(const std::string& folder, const std::string& voiceBytes)
{
    std::filesystem::create_directories(folder);
    const std::string python = "import sys, math\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                               "/tests/support')\nf = '" +
        folder + R"(/'
from emu_media import *
voice = {)" + voiceBytes + R"(}
zone = bytearray(e4_zone(0))
zone[12] = 69
sine = [int(8000 * math.sin(2 * math.pi * i / 100)) for i in range(88200)]
chunks = [e4_preset(0, 'Attack', [e4_voice([bytes(zone)], extra=voice)]), e4_sample(0, 'Sine', sine, loop=True)]
open(f + 'attack.e4b', 'wb').write(e4_bank(chunks)[0])
)";
    RunPython(python);
    const std::vector<std::string> patches = ConvertSourceItem(folder, folder + "/attack.e4b", 222, "attack.e4b");
    EXPECT_EQ(patches.size(), 1u);
    return patches.empty() ? std::string() : patches[0];
}

// The voice's filter off, its amplitude envelope rising at the rate to its
// top and held there; with the cord, the velocity (source 10) drives the
// envelope's attack (destination 73).
std::string AttackInstrument(const std::string& folder, int rate, bool cord)
{
    return VoiceInstrument(folder, "56: 127, 108: " + std::to_string(rate) + ", 109: 127, 111: 127, 113: 127, 115: 127" +
                                       (cord ? ", 188: 10, 189: 73, 190: 127" : ""));
}

// The slowest rate whose full-scale stage is still under half a second.
int HalfSecondRate()
{
    int rate = 0;
    while (rate < 127 && ConvertDeviceValue(E4TimeCode, rate + 1) < 0.5f)
        ++rate;
    return rate;
}

// A second of a note of the velocity.
std::vector<float> Note(const std::string& patch, int velocity)
{
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, patch), PatchLoaded);
    const int64_t length = SineRate;
    return player.Play({{0, 0x90, 69, velocity}, {length, 0x80, 69, 0}}, length);
}

TEST(ConvertedE4Envelopes, AVelocityCordScalesTheAttackOfTheFlexibleAmplitudeEnvelope)
{
    const int rate = HalfSecondRate();
    const double attack = ConvertDeviceValue(E4TimeCode, rate);
    ASSERT_GT(attack, 0.2);
    ScratchFolder scratch;
    const std::string plain = AttackInstrument(scratch.Path() + "/plain", rate, false);
    const std::string routed = AttackInstrument(scratch.Path() + "/routed", rate, true);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(routed.empty());
    const auto frame = [](double seconds) { return int64_t(seconds * SineRate); };
    const int64_t early = frame(0.03), soon = frame(0.01), held = frame(0.9);
    for (const int velocity : {127, 1}) {
        SCOPED_TRACE(velocity);
        const std::vector<float> unrouted = Note(plain, velocity);
        const std::vector<float> played = Note(routed, velocity);
        const double top = SineDecibels(unrouted, held);
        // The held level is the envelope's top, the cord's at any velocity.
        EXPECT_NEAR(SineDecibels(played, held), top, 0.1);
        // Unrouted, 30 ms into an attack of over 0.2 s lie far below it.
        EXPECT_LT(SineDecibels(unrouted, early), top - 10.0);
        if (velocity == 127) {
            // At the top the cord leaves the attack its whole time.
            EXPECT_NEAR(SineDecibels(played, early), SineDecibels(unrouted, early), 0.1);
        } else {
            // At the bottom it takes nearly all of it away: the attack ends
            // within a few milliseconds.
            EXPECT_NEAR(SineDecibels(played, soon), top, 0.5);
        }
    }
}

// A four-pole low-pass at its lowest cutoff (57 Hz) whose envelope, at the
// whole depth of its cord (source 80 onto the cutoff, 56), rises at the
// rate to its top and holds there: the sine starts far below the level it
// plays with the filter off and reaches it as the envelope reaches its
// top, the cutoff then at the top of the module's range.
TEST(ConvertedE4Envelopes, AFilterEnvelopeOpensTheFilterAlongItsShape)
{
    const int rate = HalfSecondRate();
    const double attack = ConvertDeviceValue(E4TimeCode, rate);
    ASSERT_GT(attack, 0.2);
    const std::string amplitude = "109: 127, 111: 127, 113: 127, 115: 127";
    ScratchFolder scratch;
    const std::string open = VoiceInstrument(scratch.Path() + "/open", "56: 127, " + amplitude);
    const std::string swept = VoiceInstrument(scratch.Path() + "/swept", "56: 0, 58: 0, " + amplitude + ", 122: " +
                                                                             std::to_string(rate) +
                                                                             ", 123: 127, 125: 127, 127: 127, 129: 127, "
                                                                             "188: 80, 189: 56, 190: 127");
    ASSERT_FALSE(open.empty());
    ASSERT_FALSE(swept.empty());
    const auto frame = [](double seconds) { return int64_t(seconds * SineRate); };
    const std::vector<float> unfiltered = Note(open, 127);
    const std::vector<float> played = Note(swept, 127);
    const double top = SineDecibels(unfiltered, frame(0.9));
    EXPECT_NEAR(SineDecibels(played, frame(0.9)), top, 1.0);
    EXPECT_LT(SineDecibels(played, frame(0.02)), top - 20.0);
}

// A voice without a filter still runs its filter envelope for its cords:
// a cord from it onto the volume plays a copy of it, as a cord from the
// auxiliary envelope of the same bytes does. Both envelopes jump to the
// top and fall to silence at the rate, held there.
TEST(ConvertedE4Envelopes, AFilterlessVoicesFilterEnvelopeDrivesItsCordsAlongItsShape)
{
    const int rate = HalfSecondRate();
    const std::string amplitude = "56: 127, 109: 127, 111: 127, 113: 127, 115: 127";
    const auto falling = [rate](int at) {
        return std::to_string(at) + ": 0, " + std::to_string(at + 1) + ": 127, " + std::to_string(at + 2) + ": " +
            std::to_string(rate) + ", " + std::to_string(at + 3) + ": 0";
    };
    ScratchFolder scratch;
    const std::string filter = VoiceInstrument(scratch.Path() + "/filter",
                                               amplitude + ", " + falling(122) + ", 188: 80, 189: 64, 190: 127");
    const std::string auxiliary = VoiceInstrument(scratch.Path() + "/auxiliary",
                                                  amplitude + ", " + falling(136) + ", 188: 88, 189: 64, 190: 127");
    ASSERT_FALSE(filter.empty());
    ASSERT_FALSE(auxiliary.empty());
    const auto frame = [](double seconds) { return int64_t(seconds * SineRate); };
    const std::vector<float> byFilter = Note(filter, 127);
    const std::vector<float> byAuxiliary = Note(auxiliary, 127);
    for (const double seconds : {0.02, 0.2, 0.9}) {
        SCOPED_TRACE(seconds);
        EXPECT_NEAR(SineDecibels(byFilter, frame(seconds)), SineDecibels(byAuxiliary, frame(seconds)), 0.5);
    }
    // The copies fall with their envelopes: the volume moves.
    EXPECT_GT(std::abs(SineDecibels(byAuxiliary, frame(0.02)) - SineDecibels(byAuxiliary, frame(0.9))), 6.0);
}

} // namespace
