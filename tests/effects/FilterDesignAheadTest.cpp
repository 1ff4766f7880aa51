// A modulated filter whose coefficients can be set aside has each control
// period's coefficients designed before the period before it is filtered:
// every stretch must still be filtered with the coefficients designed for it,
// the updates must come with the same values in the same order, and the
// coefficients left in force must be the last update's.
#include "effects/filters/FilterDsp.h"
#include "effects/filters/TwoPoleFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Records the design in force at every Filter call; its one coefficient is
// the cutoff of the update that made it. With setAside false it answers as
// the classes that cannot set their coefficients aside.
class DesignAheadProbe final : public ModuleClass<DesignAheadProbe, FilterDsp> {
public:
    struct Stretch {
        int32_t offset, count;
        float design;
    };
    void UpdateCoefficients(float cutoff, float r) override
    {
        design = cutoff;
        updates.push_back({cutoff, r});
    }
    void Filter(int32_t, int32_t offset, int32_t count, bool) override { stretches.push_back({offset, count, design}); }
    bool SaveCoefficients(FilterCoefficients& out) const override
    {
        out.values[0] = design;
        return setAside;
    }
    void LoadCoefficients(const FilterCoefficients& in) override { design = in.values[0]; }

    bool setAside = true;
    float design = -1.0f;
    std::vector<std::pair<float, float>> updates;
    std::vector<Stretch> stretches;
};

struct DriverCase {
    const char* name;
    int32_t counter;
    int32_t frames;
    bool changed;
    bool resonanceArray;
};

TEST(FilterDesignAhead, EveryStretchTakesTheDesignMadeForIt)
{
    const float values[8] = {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f, 0.08f};
    const DriverCase cases[] = {
        {"off the grid", 16, 100, false, false},
        {"on the grid", 0, 128, false, false},
        {"changed off the grid", 20, 90, true, false},
        {"both arrays", 5, 70, false, true},
        {"one period", 0, 32, false, false},
        {"inside one period", 3, 20, true, false},
    };
    for (const DriverCase& c : cases) {
        DesignAheadProbe ahead, inOrder;
        inOrder.setAside = false;
        for (DesignAheadProbe* probe : {&ahead, &inOrder}) {
            probe->SetSampleRate(44100.0f);
            probe->SetCutoffAndResonance(0.5f, 0.25f);
            probe->cutoffOffset = 0.125f;
            probe->updates.clear();
            probe->design = 0.5f;
            probe->cutoffModulation = values;
            probe->resonanceModulation = c.resonanceArray ? values : nullptr;
            probe->controlCounter = c.counter;
            probe->changed = c.changed;
            probe->SetBlockLength(c.frames);
            probe->Process(0, true);
        }
        EXPECT_EQ(inOrder.updates, ahead.updates) << c.name;
        ASSERT_EQ(inOrder.stretches.size(), ahead.stretches.size()) << c.name;
        for (size_t j = 0; j < ahead.stretches.size(); ++j) {
            EXPECT_EQ(inOrder.stretches[j].offset, ahead.stretches[j].offset) << c.name << " stretch " << j;
            EXPECT_EQ(inOrder.stretches[j].count, ahead.stretches[j].count) << c.name << " stretch " << j;
            EXPECT_EQ(inOrder.stretches[j].design, ahead.stretches[j].design) << c.name << " stretch " << j;
        }
        EXPECT_EQ(inOrder.design, ahead.design) << c.name;
        EXPECT_EQ(inOrder.effectiveCutoff, ahead.effectiveCutoff) << c.name;
        EXPECT_EQ(inOrder.controlCounter, ahead.controlCounter) << c.name;
        EXPECT_GT(ahead.stretches.size(), c.frames > 32 ? 1u : 0u) << c.name;
    }
}

// The real two-pole low-pass under cutoff modulation renders what filtering
// period by period with each period's own design renders, bit for bit.
TEST(FilterDesignAhead, ModulatedTwoPoleMatchesPeriodByPeriod)
{
    constexpr int32_t Frames = 1024;
    std::vector<float> input(Frames);
    for (int32_t i = 0; i < Frames; ++i)
        input[size_t(i)] = 0.8f * std::sin(0.05f * float(i)) + 0.3f * std::sin(1.3f * float(i));
    std::vector<float> grid(Frames / 32);
    for (size_t k = 0; k < grid.size(); ++k)
        grid[k] = 0.25f * std::sin(0.4f * float(k));

    auto setUp = [](Lp2Filter& filter, float* buffer) {
        filter.SetSampleRate(44100.0f);
        filter.SetCutoffAndResonance(0.45f, 0.2f);
        filter.ClearState();
        filter.SetInputChannelCount(1);
        filter.SetOutputChannelCount(1);
        filter.SetInput(buffer, 0);
        filter.SetOutput(buffer, 0);
    };

    std::vector<float> whole = input;
    Lp2Filter modulated;
    setUp(modulated, whole.data());
    modulated.cutoffModulation = grid.data();
    modulated.SetBlockLength(Frames);
    modulated.Process(0, true);

    std::vector<float> periods = input;
    Lp2Filter reference;
    setUp(reference, periods.data());
    for (int32_t k = 0; k < Frames / 32; ++k) {
        reference.UpdateCoefficients(reference.currentCutoff + grid[size_t(k)] + reference.cutoffOffset,
                                     reference.resonance);
        reference.Filter(0, k * 32, 32, true);
    }
    EXPECT_EQ(0, std::memcmp(whole.data(), periods.data(), sizeof(float) * Frames));
    EXPECT_EQ(0, std::memcmp(&modulated.sections[0], &reference.sections[0], sizeof(BiquadSection)));
}

// Updates that repeat the inputs of the last one, alternate between two,
// or follow a change of rate give the design a filter makes afresh from
// the same inputs at the same rate, to the bit.
TEST(FilterDesignAhead, RepeatedInputsTakeTheDesignAFreshFilterMakes)
{
    struct Step {
        float cutoff, resonance;
        float sampleRate; // > 0: set first
        float rate;       // > 0: set first (after the sample rate)
    };
    const float nan = std::nanf("");
    const Step steps[] = {
        {0.45f, 0.2f, 44100.0f, 0.0f}, {0.45f, 0.2f, 0.0f, 0.0f},  {0.45f, 0.2f, 0.0f, 0.0f},
        {0.46f, 0.2f, 0.0f, 0.0f},     {0.45f, 0.2f, 0.0f, 0.0f},  {0.45f, 0.3f, 0.0f, 0.0f},
        {0.45f, 0.3f, 48000.0f, 0.0f}, {0.45f, 0.3f, 0.0f, 0.0f},  {0.45f, 0.3f, 0.0f, 96000.0f},
        {0.45f, 0.3f, 0.0f, 0.0f},     {0.0f, 0.0f, 0.0f, 0.0f},   {-0.0f, 0.0f, 0.0f, 0.0f},
        {nan, 0.1f, 0.0f, 0.0f},       {nan, 0.1f, 0.0f, 0.0f},    {1.5f, -2.0f, 0.0f, 0.0f},
        {1.5f, -2.0f, 22050.0f, 0.0f},
    };
    Lp2Filter reused;
    float sampleRate = 0.0f, rate = 0.0f;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        if (step.sampleRate > 0.0f) {
            sampleRate = step.sampleRate;
            rate = 0.0f;
            reused.SetSampleRate(sampleRate);
        }
        if (step.rate > 0.0f) {
            rate = step.rate;
            reused.SetRate(rate);
        }
        reused.UpdateCoefficients(step.cutoff, step.resonance);
        Lp2Filter fresh;
        fresh.SetSampleRate(sampleRate);
        if (rate > 0.0f)
            fresh.SetRate(rate);
        fresh.UpdateCoefficients(step.cutoff, step.resonance);
        EXPECT_EQ(0, std::memcmp(&fresh.sections[0], &reused.sections[0], sizeof(BiquadSection))) << "step " << i;
        EXPECT_EQ(0, std::memcmp(&fresh.angle, &reused.angle, sizeof(float))) << "step " << i;
    }
}

} // namespace
