// A zone whose pitch envelope the modulation wheel scales, written by the
// patch writer in either dialect and played by the engine on a two-second
// sine of 441 Hz at its root key: with the envelope held at its peak the
// pitch stands the wheel's share of the envelope's depth above the root,
// the whole depth with the wheel at its top and none at its bottom. A curve
// rising from nothing at the wheel's bottom (one the writer writes mirrored)
// keeps its direction, as the velocity's does, whose curve is not written,
// and a first-generation patch converted again from there plays as the
// first one.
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

constexpr int PitchEnvelopeSlotSource = 11, Velocity = 1, Wheel = 2;
constexpr double EnvelopeCents = 700.0;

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
                CMod sweep;
                sweep.source = PitchEnvelopeSlotSource;
                sweep.destination = ModDestinationPitch;
                sweep.controlSource = c.control;
                sweep.amountMin = sweep.controlAmountMin = -2400;
                sweep.amountRange = sweep.controlAmountRange = 4801;
                sweep.amount = sweep.controlAmount = static_cast<int>(EnvelopeCents);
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

} // namespace
