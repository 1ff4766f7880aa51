/*
 * Tests the limiter against a float32 model in Python, against closed formulas for its steady
 * state, and at its edges: huge input, zero channels, and more channels than it handles. Signals
 * go through in blocks, and the limiter delays them by 32 frames while a follower tracks the peak
 * and a smoothed gain is applied. Follower, delay and gain persist between runs of one object, and
 * several tests depend on that by running a second signal through the same limiter.
 */
#include "effects/modules/LimiterDsp.h"
#include "tests/effects/ModuleRig.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

// A limiter set up as the module management does, with its parameters.
struct Limiting {
    // The release coefficient is per sample and therefore needs the same rate that the module was
    // set up with.
    explicit Limiting(int32_t channels, float rate = 44100.0f, float inGain = 1.0f, float releaseMs = 200.0f)
        : rig(channels)
    {
        rig.SetUp(module, EffectClassId(EffectLimiter), rate);
        module.inputGain = inGain;
        module.releaseCoefficient = LimiterDsp::ReleaseCoefficient(releaseMs, rate);
        module.postClampGain = 1.0f;
    }
    // The signal in blocks of up to 1024 frames.
    Signal Run(const Signal& in, int32_t block = 1024)
    {
        // The module keeps its state between calls, so a second Run continues where the first one
        // ended. The last block is trimmed to what is left: 6000 frames in blocks of 700 end with
        // one of 400.
        Signal out = MakeSignal(int32_t(in.size()), int32_t(in[0].size()));
        const int32_t frames = int32_t(in[0].size());
        for (int32_t from = 0; from < frames; from += block)
            rig.Run(module, in, out, from, std::min(block, frames - from));
        return out;
    }
    LimiterDsp module;
    ModuleRig rig;
};

TEST(Limiter, EqualsAFloat32ModelOnNoiseBurstsAndSteps)
{
    const int32_t frames = 6000;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.5f, 1.5f);
    Signal noisy = MakeSignal(2, frames), bursts = MakeSignal(2, frames), steps = MakeSignal(2, frames);
    for (int32_t i = 0; i < frames; ++i) {
        noisy[0][size_t(i)] = noise(random);
        noisy[1][size_t(i)] = 0.3f * noise(random);
        // On for frames 700–1399, 2800–3499 and 4900–5599. The second channel mirrors the first
        // during bursts and is silent otherwise, so attack and release both occur several times.
        bool on = (i / 700) % 3 == 1;
        bursts[0][size_t(i)] = on ? 2.5f * noise(random) : 0.001f * noise(random);
        bursts[1][size_t(i)] = on ? -bursts[0][size_t(i)] : 0.0f;
        // Steps up and down across the knee, each held for 1500 frames, so that the gain has to
        // fall and recover.
        float level = i < 1500 ? 0.5f : (i < 3000 ? 3.0f : (i < 4500 ? 0.05f : 1.2f));
        steps[0][size_t(i)] = level;
        steps[1][size_t(i)] = -0.5f * level;
    }
    struct Case {
        const Signal* in;
        float rate, inGain, releaseMs;
    };
    const Case cases[] = {{&noisy, 44100.0f, 1.0f, 200.0f}, {&bursts, 48000.0f, 1.3f, 20.0f},
                          {&steps, 96000.0f, 0.7f, 0.0f}};
    std::string base = ProcessScratchFile("limiter");
    std::string script = "import sys; sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/effects')\n"
                         "import numpy as np, effect_models as m\n";
    std::vector<Signal> ours;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        Limiting limiting(2, c.rate, c.inGain, c.releaseMs);
        // The block lengths are 300, 500 and 700, while the model takes the signal whole, so the
        // result may not depend on how it is cut.
        ours.push_back(limiting.Run(*c.in, 300 + 200 * int32_t(k)));
        // The channels are written one after the other, the layout that reshape(2, -1) turns back
        // into one row per channel.
        std::string in;
        for (const auto& channel : *c.in)
            in.append(reinterpret_cast<const char*>(channel.data()), channel.size() * sizeof(float));
        std::string name = base + std::to_string(k);
        WriteBytes(name + ".in", in);
        char call[256];
        // Nine significant digits bring a float back exactly, so the model computes with the same
        // parameters as the module.
        std::snprintf(call, sizeof call, "m.limiter(x, %.9g, %.9g, %.9g)", c.rate, c.inGain,
                      LimiterDsp::ReleaseCoefficient(c.releaseMs, c.rate));
        script += "x = np.fromfile('" + name + ".in', '<f4').reshape(2, -1)\n" + call +
                  ".astype('<f4').tofile('" + name + ".expected')\n";
    }
    // All cases are collected into one script, so Python and numpy start only once.
    RunPython(script);
    for (size_t k = 0; k < std::size(cases); ++k) {
        std::string bytes = ReadBytes(base + std::to_string(k) + ".expected");
        // Two channels of 6000 floats are 48000 bytes. Stopping here on a short file keeps the
        // memcpy below from copying less than the comparison expects.
        ASSERT_EQ(size_t(2 * frames) * sizeof(float), bytes.size());
        std::vector<float> expected(size_t(2 * frames));
        std::memcpy(expected.data(), bytes.data(), bytes.size());
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < size_t(frames); ++i)
                ASSERT_NEAR(expected[c * size_t(frames) + i], ours[k][c][i], 1e-6)
                    << "case " << k << " channel " << c << " frame " << i;
    }
}

TEST(Limiter, SmootherCoefficientsAndLatency)
{
    // The same coefficients are expected at every rate, so the smoother's length is fixed in
    // samples and not in time. The latency of 32 samples follows suit.
    for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        LimiterDsp l;
        l.SetSampleRate(rate);
        EXPECT_NEAR(1.6658366, l.a1, 1e-6) << rate;
        EXPECT_NEAR(-0.6984672, l.a2, 1e-6) << rate;
        EXPECT_NEAR(0.0081576435, l.b0, 1e-6) << rate;
        EXPECT_NEAR(0.016315287, l.b1, 1e-6) << rate;
        EXPECT_EQ(l.b0, l.b2);
        // The feedback terms are added, so the gain at DC is the sum of b over 1 − a1 − a2: about
        // 0.03263 / 0.03263.
        EXPECT_NEAR(1.0, (l.b0 + l.b1 + l.b2) / (1.0 - l.a1 - l.a2), 1e-5) << "unity at DC";
        EXPECT_EQ(32, l.GetLatency());
    }
    // 200 ms at 44100 Hz are 8820 samples, and the coefficient is ln 2 divided by that. A release
    // of 0 or NaN acts like a single sample, which avoids a division by zero.
    EXPECT_EQ(LimiterDsp::Ln2 / 8820.0f, LimiterDsp::ReleaseCoefficient(200.0f, 44100.0f));
    EXPECT_EQ(LimiterDsp::Ln2, LimiterDsp::ReleaseCoefficient(0.0f, 44100.0f));
    EXPECT_EQ(LimiterDsp::Ln2, LimiterDsp::ReleaseCoefficient(NAN, 44100.0f));
}

TEST(Limiter, ConstantLevelsSettleOnTheGainCurve)
{
    for (float a : {0.1f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 8.0f, 1000.0f}) {
        Limiting limiting(2);
        Signal in = MakeSignal(2, 8000, a);
        // An inverted second channel shows that the gain follows the magnitude and keeps the sign.
        in[1].assign(8000, -a);
        Signal out = limiting.Run(in);
        // Level 1 comes out as 1 / 1.25 = 0.8 and level 1.5 as 0.96. At 2 both branches give 1, so
        // the curve has no jump, and everything above stays at full scale.
        double expected = a <= 2.0f ? a / (1.0 + a * a / 4.0) : 1.0;
        EXPECT_NEAR(expected, out[0].back(), 2e-5 * std::max(1.0, expected)) << a;
        EXPECT_NEAR(-expected, out[1].back(), 2e-5 * std::max(1.0, expected)) << a;
    }
}

TEST(Limiter, AnImpulseLeavesThirtyTwoSamplesLate)
{
    Limiting limiting(1);
    Signal in = MakeSignal(1, 200);
    in[0][0] = 1.0f;
    // With blocks of 7 frames, the delay of 32 spans several blocks, so the delay line has to
    // carry over between them.
    Signal out = limiting.Run(in, 7);
    for (size_t i = 0; i < 200; ++i) {
        if (i == 32) {
            EXPECT_GT(out[0][i], 0.5f);
            EXPECT_LT(out[0][i], 1.0f);
        } else {
            EXPECT_EQ(0.0f, out[0][i]) << i;
        }
    }
}

TEST(Limiter, OutputStaysWithinFullScaleBeforeTheOutputLevel)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<float> noise(-100.0f, 100.0f);
    Signal in = MakeSignal(3, 5000);
    for (auto& channel : in)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = (i / 300) % 2 ? noise(random) : 0.01f * noise(random);
    // The largest product is 100 · 1e30 = 1e32, still within the range of a float, so the test
    // stresses the limiter and not an infinite input.
    for (float inGain : {1.0f, 1e4f, 1e30f}) {
        Limiting limiting(3, 48000.0f, inGain, 1.0f);
        Signal out = limiting.Run(in, 333);
        for (const auto& channel : out)
            for (float y : channel)
                ASSERT_TRUE(y >= -1.0f && y <= 1.0f) << y << " at input gain " << inGain;
        Limiting louder(3, 48000.0f, inGain, 1.0f);
        // Target and current level are set together to avoid a glide. Doubling is exact in binary
        // floating point, so the comparison below can demand equality.
        louder.module.outLevel = louder.module.currentOutLevel = 2.0f;
        Signal twice = louder.Run(in, 333);
        EXPECT_EQ(2.0f * out[2][4000], twice[2][4000]) << "the output level applies after the clamp";
    }
}

TEST(Limiter, FollowerHalvesInTheReleaseTime)
{
    for (float releaseMs : {200.0f, 50.0f}) {
        Limiting limiting(1, 44100.0f, 1.0f, releaseMs);
        Signal in = MakeSignal(1, 100, 0.5f);
        limiting.Run(in);
        // The release time is a half-life: 8820 frames for 200 ms and 2205 for 50 ms. The
        // follower, charged to 0.5 by the first run, must then have fallen to 0.25.
        const int32_t half = int32_t(releaseMs * 44.1f);
        limiting.Run(MakeSignal(1, half));
        EXPECT_NEAR(0.25, limiting.module.follower, 0.0025) << releaseMs;
    }
}

TEST(Limiter, RateChangeKeepsTheLimiterSounding)
{
    Limiting limiting(2);
    limiting.module.inputGain = 0.5f;
    Signal in = MakeSignal(2, 4000, 1.0f);
    limiting.Run(in);
    limiting.module.SetSampleRate(48000.0f);
    EXPECT_EQ(0.5f, limiting.module.inputGain);
    EXPECT_EQ(1.0f, limiting.module.postClampGain);
    Signal out = limiting.Run(in);
    // Input 1.0 times gain 0.5 gives level 0.5, and 0.5 / (1 + 0.25 / 4) = 0.4706.
    EXPECT_NEAR(0.5 / (1.0 + 0.0625), out[0].back(), 1e-5) << "kept settings, cleared state";
    // New settings reach it through a copy from a fresh object.
    LimiterDsp settings;
    settings.SetSampleRate(48000.0f);
    settings.inputGain = 1.0f;
    // The coefficient has to be computed for the new rate, since the copy passes it on as it is.
    settings.releaseCoefficient = LimiterDsp::ReleaseCoefficient(100.0f, 48000.0f);
    limiting.module.CopySettings(settings);
    out = limiting.Run(in);
    // The copied input gain of 1 moves the level to 1.0, which the curve maps to 0.8.
    EXPECT_NEAR(0.8, out[1].back(), 1e-5);
    EXPECT_EQ(settings.releaseCoefficient, limiting.module.releaseCoefficient);
}

// The gain reading: 20·log10 of the last frame's gain along a piecewise-
// linear log2 (exponent plus mantissa − 1, times 20·log10 2), 0 for
// silence. A block without channels keeps the peak it last saw, so the
// follower holds, the reading stays and nothing is written.
TEST(Limiter, GainReadingAndBlocksWithoutChannels)
{
    for (float a : {0.0f, 0.5f, 1.0f, 2.0f, 8.0f}) {
        Limiting limiting(2);
        Signal in = MakeSignal(2, 8000, a);
        limiting.Run(in);
        const double gain = a <= 2.0f ? 1.0 / (1.0 + a * a / 4.0) : 1.0 / a;
        int exponent = 0;
        // frexp returns a mantissa in 0.5 … 1, so it is doubled and the exponent lowered by one.
        // For level 1 the gain 0.8 gives 1.6 and −1, hence (0.6 − 1) · 6.0205 = −2.41 dB, where
        // the true logarithm would give −1.94. Powers of two are met exactly.
        const double mantissa = 2.0 * std::frexp(gain, &exponent);
        const double reading = (mantissa - 1.0 + double(exponent - 1)) * 6.0205302238464355;
        EXPECT_NEAR(reading, limiting.module.gainDb, 1e-3) << a;

        limiting.module.SetChannelCount(0);
        const float follower = limiting.module.follower, before = limiting.module.gainDb;
        Signal quiet = MakeSignal(2, 1024, 0.25f);
        // A channel the limiter leaves alone comes back from the rig with its input values, so
        // equality with the input means nothing was written.
        EXPECT_EQ(quiet, limiting.Run(quiet)) << "nothing written";
        EXPECT_NEAR(follower, limiting.module.follower, 1e-6) << a;
        EXPECT_NEAR(before, limiting.module.gainDb, 1e-5) << a;
    }
}

TEST(Limiter, ChannelCountsKeepChannelsApart)
{
    ModuleRig rig(6);
    LimiterDsp l;
    rig.SetUp(l, EffectClassId(EffectLimiter), 44100.0f);
    l.SetChannelCount(2);
    // Channels beyond the count hold values the limiter must neither read
    // nor write.
    Signal in = MakeSignal(6, 100, 1e30f), out = MakeSignal(6, 100);
    in[0].assign(100, 0.0f);
    in[1].assign(100, 0.0f);
    rig.Run(l, in, out, 0, 100);
    for (size_t c = 0; c < 6; ++c)
        for (size_t i = 0; i < 100; ++i)
            ASSERT_EQ(c < 2 ? 0.0f : 1e30f, out[c][i]) << c << " " << i;
    // Six channels, an impulse on each at its own frame: each comes out on
    // its own channel only.
    l.SetChannelCount(6);
    in = MakeSignal(6, 200);
    out = MakeSignal(6, 200);
    // The impulses enter at frames 0, 10 … 50 and leave at 32, 42 … 82, so a sample that crosses
    // into another channel lands on a frame where zero is expected.
    for (size_t c = 0; c < 6; ++c)
        in[c][10 * c] = 0.5f;
    rig.Run(l, in, out, 0, 200);
    for (size_t c = 0; c < 6; ++c)
        for (size_t i = 0; i < 200; ++i) {
            if (i == 10 * c + 32)
                EXPECT_GT(out[c][i], 0.4f) << c;
            else
                EXPECT_EQ(0.0f, out[c][i]) << c << " " << i;
        }

    // A count above 16 limits the first 16 channels alike and leaves the
    // rest alone.
    ModuleRig wide(17);
    LimiterDsp many;
    wide.SetUp(many, EffectClassId(EffectLimiter), 44100.0f);
    // The count is written directly and exceeds even the 17 channels of the signal, so the limiter
    // has to hold itself to 16.
    many.inputChannels = 20;
    in = MakeSignal(17, 100, 0.5f);
    out = MakeSignal(17, 100);
    wide.Run(many, in, out, 0, 100);
    // Level 0.5 settles at about 0.47, which tells limited channels from the untouched one that
    // stays at 0.5.
    EXPECT_GT(out[0][99], 0.4f);
    EXPECT_LT(out[0][99], 0.5f);
    for (size_t c = 0; c < 16; ++c) {
        // Frame 31 is the last one before the delayed signal arrives.
        EXPECT_EQ(0.0f, out[c][31]) << c;
        EXPECT_EQ(out[0][99], out[c][99]) << c;
    }
    EXPECT_EQ(in[16], out[16]);
}

}
