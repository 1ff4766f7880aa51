/*
 * Tests the chorus, flanger and phaser against closed forms: impulse answers, exact cubics and
 * transfer functions worked out in Python. ModulatedRig holds one module with its rig and feeds
 * signals through it in blocks, and the tests set fields directly or go through SetParameters.
 * Ring, stage and LFO state lives on in the module between runs, so several tests run a signal
 * first and then look at how that state dies away or survives a settings copy. Channels are
 * modulated in pairs: even ones follow the first LFO of a pair and odd ones the second.
 */
#include "effects/modules/ChorusDsp.h"
#include "effects/modules/FlangerDsp.h"
#include "effects/modules/PhaserDsp.h"
#include "tests/effects/ModuleRig.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <type_traits>

namespace {

// Works with any module that has an lfo array. Runs on one object continue each other, which the
// tests for tails and settings copies rely on.
template <typename Module>
struct ModulatedRig {
    ModulatedRig(int32_t channels, int32_t effect) : rig(channels) { rig.SetUp(module, EffectClassId(effect), 44100.0f); }
    Signal Run(const Signal& in, int32_t block = 1024)
    {
        Signal out = MakeSignal(int32_t(in.size()), int32_t(in[0].size()));
        for (int32_t at = 0; at < int32_t(in[0].size()); at += block)
            rig.Run(module, in, out, at, std::min(block, int32_t(in[0].size()) - at));
        return out;
    }
    // Sets one speed on all LFOs and leaves their phases to the test, which places them with
    // SetPhase where channels or voices should differ.
    void Speed(float hz)
    {
        for (SineLfo& l : module.lfo)
            l.SetFrequency(hz);
    }
    Module module;
    ModuleRig rig;
};

// A slow cubic: the four-point interpolation reproduces it exactly.
double SlowCubic(double t)
{
    const double u = (t - 2000.0) / 1000.0;
    return u * u * u - 0.5 * u + 0.2;
}

TEST(ModulatedDelay, LagrangeReadIsExactOnCubics)
{
    std::vector<float> ring(ModulatedDelayDsp::RingLength);
    // The ring is filled with a cubic of its own index, so the value read tells exactly where the
    // read point lay.
    for (int32_t j = 0; j < int32_t(ring.size()); ++j)
        ring[size_t(j)] = float(SlowCubic(j));
    // A read at q gives the value at q - 1, so 100.25 reads the curve at 99.25. The points stay
    // away from the ring's ends, where the cubic jumps and four neighbouring samples no longer lie
    // on one curve.
    for (float q : {100.0f, 100.25f, 777.5f, 1999.875f, 3000.0625f, 4000.9f})
        EXPECT_NEAR(SlowCubic(double(q) - 1.0), ModulatedDelayDsp::ReadAt(ring.data(), q), 2e-6) << q;
    // Read points past the ring's end wrap.
    EXPECT_EQ(ModulatedDelayDsp::ReadAt(ring.data(), 100.25f), ModulatedDelayDsp::ReadAt(ring.data(), 4196.25f));
}

TEST(Chorus, DepthZeroTapsLieAtTheBaseAndHalfDelays)
{
    ModulatedRig<ChorusDsp> chorus(1, EffectChorus);
    chorus.module.baseDelay = 882;
    chorus.module.halfDelay = 441;
    // Without depth the LFOs have no say in the delay, so the speed set below must not show in the
    // output.
    chorus.module.depth = 0.0;
    chorus.Speed(3.0f);
    Signal in = MakeSignal(1, 2000);
    in[0][0] = 1.0f;
    Signal out = chorus.Run(in, 300);
    for (int32_t i = 0; i < 442; ++i)
        ASSERT_LT(std::fabs(out[0][size_t(i)]), 1e-20f) << i;
    // Each tap answers one frame later than its delay, 441 + 1 here and 882 + 1 below. It passes
    // through a one-pole smoother y = 0.95 x + 0.05 y', which gives 0.95 and then 0.0475.
    EXPECT_NEAR(0.95f, out[0][442], 1e-7f);
    EXPECT_NEAR(0.95f * 0.05f, out[0][443], 1e-7f);
    // By now the smoother's tail from the first tap has died away, so the second tap starts from
    // nothing.
    EXPECT_LT(std::fabs(out[0][882]), 1e-20f);
    EXPECT_NEAR(0.95f, out[0][883], 1e-7f);
    // A constant input settles at twice itself.
    Signal dc = MakeSignal(1, 2000, 0.5f);
    // The smoother has a gain of 0.95 / (1 - 0.05) = 1 for a constant, so two taps of 0.5 add up
    // to 1. 2000 frames are well past the longer delay of 882.
    out = chorus.Run(dc);
    EXPECT_NEAR(1.0f, out[0][1999], 1e-6f);
}

TEST(Flanger, DepthZeroIsAnInvertedFeedbackComb)
{
    ModulatedRig<FlangerDsp> flanger(1, EffectFlanger);
    const int32_t d = 66;
    flanger.module.baseDelay = d;
    flanger.module.depth = 0.0;
    flanger.module.feedback = 0.95f * 0.7f;
    flanger.Speed(1.0f);
    Signal in = MakeSignal(1, 2000);
    in[0][0] = 1.0f;
    Signal out = flanger.Run(in, 100);
    const float f = flanger.module.feedback;
    for (int32_t i = 0; i < 2000; ++i) {
        const int32_t k = i / (d + 1);
        // The output holds only the delayed signal, so frame 0 is silent. Echoes come every 67
        // frames, each -f times the one before: with f = 0.665 they are 1 at 67, -0.665 at 134 and
        // 0.442 at 201. The tolerance shrinks with them to stay relative.
        if (i % (d + 1) == 0 && k >= 1)
            EXPECT_NEAR(std::pow(-double(f), k - 1), out[0][size_t(i)], 1e-6 * std::pow(double(f), k - 1)) << i;
        else
            ASSERT_LT(std::fabs(out[0][size_t(i)]), 1e-20f) << i;
    }
}

TEST(Flanger, ReadPointFollowsTheModulatedDelay)
{
    ModulatedRig<FlangerDsp> flanger(2, EffectFlanger);
    const int32_t d = 66;
    const double depth = 25.0;
    flanger.module.baseDelay = d;
    flanger.module.depth = depth;
    flanger.Speed(2.5f);
    flanger.module.lfo[1].SetPhase(0.25);
    // Copied before the run, so that stepping the copies below replays the very modulation the
    // module is about to use.
    SineLfo lfo[2] = {flanger.module.lfo[0], flanger.module.lfo[1]};
    const int32_t frames = 3000;
    Signal in = MakeSignal(2, frames);
    for (int32_t i = 0; i < frames; ++i)
        in[0][size_t(i)] = in[1][size_t(i)] = float(SlowCubic(i));
    Signal out = flanger.Run(in, 512);
    double worst = 0.0;
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t ch = 0; ch < 2; ++ch) {
            // Step has to run for each frame, also for those not compared, or the copies would
            // fall behind the module's LFOs.
            const double m = lfo[ch].Step();
            // The delay swings between 67 - 25 and 67 + 25 frames. From frame 200 on the read
            // point is well clear of the start, before which the ring holds no part of the cubic.
            if (i >= 200)
                worst = std::max(worst, std::fabs(SlowCubic(i - (d + 1 - depth * m)) - out[size_t(ch)][size_t(i)]));
        }
    // The read point is a float near 4096 + i: its rounding is the limit.
    EXPECT_LT(worst, 5e-5);
}

TEST(ModulatedDelay, ChannelsTwoAndThreeRepeatZeroAndOne)
{
    Signal in = MakeSignal(4, 3000);
    for (int32_t i = 0; i < 3000; ++i)
        for (auto& c : in)
            c[size_t(i)] = float(std::sin(0.01 * i) * 0.5);
    ModulatedRig<ChorusDsp> chorus(4, EffectChorus);
    chorus.module.baseDelay = 882;
    chorus.module.halfDelay = 441;
    chorus.module.depth = 40.0;
    chorus.Speed(1.3f);
    // The second LFO is moved off the first so that channels 0 and 1 differ; otherwise all four
    // would be equal and the pairing would prove nothing.
    chorus.module.lfo[1].SetPhase(0.2);
    Signal out = chorus.Run(in, 700);
    EXPECT_EQ(out[0], out[2]);
    EXPECT_EQ(out[1], out[3]);
    EXPECT_NE(out[0], out[1]);
    ModulatedRig<PhaserDsp> phaser(3, EffectPhaser);
    phaser.module.depth = 1.0f;
    phaser.module.feedback = 0.5f;
    for (SineLfo& l : phaser.module.lfo)
        l.SetFrequency(2.0f);
    phaser.module.lfo[1].SetPhase(0.1);
    // Three channels leave the last without a partner, and it still has to follow the first LFO.
    out = phaser.Run(Signal(in.begin(), in.begin() + 3), 333);
    EXPECT_EQ(out[0], out[2]);
    EXPECT_NE(out[0], out[1]);
}

// The three LFO effects set up from slot values, each channel fed the same
// signal: what sets channels apart is their modulation alone.
template <typename Module>
Signal RunModulatedSetUp(int32_t effect, int32_t channels, float phase)
{
    ModulatedRig<Module> rig(channels, effect);
    // The argument lists differ between the modules, so the choice has to be made at compile time:
    // the branches not taken would not compile for the other types.
    if constexpr (std::is_same_v<Module, ChorusDsp>)
        rig.module.SetParameters(20.0f, 0.6f, 2.3f, phase);
    else if constexpr (std::is_same_v<Module, FlangerDsp>)
        rig.module.SetParameters(2.0f, 0.8f, 2.3f, phase, 0.6f);
    else
        rig.module.SetParameters(0.9f, 2.3f, phase, 0.6f);
    Signal in = MakeSignal(channels, 6000);
    for (int32_t i = 0; i < 6000; ++i)
        for (auto& c : in)
            c[size_t(i)] = float(std::sin(0.013 * i) * 0.5 + std::sin(0.21 * i) * 0.25);
    return rig.Run(in, 500);
}

TEST(ModulatedDelay, PhaseSetsOddChannelsApartAndALoneChannelRepeatsTheFirst)
{
    using Run = Signal (*)(int32_t, int32_t, float);
    // Plain function pointers put the three template instances into one table, so one loop can
    // check them all.
    const struct {
        int32_t effect;
        Run run;
    } kinds[] = {{EffectChorus, RunModulatedSetUp<ChorusDsp>},
                 {EffectFlanger, RunModulatedSetUp<FlangerDsp>},
                 {EffectPhaser, RunModulatedSetUp<PhaserDsp>}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.effect);
        // Phase 0: both channels of a pair move alike (up to the rounding
        // of LFO phases placed through their float states).
        Signal alike = kind.run(kind.effect, 2, 0.0f);
        double apart = 0.0;
        for (size_t i = 0; i < alike[0].size(); ++i)
            apart = std::max(apart, double(std::fabs(alike[0][i] - alike[1][i])));
        EXPECT_LT(apart, 1e-4);
        // A quarter cycle between them sets them clearly apart; the third
        // channel, alone in its pair, repeats the first exactly.
        for (int32_t channels : {3, 4}) {
            Signal out = kind.run(kind.effect, channels, 1.0f);
            apart = 0.0;
            for (size_t i = 0; i < out[0].size(); ++i)
                apart = std::max(apart, double(std::fabs(out[0][i] - out[1][i])));
            EXPECT_GT(apart, 1e-2) << channels;
            EXPECT_EQ(out[0], out[2]) << channels;
            if (channels == 4) {
                EXPECT_EQ(out[1], out[3]);
            }
        }
    }
}

TEST(ModulatedDelay, SettingsCopyKeepsThePhaseRelations)
{
    ModulatedRig<ChorusDsp> chorus(2, EffectChorus);
    chorus.Speed(1.0f);
    // The second voice's pair apart from the first's: each moves from
    // where it stands.
    chorus.module.lfo[2].SetPhase(0.4);
    chorus.Run(MakeSignal(2, 5000, 0.1f));
    ChorusDsp settings;
    // Set before the sample rate and channel count, so that an object which only carries settings
    // goes through both calls without allocating a ring.
    settings.line.memoryless = true;
    settings.SetSampleRate(44100.0f);
    settings.SetChannelCount(2);
    EXPECT_FALSE(settings.line.memory.IsAllocated());
    for (SineLfo& l : settings.lfo)
        l.SetFrequency(4.0f);
    settings.phaseOffset = 0.25f;
    settings.baseDelay = 900;
    settings.halfDelay = 450;
    settings.depth = 30.0;
    // Taken before the copy, as the expected phases are relative to where the running LFOs stand
    // at that moment.
    const double p0 = chorus.module.lfo[0].GetPhase(), p2 = chorus.module.lfo[2].GetPhase();
    chorus.module.CopySettings(settings);
    auto wrap = [](double p) { return p >= 1.0 ? p - 1.0 : p; };
    // The first LFO keeps its place and gets a tight bound. The others are placed anew, and the
    // looser 1e-6 leaves room for the rounding of their float states.
    EXPECT_NEAR(p0, chorus.module.lfo[0].GetPhase(), 1e-12);
    EXPECT_NEAR(wrap(p0 + 0.25), chorus.module.lfo[1].GetPhase(), 1e-6);
    // The copy moves the second voice on by 0.015 of a cycle from its own position, not from the
    // first voice's, and its partner then follows at the offset of 0.25.
    EXPECT_NEAR(wrap(p2 + 0.015), chorus.module.lfo[2].GetPhase(), 1e-6);
    EXPECT_NEAR(wrap(chorus.module.lfo[2].GetPhase() + 0.25), chorus.module.lfo[3].GetPhase(), 1e-6);
    EXPECT_EQ(settings.lfo[3].rotation, chorus.module.lfo[3].rotation);
    EXPECT_EQ(900, chorus.module.baseDelay);
    EXPECT_EQ(450, chorus.module.halfDelay);
    EXPECT_EQ(30.0, chorus.module.depth);

    ModulatedRig<FlangerDsp> flanger(2, EffectFlanger);
    flanger.Speed(0.7f);
    flanger.Run(MakeSignal(2, 3333, 0.1f));
    FlangerDsp flangerSettings;
    flangerSettings.line.memoryless = true;
    flangerSettings.SetSampleRate(44100.0f);
    // The speed is the same as the running one, so the new offset has to take effect even when the
    // frequency doesn't change.
    for (SineLfo& l : flangerSettings.lfo)
        l.SetFrequency(0.7f);
    flangerSettings.phaseOffset = 0.1f;
    flangerSettings.feedback = 0.5f;
    flanger.module.CopySettings(flangerSettings);
    EXPECT_NEAR(wrap(flanger.module.lfo[0].GetPhase() + 0.1), flanger.module.lfo[1].GetPhase(), 1e-6);
    EXPECT_EQ(0.5f, flanger.module.feedback);

    ModulatedRig<PhaserDsp> phaser(2, EffectPhaser);
    for (SineLfo& l : phaser.module.lfo)
        l.SetFrequency(0.3f);
    phaser.Run(MakeSignal(2, 2222, 0.1f));
    PhaserDsp phaserSettings;
    phaserSettings.SetSampleRate(44100.0f);
    for (SineLfo& l : phaserSettings.lfo)
        l.SetFrequency(0.3f);
    phaserSettings.phaseOffset = 0.2f;
    phaserSettings.depth = 0.5f;
    phaser.module.CopySettings(phaserSettings);
    EXPECT_NEAR(wrap(phaser.module.lfo[0].GetPhase() + 0.2), phaser.module.lfo[1].GetPhase(), 1e-6);
    EXPECT_EQ(0.5f, phaser.module.depth);
}

TEST(ModulatedDelay, TailLastsOneTurnOfTheRingAfterTheLastLoudWrite)
{
    for (int32_t effect : {EffectChorus, EffectFlanger}) {
        // Held through the base class, since the tail is kept the same way for both delays.
        std::unique_ptr<ModulatedDelayDsp> module;
        if (effect == EffectChorus)
            module = std::make_unique<ChorusDsp>();
        else
            module = std::make_unique<FlangerDsp>();
        ModuleRig rig(2);
        rig.SetUp(*module, EffectClassId(effect), 44100.0f);
        module->SetKeepActive(true);
        // The last loud sample enters channel 1's ring at 100.
        Signal in = MakeSignal(2, 1000);
        in[1][100] = 0.5f;
        Signal out = MakeSignal(2, 1000);
        rig.Run(*module, in, out, 0, 1000);
        int32_t done = 1000;
        // One frame at a time, so that the loop below finds the exact frame on which the module
        // goes quiet.
        const Signal silent = MakeSignal(2, 1);
        // The limit of 10000 ends the loop if the module never goes quiet; the comparison after it
        // then fails instead of the test hanging.
        while (module->IsActive() && done < 10000) {
            rig.Run(*module, silent, out, 0, 1);
            ++done;
        }
        // Inactive once the position has come round to 100 again.
        EXPECT_EQ(100 + ModulatedDelayDsp::RingLength + 1, done) << effect;
        // Keeping it active arms every channel for one more turn.
        module->SetKeepActive(true);
        EXPECT_EQ(2, module->tail.count);
        EXPECT_TRUE(module->IsActive());
    }
}

TEST(Phaser, ActiveWhileAStageHoldsSignal)
{
    ModulatedRig<PhaserDsp> phaser(2, EffectPhaser);
    phaser.module.depth = 0.5f;
    phaser.module.feedback = 0.5f;
    for (SineLfo& l : phaser.module.lfo)
        l.SetFrequency(1.0f);
    EXPECT_FALSE(phaser.module.IsActive());
    Signal in = MakeSignal(2, 64);
    // Only the second channel gets a signal, so a check that looked at the first alone would
    // report silence too early.
    in[1][0] = 1.0f;
    phaser.Run(in);
    EXPECT_TRUE(phaser.module.IsActive());
    const Signal silent = MakeSignal(2, 1);
    int32_t steps = 0;
    while (phaser.module.IsActive() && steps < 100000) {
        phaser.Run(silent);
        ++steps;
    }
    EXPECT_LT(steps, 100000);
    for (int32_t ch = 0; ch < 2; ++ch)
        for (int32_t j = 0; j < PhaserDsp::Stages; ++j) {
            // Going inactive is only right when no stage of either channel still holds more than
            // 2^-16, since what is left would otherwise be cut off audibly.
            EXPECT_LE(std::fabs(phaser.module.stageIn[ch][j]), 0x1p-16f);
            EXPECT_LE(std::fabs(phaser.module.stageOut[ch][j]), 0x1p-16f);
        }
    // All stages are below the limit at this point, so only the request itself can make the module
    // active again.
    phaser.module.SetKeepActive(true);
    EXPECT_TRUE(phaser.module.IsActive());
}

TEST(Phaser, StaticAllPassAndItsSweep)
{
    // Without depth the modulation value drops out, and with full depth a modulation of 0 gives
    // the same centre, so both calls return one coefficient.
    EXPECT_EQ(0.96238758f, PhaserDsp::Coefficient(0.7f, 0.0f));
    EXPECT_EQ(0.96238758f, PhaserDsp::Coefficient(0.0f, 1.0f));
    // The 90 degree point of one stage, tan(ω/2) = w, at full depth.
    auto corner = [](float m) {
        // Solves a = (1 - w) / (1 + w) for w. The centre coefficient 0.96238758 gives w = 0.01917,
        // and atan(w) * 44100 / pi is 269 Hz.
        const double a = PhaserDsp::Coefficient(m, 1.0f);
        return std::atan((1.0 - a) / (1.0 + a)) * 44100.0 / std::numbers::pi;
    };
    EXPECT_NEAR(116.0, corner(-1.0f), 1.0);
    EXPECT_NEAR(269.0, corner(0.0f), 1.0);
    EXPECT_NEAR(4520.0, corner(1.0f), 10.0);

    // Depth 0, no feedback: the wet signal alone has unit magnitude.
    ModulatedRig<PhaserDsp> phaser(1, EffectPhaser);
    phaser.module.depth = 0.0f;
    Signal in = MakeSignal(1, 8192);
    in[0][0] = 1.0f;
    Signal out = phaser.Run(in);
    // The transform of an impulse answer is the frequency response. An all-pass shows 0 dB at each
    // frequency, so the largest deviation is the only number needed.
    const std::string worst = RunPython("import numpy as np\n"
                                        "h = np.fromfile('" + FloatFile("phaser_ir", out[0]) +
                                        "', dtype=np.float32).astype(np.float64)\n"
                                        "db = 20 * np.log10(np.abs(np.fft.rfft(h)))\n"
                                        "print(np.max(np.abs(db)))\n");
    EXPECT_LT(std::stod(worst), 1e-4) << worst;
}

// A float written so that Python reads back the same value.
std::string PhaserExact(float v)
{
    std::ostringstream text;
    // Nine significant digits are enough to tell any two floats apart; the stream's default of six
    // would shift the coefficient and with it the reference.
    text.precision(9);
    text << v;
    return text.str();
}

TEST(Phaser, FeedbackTakesTheLastStageOneSampleLate)
{
    // Depth 0 holds the coefficient, so the wet path is time-invariant: four
    // all-passes A(z) = ((a − z⁻¹)/(1 − a·z⁻¹))⁴ in a loop that adds fb·z⁻¹
    // of the last stage's output to the input, Y/X = N / (D − fb·z⁻¹·N).
    for (float feedback : {0.5f, 1.0f}) {
        ModulatedRig<PhaserDsp> phaser(1, EffectPhaser);
        phaser.module.SetParameters(0.0f, 1.0f, 0.0f, feedback);
        Signal in = MakeSignal(1, 3000);
        in[0][0] = 1.0f;
        // A second impulse of another size and sign, inside the answer to the first, checks that
        // the two simply add up.
        in[0][17] = -0.5f;
        Signal out = phaser.Run(in, 256);
        // The feedback is read back from the module, so the model uses the value the loop really
        // runs with. N and D have five coefficients each; the denominator pads D at the end and N
        // at the front, which is the one sample of delay in the loop.
        const std::string worst = RunPython(
            "import numpy as np\nfrom scipy.signal import lfilter\n"
            "a = " + PhaserExact(PhaserDsp::Coefficient(0.0f, 0.0f)) + "\n"
            "fb = " + PhaserExact(phaser.module.feedback) + "\n"
            "N = np.array([1.0]); D = np.array([1.0])\n"
            "for _ in range(4):\n"
            "    N = np.convolve(N, [a, -1.0]); D = np.convolve(D, [1.0, -a])\n"
            "den = np.concatenate([D, [0.0]]) - fb * np.concatenate([[0.0], N])\n"
            "x = np.zeros(3000); x[0] = 1.0; x[17] = -0.5\n"
            "y = lfilter(N, den, x)\n"
            "ours = np.fromfile('" + FloatFile("phaser_feedback", out[0]) + "', dtype=np.float32)\n"
            "print(np.max(np.abs(ours - y)))\n");
        EXPECT_LT(std::stod(worst), 1e-5) << feedback << ": " << worst;
    }
}

}
