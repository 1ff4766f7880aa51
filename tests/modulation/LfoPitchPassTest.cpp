// An LFO whose one target is the pitch and whose amount stays 0 (a vibrato
// waiting on an unmoved wheel) moves on without working out its signal.
// Once the amount leaves 0 its pitch factors must be those of an LFO that
// rendered every block: random waveforms, smoothing, fades, restarts,
// frequency changes and block lengths, beside a twin with a second target,
// which always renders.
#include "modulation/LfoMultiModulator.h"
#include "modulation/LfoSineModulator.h"
#include "tests/modulation/TestModulators.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

struct alignas(16) PassBlock {
    float v[Modulator::BlockFrames];
};

// The twins: `passing` has the pitch as its one target, `rendering` one
// more, which makes it render every block as before.
template <typename Lfo>
struct LfoTwins {
    std::vector<float> passingArea = std::vector<float>(AreaFloats);
    std::vector<float> renderingArea = std::vector<float>(AreaFloats);
    Lfo passing, rendering;

    template <typename Set>
    void Both(Set set)
    {
        set(passing);
        set(rendering);
    }
};

template <typename Lfo>
void RunTwins(uint32_t seed, int32_t& passedBlocks)
{
    std::mt19937 random(seed);
    auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    auto draw = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };

    LfoTwins<Lfo> twins;
    const float rate = chance(0.5) ? 44100.0f : 48000.0f;
    const float hertz = uniform(0.1f, 30.0f);
    const float smoothing = chance(0.2) ? 1.0f : uniform(0.005f, 0.5f);
    const float fade = chance(0.3) ? 0.0f : uniform(0.0f, 60.0f);
    const bool wheel = chance(0.5);
    ModulatorPhase start;
    start.word = int32_t(random());
    auto restart = [&](Modulator& lfo) {
        lfo.StartVoice();
        lfo.SetPhase(start);
    };
    // The random generators seed from the clock, and the phase record sets
    // their state but not the values they hold: after each restart the
    // rendering twin takes the passing one's running state, so that a tick
    // of the clock between the two restarts cannot set them apart.
    auto restartTwins = [&] {
        twins.Both(restart);
        twins.rendering.CopyRunningState(twins.passing);
    };
    twins.Both([&](Lfo& lfo) {
        lfo.SetSampleRate(rate);
        lfo.SetFrequency(hertz);
        lfo.SetFadeIn(fade);
        lfo.SetSmoothing(smoothing);
        lfo.SetPulseWidth(0.3f);
        lfo.rate = Modulator::HertzToSpeed(hertz);
        lfo.slotIndex = 5;
        lfo.targets.count = 1;
        lfo.multiplyIntensity = wheel;
    });
    restartTwins();
    twins.passing.SetSignalBuffers(twins.passingArea.data());
    twins.rendering.SetSignalBuffers(twins.renderingArea.data());
    twins.rendering.targets.count = 2;

    // The wheel's control values: 0 while the amount waits, then up.
    PassBlock control;
    int32_t stamp = 0;
    // A stretch at 0, then one that is not, a few times over.
    for (int32_t stretch = 0; stretch < 6; ++stretch) {
        const bool waiting = stretch % 2 == 0;
        const int32_t blocks = waiting ? draw(1, 40) : draw(1, 3);
        for (int32_t b = 0; b < blocks; ++b) {
            if (chance(0.05))
                restartTwins();
            if (chance(0.05)) {
                const float to = uniform(0.1f, 30.0f);
                twins.Both([&](Lfo& lfo) { lfo.SetFrequency(to); });
            }
            if (chance(0.05)) {
                const float speed = uniform(0.0f, 1.0f);
                twins.Both([&](Lfo& lfo) {
                    lfo.rate = speed;
                    lfo.changed = true;
                });
            }
            float intensity = waiting ? 0.0f : uniform(-1.0f, 1.0f);
            if (wheel) {
                for (float& c : control.v)
                    c = waiting ? 0.0f : uniform(0.0f, 1.0f);
                intensity = waiting ? uniform(-1.0f, 1.0f) : intensity;
                twins.Both([&](Lfo& lfo) { lfo.intensitySignal = control.v; });
            }
            const int32_t n = chance(0.5) ? 512 : draw(1, Modulator::BlockFrames);
            const int32_t set = draw(0, 1);
            stamp += n;
            PassBlock passed, rendered;
            std::memset(passed.v, 0, sizeof passed.v);
            std::memset(rendered.v, 0, sizeof rendered.v);
            const bool passedWritten = twins.passing.ApplyPitch(set, stamp, intensity, passed.v, n, true, true);
            const bool renderedWritten = twins.rendering.ApplyPitch(set, stamp, intensity, rendered.v, n, true, true);
            ASSERT_EQ(renderedWritten, passedWritten) << "seed " << seed << " stamp " << stamp;
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(rendered.v[i]), std::bit_cast<uint32_t>(passed.v[i]))
                    << "seed " << seed << " stamp " << stamp << " sample " << i;
            if (twins.passing.blockStep[set] == Modulator::HoldsNothing)
                ++passedBlocks;
            ASSERT_EQ(twins.rendering.chunkCounter, twins.passing.chunkCounter) << "seed " << seed;
        }
    }
    // Whatever was passed, the running phase ends where the renderer's is.
    ModulatorPhase passedPhase, renderedPhase;
    twins.passing.GetPhase(passedPhase);
    twins.rendering.GetPhase(renderedPhase);
    EXPECT_EQ(renderedPhase.phase, passedPhase.phase) << "seed " << seed;
    EXPECT_EQ(renderedPhase.word, passedPhase.word) << "seed " << seed;
}

TEST(LfoPitchPass, FactorsAfterAWaitAtZeroEqualThoseOfAnLfoThatRenderedThrough)
{
    int32_t passed[6] = {};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        RunTwins<LfoRectangleModulator>(seed, passed[0]);
        RunTwins<LfoTriangleModulator>(seed, passed[1]);
        RunTwins<LfoSawtoothModulator>(seed, passed[2]);
        RunTwins<LfoRandomModulator>(seed, passed[3]);
        RunTwins<LfoSineModulator>(seed, passed[4]);
        RunTwins<LfoMultiModulator>(seed, passed[5]);
    }
    // The four waveforms within −1 … 1 that step one sample at a time pass
    // their blocks at 0; the sine (its own four-sample steps) and the multi
    // (its sum is not held within 1) render them.
    for (int32_t w = 0; w < 4; ++w)
        EXPECT_GT(passed[w], 500) << "waveform " << w;
    EXPECT_EQ(0, passed[4]);
    EXPECT_EQ(0, passed[5]);
}

TEST(LfoPitchPass, ABlockWithAnotherReaderOrASpeedSignalStillRenders)
{
    struct Case {
        const char* name;
        int32_t targets;
        bool speed;
        bool expectPassed;
    } cases[] = {
        {"pitch alone", 1, false, true},
        {"a second target", 2, false, false},
        {"a speed signal", 1, true, false},
    };
    for (const Case& c : cases) {
        std::vector<float> area(AreaFloats);
        PassBlock speed, out;
        for (float& s : speed.v)
            s = 0.0f;
        LfoTriangleModulator lfo;
        lfo.SetSampleRate(44100.0f);
        lfo.SetFrequency(5.0f);
        lfo.SetFadeIn(0.0f);
        lfo.slotIndex = 2;
        lfo.SetSignalBuffers(area.data());
        lfo.targets.count = c.targets;
        lfo.speedSignal = c.speed ? speed.v : nullptr;
        lfo.StartVoice();
        EXPECT_FALSE(lfo.ApplyPitch(1, 64, 0.0f, out.v, 64, true, true)) << c.name;
        EXPECT_EQ(c.expectPassed, lfo.blockStep[1] == Modulator::HoldsNothing) << c.name;
    }
}

} // namespace
