/*
 * Checks the geometry beneath the surround panner without processing audio: the fast sine and
 * arcsine, source positions after offsets, delay lengths and the gain of a source in a speaker.
 * The largest test sweeps the layout table against sizes, divergences, offsets and gain laws,
 * gathers the gains in one long list and compares it with a list that a Python model writes to a
 * scratch file. The two lists are matched by position alone, so the loops in C++ and in the script
 * must nest in the same order and use the same values.
 */
#include "effects/modules/PannerTrig.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "tests/support/Commands.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// These values are repeated as literals in the script of the gain test, so both places have to
// change together.
constexpr float PannerGridX[4] = {0.0f, 0.3f, 0.5f, 1.0f};
constexpr float PannerGridY[4] = {0.0f, 0.5f, 0.7f, 1.0f};
constexpr float PannerSizes[3] = {0.1f, 0.55f, 1.0f};
constexpr float PannerDivergences[4] = {0.0f, 0.25f, 0.75f, 1.0f};
// The first set leaves the sources where they are; the second moves x, y, distance and azimuth at
// once.
constexpr float PannerOffsets[2][4] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.1f, -0.2f, 0.15f, 0.3f}};

// Builds the 16 sources with x running fastest: source 6 has x index 2 and y index 1, the place
// 0.5, 0.5. The grid in the script lists its points in the same order.
SpeakerLayout GridSources()
{
    SpeakerLayout sources;
    for (int32_t n = 0; n < 16; ++n)
        sources.entries[n] = {PannerGridX[n % 4], PannerGridY[n / 4], 0};
    sources.count = 16;
    return sources;
}

// Fixes the parameters that the gain comparison does not vary. The closing true marks the panner
// as temporary, as a great many are created just to read their gains.
void SetUpPanner(SurroundPannerDsp& p, const SpeakerLayout& speakers, const SpeakerLayout& sources, float size,
                 float divergence, const float* offsets, int32_t law)
{
    p.SetParameters(&speakers, &sources, size, divergence, 250.0f, 1.0f, false, true, false, 0.5f, 0.5f, 0.5f, law,
                    offsets[0], offsets[1], offsets[2], offsets[3], true);
}

TEST(SurroundPannerGeometry, FastTrigonometry)
{
    // The tables are built before the first lookup below.
    InitTrigTables();
    for (double phi : {0.0, 0.3, 1.0, 2.0, 3.0, 4.5, 6.0, -1.0, -7.5, 100.0})
        EXPECT_NEAR(std::sin(phi), FastSin(phi), 1e-3) << phi;
    // The arcsine is held to a far looser tolerance than the sine, 0.05 against 0.001.
    for (double c : {-1.0, -0.5, 0.0, 0.3, 1.0})
        EXPECT_NEAR(std::asin(c), FastAsin(c), 0.05) << c;
    // Angles a repeated subtraction of 2π would never bring down come back
    // at once as the sine of their remainder; values that are not numbers
    // give 0.
    for (double phi : {1e30, -1e30})
        EXPECT_NEAR(std::sin(std::fmod(phi, 2.0 * M_PI)), FastSin(phi), 1e-3) << phi;
    for (double phi : {double(std::numeric_limits<float>::infinity()), std::nan("")})
        EXPECT_EQ(0.0f, FastSin(phi)) << phi;
    // Arguments outside −1 to 1 are held to the nearer end, and one that is not a number counts as
    // −1.
    EXPECT_EQ(FastAsin(-1.0), FastAsin(std::nan("")));
    EXPECT_EQ(FastAsin(1.0), FastAsin(7.0));
}

TEST(SurroundPannerGeometry, SourcePositionsAndOffsets)
{
    struct Case {
        float sx, sy;
        float offsets[4];
        float x, y;
    };
    // Offsets are x, y, distance and azimuth. Azimuth turns a source about the centre at 0.5, 0.5,
    // with 1 as half a turn, so 0.75, 0.5 goes to 0.25, 0.5. Shifts are held to 1 and the
    // resulting place to the unit square: 0.2 with an offset of 3 becomes 0.2 + 1, then 1.
    const Case cases[] = {
        {0.5f, 0.5f, {0, 0, 0, 0}, 0.5f, 0.5f},
        {0.75f, 0.5f, {0, 0, 0, 1.0f}, 0.25f, 0.5f},       // half a turn
        {0.75f, 0.5f, {0, 0, 1.0f, 0}, 1.0f, 0.5f},        // pushed out, held on the edge
        {0.75f, 0.5f, {0.1f, -0.2f, 0, 0}, 0.85f, 0.3f},   // shifted
        {0.25f, 0.25f, {0, 0, 0, 0}, 0.25f, 0.25f},
        {0.5f, 0.0f, {0, 0, 0, 0.5f}, 1.0f, 0.5f},         // front turned a quarter, to the right
        {0.2f, 0.9f, {3.0f, 0, 0, 0}, 1.0f, 0.9f},         // x offset held to 1
    };
    for (const Case& c : cases) {
        SurroundPannerDsp p;
        // The source is written straight into the panner, since its position needs neither
        // speakers nor the other parameters.
        p.sources.count = 1;
        p.sources.entries[0] = {c.sx, c.sy, 0};
        p.SetControlValues(c.offsets[0], c.offsets[1], c.offsets[2], c.offsets[3]);
        SurroundPannerDsp::Place place = p.GetSourcePosition(0);
        EXPECT_NEAR(c.x, place.x, 2e-3) << c.sx << "," << c.sy;
        EXPECT_NEAR(c.y, place.y, 2e-3) << c.sx << "," << c.sy;
    }
    SurroundPannerDsp p;
    // X and y are held between −1 and 1. For the distance, −0.5 becomes 0, and for the azimuth, 2
    // becomes 1.
    p.SetControlValues(3.0f, -3.0f, -0.5f, 2.0f);
    EXPECT_EQ(1.0f, p.currentPosition[SurroundPannerDsp::X]);
    EXPECT_EQ(-1.0f, p.currentPosition[SurroundPannerDsp::Y]);
    EXPECT_EQ(0.0f, p.currentPosition[SurroundPannerDsp::Distance]);
    EXPECT_EQ(1.0f, p.currentPosition[SurroundPannerDsp::Azimuth]);
}

TEST(SurroundPannerGeometry, DelaysStayWithinTheLine)
{
    SurroundPannerDsp p;
    p.SetSampleRate(44100.0f);
    // The largest delay expected below is 1410, one less than this length, so a read stays within
    // the line.
    ASSERT_EQ(1411, p.historyLength);
    struct Case {
        float amount, distance;
        int32_t speaker, doppler;
    };
    // Delays grow with amount × distance, between 2 and 1410 frames. At 0.25 the speaker delay is
    // 344 and the Doppler delay about twice that, 689; at 1 the Doppler delay reaches the upper
    // limit first. Infinity ends at the upper limit, and a value that is not a number at the
    // lower.
    const Case cases[] = {
        {0.0f, 0.7f, 2, 2},
        {0.5f, 0.0f, 2, 2},
        {0.5f, 0.5f, 344, 689},
        {1.0f, 1.0f, 1379, 1410},
        {1e30f, 1.0f, 1410, 1410},
        {0.5f, std::numeric_limits<float>::infinity(), 1410, 1410},
        {0.5f, std::nanf(""), 2, 2},
        {-3.0f, 1.0f, 2, 2},
    };
    for (const Case& c : cases) {
        p.amountDelay = p.amountDoppler = c.amount;
        EXPECT_EQ(c.speaker, p.GetSpeakerDelay(c.distance)) << c.amount << " " << c.distance;
        EXPECT_EQ(c.doppler, p.GetDopplerDelay(c.distance)) << c.amount << " " << c.distance;
    }
}

TEST(SurroundPannerGeometry, GainLawsMatchTheModelInEveryLayout)
{
    // The list of gains and the list of descriptions grow in step, so a mismatch found after the
    // script has run can still name its layout, parameters and speaker.
    const SpeakerLayout sources = GridSources();
    std::string layouts;
    std::vector<double> ours;
    std::vector<std::string> where;
    for (int32_t id = 0; id < GetSpeakerLayoutCount(); ++id) {
        SpeakerLayout speakers;
        GetSpeakerLayout(speakers, GetSpeakerLayoutId(id));
        layouts += "[";
        for (int32_t j = 0; j < speakers.count; ++j)
            layouts += "(" + std::to_string(speakers.entries[j].x) + "," + std::to_string(speakers.entries[j].y) +
                       "," + std::to_string(int(speakers.entries[j].role)) + "),";
        layouts += "],";
        // From here the order is size, divergence, offsets, law, source, speaker, the same as in
        // the script. Each speaker of a layout is visited 3 × 4 × 2 × 4 × 16 = 1536 times.
        for (float size : PannerSizes)
            for (float divergence : PannerDivergences)
                for (const auto& offsets : PannerOffsets)
                    for (int32_t law = 0; law < 4; ++law) {
                        SurroundPannerDsp p;
                        p.SetSampleRate(44100.0f);
                        SetUpPanner(p, speakers, sources, size, divergence, offsets, law);
                        for (int32_t i = 0; i < 16; ++i) {
                            // All of a source's gains at once are its pairs'
                            // gains one by one, bit for bit.
                            float together[16];
                            p.GetSourceGains(i, together, speakers.count);
                            for (int32_t j = 0; j < speakers.count; ++j)
                                ASSERT_EQ(p.GetPairGain(i, j), together[j]) << i << " " << j << " law " << law;
                            double sum = 0.0;
                            int32_t shares = 0;
                            for (int32_t j = 0; j < speakers.count; ++j) {
                                // The script drops the low-frequency columns in the same way.
                                // Without this the two lists would shift against each other.
                                if (speakers.entries[j].role == SpeakerRoleLowFrequency)
                                    continue;
                                const float g = p.GetPairGain(i, j);
                                ours.push_back(g);
                                where.push_back(std::string(GetSpeakerLayoutName(id)) + " size " +
                                                std::to_string(size) + " divergence " + std::to_string(divergence) +
                                                " law " + std::to_string(law) + " source " + std::to_string(i) +
                                                " speaker " + std::to_string(j));
                                sum += g;
                                ++shares;
                                // Law 3 ignores the position altogether, and the laws 1 and 2 do
                                // so when the divergence is 0.
                                if (law == 3 || (law != 0 && divergence == 0.0f)) {
                                    ASSERT_EQ(1.0f, g) << where.back();
                                }
                            }
                            // Law 0 divides a total of 1 among the speakers that are not
                            // low-frequency. With divergence 0 the shares are equal, so each of
                            // the five in a 5.1 layout gets 0.2.
                            if (law == 0) {
                                ASSERT_NEAR(1.0, sum, 1e-6) << where.back();
                                if (divergence == 0.0f) {
                                    // Looks back over the gains appended last, which are those of
                                    // the current source.
                                    for (int32_t s = 0; s < shares; ++s)
                                        ASSERT_NEAR(1.0 / shares, ours[ours.size() - 1 - size_t(s)], 1e-6)
                                            << where.back();
                                }
                            }
                        }
                    }
    }
    const std::string base = ProcessScratchFile("panner_gains");
    // The script gets the layouts as text but builds the source grid and the parameter lists from
    // its own literals. It writes doubles, 8 bytes per gain.
    RunPython("import sys; sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/effects')\n"
              "import numpy as np, panner_model as m\n"
              "layouts = [" + layouts + "]\n"
              "grid = [(x, y, 0) for y in (0.0, 0.5, 0.7, 1.0) for x in (0.0, 0.3, 0.5, 1.0)]\n"
              "out = []\n"
              "for spk in layouts:\n"
              "  for size in (0.1, 0.55, 1.0):\n"
              "    for div in (0.0, 0.25, 0.75, 1.0):\n"
              "      for off in ((0, 0, 0, 0), (0.1, -0.2, 0.15, 0.3)):\n"
              "        for law in range(4):\n"
              "          g = m.gain_matrix(m.Panner(spk, grid, size, div, off, law))\n"
              "          keep = [j for j, s in enumerate(spk) if s[2] != m.LF]\n"
              "          out.extend(g[:, keep].ravel())\n"
              "np.array(out, '<f8').tofile('" + base + "')\n");
    const std::string bytes = ReadBytes(base);
    // Catches a differing number of gains before the copy, and before the comparison by position
    // could pair the wrong ones.
    ASSERT_EQ(ours.size() * 8, bytes.size());
    std::vector<double> expected(ours.size());
    std::memcpy(expected.data(), bytes.data(), bytes.size());
    for (size_t k = 0; k < ours.size(); ++k)
        ASSERT_NEAR(expected[k], ours[k], 1e-6) << where[k];
}

TEST(SurroundPannerGeometry, ConstantPowerBeyondTheRangeGivesEqualShares)
{
    // Shares that overflow (a divergence far beyond 1) leave no ratio to
    // take: every speaker gets an equal share, never a value that is not a
    // number.
    SurroundPannerDsp p;
    // Fills the panner's fields directly instead of calling SetParameters, so that the divergence
    // term can take a value as extreme as 1e30.
    GetSpeakerLayout(p.speakers, 16);
    p.sources.count = 1;
    p.sources.entries[0] = {0.2f, 0.3f, 0};
    p.volumeAlgorithm = 0;
    p.sizeTerm = 0.1f;
    p.divergenceTerm = 1e30f;
    // Entry 5 is the low-frequency speaker, so five speakers share the total and each gets 1/5.
    for (int32_t j = 0; j < 5; ++j)
        EXPECT_EQ(0.2f, p.GetPairGain(0, j)) << j;
}

}
