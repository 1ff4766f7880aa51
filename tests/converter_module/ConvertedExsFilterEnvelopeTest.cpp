// An EXS24 instrument playing a two-second sine of 441 Hz through a
// low-pass well below it, whose filter envelope opens the cutoff by a depth
// that the velocity scales from a resting depth: held at its sustain, the
// envelope lets the sine through as the same instrument does with a fixed
// envelope depth of the resting depth and the velocity's share of the rest,
// played at the same velocity: velocity 127 adds the whole of the rest, 64
// about half, 1 hardly anything.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"
#include "tests/converter_module/ConvertedSources.h"

#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The instrument with the python entries of its filter envelope's depth
// and of its attack.
std::string LowPassInstrument(const std::string& depth, const std::string& attack)
{
    return "from exs_instruments import *\n"
           "import numpy, soundfile\n"
           "sine = 16000 * numpy.sin(2 * numpy.pi * numpy.arange(88200) / 100)\n"
           "soundfile.write(f + 'a.wav', sine.astype('int16'), 44100, subtype='PCM_16')\n"
           "zone = dict(sample=0, root=69, loopon=1, loopstart=0, loopend=88199, end=88199)\n"
           // Low-pass on, its cutoff far below the sine, no resonance, no
           // velocity on the cutoff or the level; the filter envelope
           // rises at once and holds at its peak.
           "params = [(44, 1), (28, 0), (29, 0), (30, 150), (86, 150), (89, 100), (90, 0), (81, 127),\n"
           "          (78, 0), (79, 127), (80, 0)] + " +
        attack + " + " + depth +
        // A bypassed slot, so that every instrument's parameters read as
        // the same kind, with the same filter.
        " + slots([(9, 8, -14, 0, 1, 0, 0, 1)])" +
        "\n"
        "open(f + 'env.exs', 'wb').write(instrument([zone], [], [dict(name='a.wav', folder=win(f))], params))\n";
}

// The level in dB of the sine from the start to the end (in hundredths of
// a second) of a note of the velocity held a second.
double WindowDecibels(const std::string& patch, int velocity, int start, int end)
{
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, patch), PatchLoaded);
    const std::vector<float> out = player.Play(
        {{0, 0x90, SineRoot, uint8_t(velocity)}, {SineRate, 0x80, SineRoot, 0}}, SineRate);
    double sum = 0.0;
    int periods = 0;
    for (int64_t frame = SineRate * start / 100; frame < SineRate * end / 100; frame += SinePeriod, ++periods)
        sum += SineDecibels(out, frame);
    return sum / periods;
}

// The level held at the envelope's sustain, from 0.3 s to 0.8 s.
double HeldDecibels(const std::string& patch, int velocity) { return WindowDecibels(patch, velocity, 30, 80); }

std::string Converted(const std::string& root, const std::string& depth, const std::string& attack = "[(76, 1)]")
{
    std::filesystem::create_directories(root);
    const std::vector<std::string> patches =
        ConvertWrittenSource({"EXS24", LowPassInstrument(depth, attack), "env.exs", 225}, root);
    EXPECT_EQ(patches.size(), 1u);
    return patches.empty() ? std::string() : patches[0];
}

TEST(ConvertedExsFilterEnvelope, VelocityScalesItsDepth)
{
    // The envelope's depth runs from its resting depth p(55) at the lowest
    // velocity to p(54) at the highest, here 1000 apart: against a fixed
    // depth of p(55) and a slot from the filter envelope to the cutoff of
    // the velocity's share of the 1000. A slot's amount a joins the
    // envelope's depth as trunc(0.127 a) of its 127 steps, which these
    // amounts put at v steps, v / 127 of the whole. Past about a fifth of
    // the depth the filter is open all the way. A slot of its own on both
    // instruments adds its fixed depth to the resting one.
    struct Case {
        int velocity;
        int share;
    };
    const Case cases[] = {{127, 1000}, {64, 504}, {16, 126}, {8, 63}, {1, 8}};
    struct Depths {
        const char* name;
        int resting, scaled, slot;
    };
    const Depths depths[] = {{"the velocity's depth alone", 0, 1000, 0},
                             {"above a resting depth", 8, 1000, 0},
                             {"taken from a resting depth", 40, -1000, 0},
                             {"above a slot's fixed depth", 0, 1000, 63}};
    ScratchFolder folder;
    const std::string closed = Converted(folder.Path() + "/closed", "[(54, 0), (55, 0)]");
    ASSERT_FALSE(closed.empty());
    const auto slot = [](int k, int amount) {
        return "(" + std::to_string(k) + ", 8, -14, 0, " + std::to_string(amount) + ", 0, 0, 0)";
    };
    for (const Depths& d : depths) {
        SCOPED_TRACE(d.name);
        const std::string name = folder.Path() + "/" + std::to_string(d.resting) + "-" + std::to_string(d.scaled) +
            "-" + std::to_string(d.slot);
        const std::string rest = std::to_string(d.resting);
        const std::string own = d.slot == 0 ? std::string() : slot(1, d.slot) + ", ";
        const std::string scaled = Converted(name + "/scaled", "[(54, " + std::to_string(d.resting + d.scaled) +
                                                                   "), (55, " + rest + ")] + slots([" + own + "])");
        ASSERT_FALSE(scaled.empty());
        for (const Case& c : cases) {
            SCOPED_TRACE("velocity " + std::to_string(c.velocity));
            const int share = d.scaled < 0 ? -c.share : c.share;
            const std::string fixed = Converted(name + "/fixed" + std::to_string(c.velocity),
                                                "[(54, " + rest + "), (55, " + rest + ")] + slots([" + own +
                                                    slot(0, share) + "])");
            ASSERT_FALSE(fixed.empty());
            const double level = HeldDecibels(scaled, c.velocity);
            EXPECT_NEAR(level, HeldDecibels(fixed, c.velocity), 0.1);
            // The whole depth opens the filter well past where it stands.
            if (c.velocity == 127 && d.scaled > 0) {
                EXPECT_GT(level, HeldDecibels(closed, c.velocity) + 12.0);
            }
        }
    }
}

// The velocity that lengthens the filter envelope's attack lengthens it over
// the whole of a depth the velocity scales from a resting depth: the
// envelope opens as the same instrument's does with a fixed depth of the
// resting depth and the velocity's share of the rest, through the attack
// as well as once it holds. The same attack without the velocity's part
// opens at another pace, so the attack's window does tell them apart.
TEST(ConvertedExsFilterEnvelope, VelocityLengthensTheAttackOfItsWholeDepth)
{
    struct Case {
        int velocity;
        int share;
    };
    const Case cases[] = {{64, 504}, {16, 126}};
    // An attack of about 0.3 s that the velocity lengthens.
    const std::string attack = "[(76, 52), (77, 127)]";
    ScratchFolder folder;
    const std::string scaled = Converted(folder.Path() + "/scaled", "[(54, 1008), (55, 8)]", attack);
    ASSERT_FALSE(scaled.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE("velocity " + std::to_string(c.velocity));
        const std::string at = std::to_string(c.velocity);
        const std::string depth =
            "[(54, 8), (55, 8)] + slots([(0, 8, -14, 0, " + std::to_string(c.share) + ", 0, 0, 0)])";
        const std::string fixed = Converted(folder.Path() + "/fixed" + at, depth, attack);
        const std::string plain = Converted(folder.Path() + "/plain" + at, depth, "[(76, 52), (77, 52)]");
        ASSERT_FALSE(fixed.empty());
        ASSERT_FALSE(plain.empty());
        const double level = WindowDecibels(scaled, c.velocity, 2, 30);
        const double lengthened = WindowDecibels(fixed, c.velocity, 2, 30);
        EXPECT_NEAR(level, lengthened, 0.1);
        EXPECT_GT(std::abs(lengthened - WindowDecibels(plain, c.velocity, 2, 30)), 1.0);
        EXPECT_NEAR(HeldDecibels(scaled, c.velocity), HeldDecibels(fixed, c.velocity), 0.1);
    }
}

} // namespace

namespace {

// A copy of the amplitude envelope that a slot routes onto the cutoff opens
// the filter at the pace of the velocity's attack, as the envelope's own
// modulator raises the level at it: the filter opens as the same
// instrument's does with a copy of a filter envelope of the same times and
// the same attack that the velocity moves. A copy that kept the envelope's
// own attack opens it at the pace of a filter envelope without the
// velocity's part, which the attack's window tells apart.
TEST(ConvertedExsAmpEnvelope, VelocityMovesTheAttackOfEveryCopy)
{
    // The level's attack of about 0.3 s that the velocity moves, and the
    // filter envelope's own depth at 0.
    const std::string level = "[(82, 52), (83, 100), (54, 0), (55, 0)]";
    const auto copy = [](int source) {
        return "slots([(0, 8, " + std::to_string(source) + ", 0, 300, 0, 0, 0)])";
    };
    ScratchFolder folder;
    const std::string amp = Converted(folder.Path() + "/amp", copy(-13), level);
    const std::string moved = Converted(folder.Path() + "/moved", copy(-14), level + " + [(76, 52), (77, 100)]");
    const std::string kept = Converted(folder.Path() + "/kept", copy(-14), level + " + [(76, 52), (77, 52)]");
    ASSERT_FALSE(amp.empty());
    ASSERT_FALSE(moved.empty());
    ASSERT_FALSE(kept.empty());
    for (const int velocity : {64, 16}) {
        SCOPED_TRACE("velocity " + std::to_string(velocity));
        const double opening = WindowDecibels(amp, velocity, 2, 30);
        const double paced = WindowDecibels(moved, velocity, 2, 30);
        EXPECT_NEAR(opening, paced, 0.1);
        EXPECT_GT(std::abs(paced - WindowDecibels(kept, velocity, 2, 30)), 1.0);
        EXPECT_NEAR(HeldDecibels(amp, velocity), HeldDecibels(moved, velocity), 0.1);
    }
}

} // namespace
