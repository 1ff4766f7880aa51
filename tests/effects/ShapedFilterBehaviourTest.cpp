// The versatile, ladder, quorvel and phaser filters and the equalisers
// under what a chain and the modulation code do to them: any split of a
// signal into blocks gives the output of one block, bit for bit; sweeps of
// every parameter (glides, modulation arrays through and beyond the range,
// static offsets, values out of range) at 44.1 to 192 kHz keep the output
// finite and below 64, and silence afterwards leaves no subnormal value;
// Process allocates nothing.
#include "tests/effects/ModuleRig.h"
#include "tests/effects/ShapedFilterKinds.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <xmmintrin.h>

namespace {

constexpr int32_t ShapedFrames = 4096;
constexpr int32_t ShapedBlock = 1024;

float Draw(std::mt19937& random, float low, float high)
{
    return std::uniform_real_distribution<float>(low, high)(random);
}

std::vector<float> DrawValues(std::mt19937& random, int32_t count, float low, float high)
{
    std::vector<float> v(static_cast<size_t>(count));
    for (float& x : v)
        x = Draw(random, low, high);
    return v;
}

// What a run does besides its signal: 0 a glide to new settings at frame
// 1024, 1 every modulation array, 2 static offsets and the glide, 3 the
// first array alone (the cutoff or the first band's frequency).
struct ShapedRun {
    int32_t type;
    int32_t mode;
    std::vector<float> settings, later, offsets;
    // Per modulation input, one value per grid point of the signal.
    std::vector<std::vector<float>> arrays;
};

// Runs the signal in the given blocks (all ending at or crossing frame 1024
// as a boundary); returns both channels one after the other.
std::vector<float> RunSplit(const ShapedRun& run, const Signal& in, const std::vector<int32_t>& blocks)
{
    auto filter = MakeShapedFilter(run.type);
    auto later = MakeShapedFilter(run.type);
    ModuleRig rig(2);
    filter->SetSampleRate(48000.0f);
    later->SetSampleRate(48000.0f);
    ApplySettings(*filter, run.settings.data());
    ApplySettings(*later, run.later.data());
    rig.SetUp(*filter, EffectClassId(EffectFilter, run.type), 48000.0f);
    if (run.mode == 2)
        SetOffsets(*filter, run.offsets.data());
    Signal out = MakeSignal(2, ShapedFrames);
    int32_t from = 0;
    for (int32_t frames : blocks) {
        if (from == ShapedBlock && run.mode != 1)
            filter->CopySettings(*later);
        std::vector<const float*> arrays(run.arrays.size(), nullptr);
        for (size_t k = 0; k < arrays.size(); ++k)
            if (run.mode == 1 || (run.mode == 3 && k == 0))
                arrays[k] = run.arrays[k].data() + (from + 31) / 32;
        AttachModulation(*filter, arrays.data());
        rig.Run(*filter, in, out, from, frames);
        from += frames;
    }
    std::vector<float> all = out[0];
    all.insert(all.end(), out[1].begin(), out[1].end());
    return all;
}

TEST(ShapedFilters, AnyBlockSplitGivesTheOutputOfOneBlock)
{
    std::mt19937 random(2024);
    Signal in = MakeSignal(2, ShapedFrames);
    for (auto& channel : in)
        for (float& x : channel)
            x = Draw(random, -0.5f, 0.5f);
    for (int32_t type : ShapedFilterTypes())
        for (int32_t mode = 0; mode < 4; ++mode) {
            auto probe = MakeShapedFilter(type);
            ShapedRun run{type, mode, DrawValues(random, SettingCount(*probe), 0.1f, 0.9f),
                          DrawValues(random, SettingCount(*probe), 0.0f, 1.0f),
                          DrawValues(random, ModulationCount(*probe), -0.3f, 0.3f), {}};
            // The output gain at unity.
            if (type == 19)
                run.settings[12] = run.later[12] = 0.5f;
            for (int32_t k = 0; k < ModulationCount(*probe); ++k)
                run.arrays.push_back(DrawValues(random, ShapedFrames / 32 + 2, -0.4f, 0.4f));
            const std::vector<int32_t> whole(ShapedFrames / ShapedBlock, ShapedBlock);
            const std::vector<float> reference = RunSplit(run, in, whole);
            for (int32_t split = 0; split < 3; ++split) {
                std::vector<int32_t> blocks;
                for (int32_t at = 0; at < ShapedFrames;) {
                    int32_t end = std::min(ShapedFrames, at + int32_t(random() % 300) + 1);
                    if (at < ShapedBlock && end > ShapedBlock)
                        end = ShapedBlock;
                    blocks.push_back(end - at);
                    at = end;
                }
                EXPECT_EQ(RunSplit(run, in, blocks), reference) << "type " << type << ", mode " << mode;
            }
        }
}

// Values per grid point of a block: a sine or triangle of hz between low and
// high.
void SweepValues(float* grid, int32_t block, float rate, double hz, float low, float high, bool triangle)
{
    for (int32_t i = 0; i < ShapedBlock / 32; ++i) {
        double cycles = hz * double(block * ShapedBlock + i * 32) / double(rate);
        double wave = triangle ? 4.0 * std::fabs(cycles - std::floor(cycles) - 0.5) - 1.0
                               : std::sin(2.0 * std::numbers::pi * cycles);
        grid[i] = float(low + (high - low) * 0.5 * (wave + 1.0));
    }
}

// Where the sweeps stop. A versatile stage rings on above resonance 0.985
// (its ringing, bounded by the soft term, is tested on its own); below it
// the soft term still lowers the damping by 0.06, so at 0.98 a stage lifts
// its peak by about 44 dB, and three stages meeting at one frequency lift
// full-scale noise far beyond any fixed bound by design, as do three
// equaliser bands lifting one frequency by 36 dB each. So the versatile
// resonances stop at 0.9 (about 19 dB a stage) with the output gain at
// unity, and an equaliser band lifts by at most 12 dB (gain 2).
constexpr float VersatileTop = 0.9f;

void Tame(int32_t type, std::vector<float>& values)
{
    if (type == 19) {
        for (size_t k : {1u, 4u, 5u})
            values[k] = std::min(values[k], VersatileTop);
        values[12] = 0.5f;
    }
    if (type >= 22)
        for (size_t k = 2; k < values.size(); k += 3)
            values[k] = std::min(values[k], 2.0f / 3.0f);
}

// A modulation input's sweep range: the versatile resonance stays at or
// below 0.9 from its base 0.5 or 0.9, an equaliser gain at or below 2
// from gains of at most 2.
void ArrayRange(int32_t type, int32_t input, float& low, float& high)
{
    if (type == 19 && input == 1) {
        high = std::min(high, 0.0f);
        low = std::min(low, high);
    }
    if (type >= 22 && input % 3 == 2) {
        high = std::min(high, 0.0f);
        low = std::min(low, high);
    }
}

float Noise32(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return float(int32_t(seed)) * 0x1p-31f;
}

TEST(ShapedFilters, SweepsStayBoundedAndSilenceLeavesNoSubnormals)
{
    ASSERT_EQ(_mm_getcsr() & 0x8040u, 0u) << "flush-to-zero and denormals-are-zero must be off";
    std::mt19937 random(99);
    std::vector<float> left(ShapedBlock), right(ShapedBlock);
    const char* names[] = {"glides", "modulation", "offsets", "out of range"};
    for (int32_t type : ShapedFilterTypes())
        for (float rate : {44100.0f, 96000.0f, 192000.0f})
            for (int32_t sweep = 0; sweep < 4; ++sweep)
                for (bool noise : {true, false}) {
                    const std::string where = "type " + std::to_string(type) + " at " + std::to_string(int(rate)) +
                                              ", " + names[sweep] + (noise ? ", noise" : ", sines");
                    auto filter = MakeShapedFilter(type);
                    auto settings = MakeShapedFilter(type);
                    const int32_t count = SettingCount(*filter), inputs = ModulationCount(*filter);
                    filter->SetSampleRate(rate);
                    settings->SetSampleRate(rate);
                    std::vector<float> values(size_t(count), 0.5f);
                    ApplySettings(*filter, values.data());
                    filter->ClearState();
                    filter->SetChannelCount(2);
                    filter->SetInput(left.data(), 0);
                    filter->SetOutput(left.data(), 0);
                    filter->SetInput(right.data(), 1);
                    filter->SetOutput(right.data(), 1);
                    filter->SetBlockLength(ShapedBlock);
                    // The filters get full scale, except where their own
                    // gain under these sweeps is far above unity: three
                    // equaliser bands at 12 dB each (up to 36 dB) get half
                    // scale; three versatile stages, each up to about 3.3
                    // times at the Nyquist frequency on the high-pass side
                    // with its coefficient at the limit and about 9 times at
                    // resonance 0.9 (full-scale noise with every input
                    // swept peaks near 365), get an eighth.
                    const float scale = EqBandCount(*filter) > 0 ? 0.5f : type == 19 ? 0.125f : 1.0f;
                    std::vector<std::vector<float>> grids(size_t(inputs), std::vector<float>(ShapedBlock / 32));
                    std::vector<const float*> arrays(size_t(inputs), nullptr);
                    const int32_t blocks = int32_t(rate) / 2 / ShapedBlock;
                    const int32_t glide = std::max(1, int32_t(rate) / 8 / ShapedBlock);
                    float peak = 0.0f;
                    double phase = 0.0;
                    uint32_t seed = 12345;
                    for (int32_t block = 0; block < blocks; ++block) {
                        if (sweep == 0 && block % glide == 0) {
                            // Every setting to one end, the resonances at the
                            // top and the output gain at unity.
                            std::fill(values.begin(), values.end(), (block / glide) % 2 == 0 ? 1.0f : 0.0f);
                            Tame(type, values);
                            if (type == 19)
                                values[1] = values[4] = values[5] = VersatileTop;
                            else if (!EqBandCount(*filter))
                                values[1] = 1.0f;
                            ApplySettings(*settings, values.data());
                            filter->CopySettings(*settings);
                        }
                        if (sweep == 1 || sweep == 3) {
                            for (int32_t k = 0; k < inputs; ++k) {
                                float low = sweep == 1 ? -0.5f : -2.5f, high = sweep == 1 ? 1.5f : 2.0f;
                                ArrayRange(type, k, low, high);
                                SweepValues(grids[size_t(k)].data(), block, rate, 5.0 / (k + 1), low, high, k % 2);
                                arrays[size_t(k)] = grids[size_t(k)].data();
                            }
                            AttachModulation(*filter, arrays.data());
                        }
                        if (sweep == 2 && block % glide == 0) {
                            std::vector<float> offsets = DrawValues(random, inputs, -1.0f, 1.0f);
                            for (int32_t k = 0; k < inputs; ++k)
                                ArrayRange(type, k, offsets[size_t(k)], offsets[size_t(k)]);
                            SetOffsets(*filter, offsets.data());
                        }
                        if (sweep == 3 && block == 0) {
                            std::vector<float> wild = DrawValues(random, count, -0.75f, 1.75f);
                            Tame(type, wild);
                            ApplySettings(*filter, wild.data());
                        }
                        for (int32_t i = 0; i < ShapedBlock; ++i) {
                            if (noise) {
                                left[size_t(i)] = scale * Noise32(seed);
                                right[size_t(i)] = scale * Noise32(seed);
                            } else {
                                phase += 3.1 * double(block * ShapedBlock + i) / (double(blocks) * ShapedBlock);
                                left[size_t(i)] = scale * float(std::sin(phase));
                                right[size_t(i)] = scale * float(std::sin(2.0 * phase));
                            }
                        }
                        filter->Process(0, true);
                        for (int32_t i = 0; i < ShapedBlock; ++i) {
                            ASSERT_TRUE(std::isfinite(left[size_t(i)]) && std::isfinite(right[size_t(i)])) << where;
                            peak = std::max({peak, std::fabs(left[size_t(i)]), std::fabs(right[size_t(i)])});
                        }
                    }
                    EXPECT_LT(peak, 64.0f) << where;

                    // Then a resonance that lets ringing die away, and
                    // equaliser bands away from unity gain (a flat band
                    // keeps its memory).
                    std::fill(arrays.begin(), arrays.end(), nullptr);
                    AttachModulation(*filter, arrays.data());
                    std::fill(values.begin(), values.end(), 0.6f);
                    ApplySettings(*settings, values.data());
                    filter->CopySettings(*settings);
                    bool settled = false;
                    for (int32_t block = 0; block < 2048 && !settled; ++block) {
                        std::fill(left.begin(), left.end(), 0.0f);
                        std::fill(right.begin(), right.end(), 0.0f);
                        filter->Process(0, true);
                        for (float v : ShapedFilterState(*filter))
                            ASSERT_FALSE(std::fpclassify(v) == FP_SUBNORMAL) << where << ", silent block " << block;
                        for (int32_t i = 0; i < ShapedBlock; ++i)
                            ASSERT_FALSE(std::fpclassify(left[size_t(i)]) == FP_SUBNORMAL ||
                                         std::fpclassify(right[size_t(i)]) == FP_SUBNORMAL)
                                << where;
                        settled = !filter->IsActive();
                    }
                    // The quorvel filter settles on a small constant that
                    // can stay above the tail threshold at low cutoffs.
                    if (type != 16) {
                        EXPECT_TRUE(settled) << where;
                    }
                }
}

TEST(ShapedFilters, ProcessAllocatesNothing)
{
    std::vector<std::unique_ptr<FilterBaseDsp>> filters;
    std::vector<float> values(13, 0.7f), offsets(9, 0.2f);
    const float grid[33] = {0.1f, -0.2f, 0.3f};
    const std::vector<const float*> arrays(9, grid);
    const std::vector<const float*> none(9, nullptr);
    ModuleRig rig(2);
    for (int32_t type : ShapedFilterTypes())
        for (int32_t mode = 0; mode < 3; ++mode) {
            filters.push_back(MakeShapedFilter(type));
            FilterBaseDsp& f = *filters.back();
            rig.SetUp(f, EffectClassId(EffectFilter, type), 48000.0f);
            ApplySettings(f, values.data());
            if (auto* filter = dynamic_cast<FilterDsp*>(&f))
                filter->currentCutoff = 0.1f;
            if (auto* eq = dynamic_cast<ParametricEqDsp*>(&f)) {
                auto settings = MakeShapedFilter(type);
                settings->SetSampleRate(48000.0f);
                std::vector<float> other(13, 0.1f);
                ApplySettings(*settings, other.data());
                eq->CopySettings(*settings);
            }
            AttachModulation(f, mode == 1 ? arrays.data() : none.data());
            if (mode == 2)
                SetOffsets(f, offsets.data());
        }
    Signal in = MakeSignal(2, 1024, 0.5f), out = MakeSignal(2, 1024);
    long before = AllocationCount();
    int* volatile probe = new int(1);
    delete probe;
    ASSERT_EQ(before + 1, AllocationCount()) << "the counter sees operator new";
    before = AllocationCount();
    for (int32_t block = 0; block < 8; ++block)
        for (auto& f : filters)
            rig.Run(*f, in, out, 0, block % 2 ? 1024 : 37);
    EXPECT_EQ(before, AllocationCount());
}

}
