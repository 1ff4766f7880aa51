#include "effects/modules/CompressorDsp.h"
#include "tests/effects/ModuleRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Every field of a compressor, settings and state, set to a value of its own.
void FillCompressor(CompressorDsp& c, float base)
{
    c.threshold = base + 0.1f;
    c.stereoLink = false;
    c.model = CompressorDsp::Pro;
    c.classicAttack = base + 0.2;
    c.classicRelease = base + 0.3;
    c.classicReductionGain = base + 0.4f;
    c.enhancedSmoothing = base + 0.5f;
    c.enhancedRelease = base + 0.6f;
    c.enhancedScale = base + 0.7f;
    for (int32_t ch = 0; ch < DspModule::MaxChannels; ++ch) {
        c.classicTrigger[ch] = c.classicEnvelope[ch] = base + ch;
        c.enhancedBand[ch] = c.enhancedLevel[ch] = c.enhancedPeak[ch] = base + float(ch);
    }
    auto* words = reinterpret_cast<float*>(&c.pro);
    static_assert(sizeof(CompressorProBlock) % sizeof(float) == 0);
    for (size_t k = 0; k < sizeof(CompressorProBlock) / sizeof(float); ++k)
        words[k] = base + float(k);
    c.outLevel = base + 0.8f;
    c.controlCounter = 17;
}

TEST(Compressor, CopySettingsTakesTheSettingsAndNoState)
{
    CompressorDsp from, to;
    FillCompressor(from, 100.0f);
    FillCompressor(to, 0.0f);
    to.stereoLink = true;
    to.model = CompressorDsp::Classic;
    to.CopySettings(from);

    EXPECT_EQ(from.threshold, to.threshold);
    EXPECT_EQ(from.stereoLink, to.stereoLink);
    EXPECT_EQ(from.model, to.model);
    EXPECT_EQ(from.classicAttack, to.classicAttack);
    EXPECT_EQ(from.classicRelease, to.classicRelease);
    EXPECT_EQ(from.classicReductionGain, to.classicReductionGain);
    EXPECT_EQ(from.enhancedSmoothing, to.enhancedSmoothing);
    EXPECT_EQ(from.enhancedRelease, to.enhancedRelease);
    EXPECT_EQ(from.enhancedScale, to.enhancedScale);
    EXPECT_EQ(from.outLevel, to.outLevel);
    // The pro block's settings: threshold level, the held release and
    // attack times, release factor, the detector filter's five
    // coefficients, 1 − ratio, ratio − 1, make-up.
    EXPECT_EQ(from.pro.thresholdLevel, to.pro.thresholdLevel);
    EXPECT_EQ(from.pro.releaseTime, to.pro.releaseTime);
    EXPECT_EQ(from.pro.attackTime, to.pro.attackTime);
    EXPECT_EQ(from.pro.releaseFactor, to.pro.releaseFactor);
    EXPECT_EQ(0, std::memcmp(&from.pro.detectorFilter, &to.pro.detectorFilter, sizeof(BiquadSection)));
    EXPECT_EQ(from.pro.oneMinusRatio, to.pro.oneMinusRatio);
    EXPECT_EQ(from.pro.ratioMinusOne, to.pro.ratioMinusOne);
    EXPECT_EQ(from.pro.makeUpLevel, to.pro.makeUpLevel);

    // Everything else stays, word for word.
    CompressorDsp expected;
    FillCompressor(expected, 0.0f);
    for (int32_t ch = 0; ch < DspModule::MaxChannels; ++ch) {
        EXPECT_EQ(expected.classicTrigger[ch], to.classicTrigger[ch]);
        EXPECT_EQ(expected.classicEnvelope[ch], to.classicEnvelope[ch]);
        EXPECT_EQ(expected.enhancedBand[ch], to.enhancedBand[ch]);
        EXPECT_EQ(expected.enhancedLevel[ch], to.enhancedLevel[ch]);
        EXPECT_EQ(expected.enhancedPeak[ch], to.enhancedPeak[ch]);
    }
    expected.pro.thresholdLevel = from.pro.thresholdLevel;
    expected.pro.releaseTime = from.pro.releaseTime;
    expected.pro.attackTime = from.pro.attackTime;
    expected.pro.releaseFactor = from.pro.releaseFactor;
    expected.pro.detectorFilter = from.pro.detectorFilter;
    expected.pro.oneMinusRatio = from.pro.oneMinusRatio;
    expected.pro.ratioMinusOne = from.pro.ratioMinusOne;
    expected.pro.makeUpLevel = from.pro.makeUpLevel;
    EXPECT_EQ(0, std::memcmp(&expected.pro, &to.pro, sizeof(CompressorProBlock)));
    EXPECT_EQ(17, to.controlCounter);
}

// A copy from a compressor set up with some parameters leaves nothing for
// a direct set-up with the same parameters to change: the copy takes every
// value the set-up writes, for each model.
TEST(Compressor, CopyLeavesNothingForTheSetUpToChange)
{
    for (int32_t model : {CompressorDsp::Classic, CompressorDsp::Enhanced, CompressorDsp::Pro}) {
        CompressorDsp settings, running;
        settings.SetSampleRate(48000.0f);
        running.SetSampleRate(48000.0f);
        running.SetParameters(0.5f, 0.8f, 30.0f, 400.0f, model, false);
        settings.SetParameters(0.2f, 0.3f, 4.0f, 60.0f, model, true);
        running.CopySettings(settings);
        auto values = [](const CompressorDsp& c) {
            return std::vector<double>{c.threshold,          double(c.stereoLink), double(c.model),
                                       c.classicAttack,      c.classicRelease,     c.classicReductionGain,
                                       c.enhancedSmoothing,  c.enhancedRelease,    c.enhancedScale};
        };
        const std::vector<double> copied = values(running);
        const CompressorProBlock copiedPro = running.pro;
        running.SetParameters(0.2f, 0.3f, 4.0f, 60.0f, model, true);
        EXPECT_EQ(copied, values(running)) << "model " << model;
        EXPECT_EQ(0, std::memcmp(&copiedPro, &running.pro, sizeof copiedPro)) << "model " << model;
    }
}

TEST(Compressor, ClearStateAndRateChange)
{
    CompressorDsp c;
    FillCompressor(c, 3.0f);
    CompressorProBlock pro = c.pro;
    c.ClearState();
    EXPECT_EQ(0, c.controlCounter);
    for (int32_t ch = 0; ch < DspModule::MaxChannels; ++ch) {
        EXPECT_EQ(0.0, c.classicTrigger[ch]);
        EXPECT_EQ(0.0, c.classicEnvelope[ch]);
        EXPECT_EQ(0.0f, c.enhancedBand[ch]);
        EXPECT_EQ(0.0f, c.enhancedLevel[ch]);
        EXPECT_EQ(0.0f, c.enhancedPeak[ch]);
    }
    EXPECT_EQ(0, std::memcmp(&pro, &c.pro, sizeof pro)) << "the pro block is its preparation's";
    EXPECT_EQ(3.1f, c.threshold) << "settings stay";

    // A rate change prepares the pro block anew: rings and positions clear,
    // the rate's cutoff limits, the settings of a cleared block (unity gain).
    FillCompressor(c, 3.0f);
    c.SetSampleRate(48000.0f);
    EXPECT_EQ(48000.0f, c.sampleRate);
    EXPECT_EQ(0.0, c.classicEnvelope[5]);
    const CompressorProBlock cleared{};
    EXPECT_EQ(0, std::memcmp(cleared.delayRing, c.pro.delayRing, sizeof cleared.delayRing));
    EXPECT_EQ(0, std::memcmp(cleared.delayPosition, c.pro.delayPosition, sizeof cleared.delayPosition));
    EXPECT_EQ(0, std::memcmp(cleared.peakRing, c.pro.peakRing, sizeof cleared.peakRing));
    EXPECT_EQ(0, c.pro.peakPosition);
    EXPECT_EQ(48000.0f * 4.069010537932627e-05f, c.pro.lowestCutoff);
    EXPECT_EQ(48000.0f * 0.47058823704719543f, c.pro.highestCutoff);
    EXPECT_EQ(6.28318977355957f / 48000.0f, c.pro.angularScale);
    EXPECT_EQ(0.693147f, c.pro.releaseFactor);
    EXPECT_EQ(0.0f, c.pro.thresholdLevel);
    EXPECT_EQ(0.0f, c.pro.ratioMinusOne);
    EXPECT_EQ(0.0f, c.pro.makeUpLevel);
}

// A value past its range sets the compressor up as the range's end would,
// and NaN as the named fallback, in every model: no threshold, ratio or
// time turns finite input into an infinite or NaN output. An infinite
// ratio or threshold once made the pro model's gain exponent NaN, which
// its conversion to an integer cannot take, and a huge finite ratio
// overflowed the classic model's reduction gain.
TEST(Compressor, ParametersPastTheirRangesActAsTheirEnds)
{
    constexpr float Inf = std::numeric_limits<float>::infinity();
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float Big = 3e38f;
    struct Case {
        float given[4], held[4];
    };
    // threshold, ratio, attack (ms), release (ms).
    const Case cases[] = {
        {{Inf, 0.25f, 50.0f, 300.0f}, {1.0f, 0.25f, 50.0f, 300.0f}},
        {{1e30f, 0.0f, 50.0f, 300.0f}, {1.0f, 0.0f, 50.0f, 300.0f}},
        {{0.125f, Inf, 50.0f, 300.0f}, {0.125f, 1.0f, 50.0f, 300.0f}},
        {{0.125f, Big, 50.0f, 300.0f}, {0.125f, 1.0f, 50.0f, 300.0f}},
        {{0.125f, 2.0f, 5.0f, 300.0f}, {0.125f, 1.0f, 5.0f, 300.0f}},
        {{0.125f, -Inf, 50.0f, 300.0f}, {0.125f, 0.0f, 50.0f, 300.0f}},
        {{0.125f, -Big, 50.0f, 300.0f}, {0.125f, 0.0f, 50.0f, 300.0f}},
        {{0.125f, NaN, 50.0f, 300.0f}, {0.125f, 1.0f, 50.0f, 300.0f}},
        {{0.125f, 0.25f, NaN, NaN}, {0.125f, 0.25f, 0.0f, 0.0f}},
        {{0.125f, 0.25f, Inf, Inf}, {0.125f, 0.25f, 1000.0f, 5000.0f}},
        {{0.125f, 0.25f, -Inf, -Big}, {0.125f, 0.25f, 0.0f, 0.0f}},
        {{NaN, NaN, NaN, NaN}, {0.0004f, 1.0f, 0.0f, 0.0f}},
        // The far ends of the ranges themselves.
        {{std::numeric_limits<float>::denorm_min(), 0.0f, 0.0f, 0.0f},
         {std::numeric_limits<float>::denorm_min(), 0.0f, 0.0f, 0.0f}},
    };
    // Silence, then full-scale steps and a fast square wave on two channels.
    constexpr int32_t Frames = 3000;
    Signal in = MakeSignal(2, Frames);
    for (int32_t i = 400; i < Frames; ++i) {
        in[0][size_t(i)] = i < 1500 ? 1.0f : ((i / 3) % 2 == 0 ? -1.0f : 0.9f);
        in[1][size_t(i)] = i < 2000 ? -0.5f : 1.0f;
    }
    for (const Case& k : cases)
        for (int32_t model : {CompressorDsp::Classic, CompressorDsp::Enhanced, CompressorDsp::Pro})
            for (bool link : {false, true}) {
                Signal out[2] = {MakeSignal(2, Frames), MakeSignal(2, Frames)};
                for (int32_t which = 0; which < 2; ++which) {
                    const float* p = which == 0 ? k.given : k.held;
                    CompressorDsp c;
                    ModuleRig rig(2);
                    rig.SetUp(c, EffectClassId(EffectCompressor), 44100.0f);
                    c.SetParameters(p[0], p[1], p[2], p[3], model, link);
                    for (int32_t from = 0; from < Frames; from += 500)
                        rig.Run(c, in, out[which], from, 500);
                }
                for (int32_t ch = 0; ch < 2; ++ch)
                    for (int32_t i = 0; i < Frames; ++i) {
                        const float y = out[0][size_t(ch)][size_t(i)];
                        ASSERT_TRUE(std::isfinite(y))
                            << "case " << (&k - cases) << " model " << model << " frame " << i << ": " << y;
                        ASSERT_EQ(out[1][size_t(ch)][size_t(i)], y)
                            << "case " << (&k - cases) << " model " << model << " frame " << i;
                    }
            }
}

TEST(Compressor, EveryModelValueGivesADefinedOutput)
{
    // A model outside 0 … 2 runs no kernel and hands the input to the
    // output stage.
    for (int32_t model : {3, -1, 1000}) {
        CompressorDsp c;
        ModuleRig rig(2);
        c.model = model;
        c.outLevel = 0.5f;
        rig.SetUp(c, EffectClassId(EffectCompressor), 44100.0f);
        Signal in = MakeSignal(2, 100, 0.25f), out = MakeSignal(2, 100, 9.0f);
        in[1][7] = -0.75f;
        rig.Run(c, in, out, 0, 100);
        for (int32_t ch = 0; ch < 2; ++ch)
            for (int32_t i = 0; i < 100; ++i)
                ASSERT_EQ(0.5f * in[size_t(ch)][size_t(i)], out[size_t(ch)][size_t(i)]) << model;
    }
}

}
