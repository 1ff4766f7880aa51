// The versatile filter: its derived values at the ends of every parameter,
// its small-signal response against numpy's evaluation of the three
// state-variable stages, the display curve, and its ringing at and near
// full resonance.
#include "tests/effects/ModuleRig.h"
#include "tests/effects/ShapedFilterKinds.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <fstream>
#include <string>

namespace {

// cutoff, resonance, shift B, shift C, resonance B, C, types A-C, amounts
// A-C, gain.
struct VersatileCase {
    float v[13];
};

void SetUpVersatile(VersatileFilter& f, const VersatileCase& c, float rate = 44100.0f)
{
    f.SetSampleRate(rate);
    SetVersatile(f, c.v);
    f.ClearState();
}

double VersatileHertz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

TEST(VersatileFilter, DerivedValuesAtTheEndsOfEachParameter)
{
    VersatileFilter f;
    SetUpVersatile(f, {{0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.25f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f}});
    // Resonance 0, 0.5, 1: r' 0, 0.65, 0.98.
    const float dampings[3] = {2.0f, 0.7f, 0.04f};
    const float limits[3] = {0.7352f, 0.7352f + 0.293f * 0.65f * 1.9575f, 0.7352f + 0.293f * 0.98f * 2.2875f};
    for (int32_t s = 0; s < 3; ++s) {
        EXPECT_NEAR(f.damping[s], dampings[s], 1e-6) << s;
        EXPECT_NEAR(f.frequencyLimit[s], limits[s], 1e-6) << s;
        const double q = f.damping[s];
        EXPECT_LT(f.frequencyLimit[s], -q + std::sqrt(q * q + 4.0)) << "below the stability bound";
    }
    EXPECT_NEAR(limits[1], 1.108, 1e-3);
    EXPECT_NEAR(limits[2], 1.392, 1e-3);
    // Types 0, 0.25, 1.
    const float weights[3][3] = {{1, 0, 0}, {0.5f, 0.5f, 0}, {0, 0, 1}};
    for (int32_t s = 0; s < 3; ++s)
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(f.weights[s][k], weights[s][k]);
    f.SetTypeA(0.5f, true);
    EXPECT_FLOAT_EQ(f.weights[0][1], 1.0f);
    // Amount 1 at resonance 0 and 1.
    EXPECT_NEAR(f.peakGain[0], 1.0 / 1.45, 1e-6);
    EXPECT_NEAR(f.peakGain[1], 1.0 + 1.0 / 0.75 - 1.0, 1e-6);
    f.SetResonanceA(1.0f, true);
    EXPECT_NEAR(f.peakGain[0], 20.0, 1e-4);
    // Cutoff 0: note 20 (about 26 Hz); cutoff 1: note 131 (about 15.8 kHz),
    // held at the limit.
    EXPECT_FLOAT_EQ(f.cutoffNote, 20.0f);
    EXPECT_NEAR(f.frequency[0], VersatileHertz(20.0) * 6.283 / 44100.0, 1e-7);
    EXPECT_NEAR(VersatileHertz(20.0), 25.96, 0.01);
    f.SetCutoff(1.0f);
    EXPECT_FLOAT_EQ(f.cutoffNote, 131.0f);
    EXPECT_NEAR(VersatileHertz(131.0) * 6.283 / 44100.0, 2.25, 0.01);
    EXPECT_EQ(f.frequency[0], f.frequencyLimit[0]);
    // Gain 0, 0.5, 1.
    const float gains[3][2] = {{0.0f, 0.0316227766f}, {0.5f, 1.0f}, {1.0f, 31.6227766f}};
    for (const auto& g : gains) {
        f.SetGain(g[0]);
        EXPECT_NEAR(f.outputGain, g[1], g[1] * 1e-6);
    }
    // Three stages at one coefficient, amount 1, resonance 0: C about 1.27.
    VersatileFilter same;
    SetUpVersatile(same, {{0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f}});
    const double p = 1.0 / 1.45;
    EXPECT_NEAR(same.compensation, 3.0 / (3.0 * p + 3.0 * (p - 1.0) * (p - 1.0)), 1e-5);
    EXPECT_NEAR(same.compensation, 1.27, 0.01);
    EXPECT_FLOAT_EQ(same.gainState[0], same.outputGain * same.compensation) << "ClearState starts at G · C";
}

TEST(VersatileFilter, AllAmountsZeroPassTheInputTimesTheGain)
{
    VersatileFilter f;
    SetUpVersatile(f, {{0.6f, 0.7f, 0.3f, 0.2f, 0.9f, 0.1f, 0.2f, 0.5f, 0.9f, 0.0f, 0.0f, 0.0f, 0.7f}});
    EXPECT_EQ(f.compensation, 1.0f);
    ModuleRig rig(1);
    Signal in = MakeSignal(1, 256), out = MakeSignal(1, 256);
    for (int32_t i = 0; i < 256; ++i)
        in[0][size_t(i)] = std::sin(0.1f * float(i));
    rig.Run(f, in, out, 0, 256);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_NEAR(out[0][size_t(i)], in[0][size_t(i)] * f.outputGain, 1e-6f) << i;
}

// A limit that holds a later stage below an earlier one: the pair term
// counts the two as coincident instead of dividing by a vanishing or
// negative spacing.
TEST(VersatileFilter, CompensationCountsAHeldStageAsCoincident)
{
    VersatileFilter f;
    SetUpVersatile(f, {{1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f}});
    ASSERT_LT(6.0f * f.frequency[1] / f.frequency[0] - 5.0f, 1.0f) << "stage B is held below stage A";
    const float* p = f.peakGain;
    const float expected = 3.0f / (p[0] + p[1] + p[2] + (p[0] - 1) * (p[1] - 1) + (p[1] - 1) * (p[2] - 1) / 1.0f +
                                   (p[0] - 1) * (p[2] - 1));
    EXPECT_NEAR(f.compensation, expected, 1e-6f);
    EXPECT_GT(f.compensation, 0.0f);
}

TEST(VersatileFilter, SmallSignalResponseAndDisplayCurveMatchNumpy)
{
    const std::string file = ProcessScratchFile("versatile_impulses.bin");
    std::ofstream out(file, std::ios::binary);
    const float types[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    const float amounts[3] = {1.0f, 0.6f, 0.3f};
    const float resonances[3] = {0.0f, 0.5f, 0.9f};
    constexpr int32_t Length = 32768, Points = 200;
    int32_t cases = 0;
    for (float rate : {44100.0f, 96000.0f})
        for (int32_t k = 0; k < 15; ++k) {
            VersatileCase c = {{0.4f + 0.02f * float(k), resonances[k % 3], 0.15f * float(k % 4), 0.1f * float(k % 3),
                                resonances[(k + 1) % 3], resonances[(k + 2) % 3], types[k % 5], types[(k + 2) % 5],
                                types[(k + 4) % 5], amounts[k % 3], amounts[(k + 1) % 3], amounts[(k + 2) % 3],
                                0.4f + 0.05f * float(k % 5)}};
            VersatileFilter f;
            SetUpVersatile(f, c, rate);
            ModuleRig rig(1);
            Signal in = MakeSignal(1, Length), response = MakeSignal(1, Length);
            in[0][0] = 1e-4f;
            for (int32_t at = 0; at < Length; at += 1024)
                rig.Run(f, in, response, at, 1024);
            std::vector<double> display(Points);
            f.GetMagnitudeResponse(display.data(), Points);
            std::vector<float> head = {rate, f.angularStep, f.outputGain, f.compensation};
            for (int32_t s = 0; s < 3; ++s)
                head.insert(head.end(), {f.frequency[s], f.damping[s], f.weights[s][0], f.weights[s][1],
                                         f.weights[s][2], f.amount[s], f.baseType[s]});
            out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size() * sizeof(float)));
            out.write(reinterpret_cast<const char*>(response[0].data()), Length * sizeof(float));
            out.write(reinterpret_cast<const char*>(display.data()), Points * sizeof(double));
            ++cases;
        }
    out.close();
    // The kernel's soft term lowers each damping by 0.06 for small band
    // states; the display raises it by 0.012.
    std::string report = RunPython(
        "import numpy as np\n"
        "data = open('" + file + "', 'rb').read()\n"
        "L, P, at, bad, worst = 32768, 200, 0, [], [0.0, 0.0, 0.0]\n"
        "def stages(head, E, D, shift, display):\n"
        "    H = np.ones_like(E)\n"
        "    for s in range(3):\n"
        "        f, q, wl, wb, wh, w, base = head[4 + 7 * s: 11 + 7 * s]\n"
        "        q = q + shift\n"
        "        bp = 1 / (D / f + q * E + f * E / D)\n"
        "        lp = 1 / (D * D / (f * f) + q * E * D / f + E)\n"
        "        hp = 1 / (1 + q * f * E / D + f * f * E / (D * D))\n"
        "        m = (wb * bp + wl * lp if base < 0.5 else wh * hp + wb * bp) if display else wl * lp + wb * bp + wh * hp\n"
        "        H = H * (1 + w * (m - 1))\n"
        "    return H * head[2] * head[3]\n"
        "while at < len(data):\n"
        "    head = np.frombuffer(data, '<f4', 25, at).astype(np.float64); at += 100\n"
        "    h = np.frombuffer(data, '<f4', L, at).astype(np.float64) / 1e-4; at += 4 * L\n"
        "    shown = np.frombuffer(data, '<f8', P, at); at += 8 * P\n"
        "    got = np.fft.rfft(h)[1:-1]\n"
        "    w = np.pi * np.arange(1, L // 2) / (L // 2)\n"
        "    E = np.exp(-1j * w); ref = stages(head, E, 1 - E, -0.06, False)\n"
        "    keep = np.abs(ref) > 1e-3 * np.abs(ref).max()\n"
        "    db = np.abs(20 * np.log10(np.abs(got[keep]) / np.abs(ref[keep]))).max()\n"
        "    deg = np.abs(np.degrees(np.angle(got[keep] / ref[keep]))).max()\n"
        "    hz = 21.5 * (22050 / 21.5) ** (np.arange(P) / (P - 1))\n"
        "    E = np.exp(-1j * hz * head[1]); expect = np.abs(stages(head, E, 1 - E, 0.012, True))\n"
        "    rel = np.abs(shown / expect - 1).max()\n"
        "    worst = [max(worst[0], db), max(worst[1], deg), max(worst[2], rel)]\n"
        "    if db > 0.05 or deg > 0.5 or rel > 1e-4: bad.append((head[0], round(db, 4), round(deg, 3), rel))\n"
        "print(len(bad), 'worst %.3g dB %.3g deg, display %.2g' % tuple(worst))\n"
        "for b in bad[:10]: print(b)\n");
    EXPECT_EQ(report.substr(0, report.find(' ')), "0") << report;
    EXPECT_EQ(cases, 30);
}

// A stage above resonance 0.985 keeps ringing after an impulse, its band
// state bounded near 3.1 by the soft term's clamp; at 0.98 it dies away.
TEST(VersatileFilter, FullResonanceRingsBoundedAndNearFullDiesAway)
{
    for (float r : {1.0f, 0.98f}) {
        VersatileFilter f;
        SetUpVersatile(f, {{0.5f, r, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f}});
        ModuleRig rig(1);
        Signal in = MakeSignal(1, 1024), out = MakeSignal(1, 1024);
        in[0][0] = 0.1f;
        float peak = 0.0f, late = 0.0f;
        for (int32_t block = 0; block < 88; ++block) {
            rig.Run(f, in, out, 0, 1024);
            in[0][0] = 0.0f;
            for (int32_t i = 0; i < 1024; ++i) {
                peak = std::max(peak, std::fabs(out[0][size_t(i)]));
                if (block >= 80)
                    late = std::max(late, std::fabs(f.bandState[0][0]));
            }
        }
        if (r == 1.0f) {
            EXPECT_NEAR(late, 3.1f, 0.3f);
            EXPECT_LT(peak, 8.0f);
        } else {
            EXPECT_LT(late, 1e-4f);
        }
    }
}

// A running filter at full resonance and top cutoff takes the settings of
// resonance 0; then static and array modulation move it. Its dampings come
// with the limits that keep the stages stable.
TEST(VersatileFilter, RunningAtFullResonanceTakingResonanceZeroStaysBounded)
{
    VersatileFilter running, settings;
    SetUpVersatile(running, {{1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f}});
    SetUpVersatile(settings, {{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f}});
    ModuleRig rig(1);
    Signal in = MakeSignal(1, 1024), out = MakeSignal(1, 1024);
    uint32_t seed = 5;
    float grid[32];
    float peak = 0.0f;
    for (int32_t block = 0; block < 64; ++block) {
        if (block == 8)
            running.CopySettings(settings);
        if (block == 16) {
            running.Reset();
            running.cutoffOffset = 0.3f;
            running.changed = true;
        }
        if (block >= 24) {
            for (int32_t i = 0; i < 32; ++i)
                grid[i] = std::sin(0.05f * float(block * 32 + i));
            running.cutoffModulation = grid;
        }
        for (float& x : in[0]) {
            seed = seed * 1664525u + 1013904223u;
            x = float(int32_t(seed)) * 0x1p-31f;
        }
        rig.Run(running, in, out, 0, 1024);
        for (float y : out[0]) {
            ASSERT_TRUE(std::isfinite(y)) << block;
            if (block > 8)
                peak = std::max(peak, std::fabs(y));
        }
    }
    for (int32_t s = 0; s < 3; ++s) {
        const double q = running.damping[s];
        EXPECT_LT(running.frequencyLimit[s], -q + std::sqrt(q * q + 4.0)) << s;
    }
    EXPECT_LT(peak, 64.0f);
}

}

namespace {

// Every setter holds its value to 0 … 1 (−3 acts as 0, 7 as 1), and the
// level terms and make-up gain follow the set values.
TEST(VersatileFilter, SettersHoldTheirValuesAndLevelTerms)
{
    using Setter = void (*)(VersatileFilter&, float);
    const Setter setters[] = {
        [](VersatileFilter& f, float v) { f.SetShiftB(v); },
        [](VersatileFilter& f, float v) { f.SetShiftC(v); },
        [](VersatileFilter& f, float v) { f.SetResonanceB(v, true); },
        [](VersatileFilter& f, float v) { f.SetResonanceC(v, true); },
        [](VersatileFilter& f, float v) { f.SetTypeA(v, true); },
        [](VersatileFilter& f, float v) { f.SetTypeB(v, true); },
        [](VersatileFilter& f, float v) { f.SetTypeC(v, true); },
        [](VersatileFilter& f, float v) { f.SetAmountA(v, true); },
        [](VersatileFilter& f, float v) { f.SetAmountB(v, true); },
        [](VersatileFilter& f, float v) { f.SetAmountC(v, true); },
    };
    for (const auto& [outside, inside] : {std::pair{-3.0f, 0.0f}, std::pair{7.0f, 1.0f}})
        for (size_t k = 0; k < std::size(setters); ++k) {
            VersatileFilter a, b;
            a.SetSampleRate(48000.0f);
            b.SetSampleRate(48000.0f);
            a.SetCutoffAndResonance(0.4f, 0.3f);
            b.SetCutoffAndResonance(0.4f, 0.3f);
            setters[k](a, outside);
            setters[k](b, inside);
            EXPECT_EQ(0, std::memcmp(a.frequency, b.frequency, sizeof a.frequency)) << k;
            EXPECT_EQ(0, std::memcmp(a.weights, b.weights, sizeof a.weights)) << k;
            EXPECT_EQ(0, std::memcmp(a.damping, b.damping, sizeof a.damping)) << k;
            EXPECT_EQ(a.compensation, b.compensation) << k;
        }
    VersatileFilter f;
    f.SetSampleRate(48000.0f);
    f.SetCutoffAndResonance(0.2f, 1.0f);
    // Shift B 1: section B 80 semitones above A (unless held at its limit).
    f.SetResonanceB(1.0f, true);
    f.SetShiftB(1.0f);
    EXPECT_EQ(f.shiftB, 80.0f);
    // Level terms: amount 0 gives 1 whatever the resonance; amount 1 at
    // resonance 1 gives 1 / 0.05.
    f.SetAmountA(0.0f, true);
    EXPECT_EQ(f.peakGain[0], 1.0f);
    f.SetAmountA(1.0f, true);
    EXPECT_NEAR(f.peakGain[0], 20.0f, 1e-4f);
    // Types: 0.25 is half low-pass, half band-pass; 0.75 half band-pass,
    // half high-pass.
    f.SetTypeA(0.25f, true);
    f.SetTypeB(0.75f, true);
    EXPECT_FLOAT_EQ(f.weights[0][0], 0.5f);
    EXPECT_FLOAT_EQ(f.weights[0][1], 0.5f);
    EXPECT_FLOAT_EQ(f.weights[0][2], 0.0f);
    EXPECT_FLOAT_EQ(f.weights[1][0], 0.0f);
    EXPECT_FLOAT_EQ(f.weights[1][1], 0.5f);
    EXPECT_FLOAT_EQ(f.weights[1][2], 0.5f);
    // All three level terms 1: no make-up.
    for (int32_t s = 0; s < 3; ++s)
        f.SetAmount(s, 0.0f, true);
    EXPECT_FLOAT_EQ(f.compensation, 1.0f);
}

// A running filter takes the settings of a filled temporary as far as its
// own modulation sources leave them: a cutoff source keeps its frequency
// coefficients, as does a target more than 1e-5 away; a resonance source
// keeps the resonances and dampings, a type source the mix weights, an
// amount source the amounts and level terms. The user's base values, the
// shifts, the target, the output gain and the compensation always come
// along; the cutoff note and the memory never.
TEST(VersatileFilter, SettingsCopyTakesWhatTheSourcesLeave)
{
    enum Source { None = -1, Cutoff = 0, Resonance = 1, Type = 3, Amount = 4 };
    const std::pair<Source, bool> rows[] = {{None, true},     {None, false}, {Cutoff, true},
                                            {Resonance, true}, {Type, true},  {Amount, true}};
    const VersatileCase own = {{0.3f, 0.2f, 0.3f, 0.2f, 0.4f, 0.6f, 0.1f, 0.5f, 0.9f, 0.8f, 0.6f, 0.4f, 0.5f}};
    const float grid[32] = {};
    for (const auto& [source, sameTarget] : rows) {
        VersatileFilter running, settings;
        SetUpVersatile(running, own);
        VersatileCase other = {{sameTarget ? 0.3f + 4e-6f : 0.6f, 0.7f, 0.1f, 0.4f, 0.9f, 0.2f, 0.8f, 0.3f, 0.2f,
                                0.3f, 0.9f, 0.7f, 0.8f}};
        settings.SetSampleRate(44100.0f);
        SetVersatile(settings, other.v);
        running.bandState[0][0] = 0.25f;
        running.cutoffModulation = source == Cutoff ? grid : nullptr;
        running.resonanceModulation = source == Resonance ? grid : nullptr;
        running.typeModulation = source == Type ? grid : nullptr;
        running.amountModulation = source == Amount ? grid : nullptr;
        const VersatileFilter before = running;
        running.CopySettings(settings);

        const std::string where = "source " + std::to_string(source) + (sameTarget ? ", same target" : ", far");
        auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        EXPECT_EQ(running.shiftB, settings.shiftB) << where;
        EXPECT_EQ(running.shiftC, settings.shiftC) << where;
        EXPECT_EQ(running.targetCutoff, settings.targetCutoff) << where;
        EXPECT_TRUE(same(running.frequency, source != Cutoff && sameTarget ? settings.frequency : before.frequency))
            << where;
        EXPECT_TRUE(same(running.baseResonance, settings.baseResonance)) << where;
        const VersatileFilter& resonances = source == Resonance ? before : settings;
        EXPECT_TRUE(same(running.stageResonance, resonances.stageResonance)) << where;
        EXPECT_TRUE(same(running.damping, resonances.damping)) << where;
        EXPECT_TRUE(same(running.baseType, settings.baseType)) << where;
        EXPECT_TRUE(same(running.weights, (source == Type ? before : settings).weights)) << where;
        EXPECT_TRUE(same(running.baseAmount, settings.baseAmount)) << where;
        EXPECT_TRUE(same(running.amount, (source == Amount ? before : settings).amount)) << where;
        EXPECT_TRUE(same(running.peakGain, (source == Amount ? before : settings).peakGain)) << where;
        EXPECT_EQ(running.outputGain, settings.outputGain) << where;
        EXPECT_EQ(running.compensation, settings.compensation) << where;
        EXPECT_EQ(running.cutoffNote, before.cutoffNote) << where;
        EXPECT_EQ(running.currentCutoff, before.currentCutoff) << where;
        EXPECT_EQ(running.bandState[0][0], 0.25f) << where;
    }
}

// What the block operation's paths take: a glide moves the cutoff without
// its static offset; an update for changed settings holds a shift that the
// shift offset would take below 0 at 0, and leaves the stored shifts alone.
// Then Reset, the tail test and the display's smallest counts.
TEST(VersatileFilter, BlockPathsResetTailTestAndDisplayEdges)
{
    VersatileFilter f;
    SetUpVersatile(f, {{0.3f, 0.2f, 0.25f, 0.25f, 0.2f, 0.2f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f}});
    ModuleRig rig(1);
    Signal in = MakeSignal(1, 64, 0.1f), out = MakeSignal(1, 64);
    f.SetCutoffAndResonance(0.6f, 0.2f);
    f.cutoffOffset = 0.2f;
    rig.Run(f, in, out, 0, 64);
    EXPECT_TRUE(f.gliding);
    EXPECT_GT(f.currentCutoff, 0.3f);
    EXPECT_EQ(f.cutoffNote, 20.0f + 111.0f * f.currentCutoff) << "the glide leaves the offset out";

    f.SetCutoffAndResonance(f.currentCutoff, 0.2f);
    f.Reset();
    f.shiftOffset = -0.5f;
    f.changed = true;
    rig.Run(f, in, out, 0, 32);
    EXPECT_EQ(f.shiftB, 20.0f);
    EXPECT_EQ(f.shiftC, 20.0f);
    EXPECT_EQ(f.frequency[1], f.frequency[0]) << "shift B 20 - 40 semitones held at 0";
    EXPECT_EQ(f.frequency[2], f.frequency[0]) << "shift C as well";

    // Reset clears the change flag and all five offsets; the tail test reads
    // the last block's output, not the stage states.
    f.cutoffOffset = f.resonanceOffset = f.shiftOffset = f.typeOffset = f.amountOffset = 0.5f;
    f.changed = true;
    f.Reset();
    EXPECT_FALSE(f.changed);
    for (float offset : {f.cutoffOffset, f.resonanceOffset, f.shiftOffset, f.typeOffset, f.amountOffset})
        EXPECT_EQ(offset, 0.0f);
    Signal silence = MakeSignal(1, 64);
    f.ClearState();
    rig.Run(f, silence, out, 0, 64);
    f.bandState[0][0] = 0.5f;
    EXPECT_FALSE(f.IsActive());

    // The display: one point is the value at 21.5 Hz, the first of any
    // count; no point writes nothing.
    std::vector<double> many(50), one(1, -1.0);
    f.GetMagnitudeResponse(many.data(), 50);
    f.GetMagnitudeResponse(one.data(), 1);
    EXPECT_EQ(one[0], many[0]);
    f.GetMagnitudeResponse(one.data(), 0);
    EXPECT_EQ(one[0], many[0]);
}

} // namespace
