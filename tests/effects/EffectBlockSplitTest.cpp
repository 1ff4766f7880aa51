// Any split of the signal into blocks gives the same output as blocks of
// 1024 frames, bit for bit, and modulated values move only on the 32-sample
// control grid.
#include "effects/modules/GainerDsp.h"
#include "effects/modules/InverterDsp.h"
#include "effects/modules/SaturationDsp.h"
#include "effects/modules/StereoModellerDsp.h"
#include "tests/effects/ModuleRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

// Four blocks of 1024 frames, or 128 periods of the 32-sample control grid.
constexpr int32_t Frames = 4096;

// One module configuration under test. make builds a new module on every call, so no state carries
// over from one rendering to the next.
struct Kind {
    std::string name;
    std::function<std::unique_ptr<DspModule>()> make;
    // Per grid point of the signal, or none.
    bool modulated;
};

// Modules of other classes are left alone. Only the pointer is stored, so the values must outlive
// the Run call that reads them.
void SetModulation(DspModule& module, const float* values)
{
    if (auto* s = dynamic_cast<SaturationDsp*>(&module))
        s->modulationInput = values;
    if (auto* s = dynamic_cast<StereoModellerDsp*>(&module))
        s->modulationInput = values;
}

// The value the modulation acts on, as it stands after the last block. Other classes give a
// constant 0, which reads as a value that did not move.
float ModulatedValue(const DspModule& module)
{
    if (auto* s = dynamic_cast<const SaturationDsp*>(&module))
        return s->shape;
    if (auto* s = dynamic_cast<const StereoModellerDsp*>(&module))
        return s->spread;
    return 0.0f;
}

std::vector<Kind> Kinds()
{
    auto gainer = [] {
        auto m = std::make_unique<GainerDsp>();
        m->gain = 1.0f;
        m->gainTarget = 0.3f;
        m->outLevelDry = 0.4f;
        return m;
    };
    auto inverter = [] {
        auto m = std::make_unique<InverterDsp>();
        m->phase = m->panorama = true;
        return m;
    };
    auto phase = [] {
        auto m = std::make_unique<InverterDsp>();
        m->phase = true;
        return m;
    };
    // The gain already equals its target, so this covers the case without a gain glide, next to
    // the gainer above that moves from 1.0 to 0.3.
    auto steady = [] {
        auto m = std::make_unique<GainerDsp>();
        m->gain = m->gainTarget = 0.5f;
        return m;
    };
    auto saturation = [] {
        auto m = std::make_unique<SaturationDsp>();
        m->shape = m->shapeTarget = 0.2f;
        return m;
    };
    auto widener = [] {
        auto m = std::make_unique<StereoModellerDsp>();
        m->spread = m->spreadTarget = 0.8f;
        m->panTarget = -0.6f;
        return m;
    };
    auto pseudo = [] {
        auto m = std::make_unique<StereoModellerDsp>();
        m->spread = m->spreadTarget = 0.9f;
        m->pseudo = true;
        m->panTarget = 0.5f;
        return m;
    };
    // The modulated entries reuse the factories of the plain ones; only the flag differs, and
    // Render acts on it.
    return {{"gainer", gainer, false},         {"inverter", inverter, false},
            {"phase", phase, false},           {"steady gainer", steady, false},   {"saturation", saturation, false},
            {"saturation mod", saturation, true}, {"widener", widener, false},   {"widener mod", widener, true},
            {"pseudo", pseudo, false},         {"pseudo mod", pseudo, true}};
}

// Runs the signal through a fresh module in blocks of the given sizes; the
// output level glides from 0.2 to its target meanwhile.
Signal Render(const Kind& kind, const Signal& in, const std::vector<int32_t>& blocks,
              const std::vector<float>& grid, std::vector<float>* values = nullptr)
{
    std::unique_ptr<DspModule> module = kind.make();
    ModuleRig rig(2);
    rig.SetUp(*module, EffectClassId(EffectGainer), 44100.0f);
    module->currentOutLevel = 0.2f;
    if (kind.modulated)
        module->changed = true;
    Signal out = MakeSignal(2, Frames);
    int32_t from = 0;
    for (int32_t frames : blocks) {
        // The array handed over must begin with the first grid point at or after the block's
        // start, hence the rounding up: frame 0 gives index 0, frames 1 to 32 give 1, frame 33
        // gives 2.
        if (kind.modulated)
            SetModulation(*module, grid.data() + (from + 31) / 32);
        rig.Run(*module, in, out, from, frames);
        if (values != nullptr)
            values->push_back(ModulatedValue(*module));
        from += frames;
    }
    return out;
}

TEST(EffectBlockSplit, AnySplitEqualsWholeBlocks)
{
    // A fixed seed makes a failure repeatable. The range goes past ±1, so samples beyond full
    // scale are covered too.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.2f, 1.2f);
    Signal in = MakeSignal(2, Frames);
    for (auto& channel : in)
        for (float& x : channel)
            x = value(random);
    // One entry more than the 128 periods: a block starting at frame 4095 is given index (4095 +
    // 31) / 32 = 128.
    std::vector<float> grid(Frames / 32 + 1);
    for (float& g : grid)
        g = 0.6f * value(random);

    // Parentheses give count and value: four blocks of 1024, and 4096 blocks of one frame.
    std::vector<int32_t> whole(Frames / 1024, 1024), single(Frames, 1);
    std::vector<std::vector<int32_t>> splits = {single};
    for (int32_t k = 0; k < 3; ++k) {
        std::vector<int32_t> blocks;
        // The first random split keeps blocks at 40 frames or fewer, so many lie inside one
        // control period or just cross into the next. The other two range up to 1024.
        std::uniform_int_distribution<int32_t> size(1, k == 0 ? 40 : 1024);
        for (int32_t left = Frames; left > 0;) {
            // The last block is cut to what is left, so every split adds up to exactly Frames.
            int32_t n = std::min(left, size(random));
            blocks.push_back(n);
            left -= n;
        }
        splits.push_back(blocks);
    }
    for (const Kind& kind : Kinds()) {
        Signal reference = Render(kind, in, whole, grid);
        for (const auto& blocks : splits) {
            // memcmp compares bit patterns, which is stricter than ==: it tells 0.0 from -0.0.
            Signal split = Render(kind, in, blocks, grid);
            for (size_t c = 0; c < 2; ++c)
                ASSERT_EQ(0, std::memcmp(reference[c].data(), split[c].data(), Frames * sizeof(float)))
                    << kind.name << " in " << blocks.size() << " blocks, channel " << c;
        }
        if (kind.modulated) {
            std::vector<float> values;
            // With one-frame blocks, values[i] is the value after frame i, so a difference from
            // values[i - 1] means that frame i moved it. Frame 32 may do so, frame 33 may not.
            // Frame 0 has no predecessor and is not checked.
            Render(kind, in, single, grid, &values);
            for (size_t i = 1; i < values.size(); ++i) {
                if (values[i] != values[i - 1]) {
                    ASSERT_EQ(0u, i % 32) << kind.name << ": moved at frame " << i;
                }
            }
        }
    }
}

}
