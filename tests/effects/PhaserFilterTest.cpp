// The phaser filter: its notches where the four all-pass stages turn an odd
// multiple of 180 degrees (scipy's freqz of the chain), its gain at DC and
// at the Nyquist frequency with feedback, its coefficient range and its
// display curve.
#include "tests/effects/ModuleRig.h"
#include "tests/effects/ShapedFilterKinds.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

namespace {

void SetUpPhaser(PhaserFilter& f, float cutoff, float resonance, float rate = 44100.0f)
{
    f.SetSampleRate(rate);
    f.SetCutoffAndResonance(cutoff, resonance);
    f.ClearState();
}

TEST(PhaserFilter, NotchesLieWhereTheAllPassChainTurnsOddHalfCycles)
{
    const std::string file = ProcessScratchFile("phaser_impulses.bin");
    std::ofstream out(file, std::ios::binary);
    constexpr int32_t Length = 1 << 16;
    for (float cutoff : {0.0f, 0.3f, 0.7f, 1.0f}) {
        PhaserFilter f;
        SetUpPhaser(f, cutoff, 0.0f);
        ModuleRig rig(1);
        Signal in = MakeSignal(1, Length), response = MakeSignal(1, Length);
        in[0][0] = 1.0f;
        for (int32_t at = 0; at < Length; at += 1024)
            rig.Run(f, in, response, at, 1024);
        out.write(reinterpret_cast<const char*>(&f.allpass), sizeof(float));
        out.write(reinterpret_cast<const char*>(response[0].data()), Length * sizeof(float));
    }
    out.close();
    // Each notch of the response (the lowest bin of a dip below -40 dB) lies
    // within 0.5 % of a frequency where the chain's unwrapped phase is an
    // odd multiple of π, and every such frequency has its notch.
    std::string report = RunPython(
        "import numpy as np\n"
        "from scipy import signal\n"
        "data = open('" + file + "', 'rb').read()\n"
        "L, at, bad, notches = 1 << 16, 0, [], 0\n"
        "while at < len(data):\n"
        "    a = float(np.frombuffer(data, '<f4', 1, at)[0]); at += 4\n"
        "    h = np.frombuffer(data, '<f4', L, at).astype(np.float64); at += 4 * L\n"
        "    N = 1 << 18; w = np.pi * np.arange(N // 2 + 1) / (N // 2)\n"
        "    chain = signal.freqz([a, -1.0], [1.0, -a], worN=w)[1] ** 4\n"
        "    phase = -np.unwrap(np.angle(chain))\n"
        "    odd = np.arange(1, int(phase[-1] / np.pi) + 1, 2) * np.pi\n"
        "    expected = np.interp(odd, phase, w)\n"
        "    got = np.abs(np.fft.rfft(h, N))\n"
        "    mid = got[1:-1]\n"
        "    found = w[1:-1][(mid <= got[:-2]) & (mid < got[2:]) & (mid < 0.01)]\n"
        "    notches += len(found)\n"
        "    if len(found) != len(expected) or np.any(np.abs(found / expected - 1) > 0.005):\n"
        "        bad.append((a, list(found), list(expected)))\n"
        "print(len(bad), notches)\n"
        "for b in bad: print(b)\n");
    EXPECT_EQ(report.substr(0, report.find(' ')), "0") << report;
}

// The steady gain of a constant and of an alternating input: 0.5 + 0.5 /
// (1 − φ) at DC.
TEST(PhaserFilter, GainAtDcAndNyquistFollowsTheFeedback)
{
    for (float resonance : {0.0f, 0.5f, 1.0f})
        for (float cutoff : {0.0f, 1.0f}) {
            PhaserFilter f;
            SetUpPhaser(f, cutoff, resonance, 96000.0f);
            ModuleRig rig(2);
            Signal in = MakeSignal(2, 1024), out = MakeSignal(2, 1024);
            for (int32_t i = 0; i < 1024; ++i) {
                in[0][size_t(i)] = 0.1f;
                in[1][size_t(i)] = i % 2 ? -0.1f : 0.1f;
            }
            for (int32_t block = 0; block < 64; ++block)
                rig.Run(f, in, out, 0, 1024);
            const double phi = 0.85 * resonance;
            EXPECT_NEAR(out[0][1023] / 0.1, 0.5 + 0.5 / (1.0 - phi), 1e-3) << resonance << ", " << cutoff;
            // The feedback is the last stage's previous output: at the
            // Nyquist frequency its delay turns the sign, so the loop gives
            // 1 / (1 + φ) there.
            EXPECT_NEAR(std::fabs(out[1][1023]) / 0.1, 0.5 + 0.5 / (1.0 + phi), 1e-3) << resonance << ", " << cutoff;
        }
    EXPECT_NEAR(0.5 + 0.5 / (1.0 - 0.85), 3.83, 0.01);
}

TEST(PhaserFilter, CoefficientsAndDisplayCurve)
{
    PhaserFilter f;
    SetUpPhaser(f, 0.0f, 0.0f, 48000.0f);
    EXPECT_FLOAT_EQ(f.allpass, 0.98f / 1.02f);
    SetUpPhaser(f, 1.0f, 2.0f, 192000.0f);
    EXPECT_NEAR(f.allpass, 0.65f / 1.35f, 1e-6f);
    EXPECT_FLOAT_EQ(f.feedback, 0.85f);
    SetUpPhaser(f, -1.0f, -1.0f);
    EXPECT_FLOAT_EQ(f.allpass, 0.98f / 1.02f);
    EXPECT_EQ(f.feedback, 0.0f);
    // The display curve takes the current cutoff and the resonance value as
    // they are, unclamped.
    f.currentCutoff = 0.3f;
    f.resonance = 1.4f;
    double curve[64];
    f.GetMagnitudeResponse(curve, 64);
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_DOUBLE_EQ(curve[i], (double(1.4f) * 2.0 + 0.5) *
                                           std::sin(i * (1.0 / 64) * std::numbers::pi * (double(0.3f) * 5.0 + 2.0) +
                                                    (1.0 - double(0.3f)) * std::numbers::pi * 1.6) +
                                       2.0);
}

}
