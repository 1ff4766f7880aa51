// A lane group of voices' two-pole low-passes, each with its own cutoff and
// its own mono signal: each filter's own Process one after another, as a
// voice renders alone, beside the group planned (FilterDsp::PlanBlock) and
// filtered side by side in the vector lanes (RunTwoPoleLanes), as the voice loop
// runs the filters of voices that wait for lanes. range(0) is the run
// between coefficient changes: 32 frames while each voice's cutoff is
// modulated and its coefficients designed again on the control grid, the
// whole block for a steady cutoff; 4 for modulated voices that started
// four frames apart, whose control grids lie apart, so that some lane's
// coefficients change every four frames, as in a song. Both sides design the same coefficients;
// the two forms are checked to give the same floats first. The counter
// "ns/voice-frame" sets the two against each other.
#include "bench/effects/FilterBenchSupport.h"
#include "effects/base/ModuleClassId.h"
#include "effects/filters/TwoPoleFilters.h"
#include "effects/filters/TwoPoleLanes.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t LaneVoices = TwoPoleLaneCount;
constexpr int32_t LaneBlock = 512;

struct LaneVoiceGroup {
    // run: range(0).
    explicit LaneVoiceGroup(int64_t run)
    {
        const bool modulated = run < LaneBlock;
        StartHeaps();
        for (int32_t v = 0; v < LaneVoices; ++v) {
            auto& filter = filters[size_t(v)];
            filter = std::make_unique<Lp2Filter>();
            filter->classId = EffectClassId(EffectFilter, 6);
            filter->SetSampleRate(Rate);
            filter->SetCutoffAndResonance(0.3f + 0.1f * float(v), 0.4f);
            filter->ClearState();
            filter->SetChannelCount(1);
            filter->SetBlockLength(LaneBlock);
            Fill(io[size_t(v)].in[0], v);
            filter->SetInput(io[size_t(v)].in[0].data, 0);
            filter->SetOutput(io[size_t(v)].out[0].data, 0);
            // A cutoff that moves on every grid point, each voice's its own.
            auto& values = cutoff[size_t(v)];
            for (size_t k = 0; k < values.size(); ++k)
                values[k] = 0.02f * float((k * 7 + size_t(v) * 3) % 11) - 0.1f;
            if (modulated)
                filter->SetModulationInput(0, values.data());
            if (run < 32 && v > 0) {
                // Voice v started 4·v frames ago.
                filter->SetBlockLength(4 * v);
                filter->Process(0, true);
                filter->SetBlockLength(LaneBlock);
            }
        }
    }

    std::array<std::unique_ptr<Lp2Filter>, LaneVoices> filters;
    // Each voice's channels a cache line further into a 4 KiB page than the
    // voice's before: the voices' loads and stores of one frame then fall
    // in different cache sets.
    std::array<Channels, LaneVoices> io;
    std::array<std::array<float, LaneBlock / 32 + 1>, LaneVoices> cutoff;
};

void ReportVoiceFrames(benchmark::State& state)
{
    state.counters["ns/voice-frame"] =
        benchmark::Counter(double(LaneBlock) * LaneVoices * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One block of every voice's filter, one filter after another.
void FilterOneAtATime(LaneVoiceGroup& voices)
{
    for (auto& filter : voices.filters)
        filter->Process(0, true);
}

// The same block, the filters planned, then run in the lanes.
void FilterSideBySide(LaneVoiceGroup& voices, std::array<FilterPlan, LaneVoices>& plans)
{
    TwoPoleLane lanes[LaneVoices];
    for (int32_t v = 0; v < LaneVoices; ++v) {
        voices.filters[size_t(v)]->PlanBlock(plans[size_t(v)]);
        lanes[v] = {voices.filters[size_t(v)].get(), &plans[size_t(v)]};
    }
    RunTwoPoleLanes(lanes, LaneVoices);
}

void BM_VoiceFiltersOneAtATime(benchmark::State& state)
{
    LaneVoiceGroup voices(state.range(0));
    for (auto _ : state) {
        FilterOneAtATime(voices);
        benchmark::ClobberMemory();
    }
    ReportVoiceFrames(state);
}

void BM_VoiceFiltersSideBySide(benchmark::State& state)
{
    LaneVoiceGroup voices(state.range(0)), reference(state.range(0));
    std::array<FilterPlan, LaneVoices> plans;
    // Two blocks each way must give the same floats.
    for (int32_t b = 0; b < 2; ++b) {
        FilterSideBySide(voices, plans);
        FilterOneAtATime(reference);
    }
    for (int32_t v = 0; v < LaneVoices; ++v)
        if (std::memcmp(voices.io[size_t(v)].out[0].data, reference.io[size_t(v)].out[0].data,
                        LaneBlock * sizeof(float)) != 0) {
            state.SkipWithError("the lanes differ from the voices one at a time");
            return;
        }
    for (auto _ : state) {
        FilterSideBySide(voices, plans);
        benchmark::ClobberMemory();
    }
    ReportVoiceFrames(state);
}

} // namespace

BENCHMARK(BM_VoiceFiltersOneAtATime)->Arg(4)->Arg(32)->Arg(LaneBlock);
BENCHMARK(BM_VoiceFiltersSideBySide)->Arg(4)->Arg(32)->Arg(LaneBlock);
