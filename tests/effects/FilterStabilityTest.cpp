// Every filter type under sweeps of its settings on full-scale signals at
// 44.1 to 192 kHz: cutoff and resonance glides, modulation arrays sweeping
// through and beyond 0..1, static offsets and values outside 0..1. The output stays finite and below 64;
// silence afterwards leaves no subnormal value in any state (flush-to-zero
// and denormals-are-zero off) and the filter stops reporting a tail.
#include "tests/effects/FilterKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace {

constexpr int32_t Block = 1024;

struct Sweep {
    std::string name;
    // Per block: sets the filter's settings, arrays and offsets.
    void (*step)(FilterDsp& filter, FilterDsp& settings, int32_t block, float rate, std::mt19937& random,
                 float* grid);
};

float Uniform(std::mt19937& random, float low, float high)
{
    return std::uniform_real_distribution<float>(low, high)(random);
}

// Fills one value per control period of block with an LFO-like sweep of the
// given rate between low and high.
void SweepGrid(float* grid, int32_t block, float rate, double hz, float low, float high, bool triangle)
{
    for (int32_t i = 0; i < Block / 32; ++i) {
        double cycles = hz * double(block * Block + i * 32) / double(rate);
        double wave = triangle ? 4.0 * std::fabs(cycles - std::floor(cycles) - 0.5) - 1.0
                               : std::sin(2.0 * std::numbers::pi * cycles);
        grid[i] = float(low + (high - low) * 0.5 * (wave + 1.0));
    }
}

// The blocks of an eighth of a second: how long a glide runs before the
// target moves to the other end.
int32_t GlideBlocks(float rate) { return std::max(1, int32_t(rate) / 8 / Block); }

// Sweeps as a patch makes them: glides to targets at both ends of the range,
// modulators moving cutoff and resonance through and beyond 0..1 with the
// note's static offsets, and settings out of range. (Abrupt changes of
// coefficients are not sweeps: a direct-form section whose coefficients
// jump while it rings gives a transient that its poles then carry, far above
// these bounds near the ends of the range.)
const Sweep Sweeps[] = {
    // The target jumps between the ends of the range and the filter glides,
    // at full resonance and at a resonance below the range.
    {"glides at full resonance",
     [](FilterDsp& f, FilterDsp& s, int32_t block, float rate, std::mt19937&, float*) {
         if (block % GlideBlocks(rate) == 0) {
             s.SetCutoffAndResonance((block / GlideBlocks(rate)) % 2 == 0 ? 1.0f : 0.0f, 1.0f);
             f.CopySettings(s);
         }
     }},
    {"glides below the range",
     [](FilterDsp& f, FilterDsp& s, int32_t block, float rate, std::mt19937&, float*) {
         if (block % GlideBlocks(rate) == 0) {
             s.SetCutoffAndResonance((block / GlideBlocks(rate)) % 2 == 0 ? 1.0f : 0.0f, -0.5f);
             f.CopySettings(s);
         }
     }},
    {"modulation",
     [](FilterDsp& f, FilterDsp&, int32_t block, float rate, std::mt19937& random, float* grid) {
         if (block == 0) {
             f.Reset();
             f.cutoffOffset = Uniform(random, -0.3f, 0.3f);
             f.resonanceOffset = Uniform(random, -0.3f, 0.3f);
             f.changed = true;
         }
         SweepGrid(grid, block, rate, 5.0, -0.5f - f.targetCutoff, 1.5f - f.targetCutoff, false);
         SweepGrid(grid + Block / 32, block, rate, 1.85, -0.5f - f.resonance, 2.0f - f.resonance, false);
         f.cutoffModulation = grid;
         f.resonanceModulation = grid + Block / 32;
     }},
    {"out of range",
     [](FilterDsp& f, FilterDsp&, int32_t block, float rate, std::mt19937&, float* grid) {
         if (block == 0)
             f.SetCutoffAndResonance(1.75f, 1.5f);
         SweepGrid(grid, block, rate, 1.0, -2.5f, 0.0f, true);
         f.cutoffModulation = grid;
     }},
};

// Full-scale white noise, uniform in [-1, 1).
float Noise(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return float(int32_t(seed)) * 0x1p-31f;
}

bool Subnormal(float v) { return std::fpclassify(v) == FP_SUBNORMAL; }

TEST(FilterStability, SweepsStayBoundedAndSilenceSettles)
{
    ASSERT_EQ(_mm_getcsr() & 0x8040u, 0u) << "flush-to-zero and denormals-are-zero must be off";
    std::mt19937 random(77);
    std::vector<float> grid(2 * (Block / 32));
    std::vector<float> left(Block), right(Block);
    for (int32_t type : FilterTypes())
        for (float rate : {44100.0f, 96000.0f, 192000.0f})
            for (const Sweep& sweep : Sweeps)
                for (bool noise : {true, false}) {
                    const std::string where = "type " + std::to_string(type) + " at " + std::to_string(int(rate)) +
                                              ", " + sweep.name + (noise ? ", noise" : ", sines");
                    auto filter = MakeFilter(type);
                    auto settings = MakeFilter(type);
                    filter->SetSampleRate(rate);
                    settings->SetSampleRate(rate);
                    filter->SetCutoffAndResonance(0.5f, 0.5f);
                    filter->ClearState();
                    filter->SetChannelCount(2);
                    filter->SetInput(left.data(), 0);
                    filter->SetOutput(left.data(), 0);
                    filter->SetInput(right.data(), 1);
                    filter->SetOutput(right.data(), 1);
                    filter->SetBlockLength(Block);
                    // Half a second of sound: two and a half sweeps of the faster
                    // modulator, one of the slower.
                    const int32_t blocks = int32_t(rate) / 2 / Block;
                    float peak = 0.0f;
                    double phase = 0.0;
                    uint32_t seed = 12345;
                    for (int32_t block = 0; block < blocks; ++block) {
                        sweep.step(*filter, *settings, block, rate, random, grid.data());
                        for (int32_t i = 0; i < Block; ++i) {
                            if (noise) {
                                left[size_t(i)] = Noise(seed);
                                right[size_t(i)] = Noise(seed);
                            } else {
                                // A sine sweeping through the band, and one an octave up.
                                phase += 3.1 * double(block * Block + i) / (double(blocks) * Block);
                                left[size_t(i)] = float(std::sin(phase));
                                right[size_t(i)] = float(std::sin(2.0 * phase));
                            }
                        }
                        filter->Process(0, true);
                        for (int32_t i = 0; i < Block; ++i) {
                            ASSERT_TRUE(std::isfinite(left[size_t(i)]) && std::isfinite(right[size_t(i)])) << where;
                            peak = std::max({peak, std::fabs(left[size_t(i)]), std::fabs(right[size_t(i)])});
                        }
                    }
                    EXPECT_LT(peak, 64.0f) << where;

                    filter->cutoffModulation = filter->resonanceModulation = nullptr;
                    bool settled = false;
                    for (int32_t block = 0; block < 2048 && !settled; ++block) {
                        std::fill(left.begin(), left.end(), 0.0f);
                        std::fill(right.begin(), right.end(), 0.0f);
                        filter->Process(0, true);
                        for (float v : StateValues(*filter))
                            ASSERT_FALSE(Subnormal(v)) << where << ", silent block " << block;
                        for (int32_t i = 0; i < Block; ++i)
                            ASSERT_FALSE(Subnormal(left[size_t(i)]) || Subnormal(right[size_t(i)])) << where;
                        settled = !filter->IsActive();
                    }
                    EXPECT_TRUE(settled) << where;
                }
}

}
