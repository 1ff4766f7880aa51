// Up to eight mono two-pole filters planned and filtered side by side in the
// vector lanes against each filter's own Process: the same output and state
// to the bit (a NaN for a NaN), whatever the lanes' kinds, settings,
// modulation, glides, control-grid positions and block lengths, with
// denormal and non-finite inputs, with and without flushing denormals.
#include "dsp/src/SimdFlag.h"
#include "effects/filters/TwoPoleFilters.h"
#include "effects/filters/TwoPoleLanes.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

enum class LaneInput { Noise, Denormals, NotFinite };
enum class LaneModulation { None, Cutoff, Resonance, Both };

struct LaneFilterCase {
    int32_t type; // 6 low-pass, 7 high-pass
    float cutoff;
    float resonance;
    // A new target after the state clear starts a glide; < 0: none.
    float glideTo;
    // Frames of an earlier block: the control grid and the state move.
    int32_t lead;
    // The block's frames (a voice that starts inside the block has fewer).
    int32_t frames;
    LaneModulation modulation;
    LaneInput input;
};

struct LaneGroupCase {
    std::string name;
    std::vector<LaneFilterCase> lanes;
};

std::unique_ptr<TwoPoleFilterDsp> MakeLaneFilter(const LaneFilterCase& c)
{
    std::unique_ptr<TwoPoleFilterDsp> filter;
    if (c.type == 6)
        filter = std::make_unique<Lp2Filter>();
    else
        filter = std::make_unique<Hp2Filter>();
    filter->SetSampleRate(48000.0f);
    filter->SetCutoffAndResonance(c.cutoff, c.resonance);
    filter->ClearState();
    if (c.glideTo >= 0.0f)
        filter->SetCutoffAndResonance(c.glideTo, c.resonance);
    filter->SetChannelCount(1);
    return filter;
}

std::vector<float> LaneSignal(LaneInput input, int32_t frames, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        x[size_t(i)] = value(random);
        if (input == LaneInput::Denormals)
            x[size_t(i)] *= (i / 64) % 2 == 0 ? 1e-39f : 0.0f;
    }
    if (input == LaneInput::NotFinite && frames > 40) {
        x[size_t(frames / 3)] = std::numeric_limits<float>::infinity();
        x[size_t(frames / 2)] = std::numeric_limits<float>::quiet_NaN();
    }
    return x;
}

// One value per control-grid point of a block, moving.
std::vector<float> LaneModulationValues(int32_t frames, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.3f, 0.3f);
    std::vector<float> v(size_t(frames / 32 + 2));
    for (float& x : v)
        x = value(random);
    return v;
}

// A lane's filter with its signals: two copies, one for each way of running.
struct LaneRig {
    LaneRig(const LaneFilterCase& c, uint32_t seed)
        : laneCase(c), filter(MakeLaneFilter(c)), signal(LaneSignal(c.input, c.frames, seed)),
          cutoffValues(LaneModulationValues(c.frames, seed + 1)),
          resonanceValues(LaneModulationValues(c.frames, seed + 2))
    {
        std::vector<float> lead = LaneSignal(LaneInput::Noise, c.lead, seed + 3);
        if (c.lead > 0)
            RunBlock(lead, false);
    }

    // Attaches the block's modulation and buffers; the signal in place.
    void Attach(std::vector<float>& buffer)
    {
        const bool cutoff = laneCase.modulation == LaneModulation::Cutoff || laneCase.modulation == LaneModulation::Both;
        const bool q = laneCase.modulation == LaneModulation::Resonance || laneCase.modulation == LaneModulation::Both;
        filter->SetModulationInput(0, cutoff ? cutoffValues.data() : nullptr);
        filter->SetModulationInput(1, q ? resonanceValues.data() : nullptr);
        filter->SetInput(buffer.data(), 0);
        filter->SetOutput(buffer.data(), 0);
        filter->SetBlockLength(int32_t(buffer.size()));
    }
    void RunBlock(std::vector<float>& buffer, bool modulated)
    {
        if (modulated)
            Attach(buffer);
        else {
            filter->SetInput(buffer.data(), 0);
            filter->SetOutput(buffer.data(), 0);
            filter->SetBlockLength(int32_t(buffer.size()));
        }
        filter->Process(0, true);
    }

    LaneFilterCase laneCase;
    std::unique_ptr<TwoPoleFilterDsp> filter;
    std::vector<float> signal;
    std::vector<float> cutoffValues, resonanceValues;
};

// The same floats: the same bits, or NaN on both sides (which NaN an
// operation with two NaN operands gives depends on their order, which the
// compiler may swap in either form).
bool SameFloats(const float* a, const float* b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i])))
            return false;
    return true;
}

// Two blocks of every lane, each filter alone and all in lanes; the outputs
// and the states after each block compared.
void ExpectLanesMatch(const LaneGroupCase& group, bool simd)
{
    std::vector<std::unique_ptr<LaneRig>> alone, lanes;
    for (size_t l = 0; l < group.lanes.size(); ++l) {
        alone.push_back(std::make_unique<LaneRig>(group.lanes[l], uint32_t(17 + 7 * l)));
        lanes.push_back(std::make_unique<LaneRig>(group.lanes[l], uint32_t(17 + 7 * l)));
    }
    const bool saved = SseAvailable;
    SseAvailable = simd;
    for (int32_t block = 0; block < 2; ++block) {
        std::vector<std::vector<float>> expected, got;
        for (size_t l = 0; l < group.lanes.size(); ++l) {
            expected.push_back(alone[l]->signal);
            alone[l]->RunBlock(expected.back(), true);
        }
        std::vector<FilterPlan> plans(group.lanes.size());
        std::vector<TwoPoleLane> run;
        got.reserve(group.lanes.size());
        for (size_t l = 0; l < group.lanes.size(); ++l) {
            got.push_back(lanes[l]->signal);
            lanes[l]->Attach(got.back());
            ASSERT_TRUE(lanes[l]->filter->PlanBlock(plans[l]));
            run.push_back({lanes[l]->filter.get(), &plans[l]});
        }
        RunTwoPoleLanes(run.data(), int32_t(run.size()));
        for (size_t l = 0; l < group.lanes.size(); ++l) {
            SCOPED_TRACE(group.name + ", lane " + std::to_string(l) + ", block " + std::to_string(block) +
                         (simd ? ", vector lanes" : ", one at a time"));
            EXPECT_TRUE(SameFloats(expected[l].data(), got[l].data(), expected[l].size())) << "output";
            constexpr size_t StateFloats = sizeof(SectionHistory<1>) / sizeof(float);
            EXPECT_TRUE(SameFloats(&alone[l]->filter->state[0].x[0][0], &lanes[l]->filter->state[0].x[0][0],
                                   StateFloats))
                << "state";
            EXPECT_TRUE(SameFloats(&alone[l]->filter->sections[0].b1, &lanes[l]->filter->sections[0].b1, 5))
                << "coefficients";
            EXPECT_EQ(alone[l]->filter->controlCounter, lanes[l]->filter->controlCounter);
            EXPECT_EQ(alone[l]->filter->currentCutoff, lanes[l]->filter->currentCutoff);
            EXPECT_EQ(alone[l]->filter->effectiveCutoff, lanes[l]->filter->effectiveCutoff);
            EXPECT_EQ(alone[l]->filter->effectiveResonance, lanes[l]->filter->effectiveResonance);
        }
    }
    SseAvailable = saved;
}

const std::vector<LaneGroupCase>& LaneGroups()
{
    using M = LaneModulation;
    using I = LaneInput;
    static const std::vector<LaneGroupCase> groups = {
        {"one lane, cutoff modulated", {{6, 0.4f, 0.5f, -1.0f, 0, 512, M::Cutoff, I::Noise}}},
        {"two lanes, their own cutoffs",
         {{6, 0.3f, 0.2f, -1.0f, 0, 512, M::Cutoff, I::Noise}, {6, 0.6f, 0.9f, -1.0f, 0, 512, M::Cutoff, I::Noise}}},
        {"three lanes, low- and high-pass",
         {{6, 0.3f, 0.4f, -1.0f, 0, 256, M::Cutoff, I::Noise},
          {7, 0.5f, 0.7f, -1.0f, 0, 256, M::Both, I::Noise},
          {6, 0.7f, 0.0f, -1.0f, 0, 256, M::None, I::Noise}}},
        {"four lanes, steady, modulated and gliding",
         {{6, 0.35f, 0.3f, -1.0f, 0, 1024, M::None, I::Noise},
          {6, 0.45f, 0.6f, -1.0f, 0, 1024, M::Cutoff, I::Noise},
          {7, 0.2f, 0.1f, 0.8f, 0, 1024, M::None, I::Noise},
          {6, 0.55f, 0.8f, -1.0f, 0, 1024, M::Resonance, I::Noise}}},
        // Voices that started inside earlier blocks, and inside this one:
        // the grids and the lengths differ, lanes end one after another.
        {"four lanes off the grid, of four lengths",
         {{6, 0.4f, 0.5f, -1.0f, 5, 1024, M::Cutoff, I::Noise},
          {6, 0.5f, 0.5f, -1.0f, 47, 700, M::Cutoff, I::Noise},
          {7, 0.3f, 0.5f, 0.6f, 13, 33, M::None, I::Noise},
          {6, 0.6f, 0.2f, -1.0f, 0, 1, M::Both, I::Noise}}},
        {"a lane with an empty block",
         {{6, 0.4f, 0.5f, -1.0f, 3, 300, M::Cutoff, I::Noise}, {6, 0.5f, 0.5f, -1.0f, 9, 0, M::Cutoff, I::Noise},
          {6, 0.6f, 0.5f, -1.0f, 0, 299, M::Cutoff, I::Noise}}},
        {"denormal inputs beside noise",
         {{6, 0.05f, 0.0f, -1.0f, 0, 1024, M::None, I::Denormals},
          {6, 0.4f, 0.5f, -1.0f, 0, 1024, M::Cutoff, I::Noise},
          {7, 0.05f, 0.9f, -1.0f, 0, 1024, M::Cutoff, I::Denormals}}},
        // Past four lanes a second vector runs beside the first.
        {"five lanes, the fifth alone in the second vector",
         {{6, 0.3f, 0.4f, -1.0f, 7, 512, M::Cutoff, I::Noise},
          {6, 0.4f, 0.5f, -1.0f, 0, 512, M::Cutoff, I::Noise},
          {7, 0.5f, 0.6f, -1.0f, 20, 512, M::Both, I::Noise},
          {6, 0.6f, 0.7f, -1.0f, 31, 512, M::Resonance, I::Noise},
          {6, 0.7f, 0.8f, -1.0f, 3, 512, M::Cutoff, I::Noise}}},
        {"eight lanes off the grid, of eight lengths",
         {{6, 0.4f, 0.5f, -1.0f, 5, 1024, M::Cutoff, I::Noise},
          {6, 0.5f, 0.5f, -1.0f, 47, 700, M::Cutoff, I::Noise},
          {7, 0.3f, 0.5f, 0.6f, 13, 33, M::None, I::Noise},
          {6, 0.6f, 0.2f, -1.0f, 0, 1, M::Both, I::Noise},
          {6, 0.2f, 0.9f, -1.0f, 17, 1000, M::Resonance, I::Noise},
          {7, 0.45f, 0.3f, -1.0f, 29, 640, M::Cutoff, I::NotFinite},
          {6, 0.05f, 0.0f, 0.5f, 2, 96, M::None, I::Denormals},
          {6, 0.65f, 0.4f, -1.0f, 11, 0, M::Cutoff, I::Noise}}},
        // Every lane runs, so the second vector runs full: its last lane
        // is the shortest, and it lasts past half the block.
        {"eight lanes all running",
         {{6, 0.3f, 0.4f, -1.0f, 7, 1024, M::Cutoff, I::Noise},
          {7, 0.5f, 0.6f, -1.0f, 20, 1000, M::Both, I::Noise},
          {6, 0.6f, 0.7f, 0.2f, 31, 900, M::None, I::Noise},
          {6, 0.45f, 0.2f, -1.0f, 3, 1024, M::Resonance, I::Denormals},
          {7, 0.7f, 0.3f, -1.0f, 12, 800, M::Cutoff, I::Noise},
          {6, 0.25f, 0.9f, -1.0f, 0, 1024, M::Both, I::NotFinite},
          {6, 0.55f, 0.5f, -1.0f, 18, 513, M::Cutoff, I::Noise},
          {7, 0.35f, 0.1f, 0.9f, 26, 997, M::None, I::Noise}}},
        {"six lanes, steady and modulated",
         {{6, 0.35f, 0.3f, -1.0f, 0, 256, M::None, I::Noise},
          {6, 0.45f, 0.6f, -1.0f, 9, 256, M::Cutoff, I::Noise},
          {7, 0.2f, 0.1f, 0.8f, 0, 256, M::None, I::Noise},
          {6, 0.55f, 0.8f, -1.0f, 4, 255, M::Resonance, I::Noise},
          {6, 0.25f, 0.5f, -1.0f, 30, 200, M::Both, I::Noise},
          {7, 0.75f, 0.2f, -1.0f, 1, 129, M::Cutoff, I::Noise}}},
        {"non-finite inputs beside finite ones",
         {{6, 0.4f, 0.5f, -1.0f, 0, 512, M::Cutoff, I::NotFinite},
          {6, 0.5f, 0.5f, -1.0f, 0, 512, M::Cutoff, I::Noise},
          {7, 0.4f, 0.5f, -1.0f, 0, 400, M::None, I::NotFinite},
          {6, 0.3f, 0.5f, -1.0f, 0, 512, M::None, I::Noise}}},
    };
    return groups;
}

TEST(TwoPoleLanes, EveryLaneFiltersAsItsFilterAlone)
{
    const unsigned int csr = _mm_getcsr();
    for (const unsigned int flush : {0u, 0x8040u}) {
        _mm_setcsr((csr & ~0x8040u) | flush);
        for (const LaneGroupCase& group : LaneGroups())
            for (bool simd : {true, false})
                ExpectLanesMatch(group, simd);
    }
    _mm_setcsr(csr);
}

// A plan covers the block in stretches on the control grid and moves the
// filter on as Process would, without filtering anything.
TEST(TwoPoleLanes, APlanCoversTheBlockWithoutFilteringIt)
{
    Lp2Filter filter;
    filter.SetSampleRate(48000.0f);
    filter.SetCutoffAndResonance(0.5f, 0.5f);
    filter.ClearState();
    std::vector<float> cutoff = LaneModulationValues(200, 3);
    std::vector<float> buffer(200, 0.25f);
    filter.SetModulationInput(0, cutoff.data());
    filter.SetInput(buffer.data(), 0);
    filter.SetOutput(buffer.data(), 0);
    filter.SetChannelCount(1);
    filter.SetBlockLength(200);
    FilterPlan plan;
    ASSERT_TRUE(filter.PlanBlock(plan));
    // Seven stretches on the grid, frames 0 .. 199 without gaps, the buffer
    // not touched.
    ASSERT_EQ(7, plan.stretchCount);
    int32_t at = 0;
    for (int32_t s = 0; s < plan.stretchCount; ++s) {
        EXPECT_EQ(at, plan.stretches[s].offset);
        at += plan.stretches[s].count;
    }
    EXPECT_EQ(200, at);
    EXPECT_EQ(std::vector<float>(200, 0.25f), buffer);
    EXPECT_EQ(200, filter.controlCounter);
}

} // namespace
