/*
 * Exercises the surround panner through its public fields: the history length a sample rate gives,
 * the tail count that keeps a delayed tail alive, the copying of settings, position modulation,
 * and cloning into foreign memory. The tail test plays blocks through ModuleRig, which sets the
 * module up at a rate first, because the length of the tail follows from the rate. The other tests
 * call the module directly and play no audio.
 */
#include "effects/modules/SurroundPannerDsp.h"
#include "tests/effects/ModuleRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(SurroundPanner, HistoryLengthFollowsTheRate)
{
    SurroundPannerDsp p;
    // The lengths are 32 ms of samples with the fraction cut off: 44100 · 0.032 = 1411.2 gives
    // 1411, and 22050 · 0.032 = 705.6 gives 705, not 706.
    const std::pair<float, int32_t> cases[] = {{44100.0f, 1411}, {48000.0f, 1536}, {96000.0f, 3072}, {22050.0f, 705}};
    for (auto [rate, length] : cases) {
        // Cleared in each pass, so that the flag seen below can only come from this rate change.
        p.recalculate = false;
        p.SetSampleRate(rate);
        EXPECT_EQ(length, p.historyLength) << rate;
        EXPECT_TRUE(p.recalculate) << "a new gain matrix is due";
        EXPECT_EQ(rate, p.crossover.sampleRate);
        EXPECT_EQ(1, p.crossover.inputChannels);
    }
}

TEST(SurroundPanner, TailCounterKeepsADelayedTailActive)
{
    struct Case {
        bool delays, doppler;
        // Blocks that still run after keep-active is dropped. The block played before that counts
        // too: the counter goes 512, 1024, 1536, and the third value passes 1411, so two more
        // blocks follow.
        int32_t activeBlocks;
    };
    // 512-frame blocks at 44.1 kHz: the tail lasts until 1411 samples have
    // passed after the last block with input.
    for (Case c : {Case{false, false, 0}, Case{true, false, 2}, Case{false, true, 2}, Case{true, true, 2}}) {
        SurroundPannerDsp p;
        ModuleRig rig(2);
        rig.SetUp(p, EffectClassId(EffectSurroundPanner), 44100.0f);
        p.useSpeakerDelays = c.delays;
        p.useDopplerEffect = c.doppler;
        EXPECT_EQ(-1, p.tailCounter);
        EXPECT_FALSE(p.IsActive());
        // The output starts at 9, so the zeros expected below must have been written during the
        // run.
        Signal in = MakeSignal(2, 512, 0.5f), out = MakeSignal(2, 512, 9.0f);
        p.SetKeepActive(true);
        EXPECT_EQ(0, p.tailCounter);
        EXPECT_TRUE(p.IsActive());
        rig.Run(p, in, out, 0, 512);
        for (const auto& channel : out)
            for (float y : channel)
                ASSERT_EQ(0.0f, y) << "no speakers: silence";
        p.SetKeepActive(false);
        int32_t active = 0;
        // The bound of 100 makes a tail that never ends fail the count instead of hanging the
        // test.
        while (p.IsActive() && active < 100) {
            ++active;
            rig.Run(p, in, out, 0, 512);
        }
        EXPECT_EQ(c.activeBlocks, active) << c.delays << c.doppler;
        // A tail that ran out puts the counter back to -1. Without delays or Doppler the counter
        // stays at the 0 that keep-active gave it, and the module is inactive all the same.
        EXPECT_EQ(c.activeBlocks > 0 ? -1 : 0, p.tailCounter);
    }
    // The tail ends with the block that brings the count to the line's
    // length exactly, not one later.
    SurroundPannerDsp p;
    ModuleRig rig(2);
    rig.SetUp(p, EffectClassId(EffectSurroundPanner), 44100.0f);
    p.useSpeakerDelays = true;
    Signal in = MakeSignal(2, 1000, 0.5f), out = MakeSignal(2, 1000);
    p.SetKeepActive(true);
    rig.Run(p, in, out, 0, 1000);
    p.SetKeepActive(false);
    // 1000 + 410 = 1410 samples, one short of the 1411 of this rate, so the module must still be
    // active; the single frame after it ends the tail.
    rig.Run(p, in, out, 0, 410);
    EXPECT_EQ(1410, p.tailCounter);
    EXPECT_TRUE(p.IsActive());
    rig.Run(p, in, out, 0, 1);
    EXPECT_EQ(-1, p.tailCounter);
    EXPECT_FALSE(p.IsActive());
}

TEST(SurroundPanner, CopySettingsAndPositions)
{
    SurroundPannerDsp from, to;
    from.SetSampleRate(48000.0f);
    to.SetSampleRate(48000.0f);
    from.speakers.count = 6;
    from.speakers.entries[5] = {0.25f, -0.5f, 3};
    from.sources.count = 2;
    from.sources.entries[1] = {-1.0f, 1.0f, 0};
    // The first and third settings lie outside their ranges on purpose. The copy keeps them as
    // they are in positionSetting, while currentPosition gets them held: 3 becomes 1 and -0.5
    // becomes 0.
    const float settings[4] = {3.0f, -0.25f, -0.5f, 0.75f};
    std::copy(settings, settings + 4, from.positionSetting);
    from.useAirAbsorption = from.useSpeakerDelays = from.useDopplerEffect = true;
    from.amountDelay = 0.1f;
    from.amountAir = 0.2f;
    from.amountDoppler = 0.3f;
    from.volumeAlgorithm = 2;
    from.sizeTerm = 0.6f;
    from.divergenceTerm = 1.4f;
    from.lfeVolume = 0.7f;
    from.crossover.SetCutoffAndResonance(0.3f, 0.0f);
    // A running count and a length that differ from the target's own -1 and 1536, so that copying
    // either by mistake would show.
    from.tailCounter = 77;
    from.historyLength = 5;
    from.outLevel = 0.4f;
    to.speakers.count = 6;
    to.sources.count = 2;

    to.CopySettings(from);
    EXPECT_EQ(6, to.speakers.count);
    EXPECT_EQ(0.25f, to.speakers.entries[5].x);
    EXPECT_EQ(3, to.speakers.entries[5].role);
    EXPECT_EQ(-1.0f, to.sources.entries[1].x);
    const float held[4] = {1.0f, -0.25f, 0.0f, 0.75f};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(settings[k], to.positionSetting[k]);
        EXPECT_EQ(held[k], to.currentPosition[k]) << k;
    }
    EXPECT_TRUE(to.useAirAbsorption && to.useSpeakerDelays && to.useDopplerEffect);
    EXPECT_EQ(0.1f, to.amountDelay);
    EXPECT_EQ(0.2f, to.amountAir);
    EXPECT_EQ(0.3f, to.amountDoppler);
    EXPECT_EQ(2, to.volumeAlgorithm);
    EXPECT_EQ(0.6f, to.sizeTerm);
    EXPECT_EQ(1.4f, to.divergenceTerm);
    EXPECT_EQ(0.7f, to.lfeVolume);
    EXPECT_EQ(0.3f, to.crossover.targetCutoff);
    EXPECT_EQ(0.4f, to.outLevel);
    EXPECT_EQ(-1, to.tailCounter) << "running state stays";
    EXPECT_EQ(1536, to.historyLength);

    // Modulation: the static offsets and the array's value at the step.
    const float array[3] = {0.0f, -0.5f, 9.0f};
    to.positionModulation[SurroundPannerDsp::Y] = array;
    to.positionModulationOffset[SurroundPannerDsp::Distance] = 0.8f;
    to.positionModulationOffset[SurroundPannerDsp::Azimuth] = -2.0f;
    // The offsets are added to the unheld settings and only the sum is limited: Distance is -0.5 +
    // 0.8 = 0.3, where starting from the held 0 would give 0.8. Y is -0.25 + array[1] = -0.75, and
    // Azimuth is 0.75 - 2 = -1.25, held at -1.
    to.UpdateControlValues(1);
    EXPECT_EQ(-0.75f, to.currentPosition[SurroundPannerDsp::Y]);
    EXPECT_EQ(0.3f, to.currentPosition[SurroundPannerDsp::Distance]);
    EXPECT_EQ(-1.0f, to.currentPosition[SurroundPannerDsp::Azimuth]);
    // Step 2 reads 9 from the array, and the sum of 8.75 is held at 1.
    to.UpdateControlValues(2);
    EXPECT_EQ(1.0f, to.currentPosition[SurroundPannerDsp::Y]);
    to.changed = true;
    to.Reset();
    EXPECT_FALSE(to.changed);
    to.UpdateControlValues(-1);
    EXPECT_EQ(0.0f, to.currentPosition[SurroundPannerDsp::Distance]) << "offsets cleared, arrays not read";
    EXPECT_EQ(-0.25f, to.currentPosition[SurroundPannerDsp::Y]);
}

TEST(SurroundPanner, VoiceCopyOwnsNoHistory)
{
    SurroundPannerDsp p;
    p.SetSampleRate(44100.0f);
    // The original must really own a block, or finding none in the copy would prove nothing.
    // Allocate returns 0 on success.
    ASSERT_EQ(0, p.history.block.Allocate(p.historyLength * 4, true));
    p.sources.count = 3;
    std::vector<unsigned char> memory(size_t(p.GetObjectSize()));
    DspModule* copy = p.CloneInto(memory.data());
    auto* panner = static_cast<SurroundPannerDsp*>(copy);
    EXPECT_EQ(3, panner->sources.count);
    EXPECT_EQ(1411, panner->historyLength);
    EXPECT_FALSE(panner->history.block.IsAllocated());
    EXPECT_EQ(p.history.block.GetHeap(), panner->history.block.GetHeap());
    // The vector frees only bytes, so the copy's destructor has to be called by hand. The check
    // after it shows that destroying the copy leaves the original's block alone.
    panner->~SurroundPannerDsp();
    EXPECT_TRUE(p.history.block.IsAllocated());
}

}
