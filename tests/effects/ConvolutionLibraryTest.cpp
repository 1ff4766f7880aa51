/*
 * Checks the convolution library through its table of entry points, and the Convolution effect
 * that wraps it, against computed expectations. For the library tests a Python script works out a
 * reference in double precision and leaves raw arrays in files, which ReadValues loads back. An
 * instance is created, given a response, parameters and an envelope, committed, and only then
 * processed or read out; it is freed before its results are compared. The fixture loads the
 * library before each test and unloads it afterwards, so the entry points are for use inside a
 * test body.
 */
#include "effects/convolution/Convolution.h"
#include "effects/convolution/ConvolutionExtension.h"
#include "tests/effects/ImpulseFiles.h"
#include "tests/effects/ModuleRig.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The file is raw values with no header, so T has to match what the script wrote: float for .f32,
// double for .f64. Leftover bytes that do not fill a whole value are dropped without an error, so
// a short file shows only in the count of values.
template <typename T>
std::vector<T> ReadValues(const std::string& file)
{
    std::string bytes = ReadBytes(file);
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// The library itself, bound as the module binds it.
class ConvolutionLibrary : public ImpulseFileTest {
protected:
    void SetUp() override
    {
        ImpulseFileTest::SetUp();
        UnloadConvolutionExtension();
        // A failed assertion in SetUp keeps the test body from running, so no test goes on to use
        // entry points that were not bound.
        ASSERT_EQ(1, LoadConvolutionExtensionFrom(VANTREL_IRC_LIBRARY_FOLDER));
    }
    void TearDown() override
    {
        UnloadConvolutionExtension();
        ImpulseFileTest::TearDown();
    }
    // Neutral shaping: no gain, no delay, no filters, whole parts.
    static void SetNeutral(const IrcEntryPoints& irc, int32_t instance)
    {
        // 20000 and 20 are the cutoffs at which the Python model below leaves its filters out, and
        // ratios of 1 keep both parts whole. The split of -1 lies outside 0..1 and so stands for
        // 80 ms, which makes no difference while both parts are treated alike.
        irc.SetParameters(instance, 0.0f, 1.0f, 20000.0f, 20.0f, 1.0f, 20000.0f, 20.0f, 0, 0, -1.0f);
        irc.SetEnvelopeIRC(instance, 0, nullptr, nullptr);
    }
};

TEST_F(ConvolutionLibrary, MatchesScipyDelayedByExactlyTheBlockSize)
{
    // The reference is the convolution in double precision, cut to the 20000 frames of the input.
    // Lengths 63, 64 and 65 sit around the smallest block. The longest response outlasts the
    // input, so only its first 20000 values can reach the compared output. Each response decays
    // with a time constant of a quarter of its length, but at least one frame.
    RunPython("import numpy as np, scipy.signal as s\n"
              "rng = np.random.default_rng(7)\n"
              "x = rng.standard_normal(20000).astype(np.float32) * 0.5\n"
              "x.tofile('" + File("x.f32") + "')\n"
              "for n in [1, 2, 63, 64, 65, 1000, 48000, 1000000]:\n"
              "    h = (rng.standard_normal(n) * np.exp(-np.arange(n) / max(n / 4, 1))).astype(np.float32)\n"
              "    h.tofile('" + File("h") + "%d.f32' % n)\n"
              "    s.fftconvolve(x.astype(np.float64), h.astype(np.float64))[:20000].tofile('" +
              File("y") + "%d.f64' % n)\n");
    const std::vector<float> x = ReadValues<float>(File("x.f32"));
    ASSERT_EQ(20000u, x.size());
    struct Case {
        int32_t length;
        int32_t block;
        // Frames per call; 0 draws them at random from 1..1024.
        int32_t hostFrames;
    } cases[] = {
        {1, 64, 1},        {2, 64, 37},         {63, 64, 64},       {64, 64, 1024},
        {65, 64, 0},       {65, 128, 1},        {1000, 256, 0},     {1000, 8192, 1024},
        {48000, 64, 1024}, {48000, 512, 0},     {48000, 2048, 333}, {1000000, 1024, 0},
        {1000000, 4096, 1000},
    };
    const IrcEntryPoints& irc = ConvolutionCalls();
    // The fixed seed draws the same call sizes on each run, so a failure can be repeated.
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " frames, block " + std::to_string(c.block) + ", host " +
                     std::to_string(c.hostFrames));
        std::vector<float> h = ReadValues<float>(File("h" + std::to_string(c.length) + ".f32"));
        const std::vector<double> y = ReadValues<double>(File("y" + std::to_string(c.length) + ".f64"));
        ASSERT_EQ(std::size_t(c.length), h.size());
        const int32_t instance = irc.CreateIRC(48000, 1, c.block);
        ASSERT_GE(instance, 0);
        float* channels[1] = {h.data()};
        irc.SetIR(instance, channels, c.length, 1, 48000, 48000);
        SetNeutral(irc, instance);
        irc.CommitParameterChanges(instance);
        // The tail is the response alone; the delay of one block is not counted in it.
        EXPECT_EQ(c.length, irc.GetNumTailSamples(instance));
        std::vector<float> out(x.size());
        for (std::size_t done = 0; done < x.size();) {
            int32_t frames = c.hostFrames > 0 ? c.hostFrames : int32_t(random() % 1024) + 1;
            // The last call takes only what is left: at 333 frames a call, 60 calls make 19980 and
            // the last one passes 20.
            frames = int32_t(std::min<std::size_t>(std::size_t(frames), x.size() - done));
            const float* in[1] = {x.data() + done};
            float* o[1] = {out.data() + done};
            irc.ProcessIRC(instance, in, o, frames);
            done += std::size_t(frames);
        }
        // Freed ahead of the checks, because a failed ASSERT below returns at once and would leave
        // the instance alive.
        irc.FreeIRC(instance);
        double peak = 0.0;
        for (double v : y)
            peak = std::max(peak, std::fabs(v));
        // The delay has to be right to the frame: at block 64, outputs 0 to 63 are exactly zero
        // and output 64 is held against y[0]. At block 8192 this leaves 11808 frames to compare.
        for (int32_t t = 0; t < c.block; ++t)
            ASSERT_EQ(0.0f, out[std::size_t(t)]) << t;
        double worst = 0.0;
        for (std::size_t t = std::size_t(c.block); t < out.size(); ++t)
            worst = std::max(worst, std::fabs(double(out[t]) - y[t - std::size_t(c.block)]));
        // The limit follows the loudest reference value and lies 100 dB below it.
        EXPECT_LE(worst, 1e-5 * peak);
    }
    EXPECT_EQ(0, irc.GetNumInstances());
}

TEST_F(ConvolutionLibrary, EachShapingRuleFollowsItsModel)
{
    // preDelay, XPoint, ER ratio, ER low pass, ER high pass, LR ratio, LR
    // low pass, LR high pass, reverse, autoGain, envelope, response rate.
    struct Case {
        const char* name;
        float values[8];
        int32_t reverse;
        int32_t autoGain;
        int32_t envelope;
        int32_t responseRate;
    } cases[] = {
        {"neutral", {0, -1, 1, 20000, 20, 1, 20000, 20}, 0, 0, 0, 48000},
        {"pre-delay", {10, -1, 1, 20000, 20, 1, 20000, 20}, 0, 0, 0, 48000},
        {"ratios", {0, 0.25f, 0.5f, 20000, 20, 0.5f, 20000, 20}, 0, 0, 0, 48000},
        {"filters", {0, 0.5f, 1, 2000, 20, 1, 20000, 500}, 0, 0, 0, 48000},
        {"split at 80 ms", {0, -1, 1, 20000, 300, 0.5f, 3000, 20}, 0, 0, 0, 48000},
        {"envelope", {0, -1, 1, 20000, 20, 1, 20000, 20}, 0, 0, 1, 48000},
        {"reverse and gain", {5, 0.3f, 0.8f, 20000, 20, 1, 20000, 20}, 1, 1, 0, 48000},
        {"rate", {0, -1, 1, 20000, 20, 1, 20000, 20}, 0, 0, 0, 44100},
    };
    const float times[8] = {0.0f, 1 / 7.0f, 2 / 7.0f, 3 / 7.0f, 4 / 7.0f, 5 / 7.0f, 6 / 7.0f, 1.0f};
    const float levels[8] = {0.0f, -40.0f, -60.0f, -70.0f, -75.0f, -77.5f, -78.75f, -79.375f};
    // Spliced into the script as a list of tuples, in the order its for loop unpacks them.
    // std::to_string keeps six decimals, enough for these values, which have at most two.
    std::string table;
    for (const Case& c : cases) {
        table += "(";
        for (float v : c.values)
            table += std::to_string(v) + ",";
        table += std::to_string(c.reverse) + "," + std::to_string(c.autoGain) + "," + std::to_string(c.envelope) +
                 "," + std::to_string(c.responseRate) + "),";
    }
    // The order of the model's steps matters: resample, split, cut and filter each part, envelope,
    // reverse, gain, pre-delay. The pre-delay comes last, so reversing does not move it to the
    // end. In "ratios" the split is at frame 1500 of 6000; the early part keeps 750 frames and the
    // late part 2250 of its 4500. Each part's filters start from zero. One gain serves both
    // channels and brings the louder one to unit energy. In "rate" the 6000 frames become 6531.
    RunPython(
        "import numpy as np\n"
        "rng = np.random.default_rng(3)\n"
        "raw = (rng.standard_normal((2, 6000)) * 0.3).astype(np.float32)\n"
        "raw.tofile('" + File("raw.f32") + "')\n"
        "times = np.arange(8) / 7.0\n"
        "levels = np.array([0, -40, -60, -70, -75, -77.5, -78.75, -79.375])\n"
        "def low(x, f, rate):\n"
        "    a = 1 - np.exp(-2 * np.pi * f / rate); y = 0.0; out = np.empty_like(x)\n"
        "    for i, v in enumerate(x):\n"
        "        y += a * (v - y); out[i] = y\n"
        "    return out\n"
        "def part(x, ratio, lp, hp, rate):\n"
        "    x = x.copy(); x[int(np.floor(min(max(ratio, 0), 1) * len(x))):] = 0\n"
        "    if lp < 20000 and lp < rate / 2: x = low(x, lp, rate)\n"
        "    if hp > 20 and hp < rate / 2: x = x - low(x, hp, rate)\n"
        "    return x\n"
        "out = []\n"
        "for (pre, split, er, erl, erh, lr, lrl, lrh, rev, gain, env, rr) in [" + table + "]:\n"
        "    rate = 48000\n"
        "    h = raw.astype(np.float64)\n"
        "    if rr != rate:\n"
        "        n = int(np.ceil(h.shape[1] * rate / rr))\n"
        "        pos = np.arange(n) / (rate / rr)\n"
        "        h = np.array([np.interp(pos, np.arange(h.shape[1] + 1), np.append(c, 0.0)) for c in h])\n"
        "    n = h.shape[1]\n"
        "    k = int(split * n) if 0 <= split <= 1 else int(round(0.08 * rate))\n"
        "    k = min(k, n)\n"
        "    h = np.array([np.concatenate([part(c[:k], er, erl, erh, rate), part(c[k:], lr, lrl, lrh, rate)]) for c in h])\n"
        "    if env: h = h * 10 ** (np.interp(np.arange(n) / n, times, levels) / 20)\n"
        "    if rev: h = h[:, ::-1]\n"
        "    if gain: h = h / np.sqrt(max((h ** 2).sum(axis=1)))\n"
        "    d = int(round(min(max(pre, 0), 1000) * rate / 1000))\n"
        "    h = np.concatenate([np.zeros((2, d)), h], axis=1)\n"
        "    out.append(h)\n"
        "for i, h in enumerate(out): h.astype(np.float64).tofile('" + File("shaped") + "%d.f64' % i)\n");
    std::vector<float> raw = ReadValues<float>(File("raw.f32"));
    ASSERT_EQ(12000u, raw.size());
    // The script stores the channels one after the other, 6000 values each.
    float* rawChannels[2] = {raw.data(), raw.data() + 6000};
    const IrcEntryPoints& irc = ConvolutionCalls();
    int32_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> model = ReadValues<double>(File("shaped" + std::to_string(index++) + ".f64"));
        const int32_t instance = irc.CreateIRC(48000, 2, 256);
        irc.SetIR(instance, rawChannels, 6000, 2, c.responseRate, 48000);
        const float* v = c.values;
        // The split is second in the case table but the last argument of this call.
        irc.SetParameters(instance, v[0], v[2], v[3], v[4], v[5], v[6], v[7], c.reverse, c.autoGain, v[1]);
        irc.SetEnvelopeIRC(instance, c.envelope, times, levels);
        irc.CommitParameterChanges(instance);
        // Room to spare: the longest shaped response is the resampled one, with 6531 frames.
        std::vector<std::vector<float>> shaped(2, std::vector<float>(18000));
        float* into[2] = {shaped[0].data(), shaped[1].data()};
        int32_t frames = 0;
        uint32_t channels = 0;
        irc.GetImpulse(instance, into, &frames, &channels, nullptr);
        float split = -2.0f;
        // Asks for the split alone, with null for everything else. The start value of -2 is no
        // possible split, so it would show if nothing were written.
        irc.GetImpulse(instance, nullptr, nullptr, nullptr, &split);
        irc.FreeIRC(instance);
        ASSERT_EQ(model.size() / 2, std::size_t(frames));
        EXPECT_EQ(2u, channels);
        // The split in use: the one given, or 80 ms of the response without
        // its pre-delay.
        const double length = double(frames) - std::round(std::clamp(double(v[0]), 0.0, 1000.0) * 48.0);
        // At a split of -1 and 6000 frames, 80 ms is 3840 frames and the expected value 0.64.
        EXPECT_FLOAT_EQ(v[1] >= 0.0f && v[1] <= 1.0f ? v[1] : float(std::min(3840.0, length) / length), split);
        double peak = 0.0;
        for (double m : model)
            peak = std::max(peak, std::fabs(m));
        double worst = 0.0;
        for (int32_t ch = 0; ch < 2; ++ch)
            for (int32_t n = 0; n < frames; ++n)
                worst = std::max(worst, std::fabs(double(shaped[std::size_t(ch)][std::size_t(n)]) -
                                                  model[std::size_t(ch * frames + n)]));
        EXPECT_LE(worst, 1e-5 * peak);
    }
}

// The effect around the library: the wet signal lags by the block size,
// which it reports, and the compensated dry path leaves aligned with it.
TEST_F(ConvolutionLibrary, TheEffectDelaysItsDryPathByItsLatency)
{
    // A response of one frame at 0.5 makes the wet signal the input halved, so the expected output
    // can be written down directly.
    WriteImpulseWav(File("half.wav"), 48000, {{0.5f}});
    for (bool bypass : {false, true}) {
        SCOPED_TRACE(bypass ? "compensation bypassed" : "compensated");
        Convolution effect;
        effect.outLevelDry = 1.0f;
        ModuleRig rig(1);
        rig.SetUp(effect, 0x41300, 48000.0f);
        ConvolutionSettings settings;
        settings.SetDefaults();
        settings.irFile = NativePath(File("half.wav"));
        // With the gain rule on, a lone 0.5 would be scaled to unit energy, that is to 1, and the
        // wet level would no longer be half.
        settings.autoGain = false;
        settings.convolutionBlockSize = 128;
        settings.bypassLatencyCompensation = bypass;
        effect.ApplySettings(settings);
        // Bypassing the compensation changes the reported figure and the dry path; the wet signal
        // still comes 128 frames late.
        EXPECT_EQ(bypass ? 0 : 128, effect.GetLatency());
        Signal in = MakeSignal(1, 2048);
        for (int32_t n = 0; n < 2048; ++n)
            in[0][std::size_t(n)] = std::sin(float(n) * 0.05f);
        Signal out = MakeSignal(1, 2048);
        // Uneven call sizes that add up to exactly 2048, so each is used once and block edges fall
        // inside calls as well as between them.
        const int32_t blocks[] = {100, 1, 512, 64, 371, 1000};
        int32_t from = 0;
        for (int32_t i = 0; from < 2048; ++i) {
            int32_t frames = std::min(blocks[i % 6], 2048 - from);
            effect.SetKeepActive(true);
            rig.Run(effect, in, out, from, frames);
            from += frames;
        }
        for (int32_t t = 0; t < 2048; ++t) {
            float wet = t >= 128 ? 0.5f * in[0][std::size_t(t - 128)] : 0.0f;
            float dry = bypass ? in[0][std::size_t(t)] : (t >= 128 ? in[0][std::size_t(t - 128)] : 0.0f);
            ASSERT_NEAR(wet + dry, out[0][std::size_t(t)], 1e-5f) << t;
        }
        // The tail counts from the last block with input and lasts the
        // response (1 frame) plus the block size.
        Signal silence = MakeSignal(1, 64);
        effect.SetKeepActive(true);
        rig.Run(effect, silence, silence, 0, 64);
        effect.SetKeepActive(false);
        int32_t ringing = 0;
        // The cap ends the loop even if the effect never goes inactive.
        while (effect.IsActive() && ringing < 100) {
            rig.Run(effect, silence, silence, 0, 64);
            ++ringing;
        }
        // The tail is 1 + 128 = 129 frames: two calls of 64 cover 128, so it takes a third.
        EXPECT_EQ(3, ringing);
    }
}

} // namespace
