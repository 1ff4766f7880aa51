// A velocity routed to a modulator's depth, converted by the built converter
// library and played by the engine: a MachFive keygroup whose filter
// envelope's depth rises by velocity over its whole range plays a harder key
// brighter, from the envelope's own depth at the softest key to the full
// depth at the hardest; a falling routing plays it darker.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSources.h"

#include "engine/model/Instrument.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int DepthVelocities[] = {1, 30, 60, 127};

// A level-free brightness: the RMS of the first difference against the RMS
// of the signal, over the held part of the note (left channel).
double Brightness(const std::vector<float>& out)
{
    double signal = 0.0, difference = 0.0;
    for (std::size_t i = 2 * 4000; i + 2 < 2 * 20000; i += 2) {
        signal += double(out[i]) * double(out[i]);
        const double d = double(out[i + 2]) - double(out[i]);
        difference += d * d;
    }
    return signal > 0.0 ? std::sqrt(difference / signal) : 0.0;
}

// A low-passed sawtooth keygroup whose filter envelope holds at its peak;
// its depth amount, and the velocity's share of it (record offset 392).
std::string DepthProgram(double amount, double byVelocity)
{
    return R"(
import os
from machfive_programs import *
BANK = f + 'Lib/Bank.m5b'
os.makedirs(BANK + '/Samples', exist_ok=True)
subprocess.run(['sox', '-r', '44100', '-n', '-b', '16', '-c', '1', BANK + '/Samples/saw.wav', 'synth', '44100s',
                'sawtooth', '110', 'vol', '0.5'], check=True)
save(BANK + '/presets/Depth.m5p', program([dict(sample='Samples/saw.wav', keys=(0, 127, 0, 127), root=60,
                                                ftype=1, cutoff=300.0, fenv_amount=)" +
        std::to_string(amount) + R"(, fenv=(0.005, 0.0, 0.5, 1.0, 0.3),
                                                amp=(0.0, 0.0, 0.5, 1.0, 0.3), vel={392: )" +
        std::to_string(byVelocity) + R"(})]))
)";
}

// The brightness of the program's note at each velocity, each on a fresh
// engine.
std::vector<double> BrightnessByVelocity(double amount, double byVelocity)
{
    SCOPED_TRACE("depth " + std::to_string(amount) + ", by velocity " + std::to_string(byVelocity));
    ScratchFolder scratch;
    const ConvertedSource source{"MachFive", DepthProgram(amount, byVelocity), "Lib/Bank.m5b/presets/Depth.m5p", 292};
    const std::vector<std::string> patches = ConvertWrittenSource(source, scratch.Path());
    if (patches.empty()) {
        ADD_FAILURE() << "no instrument written";
        return {};
    }
    std::vector<double> brightness;
    for (const int velocity : DepthVelocities) {
        ConvertedPlayer player(44100);
        EXPECT_EQ(player.Load(0, patches[0]), PatchLoaded);
        const uint8_t v = static_cast<uint8_t>(velocity);
        brightness.push_back(Brightness(player.Play({{0, 0x90, 60, v}, {30000, 0x80, 60, 0}}, 32000)));
    }
    return brightness;
}

TEST(ConvertedModulatorDepths, VelocityToTheFilterEnvelopeDepthChangesTheBrightness)
{
    const std::vector<double> own = BrightnessByVelocity(0.2, 0.0);
    const std::vector<double> full = BrightnessByVelocity(1.0, 0.0);
    const std::vector<double> rising = BrightnessByVelocity(0.2, 1.0);
    const std::vector<double> falling = BrightnessByVelocity(0.2, -1.0);
    const std::size_t n = std::size(DepthVelocities);
    ASSERT_EQ(own.size(), n);
    ASSERT_EQ(full.size(), n);
    ASSERT_EQ(rising.size(), n);
    ASSERT_EQ(falling.size(), n);
    // The envelope's depth opens the filter: the measure can tell them.
    ASSERT_GT(full[0], own[0] * 1.5);
    // The falling routing opens the filter fully at the soft keys, where the
    // measure no longer tells depths apart: it never brightens, and the
    // hardest key is much darker than the softest.
    for (std::size_t i = 1; i < n; ++i) {
        EXPECT_GT(rising[i], rising[i - 1]) << "velocity " << DepthVelocities[i];
        EXPECT_LE(falling[i], falling[i - 1] * (1.0 + 1e-4)) << "velocity " << DepthVelocities[i];
    }
    EXPECT_LT(falling[n - 1], falling[0] / 2.0);
    // The softest key keeps about the envelope's own depth, the hardest
    // reaches the whole depth.
    EXPECT_NEAR(rising[0], own[0], own[0] * 0.05);
    EXPECT_NEAR(rising[n - 1], full[0], full[0] * 0.05);
}

} // namespace
