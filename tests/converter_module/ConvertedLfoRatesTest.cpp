// The LFOs of converted instruments run at their source's rates: a
// vibrato's rate, counted over two seconds of what the engine plays of a
// looped sine, is the GigaStudio pitch LFO's frequency and the NN-XT LFO
// rate (cents of 440 Hz at 6900). An NN-XT LFO delay (seconds of 2 ^
// (value / 1200)) fades the vibrato in over that many seconds.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"

#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// An NN-XT patch of one zone over every key playing a second of a 440 Hz
// sine at key 69, looped over 18 times 22 periods, with the second LFO on
// the pitch by 50 cents at the rate given, and the delay given
// (none for a negative one).
std::vector<std::string> ConvertNnxtVibrato(const ScratchFolder& folder, double hertz, int delay)
{
    const int cents = int(std::lround(6900.0 + 1200.0 * std::log2(hertz / 440.0)));
    const std::string writer = "import os, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                               "/tests/converter/readers/nnxt')\nf = '" + folder.Path() + "/'\n" + R"(
from nnxt_patches import *
os.makedirs(f + 'Patches', exist_ok=True)
sox_sample(f + 'Patches/a.wav', 44100)
z = Zone(); z.u8(4, 0); z.u8(5, 127); z.u8(7, 127); z.u8(8, 69); z.s32(15, 44100)
z.u8(31, 1); z.s32(19, 2205); z.s32(23, 19 * 2205)
for offset in (202, 207, 220):
    z.s32(offset, -14400)
z.s32(117, )" + std::to_string(cents) + R"()
z.s32(126, 50)
delay = )" + std::to_string(delay) + R"(
if delay < 0:
    z.u8(125, 1)
else:
    z.s32(121, delay)
refs = [refe(absolute=('', computer_parts(f + 'Patches/a.wav')), file_name='a.wav')]
open(f + 'Patches/Rate.sxt', 'wb').write(patch(refs, 'Rate', body([group(4, 47)], [z], [link(0)])))
)";
    RunPython(writer);
    return ConvertSourceItem(folder.Path(), folder / "Patches/Rate.sxt", 278, "Patches/Rate.sxt");
}

// The note held for the frames given at key 69, with the wheel at its
// value.
std::vector<float> PlayVibrato(const std::string& instrument, int wheel, int64_t total)
{
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, instrument), PatchLoaded);
    return player.Play({{0, 0xB0, 1, uint8_t(wheel)}, {0, 0x90, 69, 127}, {total - SineRate / 10, 0x80, 69, 0}},
                       total);
}

// The rate heard from 0.1 s to 2.1 s: a crossing lies within a window's
// step of its time, 2.3 ms in the two seconds, 0.2 % of the rate.
void ExpectVibratoAt(const std::vector<float>& out, double hertz)
{
    EXPECT_NEAR(VibratoHertz(out, SineRate / 10, int64_t(2.1 * SineRate)), hertz, 0.004 * hertz);
}

struct RateCase {
    const char* name;
    const char* instrument; // of the GigaStudio writer's vibrato shape
    int wheel;
    double hertz;
};

TEST(ConvertedLfoRates, GigaPitchLfosRunAtTheFilesFrequencies)
{
    const RateCase cases[] = {
        {"own depth at 2.5 Hz", "Own", 0, 2.5},
        {"the wheel's depth at 6 Hz", "Wheel", 127, 6.0},
        {"both depths at 9 Hz", "Both", 0, 9.0},
    };
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    const std::string gig = root + "/Vibrato.gig";
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 vibrato");
    const std::vector<std::string> patches = ConvertSourceItem(root, gig, 202, "Vibrato.gig");
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto patch = std::find_if(patches.begin(), patches.end(), [&](const std::string& p) {
            return p.find(std::string("/") + c.instrument + ".") != std::string::npos;
        });
        ASSERT_NE(patch, patches.end());
        ExpectVibratoAt(PlayVibrato(*patch, c.wheel, int64_t(2.3 * SineRate)), c.hertz);
    }
}

TEST(ConvertedLfoRates, NnxtLfosRunAtThePatchsRates)
{
    for (const double hertz : {3.0, 12.0}) {
        SCOPED_TRACE(hertz);
        ScratchFolder folder;
        const std::vector<std::string> instruments = ConvertNnxtVibrato(folder, hertz, -1);
        ASSERT_EQ(instruments.size(), 1u);
        ExpectVibratoAt(PlayVibrato(instruments[0], 0, int64_t(2.3 * SineRate)), hertz);
    }
}

// Half the swing of the pitch track (cents) from one time to another.
double Swing(const std::vector<float>& out, double from, double to)
{
    const std::vector<double> track = SinePitchTrack(out, int64_t(from * SineRate), int64_t(to * SineRate));
    if (track.empty())
        return 0.0;
    const auto [low, high] = std::minmax_element(track.begin(), track.end());
    return (*high - *low) / 2.0;
}

// A delay of 0, one second, fades the 5 Hz vibrato in: the engine's
// fade-in gain rises from 0 to 1 over the delay, a sixth of the way by
// 0.3 s; from 1.2 s on it swings by the whole 50 cents.
TEST(ConvertedLfoRates, NnxtLfoDelayFadesTheVibratoInOverItsSeconds)
{
    ScratchFolder folder;
    const std::vector<std::string> instruments = ConvertNnxtVibrato(folder, 5.0, 0);
    ASSERT_EQ(instruments.size(), 1u);
    const std::vector<float> out = PlayVibrato(instruments[0], 0, int64_t(2.2 * SineRate));
    const double early = Swing(out, 0.05, 0.3), late = Swing(out, 1.2, 2.0);
    EXPECT_NEAR(late, 50.0, 5.0);
    EXPECT_LT(early, 0.25 * late);
}

} // namespace
