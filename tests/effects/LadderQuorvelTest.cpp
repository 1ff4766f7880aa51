// The ladder and quorvel filters: sample for sample against numpy float32
// models of their recurrences, their display curves against the formulas,
// the note scale of the cutoff, the slope of the four poles, and their
// saturations at full resonance.
#include "tests/effects/ModuleRig.h"
#include "tests/effects/ShapedFilterKinds.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>

namespace {

// Type 17 builds the ladder and any other value the quorvel. The rate is set before the cutoff
// because the coefficients are derived from both, and the memories are cleared last so that each
// run starts from rest.
std::unique_ptr<FilterDsp> MakeFourPoleModel(int32_t type, float rate, float cutoff, float resonance)
{
    std::unique_ptr<FilterDsp> f;
    if (type == 17)
        f = std::make_unique<LadderFilter>();
    else
        f = std::make_unique<QuorvelFilter>();
    f->SetSampleRate(rate);
    f->SetCutoffAndResonance(cutoff, resonance);
    f->ClearState();
    return f;
}

// Writes one binary record per case, holding coefficients, input, output and display curve, and
// has a Python script replay each record. The models take the filter's own coefficients, so this
// test covers the recurrences and curves, while the tests below cover how the coefficients come
// about.
TEST(LadderQuorvel, RecurrencesAndDisplayCurvesMatchNumpyModels)
{
    const std::string file = ProcessScratchFile("ladder_quorvel.bin");
    std::ofstream out(file, std::ios::binary);
    constexpr int32_t Length = 3000, Points = 128;
    int32_t cases = 0;
    // 2 types · 2 rates · 3 settings · 2 levels make 24 cases. Level 0.5 stays in the gentle part
    // of the saturations, while 60 exceeds the ladder's threshold of 50 and drives the quorvel's
    // feedback past 4.
    for (int32_t type : {17, 16})
        for (float rate : {44100.0f, 192000.0f})
            for (const auto& setting : {std::pair{0.2f, 0.0f}, std::pair{0.6f, 0.7f}, std::pair{1.0f, 1.0f}})
                for (float level : {0.5f, 60.0f}) {
                    auto f = MakeFourPoleModel(type, rate, setting.first, setting.second);
                    ModuleRig rig(1);
                    Signal in = MakeSignal(1, Length), response = MakeSignal(1, Length);
                    // A fixed seed restarts for each case, so a reported failure can be reproduced
                    // exactly.
                    uint32_t seed = 7;
                    for (int32_t i = 0; i < Length; ++i) {
                        seed = seed * 1664525u + 1013904223u;
                        // The first half is noise: the seed read as a signed integer and scaled by
                        // 2^-31 lies in −1 … 1. The second half is a rising sine whose phase grows
                        // as 0.00002 i², from about 0.06 to 0.12 radians per sample.
                        in[0][size_t(i)] = level * (i < Length / 2 ? float(int32_t(seed)) * 0x1p-31f
                                                                   : std::sin(0.002f * float(i) * float(i) / 100.0f));
                    }
                    // Three blocks cover the 3000 frames. The Python models run straight through,
                    // so filter memories lost between blocks would show as an error from frame
                    // 1000 on.
                    for (int32_t at = 0; at < Length; at += 1000)
                        rig.Run(*f, in, response, at, 1000);
                    std::vector<double> display(Points);
                    f->GetMagnitudeResponse(display.data(), Points);
                    // The head has six floats for both types, padded with zeros for the ladder, so
                    // that records keep one size and the reader can step by fixed offsets.
                    std::vector<float> head = {float(type), 0, 0, 0, 0, 0};
                    if (auto* l = dynamic_cast<LadderFilter*>(f.get()))
                        head = {17.0f, l->cutoffCoefficient, l->feedbackAmount, l->angularStep, 0.0f, 0.0f};
                    if (auto* q = dynamic_cast<QuorvelFilter*>(f.get()))
                        head = {16.0f, q->g1, q->g2, q->zeta1, q->zeta2, q->angularStep};
                    // A record takes 24 + 12000 + 12000 + 1024 = 25048 bytes. Order, lengths and
                    // number types must match the frombuffer calls in the script, which also
                    // repeats 3000 and 128 as L and P.
                    out.write(reinterpret_cast<const char*>(head.data()), 6 * sizeof(float));
                    out.write(reinterpret_cast<const char*>(in[0].data()), Length * sizeof(float));
                    out.write(reinterpret_cast<const char*>(response[0].data()), Length * sizeof(float));
                    out.write(reinterpret_cast<const char*>(display.data()), Points * sizeof(double));
                    ++cases;
                }
    // Closing flushes the stream. Without it the script could read a file whose last record is
    // still partly in the buffer.
    out.close();
    // The models work on float32 scalars to reproduce the filters' rounding, and the curves are
    // computed in double. A case counts as bad when a sample differs by more than 1e-5 or a curve
    // point by more than 1e-9 relative. The curve frequencies are 10 · 2^(10.965784 i / 128) Hz,
    // from 10 Hz to just under 20 kHz. Where the formula's limit is passed, the expected value is
    // the largest float.
    std::string report = RunPython(
        "import numpy as np\n"
        "f = np.float32\n"
        "data = open('" + file + "', 'rb').read()\n"
        "L, P, at, bad = 3000, 128, 0, []\n"
        "def sigma(y):\n"
        "    if y > f(50): return f(25)\n"
        "    if y < f(-50): return f(-25)\n"
        "    return (f(1) - f(0.01) * abs(y)) * y\n"
        "def ladder(G, K, xs):\n"
        "    a, d, g = G * f(0.7692308), f(1) - G, f(1e-12)\n"
        "    prev = s1 = s2 = s3 = s4 = phi = f(0); out = []\n"
        "    for x in xs:\n"
        "        t = ((prev + x) * f(0.5) - phi) * a\n"
        "        y = s1 + t; s1 = t * f(0.3) + g + d * y; u = sigma(y)\n"
        "        y = s2 + a * u; s2 = d * y + f(0.3) * a * u + g; u = sigma(y)\n"
        "        y = s3 + a * u; s3 = d * y + f(0.3) * a * u + g; u = sigma(y)\n"
        "        y = s4 + a * u; s4 = d * y + f(0.3) * a * u + g; u4 = sigma(y)\n"
        "        t = ((x - g) - K * u4) * a\n"
        "        y = s1 + t; s1 = d * y + f(0.3) * t + g; u = sigma(y)\n"
        "        y = s2 + a * u; s2 = d * y + f(0.3) * a * u + g; u = sigma(y)\n"
        "        y = s3 + a * u; s3 = d * y + f(0.3) * a * u + g; u = sigma(y)\n"
        "        y = s4 + a * u; s4 = d * y + f(0.3) * a * u + g\n"
        "        phi = sigma(y) * K + g; prev = x; out.append(s4)\n"
        "    return np.array(out, np.float64)\n"
        "def quorvel(g1, g2, z1, z2, xs):\n"
        "    l1 = l2 = b1 = b2 = nu = f(0); out = []\n"
        "    for x in xs:\n"
        "        b1 = b1 + g1 * (x - nu - z1 * b1 - l1)\n"
        "        l1 = l1 + g1 * b1 + f(1e-7)\n"
        "        b2 = b2 + g2 * (z2 * (l1 - b2) - l2)\n"
        "        l2 = l2 + g2 * b2\n"
        "        nu = f(0.2667) if l2 >= f(4) else f(-0.2667) if l2 <= f(-4) else f(0.13335) * l2 - f(0.01666875) * l2 * abs(l2)\n"
        "        out.append(l2)\n"
        "    return np.array(out, np.float64)\n"
        "cases = 0\n"
        "while at < len(data):\n"
        "    head = np.frombuffer(data, '<f4', 6, at); at += 24\n"
        "    xs = np.frombuffer(data, '<f4', L, at); at += 4 * L\n"
        "    ys = np.frombuffer(data, '<f4', L, at).astype(np.float64); at += 4 * L\n"
        "    shown = np.frombuffer(data, '<f8', P, at); at += 8 * P\n"
        "    cases += 1\n"
        "    w = 2.0 ** (np.arange(P) / P * float(f(10.965784)))\n"
        "    if head[0] == 17:\n"
        "        G, K, step = head[1], head[2], float(head[3])\n"
        "        model = ladder(G, K, xs)\n"
        "        x = (1 / float(G) if G > f(1e-12) else 1e12) * w * 10 * step\n"
        "        a, b = 2 * x, 1 - x * x\n"
        "        expect = np.where(x <= 1e6, 1 / ((2 * a * b) ** 2 + (b * b + float(K) - a * a) ** 2), float(np.finfo(np.float32).max))\n"
        "    else:\n"
        "        g1, g2, z1, z2, step = head[1:6]\n"
        "        model = quorvel(g1, g2, z1, z2, xs)\n"
        "        w = w * 10 * float(step)\n"
        "        g = [float(f(1e-12))] * 2 if g1 < f(1e-12) else [float(g1), float(g2)]\n"
        "        z = np.exp(-1j * w); zeta = [float(z1), float(z2)]\n"
        "        D = [np.abs(1 + (g[s] ** 2 - 2 + zeta[s] * g[s]) * z + (1 - zeta[s] * g[s]) * z * z) ** 2 for s in range(2)]\n"
        "        expect = np.where(w <= float(f(3.14)), g[0] ** 4 * g[1] ** 4 * zeta[1] ** 2 / (D[0] * D[1]), float(np.finfo(np.float32).max))\n"
        "    err = np.abs(model - ys).max()\n"
        "    rel = np.abs(shown / expect - 1).max()\n"
        "    if err > 1e-5 or rel > 1e-9: bad.append((int(head[0]), float(head[1]), err, rel))\n"
        "print(len(bad), cases)\n"
        "for b in bad: print(b)\n");
    // The first line must read "0 24". Comparing the case count too catches a script that read
    // fewer records than were written. On failure the report lists type, first coefficient and
    // both errors of each bad case.
    EXPECT_EQ(report.substr(0, report.find('\n')), "0 " + std::to_string(cases)) << report;
}

TEST(LadderQuorvel, CutoffFollowsTheNoteScaleAtEveryRate)
{
    // The cutoff spans 100 semitones, from note 20 to note 120: note = 20 + 100 · cutoff. Cutoff
    // 0.49 gives note 69, which is 440 Hz; cutoff 0 gives 440 · 2^(−49/12) = 25.96 Hz.
    EXPECT_NEAR(NoteFrequency(0.0f), 25.96f, 0.01f);
    EXPECT_NEAR(NoteFrequency(1.0f), 8372.0f, 1.0f);
    EXPECT_NEAR(NoteFrequency(0.49f), 440.0f, 0.05f) << "note 69";
    // Cutoffs outside 0 … 1 are held to the ends, and a NaN counts as 0, so the result is a usable
    // frequency for these inputs too.
    EXPECT_EQ(NoteFrequency(-3.0f), NoteFrequency(0.0f));
    EXPECT_EQ(NoteFrequency(7.0f), NoteFrequency(1.0f));
    EXPECT_EQ(NoteFrequency(std::nanf("")), NoteFrequency(0.0f));
    LadderFilter ladder;
    ladder.SetSampleRate(44100.0f);
    ladder.SetCutoffAndResonance(1.0f, 2.0f);
    // π · 8372 / 44100 is about 0.596. At 8000 Hz the same expression would give about 3.29, so
    // the limit of 0.785 takes over below.
    EXPECT_NEAR(ladder.cutoffCoefficient, 0.60f, 0.01f);
    EXPECT_EQ(ladder.feedbackAmount, 4.0f);
    ladder.SetSampleRate(8000.0f);
    ladder.SetCutoffAndResonance(1.0f, -1.0f);
    EXPECT_EQ(ladder.cutoffCoefficient, 0.5f * 1.57f) << "held at 0.785";
    EXPECT_EQ(ladder.feedbackAmount, 0.0f);
    QuorvelFilter quorvel;
    quorvel.SetSampleRate(44100.0f);
    quorvel.SetCutoffAndResonance(0.5f, 0.0f);
    // At resonance 0 the shape q is 0.12, which gives 2 − 0.24 = 1.76 and 2 − 0.192 = 1.808.
    EXPECT_FLOAT_EQ(quorvel.zeta1, 1.76f);
    EXPECT_FLOAT_EQ(quorvel.zeta2, 1.808f);
    EXPECT_FLOAT_EQ(quorvel.limit1, 0.7352f);
    quorvel.SetCutoffAndResonance(1.0f, 1.0f);
    EXPECT_NEAR(quorvel.zeta1, 0.12f, 1e-6f);
    EXPECT_NEAR(quorvel.zeta2, 0.496f, 1e-6f);
    // 6.283 · 8372 / 44100 = 1.193 lies below the limit at resonance 1, 0.293 · 2.3075 + 0.7352 =
    // 1.411. At resonance 0 the limit of 0.7352 would have cut it.
    EXPECT_NEAR(quorvel.g1, 1.193f, 1e-3f) << "let through by the limit of resonance 1";
}

// The quorvel's coefficients against their formulas: the resonance shape
// q (0.12 … 0.94, two lines meeting at 0.7), the dampings 2 − 2q and
// 2 − 1.6q, the limit h = 0.293 r (1.3075 + r) + 0.7352, and the plain
// angular frequency 6.283 f / rate capped at h; resonances held to 0 … 1.
TEST(LadderQuorvel, QuorvelCoefficientsFollowTheirFormulas)
{
    for (float rate : {44100.0f, 96000.0f})
        for (float cutoff : {0.0f, 0.3f, 0.62f, 0.95f, 1.0f})
            for (float resonance : {-0.5f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f}) {
                QuorvelFilter f;
                f.SetSampleRate(rate);
                f.SetCutoffAndResonance(cutoff, resonance);
                // The resonances −0.5 and 1.5 must give the same coefficients as 0 and 1.
                const double r = std::clamp(double(resonance), 0.0, 1.0);
                // Both lines give 0.7 at r = 0.5, so it doesn't matter which side owns that point.
                // For r = 0.25, q is 0.41 and the dampings are 1.18 and 1.344.
                const double q = r >= 0.5 ? 0.48 * r + 0.46 : 1.16 * r + 0.12;
                const double h = 0.293 * r * (1.3075 + r) + 0.7352;
                const double hz = NoteFrequency(cutoff);
                // Cutoff 0.95 is about 6272 Hz, or 0.894 at 44100 Hz. That is capped at resonance
                // 0 (limit 0.735) and 0.25 (limit 0.849) but passes at 0.5, where the limit is
                // 1.0.
                const double g = std::min(6.283 * hz / rate, h);
                const std::string where = std::to_string(rate) + " Hz, " + std::to_string(cutoff) + ", " +
                                          std::to_string(resonance);
                // The tolerance is relative because g runs from about 0.0017 to 1.19, and an
                // absolute one would be too loose for the low cutoffs.
                auto near = [](double value, double expected) {
                    return std::fabs(value - expected) <= 1e-6 * std::fabs(expected);
                };
                EXPECT_EQ(f.cutoffHertz, float(hz)) << where;
                // The angle is not capped and uses the full π, while g uses the rounded 6.283. The
                // two constants differ by about 3e-5 relative, more than the tolerance, so
                // exchanging them would fail.
                EXPECT_TRUE(near(f.angle, std::numbers::pi * hz / rate)) << where << ": " << f.angle;
                EXPECT_TRUE(near(f.zeta1, 2.0 - 2.0 * q)) << where << ": " << f.zeta1;
                EXPECT_TRUE(near(f.zeta2, 2.0 - 1.6 * q)) << where << ": " << f.zeta2;
                EXPECT_TRUE(near(f.limit1, h) && f.limit2 == f.limit1) << where;
                EXPECT_TRUE(near(f.g1, g) && f.g2 == f.g1) << where << ": " << f.g1 << " for " << g;
            }
    // At 44100 Hz and resonance 0 every cutoff above about 5160 Hz stops at
    // the same limit.
    QuorvelFilter a, b;
    a.SetSampleRate(44100.0f);
    b.SetSampleRate(44100.0f);
    // Uncapped, these cutoffs would give about 0.894 and 1.193, so equal coefficients can only
    // come from the limit.
    a.SetCutoffAndResonance(0.95f, 0.0f);
    b.SetCutoffAndResonance(1.0f, 0.0f);
    EXPECT_EQ(a.g1, 0.7352f);
    EXPECT_EQ(b.g1, 0.7352f);

    // At 22050 Hz the display's top frequencies lie above 3.14 radians per
    // sample, where it shows the largest float instead of a value.
    a.SetSampleRate(22050.0f);
    a.SetCutoffAndResonance(0.5f, 0.5f);
    double curve[128];
    a.GetMagnitudeResponse(curve, 128);
    int32_t top = 0;
    for (int32_t i = 0; i < 128; ++i) {
        // The frequency of display point i in radians per sample. The bound of 3.14 lies near
        // 11020 Hz at this rate, so points 118 to 127 are above it.
        const double w = std::pow(2.0, i / 128.0 * 10.965784) * 10.0 * 6.283 / 22050.0;
        // A point this close to the bound could fall on either side through rounding alone, so it
        // is left out.
        if (std::fabs(w - 3.14) < 1e-4)
            continue;
        top += w > 3.14;
        EXPECT_EQ(curve[i] == double(std::numeric_limits<float>::max()), w > 3.14) << i;
        EXPECT_TRUE(std::isfinite(curve[i]));
    }
    // Makes sure the curve really crosses the bound. Otherwise the comparisons above would pass
    // without having tested the replacement value.
    EXPECT_GT(top, 5);
}

// A constant input settles where neither stage moves: B1 = −1e-7 / g1 (the
// denormal offset of L1 balanced), B2 = 0, L2 = ζ2 (x − ν(L2) + ζ1·1e-7 /
// g1), with the saturated feedback ν = 0.13335 L2 (1 − |L2| / 8) within ±4
// and ±0.2667 beyond. Silence therefore settles on a small constant that
// keeps the filter active at low cutoffs only.
TEST(LadderQuorvel, QuorvelSettlesOnItsFixedPoint)
{
    struct Case {
        float cutoff, resonance, level;
    };
    // The cases cover both branches of the feedback. Level 1.5 settles near 2.3, inside ±4, while
    // levels ±3 settle near ±4.94 and level 20 near 17.4, where the feedback stays at ±0.2667.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},  {1.0f, 0.0f, 0.0f},    {0.5f, 0.0f, 0.0f},  {0.5f, 0.5f, 0.0f},
        {0.5f, 0.0f, 0.01f}, {0.5f, 0.5f, -0.01f},  {0.5f, 0.0f, 1.5f},  {0.3f, 0.0f, 3.0f},
        {0.3f, 0.0f, -3.0f}, {0.7f, 0.5f, 20.0f},
    };
    for (const Case& c : cases) {
        QuorvelFilter f;
        f.SetSampleRate(44100.0f);
        f.SetCutoffAndResonance(c.cutoff, c.resonance);
        f.ClearState();
        ModuleRig rig(1);
        Signal in = MakeSignal(1, 1024, c.level), out = MakeSignal(1, 1024);
        // The same constant block is fed 128 times, 131072 frames or about 3 seconds, so that even
        // the lowest cutoff comes to rest.
        for (int32_t block = 0; block < 128; ++block)
            rig.Run(f, in, out, 0, 1024);
        const double g1 = f.g1, zeta1 = f.zeta1, zeta2 = f.zeta2;
        // The branches meet at ±4: 0.13335 · 4 · (1 − 0.5) = 0.2667. The jump-free curve is what
        // leaves the residual with a single root.
        auto feedback = [](double y) {
            return y >= 4.0 ? 0.2667 : y <= -4.0 ? -0.2667 : 0.13335 * y * (1.0 - std::fabs(y) / 8.0);
        };
        // The residual grows with L2, so the root lies by bisection.
        auto residual = [&](double y) { return y - zeta2 * (c.level - feedback(y) + zeta1 * 1e-7 / g1); };
        double low = -1e3, high = 1e3;
        // A positive residual means the middle lies above the root, so the upper bound moves down,
        // and otherwise the lower bound moves up. The width of 2000 halves each time, so 200 steps
        // are more than enough to resolve roots as small as 3e-7.
        for (int32_t k = 0; k < 200; ++k)
            (residual(0.5 * (low + high)) > 0.0 ? high : low) = 0.5 * (low + high);
        const double expected = 0.5 * (low + high);
        const std::string where = std::to_string(c.cutoff) + ", " + std::to_string(c.resonance) + ", level " +
                                  std::to_string(c.level);
        // The tolerance can be relative because the expected value isn't zero even for silence,
        // thanks to the 1e-7 offset.
        EXPECT_NEAR(out[0][1023], expected, 1e-4 * std::fabs(expected)) << where;
        // The first and last frame of the final block must be bit-identical, which rules out a
        // value that is merely passing close to the fixed point.
        EXPECT_EQ(out[0][1023], out[0][0]) << where << ": settled";
        // The filter counts as active above 2^-20, about 9.5e-7. In silence at resonance 0, the
        // lowest cutoff settles near 6.9e-5 and stays active, while the top cutoff settles near
        // 3.5e-7 and doesn't.
        EXPECT_EQ(f.IsActive(), std::fabs(expected) > 0x1p-20) << where;
        if (c.level == 0.0f && c.resonance == 0.0f && c.cutoff == 0.0f) {
            EXPECT_NEAR(expected, 6.9e-5, 0.1e-5) << "silence at the lowest cutoff stays active";
        }
        if (c.level == 0.0f && c.resonance == 0.0f && c.cutoff == 1.0f) {
            EXPECT_FALSE(f.IsActive()) << "silence at the top cutoff falls below the tail";
        }
    }
}

// The amplitude of a small steady sine at hz after the filter.
double SineGain(int32_t type, float cutoff, double hz)
{
    // Resonance 0 and an input of 0.01 keep the saturations nearly linear, so the measured value
    // is a property of the filter and not of the level.
    auto f = MakeFourPoleModel(type, 44100.0f, cutoff, 0.0f);
    ModuleRig rig(1);
    constexpr int32_t Frames = 44100;
    Signal in = MakeSignal(1, Frames), out = MakeSignal(1, Frames);
    for (int32_t i = 0; i < Frames; ++i)
        in[0][size_t(i)] = 0.01f * float(std::sin(2.0 * std::numbers::pi * hz * i / 44100.0));
    // Only whole blocks are run, 43 · 1024 = 44032 frames. The rest of the output is never filled,
    // so the window below ends at that frame and not at Frames.
    for (int32_t at = 0; at + 1024 <= Frames; at += 1024)
        rig.Run(*f, in, out, at, 1024);
    // Correlation over the last whole cycles.
    const int32_t end = Frames / 1024 * 1024;
    // Half a second's worth of whole cycles: at 246.9 Hz this is 123 cycles or 21966 frames. Whole
    // cycles make a constant offset cancel in the sums, and the frames before the window give the
    // start-up transient time to fade.
    const auto cycles = int32_t(hz * 0.5);
    const auto length = int32_t(std::lround(cycles * 44100.0 / hz));
    double re = 0.0, im = 0.0;
    for (int32_t i = end - length; i < end; ++i) {
        re += out[0][size_t(i)] * std::sin(2.0 * std::numbers::pi * hz * i / 44100.0);
        im += out[0][size_t(i)] * std::cos(2.0 * std::numbers::pi * hz * i / 44100.0);
    }
    // Sine and cosine sums together give the amplitude whatever the phase shift. The factor 2 /
    // length turns the correlation into an amplitude, and dividing by 0.01 relates it to the
    // input.
    return 2.0 * std::hypot(re, im) / length / 0.01;
}

TEST(LadderQuorvel, AtResonanceZeroTheyFall24DecibelsPerOctave)
{
    for (int32_t type : {17, 16})
        for (float cutoff : {0.15f, 0.3f}) {
            const double hz = NoteFrequency(cutoff);
            // Both frequencies lie well above the cutoff, one octave apart, where each of the four
            // poles contributes about 6 dB. The highest, about 1175 Hz, is still far below half
            // the sample rate, so the slope isn't bent there.
            const double slope = 20.0 * std::log10(SineGain(type, cutoff, 4.0 * hz) / SineGain(type, cutoff, 8.0 * hz));
            EXPECT_NEAR(slope, 24.0, 2.0) << type << " at " << hz << " Hz";
        }
}

// At full resonance the ladder's stage saturation and the quorvel's
// saturated feedback keep any ringing or oscillation bounded, even after a
// burst far above full scale.
TEST(LadderQuorvel, SaturationsBoundThemAtFullResonance)
{
    for (int32_t type : {17, 16})
        for (float cutoff : {0.0f, 0.5f, 1.0f}) {
            auto f = MakeFourPoleModel(type, 44100.0f, cutoff, 1.0f);
            ModuleRig rig(1);
            Signal in = MakeSignal(1, 1024), out = MakeSignal(1, 1024);
            uint32_t seed = 3;
            float peak = 0.0f;
            // Four blocks of noise up to ±40 are followed by 82 silent ones, about 1.9 seconds.
            // The filter is not cleared in between, so whatever still sounds is its own ringing.
            for (int32_t block = 0; block < 86; ++block) {
                for (float& x : in[0]) {
                    seed = seed * 1664525u + 1013904223u;
                    x = block < 4 ? 40.0f * float(int32_t(seed)) * 0x1p-31f : 0.0f;
                }
                rig.Run(*f, in, out, 0, 1024);
                for (float y : out[0]) {
                    ASSERT_TRUE(std::isfinite(y));
                    // The burst itself is only checked for being finite. The peak is taken from
                    // the silent blocks, where the input no longer contributes.
                    if (block >= 4)
                        peak = std::max(peak, std::fabs(y));
                }
            }
            // The ladder's saturation reaches at most 25, which its bound sits just above. In the
            // quorvel only the feedback is saturated and not the output, so its bound is wider.
            EXPECT_LT(peak, type == 17 ? 26.0f : 64.0f) << type << " at cutoff " << cutoff;
        }
}

// The ladder takes another's G, K and angular step only while it is
// neither changed nor modulated and the two targets lie within 1e-5; it
// always takes the target and the resonance. Its tail test reads the last
// block's output, never the memories.
TEST(LadderQuorvel, LadderCopiesCoefficientsOnlyWhenSteadyAndItsTailIsItsOutput)
{
    enum State { Steady, Far, Changed, CutoffSource, ResonanceSource };
    // Only the pointer matters for this test: a non-null source marks the parameter as modulated,
    // which is enough to hold the coefficients back.
    const float grid[32] = {};
    for (State state : {Steady, Far, Changed, CutoffSource, ResonanceSource}) {
        LadderFilter running, settings;
        running.SetSampleRate(44100.0f);
        // Different rates and resonances make all three coefficients differ between the two
        // filters, so the comparisons below can tell which one they came from.
        settings.SetSampleRate(96000.0f);
        running.SetCutoffAndResonance(0.5f, 0.2f);
        // A step of 8e-6 is just inside the 1e-5 allowed for copying, while 0.8 is far outside it.
        settings.SetCutoffAndResonance(state == Far ? 0.8f : 0.5f + 8e-6f, 0.9f);
        running.changed = state == Changed;
        running.cutoffModulation = state == CutoffSource ? grid : nullptr;
        running.resonanceModulation = state == ResonanceSource ? grid : nullptr;
        // A snapshot, because the copy may overwrite the very values that are expected to stay.
        const LadderFilter before = running;
        running.CopySettings(settings);
        const LadderFilter& taken = state == Steady ? settings : before;
        EXPECT_EQ(running.cutoffCoefficient, taken.cutoffCoefficient) << state;
        EXPECT_EQ(running.feedbackAmount, taken.feedbackAmount) << state;
        EXPECT_EQ(running.angularStep, taken.angularStep) << state;
        EXPECT_EQ(running.targetCutoff, settings.targetCutoff) << state;
        EXPECT_EQ(running.resonance, 0.9f) << state;
    }

    LadderFilter ladder;
    ModuleRig rig(1);
    rig.SetUp(ladder, EffectClassId(EffectFilter, 17), 44100.0f);
    ladder.SetCutoffAndResonance(0.5f, 0.0f);
    Signal in = MakeSignal(1, 64), out = MakeSignal(1, 64);
    rig.Run(ladder, in, out, 0, 64);
    // Planted after the block has run, so the stored output is silent while a memory is not. A
    // tail test that looked at the memories would report active here.
    ladder.memory[0].s4 = 0.5f;
    EXPECT_FALSE(ladder.IsActive()) << "a silent block, whatever the memories hold";
    in[0][10] = 0.5f;
    rig.Run(ladder, in, out, 0, 64);
    EXPECT_TRUE(ladder.IsActive());
    ladder.SetKeepActive(true);
    rig.Run(ladder, MakeSignal(1, 64), out, 0, 0);
    EXPECT_TRUE(ladder.IsActive());
}

}
