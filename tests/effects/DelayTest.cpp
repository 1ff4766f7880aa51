/*
 * Tests the feedback delay sample by sample, by feeding impulses and silence through DelayDsp and
 * checking when, where and how loud the repeats come out. DelayRig sets the module up and writes
 * the delay, feedback, damping and panning straight into its fields; its Run then passes a signal
 * through in blocks. The ring and the damping state live in the module and carry over from one Run
 * to the next, so later calls with silence can still hear or time earlier repeats.
 */
#include "effects/modules/DelayDsp.h"
#include "tests/effects/ModuleRig.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct DelayRig {
    DelayRig(int32_t channels, int32_t delay, float feedback, float damping, float panning = 0.0f) : rig(channels)
    {
        rig.SetUp(module, EffectClassId(EffectDelay), 44100.0f);
        // The delay is the distance from the read to the write position, wrapped by a mask, which
        // needs RingLength to be a power of two. A delay of RingLength itself would wrap to 0.
        module.line.writePosition = (module.line.readPosition + delay) & (DelayDsp::RingLength - 1);
        module.feedback = feedback;
        module.dampingCoefficient = damping;
        module.panning = panning;
    }
    // Takes at least one channel, and the length of the first sets the length for all. The last
    // block is shortened to fit.
    Signal Run(const Signal& in, int32_t block = 1024)
    {
        Signal out = MakeSignal(int32_t(in.size()), int32_t(in[0].size()));
        for (int32_t at = 0; at < int32_t(in[0].size()); at += block)
            rig.Run(module, in, out, at, std::min(block, int32_t(in[0].size()) - at));
        return out;
    }
    DelayDsp module;
    ModuleRig rig;
};

// The first sample above the loops' denormal guard (1e-28).
int32_t FirstNonZero(const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (std::fabs(v[i]) > 1e-20f)
            return int32_t(i);
    // Reached when the signal is silent; a NaN also fails the comparison above and is passed over.
    return -1;
}

TEST(Delay, ImpulseArrivesOneSampleAfterTheDelay)
{
    for (int32_t d : {0, 1, 22050, 262143}) {
        DelayRig delay(1, d, 0.5f, 1.0f);
        // Long enough to hold the arrival at d + 4, and uneven on purpose of the block size: at d
        // = 0 the 1031 frames run as 1024 and 7.
        Signal in = MakeSignal(1, d + 1024 + 7);
        in[0][3] = 1.0f;
        Signal out = delay.Run(in);
        ASSERT_EQ(3 + d + 1, FirstNonZero(out[0])) << d;
        // Feedback 0.5 sets the first repeat's level too.
        EXPECT_EQ(0.5f, out[0][size_t(3 + d + 1)]) << d;
    }
}

TEST(Delay, RepeatsFollowTheDampedFeedbackLoop)
{
    // Damped repeats against the loop y = lfilter of the one-pole damping
    // inside the feedback path, in double precision.
    const int32_t d = 37, frames = 4000;
    // Gives a feedback of about 0.882 and a damping coefficient of about 0.58. The script rounds
    // the same products to float32, so both loops use equal coefficients.
    DelayRig delay(1, d, 0.9f * 0.98f, 1.0f - 0.7f * 0.6f);
    Signal in = MakeSignal(1, frames);
    in[0][0] = 1.0f;
    in[0][5] = -0.5f;
    Signal out = delay.Run(in, 333);
    // Printing with six decimals can move a value by up to 5e-7, half of the error allowed below.
    std::string ours;
    for (float v : out[0])
        ours += std::to_string(double(v)) + ",";
    // The output is the damping state before its update, which is where the one extra sample of
    // delay comes from. The script first confirms its own loop against lfilter, then prints the
    // largest difference from the module's output.
    const std::string script =
        "import numpy as np\nfrom scipy.signal import lfilter\n"
        "F = float(np.float32(np.float32(0.9) * np.float32(0.98)))\n"
        "c = float(np.float32(1 - np.float32(np.float32(0.7) * np.float32(0.6))))\n"
        "n = " + std::to_string(frames) + "; d = " + std::to_string(d) + "\n"
        "x = np.zeros(n); x[0] = 1; x[5] = -0.5\n"
        // ring v[t] = F x[t] + F s[t]; s[t+1] = s[t] + c (v[t-d] - s[t]); out[t] = s[t]
        "v = np.zeros(n); s = np.zeros(n + 1)\n"
        "for t in range(n):\n"
        "    v[t] = F * x[t] + F * s[t]\n"
        "    s[t + 1] = s[t] + c * ((v[t - d] if t >= d else 0) - s[t])\n"
        "# the same loop as filters: the damping one-pole on the delayed ring\n"
        "lp = lfilter([c], [1, -(1 - c)], np.concatenate([np.zeros(d), v[:n - d]]))\n"
        "assert np.max(np.abs(lp - s[1:])) < 1e-12\n"
        "ours = np.array([" + ours + "])\n"
        "print(np.max(np.abs(ours - s[:n])))\n";
    const std::string worst = RunPython(script);
    EXPECT_LT(std::stod(worst), 1e-6) << worst;
}

TEST(Delay, PanningCrossesTheRepeatsBetweenTwoChannels)
{
    const int32_t d = 10;
    // Panning 0: two independent delays.
    DelayRig straight(2, d, 0.5f, 1.0f, 0.0f);
    Signal in = MakeSignal(2, 64);
    in[0][0] = 1.0f;
    Signal out = straight.Run(in);
    EXPECT_EQ(0.5f, out[0][11]);
    // Each trip takes d + 1 = 11 samples and halves the level, hence 0.5 at 11 and 0.25 at 22.
    EXPECT_EQ(0.25f, out[0][22]);
    EXPECT_EQ(-1, FirstNonZero(out[1]));
    // Panning 1: the right input never enters, each repeat changes side.
    DelayRig pingPong(2, d, 0.5f, 1.0f, 1.0f);
    in[1][0] = 1.0f;
    out = pingPong.Run(in);
    EXPECT_EQ(0.5f, out[0][11]);
    // Compared with a small bound instead of zero, since the denormal guard can leave a tiny
    // residue.
    EXPECT_LT(std::fabs(out[1][11]), 1e-20f);
    EXPECT_EQ(0.25f, out[1][22]);
    EXPECT_LT(std::fabs(out[0][22]), 1e-20f);
    EXPECT_EQ(0.125f, out[0][33]);
}

TEST(Delay, ChannelsOtherThanAPairRunApartWithOneSetting)
{
    // One channel alone, and three or more: each channel delays only its own
    // input, with the same delay, feedback and damping; no cross-feed.
    const int32_t d = 10;
    for (int32_t channels : {1, 3, 5}) {
        // Panning is set to 1 here, yet the checks expect no crossing: it has an effect only with
        // two channels.
        DelayRig delay(channels, d, 0.5f, 0.75f, 1.0f);
        Signal in = MakeSignal(channels, 200);
        for (int32_t ch = 0; ch < channels; ++ch)
            in[size_t(ch)][size_t(3 * ch)] = 1.0f + float(ch);
        Signal out = delay.Run(in, 37);
        for (int32_t ch = 0; ch < channels; ++ch) {
            SCOPED_TRACE(std::to_string(channels) + " channels, channel " + std::to_string(ch));
            const int32_t first = 3 * ch + d + 1;
            ASSERT_EQ(first, FirstNonZero(out[size_t(ch)]));
            // The damping one-pole: 0.75 of the first repeat, then a quarter
            // of the state plus 0.75 of what the ring holds.
            const float level = 0.5f * (1.0f + float(ch));
            EXPECT_FLOAT_EQ(0.75f * level, out[size_t(ch)][size_t(first)]);
            // For channel 0 the level is 0.5, so the first repeat gives 0.375 and the next sample
            // 0.09375, the ring being empty again by then.
            EXPECT_FLOAT_EQ(0.25f * 0.75f * level, out[size_t(ch)][size_t(first + 1)]);
        }
    }
}

TEST(Delay, CopySettingsMovesOnlyTheWritePositionAndKeepsTheRing)
{
    DelayRig delay(1, 100, 0.5f, 1.0f);
    Signal in = MakeSignal(1, 1000);
    in[0][0] = 1.0f;
    delay.Run(in);
    DelayDsp settings;
    // Has to be set before the sample rate and channel count, so that these calls leave the object
    // without a ring, as the two checks below confirm.
    settings.line.memoryless = true;
    settings.SetSampleRate(44100.0f);
    settings.SetChannelCount(1);
    EXPECT_FALSE(settings.line.HasRing());
    EXPECT_FALSE(settings.line.memory.IsAllocated());
    settings.line.readPosition = 17;
    // Only the distance of 250 is carried over; the copy applies it to the running module's own
    // read position.
    settings.line.writePosition = 17 + 250;
    settings.feedback = 0.25f;
    settings.dampingCoefficient = 0.5f;
    settings.panning = 0.75f;
    const int32_t read = delay.module.line.readPosition;
    const float state = delay.module.dampingState[0];
    delay.module.CopySettings(settings);
    EXPECT_EQ(read, delay.module.line.readPosition);
    EXPECT_EQ((read + 250) & (DelayDsp::RingLength - 1), delay.module.line.writePosition);
    EXPECT_EQ(0.25f, delay.module.feedback);
    EXPECT_EQ(0.5f, delay.module.dampingCoefficient);
    EXPECT_EQ(0.75f, delay.module.panning);
    EXPECT_EQ(state, delay.module.dampingState[0]);
    // The ring kept its content: the old repeats are still heard.
    bool heard = false;
    Signal silent = MakeSignal(1, 1024);
    for (int32_t k = 0; k < 4 && !heard; ++k)
        heard = FirstNonZero(delay.Run(silent)[0]) >= 0;
    EXPECT_TRUE(heard);
}

TEST(Delay, ChannelCountKeepsOrZeroesTheRing)
{
    DelayRig delay(2, 5000, 0.5f, 1.0f);
    Signal in = MakeSignal(2, 100, 1.0f);
    delay.Run(in);
    float* before = delay.module.line.channel[0];
    // Asking for the count already in use must neither move nor clear the ring; a new count gives
    // zeroed channels and leaves the pointers past them null.
    delay.module.SetChannelCount(2);
    EXPECT_EQ(before, delay.module.line.channel[0]);
    EXPECT_NE(0.0f, delay.module.line.channel[0][delay.module.line.writePosition - 1]);
    delay.module.SetChannelCount(3);
    for (int32_t ch = 0; ch < 3; ++ch)
        for (int32_t i = 0; i < DelayDsp::RingLength; ++i)
            ASSERT_EQ(0.0f, delay.module.line.channel[ch][i]);
    EXPECT_EQ(nullptr, delay.module.line.channel[3]);
}

TEST(Delay, TailLastsOneTurnOfTheRingAfterTheLastLoudRead)
{
    // With this feedback the first repeat is 0.0001 and the second only 1e-8, which leaves a
    // single loud read to count from.
    DelayRig delay(1, 100, 0.0001f, 1.0f);
    delay.module.SetKeepActive(true);
    EXPECT_TRUE(delay.module.IsActive());
    Signal in = MakeSignal(1, 1024);
    in[0][0] = 1.0f;
    delay.Run(in);
    // The only loud read: the impulse times 0.0001 at sample 100.
    const int64_t lastLoud = 100;
    int64_t done = 1024;
    Signal silent = MakeSignal(1, 1024);
    while (delay.module.IsActive() && done < 600000) {
        delay.Run(silent);
        done += 1024;
    }
    EXPECT_GT(done, lastLoud + DelayDsp::RingLength);
    // Activity is looked at only between blocks of 1024, so the end can be seen late by whole
    // blocks.
    EXPECT_LE(done, lastLoud + DelayDsp::RingLength + 1024 + 1024);
}

TEST(Delay, WithoutARingTheWetPathIsSilentAndInactive)
{
    DelayRig delay(2, 10, 0.5f, 1.0f);
    delay.module.line.memory.Free();
    // The channel pointers are cleared along with the memory, so that none is left pointing into
    // the freed ring.
    std::fill(std::begin(delay.module.line.channel), std::end(delay.module.line.channel), nullptr);
    delay.module.SetKeepActive(true);
    Signal in = MakeSignal(2, 512, 0.5f);
    Signal out = delay.Run(in);
    EXPECT_EQ(-1, FirstNonZero(out[0]));
    // Holds although SetKeepActive(true) was called before the run.
    EXPECT_FALSE(delay.module.IsActive());
}

}
