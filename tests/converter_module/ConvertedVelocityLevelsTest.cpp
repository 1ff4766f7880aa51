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

TEST(ConvertedVelocityLevels, EveryFormatPlaysLouderAtAHarderKey)
{
    for (const ConvertedSource& source : VelocityMappedSources()) {
        SCOPED_TRACE(source.format);
        ScratchFolder scratch;
        const std::vector<std::string> patches = ConvertWrittenSource(source, scratch.Path());
        ASSERT_FALSE(patches.empty());
        const std::vector<double> levels = Levels(patches[0]);
        ASSERT_EQ(levels.size(), std::size(Velocities));
        EXPECT_GT(levels[0], 0.0);
        for (std::size_t i = 1; i < levels.size(); ++i)
            EXPECT_GT(levels[i], levels[i - 1]) << "velocity " << Velocities[i] << " against " << Velocities[i - 1];
    }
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
