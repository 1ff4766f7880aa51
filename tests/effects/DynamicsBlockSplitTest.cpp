// The limiter, distortion and lo-fi give the same output for any split of
// the signal into blocks, bit for bit, and their modulated values move only
// on the 32-sample control grid; the lo-fi's noise, whose generator the
// channels share block by block, keeps its level and colour.
#include "effects/modules/CompressorDsp.h"
#include "effects/modules/DistortionDsp.h"
#include "effects/modules/LimiterDsp.h"
#include "effects/modules/LoFiDsp.h"
#include "tests/effects/ModuleRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

// Four whole blocks of 1024 and 128 steps of the control grid. It has to stay a multiple of 1024,
// or the whole-block render would not cover the signal.
constexpr int32_t DynamicsFrames = 4096;

// A recipe rather than a module: each render calls make for a fresh one, so no state passes from
// one split to the next.
struct DynamicsKind {
    std::string name;
    std::function<std::unique_ptr<DspModule>()> make;
    // Given one value per grid point of the signal, or none.
    bool modulated;
};

// The C++ class decides which pointers are set, and modules of other kinds are left alone. The
// lo-fi reads the same values for bits and rate. Only the pointer is handed over, so the values
// must outlive the block.
void SetDynamicsModulation(DspModule& module, const float* values)
{
    if (auto* d = dynamic_cast<DistortionDsp*>(&module))
        d->driveModulation = values;
    if (auto* l = dynamic_cast<LoFiDsp*>(&module))
        l->bitsModulation = l->rateModulation = values;
}

float DynamicsModulatedValue(const DspModule& module)
{
    if (auto* d = dynamic_cast<const DistortionDsp*>(&module))
        return d->drive;
    // The sum lets a single number show a move of either value.
    if (auto* l = dynamic_cast<const LoFiDsp*>(&module))
        return l->currentBits + l->currentRate;
    return 0.0f;
}

std::unique_ptr<LoFiDsp> MakeLoFi(float bits, float down, float noise, bool integer)
{
    auto m = std::make_unique<LoFiDsp>();
    m->SetSampleRate(44100.0f);
    m->integerHold = integer;
    m->bitsBase = bits;
    m->rateBase = down;
    m->noiseBase = noise;
    // The derived values are worked out from the same three figures as the bases, so the module
    // starts out consistent with them.
    m->UpdateDerivedValues(bits, down, noise);
    return m;
}

std::vector<DynamicsKind> DynamicsKinds()
{
    auto limiter = [] {
        auto m = std::make_unique<LimiterDsp>();
        m->SetSampleRate(44100.0f);
        m->inputGain = 1.7f;
        m->releaseCoefficient = LimiterDsp::ReleaseCoefficient(30.0f, 44100.0f);
        return std::unique_ptr<DspModule>(std::move(m));
    };
    auto distortion = [](int32_t type) {
        // Returns a factory, not a module. The type is captured by value because the factory
        // outlives this call.
        return [type] {
            auto m = std::make_unique<DistortionDsp>();
            m->SetSampleRate(44100.0f);
            m->drive = m->driveBase = 0.6f;
            m->curveType = type;
            m->dampingFilter.SetCutoffAndResonance(0.7f, 0.0f);
            return std::unique_ptr<DspModule>(std::move(m));
        };
    };
    // Noise stays at 0 in the bit-exact kinds: its generator is shared by the channels block by
    // block, so its samples depend on the split.
    auto lofi = [] { return std::unique_ptr<DspModule>(MakeLoFi(0.4f, 0.13f, 0.0f, false)); };
    auto integer = [] { return std::unique_ptr<DspModule>(MakeLoFi(0.7f, 0.05f, 0.0f, true)); };
    auto compressor = [] { return std::unique_ptr<DspModule>(std::make_unique<CompressorDsp>()); };
    return {{"limiter", limiter, false},
            {"tube", distortion(0), false},
            {"tube mod", distortion(0), true},
            {"transistor", distortion(1), false},
            {"transistor mod", distortion(1), true},
            {"lo-fi", lofi, false},
            {"lo-fi mod", lofi, true},
            {"lo-fi integer mod", integer, true},
            {"compressor", compressor, false}};
}

// Runs the signal through a fresh module in blocks of the given sizes; the
// output level glides from 0.2 to its target meanwhile, and the distortion's
// damping from fully open to its cutoff.
Signal RenderDynamics(const DynamicsKind& kind, const Signal& in, const std::vector<int32_t>& blocks,
                      const std::vector<float>& grid, std::vector<float>* values = nullptr)
{
    std::unique_ptr<DspModule> module = kind.make();
    ModuleRig rig(2);
    // One id serves for all kinds here; the modulation helpers go by the C++ class instead.
    module->classId = EffectClassId(EffectLimiter);
    module->SetChannelCount(2);
    module->SetScratchMemory(rig.Scratch());
    module->currentOutLevel = 0.2f;
    if (kind.modulated)
        module->changed = true;
    Signal out = MakeSignal(2, DynamicsFrames);
    int32_t from = 0;
    for (int32_t frames : blocks) {
        // Points at the value for the first grid point at or after this block's start: frame 0
        // gives index 0, frames 1 … 32 give 1 and frame 33 gives 2. Rounding down instead would
        // hand a block that starts between grid points a value already used.
        if (kind.modulated)
            SetDynamicsModulation(*module, grid.data() + (from + 31) / 32);
        rig.Run(*module, in, out, from, frames);
        // Read after the block has run, so with blocks of one frame entry i is the value in force
        // at frame i.
        if (values != nullptr)
            values->push_back(DynamicsModulatedValue(*module));
        from += frames;
    }
    return out;
}

std::vector<std::vector<int32_t>> DynamicsSplits(std::mt19937& random)
{
    // The first split is always single frames, and the grid check further down relies on finding
    // it at index 0.
    std::vector<std::vector<int32_t>> splits = {std::vector<int32_t>(DynamicsFrames, 1)};
    for (int32_t k = 0; k < 3; ++k) {
        std::vector<int32_t> blocks;
        // The first random split keeps blocks to 40 frames, close to the 32-frame grid, so they
        // often start and end between grid points; the other two go up to a full block.
        std::uniform_int_distribution<int32_t> size(1, k == 0 ? 40 : 1024);
        for (int32_t left = DynamicsFrames; left > 0;) {
            // Trims the last block so that the sizes add up to exactly DynamicsFrames.
            int32_t n = std::min(left, size(random));
            blocks.push_back(n);
            left -= n;
        }
        splits.push_back(blocks);
    }
    return splits;
}

TEST(DynamicsBlockSplit, AnySplitEqualsWholeBlocks)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<float> value(-1.2f, 1.2f);
    Signal in = MakeSignal(2, DynamicsFrames);
    for (auto& channel : in)
        for (float& x : channel)
            x = value(random);
    // One value more than there are grid steps: a block starting at frame 4095 points at index
    // (4095 + 31) / 32 = 128.
    std::vector<float> grid(DynamicsFrames / 32 + 1);
    for (float& g : grid)
        g = 0.4f * value(random);
    std::vector<int32_t> whole(DynamicsFrames / 1024, 1024);
    const auto splits = DynamicsSplits(random);
    for (const DynamicsKind& kind : DynamicsKinds()) {
        // Whole blocks serve as the reference, with the same input and grid values as every split.
        Signal reference = RenderDynamics(kind, in, whole, grid);
        for (const auto& blocks : splits) {
            Signal split = RenderDynamics(kind, in, blocks, grid);
            for (size_t c = 0; c < 2; ++c)
                ASSERT_EQ(0, std::memcmp(reference[c].data(), split[c].data(), DynamicsFrames * sizeof(float)))
                    << kind.name << " in " << blocks.size() << " blocks, channel " << c;
        }
        if (kind.modulated) {
            std::vector<float> values;
            RenderDynamics(kind, in, splits[0], grid, &values);
            // A changed value at frame i means that frame i moved it, so i has to be a multiple of
            // 32.
            for (size_t i = 1; i < values.size(); ++i)
                if (values[i] != values[i - 1]) {
                    ASSERT_EQ(0u, i % 32) << kind.name << ": moved at frame " << i;
                }
        }
    }
}

// Only statistics are compared, since the noise samples themselves differ between splits.
TEST(DynamicsBlockSplit, LoFiNoiseKeepsItsLevelAndColour)
{
    std::mt19937 random(23);
    const auto splits = DynamicsSplits(random);
    std::vector<float> grid(DynamicsFrames / 32 + 1);
    // Level (RMS) and lag-one correlation (the one-pole colour) of the
    // noise on silence, per split, against whole blocks.
    auto measure = [&](const std::vector<int32_t>& blocks) {
        DynamicsKind noisy{"noise", [] {
                               auto m = MakeLoFi(1.0f, 1.0f, 1.0f, false);
                               m->noiseColour = 0.1f;
                               // A fixed seed makes every measurement start from the same
                               // generator state, so differences come from the split and not from
                               // the draw.
                               m->noiseSeed = 12345;
                               return std::unique_ptr<DspModule>(std::move(m));
                           },
                           false};
        // The input is silent, so the output is the noise alone. The grid is passed but not read,
        // as this kind is not modulated.
        Signal out = RenderDynamics(noisy, MakeSignal(2, DynamicsFrames), blocks, grid);
        double power = 0.0, lag = 0.0;
        for (const auto& channel : out)
            for (size_t i = 1; i < channel.size(); ++i) {
                power += double(channel[i]) * channel[i];
                lag += double(channel[i]) * channel[i - 1];
            }
        // Dividing by the power takes the level out of the correlation, so level and colour are
        // judged separately.
        return std::pair{std::sqrt(power / (2.0 * DynamicsFrames)), lag / power};
    };
    auto [level, correlation] = measure(std::vector<int32_t>(DynamicsFrames / 1024, 1024));
    // A one-pole low-pass with coefficient 0.1 keeps 0.9 of its last output, so white noise sent
    // through it has a lag-one correlation of 0.9.
    EXPECT_NEAR(0.9, correlation, 0.03);
    for (const auto& blocks : splits) {
        auto [splitLevel, splitCorrelation] = measure(blocks);
        // The level may differ by a tenth of the reference, while the correlation, already a
        // ratio, gets a fixed margin.
        EXPECT_NEAR(level, splitLevel, 0.1 * level) << blocks.size() << " blocks";
        EXPECT_NEAR(correlation, splitCorrelation, 0.03) << blocks.size() << " blocks";
    }
}

}
