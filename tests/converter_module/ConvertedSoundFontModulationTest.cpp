// SoundFont modulations converted by the built converter library and
// played by the engine on a looped sine, against what the standard makes of
// the bank. The modulation wheel adds up to 50 cents to the vibrato LFO's
// depth, at the LFO's own frequency, whether or not the zone has a vibrato
// of its own. The modulation envelope moves the pitch over the bank's
// times without a filter.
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

// Timecents of seconds.
int16_t Timecents(double seconds) { return int16_t(std::lround(1200.0 * std::log2(seconds))); }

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

struct SweepCase {
    const char* name;
    int16_t depth;     // cents
    double attack;     // seconds, 0 for the bank's default
    double decay;      // seconds
    int16_t sustain;   // tenths of a per cent below the peak
};

// A modulation envelope of the bank's times on the pitch of a zone without
// a filter: near its peak early in the decay, not yet at the sustain
// half-way through it, and at the sustain from the decay's end on.
TEST(ConvertedSoundFontModulation, ModulationEnvelopeMovesThePitchOverTheBanksTimesWithoutAFilter)
{
    const SweepCase cases[] = {
        {"an octave falling to the root in 0.3 s", 1200, 0.0, 0.3, 1000},
        {"down to half of 1000 cents below after an attack of 0.1 s", -1000, 0.1, 0.2, 500},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SfGenerator> generators = {
            {GenModEnvToPitch, c.depth}, {GenDecayModEnv, Timecents(c.decay)}, {GenSustainModEnv, c.sustain}};
        if (c.attack > 0.0)
            generators.push_back({GenAttackModEnv, Timecents(c.attack)});
        ScratchFolder folder;
        const std::vector<float> out = PlaySine(ConvertSine(folder, generators), {}, SineRate);
        const auto pitchAt = [&](double seconds) {
            const int64_t at = int64_t(seconds * SineRate);
            return 1200.0 * std::log2(SineFrequency(out, at, at + 4 * SinePeriod) * SinePeriod / SineRate);
        };
        const double sustain = c.depth * (1.0 - c.sustain / 1000.0);
        const double swing = std::fabs(c.depth - sustain);
        EXPECT_GT(std::fabs(pitchAt(c.attack + c.decay / 20.0) - sustain), swing * 0.75);
        EXPECT_GT(std::fabs(pitchAt(c.attack + c.decay / 2.0) - sustain), swing / 10.0);
        for (const double seconds : {(c.attack + c.decay) * 1.15, 0.6, 0.85})
            EXPECT_NEAR(pitchAt(seconds), sustain, 8.0) << seconds << " s";
    }
}

} // namespace
