// Four voices' two-pole low-passes, each with its own cutoff and its own
// mono signal: one filter after another as the voice loop runs them, beside
// the same four recursions side by side in the four lanes of the filter
// kernels' vector form, each lane with its voice's coefficients (the same
// operations per lane, so the same floats). range(0) is the run between
// coefficient changes: 32 frames while a modulated cutoff is recomputed on
// the control grid, the whole block otherwise; the lanes' states are
// gathered and scattered around every run. The counter "ns/voice-frame"
// sets the two against each other.
#include "bench/effects/FilterBenchSupport.h"
#include "effects/base/ModuleClassId.h"
#include "effects/filters/FilterKernels.h"
#include "effects/filters/TwoPoleFilters.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t LaneVoices = 4;
constexpr int32_t LaneBlock = 512;

struct LaneSection {
    FloatLanes b1, b2, a1, a2, b0;
};

struct VoiceQuartet {
    VoiceQuartet()
    {
        StartHeaps();
        for (int32_t v = 0; v < LaneVoices; ++v) {
            auto& filter = filters[size_t(v)];
            filter = std::make_unique<Lp2Filter>();
            filter->classId = EffectClassId(EffectFilter, 6);
            filter->SetSampleRate(Rate);
            filter->SetCutoffAndResonance(0.3f + 0.1f * float(v), 0.4f);
            filter->ClearState();
            filter->SetChannelCount(1);
            Fill(in[size_t(v)], v);
            filter->SetInput(in[size_t(v)].data, 0);
            filter->SetOutput(out[size_t(v)].data, 0);
        }
    }

    std::array<std::unique_ptr<Lp2Filter>, LaneVoices> filters;
    std::array<Channel, LaneVoices> in, out;
};

void ReportVoiceFrames(benchmark::State& state)
{
    state.counters["ns/voice-frame"] =
        benchmark::Counter(double(LaneBlock) * LaneVoices * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One block of every voice's filter, run by run, one filter after another.
void FilterOneAtATime(VoiceQuartet& voices, int32_t run)
{
    for (int32_t at = 0; at < LaneBlock; at += run)
        for (auto& filter : voices.filters)
            filter->Filter(0, at, run, true);
}

// The same block, the four voices in the lanes, each with its coefficients.
void FilterSideBySide(VoiceQuartet& voices, const LaneSection& k, int32_t run)
{
    using History = SectionHistory<1, float>;
    using Lanes = SectionHistory<1, FloatLanes>;
    for (int32_t at = 0; at < LaneBlock; at += run) {
        Lanes h;
        const History* s[LaneVoices];
        for (int32_t v = 0; v < LaneVoices; ++v)
            s[v] = &voices.filters[size_t(v)]->state[0];
        for (int32_t j = 0; j < 2; ++j) {
            h.x[0][j] = _mm_setr_ps(s[0]->x[0][j], s[1]->x[0][j], s[2]->x[0][j], s[3]->x[0][j]);
            h.y[0][j] = _mm_setr_ps(s[0]->y[0][j], s[1]->y[0][j], s[2]->y[0][j], s[3]->y[0][j]);
        }
        for (int32_t i = at; i < at + run; ++i) {
            const FloatLanes x = _mm_setr_ps(voices.in[0].data[i], voices.in[1].data[i], voices.in[2].data[i],
                                             voices.in[3].data[i]);
            const FloatLanes y = SectionOutput(k, h.x[0], h.y[0], x);
            PushSection(h, 0, x, y);
            for (int32_t v = 0; v < LaneVoices; ++v)
                voices.out[size_t(v)].data[i] = y[v];
        }
        for (int32_t v = 0; v < LaneVoices; ++v) {
            History& to = voices.filters[size_t(v)]->state[0];
            for (int32_t j = 0; j < 2; ++j) {
                to.x[0][j] = h.x[0][j][v];
                to.y[0][j] = h.y[0][j][v];
            }
        }
    }
}

void BM_VoiceFiltersOneAtATime(benchmark::State& state)
{
    const auto run = int32_t(state.range(0));
    VoiceQuartet voices;
    for (auto _ : state) {
        FilterOneAtATime(voices, run);
        benchmark::ClobberMemory();
    }
    ReportVoiceFrames(state);
}

void BM_VoiceFiltersSideBySide(benchmark::State& state)
{
    const auto run = int32_t(state.range(0));
    VoiceQuartet voices, reference;
    LaneSection k;
    for (int32_t v = 0; v < LaneVoices; ++v) {
        const BiquadSection& s = voices.filters[size_t(v)]->sections[0];
        k.b1[v] = s.b1;
        k.b2[v] = s.b2;
        k.a1[v] = s.a1;
        k.a2[v] = s.a2;
        k.b0[v] = s.b0;
    }
    // Two blocks each way must give the same floats.
    for (int32_t b = 0; b < 2; ++b) {
        FilterSideBySide(voices, k, run);
        FilterOneAtATime(reference, run);
    }
    for (int32_t v = 0; v < LaneVoices; ++v)
        if (std::memcmp(voices.out[size_t(v)].data, reference.out[size_t(v)].data, LaneBlock * sizeof(float)) != 0) {
            state.SkipWithError("the lanes differ from the voices one at a time");
            return;
        }
    for (auto _ : state) {
        FilterSideBySide(voices, k, run);
        benchmark::ClobberMemory();
    }
    ReportVoiceFrames(state);
}

} // namespace

BENCHMARK(BM_VoiceFiltersOneAtATime)->Arg(32)->Arg(LaneBlock);
BENCHMARK(BM_VoiceFiltersSideBySide)->Arg(32)->Arg(LaneBlock);
