// Zones with more routings than a group's 32 external or 16 internal
// modulators hold, written by the patch writer and played by the engine on
// a two-second sine of 441 Hz at its root key: the bend still moves the
// pitch by its range, which a load would leave out were its modulator
// written past the 32; and a routing after more envelope copies than the
// internal modulators hold still moves it, which the copies' controls would
// crowd out were the copies that a load leaves out written.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"
#include "tests/converter_module/ConvertedSources.h"

#include "converter/writer/CVantrel.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(WrittenModulatorRoom, AHeavilyRoutedGroupKeepsItsBend)
{
    for (const int dialect : {FirstGenerationDialect, CurrentDialect}) {
        SCOPED_TRACE("dialect " + std::to_string(dialect));
        ScratchFolder scratch;
        const std::string patch =
            WrittenSineZone(scratch.Path(), dialect, "routed", SineRoot, 2 * SineRate, [](CVantrelStruct& zone) {
                zone.pitchBendUp = zone.pitchBendDown = 2.0f;
                // Forty routings of the aftertouch onto the pan, one
                // modulator each (a scale of 5 steps from -2, amount 1).
                constexpr int AfterTouch = 3, Pan = 3, Routings = 40;
                for (int i = 0; i < Routings; ++i) {
                    CMod& slot = zone.modulations[static_cast<std::size_t>(i)];
                    slot.source = AfterTouch;
                    slot.destination = Pan;
                    slot.amountMin = -2;
                    slot.amountRange = 5;
                    slot.amount = 1;
                }
                zone.modulationCount = Routings;
            });
        ASSERT_FALSE(patch.empty());
        ConvertedPlayer player(SineRate);
        ASSERT_EQ(player.Load(0, patch), PatchLoaded);
        const std::vector<float> out = player.Play(
            {{0, 0xE0, 0x7F, 0x7F}, {0, 0x90, SineRoot, 127}, {SineRate, 0x80, SineRoot, 0}}, SineRate);
        std::vector<double> track = SinePitchTrack(out, SineRate / 5, SineRate * 9 / 10);
        ASSERT_FALSE(track.empty());
        std::nth_element(track.begin(), track.begin() + track.size() / 2, track.end());
        EXPECT_NEAR(track[track.size() / 2], 200.0, 2.0);
    }
}

// The median pitch in cents of a note held with the wheel at its top.
double PitchWithTheWheelUp(const std::string& patch)
{
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, patch), PatchLoaded);
    const std::vector<float> out = player.Play(
        {{0, 0xB0, 1, 127}, {0, 0x90, SineRoot, 127}, {SineRate, 0x80, SineRoot, 0}}, SineRate);
    std::vector<double> track = SinePitchTrack(out, SineRate / 5, SineRate * 9 / 10);
    if (track.empty())
        return 1e9;
    std::nth_element(track.begin(), track.begin() + track.size() / 2, track.end());
    return track[track.size() / 2];
}

TEST(WrittenModulatorRoom, EnvelopeCopiesPastTheInternalRoomLeaveTheWheelItsRouting)
{
    for (const int dialect : {FirstGenerationDialect, CurrentDialect}) {
        SCOPED_TRACE("dialect " + std::to_string(dialect));
        ScratchFolder scratch;
        const std::string patch =
            WrittenSineZone(scratch.Path(), dialect, "copies", SineRoot, 2 * SineRate, [](CVantrelStruct& zone) {
                // Thirty copies of the amplitude envelope on the pan, each
                // with its control modulator, by turns to the right and to
                // the left so that both sides sound; then the wheel onto the
                // pitch by 700 cents.
                constexpr int AmpEnvelope = 9, Pan = 3, Wheel = 2, Pitch = 4, Copies = 30;
                for (int i = 0; i < Copies; ++i) {
                    CMod& slot = zone.modulations[static_cast<std::size_t>(i)];
                    slot.source = AmpEnvelope;
                    slot.destination = Pan;
                    slot.amountMin = -2;
                    slot.amountRange = 5;
                    slot.amount = i % 2 == 0 ? 1 : -1;
                }
                CMod& wheel = zone.modulations[Copies];
                wheel.source = Wheel;
                wheel.destination = Pitch;
                wheel.amount = 700;
                zone.modulationCount = Copies + 1;
            });
        ASSERT_FALSE(patch.empty());
        EXPECT_NEAR(PitchWithTheWheelUp(patch), 700.0, 2.0);
    }
}

} // namespace
