/*
 * Checks the step modulator and the envelope follower by rendering real blocks and comparing the
 * samples with laws worked out separately. Step output is predicted from integer accumulator
 * arithmetic, where 2^26 units make one step. Smoothing and following are checked by writing the
 * float samples to scratch files and letting a Python script compute the same recurrence in double
 * precision and print the worst difference. Other tests set fields directly to pin what a settings
 * copy takes over and what a restart keeps.
 */
#include "modulation/EnvelopeFollower.h"
#include "modulation/StepModulator.h"
#include "tests/support/Commands.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Renders n frames in blocks of at most 1024, with the modulator carrying its state from one block
// to the next. 57600 frames become 56 full blocks and a last one of 256, so block seams fall
// inside steps and are tested too.
std::vector<float> RenderSteps(Modulator& m, int64_t n)
{
    std::vector<float> out(static_cast<size_t>(n));
    for (int64_t done = 0; done < n; done += 1024)
        m.ProcessBlock(out.data() + done, int32_t(std::min<int64_t>(1024, n - done)));
    return out;
}

// Writes raw floats without a header, which np.fromfile reads back as float32. The file is closed
// before the path is returned, so the data is flushed by the time Python opens it.
std::string WriteFloats(const std::string& name, const std::vector<float>& values)
{
    const std::string file = ProcessScratchFile(name);
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f != nullptr) {
        std::fwrite(values.data(), sizeof(float), values.size(), f);
        std::fclose(f);
    }
    return file;
}

// Four steps (1, −1, 0.5, 0) at a step rate of 10 Hz and 48 kHz.
StepModulator MakeFourSteps(float smoothing, bool oneShot)
{
    StepModulator step;
    step.SetSampleRate(48000.0f);
    step.SetStepCount(4);
    const float values[] = {1.0f, -1.0f, 0.5f, 0.0f};
    for (int32_t i = 0; i < 4; ++i)
        step.SetStepValue(i, values[i]);
    step.SetOneShot(oneShot);
    step.SetSmoothing(smoothing);
    step.SetFrequency(10.0f);
    // Starting comes last, so the voice begins at accumulator 0 with every setting in place.
    step.StartVoice();
    return step;
}

TEST(StepModulator, EachStepStartsOnItsFrameThenWrapsOrHolds)
{
    const float values[] = {1.0f, -1.0f, 0.5f, 0.0f};
    for (bool oneShot : {false, true}) {
        // A smoothing of 1 makes the one-pole pass each step value straight through, which is why
        // the comparisons below can be exact.
        StepModulator step = MakeFourSteps(1.0f, oneShot);
        // The product is 13981.01 and is cut to 13981, so steps run slightly longer than 4800
        // frames.
        EXPECT_EQ(uint32_t(67108864.0 * 10.0 / 48000.0), step.increment);
        const std::vector<float> out = RenderSteps(step, 3 * 19200);
        // Step j starts on the first frame whose accumulator k·increment
        // reaches j·2^26: 4800 frames a step, give or take the truncation.
        int64_t previousStart = 0;
        for (int64_t j = 1; j < 12; ++j) {
            // Division rounded up. For j = 1, 4800 frames give 67108800, 64 short of 2^26, so the
            // step starts on frame 4801.
            const int64_t start = (j * 67108864 + step.increment - 1) / step.increment;
            EXPECT_NEAR(4800.0, double(start - previousStart), 1.0) << j;
            // At j = 5 the looping case goes from values[0] to values[1], while the one-shot case
            // has both indices held at 3.
            const float was = oneShot ? values[std::min<int64_t>(j - 1, 3)] : values[(j - 1) % 4];
            const float is = oneShot ? values[std::min<int64_t>(j, 3)] : values[j % 4];
            EXPECT_EQ(was, out[size_t(start - 1)]) << oneShot << " " << j;
            EXPECT_EQ(is, out[size_t(start)]) << oneShot << " " << j;
            // Probing every 97th frame gives about 50 samples a step, enough to catch a value that
            // changes in mid-step.
            for (int64_t k = previousStart; k < start; k += 97)
                ASSERT_EQ(was, out[size_t(k)]) << oneShot << " " << k;
            previousStart = start;
        }
        // Looping: the first step again after the fourth; one-shot: 0 for good.
        EXPECT_EQ(oneShot ? 0.0f : 1.0f, out[19200 + 100]);
        EXPECT_EQ(oneShot ? 0.0f : -1.0f, out[19200 + 4800 + 100]);
    }
}

TEST(StepModulator, SmoothingIsNumpysOnePoleOfTheSteps)
{
    StepModulator step = MakeFourSteps(0.015f, false);
    const std::vector<float> out = RenderSteps(step, 2 * 19200);
    // A jump from −1 to 1 reaches 0.9 after about 200 samples.
    EXPECT_GT(out[4800 * 2 + 5], -1.0f);
    const std::string file = WriteFloats("step_smoothed.f32", out);
    // The script repeats the integer accumulator, so its steps change on the same frames as the
    // modulator's. Its filter is y = 0.015·x + 0.985·y starting from zero, so the match also needs
    // a fresh modulator to start from an output of 0.
    const std::string result =
        RunPython("import numpy as np\nfrom scipy.signal import lfilter\n"
                  "x = np.fromfile('" + file + "', dtype=np.float32).astype(np.float64)\n"
                  "inc = int(2**26 * 10.0 / 48000.0)\n"
                  "k = np.arange(len(x))\n"
                  "ideal = np.array([1.0, -1.0, 0.5, 0.0])[((k * inc) >> 26) % 4]\n"
                  "y = lfilter([0.015], [1, -0.985], ideal)\n"
                  "print(np.max(np.abs(y - x)))\n");
    EXPECT_LT(std::stod(result), 1e-6) << result;
}

TEST(StepModulator, CountsRatesAndPhasesStayInRange)
{
    StepModulator step;
    step.SetSampleRate(48000.0f);
    struct Case {
        int32_t set, held;
    };
    // Counts are held to 1 through 32: 0 and -5 become 1, 33 and 1000 become 32.
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{32, 32}, Case{33, 32}, Case{1000, 32}}) {
        step.SetStepCount(c.set);
        EXPECT_EQ(c.held, step.stepCount) << c.set;
        // Each value equals its own index, so an output at or above the held count would reveal a
        // step read from beyond it.
        for (int32_t i = 0; i < 32; ++i)
            step.SetStepValue(i, float(i));
        // 2000 Hz is 24 frames a step, so 4096 frames pass about 170 steps and go round even 32 of
        // them five times.
        step.SetFrequency(2000.0f);
        step.StartVoice();
        const std::vector<float> out = RenderSteps(step, 4096);
        for (float v : out)
            ASSERT_LT(v, float(c.held)) << c.set;
        // Phases come back as their fractional part: 1.0 returns 0 and 7.25 returns 0.25.
        for (double p : {0.0, 0.3, 0.99, 1.0, 7.25}) {
            step.SetPhase({p, 0, {}});
            ModulatorPhase back;
            step.GetPhase(back);
            EXPECT_NEAR(p - std::floor(p), back.phase, 1e-6) << c.set << " " << p;
        }
    }
    // A step rate at or above the sample rate, or NaN, keeps the index moving
    // at most one step per sample.
    for (float hz : {48000.0f, 1e9f, INFINITY, NAN, -4.0f}) {
        step.SetFrequency(hz);
        EXPECT_LE(step.increment, StepModulator::MaxIncrement) << hz;
        RenderSteps(step, 300);
    }
    step.SetStepValue(-1, 5.0f);
    step.SetStepValue(32, 5.0f);
    step.SetStepValueWithPower(3, 2.0f);
    EXPECT_EQ(4.0f, step.powers[3]);
    EXPECT_EQ(2.0f, step.values[3]);
}

TEST(StepModulator, TheRateLawSetsTheStepRateInTheFirstBlock)
{
    StepModulator step = MakeFourSteps(1.0f, false);
    step.rate = Modulator::HertzToSpeed(210.0f);
    // The flag makes the next block derive the increment from the rate, replacing the 13981 set by
    // the helper.
    step.changed = true;
    RenderSteps(step, 64);
    // Undoes the increment formula to get hertz; 141.1 Hz corresponds to an increment of about
    // 197270.
    EXPECT_NEAR(141.1, double(step.increment) * 48000.0 / 67108864.0, 0.1);
}

TEST(StepModulator, SettingsCopyAndRestart)
{
    StepModulator group = MakeFourSteps(1.0f, true);
    group.rate = 0.3f;
    group.bypass = true;
    const float speed[32] = {};
    struct Case {
        bool changed, speedSignal, takesIncrement;
    };
    // The increment only when nothing in the copy recomputes it; the step
    // count stays the copy's own.
    for (Case c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
        StepModulator voice;
        voice.SetSampleRate(48000.0f);
        // 1 Hz gives an increment of 1398 against the group's 13981, so the check can tell which
        // one the voice holds.
        voice.SetFrequency(1.0f);
        const uint32_t own = voice.increment;
        voice.changed = c.changed;
        voice.speedSignal = c.speedSignal ? speed : nullptr;
        voice.CopySettings(group);
        EXPECT_TRUE(voice.bypass);
        EXPECT_EQ(0.3f, voice.rate);
        EXPECT_EQ(0u, voice.advanceMask);
        EXPECT_EQ(1, voice.stepCount);
        // All 32 values are copied, even though this voice's own step count is 1.
        for (int32_t i = 0; i < StepModulator::MaxSteps; ++i) {
            ASSERT_EQ(group.values[i], voice.values[i]) << i;
            ASSERT_EQ(group.masks[i], voice.masks[i]) << i;
        }
        EXPECT_EQ(c.takesIncrement ? group.increment : own, voice.increment) << c.changed << c.speedSignal;
    }
    // A new note starts at step 0 from the output the copy had.
    StepModulator step = MakeFourSteps(0.015f, false);
    // Frame 7000 lies in the second step, where the output has settled near -1, so neither the
    // accumulator nor y is zero before the restart.
    RenderSteps(step, 7000);
    const double y = step.y;
    step.StartVoice();
    EXPECT_EQ(0u, step.accumulator);
    EXPECT_EQ(y, step.y);
}

TEST(EnvelopeFollower, SettingsCopyLeavesTheRunningState)
{
    EnvelopeFollower group;
    group.SetSampleRate(48000.0f);
    group.attack = 0.25f;
    group.decay = 0.5f;
    group.inputGain = 3.0f;
    group.bypass = true;
    EnvelopeFollower voice;
    voice.SetSampleRate(44100.0f);
    // The group was never given these values, so finding them afterwards shows that the copy left
    // the running state alone.
    voice.peak = 0.7;
    voice.y = 0.6;
    voice.CopySettings(group);
    EXPECT_TRUE(voice.bypass);
    EXPECT_EQ(0.25f, voice.attack);
    EXPECT_EQ(0.5f, voice.decay);
    EXPECT_EQ(3.0f, voice.inputGain);
    EXPECT_EQ(0.7, voice.peak);
    EXPECT_EQ(0.6, voice.y);
}

// The follower's laws in double precision: peak p = max(a, p·cd); the
// output follows the peak down at once, else rises towards 1 by ca, never
// above the peak.
TEST(EnvelopeFollower, FollowsNumpysPeakAndAttackLawsOnBurstsNoiseAndClipping)
{
    std::vector<float> input;
    // With the gain of 1.5 the bursts peak at 0.45, 0.9 and 1.35, so only the third is clipped.
    // Each silence of 6000 samples lets the peak fall to about 0.89 of its height.
    for (int32_t burst = 0; burst < 3; ++burst) {
        for (int32_t i = 0; i < 4000; ++i)
            input.push_back(float(0.3 * (burst + 1) * std::sin(0.05 * i)));
        input.insert(input.end(), 6000, 0.0f);
    }
    // A fixed seed gives the same noise on each run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
    for (int32_t i = 0; i < 8000; ++i)
        input.push_back(noise(random));
    for (int32_t i = 0; i < 3000; ++i)
        input.push_back(float(3.0 * std::sin(0.01 * i)));
    EnvelopeFollower follower;
    follower.SetSampleRate(48000.0f);
    follower.inputGain = 1.5f;
    follower.StartVoice();
    std::vector<float> out(input.size());
    for (size_t done = 0; done < input.size(); done += 1024) {
        // The input pointer must move with the output, since each block reads from the start of
        // the signal it was given.
        follower.SetInputSignal(input.data() + done);
        follower.ProcessBlock(out.data() + done, int32_t(std::min<size_t>(1024, input.size() - done)));
    }
    const std::string in = WriteFloats("follower_in.f32", input);
    const std::string got = WriteFloats("follower_out.f32", out);
    char coefficients[120];
    // Seventeen digits carry the stored coefficients over exactly, so the script tests the law
    // alone; the half-lives are checked separately below.
    std::snprintf(coefficients, sizeof coefficients, "ca, cd = %.17g, %.17g\n", double(follower.attack),
                  double(follower.decay));
    // The gain is applied in float32 before widening, so the script's input is rounded to single
    // precision as well.
    const std::string result =
        RunPython(std::string("import numpy as np\n") + coefficients +
                  "x = (np.fromfile('" + in + "', dtype=np.float32) * np.float32(1.5)).astype(np.float64)\n"
                  "got = np.fromfile('" + got + "', dtype=np.float32)\n"
                  "p = y = 0.0; worst = 0.0\n"
                  "for k in range(len(x)):\n"
                  "    a = abs(min(max(x[k], -1.0), 1.0))\n"
                  "    p = max(a, p * cd)\n"
                  "    y = p if y >= p else min(1 - ca * (1 - y), p)\n"
                  "    worst = max(worst, abs(y - got[k]))\n"
                  "print(worst)\n");
    EXPECT_LT(std::stod(result), 1e-6) << result;
    // Half-lives of 25 ms and 750 ms by default.
    EXPECT_NEAR(0.5, std::pow(double(follower.attack), 1200.0), 1e-5);
    // (The coefficients are kept in single precision.)
    EXPECT_NEAR(0.5, std::pow(double(follower.decay), 36000.0), 1e-4);
}

TEST(EnvelopeFollower, SilenceFullScaleAndRelease)
{
    EnvelopeFollower follower;
    follower.SetSampleRate(48000.0f);
    // Base 0.5 and an attack of 10 ms.
    follower.attack = float(std::pow(0.5, 1.0 / 480.0));
    follower.StartVoice();
    std::vector<float> out(2048);
    // No input signal has been set yet, and the follower must then render zeros.
    follower.ProcessBlock(out.data(), 1024);
    for (int32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(0.0f, out[size_t(i)]);
    std::vector<float> loud(1024, 1.0f);
    follower.SetInputSignal(loud.data());
    follower.ProcessBlock(out.data(), 1024);
    // Index 479 is the 480th loud sample, one attack half-life: 1 - 0.5 = 0.5.
    EXPECT_NEAR(0.5, out[479], 2e-3);
    EXPECT_EQ(1.0f, follower.peak);
    std::vector<float> quiet(48000, 0.0f);
    follower.SetInputSignal(quiet.data());
    std::vector<float> after(48000);
    // The output enters the silence at about 0.77 and climbs until it meets the falling peak, then
    // follows it down. After 36000 samples, one decay half-life, both stand at 0.5.
    follower.ProcessBlock(after.data(), 36000);
    // The peak halves in 750 ms and the output, below it, rises to meet it.
    EXPECT_NEAR(0.5, double(after[35999]), 1e-3);
    // A NaN sample counts as silence.
    const float bad[2] = {NAN, 0.5f};
    follower.SetInputSignal(bad);
    follower.ProcessBlock(after.data(), 2);
    EXPECT_TRUE(std::isfinite(follower.peak));
    // The valid sample after the NaN is still taken at its own value.
    EXPECT_EQ(0.5f, follower.lastRectified);
}

} // namespace
