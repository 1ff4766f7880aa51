// The response routines, and every filter type's display response against
// scipy's freqz of its stored coefficients on the display grid.
#include "effects/FilterResponse.h"
#include "tests/effects/FilterKinds.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

namespace {

TEST(FilterResponse, GridAndRoutineCases)
{
    EXPECT_DOUBLE_EQ(ResponseFrequency(0, 1), std::numbers::pi / 1024.0);
    EXPECT_DOUBLE_EQ(ResponseFrequency(0, 200), std::numbers::pi / 1024.0);
    EXPECT_NEAR(ResponseFrequency(199, 200), std::numbers::pi * std::pow(2.0, -10.0 / 200.0), 1e-12);
    EXPECT_NEAR(ResponseFrequency(100, 200) / ResponseFrequency(0, 200), 32.0, 1e-9);

    // A pass-through section: exactly the gain everywhere; den[0] unread.
    const double num[3] = {1.0, 0.0, 0.0};
    const double den[3] = {12345.0, 0.0, 0.0};
    std::vector<double> out(64, 5.0);
    EvaluateMagnitudeResponse(num, den, 2, out.data(), 64, 0.5f, true);
    for (double v : out)
        EXPECT_EQ(v, 0.5);
    EvaluateMagnitudeResponse(num, den, 2, out.data(), 64, 1.0f, false);
    for (double v : out)
        EXPECT_EQ(v, 1.5) << "without store the magnitudes are added";
    EvaluateMagnitudeResponse(num, den, 2, out.data(), 0, 1.0f, true);
    EXPECT_EQ(out[0], 1.5) << "a count of 0 writes nothing";

    // A pole at z = 1 lies below the first point, one at z = −1 above the
    // last: both finite.
    const double first[2] = {1.0, 1.0};
    for (double pole : {1.0, -1.0}) {
        const double d[2] = {1.0, pole};
        EvaluateMagnitudeResponse(first, d, 1, out.data(), 64, 1.0f, true);
        for (double v : out)
            EXPECT_TRUE(std::isfinite(v)) << pole;
    }

    // Sections one by one: a pass-through pair gives the gain in series and
    // twice the gain in parallel.
    const BiquadSection pass[2] = {{0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
    EvaluateSectionResponse(pass, 2, SectionLayout::Series, out.data(), 64, 0.75f, true);
    for (double v : out)
        EXPECT_EQ(v, 0.75);
    EvaluateSectionResponse(pass, 2, SectionLayout::Parallel, out.data(), 64, 0.75f, false);
    for (double v : out)
        EXPECT_EQ(v, 2.25);
}

// Every type's GetMagnitudeResponse for a spread of settings, written beside
// its stored coefficients; scipy evaluates the same structures: freqz of the
// first-order products and single sections, sosfreqz of the cascades, the
// sum of the two freqz of a parallel pair.
TEST(FilterResponse, DisplayResponseEqualsFreqz)
{
    constexpr int32_t Points = 300;
    const std::string file = std::string(VANTREL_TEST_BINARY_DIR) + "/filter_display.txt";
    std::ofstream out(file);
    char text[40];
    for (int32_t type : FilterTypes())
        for (float rate : {44100.0f, 96000.0f})
            for (float cutoff : {0.0f, 0.3f, 0.7f, 1.0f})
                for (float resonance : {0.0f, 0.6f, 1.0f}) {
                    auto filter = MakeFilter(type);
                    filter->SetSampleRate(rate);
                    filter->SetCutoffAndResonance(cutoff, resonance);
                    std::vector<double> response(Points, -1.0);
                    filter->GetMagnitudeResponse(response.data(), Points);
                    std::snprintf(text, sizeof text, "%d %.9g", int(type), double(filter->filterGain));
                    out << text;
                    for (float c : StoredCoefficients(*filter)) {
                        std::snprintf(text, sizeof text, " %.9g", double(c));
                        out << text;
                    }
                    out << "\n";
                    for (double v : response) {
                        std::snprintf(text, sizeof text, "%.17g ", v);
                        out << text;
                    }
                    out << "\n";
                }
    out.close();
    std::string report = RunPython(
        "import sys; sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/effects')\n"
        "import numpy as np, filter_model as m\n"
        "from scipy import signal\n"
        "lines = open('" + file + "').read().split('\\n')\n"
        "w = np.pi * 2.0 ** (10.0 * (np.arange(300) / 300.0 - 1.0))\n"
        "worst = 0.0\n"
        "for head, values in zip(lines[0::2], lines[1::2]):\n"
        "    if not head: continue\n"
        "    v = [m.f32(float(x)) for x in head.split()]\n"
        "    t, gain, c = int(v[0]), v[1], v[2:]\n"
        "    structure, _, mgain, _ = m.design(t, 0.5, 0.5, 44100)\n"
        "    keys = ('b0', 'b1', 'a1') if structure == 'first' else ('b0', 'b1', 'b2', 'a1', 'a2')\n"
        "    n = len(keys)\n"
        "    secs = [dict(zip(keys, c[i:i + n])) for i in range(0, len(c), n)]\n"
        "    if structure == 'first' or len(secs) == 1:\n"
        "        _, h = signal.freqz(*m.transfer(structure, secs, None), worN=w)\n"
        "    elif structure == 'parallel':\n"
        "        h = sum(signal.freqz(*m.transfer('series', [s], None), worN=w)[1] for s in secs)\n"
        "    else:\n"
        "        sos = [[s['b0'], s['b1'], s['b2'], 1.0, -s['a1'], -s['a2']] for s in secs]\n"
        "        h = signal.sosfreqz(sos, worN=w)[1] * gain\n"
        "    mine = np.array([float(x) for x in values.split()])\n"
        "    worst = max(worst, np.max(np.abs(mine - np.abs(h)) / np.maximum(np.abs(h), 1.0)))\n"
        "print('ok' if worst <= 1e-9 else 'worst %g' % worst)\n");
    EXPECT_EQ(report, "ok\n");
}

}
