/*
 * Pins down how the output stage applies a module's wet and dry levels: when a level glides, when
 * it counts as still, and when the dry path is skipped. The tests push signals through a probe
 * module, often a constant 1.0, so that the output reads directly as the level. Current levels
 * persist in the module between blocks, which is why some tests run consecutive blocks against one
 * continuous curve. The last test compares the plain and SSE sample loops directly.
 */
#include "dsp/src/SimdFlag.h"
#include "effects/base/EffectLevels.h"
#include "tests/effects/ModuleRig.h"
#include "tests/effects/ProbeModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// The share of the distance to the target that remains after each sample. The time constant is
// 5400 samples, about 122 ms at 44.1 kHz.
constexpr double Decay = 1.0 - 1.0 / 5400.0;

// A probe module set up for two channels at 44.1 kHz.
struct Stage {
    // Both members are constructed before the body runs, so the rig can set up the module here.
    explicit Stage(int32_t channels = 2) : rig(channels) { rig.SetUp(module, EffectClassId(EffectGainer), 44100.0f); }
    ProbeModule module;
    ModuleRig rig;
};

TEST(EffectOutputStage, AMovingLevelFollowsTheOnePoleCurve)
{
    // Falls from 1 to 0, then rises from 0 to 1. With an input of 1.0 the output is the level
    // itself.
    for (float from : {1.0f, 0.0f}) {
        Stage s;
        s.module.currentOutLevel = from;
        s.module.outLevel = 1.0f - from;
        Signal in = MakeSignal(2, 4096, 1.0f), out = MakeSignal(2, 4096);
        for (int32_t b = 0; b < 4; ++b)
            s.rig.Run(s.module, in, out, b * 1024, 1024);
        double worst = 0.0;
        for (int32_t i = 0; i < 4096; ++i) {
            // Sample 0 carries the starting level unchanged, since Decay to the power 0 is 1; the
            // first step shows at sample 1.
            double expected = from == 1.0f ? std::pow(Decay, i) : 1.0 - std::pow(Decay, i);
            worst = std::max(worst, std::fabs(out[0][size_t(i)] - expected));
            ASSERT_EQ(out[0][size_t(i)], out[1][size_t(i)]) << "every channel follows the same curve";
        }
        EXPECT_LT(worst, 1e-6) << "from " << from;
        // The level kept for the next block is the one sample 4096 would use: about 0.47 when
        // falling, 0.53 when rising.
        double after = from == 1.0f ? std::pow(Decay, 4096) : 1.0 - std::pow(Decay, 4096);
        EXPECT_NEAR(after, s.module.currentOutLevel, 1e-6);
    }
}

TEST(EffectOutputStage, AStillLevelIsExactlyTheTarget)
{
    Stage s;
    s.module.outLevel = 0.7f;
    // Only 0.0005 away from the target, which counts as still: the output takes 0.7, not 0.7005
    // and not a glide between them.
    s.module.currentOutLevel = 0.7005f;
    Signal in = MakeSignal(2, 64), out = MakeSignal(2, 64);
    for (int32_t i = 0; i < 64; ++i)
        in[0][size_t(i)] = in[1][size_t(i)] = std::sin(0.3f * float(i));
    s.rig.Run(s.module, in, out, 0, 64);
    for (int32_t i = 0; i < 64; ++i)
        ASSERT_EQ(0.7f * in[0][size_t(i)], out[0][size_t(i)]) << i;
    EXPECT_EQ(0.7005f, s.module.currentOutLevel) << "a still level is not moved";
}

TEST(EffectOutputStage, AddingAndReadingTheScratchRow)
{
    Stage s;
    s.module.outLevel = s.module.currentOutLevel = 0.5f;
    float in[8], out[8], wet[8];
    for (int32_t i = 0; i < 8; ++i) {
        in[i] = float(i);
        out[i] = 100.0f;
        // The wet row has the opposite sign to the input, so the result shows which of the two was
        // read.
        wet[i] = -float(i);
    }
    // Only channel 0 is given buffers below, so the count drops from the rig's two.
    s.module.SetChannelCount(1);
    s.module.SetInput(in, 0);
    s.module.SetOutput(out, 0);
    std::memcpy(s.module.scratch[1][0], wet, sizeof wet);
    // With both flags false the scratch row is added to the output: sample 3 becomes 100 + 0.5 ×
    // -3 = 98.5.
    s.module.WriteOutput(1, 8, false, false);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(100.0f - 0.5f * float(i), out[i]) << i;
    // With both flags true the input replaces what the output held: sample 3 becomes 0.5 × 3 =
    // 1.5, with nothing left of the 98.5.
    s.module.WriteOutput(1, 8, true, true);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(0.5f * float(i), out[i]) << i;
}

TEST(EffectOutputStage, DryStage)
{
    // Silent dry levels (the default) write nothing and add nothing.
    Stage s;
    Signal in = MakeSignal(2, 256, 1.0f), out = MakeSignal(2, 256);
    // A marker in the buffer for the dry copy. It must still be 5 after the run, which shows that
    // no copy was made.
    s.module.rowBuffer[0]->GetChannel(0)[0] = 5.0f;
    s.rig.Run(s.module, in, out, 0, 256);
    EXPECT_FALSE(s.module.dryWritten);
    EXPECT_EQ(1.0f, out[0][0]);
    EXPECT_EQ(5.0f, s.module.rowBuffer[0]->GetChannel(0)[0]);

    // A send effect never has a dry path.
    Stage send;
    send.module.isSendEffect = true;
    // A dry level of 1 would lift the output to 2.0 if it were applied.
    send.module.outLevelDry = send.module.currentOutLevelDry = 1.0f;
    send.rig.Run(send.module, in, out, 0, 256);
    EXPECT_FALSE(send.module.dryWritten);
    EXPECT_EQ(1.0f, out[0][0]);

    // A still dry level adds target × input.
    Stage still;
    still.module.outLevelDry = still.module.currentOutLevelDry = 0.25f;
    still.rig.Run(still.module, in, out, 0, 256);
    EXPECT_EQ(1.25f, out[0][0]);
    EXPECT_EQ(1.25f, out[1][255]);
    EXPECT_FALSE(still.module.dryWritten) << "the output stage took the dry copy";
}

TEST(EffectOutputStage, ADryGlideIsTheSameOnEveryChannelAndInAnyBlockSize)
{
    Signal in = MakeSignal(2, 2048, 1.0f);
    Signal whole = MakeSignal(2, 2048), pieces = MakeSignal(2, 2048);
    Stage a, b;
    for (Stage* s : {&a, &b}) {
        // The wet path is silenced, so the output holds the dry glide alone, rising from the
        // default 0 to 1.
        s->module.outLevel = s->module.currentOutLevel = 0.0f;
        s->module.outLevelDry = 1.0f;
    }
    a.rig.Run(a.module, in, whole, 0, 1024);
    a.rig.Run(a.module, in, whole, 1024, 1024);
    for (int32_t from = 0; from < 2048; from += 64)
        b.rig.Run(b.module, in, pieces, from, 64);
    for (int32_t i = 0; i < 2048; ++i) {
        double expected = 1.0 - std::pow(Decay, i);
        ASSERT_NEAR(expected, whole[0][size_t(i)], 1e-6) << i;
        // The channels share one current level. If channel 0 advanced it before channel 1 read it,
        // channel 1 would start further along the curve.
        ASSERT_EQ(whole[0][size_t(i)], whole[1][size_t(i)]) << "channel 1 starts where channel 0 did";
        ASSERT_EQ(whole[0][size_t(i)], pieces[0][size_t(i)]) << i;
    }
}

TEST(EffectOutputStage, AFadedDryPathDoesNotReplayItsLastBlock)
{
    Stage s;
    s.module.outLevel = s.module.currentOutLevel = 0.0f;
    s.module.outLevelDry = 0.0f;
    // Chosen to cross the limit within one block: 1.7e-5 × Decay^1024 is about 1.41e-5, below the
    // 2^-16 (about 1.53e-5) checked after the first run.
    s.module.currentOutLevelDry = 1.7e-5f;
    Signal in = MakeSignal(2, 1024, 1.0f), out = MakeSignal(2, 1024);
    s.rig.Run(s.module, in, out, 0, 1024);
    EXPECT_GT(out[0][0], 0.0f) << "the fading dry path still sounded";
    ASSERT_LT(s.module.currentOutLevelDry, 1.52587890625e-05f);
    // Now the dry path starts below the limit. Output from the copy left by the first block would
    // show up here as non-zero samples.
    s.rig.Run(s.module, in, out, 0, 1024);
    for (int32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(0.0f, out[0][size_t(i)]) << i;
}

TEST(EffectOutputStage, VectorFormsEqualThePlainOnes)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::vector<float> src(80), base(80), plain(80), vector(80);
    for (int32_t k = 0; k < 400; ++k) {
        // Offsets 0 to 3 cover each alignment within a four-float vector, and lengths 0 to 40
        // cover empty input and every remainder. As 4 and 41 share no factor, 400 rounds reach all
        // pairs.
        int32_t offset = k % 4, n = k % 41;
        // A gain of exactly 1 would hardly ever be drawn at random, so every fifth round sets it.
        float gain = k % 5 == 0 ? 1.0f : value(random);
        for (size_t i = 0; i < src.size(); ++i) {
            src[i] = value(random);
            base[i] = value(random);
        }
        const LevelSource sources[] = {{}, {LevelSource::Negated}, {LevelSource::Scaled, value(random)}};
        for (const LevelSource& source : sources)
            for (bool replace : {false, true}) {
                plain = vector = base;
                ScaleLevelPlain(plain.data() + offset, src.data() + offset, gain, n, replace, source);
                ScaleLevelSse(vector.data() + offset, src.data() + offset, gain, n, replace, source);
                // All 80 floats are compared, not just the n processed, so a write before the
                // offset or past the end is caught too.
                ASSERT_EQ(0, std::memcmp(plain.data(), vector.data(), plain.size() * sizeof(float)))
                    << k << " source " << int(source.kind);
            }
        plain = vector = base;
        AddLevelPlain(plain.data() + offset, src.data() + offset, n);
        AddLevelSse(vector.data() + offset, src.data() + offset, n);
        ASSERT_EQ(0, std::memcmp(plain.data(), vector.data(), plain.size() * sizeof(float))) << k;
        plain = src;
        // Source and destination are the same array, so each sample must be read before it is
        // overwritten.
        ScaleLevelSse(plain.data(), plain.data(), gain, n, true);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(gain * src[size_t(i)], plain[size_t(i)]) << "in place";
    }
    bool saved = SseAvailable;
    // ScaleLevel is run under both settings of the global flag, which is put back afterwards for
    // later tests.
    for (bool sse : {false, true}) {
        SseAvailable = sse;
        plain = base;
        ScaleLevel(plain.data(), src.data(), 0.5f, 80, true);
        EXPECT_EQ(0.5f * src[77], plain[77]);
    }
    SseAvailable = saved;
}

}
