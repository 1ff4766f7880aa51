// The response routines, and every filter type's display response against
// scipy's freqz of its stored coefficients on the display grid.
#include "effects/filters/FilterResponse.h"
#include "tests/effects/FilterKinds.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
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
    const std::string file = ProcessScratchFile("filter_display.txt");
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

// Seeded random stable transfer functions of orders 1 to 8 (poles within
// radius 0.95), cascades and parallel pairs of random stable sections
// multiplied out, all against scipy's freqz of the same coefficients on the
// same grid.
TEST(FilterResponse, RandomFunctionsEqualFreqz)
{
    constexpr int32_t Points = 257;
    std::mt19937 random(9150);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> radius(0.05, 0.95);
    std::uniform_real_distribution<double> angle(0.0, std::numbers::pi);
    auto randomSection = [&] {
        const double r = radius(random), a = angle(random);
        return BiquadSection{float(unit(random)), float(unit(random)), float(2.0 * r * std::cos(a)), float(-r * r),
                             float(unit(random))};
    };
    const std::string file = ProcessScratchFile("response_random.txt");
    std::ofstream text(file);
    auto write = [&](const double* num, const double* den, int32_t order, float gain) {
        std::vector<double> out(Points, 0.25);
        EvaluateMagnitudeResponse(num, den, order, out.data(), Points, gain, true);
        char number[40];
        for (const auto& [values, count] : {std::pair{num, order + 1}, std::pair{den, order + 1}}) {
            for (int32_t k = 0; k < count; ++k) {
                std::snprintf(number, sizeof number, "%.17g ", k == 0 && values == den ? -1.0 : values[k]);
                text << number;
            }
            text << "\n";
        }
        std::snprintf(number, sizeof number, "%.9g\n", double(gain));
        text << number;
        for (double v : out) {
            std::snprintf(number, sizeof number, "%.17g ", v);
            text << number;
        }
        text << "\n";
    };
    for (int32_t order = 1; order <= 8; ++order)
        for (int32_t trial = 0; trial < 6; ++trial) {
            // Poles in conjugate pairs, one real pole for an odd order.
            std::vector<double> poly = {1.0};
            auto multiply = [&](std::vector<double> factor) {
                std::vector<double> product(poly.size() + factor.size() - 1, 0.0);
                for (size_t i = 0; i < poly.size(); ++i)
                    for (size_t j = 0; j < factor.size(); ++j)
                        product[i + j] += poly[i] * factor[j];
                poly = product;
            };
            for (int32_t k = 0; k + 1 < order; k += 2) {
                const double r = radius(random), a = angle(random);
                multiply({1.0, -2.0 * r * std::cos(a), r * r});
            }
            if (order % 2 == 1)
                multiply({1.0, -0.95 * unit(random)});
            double num[9], den[9];
            for (int32_t k = 0; k <= order; ++k) {
                num[k] = unit(random);
                den[k] = -poly[size_t(k)];
            }
            den[0] = 777.0;
            write(num, den, order, 0.5f + float(trial));
        }
    for (int32_t sections = 1; sections <= 3; ++sections)
        for (int32_t trial = 0; trial < 6; ++trial) {
            BiquadSection cascade[3];
            for (BiquadSection& s : cascade)
                s = randomSection();
            double num[7], den[7];
            ExpandSectionCascade(cascade, 2 * sections, num, den);
            write(num, den, 2 * sections, 1.0f);
        }
    for (int32_t trial = 0; trial < 6; ++trial) {
        const BiquadSection pair[2] = {randomSection(), randomSection()};
        double num[5], den[5];
        ExpandParallelSectionPair(pair, num, den);
        write(num, den, 4, 1.0f);
    }
    text.close();
    const std::string report = RunPython(
        "import numpy as np\n"
        "from scipy import signal\n"
        "lines = open('" + file + "').read().split('\\n')\n"
        "w = np.pi * 2.0 ** (4.4285 + 10.0 * np.arange(257) / 257.0) * 4.535119211723932e-05\n"
        "worst = 0.0\n"
        "for at in range(0, len(lines) - 3, 4):\n"
        "    num = [float(v) for v in lines[at].split()]\n"
        "    den = [float(v) for v in lines[at + 1].split()]\n"
        "    gain = float(lines[at + 2])\n"
        "    mine = np.array([float(v) for v in lines[at + 3].split()])\n"
        "    a = np.concatenate(([1.0], -np.array(den[1:])))\n"
        "    h = np.abs(signal.freqz(num, a, worN=w)[1]) * gain\n"
        "    worst = max(worst, np.max(np.abs(mine - h) / h))\n"
        "print('ok' if worst <= 1e-12 else 'worst %g' % worst)\n");
    EXPECT_EQ(report, "ok\n");
}

TEST(FilterResponse, CascadeAndPairExpansionAndTheNaNRule)
{
    // One section multiplied out is itself.
    const BiquadSection one = {0.25f, -0.5f, 0.75f, -0.125f, 2.0f};
    double num[7], den[7];
    ExpandSectionCascade(&one, 2, num, den);
    EXPECT_EQ((std::vector<double>(num, num + 3)), (std::vector<double>{2.0, 0.25, -0.5}));
    EXPECT_EQ((std::vector<double>(den, den + 3)), (std::vector<double>{-1.0, 0.75, -0.125}));

    // A pair with a silent second section is the first one, sign flipped.
    const BiquadSection pair[2] = {one, {}};
    ExpandParallelSectionPair(pair, num, den);
    EXPECT_EQ((std::vector<double>(num, num + 5)), (std::vector<double>{-2.0, -0.25, 0.5, 0.0, 0.0}));
    EXPECT_EQ((std::vector<double>(den, den + 5)), (std::vector<double>{-1.0, 0.75, -0.125, -0.0, -0.0}));

    // The division: NaN with its sign bit where the divisor is 0 or not a
    // number, Smith's quotient elsewhere (also where |q| ≥ |p|).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (std::complex<double> d : {std::complex<double>(0.0, 0.0), std::complex<double>(nan, 1.0),
                                   std::complex<double>(1.0, nan), std::complex<double>(inf, inf)}) {
        const std::complex<double> h = DivideResponse({1.0, 2.0}, d);
        EXPECT_TRUE(std::isnan(h.real()) && std::signbit(h.real())) << d;
        EXPECT_TRUE(std::isnan(h.imag()) && std::signbit(h.imag())) << d;
    }
    for (std::complex<double> d : {std::complex<double>(3.0, 0.5), std::complex<double>(0.5, -3.0),
                                   std::complex<double>(0.0, 2.0), std::complex<double>(1e300, 1e300)}) {
        const std::complex<double> n(1.5, -2.5);
        const std::complex<double> h = DivideResponse(n, d);
        EXPECT_NEAR(std::abs(h - n / d), 0.0, 1e-15 * std::abs(n / d) + 1e-310) << d;
    }
    EXPECT_EQ(DivideResponse({1e300, 1e300}, {1e-300, 1e-300}).real(), inf) << "only the quotient overflows";

    // A denominator that is not a number at every point: NaN at every
    // point, and only there.
    const double pass[2] = {1.0, 0.0};
    std::vector<double> out(16, 0.0);
    for (double bad : {nan, inf}) {
        const double d[2] = {1.0, bad};
        EvaluateMagnitudeResponse(pass, d, 1, out.data(), 16, 1.0f, true);
        for (double v : out)
            EXPECT_TRUE(std::isnan(v)) << bad;
    }
    const double unitCircle[3] = {1.0, 0.0, -1.0};
    EvaluateMagnitudeResponse(pass, unitCircle, 1, out.data(), 16, 1.0f, true);
    for (double v : out)
        EXPECT_TRUE(std::isfinite(v)) << "a pole at z = 1 lies below the grid";
}

// The sections evaluated one by one keep the routine's rule: a section whose
// denominator is not a number at a point, or whose coefficients are not
// finite, makes that point NaN, in series and in parallel, as the same
// sections multiplied out would.
TEST(FilterResponse, SectionsOneByOneKeepTheNaNRule)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {inf, -inf, nan})
        for (SectionLayout layout : {SectionLayout::Series, SectionLayout::Parallel}) {
            const BiquadSection pair[2] = {{0.0f, 0.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 0.0f, float(bad), 0.0f, 1.0f}};
            std::vector<double> out(16, 0.0);
            EvaluateSectionResponse(pair, 2, layout, out.data(), 16, 1.0f, true);
            for (double v : out)
                EXPECT_TRUE(std::isnan(v)) << bad << (layout == SectionLayout::Series ? " in series" : " in parallel");
            double num[5], den[5];
            ExpandParallelSectionPair(pair, num, den);
            EvaluateMagnitudeResponse(num, den, 4, out.data(), 16, 1.0f, true);
            for (double v : out)
                EXPECT_TRUE(std::isnan(v)) << bad << " multiplied out";
        }
}

}
