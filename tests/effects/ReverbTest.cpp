/*
 * Runs the reverb module on impulses, noise and silence and checks its delays, decay, channel
 * mixing, settings copies and tail. A rig owns the module and feeds it block by block; ring
 * positions and filter memory carry over between runs, so a test that needs a fresh state builds a
 * new rig. The larger expectations come from Python scripts that repeat the arithmetic on their
 * own, some of them on signals passed as float files. In the tap table the first four delays
 * belong to the all-pass stages in series and the other eight to the parallel combs.
 */
#include "effects/modules/ReverbDsp.h"
#include "tests/effects/ModuleRig.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

// A reverb set up as the management code sets one up, run with separate
// input and output buffers so that the filtered input can be read back.
struct ReverbRig {
    ReverbRig(int32_t channels, float rate = 44100.0f) : channels(channels)
    {
        module.classId = EffectClassId(EffectReverb);
        module.SetSampleRate(rate);
        module.ClearState();
        module.SetChannelCount(channels);
        module.SetScratchMemory(scratch.data());
        for (int32_t row = 0; row < DspModule::RowBuffers; ++row)
            module.ProcessPerChannel(row, channels);
        // The current level starts at the set level, so the first block does not begin from a
        // different gain.
        module.currentOutLevel = module.outLevel;
        Set(0.0f, 0.5f, 0.5f, 1.0f, 0.0f);
    }
    // The settings as the slot gives them.
    void Set(float preDelaySamples, float roomsize, float colour, float stereo, float filter)
    {
        // Room sizes 0, 0.5 and 1 give feedbacks of 0.65, 0.8 and 0.95: below 1 over the whole
        // setting range, so the combs die away.
        module.combFeedback = roomsize * 0.3f + 0.65f;
        // This is the weight of the new sample in each comb's one-pole low-pass. Colour 1 gives 1,
        // which leaves the loop unfiltered; colour 0 gives 0.65, which dulls every pass.
        module.damping = 1.0f - 0.35f * (1.0f - colour);
        module.stereoWidth = 0.5f + 0.5f * stereo;
        // The pre-delay is stored as the distance from the ring position to the write position,
        // wrapped to 8192 frames: position 8100 with a delay of 100 writes at 8. It therefore has
        // to be set from the module's present ring position.
        module.preDelayLine.writePosition = (module.ringPosition + int32_t(preDelaySamples)) & 8191;
        module.inputFilter.SetCutoffAndResonance(0.25f + 0.75f * (1.0f - filter), 0.0f);
        // Without this the cutoff would still stand at its former value when the first block
        // starts.
        module.inputFilter.currentCutoff = module.inputFilter.targetCutoff;
    }
    // Runs the signal in blocks; filtered receives the reverberators' input.
    Signal Run(const Signal& in, int32_t block = 1024, Signal* filtered = nullptr)
    {
        const int32_t frames = int32_t(in[0].size());
        Signal out = MakeSignal(channels, frames);
        if (filtered != nullptr)
            *filtered = MakeSignal(channels, frames);
        std::vector<std::vector<float>> ib(size_t(channels), std::vector<float>(1024)), ob = ib;
        // The block must not exceed the 1024 frames of the buffers. The last one takes what is
        // left: 3000 frames run as 1024, 1024 and 952.
        for (int32_t at = 0; at < frames; at += block) {
            const int32_t n = std::min(block, frames - at);
            for (int32_t c = 0; c < channels; ++c) {
                std::copy_n(in[size_t(c)].begin() + at, n, ib[size_t(c)].begin());
                module.SetInput(ib[size_t(c)].data(), c);
                module.SetOutput(ob[size_t(c)].data(), c);
            }
            module.SetBlockLength(n);
            module.Process(0, true);
            for (int32_t c = 0; c < channels; ++c) {
                std::copy_n(ob[size_t(c)].begin(), n, out[size_t(c)].begin() + at);
                // This copy has to follow Process, which leaves the filtered input in the input
                // buffer; before the call the buffer still holds the raw signal.
                if (filtered != nullptr)
                    std::copy_n(ib[size_t(c)].begin(), n, (*filtered)[size_t(c)].begin() + at);
            }
        }
        return out;
    }
    int32_t channels;
    ReverbDsp module;
    // The module is given the address of this storage in the constructor, so the vector must keep
    // its size and live as long as the module is run.
    std::vector<float> scratch = std::vector<float>(DspModule::ScratchFloats);
};


// Both sides truncate (base + channel offset) in milliseconds times frames per millisecond. The
// offset is built by repeated addition, as products that land almost on a whole number, such as
// 5.102 ms at 44100 Hz = 225, can truncate differently after another rounding.
TEST(Reverb, DelayTableAtEveryRateHoldsAtTheRingLength)
{
    std::string ours;
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f})
        for (int32_t ch = 0; ch < 16; ++ch)
            for (int32_t tap = 0; tap < 12; ++tap)
                ours += std::to_string(ReverbDsp::TapDelay(tap, ch, rate)) + ",";
    const std::string script =
        "import math\n"
        "T = [12.607709750566894, 10.0, 7.732426303854876, 5.1020408163265305, 25.306122448979593,\n"
        "     26.93877551020408, 28.95691609977324, 30.74829931972789, 32.244897959183675,\n"
        "     33.80952380952381, 35.30612244897959, 36.666666666666664]\n"
        "out = []\n"
        "for fs in [44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0]:\n"
        "    for ch in range(16):\n"
        "        m = 0.0\n"
        "        for _ in range(ch): m += 0.5215419501133787\n"
        "        for t in T: out.append(min(8191, math.trunc((t + m) * (fs * 0.001))))\n"
        "print(','.join(map(str, out)) + ',')\n";
    EXPECT_EQ(RunPython(script), ours + "\n");
    const int32_t channel0[12] = {556, 441, 341, 225, 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    for (int32_t tap = 0; tap < 12; ++tap)
        EXPECT_EQ(channel0[tap], ReverbDsp::TapDelay(tap, 0, 44100.0f));
    // The last tap of channel 15 would be about (36.67 + 7.82) · 192 = 8542 frames, more than the
    // ring holds, so it is cut to 8191.
    EXPECT_EQ(8191, ReverbDsp::TapDelay(11, 15, 192000.0f));
}

// A comb puts out what it reads from its ring, so nothing sounds before the shortest comb delay,
// 1116 frames on channel 0 and 23 more for each further channel. The all-pass stages add no wait
// because each passes part of its input straight through.
TEST(Reverb, FirstOutputArrivesThroughTheShortestComb)
{
    for (int32_t ch = 0; ch < 4; ++ch) {
        ReverbRig rig(4);
        Signal in = MakeSignal(4, 2048);
        in[size_t(ch)][0] = 1.0f;
        Signal out = rig.Run(in, 256);
        int32_t first = -1;
        for (int32_t i = 0; i < 2048 && first < 0; ++i)
            if (std::fabs(out[size_t(ch)][size_t(i)]) > 1e-20f)
                first = i;
        EXPECT_EQ(1116 + 23 * ch, first) << ch;
    }
}

TEST(Reverb, MatchesAFloat32ModelForHalfASecond)
{
    ReverbRig rig(2);
    // Feedback becomes 0.6 · 0.3 + 0.65 = 0.83 and damping 1 − 0.35 · 0.6 = 0.79, the F and C of
    // the script. Width and filter need no counterpart there, since the model starts from the
    // filtered input.
    rig.Set(100.0f, 0.6f, 0.4f, 0.4f, 0.3f);
    const int32_t frames = 22050;
    Signal in = MakeSignal(2, frames);
    uint32_t seed = 7;
    for (int32_t i = 0; i < 3000; ++i)
        for (auto& c : in) {
            // The top 24 bits of the generator, shifted to be centred on zero, give values from −1
            // up to just below 1 that a float holds exactly.
            seed = seed * 1664525u + 1013904223u;
            c[size_t(i)] = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
        }
    Signal filtered;
    Signal out = rig.Run(in, 1024, &filtered);
    // The model works in chunks as long as the shortest delay, 225 frames on channel 0. Every
    // delayed read then falls in an earlier chunk, so whole chunks can be computed at once; a
    // longer chunk would read values not yet written. The low-pass state zi is carried across
    // chunks.
    const std::string script =
        "import numpy as np\nfrom scipy.signal import lfilter\n"
        "f32 = np.float32\n"
        "x = [np.fromfile(name, dtype=f32) for name in ['" + FloatFile("reverb_in0", filtered[0]) + "', '" +
        FloatFile("reverb_in1", filtered[1]) + "']]\n"
        "ours = [np.fromfile(name, dtype=f32).astype(np.float64) for name in ['" + FloatFile("reverb_out0", out[0]) +
        "', '" + FloatFile("reverb_out1", out[1]) + "']]\n"
        "T = [12.607709750566894, 10.0, 7.732426303854876, 5.1020408163265305, 25.306122448979593,\n"
        "     26.93877551020408, 28.95691609977324, 30.74829931972789, 32.244897959183675,\n"
        "     33.80952380952381, 35.30612244897959, 36.666666666666664]\n"
        "F = f32(f32(0.6) * f32(0.3) + f32(0.65)); C = f32(f32(1) - f32(0.35) * (f32(1) - f32(0.4))); g = f32(0.5)\n"
        "n = len(x[0]); pre = 100; worst = 0.0\n"
        "for ch in range(2):\n"
        "    m = 0.0\n"
        "    for _ in range(ch): m += 0.5215419501133787\n"
        "    d = [int((t + m) * (44100.0 * 0.001)) for t in T]\n"
        "    xin = np.concatenate([np.zeros(pre, f32), x[ch][:n - pre]])\n"
        "    K = min(d)\n"
        "    comb = [np.zeros(n, f32) for _ in range(8)]\n"
        "    ap = [np.zeros(n, f32) for _ in range(4)]\n"
        "    zi = [np.zeros(1) for _ in range(8)]\n"
        "    out = np.zeros(n, f32)\n"
        "    for a in range(0, n, K):\n"
        "        b = min(n, a + K); xs = xin[a:b]\n"
        "        S = np.zeros(b - a, f32)\n"
        "        for j in range(8):\n"
        "            dj = d[4 + j]; idx = np.arange(a, b) - dj\n"
        "            c = np.where(idx >= 0, comb[j][np.maximum(idx, 0)], f32(0))\n"
        "            z, zi[j] = lfilter([float(C)], [1.0, -float(f32(1) - C)], c.astype(np.float64), zi=zi[j])\n"
        "            comb[j][a:b] = f32(z.astype(f32) * F) + xs\n"
        "            S += c\n"
        "        u = S\n"
        "        for k in range(4):\n"
        "            dk = d[k]; idx = np.arange(a, b) - dk\n"
        "            bk = np.where(idx >= 0, ap[k][np.maximum(idx, 0)], f32(0))\n"
        "            y = u * -g + bk\n"
        "            ap[k][a:b] = u + g * y\n"
        "            u = y\n"
        "        out[a:b] = u\n"
        "    worst = max(worst, float(np.max(np.abs(out - ours[ch]))))\n"
        "print(worst)\n";
    const std::string worst = RunPython(script);
    EXPECT_LT(std::stod(worst), 1e-5) << worst;
}

// Summing the squared impulse response from each frame to the end gives a decay curve that cannot
// rise. The time from −5 to −35 dB covers 30 dB and is doubled to give the 60 dB decay time.
TEST(Reverb, SchroederDecayFallsAndLengthensWithTheRoom)
{
    std::string arrays;
    for (float room : {0.0f, 0.5f, 1.0f}) {
        ReverbRig rig(1);
        rig.Set(0.0f, room, 0.7f, 1.0f, 0.0f);
        Signal in = MakeSignal(1, 44100 * 4);
        in[0][0] = 1.0f;
        Signal out = rig.Run(in);
        for (float v : out[0])
            ASSERT_TRUE(std::isfinite(v));
        arrays += "'" + FloatFile("reverb_ir_" + std::to_string(int(room * 2)), out[0]) + "',";
    }
    const std::string script =
        "import numpy as np\n"
        "for name in [" + arrays + "]:\n"
        "    h = np.fromfile(name, dtype=np.float32).astype(np.float64)\n"
        "    edc = np.cumsum((h ** 2)[::-1])[::-1]\n"
        "    db = 10 * np.log10(edc / edc[0] + 1e-300)\n"
        "    assert np.all(np.diff(db) <= 1e-9)\n"
        "    i5 = np.argmax(db <= -5); i35 = np.argmax(db <= -35)\n"
        "    assert 0 < i5 < i35\n"
        "    print(2 * (i35 - i5) / 44100.0)\n";
    // The script prints one time per line in the order of the room loop, so the three reads match
    // the small, medium and large room.
    std::istringstream rt(RunPython(script));
    double small = 0, medium = 0, large = 0;
    rt >> small >> medium >> large;
    EXPECT_GT(small, 0.2);
    EXPECT_GT(medium, small * 1.2);
    EXPECT_GT(large, medium * 1.2);
}

TEST(Reverb, StereoWidthNarrowsTheInputTowardsMono)
{
    Signal in = MakeSignal(4, 512);
    in[0][0] = 1.0f;
    in[0][3] = -0.5f;
    Signal filtered;
    // Full width: channel 1 never hears channel 0.
    ReverbRig wide(2);
    wide.Set(0.0f, 0.5f, 0.5f, 1.0f, 0.0f);
    Signal out = wide.Run(Signal(in.begin(), in.begin() + 2), 512, &filtered);
    for (float v : out[1])
        ASSERT_LT(std::fabs(v), 1e-20f);
    for (float v : filtered[1])
        ASSERT_LT(std::fabs(v), 1e-20f);
    // No width, two channels: both reverberators take the average.
    ReverbRig mono(2);
    mono.Set(0.0f, 0.5f, 0.5f, 0.0f, 0.0f);
    mono.Run(Signal(in.begin(), in.begin() + 2), 512, &filtered);
    // Equality alone would also hold for two silent channels, hence the check that the first
    // sample is not zero.
    EXPECT_EQ(filtered[0], filtered[1]);
    EXPECT_NE(0.0f, filtered[0][0]);
    // No width, four channels: s = 2/3, each channel keeps a third of itself.
    ReverbRig four(4);
    four.Set(0.0f, 0.5f, 0.5f, 0.0f, 0.0f);
    four.Run(in, 512, &filtered);
    // Only channel 0 carries a signal, so it stays three times as strong as the others. Silent
    // channels receive the same mix through the same arithmetic and can be compared exactly.
    for (int32_t i = 0; i < 64; ++i) {
        EXPECT_NEAR(3.0f * filtered[1][size_t(i)], filtered[0][size_t(i)], 1e-6f) << i;
        EXPECT_EQ(filtered[1][size_t(i)], filtered[3][size_t(i)]);
    }
}

TEST(Reverb, SettingsCopyMovesOnlyThePreDelayAndTheRingsSurvive)
{
    ReverbRig rig(2);
    Signal in = MakeSignal(2, 3000, 0.25f);
    rig.Run(in);
    ReverbDsp settings;
    // The lines must be marked before the rate and channel count are set, so that those calls work
    // out positions without allocating rings.
    for (DelayLine* line : {&settings.preDelayLine})
        line->memoryless = true;
    for (DelayLine& line : settings.allpassLine)
        line.memoryless = true;
    for (DelayLine& line : settings.combLine)
        line.memoryless = true;
    settings.SetSampleRate(44100.0f);
    settings.SetChannelCount(2);
    EXPECT_FALSE(settings.combLine[3].memory.IsAllocated());
    settings.ringPosition = 4000;
    settings.preDelayLine.writePosition = 4000 + 300;
    settings.combFeedback = 0.9f;
    const int32_t p = rig.module.ringPosition;
    const int32_t comb = rig.module.combWrite[2][1];
    const float state = rig.module.combState[1][5];
    rig.module.CopySettings(settings);
    // The settings object stands at 4000 and writes at 4300. What is carried over is the distance
    // of 300, applied to the running module's own position; copying 4300 itself would give a delay
    // that depends on where the ring happens to be.
    EXPECT_EQ((p + 300) & 8191, rig.module.preDelayLine.writePosition);
    EXPECT_EQ(p, rig.module.ringPosition);
    EXPECT_EQ(comb, rig.module.combWrite[2][1]);
    EXPECT_EQ(state, rig.module.combState[1][5]);
    EXPECT_EQ(0.9f, rig.module.combFeedback);
    // A state clear keeps the pre-delay; a new channel count retunes every
    // channel's taps ahead of the ring position on zeroed rings.
    rig.module.ClearState();
    EXPECT_EQ(300, rig.module.preDelayLine.writePosition);
    rig.Run(MakeSignal(2, 777, 0.1f));
    rig.module.SetChannelCount(3);
    const int32_t now = rig.module.ringPosition;
    // Taps are tuned for all 16 channels although only three are in use. Comb 0 takes tap 4, as
    // the all-pass stages come first in the table.
    for (int32_t ch = 0; ch < 16; ++ch)
        EXPECT_EQ((now + ReverbDsp::TapDelay(4, ch, 44100.0f)) & 8191, rig.module.combWrite[0][ch]) << ch;
    for (int32_t i = 0; i < 8192; ++i)
        ASSERT_EQ(0.0f, rig.module.combLine[7].channel[2][i]);
}

TEST(Reverb, TailEndsOneTurnAfterTheLastHeardBlock)
{
    ReverbRig rig(2);
    rig.module.SetKeepActive(true);
    Signal in = MakeSignal(2, 1024);
    in[0][0] = 1.0f;
    rig.Run(in);
    EXPECT_TRUE(rig.module.IsActive());
    int32_t blocks = 0;
    Signal silent = MakeSignal(2, 1024);
    // The limit of 2000 blocks, about 46 seconds, ends the loop if the tail never runs out, and
    // the check below then fails.
    while (rig.module.IsActive() && blocks < 2000) {
        rig.Run(silent);
        ++blocks;
    }
    EXPECT_LT(blocks, 2000);
    EXPECT_GE(rig.module.tail.count, 0);
    // A channel heard again after it stopped counting counts again.
    in[1][0] = 0.5f;
    rig.Run(in);
    EXPECT_TRUE(rig.module.IsActive());
    // Both channels sound in this run, and each may be counted once; a channel armed twice would
    // push the count past 2.
    EXPECT_LE(rig.module.tail.count, 2);
}

}
