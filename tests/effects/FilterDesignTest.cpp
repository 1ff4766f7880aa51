// The shared coefficient design: its checking values, and every filter
// type's stored coefficients against a float64 model of each design step
// (tests/effects/filter_model.py) over grids of cutoff, resonance and rate.
#include "effects/filters/FilterDesign.h"
#include "tests/effects/FilterKinds.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace FilterDesign;

TEST(FilterDesign, PrototypeSectionsHoldTheirCheckingValues)
{
    struct Case {
        int32_t k, order;
        double q0, d1, d2;
    };
    const Case cases[] = {{0, 2, 0.144105, 0.677491, -0.253911}, {0, 4, 0.129316, 0.607963, -0.125228},
                          {1, 4, 0.173862, 0.817391, -0.512840}, {0, 6, 0.126792, 0.596097, -0.103267},
                          {1, 6, 0.144105, 0.677491, -0.253911}, {2, 6, 0.188743, 0.887350, -0.642321}};
    for (const Case& c : cases) {
        BiquadSection s = ButterworthSection(c.k, c.order);
        EXPECT_NEAR(s.b0, c.q0, 5e-7) << c.k << " of " << c.order;
        EXPECT_NEAR(s.a1, c.d1, 5e-7) << c.k << " of " << c.order;
        EXPECT_NEAR(s.a2, c.d2, 5e-7) << c.k << " of " << c.order;
        EXPECT_EQ(s.b2, s.b0);
        EXPECT_FLOAT_EQ(s.b1, 2.0f * s.b0);
        // Unity gain at DC.
        EXPECT_NEAR((s.b0 + s.b1 + s.b2) / (1.0 - s.a1 - s.a2), 1.0, 1e-6);
    }
    FirstOrderSection p = FirstOrderPrototype();
    EXPECT_EQ(p.b0, p.b1);
    EXPECT_EQ(p.a1, float((1.0 - std::tan(0.5)) / (1.0 + std::tan(0.5))));
}

TEST(FilterDesign, CutoffCurveAndResonanceCurve)
{
    const float k44 = RateFactor(44100.0f);
    EXPECT_FLOAT_EQ(k44, float(0.998003991921352));
    // The low-pass corner 2a at 44.1 kHz, warp 0.99, in hertz.
    auto corner = [&](float c) { return CutoffCurve(c, k44) * double(0.99f) * LowpassHalfAngle * 22050.0; };
    EXPECT_EQ(std::lround(corner(0.25f)), 248);
    EXPECT_EQ(std::lround(corner(0.5f)), 1194);
    EXPECT_EQ(std::lround(corner(0.75f)), 5369);
    EXPECT_NEAR(corner(0.0f), 43.5, 0.05);
    EXPECT_NEAR(corner(1.0f), 21800.0, 5.0);
    // The polynomial, not the exponential: E(6.15) ≈ 389.68.
    EXPECT_NEAR(1.0 + 1.0 / 0.0025728315955780086, 389.68, 0.01);

    EXPECT_EQ(CutoffCurve(0.0f, k44), double(CutoffFloor) * double(k44)) << "the filter never closes";
    EXPECT_EQ(CutoffCurve(-3.0f, k44), CutoffCurve(0.0f, k44));
    EXPECT_EQ(CutoffCurve(std::nanf(""), k44), CutoffCurve(0.0f, k44));
    EXPECT_EQ(CutoffCurve(7.0f, k44), CutoffCurve(1.0f, k44));
    EXPECT_NEAR(CutoffCurve(1.0f, k44), 1.0, 1e-7);
    // At 22.05 kHz the top eighth of the knob holds at the Nyquist frequency.
    const float k22 = RateFactor(22050.0f);
    EXPECT_EQ(CutoffCurve(0.875f, k22), 1.0);
    EXPECT_LT(CutoffCurve(0.86f, k22), 1.0);
    // The same knob value means the same hertz at every rate.
    for (float rate : {48000.0f, 96000.0f, 192000.0f})
        EXPECT_NEAR(CutoffCurve(0.5f, RateFactor(rate)) * rate, CutoffCurve(0.5f, k44) * 44100.0, 1e-6 * rate);

    EXPECT_EQ(ResonanceCurve(0.0f), 0.0);
    EXPECT_EQ(ResonanceCurve(1.0f), 1.0);
    EXPECT_EQ(ResonanceCurve(0.5f), 0.75);
    EXPECT_EQ(ResonanceCurve(1.5f), 0.75) << "the resonance itself is not held first";
    EXPECT_EQ(ResonanceCurve(2.0f), 0.0);
    EXPECT_EQ(ResonanceCurve(-0.5f), 0.0);

    // At the smallest corner the shifts approach ±1 without reaching them.
    double a = CutoffCurve(0.0f, k44) * std::numbers::pi / 2.0;
    EXPECT_GT(LowpassShift(LowpassHalfAngle * a), 0.98);
    EXPECT_LT(LowpassShift(LowpassHalfAngle * a), 1.0);
    EXPECT_LT(HighpassShift(HighpassHalfAngle * a), -0.98);
    EXPECT_GT(HighpassShift(HighpassHalfAngle * a), -1.0);
    EXPECT_EQ(SeriesSine(0.00005), 0.0);
    EXPECT_EQ(SeriesCosine(-0.00005), 1.0);
}

TEST(FilterDesign, EveryTypeMatchesTheModel)
{
    const std::string file = ProcessScratchFile("filter_design_grid.txt");
    std::ofstream out(file);
    const float cutoffs[] = {-0.25f, 0.0f, 0.01f, 0.1f, 0.25f, 0.4f, 0.5f, 0.6f, 0.75f, 0.875f, 0.95f, 1.0f, 1.3f};
    const float resonances[] = {-0.5f, 0.0f, 0.2f, 0.5f, 0.8f, 1.0f, 1.25f, 1.5f, 2.0f};
    const float rates[] = {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f};
    char line[160];
    for (int32_t type : FilterTypes())
        for (float rate : rates)
            for (float cutoff : cutoffs)
                for (float resonance : resonances) {
                    auto filter = MakeFilter(type);
                    filter->SetSampleRate(rate);
                    filter->SetCutoffAndResonance(cutoff, resonance);
                    std::snprintf(line, sizeof line, "%d %.9g %.9g %.9g %.9g %.9g", int(type), double(rate),
                                  double(cutoff), double(resonance), double(filter->filterGain),
                                  double(filter->angle));
                    out << line;
                    for (float c : StoredCoefficients(*filter)) {
                        std::snprintf(line, sizeof line, " %.9g", double(c));
                        out << line;
                    }
                    out << '\n';
                }
    out.close();
    std::string report = RunPython(
        "import sys; sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/effects')\n"
        "import numpy as np, filter_model as m\n"
        "bad = []\n"
        "rows = 0\n"
        "for line in open('" + file + "'):\n"
        "    v = [float(x) for x in line.split()]\n"
        "    rows += 1\n"
        "    t, rate, c, r, gain, angle = int(v[0]), v[1], m.f32(v[2]), m.f32(v[3]), v[4], v[5]\n"
        "    structure, secs, mgain, mangle = m.design(t, c, r, rate)\n"
        "    keys = ('b0', 'b1', 'a1') if structure == 'first' else ('b0', 'b1', 'b2', 'a1', 'a2')\n"
        "    model = [s[k] for s in secs for k in keys] + [mangle] + ([mgain] if mgain is not None else [])\n"
        "    mine = v[6:] + [angle] + ([gain] if mgain is not None else [])\n"
        "    for x, y in zip(mine, model):\n"
        "        if len(mine) != len(model) or abs(x - y) > 2.0 ** -23 * abs(y) + 1e-30:\n"
        "            bad.append((t, rate, c, r, x, y))\n"
        "print(rows, len(bad))\n"
        "for b in bad[:10]: print(b)\n");
    EXPECT_EQ(report, std::to_string(FilterTypes().size() * 6 * 13 * 9) + " 0\n") << report;
}

// The shapes the design promises, on the float64 design (which the stored
// coefficients equal to float rounding, above): at resonance 0 the 2-, 4-
// and 6-pole low- and high-passes are Butterworth filters of their order
// (bilinear) at the corner their shift K implies, and that corner lies
// within 0.5 % of 2a; the one-pole -3 dB points lie at g W Nyquist; the
// band-reject and vowel filters have the gain G at DC and at the Nyquist
// frequency; the two-pole gain law holds at the end of the band; the shared
// normalisations give the gains the design states. Cutoffs in eighths at
// four rates.
TEST(FilterDesign, DesignedShapes)
{
    std::string report = RunPython(
        "import sys; sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/effects')\n"
        "import math, numpy as np, filter_model as m\n"
        "from scipy import signal, optimize\n"
        "t5 = math.tan(0.5)\n"
        "bad = []\n"
        "w = np.pi * np.geomspace(1e-5, 0.9999, 3000)\n"
        "def response(structure, secs, gain, at):\n"
        "    if structure == 'parallel':\n"
        "        return sum(signal.freqz(*m.transfer('series', [s], None), worN=at)[1] for s in secs)\n"
        "    if structure == 'series' and len(secs) > 1:\n"
        "        sos = [[s['b0'], s['b1'], s['b2'], 1.0, -s['a1'], -s['a2']] for s in secs]\n"
        "        return signal.sosfreqz(sos, worN=at)[1] * gain\n"
        "    return signal.freqz(*m.transfer(structure, secs, gain), worN=at)[1]\n"
        "for rate in (44100, 48000, 96000, 192000):\n"
        "    k = m.rate_factor(rate)\n"
        "    for c in np.arange(9) / 8:\n"
        "        g = m.cutoff_curve(c, k)\n"
        "        for t, order, warp, high in ((6, 2, 0.99, 0), (7, 2, 0.92, 1), (8, 4, 0.99, 0), (9, 4, 0.82, 1),\n"
        "                                     (12, 6, 0.99, 0)):\n"
        "            a = (m.HIGH_HALF if high else m.LOW_HALF) * m.warp(g, warp)\n"
        "            if high:\n"
        "                K = m.high_shift(a); corner = 2 * math.atan((1 + K) / ((1 - K) * t5))\n"
        "            else:\n"
        "                K = m.low_shift(a); corner = 2 * math.atan(t5 * (1 - K) / (1 + K))\n"
        "            if abs(corner / (2 * a) - 1) > 0.005: bad.append(('corner', t, rate, c, corner / (2 * a)))\n"
        "            structure, secs, gain, _ = m.design(t, c, 0.0, rate)\n"
        "            sos = signal.butter(order, min(corner / np.pi, 1 - 1e-12), 'high' if high else 'low', output='sos')\n"
        "            ideal = np.abs(signal.sosfreqz(sos, worN=w)[1])\n"
        "            got = np.abs(response(structure, secs, gain, w))\n"
        "            keep = ideal > 1e-4\n"
        "            err = np.max(np.abs(20 * np.log10(got[keep] / ideal[keep])))\n"
        "            if err > 0.05: bad.append(('butterworth', t, rate, c, err))\n"
        "        for t, factor in ((2, m.f32(0.99) * m.LOW_HALF), (3, m.f32(0.82) * m.HIGH_HALF)):\n"
        "            structure, secs, gain, _ = m.design(t, c, 0.0, rate)\n"
        "            target = g * factor * np.pi\n"
        "            level = lambda x: abs(response(structure, secs, None, [x])[0]) - math.sqrt(0.5)\n"
        "            if target >= 0.999 * np.pi: continue\n"
        "            found = optimize.brentq(level, 1e-7, np.pi * (1 - 1e-9))\n"
        "            if abs(found / target - 1) > 0.005: bad.append(('-3 dB', t, rate, c, found / target))\n"
        "        for r in (0.0, 0.5, 1.0):\n"
        "            rr = m.resonance_curve(r)\n"
        "            for t in (11, 14, 15):\n"
        "                structure, secs, gain, _ = m.design(t, c, r, rate)\n"
        "                if t == 11: G = (1 - rr) * m.f32(0.2) + m.f32(0.8)\n"
        "                else: G = (1 - ((0.5 if t == 14 else 0.4) * rr + 0.2)) * m.f32(0.68) + m.f32(0.32)\n"
        "                ends = np.abs(response(structure, secs, None, [0.0, np.pi]))\n"
        "                if np.max(np.abs(ends / G - 1)) > 1e-9: bad.append(('far gain', t, rate, c, r, ends, G))\n"
        "            # The two-pole gain law at its end of the band, whatever the cutoff.\n"
        "            for t, end in ((6, 0.0), (7, np.pi)):\n"
        "                structure, secs, gain, _ = m.design(t, c, r, rate)\n"
        "                g2 = abs(response(structure, secs, gain, [end])[0])\n"
        "                if abs(g2 / ((1 - rr) * m.f32(0.55) + m.f32(0.45)) - 1) > 1e-9: bad.append(('gain law', t, c, r, g2))\n"
        "            structure, secs, gain, _ = m.design(4, c, r, rate)\n"
        "            if np.max(np.abs(response(structure, secs, None, [0.0, np.pi]))) > 1e-12: bad.append(('zeros', c))\n"
        "        # The shared normalisation: the six-pole at resonance 0 has gain 1\n"
        "        # at DC (to the rounding of the float prototypes); the four-pole\n"
        "        # low-pass at resonance 1 about 0.75 x 0.415.\n"
        "        structure, secs, gain, _ = m.design(12, c, 0.0, rate)\n"
        "        if abs(abs(response(structure, secs, gain, [0.0])[0]) - 1) > 1e-6: bad.append(('six-pole dc', c))\n"
        "        structure, secs, gain, _ = m.design(8, c, 1.0, rate)\n"
        "        if abs(abs(response(structure, secs, gain, [0.0])[0]) - 0.31) > 0.005: bad.append(('four-pole dc', c))\n"
        "print(len(bad))\n"
        "for b in bad[:10]: print(b)\n");
    EXPECT_EQ(report, "0\n") << report;

    // The band-pass zeros hold in the stored floats too: the low-pass
    // section's zero at the Nyquist frequency (b1 = b0), the high-pass
    // section's at DC (b1 = -b0).
    for (float rate : {44100.0f, 192000.0f})
        for (float cutoff : {0.0f, 0.3f, 1.0f}) {
            Bp2Filter filter;
            filter.SetSampleRate(rate);
            filter.SetCutoffAndResonance(cutoff, 0.0f);
            EXPECT_EQ(filter.sections[0].b1, filter.sections[0].b0);
            EXPECT_EQ(filter.sections[1].b1, -filter.sections[1].b0);
        }
}

// The vowel filters' formants where a voice has them, read off the stored
// sections' summed response at every hertz: vowel A at cutoff 0 peaks at
// about 3.1 near 507 Hz and 1.4 near 1060 Hz, at twice those frequencies at
// 88.2 kHz (the fixed parts of the formant lines are angles per sample); at
// full resonance the first formant reaches about 7 (A) and 16 (B).
struct VowelPeak {
    double gain, hertz;
};

std::vector<VowelPeak> VowelPeaks(const FourPoleFilterDsp& filter, double rate)
{
    auto magnitude = [&](double hertz) {
        const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * hertz / rate);
        std::complex<double> sum = 0.0;
        for (const BiquadSection& k : filter.sections)
            sum += (double(k.b0) + z * (double(k.b1) + z * double(k.b2))) /
                   (1.0 - z * (double(k.a1) + z * double(k.a2)));
        return std::abs(sum);
    };
    std::vector<VowelPeak> peaks;
    for (double hertz = 50.0; hertz < 8000.0; hertz += 1.0)
        if (magnitude(hertz) > magnitude(hertz - 1.0) && magnitude(hertz) >= magnitude(hertz + 1.0))
            peaks.push_back({magnitude(hertz), hertz});
    return peaks;
}

TEST(FilterDesign, VowelFormantsLieWhereAVoiceHasThem)
{
    struct Case {
        int32_t type;
        float rate, cutoff, resonance;
        VowelPeak first, second;
    };
    const Case cases[] = {
        {14, 44100.0f, 0.0f, 0.0f, {3.1, 507.0}, {1.4, 1060.0}},
        {14, 88200.0f, 0.0f, 0.0f, {3.1, 1014.0}, {1.4, 2120.0}},
        {14, 44100.0f, 0.0f, 1.0f, {7.0, 0.0}, {0.0, 0.0}},
        {15, 44100.0f, 0.5f, 1.0f, {16.0, 0.0}, {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        auto filter = MakeFilter(c.type);
        filter->SetSampleRate(c.rate);
        filter->SetCutoffAndResonance(c.cutoff, c.resonance);
        const std::vector<VowelPeak> peaks = VowelPeaks(dynamic_cast<const FourPoleFilterDsp&>(*filter), c.rate);
        ASSERT_EQ(peaks.size(), 2u) << c.type << " at " << c.rate;
        for (const auto& [got, expected] : {std::pair{peaks[0], c.first}, std::pair{peaks[1], c.second}}) {
            if (expected.gain > 0.0) {
                EXPECT_NEAR(got.gain, expected.gain, 0.04 * expected.gain) << c.type << " at " << c.rate;
            }
            if (expected.hertz > 0.0) {
                EXPECT_NEAR(got.hertz, expected.hertz, 0.01 * expected.hertz) << c.type << " at " << c.rate;
            }
        }
    }
}

}
