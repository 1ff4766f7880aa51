// Instruments of every kind of source that maps a velocity to the volume,
// converted by the built converter library, loaded into the engine and
// played at velocities 1, 40, 100 and 127: a harder key plays louder.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSources.h"

#include "engine/model/Instrument.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int Velocities[] = {1, 40, 100, 127};

double Rms(const std::vector<float>& out)
{
    double sum = 0.0;
    for (const float value : out)
        sum += double(value) * double(value);
    return out.empty() ? 0.0 : std::sqrt(sum / double(out.size()));
}

// The level of the note at each velocity, each played on a fresh engine.
std::vector<double> Levels(const std::string& patch)
{
    std::vector<double> levels;
    int key = -1;
    for (const int velocity : Velocities) {
        ConvertedPlayer player(44100);
        EXPECT_EQ(player.Load(0, patch), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        if (instrument == nullptr)
            return {};
        if (key < 0)
            key = FullVelocityKey(*instrument);
        if (key < 0) {
            ADD_FAILURE() << "no key plays every velocity";
            return {};
        }
        const uint8_t k = static_cast<uint8_t>(key), v = static_cast<uint8_t>(velocity);
        levels.push_back(Rms(player.Play({{0, 0x90, k, v}, {6000, 0x80, k, 0}}, 8000)));
    }
    return levels;
}

// A velocity sensitivity at a part p of its range plays the softest key at
// 1 - p of the hardest key's level: of its amplitude where the curve is
// linear in amplitude, of a fader's travel where it follows a fader law (a
// cube law triples the dB). The spread in dB between velocities 1 and 127
// of the linear reading; a stated depth spreads once to three times that.
double LinearSpread(double depth) { return -20.0 * std::log10(1.0 - depth * 126.0 / 127.0); }

// Converts the source, renders it at every velocity and expects a strict
// rise; where the source states a depth, the spread between the softest and
// the hardest key is of the size it means: with room for rounding, from half
// to four times the linear reading's.
void ExpectRisingLevels(const ConvertedSource& source)
{
    SCOPED_TRACE(source.format);
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    const std::vector<std::string> patches = ConvertWrittenSource(source, root);
    ASSERT_FALSE(patches.empty());
    const std::vector<double> levels = Levels(patches[0]);
    ASSERT_EQ(levels.size(), std::size(Velocities));
    ASSERT_GT(levels[0], 0.0);
    // The hardest key sounds well above the rounding noise of the render.
    EXPECT_GT(levels.back(), 1e-6);
    for (std::size_t i = 1; i < levels.size(); ++i)
        EXPECT_GT(levels[i], levels[i - 1]) << "velocity " << Velocities[i] << " against " << Velocities[i - 1];
    if (source.depth > 0.0) {
        const double spread = 20.0 * std::log10(levels.back() / levels.front()), linear = LinearSpread(source.depth);
        EXPECT_GT(spread, linear / 2.0) << "depth " << source.depth;
        EXPECT_LT(spread, linear * 4.0) << "depth " << source.depth;
    }
}

TEST(ConvertedVelocityLevels, EveryFormatPlaysLouderAtAHarderKey)
{
    for (const ConvertedSource& source : VelocityMappedSources())
        ExpectRisingLevels(source);
}

// A SoundFont's presets carry the standard's velocity curve and a
// GigaStudio instrument its own: they rise as the plain depths do.
TEST(ConvertedVelocityLevels, CurvesOfSoundFontAndGigaStudioRise)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    const ConvertedBank bank = ConvertBankPresets("/usr/share/sounds/sf2/TimGM6mb.sf2", root + "/sf", 1);
    ASSERT_FALSE(bank.instruments.empty());
    const std::string gig = root + "/Map.gig";
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 mapping");
    const std::vector<std::string> giga = ConvertSourceItem(root, gig, 202, "Map.gig");
    ASSERT_FALSE(giga.empty());
    for (const std::string& patch : {bank.instruments[0], giga[0]}) {
        SCOPED_TRACE(patch);
        const std::vector<double> levels = Levels(patch);
        ASSERT_EQ(levels.size(), std::size(Velocities));
        EXPECT_GT(levels[0], 0.0);
        for (std::size_t i = 1; i < levels.size(); ++i)
            EXPECT_GT(levels[i], levels[i - 1]) << "velocity " << Velocities[i] << " against " << Velocities[i - 1];
    }
}

} // namespace
