// The parametric equalisers: every band's impulse response against the
// peaking section of the audio-EQ cookbook through scipy's freqz, where
// SetBand puts a band, the glide of a band's position, the bounds of the
// modulated gain and bandwidth, flat bands, and BlendBands.
#include "tests/effects/ModuleRig.h"
#include "tests/effects/ShapedFilterKinds.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace {

struct EqSetting {
    float hertz, bandwidth, gain;
};

std::unique_ptr<FilterBaseDsp> MakeEq(int32_t bands, float rate, const std::vector<EqSetting>& settings)
{
    auto eq = MakeShapedFilter(21 + bands);
    eq->SetSampleRate(rate);
    for (int32_t b = 0; b < bands; ++b)
        static_cast<ParametricEqDsp&>(*eq).SetBand(b, settings[size_t(b)].hertz, settings[size_t(b)].bandwidth,
                                                    settings[size_t(b)].gain);
    eq->ClearState();
    return eq;
}

TEST(ParametricEq, ImpulseResponsesMatchTheCookbookPeakingSections)
{
    const std::string file = ProcessScratchFile("eq_impulses.bin");
    std::ofstream out(file, std::ios::binary);
    constexpr int32_t Length = 65536;
    const std::vector<std::vector<EqSetting>> cases = {
        {{250.0f, 0.5f, 2.0f}},
        {{1000.0f, 0.3f, 0.125f}},
        {{60.0f, 1.5f, 4.0f}, {7500.0f, 0.8f, 0.5f}},
        {{100.0f, 0.4f, 0.3f}, {1450.0f, 2.0f, 1.7f}, {15000.0f, 0.6f, 3.0f}},
        {{35.0f, 1.0f, 2.5f}, {440.0f, 0.35f, 6.0f}, {19000.0f, 3.0f, 0.2f}},
    };
    int32_t count = 0;
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
        for (const auto& settings : cases) {
            const auto bands = int32_t(settings.size());
            auto eq = MakeEq(bands, rate, settings);
            ModuleRig rig(1);
            Signal in = MakeSignal(1, Length), response = MakeSignal(1, Length);
            in[0][0] = 1.0f;
            for (int32_t at = 0; at < Length; at += 1024)
                rig.Run(*eq, in, response, at, 1024);
            const EqBand* b = EqBands(*eq);
            std::vector<float> head = {rate, float(bands)};
            for (int32_t k = 0; k < bands; ++k)
                head.insert(head.end(), {b[k].appliedPosition, b[k].minimum, b[k].range, b[k].appliedBandwidth,
                                         b[k].appliedGain, b[k].section.b0, b[k].section.b1, b[k].section.b2,
                                         b[k].section.a1, b[k].section.a2});
            head.resize(32);
            out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size() * sizeof(float)));
            out.write(reinterpret_cast<const char*>(response[0].data()), Length * sizeof(float));
            ++count;
        }
    out.close();
    // The centre frequency from the position along the same degree-8
    // polynomial of the exponential (its coefficients and last power
    // rounded to floats), then the cookbook: A = G, 1/Q = 2^b − 2^−b. The
    // stored coefficients equal the normalised cookbook ones within two
    // float roundings, and the response follows them within 0.01 dB (a band
    // near 20 Hz moves by more than that when its coefficients are rounded,
    // so the reference takes them rounded). Each bin is compared where the
    // rounding of the float sections (five roundings per sample on each
    // section's output, carried through its feedback and the sections after
    // it) lies ten times under the tolerance, as in the other filters'
    // spectrum test.
    std::string report = RunPython(
        "import numpy as np\n"
        "from scipy import signal\n"
        "data = open('" + file + "', 'rb').read()\n"
        "L, at, bad, worst, bins, compared = 65536, 0, [], 0.0, 0, 0\n"
        "EPS = 2.0 ** -24 * np.sqrt(5)\n"
        "c = [np.float32(1.0 / np.math.factorial(k)) for k in range(9)]\n"
        "def series(t):\n"
        "    if abs(t) < 1e-4: return 1.0\n"
        "    p = [t ** k for k in range(8)] + [float(np.float32(t ** 7 * t))]\n"
        "    return 1.0 + t + sum(p[k] * float(c[k]) for k in range(2, 9))\n"
        "while at < len(data):\n"
        "    head = np.frombuffer(data, '<f4', 32, at).astype(np.float64); at += 128\n"
        "    h = np.frombuffer(data, '<f4', L, at).astype(np.float64); at += 4 * L\n"
        "    w = np.pi * np.arange(L // 2 + 1) / (L // 2)\n"
        "    sections, coefficients = [], 0.0\n"
        "    for k in range(int(head[1])):\n"
        "        p, lo, span, b, G = head[2 + 10 * k: 7 + 10 * k]\n"
        "        own = head[7 + 10 * k: 12 + 10 * k]\n"
        "        nu = (series(6.15 * p) - 1) * 0.0025728315955780086 * span + lo\n"
        "        w0 = 2 * np.pi * nu; A = G; inverseQ = 2 ** b - 2 ** -b\n"
        "        alpha = np.sin(w0) * inverseQ / 2\n"
        "        num = np.array([1 + alpha * A, -2 * np.cos(w0), 1 - alpha * A])\n"
        "        den = np.array([1 + alpha / A, -2 * np.cos(w0), 1 - alpha / A])\n"
        "        num, den = num / den[0], den / den[0]\n"
        "        mine = np.concatenate([own[:3], -own[3:]])\n"
        "        coefficients = max(coefficients, np.abs(mine / np.concatenate([num, den[1:]]) - 1).max())\n"
        "        sections.append((np.float32(num).astype(float), np.float32(den).astype(float)))\n"
        "    hs = [signal.freqz(n, d, worN=w)[1] for n, d in sections]\n"
        "    ref = np.prod(hs, axis=0)\n"
        "    floor, y = 0.0, np.eye(1, L)[0]\n"
        "    for k, (n, d) in enumerate(sections):\n"
        "        y = signal.lfilter(n, d, y)\n"
        "        after = np.abs(np.prod(hs[k + 1:], axis=0)) if k + 1 < len(hs) else 1.0\n"
        "        floor = floor + EPS * np.linalg.norm(y) * np.abs(signal.freqz([1.0], d, worN=w)[1]) * after\n"
        "    keep = floor < 0.1 * (10 ** (0.01 / 20) - 1) * np.abs(ref)\n"
        "    bins += len(w); compared += keep.sum()\n"
        "    got = np.fft.rfft(h)\n"
        "    db = np.abs(20 * np.log10(np.abs(got[keep]) / np.abs(ref[keep]))).max()\n"
        "    worst = max(worst, db)\n"
        "    if db > 0.01 or coefficients > 2.0 ** -22: bad.append((head[0], int(head[1]), round(db, 4), coefficients))\n"
        "print(len(bad), 'worst %.3g dB, compared %.4f of the bins' % (worst, compared / bins))\n"
        "for b in bad: print(b)\n");
    EXPECT_EQ(report.substr(0, report.find(' ')), "0") << report;
    EXPECT_EQ(count, 15);
}

TEST(ParametricEq, SetBandPlacesBandsAlongThePolynomialCurve)
{
    const float table[6][2] = {{100.0f, 103.9f},  {250.0f, 265.2f},  {1000.0f, 1095.1f},
                               {1450.0f, 1597.2f}, {7500.0f, 8074.3f}, {15000.0f, 15414.9f}};
    ParametricEq1Dsp eq;
    eq.SetSampleRate(44100.0f);
    for (const auto& row : table) {
        eq.SetBand(0, row[0], 0.5f, 1.0f);
        EXPECT_NEAR(eq.bands[0].CentreFrequency() * 44100.0, row[1], 0.05) << row[0];
    }
    // The ends are exact; beyond them and above 0.49 of the rate the
    // frequency is held.
    eq.SetBand(0, 20.0f, 0.5f, 1.0f);
    EXPECT_NEAR(eq.bands[0].position, 0.0f, 1e-6f);
    eq.SetBand(0, 20000.0f, 0.5f, 1.0f);
    EXPECT_NEAR(eq.bands[0].position, 1.0f, 1e-6f);
    eq.SetBand(0, 5.0f, 0.5f, 1.0f);
    EXPECT_EQ(eq.bands[0].position, 0.0f);
    eq.SetSampleRate(32000.0f);
    eq.SetBand(0, 30000.0f, 0.5f, 1.0f);
    EXPECT_NEAR(eq.bands[0].CentreFrequency() * 32000.0, 15680.0, 1.0);
    // A gain or bandwidth at or below 0, or NaN, takes the floors of the
    // modulation path.
    for (float bad : {0.0f, -1.0f, std::nanf("")}) {
        eq.SetBand(0, 1000.0f, bad, bad);
        EXPECT_EQ(eq.bands[0].appliedGain, 0.125f);
        EXPECT_EQ(eq.bands[0].appliedBandwidth, 0.3f);
        for (float k : {eq.bands[0].section.b0, eq.bands[0].section.a1, eq.bands[0].section.a2})
            EXPECT_TRUE(std::isfinite(k));
    }
}

// The editor is shown each band's centre in hertz, with its bandwidth and
// gain as designed.
TEST(ParametricEq, TheEditorSeesEachBandsCentreInHertz)
{
    ParametricEq2Dsp eq;
    eq.SetSampleRate(48000.0f);
    eq.SetBand(0, 1000.0f, 0.5f, 2.0f);
    eq.SetBand(1, 7500.0f, 1.5f, 0.25f);
    const float expected[] = {float(eq.bands[0].CentreFrequency() * 48000.0), 0.5f, 2.0f,
                              float(eq.bands[1].CentreFrequency() * 48000.0), 1.5f, 0.25f};
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(expected[k], eq.GetModulatedValue(k)) << k;
    EXPECT_NEAR(1095.0f, eq.GetModulatedValue(0), 5.0f) << "the polynomial curve's centre for 1 kHz";
    EXPECT_EQ(0.0f, eq.GetModulatedValue(6));
}

TEST(ParametricEq, AGlideFromZeroToOneTakes1146Steps)
{
    ParametricEq1Dsp running, settings;
    for (ParametricEq1Dsp* eq : {&running, &settings})
        eq->SetSampleRate(44100.0f);
    running.SetBand(0, 20.0f, 0.5f, 2.0f);
    settings.SetBand(0, 20000.0f, 0.5f, 2.0f);
    running.ClearState();
    running.CopySettings(settings);
    ModuleRig rig(1);
    Signal in = MakeSignal(1, 32), out = MakeSignal(1, 32);
    int32_t steps = 0;
    float last = running.bands[0].position;
    for (int32_t block = 0; block < 2000; ++block) {
        rig.Run(running, in, out, 0, 32);
        if (running.bands[0].position != last)
            ++steps;
        last = running.bands[0].position;
    }
    // 0.99^1146 < 1e-5 < 0.99^1145: exact arithmetic takes 1146 steps. The
    // positions are floats, and near 1 a step of about 1e-7 is a whole
    // number of ulps (6e-8), which makes the float glide one step longer.
    EXPECT_GE(steps, 1146);
    EXPECT_LE(steps, 1147);
    EXPECT_FALSE(running.gliding);
    EXPECT_NEAR(running.bands[0].position, 1.0f, 1e-5f);
}

TEST(ParametricEq, ModulatedGainAndBandwidthStayInTheirBounds)
{
    ParametricEq3Dsp eq;
    eq.SetSampleRate(48000.0f);
    for (int32_t b = 0; b < 3; ++b)
        eq.SetBand(b, 500.0f * float(b + 1), 1.0f, 2.0f);
    eq.ClearState();
    ModuleRig rig(2);
    Signal in = MakeSignal(2, 64, 0.1f), out = MakeSignal(2, 64);
    float grid[3] = {4.0f, -4.0f, 0.25f};
    for (float offset : {5.0f, -5.0f, 0.0f}) {
        for (int32_t b = 0; b < 3; ++b) {
            eq.SetBandGainOffset(b, offset);
            eq.SetBandWidthOffset(b, offset);
            EXPECT_EQ(eq.GetBandGainOffset(b), offset);
            EXPECT_EQ(eq.GetBandWidthOffset(b), offset);
        }
        eq.bands[1].gainModulation = eq.bands[1].bandwidthModulation = grid;
        rig.Run(eq, in, out, 0, 64);
        for (const EqBand& band : eq.bands) {
            EXPECT_GE(band.appliedGain, 0.125f);
            EXPECT_LE(band.appliedGain, 8.0f);
            EXPECT_GE(band.appliedBandwidth, 0.3f);
        }
    }
    // Offset 0.5 doubles the gain: 2 · 4^0.5 = 4; the bandwidth moves by 1.35 · 0.5.
    eq.Reset();
    eq.bands[1].gainModulation = eq.bands[1].bandwidthModulation = nullptr;
    eq.SetBandGainOffset(0, 0.5f);
    eq.SetBandWidthOffset(0, 0.5f);
    rig.Run(eq, in, out, 0, 64);
    EXPECT_NEAR(eq.bands[0].appliedGain, 4.0f, 1e-3f);
    EXPECT_NEAR(eq.bands[0].appliedBandwidth, 1.0f + 0.675f, 1e-5f);
    EXPECT_NEAR(eq.bands[1].appliedGain, 2.0f, 1e-5f) << "an offset of 0 leaves the gain";
}

TEST(ParametricEq, FlatBandsAreSkippedAndKeepTheirMemory)
{
    ParametricEq2Dsp eq;
    eq.SetSampleRate(44100.0f);
    eq.SetBand(0, 250.0f, 0.5f, 2.0f);
    eq.SetBand(1, 1450.0f, 0.5f, 3.0f);
    eq.ClearState();
    ModuleRig rig(1);
    Signal in = MakeSignal(1, 512), out = MakeSignal(1, 512);
    for (int32_t i = 0; i < 512; ++i)
        in[0][size_t(i)] = std::sin(0.03f * float(i));
    rig.Run(eq, in, out, 0, 512);
    // Band 1 turns flat: its memory stays as it was, and keeps the tail
    // test answering true.
    eq.SetBand(1, 1450.0f, 0.5f, 1.0f);
    const SectionHistory<1> kept = eq.bands[1].memory[0];
    rig.Run(eq, in, out, 0, 512);
    EXPECT_EQ(std::memcmp(&kept, &eq.bands[1].memory[0], sizeof kept), 0);
    eq.SetBand(0, 250.0f, 0.5f, 1.0f);
    Signal silence = MakeSignal(1, 512);
    rig.Run(eq, silence, out, 0, 512);
    EXPECT_TRUE(eq.IsActive()) << "flat bands still hold their memory";
    eq.ClearState();
    EXPECT_FALSE(eq.IsActive());
    // A 1-band equaliser at unity passes its input unchanged.
    ParametricEq1Dsp flat;
    flat.SetSampleRate(44100.0f);
    flat.SetBand(0, 250.0f, 0.5f, 1.0f);
    rig.Run(flat, in, out, 0, 512);
    EXPECT_EQ(out[0], in[0]);
}

TEST(ParametricEq, BlendBandsMixesTheOtherTwoIntoBandZero)
{
    ParametricEq3Dsp eq;
    eq.SetSampleRate(44100.0f);
    eq.SetBand(0, 250.0f, 0.5f, 2.0f);
    eq.SetBand(1, 1450.0f, 0.8f, 3.0f);
    eq.SetBand(2, 7500.0f, 1.2f, 0.5f);
    ASSERT_TRUE(eq.BlendBands(0.25f));
    const BiquadSection &zero = eq.bands[0].section, &one = eq.bands[1].section, &two = eq.bands[2].section;
    EXPECT_FLOAT_EQ(zero.b0, 0.25f * one.b0 + 0.75f * two.b0);
    EXPECT_FLOAT_EQ(zero.b1, 0.25f * one.b1 + 0.75f * two.b1);
    EXPECT_FLOAT_EQ(zero.a2, 0.25f * one.a2 + 0.75f * two.a2);
    ParametricEq1Dsp one1;
    ParametricEq2Dsp two2;
    EXPECT_FALSE(one1.BlendBands(0.5f));
    EXPECT_FALSE(two2.BlendBands(0.5f));
}

// A running band takes a new object's settings by how far the new position
// lies and whether it is steady: far (0.001 or more) it glides there with
// the new bandwidth and gain, near it takes the new coefficients, both with
// the applied values; changed or modulated it takes the positions,
// bandwidth and gain and designs them at the next block. Memory and
// offsets stay its own.
TEST(ParametricEq, SettingsCopyGlidesFarBandsAndTakesNearOnes)
{
    enum State { Steady, Changed, Modulated };
    const std::pair<State, float> rows[] = {{Steady, 5000.0f}, {Steady, 1001.0f}, {Changed, 5000.0f},
                                            {Modulated, 5000.0f}};
    const float grid[32] = {};
    for (const auto& [state, hertz] : rows) {
        ParametricEq1Dsp running, settings;
        running.SetSampleRate(44100.0f);
        settings.SetSampleRate(44100.0f);
        running.SetBand(0, 1000.0f, 0.5f, 2.0f);
        settings.SetBand(0, hertz, 1.2f, 3.0f);
        running.bands[0].memory[0].y[0][0] = 0.25f;
        if (state == Changed)
            running.SetBandGainOffset(0, 0.125f);
        if (state == Modulated)
            running.bands[0].gainModulation = grid;
        const EqBand before = running.bands[0];
        const EqBand& from = settings.bands[0];
        running.CopySettings(settings);
        const EqBand& b = running.bands[0];
        const bool far = hertz > 2000.0f;
        const std::string where = std::to_string(int(state)) + " at " + std::to_string(hertz);
        auto same = [](const BiquadSection& x, const BiquadSection& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
        if (state == Steady) {
            EXPECT_EQ(b.position, before.position) << where;
            EXPECT_EQ(b.targetPosition, far ? from.position : before.targetPosition) << where;
            EXPECT_EQ(b.bandwidth, far ? from.bandwidth : before.bandwidth) << where;
            EXPECT_EQ(b.gain, far ? from.gain : before.gain) << where;
            EXPECT_TRUE(same(b.section, far ? before.section : from.section)) << where;
            EXPECT_EQ(b.appliedPosition, from.appliedPosition) << where;
            EXPECT_EQ(b.appliedBandwidth, from.appliedBandwidth) << where;
            EXPECT_EQ(b.appliedGain, from.appliedGain) << where;
        } else {
            EXPECT_EQ(b.position, from.position) << where;
            EXPECT_EQ(b.targetPosition, from.targetPosition) << where;
            EXPECT_EQ(b.bandwidth, from.bandwidth) << where;
            EXPECT_EQ(b.gain, from.gain) << where;
            EXPECT_TRUE(same(b.section, before.section)) << where;
            EXPECT_EQ(b.appliedGain, before.appliedGain) << where;
        }
        EXPECT_EQ(b.memory[0].y[0][0], 0.25f) << where;
        EXPECT_EQ(b.gainOffset, before.gainOffset) << where;
    }
}

// While a source is in force, and in the control period after an offset
// changed, the position stays where it is (no glide towards the target)
// and the band is designed at position + (offset + value) / 2, held to 0..1
// only where it is applied.
TEST(ParametricEq, ModulatedPositionsMoveByHalfTheOffsetAndDoNotGlide)
{
    for (const auto& [offset, value] : {std::pair{0.2f, 0.0f}, std::pair{0.2f, 0.1f}, std::pair{2.0f, 0.0f}}) {
        ParametricEq1Dsp running, settings;
        running.SetSampleRate(44100.0f);
        settings.SetSampleRate(44100.0f);
        running.SetBand(0, 1000.0f, 0.5f, 2.0f);
        settings.SetBand(0, 5000.0f, 0.5f, 2.0f);
        running.CopySettings(settings);
        const float position = running.bands[0].position;
        ASSERT_GT(running.bands[0].targetPosition - position, 0.1f);
        const float grid[2] = {value, value};
        running.SetBandFrequencyOffset(0, offset);
        if (value != 0.0f)
            running.bands[0].frequencyModulation = grid;
        ModuleRig rig(1);
        Signal in = MakeSignal(1, 64, 0.1f), out = MakeSignal(1, 64);
        rig.Run(running, in, out, 0, value != 0.0f ? 64 : 32);
        EXPECT_EQ(running.bands[0].position, position) << offset;
        EXPECT_FALSE(running.gliding);
        EXPECT_EQ(running.bands[0].appliedPosition, std::min(1.0f, position + 0.5f * (offset + value))) << offset;
    }
}

// A rate change through SetRate moves the bands' frequency ranges only: the
// memory and the coefficients stay until the next design.
TEST(ParametricEq, SetRateMovesTheRangesOnly)
{
    ParametricEq2Dsp eq;
    eq.SetSampleRate(44100.0f);
    eq.SetBand(0, 250.0f, 0.5f, 2.0f);
    eq.SetBand(1, 7500.0f, 0.5f, 3.0f);
    ModuleRig rig(1);
    Signal in = MakeSignal(1, 64, 0.1f), out = MakeSignal(1, 64);
    rig.Run(eq, in, out, 0, 64);
    const EqBand before = eq.bands[1];
    eq.SetRate(32000.0f);
    EXPECT_EQ(eq.sampleRate, 32000.0f);
    EXPECT_EQ(eq.bands[1].minimum, (1.0f / 32000.0f) * 20.0f);
    EXPECT_EQ(eq.bands[1].maximum, 0.49f) << "20 kHz lies above 0.49 of 32 kHz";
    EXPECT_EQ(std::memcmp(&eq.bands[1].memory, &before.memory, sizeof before.memory), 0);
    EXPECT_EQ(std::memcmp(&eq.bands[1].section, &before.section, sizeof before.section), 0);
    EXPECT_TRUE(eq.IsActive());
}

}
