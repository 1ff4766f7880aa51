// The filters' block driver on the 32-sample control grid, their settings
// copies, tail test and state clear, and the kernels' fixed arithmetic.
#include "dsp/src/SimdFlag.h"
#include "tests/effects/FilterKinds.h"
#include "tests/effects/ModuleRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

// A filter that records what the driver asks of it.
class DriverProbe final : public ModuleClass<DriverProbe, FilterDsp> {
public:
    struct Update {
        float cutoff, resonance;
    };
    struct Stretch {
        int32_t offset, count;
        // The number of updates made before it.
        size_t updates;
    };
    void UpdateCoefficients(float cutoff, float r) override { updates.push_back({cutoff, r}); }
    void Filter(int32_t, int32_t offset, int32_t count, bool) override
    {
        stretches.push_back({offset, count, updates.size()});
    }
    void Run(int32_t frames)
    {
        SetBlockLength(frames);
        Process(0, true);
    }
    void Forget()
    {
        updates.clear();
        stretches.clear();
    }

    std::vector<Update> updates;
    std::vector<Stretch> stretches;
};

std::unique_ptr<DriverProbe> MakeProbe()
{
    auto probe = std::make_unique<DriverProbe>();
    probe->SetSampleRate(44100.0f);
    probe->SetCutoffAndResonance(0.5f, 0.25f);
    probe->ClearState();
    probe->cutoffOffset = 0.125f;
    probe->resonanceOffset = 0.0625f;
    probe->Forget();
    return probe;
}

TEST(FilterDriver, ModulatedBlocksSplitOnTheGrid)
{
    // 64 frames from counter 16 with a cutoff array: 16, 32 and 16 frames,
    // updates before the second and the third with values 0 and 1, the
    // cutoff offset added but not the resonance offset.
    auto probe = MakeProbe();
    const float values[2] = {0.01f, 0.02f};
    probe->cutoffModulation = values;
    probe->controlCounter = 16;
    probe->Run(64);
    ASSERT_EQ(probe->stretches.size(), 3u);
    EXPECT_EQ(probe->stretches[0].offset, 0);
    EXPECT_EQ(probe->stretches[0].count, 16);
    EXPECT_EQ(probe->stretches[0].updates, 0u);
    EXPECT_EQ(probe->stretches[1].offset, 16);
    EXPECT_EQ(probe->stretches[1].count, 32);
    EXPECT_EQ(probe->stretches[1].updates, 1u);
    EXPECT_EQ(probe->stretches[2].offset, 48);
    EXPECT_EQ(probe->stretches[2].count, 16);
    ASSERT_EQ(probe->updates.size(), 2u);
    EXPECT_EQ(probe->updates[0].cutoff, 0.5f + 0.01f + 0.125f);
    EXPECT_EQ(probe->updates[1].cutoff, 0.5f + 0.02f + 0.125f);
    EXPECT_EQ(probe->updates[0].resonance, 0.25f);
    EXPECT_EQ(probe->controlCounter, 80);
    EXPECT_FALSE(probe->gliding);

    // Only a resonance array: the resonance offset, not the cutoff offset.
    probe = MakeProbe();
    probe->resonanceModulation = values;
    probe->Run(64);
    ASSERT_EQ(probe->updates.size(), 2u);
    EXPECT_EQ(probe->updates[1].cutoff, 0.5f);
    EXPECT_EQ(probe->updates[1].resonance, 0.25f + 0.02f + 0.0625f);
    ASSERT_EQ(probe->stretches.size(), 2u);

    // Both arrays: both offsets and both values.
    probe = MakeProbe();
    probe->cutoffModulation = values;
    probe->resonanceModulation = values;
    probe->Run(40);
    ASSERT_EQ(probe->updates.size(), 2u);
    EXPECT_EQ(probe->updates[1].cutoff, 0.5f + (0.125f + 0.02f));
    EXPECT_EQ(probe->updates[1].resonance, (0.0625f + 0.02f) + 0.25f);
}

TEST(FilterDriver, ChangedSettingsUpdateOnceAtTheStart)
{
    // No array: one update with both offsets, one Filter call, the flag
    // consumed; the next block touches nothing.
    auto probe = MakeProbe();
    probe->controlCounter = 7;
    probe->changed = true;
    probe->Run(100);
    ASSERT_EQ(probe->updates.size(), 1u);
    EXPECT_EQ(probe->updates[0].cutoff, 0.5f + 0.125f);
    EXPECT_EQ(probe->updates[0].resonance, 0.0625f + 0.25f);
    ASSERT_EQ(probe->stretches.size(), 1u);
    EXPECT_EQ(probe->stretches[0].count, 100);
    EXPECT_EQ(probe->stretches[0].updates, 1u);
    EXPECT_FALSE(probe->changed);
    probe->Forget();
    probe->resonance = 0.9f;
    probe->Run(100);
    EXPECT_TRUE(probe->updates.empty()) << "a resonance change alone needs the changed flag";
    EXPECT_EQ(probe->stretches.size(), 1u);

    // With an array and off the grid: the changed update reads the next grid
    // point's value without taking it; the grid point then takes it.
    probe = MakeProbe();
    const float values[2] = {0.01f, 0.02f};
    probe->cutoffModulation = values;
    probe->controlCounter = 20;
    probe->changed = true;
    probe->Run(44);
    ASSERT_EQ(probe->updates.size(), 2u);
    EXPECT_EQ(probe->updates[0].cutoff, 0.5f + (0.125f + 0.01f));
    EXPECT_EQ(probe->updates[0].resonance, 0.0625f + 0.25f);
    EXPECT_EQ(probe->updates[1].cutoff, 0.5f + 0.01f + 0.125f) << "the grid point's own update, as without the flag";
    EXPECT_EQ(probe->updates[1].resonance, 0.25f);
    ASSERT_EQ(probe->stretches.size(), 2u);
    EXPECT_EQ(probe->stretches[0].count, 12);
    EXPECT_EQ(probe->stretches[0].updates, 1u);
}

TEST(FilterDriver, GlidesOnTheGrid)
{
    auto probe = MakeProbe();
    probe->targetCutoff = 0.8f;
    probe->currentCutoff = 0.2f;
    probe->Run(100);
    EXPECT_TRUE(probe->gliding);
    // Stretches of 32, 32, 32 and 4: the first on the coefficients made
    // before, a step of 0.015 of the distance after each completed period,
    // none after the period the block leaves open; no offsets.
    ASSERT_EQ(probe->stretches.size(), 4u);
    EXPECT_EQ(probe->stretches[0].updates, 0u);
    EXPECT_EQ(probe->stretches[3].count, 4);
    ASSERT_EQ(probe->updates.size(), 3u);
    float c = 0.2f;
    for (const auto& u : probe->updates) {
        c += (0.8f - c) * 0.015f;
        EXPECT_EQ(u.cutoff, c);
        EXPECT_EQ(u.resonance, 0.25f);
    }
    // The block that completes the period takes its step.
    probe->Forget();
    probe->Run(28);
    ASSERT_EQ(probe->updates.size(), 1u);
    EXPECT_EQ(probe->updates[0].cutoff, c + (0.8f - c) * 0.015f);

    // Within 1e-5 of the target: one call, no update, not gliding.
    probe->currentCutoff = 0.8f - 0.000009f;
    probe->Forget();
    probe->Run(100);
    EXPECT_FALSE(probe->gliding);
    EXPECT_TRUE(probe->updates.empty());
    EXPECT_EQ(probe->stretches.size(), 1u);

    // A glide that arrives inside a block runs the rest in one call.
    probe->glideCoefficient = 1.0f;
    probe->currentCutoff = 0.3f;
    probe->controlCounter = 0;
    probe->Forget();
    probe->Run(128);
    EXPECT_EQ(probe->updates.size(), 1u);
    ASSERT_EQ(probe->stretches.size(), 2u);
    EXPECT_EQ(probe->stretches[1].count, 96);
}

// Runs a signal through a fresh filter in blocks: a glide from another
// target, and with the variants static offsets and the changed flag at the
// start, and modulation arrays (one value per grid point) of the cutoff (1),
// the resonance (2), both (3) or none (4).
std::vector<float> RunSplit(int32_t type, const Signal& in, const std::vector<int32_t>& blocks, int32_t variant)
{
    auto filter = MakeFilter(type);
    ModuleRig rig(2);
    rig.SetUp(*filter, EffectClassId(EffectFilter, type), 48000.0f);
    filter->SetCutoffAndResonance(0.2f, 0.7f);
    filter->ClearState();
    auto settings = MakeFilter(type);
    settings->SetSampleRate(48000.0f);
    settings->SetCutoffAndResonance(0.85f, 0.4f);
    filter->CopySettings(*settings);
    std::vector<float> grid(4096 / 32 + 1);
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = 0.3f * std::sin(0.37f * float(i));
    if (variant > 0) {
        filter->cutoffOffset = -0.1f;
        filter->resonanceOffset = 0.2f;
        filter->changed = true;
    }
    Signal out = MakeSignal(2, 4096);
    int32_t from = 0;
    for (int32_t frames : blocks) {
        filter->cutoffModulation = (variant & 1) != 0 ? grid.data() + (from + 31) / 32 : nullptr;
        filter->resonanceModulation = (variant & 2) != 0 ? grid.data() + (from + 31) / 32 : nullptr;
        rig.Run(*filter, in, out, from, frames);
        from += frames;
    }
    out[0].insert(out[0].end(), out[1].begin(), out[1].end());
    return out[0];
}

TEST(FilterDriver, AnySplitEqualsOneBlock)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Signal in = MakeSignal(2, 4096);
    for (auto& channel : in)
        for (float& x : channel)
            x = value(random);
    std::vector<int32_t> whole(4, 1024);
    std::vector<std::vector<int32_t>> splits;
    for (int32_t k = 0; k < 3; ++k) {
        std::uniform_int_distribution<int32_t> size(1, k == 0 ? 40 : 1024);
        std::vector<int32_t> blocks;
        for (int32_t left = 4096; left > 0;) {
            blocks.push_back(std::min(left, size(random)));
            left -= blocks.back();
        }
        splits.push_back(blocks);
    }
    for (int32_t type : FilterTypes())
        for (int32_t variant = 0; variant < 5; ++variant) {
            std::vector<float> reference = RunSplit(type, in, whole, variant);
            for (const auto& blocks : splits) {
                std::vector<float> split = RunSplit(type, in, blocks, variant);
                ASSERT_EQ(0, std::memcmp(reference.data(), split.data(), reference.size() * sizeof(float)))
                    << "type " << type << " variant " << variant << " in " << blocks.size() << " blocks";
            }
        }
}

TEST(FilterSettings, CopiesTakeCoefficientsOnlyWhenTheTargetsAgree)
{
    for (int32_t type : FilterTypes()) {
        auto running = MakeFilter(type);
        running->SetSampleRate(44100.0f);
        running->SetCutoffAndResonance(0.5f, 0.2f);
        running->ClearState();
        auto settings = MakeFilter(type);
        settings->SetSampleRate(44100.0f);
        settings->bypass = true;
        settings->outLevel = 0.5f;

        // The same target (within 1e-5), a new resonance: the coefficients
        // and filter gain come along; the one-pole layers keep their
        // resonance value.
        settings->SetCutoffAndResonance(0.5f + 0.000009f, 0.9f);
        running->CopySettings(*settings);
        EXPECT_EQ(StoredCoefficients(*running), StoredCoefficients(*settings)) << type;
        EXPECT_EQ(running->filterGain, settings->filterGain) << type;
        EXPECT_EQ(running->targetCutoff, settings->targetCutoff) << type;
        bool firstOrder = type <= 4;
        EXPECT_EQ(running->resonance, firstOrder ? 0.2f : 0.9f) << type;
        EXPECT_TRUE(running->bypass);
        EXPECT_EQ(running->outLevel, 0.5f);

        // A far target: only the target; Process then glides to it.
        std::vector<float> before = StoredCoefficients(*running);
        settings->SetCutoffAndResonance(0.9f, 0.9f);
        running->CopySettings(*settings);
        EXPECT_EQ(StoredCoefficients(*running), before) << type;
        EXPECT_EQ(running->targetCutoff, 0.9f);
        EXPECT_EQ(running->currentCutoff, 0.5f);

        // A changed or modulated filter keeps its own coefficients.
        running->SetCutoffAndResonance(0.9f, 0.1f);
        before = StoredCoefficients(*running);
        running->changed = true;
        running->CopySettings(*settings);
        EXPECT_EQ(StoredCoefficients(*running), before) << type;
        running->changed = false;
        const float value = 0.0f;
        running->cutoffModulation = &value;
        running->CopySettings(*settings);
        EXPECT_EQ(StoredCoefficients(*running), before) << type;
    }
}

TEST(FilterSettings, TailTestStateClearAndRate)
{
    for (int32_t type : FilterTypes()) {
        auto filter = MakeFilter(type);
        filter->SetSampleRate(44100.0f);
        filter->SetCutoffAndResonance(0.6f, 0.5f);
        filter->SetChannelCount(2);
        EXPECT_FALSE(filter->IsActive());
        filter->SetKeepActive(true);
        EXPECT_TRUE(filter->IsActive());
        filter->SetKeepActive(false);
        // A state value above 2^-20 in channel 1 keeps it active; in
        // channel 2 (beyond the channel count) it does not count.
        std::vector<float> in(64, 0.0f), out(64);
        in[0] = 1.0f;
        filter->SetInput(in.data(), 1);
        filter->SetOutput(out.data(), 1);
        filter->SetInput(in.data(), 0);
        filter->SetOutput(out.data(), 0);
        filter->SetBlockLength(1);
        filter->Process(0, true);
        EXPECT_TRUE(filter->IsActive()) << type;
        std::vector<float> coefficients = StoredCoefficients(*filter);
        filter->targetCutoff = 0.7f;
        filter->controlCounter = 9;
        filter->ClearState();
        EXPECT_FALSE(filter->IsActive()) << type;
        EXPECT_EQ(filter->controlCounter, 0);
        EXPECT_EQ(filter->currentCutoff, 0.7f);
        EXPECT_EQ(StoredCoefficients(*filter), coefficients) << "the coefficients survive";
        for (float v : StateValues(*filter))
            ASSERT_EQ(v, 0.0f);

        filter->SetChannelCount(2);
        filter->SetInput(in.data(), 2);
        filter->SetOutput(out.data(), 2);
        filter->SetChannelCount(3);
        filter->Process(0, true);
        filter->SetChannelCount(1);
        filter->ClearState();
        EXPECT_FALSE(filter->IsActive());
        filter->SetChannelCount(3);
        filter->Process(0, true);
        filter->SetChannelCount(2);
        EXPECT_TRUE(filter->IsActive()) << "channels 0 and 1 ring";

        filter->SetSampleRate(96000.0f);
        EXPECT_FALSE(filter->IsActive()) << "a rate change clears the state";
        EXPECT_EQ(StoredCoefficients(*filter), coefficients);
        EXPECT_FLOAT_EQ(filter->rateFactor, 44100.0f / 96000.0f / 1.002f);
    }
}

// Writes one state value of one channel: value `index` of the channel's
// history (negative: counted from its end).
void SetStateValue(FilterDsp& filter, int32_t channel, int32_t index, float v)
{
    auto set = [&](auto* layer) {
        if (layer == nullptr)
            return false;
        constexpr int32_t values = int32_t(sizeof(layer->state[0]) / sizeof(float));
        auto* history = reinterpret_cast<float*>(&layer->state[channel]);
        history[index < 0 ? values + index : index] = v;
        return true;
    };
    set(dynamic_cast<OnePoleFilterDsp*>(&filter)) || set(dynamic_cast<TwoSectionFilterDsp*>(&filter)) ||
        set(dynamic_cast<TwoPoleFilterDsp*>(&filter)) || set(dynamic_cast<FourPoleFilterDsp*>(&filter)) ||
        set(dynamic_cast<SixPoleFilterDsp*>(&filter));
}

// The tail test: a state value beyond 2^-20 in magnitude, in a channel below
// the channel count, keeps a filter active; channels beyond the count are not
// looked at.
TEST(FilterSettings, TailTestLooksAtTheCountedChannelsOnly)
{
    struct Case {
        int32_t channels, channel, index;
        float value;
        bool active;
    };
    const Case cases[] = {
        {2, 1, 0, 0x1p-20f, false},
        {2, 1, 0, std::nextafter(0x1p-20f, 1.0f), true},
        {2, 1, -1, -1.5e-6f, true},
        {2, 0, -1, -0x1p-20f, false},
        {2, 2, 0, 1.0f, false},
        {3, 2, 0, 1.0f, true},
        {1, 1, -1, 1.0f, false},
        {16, 15, -1, 1.0f, true},
    };
    for (int32_t type : FilterTypes())
        for (const Case& c : cases) {
            auto filter = MakeFilter(type);
            filter->SetSampleRate(44100.0f);
            filter->SetCutoffAndResonance(0.6f, 0.5f);
            filter->SetChannelCount(c.channels);
            SetStateValue(*filter, c.channel, c.index, c.value);
            EXPECT_EQ(c.active, filter->IsActive()) << "type " << type << ": " << c.value << " at value " << c.index
                                                    << " of channel " << c.channel << " of " << c.channels;
        }
}

TEST(FilterKernels, FixedArithmeticAndBufferModes)
{
    // The clip blend: 2 → 1.6 at 0.6, −3 → −2.4 at 0.7, ±1 unchanged.
    EXPECT_FLOAT_EQ(ClipBlend(2.0f, FourPoleDrive), 1.6f);
    EXPECT_FLOAT_EQ(ClipBlend(-3.0f, SixPoleDrive), -2.4f);
    EXPECT_EQ(ClipBlend(0.999f, FourPoleDrive), 0.999f);
    EXPECT_EQ(ClipBlend(-1.0f, FourPoleDrive), -1.0f);

    // The six-pole kernel with the limiter engaged against the documented
    // sums, each in float and in its order.
    Lp6Filter filter;
    filter.SetSampleRate(44100.0f);
    filter.SetCutoffAndResonance(0.3f, 1.0f);
    filter.ClearState();
    filter.SetChannelCount(1);
    std::vector<float> x(600), y(600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 3.0f * std::sin(0.048f * float(i));
    filter.SetInput(x.data(), 0);
    filter.SetOutput(y.data(), 0);
    filter.SetBlockLength(600);
    filter.Process(0, true);
    float h[3][4] = {};
    bool clipped = false;
    for (size_t i = 0; i < x.size(); ++i) {
        float v = x[i];
        for (int s = 0; s < 3; ++s) {
            const BiquadSection& k = filter.sections[s];
            float sum = 1e-28f + k.b1 * h[s][0];
            sum = sum + k.b2 * h[s][1];
            sum = sum + k.a1 * h[s][2];
            sum = sum + k.a2 * h[s][3];
            sum = sum + k.b0 * v;
            if (s == 1 && std::fabs(sum) > 1.0f) {
                float c = sum > 0.0f ? 1.0f : -1.0f;
                sum = c + 0.7f * (sum - c);
                clipped = true;
            }
            h[s][1] = h[s][0];
            h[s][0] = v;
            h[s][3] = h[s][2];
            h[s][2] = sum;
            v = sum;
        }
        ASSERT_EQ(y[i], v * filter.filterGain) << i;
    }
    EXPECT_TRUE(clipped);

    // A pass-through section reproduces its input plus at most the guard;
    // without replace the output is added; in place works.
    Lp2Filter pass;
    pass.SetChannelCount(1);
    pass.sections[0] = BiquadSection{0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<float> io = {0.5f, -0.25f, 0.0f, 1.0f};
    std::vector<float> sum = {1.0f, 1.0f, 1.0f, 1.0f};
    pass.SetInput(io.data(), 0);
    pass.SetOutput(sum.data(), 0);
    pass.Filter(0, 0, 4, false);
    EXPECT_EQ(sum, (std::vector<float>{1.5f, 0.75f, 1.0f, 2.0f}));
    pass.SetOutput(io.data(), 0);
    pass.Filter(0, 1, 3, true);
    EXPECT_EQ(io, (std::vector<float>{0.5f, -0.25f, 1e-28f, 1.0f}));
    pass.Filter(0, 0, 0, true);
    pass.Filter(0, 0, -5, true);
}

// A sine at three times full scale through a filter at full resonance,
// in one block: the signal the clipping tests drive each kernel with.
struct LoudRun {
    std::unique_ptr<FilterDsp> filter;
    std::vector<float> x, y;
};

LoudRun RunLoudSine(int32_t type, float cutoff)
{
    LoudRun run{MakeFilter(type), std::vector<float>(600), std::vector<float>(600)};
    FilterDsp& filter = *run.filter;
    filter.SetSampleRate(44100.0f);
    filter.SetCutoffAndResonance(cutoff, 1.0f);
    filter.ClearState();
    filter.SetChannelCount(1);
    for (size_t i = 0; i < run.x.size(); ++i)
        run.x[i] = 3.0f * std::sin(0.048f * float(i));
    filter.SetInput(run.x.data(), 0);
    filter.SetOutput(run.y.data(), 0);
    filter.SetBlockLength(600);
    filter.Process(0, true);
    return run;
}

// Where each four-pole type squashes a loud signal: the low- and band-pass
// after section A (its output history takes the squashed value), the
// high-pass on its input, the band-reject and vowel filters nowhere. Each
// type against the sections run by hand in float, in the kernels' order,
// on a sine at three times full scale at full resonance.
enum class LimiterAt { Input, BetweenSections, Nowhere };

float LimitedByHand(float v)
{
    if (std::fabs(v) <= 1.0f)
        return v;
    const float c = v > 0.0f ? 1.0f : -1.0f;
    return c + 0.6f * (v - c);
}

// One section step on the history x1, x2, y1, y2, the history moved on.
float SectionByHand(const BiquadSection& k, float* h, float x, bool limited)
{
    float sum = 1e-28f + k.b1 * h[0];
    sum = sum + k.b2 * h[1];
    sum = sum + k.a1 * h[2];
    sum = sum + k.a2 * h[3];
    sum = sum + k.b0 * x;
    if (limited)
        sum = LimitedByHand(sum);
    h[1] = h[0];
    h[0] = x;
    h[3] = h[2];
    h[2] = sum;
    return sum;
}

TEST(FilterKernels, FourPoleLimitersSitWhereTheirTypeSays)
{
    const std::pair<int32_t, LimiterAt> table[] = {
        {8, LimiterAt::BetweenSections}, {9, LimiterAt::Input},    {10, LimiterAt::BetweenSections},
        {11, LimiterAt::Nowhere},        {14, LimiterAt::Nowhere}, {15, LimiterAt::Nowhere}};
    for (const auto& [type, at] : table) {
        const LoudRun run = RunLoudSine(type, type == 9 ? 0.6f : 0.3f);
        const FilterDsp* filter = run.filter.get();
        const std::vector<float>& x = run.x;
        const std::vector<float>& y = run.y;
        const auto& sections = dynamic_cast<const FourPoleFilterDsp&>(*filter).sections;
        float a[4] = {}, b[4] = {};
        bool squashed = false;
        for (size_t i = 0; i < x.size(); ++i) {
            float expected;
            if (at == LimiterAt::Nowhere) {
                expected = SectionByHand(sections[0], a, x[i], false) + SectionByHand(sections[1], b, x[i], false);
            } else {
                const float in = at == LimiterAt::Input ? LimitedByHand(x[i]) : x[i];
                const float u = SectionByHand(sections[0], a, in, at == LimiterAt::BetweenSections);
                squashed = squashed || (at == LimiterAt::Input ? std::fabs(x[i]) > 1.0f : std::fabs(u) >= 1.0f);
                expected = SectionByHand(sections[1], b, u, false) * filter->filterGain;
            }
            ASSERT_EQ(y[i], expected) << "type " << type << " at " << i;
        }
        EXPECT_EQ(squashed, at != LimiterAt::Nowhere) << type;
    }
}

// Adding in place (the output buffer is the input buffer) gives input +
// filtered value for every sample: each input sample is read before its
// output is written, in the plain form and four channels at a time alike.
TEST(FilterKernels, AddingInPlaceGivesInputPlusFiltered)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-1.5f, 1.5f);
    const bool saved = SseAvailable;
    for (int32_t type : FilterTypes())
        for (int32_t channels : {1, 3})
            for (bool simd : {false, true}) {
                SseAvailable = simd;
                Signal in = MakeSignal(channels, 96);
                for (auto& channel : in)
                    for (float& x : channel)
                        x = value(random);
                Signal added = in, filtered = MakeSignal(channels, 96);
                std::unique_ptr<FilterDsp> filters[2] = {MakeFilter(type), MakeFilter(type)};
                for (auto& f : filters) {
                    f->SetSampleRate(44100.0f);
                    f->SetCutoffAndResonance(0.4f, 0.6f);
                    f->ClearState();
                    f->SetChannelCount(channels);
                    f->SetBlockLength(96);
                }
                for (int32_t c = 0; c < channels; ++c) {
                    filters[0]->SetInput(added[size_t(c)].data(), c);
                    filters[0]->SetOutput(added[size_t(c)].data(), c);
                    filters[1]->SetInput(in[size_t(c)].data(), c);
                    filters[1]->SetOutput(filtered[size_t(c)].data(), c);
                }
                filters[0]->Process(0, false);
                filters[1]->Process(0, true);
                for (int32_t c = 0; c < channels; ++c)
                    for (size_t i = 0; i < 96; ++i)
                        ASSERT_EQ(in[size_t(c)][i] + filtered[size_t(c)][i], added[size_t(c)][i])
                            << "type " << type << ", " << channels << " channels, simd " << simd << ", channel "
                            << c << " frame " << i;
            }
    SseAvailable = saved;
}


// Where each clipping kernel blends: the four-pole low- and band-pass after
// their first section, the four-pole high-pass on its input (both with
// 0.6), the six-pole low-pass after its second section (0.7); against the
// documented sums, each in float and in its order, driven well beyond ±1.
TEST(FilterKernels, ClipBlendsSitWhereEachTypeHasThem)
{
    struct Case {
        int32_t type;
        // The section after which the blend applies; -1 for the input.
        int32_t after;
        float k;
    };
    for (const Case& c : {Case{8, 0, 0.6f}, Case{9, -1, 0.6f}, Case{10, 0, 0.6f}, Case{12, 1, 0.7f}}) {
        const LoudRun run = RunLoudSine(c.type, 0.3f);
        const FilterDsp* filter = run.filter.get();
        const std::vector<float>& x = run.x;
        const std::vector<float>& y = run.y;
        const std::vector<float> k = StoredCoefficients(*filter);
        const size_t sections = k.size() / 5;
        auto blend = [&](float u, bool& clipped) {
            if (std::fabs(u) <= 1.0f)
                return u;
            clipped = true;
            const float h = u > 0.0f ? 1.0f : -1.0f;
            return h + c.k * (u - h);
        };
        float h[3][4] = {};
        bool clipped = false;
        for (size_t i = 0; i < x.size(); ++i) {
            float v = c.after < 0 ? blend(x[i], clipped) : x[i];
            for (size_t s = 0; s < sections; ++s) {
                // Stored per section as b0, b1, b2, a1, a2.
                const float* q = &k[5 * s];
                float sum = 1e-28f + q[1] * h[s][0];
                sum = sum + q[2] * h[s][1];
                sum = sum + q[3] * h[s][2];
                sum = sum + q[4] * h[s][3];
                sum = sum + q[0] * v;
                if (int32_t(s) == c.after)
                    sum = blend(sum, clipped);
                h[s][1] = h[s][0];
                h[s][0] = v;
                h[s][3] = h[s][2];
                h[s][2] = sum;
                v = sum;
            }
            ASSERT_EQ(y[i], v * filter->filterGain) << "type " << c.type << ", frame " << i;
        }
        EXPECT_TRUE(clipped) << "type " << c.type;
    }
}

// The four-pole low-pass's plain kernel, its two sections without the clip
// blend between them, is linear where the usual kernel clips: it runs while
// the flag is set, the class's own coefficient update clears the flag, and a
// settings copy never carries it.
TEST(FilterKernels, FourPolePlainKernelRunsUntilTheNextUpdate)
{
    auto response = [](bool plain, float level) {
        Lp4Filter filter;
        filter.SetSampleRate(44100.0f);
        filter.SetCutoffAndResonance(0.3f, 1.0f);
        filter.ClearState();
        filter.plainKernel = plain;
        filter.SetChannelCount(1);
        std::vector<float> x(600);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = level * std::sin(0.048f * float(i));
        filter.SetInput(x.data(), 0);
        filter.SetOutput(x.data(), 0);
        filter.SetBlockLength(600);
        filter.Process(0, true);
        return x;
    };
    for (bool plain : {true, false}) {
        const std::vector<float> once = response(plain, 1.5f), twice = response(plain, 3.0f);
        double worst = 0.0;
        for (size_t i = 0; i < once.size(); ++i)
            worst = std::max(worst, std::fabs(double(twice[i]) - 2.0 * double(once[i])));
        if (plain)
            EXPECT_LT(worst, 1e-4);
        else
            EXPECT_GT(worst, 0.1) << "the usual kernel clips between its sections";
    }

    Lp4Filter filter;
    filter.SetSampleRate(44100.0f);
    filter.plainKernel = true;
    filter.SetCutoffAndResonance(0.3f, 1.0f);
    EXPECT_FALSE(filter.plainKernel) << "an update clears the flag";
    Lp4Filter plain;
    plain.SetSampleRate(44100.0f);
    plain.plainKernel = true;
    filter.CopySettings(plain);
    EXPECT_FALSE(filter.plainKernel);
    Lp4Filter usual;
    usual.SetSampleRate(44100.0f);
    plain.CopySettings(usual);
    EXPECT_TRUE(plain.plainKernel);
}

}
