/*
 * Checks the sine LFO's frequency, start, restart, phase advance, fade, copying and speed law,
 * reading its fields as well as the samples it renders. Each test gets its oscillator from
 * MakeSineLfo as a started voice without a fade, then changes what it wants to examine. Two tests
 * hand data to Python, one as a scratch file of floats and one as text, and parse what the script
 * prints. The expected values rest on one picture: a wave that starts at 0 and goes down, smoothed
 * by a factor of 0.075, then multiplied by the fade's level minus 0.3.
 */
#include "modulation/LfoSineModulator.h"
#include "tests/support/Commands.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The sample rate goes in before the frequency, because the rotation depends on both and a new
// rate alone does not recompute it. StartVoice comes last so that the voice begins with all three
// settings in place; a test that changes the fade later calls StartVoice again.
LfoSineModulator MakeSineLfo(float rate, float hz)
{
    LfoSineModulator lfo;
    lfo.SetSampleRate(rate);
    lfo.SetFrequency(hz);
    lfo.SetFadeIn(0.0f);
    lfo.StartVoice();
    return lfo;
}

TEST(LfoSine, FrequencyFromZeroCrossingsWithinAHundredthOfAPercent)
{
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
    const float hertz[] = {0.1f, 1.0f, 13.7f, 210.0f};
    const std::string file = ProcessScratchFile("lfo_sine.f32");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string cases;
    std::vector<float> block(1024);
    for (float rate : rates)
        for (float hz : hertz) {
            LfoSineModulator lfo = MakeSineLfo(rate, hz);
            // A little over two cycles.
            const int32_t n = int32_t(2.2 * rate / hz);
            for (int32_t done = 0; done < n; done += 1024) {
                const int32_t count = std::min(1024, n - done);
                lfo.ProcessBlock(block.data(), count);
                std::fwrite(block.data(), sizeof(float), size_t(count), f);
            }
            cases += "(" + std::to_string(rate) + "," + std::to_string(hz) + "," + std::to_string(n) + "),";
        }
    std::fclose(f);
    // The cases lie end to end in the file, so `at` moves on by each n. A crossing is interpolated
    // between its two samples: −1 at index 10 and 3 at index 11 give 10 + (−1)/(−4) = 10.25.
    // Smoothing delays both crossings alike, so it drops out of their difference.
    const std::string out = RunPython("import numpy as np\n"
                                      "x = np.fromfile('" + file + "', dtype=np.float32).astype(np.float64)\n"
                                      "at = 0\n"
                                      "worst = 0.0\n"
                                      "for rate, hz, n in [" + cases + "]:\n"
                                      "    s = x[at:at + n]; at += n\n"
                                      "    i = np.nonzero((s[:-1] < 0) & (s[1:] >= 0))[0]\n"
                                      "    t = i + s[i] / (s[i] - s[i + 1])\n"
                                      "    f = rate * (len(t) - 1) / (t[-1] - t[0])\n"
                                      "    worst = max(worst, abs(f / hz - 1))\n"
                                      "print(worst)\n");
    EXPECT_LT(std::stod(out), 1e-4) << out;
}

TEST(LfoSine, StartsAtZeroMovingDownAndReadsBackItsPhase)
{
    LfoSineModulator lfo = MakeSineLfo(44100.0f, 5.0f);
    // At 5 Hz and 44100 the rotation k is about 7.12e-4. From sine 0 and cosine 1 the first step
    // takes the sine to exactly −k, of which the smoother passes 0.075, so the first output is
    // about −5.3e-5.
    const double k = lfo.oscillator.rotation;
    EXPECT_FLOAT_EQ(float(2.0 * std::sin(M_PI * 5.0 / 44100.0)), k);
    ModulatorPhase phase;
    lfo.GetPhase(phase);
    // The starting point reads back as phase 1, the end of the cycle, and not as 0. Code that
    // compares phases has to treat the two as the same point.
    EXPECT_EQ(1.0, phase.phase);
    float first = 0.0f;
    lfo.ProcessBlock(&first, 1);
    EXPECT_EQ(-k, lfo.oscillator.sine);
    // The fade of no time already has a gain of 0.3·R − 0.3, about 1.
    EXPECT_FLOAT_EQ(float(-k * 0.075), first);

    // The wave is −sin(2πp), so phases 0.25 and 0.75 must give exactly −1 and 1. A sine of 0 in a
    // case means that its value is not compared.
    struct Case {
        double set;
        float sine;
        double readBack;
    };
    for (const Case c : {Case{0.25, -1.0f, 0.25}, Case{0.75, 1.0f, 0.75}, Case{0.1, 0.0f, 0.1}, Case{0.6, 0.0f, 0.6}}) {
        lfo.SetPhase({c.set, 0});
        if (c.sine != 0.0f) {
            EXPECT_EQ(c.sine, lfo.oscillator.sine);
        }
        // SetPhase moves the smoother along with the sine, so the output does not glide over from
        // its old value after a jump.
        EXPECT_EQ(lfo.oscillator.sine, lfo.oscillator.output);
        lfo.GetPhase(phase);
        EXPECT_NEAR(c.readBack, phase.phase, 1e-7) << c.set;
    }
    lfo.oscillator.sine = 0.0f;
    lfo.oscillator.cosine = 1.0f;
    lfo.GetPhase(phase);
    EXPECT_EQ(1.0, phase.phase);
    lfo.oscillator.cosine = -1.0f;
    lfo.GetPhase(phase);
    EXPECT_EQ(0.5, phase.phase);
}

TEST(LfoSine, RestartAndANewRateBeginAtZeroWhateverRanBefore)
{
    // Both put the oscillator and its smoother back at 0, so the first value
    // is −k·α again; a new rate keeps the rotation until a new frequency.
    for (bool newRate : {false, true}) {
        LfoSineModulator lfo = MakeSineLfo(44100.0f, 7.0f);
        std::vector<float> block(1000);
        lfo.ProcessBlock(block.data(), 1000);
        // 1000 samples at 7 Hz are about 0.16 of a cycle, which leaves the smoother well away from
        // 0 and gives the restart something to clear.
        ASSERT_GT(std::fabs(lfo.oscillator.output), 0.1);
        const double k = lfo.oscillator.rotation;
        if (newRate)
            lfo.SetSampleRate(48000.0f);
        else
            lfo.StartVoice();
        EXPECT_EQ(k, lfo.oscillator.rotation) << newRate;
        float first = 0.0f;
        lfo.ProcessBlock(&first, 1);
        EXPECT_FLOAT_EQ(float(-k * 0.075), first) << newRate;
    }
}

TEST(LfoSine, AdvancesByWholeAndFractionalCycles)
{
    LfoSineModulator lfo = MakeSineLfo(40000.0f, 4.0f);
    lfo.SetPhase({0.2, 0});
    // 0.2 + 25000·4/40000 is 2.7; the whole cycles drop out and 0.7 remains. At frequency 0 the
    // later advance must leave that phase where it is.
    lfo.AdvanceBy(25000); // 2.5 cycles
    ModulatorPhase phase;
    lfo.GetPhase(phase);
    EXPECT_NEAR(0.7, phase.phase, 1e-6);
    lfo.SetFrequency(0.0f);
    lfo.AdvanceBy(12345);
    lfo.GetPhase(phase);
    EXPECT_NEAR(0.7, phase.phase, 1e-6);
}

TEST(LfoSine, FadeInRisesToUnityOverItsTime)
{
    LfoSineModulator lfo = MakeSineLfo(44100.0f, 3.0f);
    lfo.SetFadeIn(1000.0f);
    // 2^31 / 44100 is 48695.77, cut to 48695. After 44100 steps the counter holds 2147449500,
    // still below 2^31; the next step carries into the sign bit, which marks the end of the fade.
    EXPECT_EQ(48695, lfo.fadeStep[0]);
    lfo.StartVoice();
    std::vector<float> out(44101);
    for (int32_t i = 0; i < 44100; ++i) {
        lfo.ProcessBlock(&out[size_t(i)], 1);
        ASSERT_GE(lfo.fadeCounter, 0) << i;
    }
    lfo.ProcessBlock(&out[44100], 1);
    EXPECT_LT(lfo.fadeCounter, 0);
    // 44101 steps of the factor R^(1/44101), ending on a gain of exactly 1.
    EXPECT_EQ(std::pow(double(LfoModulator::FadeRange), 1.0 / 44101.0), lfo.fadeFactor[0]);
    // The level is set to 1.3 at the end instead of being left as the product of 44101 factors,
    // whose rounding could keep the gain off 1.
    EXPECT_EQ(1.3, lfo.fadeLevel);
    EXPECT_EQ(float(lfo.oscillator.output), out[44100]);
    // From here on the output is the smoothed oscillator unscaled.
    float next = 0.0f;
    lfo.ProcessBlock(&next, 1);
    EXPECT_EQ(1.3, lfo.fadeLevel);
    EXPECT_EQ(float(lfo.oscillator.output), next);

    // No fade: the first sample already has gain 0.3·R − 0.3, about 1.
    for (float ms : {0.0f, 0.01f, -5.0f, NAN}) {
        lfo.SetFadeIn(ms);
        // A time under one sample (0.01 ms is 0.44 of one), a negative one and NaN all give a step
        // that is the sign bit itself, so the counter turns negative on the first sample.
        EXPECT_EQ(INT32_MIN, lfo.fadeStep[0]);
        EXPECT_EQ(LfoModulator::FadeRange, lfo.fadeFactor[0]);
        lfo.StartVoice();
        float v = 0.0f;
        lfo.ProcessBlock(&v, 1);
        EXPECT_LT(lfo.fadeCounter, 0);
        EXPECT_EQ(1.3, lfo.fadeLevel);
    }
}

TEST(LfoSine, CopiesRunningStateAndSettings)
{
    LfoSineModulator a = MakeSineLfo(48000.0f, 2.0f), b = MakeSineLfo(48000.0f, 9.0f);
    std::vector<float> block(300);
    a.SetFadeIn(100.0f);
    a.StartVoice();
    a.ProcessBlock(block.data(), 300);
    // b takes over the point a has reached in its wave and its fade, here 300 samples into about
    // 4800, but goes on from there at its own 9 Hz.
    b.CopyRunningState(a);
    EXPECT_EQ(a.oscillator.sine, b.oscillator.sine);
    EXPECT_EQ(a.oscillator.cosine, b.oscillator.cosine);
    EXPECT_EQ(a.oscillator.output, b.oscillator.output);
    EXPECT_EQ(a.fadeLevel, b.fadeLevel);
    EXPECT_EQ(a.fadeCounter, b.fadeCounter);
    EXPECT_NE(a.oscillator.rotation, b.oscillator.rotation);

    a.rate = 0.4f;
    const double old = b.oscillator.rotation;
    const float speed[1] = {0.0f};
    b.speedSignal = speed;
    // The rate value is copied even here. The rotation stays b's own while a speed signal is
    // attached or a change is pending, and follows a's once neither holds.
    b.CopySettings(a);
    EXPECT_EQ(0.4f, b.rate);
    EXPECT_EQ(old, b.oscillator.rotation);
    b.speedSignal = nullptr;
    b.changed = true;
    b.CopySettings(a);
    EXPECT_EQ(old, b.oscillator.rotation);
    b.changed = false;
    b.CopySettings(a);
    EXPECT_EQ(a.oscillator.rotation, b.oscillator.rotation);
}

TEST(LfoSine, ModulatedSpeedFollowsTheTruncatedSeries)
{
    std::string xs;
    std::vector<float> ours;
    for (int32_t i = 0; i <= 200; ++i) {
        const float x = float(i) * 0.005f;
        char text[32];
        // Nine significant digits are enough for Python to get back exactly the same float.
        std::snprintf(text, sizeof text, "%.9g,", double(x));
        xs += text;
        ours.push_back(LfoSineModulator::SpeedToHertz(x));
    }
    // The script repeats the float arithmetic step by step, including how the higher powers are
    // built from the fourth, because the results are compared for equality. The series stops at
    // the eighth power: for x = 1, y is 7.955 and the full exponential would give about 356 Hz,
    // while the sum gives about 213.
    const std::string out = RunPython("import math\nimport numpy as np\n"
                                      "f = np.float32\n"
                                      "for x in [" + xs + "]:\n"
                                      "    y = f(f(10.695) * f(x)) - f(2.74)\n"
                                      "    e = f(1)\n"
                                      "    if not (-1e-4 < y < 1e-4):\n"
                                      "        p = [f(1), y]\n"
                                      "        for k in range(2, 9): p.append(p[-1] * y if k < 5 else p[4] * p[k - 4])\n"
                                      "        e = f(1) + y\n"
                                      "        for k in range(2, 9): e = e + p[k] * (f(1) / f(math.factorial(k)))\n"
                                      "    print(repr(float(f(0.125) * f(e))))\n");
    std::vector<double> theirs;
    for (size_t at = 0, next; (next = out.find('\n', at)) != std::string::npos; at = next + 1)
        theirs.push_back(std::stod(out.substr(at, next - at)));
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(float(theirs[i]), ours[i]) << i;
    EXPECT_NEAR(213.0, LfoSineModulator::SpeedToHertz(1.0f), 1.0);
    EXPECT_NEAR(0.0104, LfoSineModulator::SpeedToHertz(0.0f), 1e-4);

    // A speed array moves the frequency on the grid points; the offset adds.
    LfoSineModulator lfo = MakeSineLfo(44100.0f, 1.0f);
    lfo.rate = 0.3f;
    lfo.speedOffset = 0.1f;
    const float speed[3] = {0.2f, -0.1f, 0.05f};
    lfo.speedSignal = speed;
    std::vector<float> block(70);
    lfo.ProcessBlock(block.data(), 40);
    // After 40 samples speed[1] is in force, and after the next call of 30 it is speed[0], so each
    // call reads the array from its beginning. The sum is written in this order because float
    // addition rounds differently in another.
    EXPECT_EQ(LfoSineModulator::SpeedToHertz((0.1f + -0.1f) + 0.3f), lfo.oscillator.frequency);
    lfo.ProcessBlock(block.data(), 30);
    EXPECT_EQ(LfoSineModulator::SpeedToHertz((0.1f + 0.2f) + 0.3f), lfo.oscillator.frequency);
    EXPECT_NEAR(0.5, LfoSineModulator::HertzToSpeed(LfoSineModulator::SpeedToHertz(0.5f)), 1e-3);
}

}
