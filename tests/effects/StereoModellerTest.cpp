/*
 * Feeds short signals through the stereo modeller and compares the output with values worked out
 * by hand for width, pan and the delay of the right channel. A small fixture owns the module and
 * its rig, maps a spread of −1 to 1 onto the module's own 0 to 1, and sets the module up. The
 * tests then change the module's fields directly and run blocks through the rig, with state such
 * as the pan and the delay ring carried from one block to the next.
 */
#include "effects/modules/StereoModellerDsp.h"
#include "tests/effects/ModuleRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Holds one module with its rig. The tests reach into the module after construction to set
// targets, modulation or values out of range.
struct Modeller {
    Modeller(float spread, float pan, bool pseudo, float rate = 44100.0f, int32_t channels = 2) : rig(channels)
    {
        // Maps −1, 0 and 1 to 0, 0.5 and 1. Setting value and target together, here and for the
        // pan, leaves nothing to glide, so the first frame already has the final sound.
        module.spread = module.spreadTarget = 0.5f + 0.5f * spread;
        module.panTarget = module.pan = pan;
        module.pseudo = pseudo;
        rig.SetUp(module, EffectClassId(EffectStereoModeller), rate);
    }
    // One stereo frame through a fresh block.
    std::pair<float, float> Of(float l, float r)
    {
        Signal in = {{l}, {r}}, out = MakeSignal(2, 1);
        rig.Run(module, in, out, 0, 1);
        return {out[0][0], out[1][0]};
    }
    StereoModellerDsp module;
    ModuleRig rig;
};

TEST(StereoModeller, SpreadAndPan)
{
    struct Case {
        float spread, pan, l, r, outL, outR;
    };
    // The width scales the difference of the channels around their mean. For input 1, 0 the mean
    // and half difference are both 0.5; spread 1 triples the latter, giving 0.5 + 1.5 = 2 and 0.5
    // − 1.5 = −1, and spread −1 removes it. Pan fades the opposite side: 0.5 turns a left of 0.4
    // into 0.2.
    const Case cases[] = {
        {0.0f, 0.0f, 0.3f, -0.7f, 0.3f, -0.7f}, {-1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f},
        {-1.0f, 0.0f, 0.2f, 0.6f, 0.4f, 0.4f},  {1.0f, 0.0f, 1.0f, 0.0f, 2.0f, -1.0f},
        {1.0f, 0.0f, 0.5f, 0.25f, 0.75f, 0.0f}, {0.0f, 1.0f, 0.4f, 0.8f, 0.0f, 0.8f},
        {0.0f, -0.5f, 0.4f, 0.8f, 0.4f, 0.4f},  {0.0f, 0.5f, 0.4f, 0.8f, 0.2f, 0.8f},
        {-0.5f, 0.0f, 1.0f, 0.0f, 0.75f, 0.25f},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the pan and ring of one case out of the next.
        Modeller m(c.spread, c.pan, false);
        auto [l, r] = m.Of(c.l, c.r);
        EXPECT_EQ(c.outL, l) << c.spread << " " << c.pan;
        EXPECT_EQ(c.outR, r) << c.spread << " " << c.pan;
    }
}

TEST(StereoModeller, PanGlidesToItsTarget)
{
    Modeller m(0.0f, 0.0f, false);
    // Moving the target alone, after set-up, leaves the pan at 0 and so starts a glide.
    m.module.panTarget = 1.0f;
    Signal in = MakeSignal(2, 1024, 1.0f), out = MakeSignal(2, 1024);
    m.rig.Run(m.module, in, out, 0, 1024);
    EXPECT_EQ(1.0f, out[0][0]) << "the first frame uses the pan as it was";
    EXPECT_EQ(1.0f - 1.0f / 1800.0f, out[0][1]);
    // Each frame covers 1/1800 of the remaining distance, so the left gain after n frames is (1 −
    // 1/1800)^n, about 0.566 at frame 1023. The tolerance allows for rounding that builds up over
    // the steps.
    EXPECT_NEAR(std::pow(1.0 - 1.0 / 1800.0, 1023), out[0][1023], 1e-5);
    EXPECT_EQ(1.0f, out[1][1023]);
}

TEST(StereoModeller, PseudoStereoDelaysTheRightChannel)
{
    const struct {
        float rate;
        // At full spread the delay is 10 ms, 441 frames at 44100 Hz. At 192000 Hz that would be
        // 1920 frames, but the delay is held to 1023.
        int32_t delay;
    } cases[] = {{44100.0f, 441}, {48000.0f, 480}, {96000.0f, 960}, {192000.0f, 1023}};
    for (const auto& c : cases) {
        Modeller m(1.0f, 0.0f, true, c.rate);
        Signal in = MakeSignal(2, 2048), out = MakeSignal(2, 2048);
        for (int32_t i = 0; i < 2048; ++i) {
            in[0][size_t(i)] = float(i);
            // The right ramp starts at 1, so a 0 in the output can only mean that the delay has
            // not filled yet. With a delay of 441, frame 441 gives 1, the first input value.
            in[1][size_t(i)] = float(i + 1);
        }
        m.rig.Run(m.module, in, out, 0, 1024);
        // The second block reads frames written during the first: at frame 1024 a delay of 441
        // still returns the input of frame 583.
        m.rig.Run(m.module, in, out, 1024, 1024);
        for (int32_t i = 0; i < 2048; ++i) {
            ASSERT_EQ(float(i), out[0][size_t(i)]) << "the left passes";
            ASSERT_EQ(i < c.delay ? 0.0f : float(i + 1 - c.delay), out[1][size_t(i)]) << c.rate << " at " << i;
        }
    }
    const struct {
        float spread;
        int32_t delay;
    } extremes[] = {{std::nanf(""), 0}, {1e20f, 1023}, {-3.0f, 0}, {INFINITY, 1023}};
    for (const auto& e : extremes) {
        Modeller m(0.0f, 0.0f, true);
        // Bypasses the mapping of the constructor to hand the module values outside 0 to 1. A
        // spread that is not a number must act as no delay.
        m.module.spread = e.spread;
        Signal in = MakeSignal(2, 1100), out = MakeSignal(2, 1100);
        // A single impulse at frame 0 comes out at the index equal to the delay.
        in[1][0] = 1.0f;
        m.rig.Run(m.module, in, out, 0, 1024);
        m.rig.Run(m.module, in, out, 1024, 76);
        EXPECT_EQ(1.0f, out[1][size_t(e.delay)]) << "spread " << e.spread;
    }
    Modeller none(-1.0f, 0.0f, true);
    EXPECT_EQ(0.25f, none.Of(0.5f, 0.25f).second) << "spread −1 gives no delay";
    Modeller half(0.0f, 0.0f, true);
    Signal in = MakeSignal(2, 64), out = MakeSignal(2, 64);
    in[1][0] = 1.0f;
    half.rig.Run(half.module, in, out, 0, 64);
    EXPECT_EQ(1.0f, out[1][55]) << "0.5³ × 441 frames";
}

TEST(StereoModeller, MonoInputAndOtherChannelCounts)
{
    Modeller mono(1.0f, 0.0f, false);
    mono.module.SetInputChannelCount(1);
    Signal in = {{0.5f}}, out = MakeSignal(2, 1);
    // Wired by hand because one input buffer has to feed two separate outputs.
    mono.module.SetInput(in[0].data(), 0);
    float left = 0.0f, right = 0.0f;
    mono.module.SetOutput(&left, 0);
    mono.module.SetOutput(&right, 1);
    mono.module.SetBlockLength(1);
    mono.module.Process(0, true);
    EXPECT_EQ(0.5f, left) << "two equal channels are not widened";
    EXPECT_EQ(0.5f, right);

    // With other channel counts the signal must pass unchanged although spread, pan and pseudo are
    // all set. Frame 15 would still be silent if the delay were applied.
    for (int32_t channels : {1, 3, 6}) {
        Modeller m(1.0f, 1.0f, true, 44100.0f, channels);
        Signal in = MakeSignal(channels, 16, 0.25f), out = MakeSignal(channels, 16);
        m.rig.Run(m.module, in, out, 0, 16);
        for (int32_t c = 0; c < channels; ++c)
            EXPECT_EQ(0.25f, out[size_t(c)][15]) << channels;
    }
}

TEST(StereoModeller, ModulatedSpreadAndSettings)
{
    Modeller m(0.0f, 0.0f, false);
    // One offset per 32 frames, added to the spread of 0.5: the first gives 1, full width, and the
    // second gives 0, mono.
    const float modulation[] = {0.5f, -0.5f};
    m.module.modulationInput = modulation;
    Signal in = MakeSignal(2, 64), out = MakeSignal(2, 64);
    in[0].assign(64, 1.0f);
    m.rig.Run(m.module, in, out, 0, 64);
    EXPECT_EQ(2.0f, out[0][0]) << "full width";
    EXPECT_EQ(-1.0f, out[1][31]);
    EXPECT_EQ(0.5f, out[0][32]) << "mono from the next grid point";
    EXPECT_EQ(0.5f, out[1][63]);

    StereoModellerDsp settings;
    settings.spread = settings.spreadTarget = 0.9f;
    settings.panTarget = 0.4f;
    settings.pseudo = true;
    m.module.pan = -0.2f;
    m.module.CopySettings(settings);
    // The last grid point left the spread at 0. While a modulation input is connected the copy
    // updates just the target, and once it is disconnected the copy sets the spread as well.
    EXPECT_EQ(0.0f, m.module.spread) << "a modulated spread stays";
    EXPECT_EQ(0.9f, m.module.spreadTarget);
    EXPECT_EQ(0.4f, m.module.panTarget);
    EXPECT_TRUE(m.module.pseudo);
    EXPECT_EQ(-0.2f, m.module.pan) << "the pan glides from where it is";
    m.module.modulationInput = nullptr;
    m.module.CopySettings(settings);
    EXPECT_EQ(0.9f, m.module.spread);

    m.module.delayRing[5] = 1.0f;
    m.module.ringPosition = 9;
    m.module.ClearState();
    EXPECT_EQ(0.0f, m.module.delayRing[5]);
    EXPECT_EQ(0, m.module.ringPosition);
    // Clearing empties the ring and rewinds its position but keeps the pan, so a glide goes on
    // from the same place.
    EXPECT_EQ(-0.2f, m.module.pan);
}

}
