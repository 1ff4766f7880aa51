/*
 * Runs the gainer and inverter modules through a ModuleRig and compares their output with closed
 * formulas or with recurrences repeated in the test. The tests write module fields directly and
 * pass signals through in blocks, so a gain or level that is still moving carries over from one
 * block to the next. Many expectations demand exact float equality, which makes the order of the
 * arithmetic part of what is checked.
 */
#include "effects/modules/GainerDsp.h"
#include "effects/modules/InverterDsp.h"
#include "tests/effects/ModuleRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Gainer, UnityPassesTheInputs)
{
    GainerDsp gainer;
    ModuleRig rig(2);
    rig.SetUp(gainer, EffectClassId(EffectGainer), 44100.0f);
    // A marker that survives only if unity gain takes the path that bypasses the scratch row.
    gainer.scratch[0][0][0] = 123.0f;
    Signal in = MakeSignal(2, 32, 0.5f), out = MakeSignal(2, 32);
    rig.Run(gainer, in, out, 0, 32);
    EXPECT_EQ(0.5f, out[0][0]);
    EXPECT_EQ(123.0f, gainer.scratch[0][0][0]) << "nothing was written to the scratch row";
}

TEST(Gainer, AGainChangeGlidesAndEndsInPassThrough)
{
    GainerDsp gainer, settings;
    ModuleRig rig(2);
    rig.SetUp(gainer, EffectClassId(EffectGainer), 44100.0f);
    settings.gain = settings.gainTarget = 0.5f;
    gainer.CopySettings(settings);
    EXPECT_EQ(1.0f, gainer.gain) << "only the target moves";
    Signal in = MakeSignal(2, 4096, 1.0f), out = MakeSignal(2, 4096);
    // The four blocks form one glide. The formula below counts frames from the start of the first
    // block, so a gain that restarted at a block border would fail.
    for (int32_t b = 0; b < 4; ++b)
        rig.Run(gainer, in, out, b * 1024, 1024);
    EXPECT_EQ(1.0f, out[0][0]);
    // The gain is applied before it moves: frame 0 still has gain 1, and frame 1 has covered
    // 1/1800 of the distance to 0.5.
    EXPECT_EQ(1.0f - 0.5f / 1800.0f, out[0][1]);
    for (int32_t i = 0; i < 4096; ++i) {
        ASSERT_NEAR(0.5 + 0.5 * std::pow(1.0 - 1.0 / 1800.0, i), out[0][size_t(i)], 1e-6) << i;
        ASSERT_EQ(out[0][size_t(i)], out[1][size_t(i)]);
    }
    // After 1800 frames the distance has shrunk to 1/e: 0.5 + 0.5 · 0.368 = 0.684.
    EXPECT_NEAR(0.684, out[0][1800], 1e-3);

    // Back towards unity: processed until within 0.001, then passed through.
    settings.gainTarget = 1.0f;
    gainer.CopySettings(settings);
    int32_t block = 0;
    // The gain starts near 0.551 and needs about 11 blocks to reach 0.999. The cap of 100 ends the
    // loop if the gain stops moving.
    while (gainer.gain < 0.999f && block < 100) {
        rig.Run(gainer, in, out, 0, 1024);
        ++block;
    }
    ASSERT_LT(block, 100);
    EXPECT_LT(out[0][0], 1.0f);
    // The glide stops just short of 1. From here the input passes unchanged and the gain keeps
    // this value instead of closing the last 0.001.
    float reached = gainer.gain;
    rig.Run(gainer, in, out, 0, 1024);
    EXPECT_EQ(1.0f, out[0][1023]) << "pass-through";
    EXPECT_EQ(reached, gainer.gain);
}

TEST(Gainer, PassThroughWhileGainAndTargetLieWithinATenthOfAPercentBoundsIncluded)
{
    struct Case {
        float gain, target;
        bool passes;
    };
    // Gain and target must both lie in 0.999 … 1.001. The third case passes although the two
    // differ, and the last two fail because one of them lies outside.
    const Case cases[] = {{0.999f, 0.999f, true},   {1.001f, 1.001f, true},  {0.999f, 1.001f, true},
                          {0.9989f, 0.9989f, false}, {1.0011f, 1.0f, false}, {1.0f, 1.0011f, false}};
    for (const Case& c : cases) {
        GainerDsp gainer;
        ModuleRig rig(2);
        gainer.gain = c.gain;
        gainer.gainTarget = c.target;
        rig.SetUp(gainer, EffectClassId(EffectGainer), 44100.0f);
        Signal in = MakeSignal(2, 16, 0.5f), out = MakeSignal(2, 16);
        rig.Run(gainer, in, out, 0, 16);
        // Frame 0 can't tell the cases apart: with gain 1 and target 1.0011 it still comes out as
        // exactly 0.5. By frame 15 that gain is about 1.000009, enough to show in a float.
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_EQ(c.passes, out[ch][15] == 0.5f) << c.gain << " towards " << c.target;
        if (c.passes) {
            EXPECT_EQ(c.gain, gainer.gain) << "a gain passed through does not glide";
        }
    }
}

TEST(Gainer, ASteadyGainUnderAMovingLevel)
{
    GainerDsp gainer;
    ModuleRig rig(2);
    // 0.5 lies outside the pass-through range, so the gain is really multiplied in, and an equal
    // target keeps it still. Only the output level moves.
    gainer.gain = gainer.gainTarget = 0.5f;
    rig.SetUp(gainer, EffectClassId(EffectGainer), 44100.0f);
    gainer.currentOutLevel = 0.25f;
    Signal in = MakeSignal(2, 256), out = MakeSignal(2, 256);
    for (int32_t i = 0; i < 256; ++i)
        in[0][size_t(i)] = in[1][size_t(i)] = std::sin(0.1f * float(i));
    rig.Run(gainer, in, out, 0, 256);
    float level = 0.25f;
    for (int32_t i = 0; i < 256; ++i) {
        float wet = 0.5f * in[0][size_t(i)];
        ASSERT_EQ(level * wet, out[1][size_t(i)]) << i;
        // The level is applied first and then moves 1/5400 of its distance to 1. The terms are
        // grouped for an exact match, so regrouping them could change the last bit and fail the
        // test.
        level = (1e-28f + level) + (1.0f - level) * (1.0f / 5400.0f);
    }
    EXPECT_EQ(0.5f, gainer.gain);
    EXPECT_EQ(level, gainer.currentOutLevel);
}

TEST(Gainer, NoChannelsAndTheDryPath)
{
    GainerDsp gainer;
    ModuleRig rig(2);
    gainer.outLevelDry = 0.5f;
    rig.SetUp(gainer, EffectClassId(EffectGainer), 44100.0f);
    // With the wet gain at 0, what remains is the input times the dry level: 1.0 · 0.5.
    gainer.gain = gainer.gainTarget = 0.0f;
    Signal in = MakeSignal(2, 8, 1.0f), out = MakeSignal(2, 8);
    rig.Run(gainer, in, out, 0, 8);
    EXPECT_EQ(0.5f, out[0][7]) << "only the dry path sounds";
    EXPECT_EQ(0.5f, out[1][0]);
    EXPECT_TRUE(gainer.UsesOwnBuffers());

    // A target away from the gain gives the module something to glide towards, so an unchanged
    // gain shows that nothing ran.
    gainer.gainTarget = 0.5f;
    float reached = gainer.gain;
    gainer.SetChannelCount(0);
    gainer.Process(0, true);
    EXPECT_EQ(reached, gainer.gain) << "no channel, nothing moves";
}

TEST(Inverter, PhaseAndPanorama)
{
    struct Case {
        bool phase, panorama;
        int32_t channels;
        bool swapped, negated;
    };
    // Panorama swaps only when there are exactly two channels, and phase negates at any of the
    // counts tried. With one or six channels, panorama alone leaves the module in pass-through.
    const Case cases[] = {
        {true, false, 1, false, true},  {true, false, 2, false, true}, {false, true, 2, true, false},
        {true, true, 2, true, true},    {false, true, 1, false, false}, {false, true, 6, false, false},
        {true, true, 6, false, true},   {false, false, 2, false, false},
    };
    for (const Case& c : cases) {
        InverterDsp inverter;
        ModuleRig rig(c.channels);
        inverter.phase = c.phase;
        inverter.panorama = c.panorama;
        rig.SetUp(inverter, EffectClassId(EffectInverter), 44100.0f);
        // Target and current level are set together so that no level glide mixes into the exact
        // comparison. The 0.5 also applies in pass-through.
        inverter.outLevel = inverter.currentOutLevel = 0.5f;
        Signal in = MakeSignal(c.channels, 16), out = MakeSignal(c.channels, 16);
        // Channel 0 holds 1.00 … 1.15, channel 1 holds 2.00 … 2.15, and so on. The ranges don't
        // overlap, so a sample taken from the wrong channel can't match by chance.
        for (int32_t ch = 0; ch < c.channels; ++ch)
            for (int32_t i = 0; i < 16; ++i)
                in[size_t(ch)][size_t(i)] = float(ch + 1) + 0.01f * float(i);
        rig.Run(inverter, in, out, 0, 16);
        EXPECT_EQ(!c.swapped && !c.negated, inverter.passThrough);
        for (int32_t ch = 0; ch < c.channels; ++ch)
            for (int32_t i = 0; i < 16; ++i) {
                float x = in[size_t(c.swapped ? 1 - ch : ch)][size_t(i)];
                ASSERT_EQ(0.5f * (c.negated ? -x : x), out[size_t(ch)][size_t(i)])
                    << c.phase << c.panorama << " " << c.channels << " ch " << ch;
            }
    }
    InverterDsp a, b;
    b.phase = b.panorama = true;
    a.CopySettings(b);
    EXPECT_TRUE(a.phase);
    EXPECT_TRUE(a.panorama);
}

}
