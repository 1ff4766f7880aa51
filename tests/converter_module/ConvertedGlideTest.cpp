// A converted glide (portamento) lasts the time its source gives: two
// notes an octave apart played legato on one voice, the second bends from
// the first's pitch to its own in a straight line in octaves, so that the
// pitch of what the engine plays passes half the octave at half the glide
// time, and settles at the pitch of its own key. NN-XT portamento counts
// steps of 20 ms, an EXS24 glide milliseconds, a Unity glide seconds.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"

#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Five seconds of a sine over every key, on one voice: long enough for the
// glide and what follows two octaves above its root, key 69.
constexpr int64_t GlideSampleFrames = 5 * SineRate;
constexpr int GlideRoot = 69;

std::vector<std::string> ConvertNnxtGlide(const ScratchFolder& folder, int portamento)
{
    RunPython("import os, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
              "/tests/converter/readers/nnxt')\nf = '" + folder.Path() + "/'\n" + R"(
from nnxt_patches import *
os.makedirs(f + 'Patches', exist_ok=True)
sox_sample(f + 'Patches/a.wav', )" + std::to_string(GlideSampleFrames) + R"()
# Key tracking 100: each key plays its own pitch.
z = Zone(); z.u8(4, 0); z.u8(5, 127); z.u8(7, 127); z.u8(8, 69); z.s16(181, 100); z.s32(15, )" +
              std::to_string(GlideSampleFrames) + R"()
for offset in (202, 207, 220):
    z.s32(offset, -14400)
refs = [refe(absolute=('', computer_parts(f + 'Patches/a.wav')), file_name='a.wav')]
open(f + 'Patches/Glide.sxt', 'wb').write(patch(refs, 'Glide', body([group(1, 47, )" +
              std::to_string(portamento) + R"()], [z], [link(0)])))
)");
    return ConvertSourceItem(folder.Path(), folder / "Patches/Glide.sxt", 278, "Patches/Glide.sxt");
}

std::vector<std::string> ConvertExsGlide(const ScratchFolder& folder, int milliseconds)
{
    RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
              "/tests/converter/readers/exs')\nf = '" + folder.Path() + "/'\n" + R"(
from exs_instruments import *
sox_sample(f + 'lib/Sine.wav', )" + std::to_string(GlideSampleFrames) + R"()
samples = [dict(name='Sine.wav', folder=win(f + 'lib/'))]
zones = [dict(sample=0, lokey=0, hikey=127, root=69, end=)" + std::to_string(GlideSampleFrames) + R"()]
open(f + 'Glide.exs', 'wb').write(instrument(zones, [], samples, [(10, 1), (20, )" +
              std::to_string(milliseconds) + R"()]))
)");
    return ConvertSourceItem(folder.Path(), folder / "Glide.exs", 225, "Glide");
}

std::vector<std::string> ConvertUnityGlide(const ScratchFolder& folder, int milliseconds)
{
    RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
              "/tests/converter/readers/unity')\nf = '" + folder.Path() + "/'\n" + R"(
from unity_banks import *
program = dict(name='Glide', voices=1, glide=1, glidetime=)" + std::to_string(milliseconds / 1000.0) + R"(,
               layers=[dict(keymap=1), dict(keymap=0)])
keymaps = [dict(name='Map', zones=[dict(name='Sine', sample=1, lo=0, hi=128, root=69)])]
samples = [dict(name='Sine', frames=)" + std::to_string(GlideSampleFrames) + R"(, root=69)]
open(f + 'Glide.uds', 'wb').write(bank(4, [program], keymaps, samples)[0])
)");
    return ConvertSourceItem(folder.Path(), folder / "Glide.uds", 275, "Glide");
}

struct GlideCase {
    const char* name;
    std::vector<std::string> (*convert)(const ScratchFolder&, int);
    int value;
    double seconds;
    double hertz; // the sample's sine, at the root key
};

TEST(ConvertedGlide, TheSecondOfTwoLegatoNotesGlidesOverTheSourcesTime)
{
    const GlideCase cases[] = {
        {"NN-XT portamento 10", ConvertNnxtGlide, 10, 0.2, 440.0},
        {"NN-XT portamento 40", ConvertNnxtGlide, 40, 0.8, 440.0},
        {"EXS24 glide of 300 ms", ConvertExsGlide, 300, 0.3, 440.0},
        {"EXS24 glide of 650 ms", ConvertExsGlide, 650, 0.65, 440.0},
        // The bank's sine advances 0.05 radians a frame.
        {"Unity glide of 0.4 s", ConvertUnityGlide, 400, 0.4, SineRate * 0.05 / (2.0 * std::numbers::pi)},
    };
    // The second note starts on a block's first frame, about 0.26 s in.
    constexpr int64_t second = 22 * 512;
    for (const GlideCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::vector<std::string> instruments = c.convert(folder, c.value);
        ASSERT_EQ(instruments.size(), 1u);
        ConvertedPlayer player(SineRate);
        ASSERT_EQ(player.Load(0, instruments[0]), PatchLoaded);
        const int64_t total = second + int64_t((c.seconds + 0.3) * SineRate);
        const std::vector<float> out =
            player.Play({{0, 0x90, 81, 100}, {second, 0x90, 93, 100}, {second + 64, 0x80, 81, 0}}, total);
        // Cents, one window of three of the track's periods a period from
        // the second note on; its last window, past the glide, sounds the
        // second note's own pitch, whatever the source's sine.
        const std::vector<double> track = SinePitchTrack(out, second, total);
        ASSERT_GT(track.size(), 10u);
        const double own = track.back(), half = own - 600.0;
        // The track's cents are from the 441 Hz of its period.
        const double key = 1200.0 * std::log2(c.hertz / (double(SineRate) / SinePeriod)) + 100.0 * (93 - GlideRoot);
        EXPECT_NEAR(own, key, 5.0) << "the second note sounds its key";
        std::size_t k = 1;
        while (k < track.size() && !(track[k] >= half))
            ++k;
        ASSERT_LT(k, track.size()) << "the pitch never passes half the octave";
        // A window's pitch is its centre's, 1.5 periods after its start.
        const auto seconds = [](double window) { return (window + 1.5) * SinePeriod / SineRate; };
        const double crossing = double(k - 1) + (half - track[k - 1]) / (track[k] - track[k - 1]);
        EXPECT_NEAR(2.0 * seconds(crossing), c.seconds, 0.01 + 0.02 * c.seconds)
            << "half the octave at " << seconds(crossing) << " s";
        // A straight line in octaves from the first note's pitch: a quarter
        // of the octave a quarter of the way, three quarters at three.
        for (const double part : {0.25, 0.75}) {
            const double window = part * c.seconds * SineRate / SinePeriod - 1.5;
            const std::size_t w = std::size_t(window);
            const double cents = track[w] + (window - double(w)) * (track[w + 1] - track[w]);
            EXPECT_NEAR(cents, own - 1200.0 * (1.0 - part), 40.0) << part << " of the glide";
        }
        const double settled = track[track.size() - 10];
        EXPECT_NEAR(settled, own, 5.0) << "the glide ends at the second note's pitch";
    }
}

} // namespace
