// A sine LFO whose block only control-rate targets read renders just their
// samples (0, 32, 64 …): the same values as the whole block within a few
// units in the last place, the same running state, and the whole block,
// exactly as a whole render gives it, once a per-sample target of the same
// block asks for it.
#include "modulation/LfoSineModulator.h"
#include "tests/modulation/TestModulators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32_t Block = 1024;
constexpr int32_t Step = 32;

struct SineCase {
    const char* name;
    float hertz;
    int32_t frames;
    float smoothing;
};

void SetUpSine(LfoSineModulator& lfo, float hertz, float smoothing, std::vector<float>& area)
{
    lfo.SetSampleRate(44100.0f);
    lfo.SetFrequency(hertz);
    lfo.SetFadeIn(0.0f);
    lfo.SetSmoothing(smoothing);
    lfo.StartVoice();
    lfo.slotIndex = 3;
    lfo.SetSignalBuffers(area.data());
}

TEST(LfoControlValues, GridSamplesAndStateFollowTheWholeBlock)
{
    const SineCase cases[] = {
        {"slow", 0.3f, Block, 0.075f},
        {"fast", 210.0f, Block, 0.075f},
        {"short block", 5.0f, 100, 0.075f},
        {"one grid point", 5.0f, 20, 0.075f},
        {"block of a grid point and one", 5.0f, 33, 0.5f},
    };
    for (const SineCase& c : cases) {
        std::vector<float> wholeArea(AreaFloats), gridArea(AreaFloats);
        LfoSineModulator whole, grid;
        SetUpSine(whole, c.hertz, c.smoothing, wholeArea);
        SetUpSine(grid, c.hertz, c.smoothing, gridArea);
        // Five seconds of blocks: the error must not grow with time.
        for (int32_t b = 0; b < 220; ++b) {
            const float* all = whole.GetSignalBlock(0, b * c.frames, c.frames);
            const float* some = grid.GetSignalBlock(0, b * c.frames, c.frames, Step);
            // The first block still steps the fade, which a zero fade-in
            // ends after its first sample.
            if (b > 0)
                ASSERT_EQ(Step, grid.blockStep[0]) << c.name << ": the block holds the grid samples alone";
            for (int32_t i = 0; i < c.frames; i += Step)
                ASSERT_NEAR(all[i], some[i], 1e-6f) << c.name << " block " << b << " sample " << i;
        }
        EXPECT_NEAR(whole.oscillator.sine, grid.oscillator.sine, 1e-9) << c.name;
        EXPECT_NEAR(whole.oscillator.cosine, grid.oscillator.cosine, 1e-9) << c.name;
        EXPECT_NEAR(whole.oscillator.output, grid.oscillator.output, 1e-9) << c.name;
    }
}

TEST(LfoControlValues, APerSampleTargetGetsTheWholeBlock)
{
    std::vector<float> wholeArea(AreaFloats), mixedArea(AreaFloats);
    LfoSineModulator whole, mixed;
    SetUpSine(whole, 7.0f, 0.075f, wholeArea);
    SetUpSine(mixed, 7.0f, 0.075f, mixedArea);
    std::vector<float> expected(Block), gain(Block), additive(Block / Step);
    for (int32_t b = 0; b < 4; ++b) {
        const int32_t stamp = b * Block;
        // A control-rate target first, a per-sample target of the same
        // block after it.
        mixed.ApplyAdditive(0, stamp, 0.5f, additive.data(), Block, Step, true);
        if (b > 0)
            ASSERT_EQ(Step, mixed.blockStep[0]) << "block " << b;
        std::fill(gain.begin(), gain.end(), 1.0f);
        mixed.ApplyGain(0, stamp, 0.5f, gain.data(), Block, true);
        std::fill(expected.begin(), expected.end(), 1.0f);
        whole.ApplyGain(0, stamp, 0.5f, expected.data(), Block, true);
        ASSERT_EQ(expected, gain) << "block " << b;
        EXPECT_EQ(whole.oscillator.sine, mixed.oscillator.sine) << "block " << b;
        EXPECT_EQ(whole.oscillator.output, mixed.oscillator.output) << "block " << b;
    }
}

TEST(LfoControlValues, FadeAndSpeedSignalRenderWholeBlocks)
{
    // During the fade-in, and with a speed signal, the grid render answers
    // that it did nothing, and the kernels get the whole block.
    std::vector<float> area(AreaFloats), referenceArea(AreaFloats), reference(Block);
    LfoSineModulator fading, plain;
    for (LfoSineModulator* lfo : {&fading, &plain}) {
        SetUpSine(*lfo, 5.0f, 0.075f, lfo == &fading ? area : referenceArea);
        lfo->SetFadeIn(1.0f);
        lfo->StartVoice();
    }
    EXPECT_FALSE(fading.ProcessControlValues(reference.data(), Block, Step));
    plain.ProcessBlock(reference.data(), Block);
    const float* signal = fading.GetSignalBlock(1, 0, Block, Step);
    for (int32_t i = 0; i < Block; ++i)
        ASSERT_EQ(reference[size_t(i)], signal[i]) << "sample " << i;

    LfoSineModulator sped;
    SetUpSine(sped, 5.0f, 0.075f, area);
    const std::vector<float> speed(Block / Step, 0.2f);
    sped.speedSignal = speed.data();
    EXPECT_FALSE(sped.ProcessControlValues(reference.data(), Block, Step));
}

} // namespace
