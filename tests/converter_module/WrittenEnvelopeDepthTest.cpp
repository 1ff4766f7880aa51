// A zone whose pitch envelope the modulation wheel scales, written by the
// patch writer in either dialect and played by the engine on a two-second
// sine of 441 Hz at its root key: with the envelope held at its peak the
// pitch stands the wheel's share of the envelope's depth above the root,
// the whole depth with the wheel at its top and none at its bottom. A curve
// rising from nothing at the wheel's bottom (one the writer writes mirrored)
// keeps its direction, as the velocity's does, whose curve is not written,
// and a first-generation patch converted again from there plays as the
// first one. A wheel-scaled slot from the amplitude envelope to the volume
// follows the wheel as each dialect's volume envelopes take their depth.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"
#include "tests/converter_module/ConvertedSources.h"

#include "converter/writer/CVantrel.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int PitchEnvelopeSlotSource = 11, Velocity = 1, Wheel = 2;
constexpr double EnvelopeCents = 700.0;

// A slot from the envelope source to the destination whose depth, the
// amount on the scale from low over range steps, the control source sets.
CMod ControlledSlot(int source, int destination, int control, int low, int range, int amount)
{
    CMod slot;
    slot.source = source;
    slot.destination = destination;
    slot.controlSource = control;
    slot.amountMin = slot.controlAmountMin = low;
    slot.amountRange = slot.controlAmountRange = range;
    slot.amount = slot.controlAmount = amount;
    return slot;
}

// The held pitch in cents from the root's 441 Hz: the median over periods
// of frames 0.2 s to 0.9 s.
double HeldCents(const std::vector<float>& out)
{
    std::vector<double> track = SinePitchTrack(out, SineRate / 5, SineRate * 9 / 10);
    if (track.empty())
        return 1e9;
    std::nth_element(track.begin(), track.begin() + track.size() / 2, track.end());
    return track[track.size() / 2];
}

TEST(WrittenEnvelopeDepth, AWheelScaledPitchEnvelopeRisesByTheWheelsShare)
{
    struct Case {
        const char* name;
        int dialect;
        bool curve; // through a curve rising from nothing to all of it at the wheel's 64
        bool again; // converted again from the first generation
        int value;  // the wheel's position, or the note's velocity where that scales the envelope
        double cents;
        int control = Wheel;
    };
    constexpr int First = FirstGenerationDialect, Current = CurrentDialect;
    const Case cases[] = {
        {"wheel at its top", Current, false, false, 127, EnvelopeCents},
        {"wheel halfway", Current, false, false, 64, EnvelopeCents * 64 / 127},
        {"wheel at its bottom", Current, false, false, 0, 0.0},
        {"first generation, wheel at its top", First, false, false, 127, EnvelopeCents},
        {"first generation, wheel at its bottom", First, false, false, 0, 0.0},
        {"curve from nothing, wheel at its top", Current, true, false, 127, EnvelopeCents},
        {"curve from nothing, wheel at its bottom", Current, true, false, 0, 0.0},
        {"first generation, curve from nothing, wheel at its top", First, true, false, 127, EnvelopeCents},
        {"converted again, wheel at its top", First, false, true, 127, EnvelopeCents},
        {"converted again, wheel halfway", First, false, true, 64, EnvelopeCents * 64 / 127},
        {"converted again, wheel at its bottom", First, false, true, 0, 0.0},
        {"first generation, curve from nothing, wheel at its bottom", First, true, false, 0, 0.0},
        {"converted again, curve from nothing, wheel at its top", First, true, true, 127, EnvelopeCents},
        {"converted again, curve from nothing, wheel at its bottom", First, true, true, 0, 0.0},
        {"velocity through a curve from nothing at its top", Current, true, false, 127, EnvelopeCents, Velocity},
        {"velocity through a curve from nothing at its bottom", Current, true, false, 1, EnvelopeCents / 127,
         Velocity},
        {"first generation, velocity through a curve from nothing at its top", First, true, false, 127,
         EnvelopeCents, Velocity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        std::string patch = WrittenSineZone(
            scratch.Path(), c.dialect, "env" + std::to_string(c.dialect), SineRoot, 2 * SineRate,
            [&c](CVantrelStruct& zone) {
                zone.pitchAttack = 0.0f;
                zone.pitchDecay = 1.0f;
                zone.pitchSustain = 127;
                zone.pitchRelease = 0.1f;
                CMod sweep = ControlledSlot(PitchEnvelopeSlotSource, ModDestinationPitch, c.control, -2400, 4801,
                                            static_cast<int>(EnvelopeCents));
                if (c.curve)
                    sweep.SetPoints({0, 0, 64, 64, 127, 127}, {0, 0, 127, 127, 127, 127}, {});
                zone.AddModulation(sweep);
            });
        ASSERT_FALSE(patch.empty());
        if (c.again) {
            const std::vector<std::string> again = ConvertSourceItem(scratch.Path() + "/again", patch, 271, "Env");
            ASSERT_EQ(again.size(), 1u);
            patch = again[0];
        }
        ConvertedPlayer player(SineRate);
        ASSERT_EQ(player.Load(0, patch), PatchLoaded);
        const uint8_t wheel = c.control == Wheel ? uint8_t(c.value) : 0;
        const uint8_t velocity = c.control == Velocity ? uint8_t(c.value) : 127;
        const std::vector<float> out = player.Play(
            {{0, 0xB0, 1, wheel}, {0, 0x90, SineRoot, velocity}, {SineRate, 0x80, SineRoot, 0}}, SineRate);
        EXPECT_NEAR(HeldCents(out), c.cents, 5.0);
    }
}

// A zone whose amplitude envelope sustains at half its level and also
// drives the volume through a slot that the wheel scales, played held at
// the wheel's positions. In the current dialect a volume envelope of depth
// d takes the level to 1 - d + d e of its value e: the slot leaves the
// level alone with the wheel at its bottom and halves it again at its top.
// In the first generation's a volume envelope's depth is its level, d e:
// the slot silences the note with the wheel at its bottom, and the level
// follows the wheel's share.
TEST(WrittenEnvelopeDepth, AWheelScaledAmplitudeEnvelopeSlotFollowsTheWheel)
{
    constexpr int AmpEnvelopeSlotSource = 9;
    const double half = 20.0 * std::log10(64.0 / 127.0);
    struct Case {
        const char* name;
        int dialect;
        int wheel, against; // the level at the one less the level at the other
        double decibels;
    };
    const Case cases[] = {
        {"the wheel at its top against its bottom", CurrentDialect, 127, 0, half},
        {"first generation, the wheel halfway against its top", FirstGenerationDialect, 64, 127, half},
        {"first generation, the wheel at its bottom against its top", FirstGenerationDialect, 0, 127, -1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const std::string patch = WrittenSineZone(
            scratch.Path(), c.dialect, "amp" + std::to_string(c.dialect), SineRoot, 2 * SineRate,
            [](CVantrelStruct& zone) {
                zone.ampAttack = 0.0f;
                zone.ampDecay = 0.05f;
                zone.ampSustain = 64;
                zone.ampRelease = 0.1f;
                zone.AddModulation(ControlledSlot(AmpEnvelopeSlotSource, ModDestinationVolume, Wheel, -127, 255, 127));
            });
        ASSERT_FALSE(patch.empty());
        const auto held = [&patch](int wheel) {
            ConvertedPlayer player(SineRate);
            EXPECT_EQ(player.Load(0, patch), PatchLoaded);
            const std::vector<float> out = player.Play(
                {{0, 0xB0, 1, uint8_t(wheel)}, {0, 0x90, SineRoot, 127}, {SineRate, 0x80, SineRoot, 0}}, SineRate);
            return SineDecibels(out, SineRate / 2);
        };
        const double louder = held(c.against);
        ASSERT_GT(louder, -60.0);
        const double difference = held(c.wheel) - louder;
        if (c.decibels > -100.0)
            EXPECT_NEAR(difference, c.decibels, 0.5);
        else
            EXPECT_LT(difference, -100.0);
    }
}

} // namespace
