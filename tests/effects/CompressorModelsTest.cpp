// The compressor's parameter set-up per model, and its three models against
// an independent numpy model on noise, sine bursts, steps and a linked pair
// of opposite channels.
#include "effects/modules/CompressorDsp.h"
#include "tests/effects/ModuleRig.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float CompressorRate = 48000.0f;

TEST(CompressorModels, CoefficientsPerModel)
{
    CompressorDsp c;
    c.SetSampleRate(44100.0f);
    // classic: full-compression gain threshold^(1 − ratio); attack and
    // release factors per whole frame, a time of 0 ms counting as 1 frame.
    c.SetParameters(0.5f, 0.5f, 10.0f, 0.0f, CompressorDsp::Classic, true);
    EXPECT_NEAR(c.classicReductionGain, 0.70710678f, 1e-7f);
    EXPECT_DOUBLE_EQ(c.classicAttack, std::pow(0.625, 1.0 / 441.0));
    EXPECT_DOUBLE_EQ(c.classicRelease, 1.0 / 3.0);
    EXPECT_EQ(c.model, CompressorDsp::Classic);
    EXPECT_TRUE(c.stereoLink);

    // enhanced: releases below 50 ms and attacks below 1 ms count as those.
    struct EnhancedCase {
        float ratio, attack, release;
        float rate, releaseFactor;
        double q, attackLog;
    };
    const EnhancedCase enhanced[] = {
        {1.0f, 20.0f, 200.0f, 2513.2f / (44100.0f * 20.0f), 1.0f - 1778.3f / (44100.0f * 200.0f),
         1.0 / 1.13 - 0.884, std::log(20.0)},
        {0.01f, 0.5f, 10.0f, 2513.2f / 44100.0f, 1.0f - 1778.3f / (44100.0f * 50.0f), 5.0, 0.0},
        {0.04f, 0.0f, 50.0f, 2513.2f / 44100.0f, 1.0f - 1778.3f / (44100.0f * 50.0f), 1.0 / 0.17 - 0.884, 0.0},
    };
    for (const EnhancedCase& e : enhanced) {
        c.SetParameters(0.25f, e.ratio, e.attack, e.release, CompressorDsp::Enhanced, false);
        EXPECT_EQ(c.enhancedSmoothing, e.rate) << e.ratio;
        EXPECT_EQ(c.enhancedRelease, e.releaseFactor) << e.ratio;
        EXPECT_NEAR(c.enhancedScale, 4.0 * e.q * (1.0 + 2.0 * e.attackLog * 0.14476472536076904),
                    1e-6 * std::fabs(c.enhancedScale))
            << e.ratio;
    }
    EXPECT_NEAR(1.0 / 1.13 - 0.884, 0.000956, 1e-6);

    // pro: attack held to 0.1 … 10 ms, release to 10 … 1000 ms; threshold
    // level 6·log2; make-up two thirds of the full-scale reduction.
    struct ProCase {
        float attack, release, heldAttack, heldRelease;
    };
    for (const ProCase& p : {ProCase{0.01f, 1.0f, 0.1f, 10.0f}, ProCase{50.0f, 5000.0f, 10.0f, 1000.0f},
                             ProCase{2.0f, 100.0f, 2.0f, 100.0f}}) {
        c.SetParameters(0.125f, 0.25f, p.attack, p.release, CompressorDsp::Pro, false);
        EXPECT_EQ(c.pro.attackTime, p.heldAttack);
        EXPECT_EQ(c.pro.releaseTime, p.heldRelease);
        EXPECT_FLOAT_EQ(c.pro.releaseFactor, 0.693147f / (p.heldRelease * 0.001f * 44100.0f));
        EXPECT_FLOAT_EQ(c.pro.thresholdLevel, -18.0f);
        EXPECT_EQ(c.pro.ratioMinusOne, -0.75f);
        EXPECT_EQ(c.pro.oneMinusRatio, 0.75f);
        EXPECT_FLOAT_EQ(c.pro.makeUpLevel, 0.75f * -18.0f * -0.666f);
        // The detector is the cookbook low-pass with Q = 1 / (2 · 0.91) at
        // 1 / attack Hz, in the feedback convention, from the polynomial
        // sine and cosine (within the rounding of 1 − c in floats).
        const BiquadSection& k = c.pro.detectorFilter;
        const double w = 2.0 * std::numbers::pi * (1000.0 / p.heldAttack) / 44100.0, ww = w * w;
        const double sine =
            w * (1 + ww * (-0.166667 + ww * (0.00833333 + ww * (-0.000198409 + ww * (2.7526e-06 + ww * -2.39e-08)))));
        const double cosine =
            1 + ww * (-0.499923 + ww * (0.0416666 + ww * (-0.00138884 + ww * (2.47609e-05 + ww * -2.605e-07))));
        const double alpha = 0.91 * sine, g = 1.0 / (1.0 + alpha);
        // Float evaluation: a few units of rounding of the terms, each below 2.
        auto near = [](double value, double expected) {
            return std::fabs(value - expected) <= 2e-7 + 1e-5 * std::fabs(expected);
        };
        EXPECT_TRUE(near(k.b0, (1.0 - cosine) * 0.5 * g)) << k.b0;
        EXPECT_TRUE(near(k.a1, 2.0 * cosine * g)) << k.a1;
        EXPECT_TRUE(near(k.a2, -(1.0 - alpha) * g)) << k.a2;
        EXPECT_EQ(k.b0, k.b2);
        EXPECT_EQ(k.b1, 2.0f * k.b0);
    }

    // A threshold at or below 0, or NaN, counts as 0.0004: every model's
    // coefficients stay finite.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
        for (int32_t model : {0, 1, 2}) {
            c.SetParameters(bad, 0.5f, 0.0f, 0.0f, model, false);
            EXPECT_EQ(c.threshold, 0.0004f);
            EXPECT_TRUE(std::isfinite(c.classicReductionGain) && std::isfinite(c.enhancedScale) &&
                        std::isfinite(c.pro.thresholdLevel) && std::isfinite(c.pro.makeUpLevel))
                << model;
        }
    // Another model value prepares nothing.
    const float scale = c.enhancedScale;
    c.SetParameters(0.5f, 0.1f, 3.0f, 3.0f, 7, false);
    EXPECT_EQ(c.enhancedScale, scale);
    EXPECT_EQ(c.model, 7);
}

Signal CompressorSignal(int32_t kind, int32_t frames)
{
    Signal x = MakeSignal(2, frames);
    std::mt19937 random(uint32_t(152 + kind));
    std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
    for (int32_t i = 0; i < frames; ++i) {
        const float sine = 0.8f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * float(i) / CompressorRate);
        const bool on = (i / 700) % 2 == 0;
        switch (kind) {
        case 0:
            x[0][size_t(i)] = noise(random);
            x[1][size_t(i)] = 0.5f * noise(random);
            break;
        case 1:
            x[0][size_t(i)] = on ? sine : 0.01f * sine;
            x[1][size_t(i)] = on ? 0.3f * sine : sine;
            break;
        case 2:
            x[0][size_t(i)] = i < 900 ? 0.05f : (i < 2400 ? 0.9f : 0.1f);
            x[1][size_t(i)] = i < 1500 ? -0.6f : 0.02f;
            break;
        default:
            x[0][size_t(i)] = on ? sine : 0.0f;
            x[1][size_t(i)] = -x[0][size_t(i)];
            break;
        }
    }
    return x;
}

// Each model on four signals, in blocks of varying size, with its settings
// beside the signals for the oracle.
TEST(CompressorModels, ModelsEqualTheNumpyModel)
{
    constexpr int32_t Frames = 4000;
    const std::string file = ProcessScratchFile("compressor_models.txt");
    std::ofstream text(file);
    char number[40];
    auto write = [&](const std::vector<float>& values) {
        for (float v : values) {
            std::snprintf(number, sizeof number, "%.9g ", double(v));
            text << number;
        }
        text << "\n";
    };
    const int32_t blocks[] = {1024, 17, 512, 1, 300, 1024, 1024, 98};
    for (int32_t model = 0; model < 3; ++model)
        for (int32_t kind = 0; kind < 4; ++kind) {
            const bool link = kind == 3 || kind == 1;
            CompressorDsp c;
            ModuleRig rig(2);
            rig.SetUp(c, EffectClassId(EffectCompressor), CompressorRate);
            c.SetParameters(0.25f, 0.3f, 5.0f, 80.0f, model, link);
            const Signal in = CompressorSignal(kind, Frames);
            Signal out = MakeSignal(2, Frames);
            int32_t from = 0;
            for (int32_t k = 0; from < Frames; ++k) {
                const int32_t n = std::min(blocks[k % 8], Frames - from);
                rig.Run(c, in, out, from, n);
                from += n;
            }
            text << model << " " << kind << " " << int(link) << "\n";
            write(in[0]);
            write(in[1]);
            write(out[0]);
            write(out[1]);
            if (kind == 3 && model < 2) {
                // Opposite channels cancel in the linked detector.
                EXPECT_EQ(in, out) << model;
            }
        }
    text.close();
    const std::string report = RunPython(
        "import sys; sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/effects')\n"
        "import numpy as np, compressor_model as m\n"
        "lines = open('" + file + "').read().split('\\n')\n"
        "bad = []\n"
        "thr = m.f32(0.25); ratio = m.f32(0.3)\n"
        "for at in range(0, len(lines) - 4, 5):\n"
        "    model, kind, link = (int(v) for v in lines[at].split())\n"
        "    x = [np.array([float(v) for v in lines[at + 1 + c].split()]) for c in range(2)]\n"
        "    y = [np.array([float(v) for v in lines[at + 3 + c].split()]) for c in range(2)]\n"
        "    if model == 0: ref = m.classic(x, thr, ratio, 5.0, 80.0, link, 48000.0)\n"
        "    elif model == 1: ref = m.enhanced(x, thr, ratio, 5.0, 80.0, link, 48000.0)\n"
        "    else: ref = m.pro(x, thr, ratio, 5.0, 80.0, 48000.0)\n"
        "    for a, b in zip(y, ref):\n"
        "        err = np.max(np.abs(a - b)) / max(np.max(np.abs(b)), 1e-9)\n"
        "        if not err <= 1e-5: bad.append('model %d signal %d: %g' % (model, kind, err))\n"
        "print('ok' if not bad else '; '.join(bad))\n");
    EXPECT_EQ(report, "ok\n");
}

// Runs a classic or enhanced compressor with stereo link as given over
// the signal in blocks of 1024.
Signal Compress(int32_t model, bool link, const Signal& in)
{
    const auto channels = int32_t(in.size());
    const auto frames = int32_t(in[0].size());
    CompressorDsp c;
    ModuleRig rig(channels);
    rig.SetUp(c, EffectClassId(EffectCompressor), CompressorRate);
    c.SetParameters(0.25f, 0.3f, 5.0f, 80.0f, model, link);
    Signal out = MakeSignal(channels, frames);
    for (int32_t from = 0; from < frames; from += 1024)
        rig.Run(c, in, out, from, std::min(1024, frames - from));
    return out;
}

// The linked detector: a single channel drives its own detector, linked or
// not; with three channels every channel is scaled by the gain a lone
// channel gets from their signed mean (formed as the compressor forms it,
// so that both detectors see the same floats).
TEST(CompressorModels, LinkedDetectorFollowsTheMeanOfEveryChannel)
{
    constexpr int32_t Frames = 4000;
    const Signal two = CompressorSignal(0, Frames), steps = CompressorSignal(2, Frames);
    const Signal three = {two[0], two[1], steps[0]};
    Signal mean = MakeSignal(1, Frames);
    const float share = 1.0f / 3.0f;
    for (int32_t i = 0; i < Frames; ++i)
        for (const auto& channel : three)
            mean[0][size_t(i)] += channel[size_t(i)] * share;
    for (int32_t model : {CompressorDsp::Classic, CompressorDsp::Enhanced}) {
        const Signal one = {two[0]};
        EXPECT_EQ(Compress(model, true, one), Compress(model, false, one)) << "model " << model;
        EXPECT_NE(Compress(model, false, one), one) << "the signal is compressed";

        const Signal linked = Compress(model, true, three);
        const Signal lone = Compress(model, false, mean);
        int32_t compared = 0;
        double lowest = 1.0;
        for (size_t i = 0; i < size_t(Frames); ++i) {
            if (std::fabs(mean[0][i]) < 1e-3f)
                continue;
            const double gain = double(lone[0][i]) / double(mean[0][i]);
            lowest = std::min(lowest, gain);
            for (size_t c = 0; c < 3; ++c)
                ASSERT_NEAR(gain * three[c][i], linked[c][i], 1e-6 * std::fabs(three[c][i]) + 1e-9)
                    << "model " << model << ", channel " << c << ", frame " << i;
            ++compared;
        }
        EXPECT_GT(compared, Frames / 2);
        EXPECT_LT(lowest, 0.9) << "the mean crosses the threshold";
    }
}

TEST(CompressorModels, ProDelaysBy32FramesFromSilence)
{
    CompressorDsp c;
    ModuleRig rig(3);
    rig.SetUp(c, EffectClassId(EffectCompressor), CompressorRate);
    c.model = CompressorDsp::Pro;
    // Cleared settings: unity gain, the input 32 frames late.
    Signal in = MakeSignal(3, 200), out = MakeSignal(3, 200);
    for (int32_t ch = 0; ch < 3; ++ch)
        for (int32_t i = 0; i < 200; ++i)
            in[size_t(ch)][size_t(i)] = 0.5f + 0.001f * float(i) - 0.3f * float(ch);
    rig.Run(c, in, out, 0, 100);
    rig.Run(c, in, out, 100, 100);
    for (int32_t ch = 0; ch < 3; ++ch)
        for (int32_t i = 0; i < 200; ++i)
            ASSERT_EQ(out[size_t(ch)][size_t(i)], i < 32 ? 0.0f : in[size_t(ch)][size_t(i - 32)]) << ch << " " << i;
    // No reduction at threshold 1 and ratio 1 either.
    c.SetParameters(1.0f, 1.0f, 1.0f, 100.0f, CompressorDsp::Pro, false);
    c.ResetProModel();
    rig.Run(c, in, out, 0, 200);
    for (int32_t i = 0; i < 200; ++i)
        ASSERT_EQ(out[1][size_t(i)], i < 32 ? 0.0f : in[1][size_t(i - 32)]) << i;
}

} // namespace
