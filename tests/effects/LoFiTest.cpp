/*
 * Runs the lo-fi module over short signals and compares both the output and the module's public
 * fields with values worked out by hand. Crushing joins a LoFiDsp to a ModuleRig, ApplyLoFi writes
 * the settings and derives the working values from them, and Run then feeds a signal through in
 * blocks. The hold counter and the held sample carry on from block to block, so the order of runs
 * on one object matters. Modulation goes in through plain pointers with one value for each 32
 * frames, so those arrays have to outlive the runs.
 */
#include "effects/modules/LoFiDsp.h"
#include "platform/os/Counter.h"
#include "tests/effects/ModuleRig.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The lo-fi's parameters as the module management applies them.
void ApplyLoFi(LoFiDsp& l, float bits, float down, float noise, float colour = 0.2f, bool integer = false)
{
    // The flag has to be in place before UpdateDerivedValues, which works out the hold length with
    // it: a length of 2.7 becomes 2 when whole numbers are asked for.
    l.integerHold = integer;
    l.bitsBase = bits;
    l.rateBase = down;
    l.noiseBase = noise;
    l.UpdateDerivedValues(bits, down, noise);
    // A negative colour leaves noiseColour alone. From 0 to 1 the colour maps onto a filter
    // coefficient falling from 1 to 0.1, so the default of 0.2 gives 0.82.
    if (colour >= 0.0f)
        l.noiseColour = 1.0f - 0.9f * colour;
}

struct Crushing {
    Crushing(int32_t channels, float bits, float down, float noise, float rate = 44100.0f) : rig(channels)
    {
        // The sample rate goes in before the settings because the longest hold depends on it: 882
        // frames at 44100 but 960 at 48000.
        rig.SetUp(module, EffectClassId(EffectLoFi), rate);
        ApplyLoFi(module, bits, down, noise);
    }
    Signal Run(const Signal& in, int32_t block = 1024)
    {
        const int32_t frames = int32_t(in[0].size());
        Signal out = MakeSignal(int32_t(in.size()), frames);
        // The last piece takes whatever is left, so 3000 frames at a block of 1024 run as 1024,
        // 1024 and 952.
        for (int32_t from = 0; from < frames; from += block)
            rig.Run(module, in, out, from, std::min(block, frames - from));
        return out;
    }
    LoFiDsp module;
    ModuleRig rig;
};

TEST(LoFi, QuantiseAndNeutralSettings)
{
    Crushing crush(1, 0.5f, 1.0f, 0.0f);
    EXPECT_TRUE(crush.module.crushActive);
    EXPECT_FALSE(crush.module.holdActive);
    EXPECT_EQ(256.0f, crush.module.quantScale);
    Signal in = {{0.0078f, -0.0039f, 0.5f, -0.99999f, 0.00390625f, -0.0078125f}};
    Signal out = crush.Run(in);
    // The quantiser cuts towards zero on a grid of 1/256. 0.0078 * 256 is 1.997 and becomes 1/256,
    // -0.0039 * 256 is -0.998 and becomes 0, and -0.99999 becomes -255/256. Values already on the
    // grid come back unchanged.
    const float expected[] = {0.00390625f, 0.0f, 0.5f, -0.99609375f, 0.00390625f, -0.0078125f};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], out[0][i]) << i;
    Crushing coarse(1, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(2.0f, coarse.module.quantScale) << "bits 0 keeps one bit";
    EXPECT_EQ(0.5f, coarse.Run({{0.7f}})[0][0]);

    // Bits and rate of 1 switch their stages off, and a noise of 0.0009 lies below the 0.001 from
    // which its stage runs, which leaves the output level as the only thing acting.
    Crushing neutral(2, 1.0f, 1.0f, 0.0009f);
    // Both fields get the same value so that the gain stands at 0.5 from the first frame, as the
    // exact comparison below needs.
    neutral.module.outLevel = neutral.module.currentOutLevel = 0.5f;
    Signal x = MakeSignal(2, 100, 0.3f);
    // One sample that differs, on one channel, would show a delay or a mix-up of channels that a
    // flat 0.3 hides.
    x[1][50] = -0.123f;
    Signal y = neutral.Run(x);
    EXPECT_TRUE(neutral.module.passThrough);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 100; ++i)
            ASSERT_EQ(0.5f * x[c][i], y[c][i]);
}

TEST(LoFi, HoldLengths)
{
    struct Case {
        float down, rate;
        bool integer;
        float hold;
    };
    // The length is 1 / down, cut to a whole number on request, with a ceiling of a fiftieth of a
    // second: 44100 / 50 is 882, and 48000 / 50 is 960 where 1 / 0.001 would give 1000.
    const Case cases[] = {{0.1f, 44100.0f, false, 10.0f}, {0.1f, 48000.0f, false, 10.0f},
                          {1.0f / 2.7f, 44100.0f, true, 2.0f}, {0.0f, 44100.0f, false, 882.0f},
                          {0.001f, 48000.0f, false, 960.0f},   {0.3f, 44100.0f, false, 1.0f / 0.3f}};
    for (const Case& c : cases) {
        Crushing crush(1, 1.0f, c.down, 0.0f, c.rate);
        // The constructor has already derived a length with the flag off, so the flag is set and
        // the values are derived once more.
        crush.module.integerHold = c.integer;
        crush.module.UpdateDerivedValues(1.0f, c.down, 0.0f);
        EXPECT_NEAR(c.hold, crush.module.holdLength, 1e-5) << c.down << " at " << c.rate;
        EXPECT_EQ(crush.module.holdLength, crush.module.holdCounter);
    }
}

TEST(LoFi, HoldTakesASampleEveryHPlusOneOnEveryChannelAlike)
{
    Crushing crush(2, 1.0f, 0.1f, 0.0f);
    Signal in = MakeSignal(2, 3000);
    for (size_t i = 0; i < 3000; ++i) {
        in[0][i] = float(i);
        in[1][i] = -float(i);
    }
    // 1024 frames are 93 holds of 11 and one frame more. The block edge therefore falls inside a
    // hold, and the pattern goes on only if the counter and the held samples survive it.
    Signal out = crush.Run(in, 1024);
    for (size_t i = 0; i < 3000; ++i) {
        // A hold length of 10 gives 11 equal outputs: frames 0 to 10 carry sample 0, frames 11 to
        // 21 carry sample 11.
        ASSERT_EQ(float(i - i % 11), out[0][i]) << i;
        ASSERT_EQ(-out[0][i], out[1][i]) << "the channels hold alike, frame " << i;
    }
}

TEST(LoFi, NoiseLevelSeedAndModulation)
{
    for (float level : {1.0f, 0.4f}) {
        Crushing noisy(2, 1.0f, 1.0f, level);
        // A coefficient of 1 leaves the noise unfiltered, so its peak comes close to the full
        // 0.075 times the level; a filtered noise would stay lower and miss the bound from below.
        noisy.module.noiseColour = 1.0f;
        Signal out = noisy.Run(MakeSignal(2, 20000));
        float peak = 0.0f;
        for (const auto& channel : out)
            for (float y : channel)
                peak = std::max(peak, std::fabs(y));
        EXPECT_LE(peak, 0.075f * level);
        EXPECT_GT(peak, 0.074f * level);
    }
    // Equal seeds, equal noise; a clear seeds from the millisecond count.
    Crushing a(1, 1.0f, 1.0f, 0.5f), b(1, 1.0f, 1.0f, 0.5f);
    // The counter divided by 10000 is the millisecond count. Reading it before and after brackets
    // the seed, and the unsigned differences still hold if the 32 bit count wraps in between.
    uint32_t before = uint32_t(os::CounterNow() / 10000);
    a.module.ClearState();
    uint32_t after = uint32_t(os::CounterNow() / 10000);
    EXPECT_GE(a.module.noiseSeed - before, 0u);
    EXPECT_LE(a.module.noiseSeed - before, after - before);
    // With bits and rate off, the seed is all that sets the two objects apart after the clear, so
    // copying it has to give equal output.
    b.module.noiseSeed = a.module.noiseSeed;
    EXPECT_EQ(a.Run(MakeSignal(1, 500, 0.1f)), b.Run(MakeSignal(1, 500, 0.1f)));

    // Modulation moves the values on the grid but never switches a stage off.
    Crushing mod(1, 0.8f, 0.5f, 0.5f);
    // Added to the settings, 0.9 gives 1.7 for bits, 1.4 for rate and 1.4 for noise. The first two
    // stop at ModulatedLimit, which keeps their stages on, and the noise stops at 1.
    const float up[2] = {0.9f, 0.9f}, down[2] = {-3.0f, -3.0f};
    mod.module.bitsModulation = up;
    mod.module.rateModulation = up;
    mod.module.noiseModulation = up;
    mod.Run(MakeSignal(1, 32));
    EXPECT_EQ(LoFiDsp::ModulatedLimit, mod.module.currentBits);
    EXPECT_EQ(LoFiDsp::ModulatedLimit, mod.module.currentRate);
    EXPECT_EQ(1.0f, mod.module.currentNoise);
    EXPECT_TRUE(mod.module.crushActive && mod.module.holdActive);
    mod.module.noiseModulation = down;
    mod.module.bitsModulation = down;
    mod.Run(MakeSignal(1, 32));
    EXPECT_EQ(0.0f, mod.module.currentNoise);
    // The noise is cut off at 0, but the modulated bits value may go below it: it stays at -2.2
    // and the quantiser scale stops at its lowest value, 2.
    EXPECT_EQ(0.8f - 3.0f, mod.module.currentBits);
    EXPECT_EQ(2.0f, mod.module.quantScale);
    // A stage its setting switched off ignores modulation.
    Crushing off(1, 1.0f, 1.0f, 0.0f);
    off.module.bitsModulation = down;
    off.Run(MakeSignal(1, 64));
    EXPECT_EQ(1.0f, off.module.currentBits);
    EXPECT_FALSE(off.module.crushActive);
}

TEST(LoFi, StagesRunHoldThenCrushThenNoise)
{
    // The noise goes onto the held and quantised signal: it is neither held
    // nor quantised itself, and it never moves the signal by more than 0.075.
    struct Case {
        float bits, down;
    };
    for (const Case c : {Case{0.5f, 1.0f}, Case{1.0f, 0.1f}, Case{0.5f, 0.1f}}) {
        Crushing noisy(1, c.bits, c.down, 1.0f), quiet(1, c.bits, c.down, 0.0f);
        noisy.module.noiseColour = 1.0f;
        Signal in = MakeSignal(1, 2048);
        for (size_t i = 0; i < in[0].size(); ++i)
            in[0][i] = 0.3f + 0.2f * std::sin(0.01f * float(i));
        Signal out = noisy.Run(in), clean = quiet.Run(in);
        int32_t offGrid = 0, moved = 0;
        // Starts at 1 because each frame is compared with the one before it.
        for (size_t i = 1; i < out[0].size(); ++i) {
            const float noise = out[0][i] - clean[0][i];
            ASSERT_LE(std::fabs(noise), 0.075f) << i;
            // A multiple of 1/256 times 256 has no fraction, so each remainder that isn't zero
            // marks a frame the quantiser didn't have the last word on.
            offGrid += std::fmod(double(out[0][i]) * 256.0, 1.0) != 0.0 ? 1 : 0;
            // Counts frames where the clean signal repeats its held value while the noisy one
            // moves. With 11 frames to a hold, 10 in 11 can count, about 1860 of 2047.
            moved += clean[0][i] == clean[0][i - 1] && out[0][i] != out[0][i - 1] ? 1 : 0;
        }
        if (c.bits < 1.0f) {
            EXPECT_GT(offGrid, 2000) << "the noise is not quantised";
        }
        if (c.down < 1.0f) {
            EXPECT_GT(moved, 1700) << "the noise is not held";
        }
    }
    // The noise stage runs from a level of 0.001 on.
    for (const auto& [level, noise] : {std::pair{0.001f, true}, std::pair{0.000999f, false}}) {
        Crushing crush(1, 1.0f, 1.0f, level);
        Signal in = MakeSignal(1, 64, 0.25f);
        Signal out = crush.Run(in);
        EXPECT_EQ(noise, out != in) << level;
        EXPECT_EQ(!noise, crush.module.passThrough) << level;
    }
}

TEST(LoFi, ModulatedNoiseSwitchingWithinABlockKeepsTheQuietStretchesDry)
{
    // Modulation takes the noise level below 0.001 on every other grid
    // point: those stretches carry the input unchanged, the others noise.
    Crushing noisy(1, 1.0f, 1.0f, 0.5f);
    noisy.module.outLevel = noisy.module.currentOutLevel = 0.5f;
    // Added to the level of 0.5 these give 0.5, -0.5, 0.5, -0.5, one value for each 32 frames, so
    // frames 32 to 63 and 96 to 127 run without noise.
    const float values[4] = {0.0f, -1.0f, 0.0f, -1.0f};
    noisy.module.noiseModulation = values;
    Signal in = MakeSignal(1, 128);
    for (size_t i = 0; i < 128; ++i)
        in[0][i] = 0.01f * float(i);
    Signal out = noisy.Run(in);
    // The noise setting itself is on, so the block isn't passed through as a whole; the quiet
    // stretches are found one by one, and still get the output level.
    EXPECT_FALSE(noisy.module.passThrough);
    for (size_t i = 0; i < 128; ++i) {
        if ((i / 32) % 2 == 1) {
            ASSERT_EQ(0.5f * in[0][i], out[0][i]) << i;
        } else {
            ASSERT_NE(0.5f * in[0][i], out[0][i]) << i;
        }
    }
}

TEST(LoFi, AWholeNumberHoldSwitchedOnARunningModulatedLoFiTakesEffect)
{
    // The modulated path derives the hold length itself, so the switch has
    // to reach the running object with the other settings.
    for (bool whole : {true, false}) {
        Crushing running(1, 1.0f, 0.3f, 0.0f);
        // The running object starts with the opposite flag, so the expected length can only come
        // from the flag that CopySettings brings over.
        running.module.integerHold = !whole;
        const float values[2] = {0.0f, 0.0f};
        // A modulation of zero leaves the rate at 0.3 but still sends the run down the modulated
        // path.
        running.module.rateModulation = values;
        LoFiDsp settings;
        settings.SetSampleRate(44100.0f);
        settings.SetParameters(1.0f, 0.3f, 0.0f, 0.2f, whole);
        running.module.CopySettings(settings);
        running.Run(MakeSignal(1, 64));
        // 1 / 0.3 is 3.33, which a whole number hold cuts to 3.
        EXPECT_FLOAT_EQ(whole ? 3.0f : 44100.0f / (0.3f * 44100.0f), running.module.holdLength) << whole;
    }
}

TEST(LoFi, NoiseSpectrumFollowsTheColour)
{
    std::string base = ProcessScratchFile("lofi");
    for (float colour : {0.0f, 1.0f}) {
        Crushing noisy(1, 1.0f, 1.0f, 1.0f);
        noisy.module.noiseColour = 1.0f - 0.9f * colour;
        // 131072 frames give Welch's method 63 half overlapping segments of 4096 to average,
        // enough to hold each band within 1 dB.
        Signal out = noisy.Run(MakeSignal(1, 1 << 17), 1000);
        WriteBytes(base + (colour == 0.0f ? ".white" : ".coloured"),
                   std::string(reinterpret_cast<const char*>(out[0].data()), out[0].size() * 4));
    }
    // Welch estimates against the noise's own shape: uniform noise of
    // variance 1/3, scaled by 0.075, through 1, or through c / (1 − (1 − c) z^-1)
    // with c = 0.1. Averaged over bands, within 1 dB.
    RunPython("import numpy as np\n"
              "from scipy import signal\n"
              "def check(name, c):\n"
              "    x = np.fromfile('" + base + ".' + name, '<f4').astype(np.float64)\n"
              "    f, p = signal.welch(x, fs=1.0, nperseg=4096)\n"
              "    w, h = signal.freqz([c], [1.0, -(1.0 - c)], worN=2 * np.pi * f)\n"
              "    model = 2.0 * (0.075 ** 2 / 3.0) * np.abs(h) ** 2\n"
              "    for lo, hi in [(0.001, 0.01), (0.01, 0.05), (0.05, 0.15), (0.15, 0.3), (0.3, 0.49)]:\n"
              "        band = (f >= lo) & (f < hi)\n"
              "        err = 10 * np.log10(p[band].mean() / model[band].mean())\n"
              "        assert abs(err) < 1.0, (name, lo, hi, err)\n"
              "check('white', 1.0)\n"
              "check('coloured', 0.1)\n");
}

TEST(LoFi, ActivityCopyAndDefaults)
{
    LoFiDsp fresh;
    EXPECT_EQ(0.82f, fresh.noiseColour) << "colour 0.2 until set";
    Crushing crush(2, 1.0f, 0.2f, 0.0f);
    EXPECT_FALSE(crush.module.IsActive());
    crush.Run(MakeSignal(2, 100, 0.01f));
    EXPECT_TRUE(crush.module.IsActive()) << "a held sample sounds";
    // The last sample taken has to be a silent one before the module may go quiet; 100 frames of
    // zeros cover many holds at a length of 5.
    crush.Run(MakeSignal(2, 100));
    EXPECT_FALSE(crush.module.IsActive()) << "silence held";
    crush.module.noiseLevel = 2e-7f;
    EXPECT_TRUE(crush.module.IsActive());

    LoFiDsp settings;
    settings.SetSampleRate(44100.0f);
    ApplyLoFi(settings, 0.25f, 0.05f, 0.3f, 0.5f, true);
    // An odd value that neither object would derive by itself, the lengths being 5 and 20, so that
    // a copied or reset counter shows.
    crush.module.holdCounter = 3.0f;
    crush.module.CopySettings(settings);
    EXPECT_EQ(0.25f, crush.module.bitsBase);
    EXPECT_EQ(0.05f, crush.module.rateBase);
    EXPECT_EQ(0.3f, crush.module.noiseBase);
    EXPECT_EQ(settings.quantScale, crush.module.quantScale);
    EXPECT_EQ(settings.holdLength, crush.module.holdLength);
    EXPECT_EQ(0.3f, crush.module.noiseLevel);
    EXPECT_EQ(0.55f, crush.module.noiseColour);
    EXPECT_EQ(3.0f, crush.module.holdCounter) << "running state stays";
    EXPECT_TRUE(crush.module.integerHold);

    // A modulated lo-fi takes the values and switches but keeps what its
    // own modulation derived.
    for (bool array : {true, false}) {
        Crushing running(1, 0.5f, 0.2f, 0.1f);
        const float zero[1] = {0.0f};
        // Either sign of modulation has to be enough alone: an array without the changed flag, or
        // the flag without an array.
        running.module.rateModulation = array ? zero : nullptr;
        running.module.changed = !array;
        running.module.CopySettings(settings);
        EXPECT_EQ(0.25f, running.module.bitsBase);
        EXPECT_EQ(0.05f, running.module.rateBase);
        EXPECT_EQ(0.3f, running.module.noiseBase);
        EXPECT_EQ(0.55f, running.module.noiseColour);
        EXPECT_EQ(256.0f, running.module.quantScale);
        EXPECT_EQ(1.0f / 256.0f, running.module.quantReciprocal);
        // These are still the values from the constructor's settings: 1 / 0.2 for the hold and 0.1
        // for the noise, although the base values above are already the new ones.
        EXPECT_EQ(5.0f, running.module.holdLength);
        EXPECT_EQ(0.1f, running.module.noiseLevel);
    }
}

}
