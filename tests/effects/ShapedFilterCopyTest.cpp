// The phaser and quorvel filters as the module management and the chains
// use them besides their kernels: a running filter taking new settings
// through a copy, the tail test that keeps a chain running, and the state
// clear of a reset or a rate change.
#include "tests/effects/ModuleRig.h"
#include "tests/effects/ShapedFilterKinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The values a copy may take over, in one list.
std::vector<float> CopiedCoefficients(const FilterDsp& filter)
{
    if (const auto* p = dynamic_cast<const PhaserFilter*>(&filter))
        return {p->allpass, p->feedback};
    const auto& q = dynamic_cast<const QuorvelFilter&>(filter);
    return {q.g1, q.g2, q.zeta1, q.zeta2, q.cutoffHertz, q.limit1, q.limit2, q.angularStep};
}

std::unique_ptr<FilterDsp> MakeCopyFilter(int32_t type)
{
    if (type == 13)
        return std::make_unique<PhaserFilter>();
    return std::make_unique<QuorvelFilter>();
}

TEST(ShapedFilterCopy, CoefficientsComeOnlyWhenTheTargetsAgreeAndNothingModulates)
{
    for (int32_t type : {13, 16}) {
        const std::string kind = "type " + std::to_string(type);
        auto running = MakeCopyFilter(type);
        ModuleRig rig(2);
        rig.SetUp(*running, EffectClassId(EffectFilter, type), 44100.0f);
        running->SetCutoffAndResonance(0.5f, 0.2f);
        running->ClearState();
        Signal in = MakeSignal(2, 256, 0.3f), out = MakeSignal(2, 256);
        in[1][17] = -0.9f;
        rig.Run(*running, in, out, 0, 256);
        const std::vector<float> state = ShapedFilterState(*running);
        // Another rate, so that every value the copy takes differs.
        auto settings = MakeCopyFilter(type);
        settings->SetSampleRate(48000.0f);
        settings->bypass = true;
        settings->outLevel = 0.5f;

        struct Case {
            const char* what;
            float target, resonance;
            bool changed, cutoffArray, resonanceArray, takes;
        };
        const float grid[1] = {0.0f};
        const Case cases[] = {
            {"targets within 1e-5", 0.5f + 0.000009f, 0.9f, false, false, false, true},
            {"a far target", 0.9f, 0.7f, false, false, false, false},
            {"a pending change", 0.5f, 0.6f, true, false, false, false},
            {"a cutoff array", 0.5f, 0.4f, false, true, false, false},
            {"a resonance array", 0.5f, 0.3f, false, false, true, false},
        };
        for (const Case& c : cases) {
            running->SetCutoffAndResonance(0.5f, 0.2f);
            running->currentCutoff = 0.25f;
            running->changed = c.changed;
            running->cutoffModulation = c.cutoffArray ? grid : nullptr;
            running->resonanceModulation = c.resonanceArray ? grid : nullptr;
            const std::vector<float> before = CopiedCoefficients(*running);
            settings->SetCutoffAndResonance(c.target, c.resonance);
            ASSERT_NE(before, CopiedCoefficients(*settings)) << kind << ", " << c.what;
            running->CopySettings(*settings);
            EXPECT_EQ(CopiedCoefficients(*running), c.takes ? CopiedCoefficients(*settings) : before)
                << kind << ", " << c.what;
            EXPECT_EQ(running->targetCutoff, c.target) << kind << ", " << c.what;
            EXPECT_EQ(running->resonance, c.resonance) << kind << ", " << c.what;
            EXPECT_EQ(running->currentCutoff, 0.25f) << kind << ", " << c.what;
            EXPECT_TRUE(running->bypass);
            EXPECT_EQ(running->outLevel, 0.5f);
            EXPECT_EQ(ShapedFilterState(*running), state) << kind << ", " << c.what << ": the memory stays";
        }
    }
}

// The phaser's tail is its memory, the quorvel's the last block's output;
// both count only channels below the channel count, and only values above
// 2^-20.
TEST(ShapedFilterCopy, TailTestCountsChannelsBelowTheCount)
{
    PhaserFilter phaser;
    phaser.SetSampleRate(44100.0f);
    phaser.SetChannelCount(2);
    EXPECT_FALSE(phaser.IsActive());
    phaser.SetKeepActive(true);
    EXPECT_TRUE(phaser.IsActive());
    phaser.SetKeepActive(false);
    phaser.memory[1].x[1] = 0x1p-20f;
    phaser.memory[1].y[2] = -0x1p-20f;
    EXPECT_FALSE(phaser.IsActive()) << "2^-20 itself";
    phaser.memory[1].x[3] = -0x1.1p-20f;
    EXPECT_TRUE(phaser.IsActive());
    phaser.memory[1] = {};
    phaser.memory[2].y[0] = 1.0f;
    EXPECT_FALSE(phaser.IsActive()) << "channel 2 is beyond the count";

    QuorvelFilter quorvel;
    quorvel.SetSampleRate(44100.0f);
    quorvel.SetChannelCount(2);
    std::vector<float> outputs[3];
    for (int32_t c = 0; c < 3; ++c) {
        outputs[c].assign(64, 0.0f);
        quorvel.SetOutput(outputs[c].data(), c);
    }
    quorvel.SetBlockLength(64);
    EXPECT_FALSE(quorvel.IsActive());
    outputs[2][5] = 1.0f;
    EXPECT_FALSE(quorvel.IsActive()) << "channel 2 is beyond the count";
    outputs[1][63] = 0x1p-20f;
    EXPECT_FALSE(quorvel.IsActive()) << "2^-20 itself";
    outputs[1][63] = -0x1.1p-20f;
    EXPECT_TRUE(quorvel.IsActive());
    quorvel.SetBlockLength(63);
    EXPECT_FALSE(quorvel.IsActive()) << "only the last block's samples count";
}

// A state clear empties every channel's memory, restarts the control grid
// and ends any glide; the coefficients stay. A rate change clears too and
// sets the quorvel's angular step 6.283 / rate.
TEST(ShapedFilterCopy, StateClearEmptiesTheMemoryAndKeepsTheCoefficients)
{
    for (int32_t type : {13, 16}) {
        auto filter = MakeCopyFilter(type);
        ModuleRig rig(3);
        rig.SetUp(*filter, EffectClassId(EffectFilter, type), 44100.0f);
        filter->SetCutoffAndResonance(0.4f, 0.6f);
        Signal in = MakeSignal(3, 512, 0.7f), out = MakeSignal(3, 512);
        rig.Run(*filter, in, out, 0, 300);
        const std::vector<float> coefficients = CopiedCoefficients(*filter);
        filter->targetCutoff = 0.7f;
        filter->controlCounter = 9;
        filter->ClearState();
        for (float v : ShapedFilterState(*filter))
            ASSERT_EQ(v, 0.0f) << "type " << type;
        EXPECT_EQ(filter->controlCounter, 0);
        EXPECT_EQ(filter->currentCutoff, 0.7f);
        EXPECT_EQ(CopiedCoefficients(*filter), coefficients) << "type " << type;

        rig.Run(*filter, in, out, 0, 300);
        filter->SetSampleRate(96000.0f);
        for (float v : ShapedFilterState(*filter))
            ASSERT_EQ(v, 0.0f) << "type " << type;
        EXPECT_EQ(filter->controlCounter, 0);
        if (auto* q = dynamic_cast<QuorvelFilter*>(filter.get())) {
            EXPECT_EQ(q->angularStep, (1.0f / 96000.0f) * 6.283f);
        }
    }
}

}
