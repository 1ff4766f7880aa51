// SoundFont modulations converted by the built converter library and
// played by the engine on a looped sine, against what the standard makes of
// the bank. The modulation wheel adds up to 50 cents to the vibrato LFO's
// depth, at the LFO's own frequency, whether or not the zone has a vibrato
// of its own.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"

#include "converter/readers/soundfont/SoundFontReader.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The absolute cents of an LFO frequency: 0 is 8.176 Hz.
int16_t LfoCents(double hertz) { return int16_t(std::lround(1200.0 * std::log2(hertz / 8.176))); }

std::string ConvertSine(const ScratchFolder& folder, const std::vector<SfGenerator>& generators)
{
    folder.WriteFile("sine.sf2", LoopedSine(generators));
    const ConvertedBank bank = ConvertBank(folder / "sine.sf2", folder / "converted");
    EXPECT_EQ(bank.instruments.size(), 1u);
    return bank.instruments.empty() ? std::string() : bank.instruments[0];
}

std::vector<float> PlaySine(const std::string& instrument, std::vector<ConvertedMidiEvent> events, int64_t total,
                            int key = SineRoot)
{
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, instrument), PatchLoaded);
    events.push_back({0, 0x90, uint8_t(key), 127});
    events.push_back({total - SineRate / 10, 0x80, uint8_t(key), 0});
    return player.Play(events, total);
}

struct WheelCase {
    const char* name;
    std::vector<SfGenerator> generators;
    double ownCents;
};

TEST(ConvertedSoundFontModulation, ModWheelDeepensTheVibratoByFiftyCents)
{
    constexpr double LfoHertz = 4.0;
    const WheelCase cases[] = {
        {"no vibrato of its own", {{GenFreqVibLfo, LfoCents(LfoHertz)}}, 0.0},
        {"a vibrato of 30 cents", {{GenFreqVibLfo, LfoCents(LfoHertz)}, {GenVibLfoToPitch, 30}}, 30.0},
        // The other LFO's tremolo leaves the wheel on the vibrato.
        {"beside a tremolo",
         {{GenFreqVibLfo, LfoCents(LfoHertz)}, {GenFreqModLfo, LfoCents(7.0)}, {GenModLfoToVolume, 60}},
         0.0},
    };
    for (const WheelCase& c : cases) {
        ScratchFolder folder;
        const std::string instrument = ConvertSine(folder, c.generators);
        for (const int wheel : {0, 64, 127}) {
            SCOPED_TRACE(std::string(c.name) + ", wheel " + std::to_string(wheel));
            const std::vector<float> out = PlaySine(instrument, {{0, 0xB0, 1, uint8_t(wheel)}}, 2 * SineRate);
            const int64_t first = SineRate / 5, last = SineRate * 19 / 10;
            const std::vector<double> track = SinePitchTrack(out, first, last);
            ASSERT_FALSE(track.empty());
            const double depth = c.ownCents + 50.0 * wheel / 127.0;
            EXPECT_NEAR(*std::max_element(track.begin(), track.end()), depth, 2.0);
            EXPECT_NEAR(*std::min_element(track.begin(), track.end()), -depth, 2.0);
            if (depth < 10.0)
                continue;
            // The swing's rate: its rising crossings of the root's pitch,
            // each placed at the window's middle.
            std::vector<double> rises;
            for (std::size_t i = 1; i < track.size(); ++i)
                if (track[i - 1] < 0.0 && track[i] >= 0.0)
                    rises.push_back(double(first + int64_t(i) * SinePeriod) / SineRate);
            ASSERT_GE(rises.size(), 3u);
            EXPECT_NEAR((rises.size() - 1) / (rises.back() - rises.front()), LfoHertz, 0.1);
        }
    }
}

} // namespace
