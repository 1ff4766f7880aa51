#pragma once
// What the filter benchmarks add to the shared effect benchmark pieces: a
// stereo fill and the per-frame and per-section counters.

#include "bench/effects/ModuleBench.h"
#include "bench/effects/SoxEffect.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace filter_bench {

// Also sets the vector flag as the module start-up does, so that a filter
// benchmark run alone measures the same kernels as one run after others.
inline void Fill(Channels& io)
{
    StartHeaps();
    for (int32_t c = 0; c < 2; ++c)
        ::Fill(io.in[c], c);
}

inline void Report(benchmark::State& state, int32_t frames, int32_t sections)
{
    double total = double(frames) * double(state.iterations());
    state.counters["ns/frame"] = benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns/section"] =
        benchmark::Counter(total * sections, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}
