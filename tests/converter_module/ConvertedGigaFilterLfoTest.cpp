// A GigaStudio filter LFO, converted by the built converter library and
// played by the engine, swings the low-pass's cutoff by its depth in cents
// either way around the zone's cutoff: an internal LFO of 1,200 cents
// takes the cutoff an octave above and an octave below it at its crests,
// and one under the wheel swings by its own depth with the wheel at its
// bottom and by both depths added at its top. The fixture's 440 Hz sine is
// played at a key above the cutoff, so that the filter lowers it by 9 to
// 45 dB, beside the same note of an instrument without a filter; window by
// window (10 ms) over one period of the LFO at 0.5 Hz, the level it has
// lost is read back through the two-pole Butterworth response (the filter
// has no resonance) as the cutoff it stands at. The zone's cutoff is read
// the same way from the same filter without the LFO: at full velocity it is
// the cutoff the file's byte names.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"

#include "converter/model/ValueCurves.h"

#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

const char* const FilterLfoNames[] = {"Open",
                                      "Cutoff40",
                                      "Cutoff52",
                                      "Cutoff64",
                                      "Cutoff40Depth1200",
                                      "Cutoff52Depth300",
                                      "Cutoff64Depth600",
                                      "Cutoff64Depth1200",
                                      "Cutoff64Depth300Wheel300"};

double FilterLfoKeyHertz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

double FilterLfoCents(double hertz) { return 1200.0 * std::log2(hertz / 440.0); }

TEST(ConvertedGigaFilterLfo, TheFilterLfoSwingsTheCutoffByItsCentsEitherWay)
{
    ScratchFolder scratch;
    const std::map<std::string, std::string> patches = ConvertGigaShape(
        scratch.Path(), "filterlfo", "FilterLfo.gig", {std::begin(FilterLfoNames), std::end(FilterLfoNames)});
    ASSERT_EQ(patches.size(), std::size(FilterLfoNames));
    constexpr uint8_t Wheel = 1;
    const struct {
        const char* name;
        const char* still; // the same filter without the LFO
        int cutoffByte;
        int key;
        int wheel; // -1: not moved
        int cents;
    } cases[] = {
        {"Cutoff40Depth1200", "Cutoff40", 40, 98, -1, 1200},
        {"Cutoff52Depth300", "Cutoff52", 52, 96, -1, 300},
        {"Cutoff64Depth600", "Cutoff64", 64, 105, -1, 600},
        {"Cutoff64Depth1200", "Cutoff64", 64, 108, -1, 1200},
        {"Cutoff64Depth300Wheel300", "Cutoff64", 64, 105, 0, 300},
        {"Cutoff64Depth300Wheel300", "Cutoff64", 64, 105, 127, 600},
    };
    // One period of the LFO from 0.25 s after the note-on.
    constexpr double Seconds = 2.3;
    constexpr std::size_t From = 25, To = 225;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at key " + std::to_string(c.key) + ", wheel " + std::to_string(c.wheel));
        std::vector<ConvertedMidiEvent> before;
        if (c.wheel >= 0)
            before.push_back({0, 0xB0, Wheel, uint8_t(c.wheel)});
        const std::vector<double> open = WindowDecibels(patches.at("Open"), c.key, Seconds, before);
        const std::vector<double> still = WindowDecibels(patches.at(c.still), c.key, Seconds, before);
        const std::vector<double> swung = WindowDecibels(patches.at(c.name), c.key, Seconds, before);
        ASSERT_GE(open.size(), To);
        std::vector<double> stillFalls, falls;
        for (std::size_t w = From; w < To; ++w) {
            stillFalls.push_back(still[w] - open[w]);
            falls.push_back(swung[w] - open[w]);
        }
        const double stillFall = std::accumulate(stillFalls.begin(), stillFalls.end(), 0.0) / double(stillFalls.size());
        // The falls the response is read from: far enough through the
        // filter to be steep, above the engine's floor.
        ASSERT_LT(stillFall, -4.0) << "the zone's filter lowers the note";
        const double hertz = FilterLfoKeyHertz(c.key);
        const double centre = FilterLfoCents(ButterworthCutoff(hertz, stillFall));
        // A note at full velocity plays the cutoff the byte names, within
        // the writer's step of a thousandth of the curve.
        EXPECT_NEAR(centre, FilterLfoCents(ScaleByNonlinearCurve(c.cutoffByte, 127)), 20.0) << "the zone's cutoff";
        const auto [deepest, slightest] = std::minmax_element(falls.begin(), falls.end());
        ASSERT_LT(*slightest, -4.0);
        ASSERT_GT(*deepest, -60.0);
        const double highest = FilterLfoCents(ButterworthCutoff(hertz, *slightest)) - centre;
        const double lowest = FilterLfoCents(ButterworthCutoff(hertz, *deepest)) - centre;
        EXPECT_NEAR(highest, c.cents, 45.0) << "the highest cutoff above the zone's";
        EXPECT_NEAR(lowest, -c.cents, 45.0) << "the lowest cutoff below the zone's";
        EXPECT_NEAR(highest - lowest, 2.0 * c.cents, 30.0) << "the swing from the lowest cutoff to the highest";
    }
}

} // namespace
