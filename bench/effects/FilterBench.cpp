// Nanoseconds per stereo frame of every filter type, steady (the cutoff at
// its target: one kernel call per block) and gliding (the coefficients made
// anew every 32 frames), beside the same stereo job of one biquad per
// channel from two peers: libsox's "lowpass" and "highpass" effects and the
// "buttlow_iir" and "butthigh_iir" plugins of swh-plugins' butterworth_1902
// (one instance per channel). The counter "ns/section" divides by the
// filter's sections, so each type can be set against one peer biquad.
#include "bench/effects/FilterBenchSupport.h"
#include "bench/effects/LadspaHost.h"
#include "effects/filters/FourPoleFilters.h"
#include "effects/base/ModuleClassId.h"
#include "effects/filters/OnePoleFilters.h"
#include "effects/filters/SixPoleFilter.h"
#include "effects/filters/TwoPoleFilters.h"
#include "effects/filters/VowelFilters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace filter_bench;

// One row of the table below: the type number that goes into the class id, the number of sections
// the cost is divided by, and a function that builds the filter, so that each run gets a fresh
// one.
struct FilterKind {
    int32_t type;
    int32_t sections;
    std::unique_ptr<FilterDsp> (*make)();
};

template <typename Filter>
std::unique_ptr<FilterDsp> Make()
{
    return std::make_unique<Filter>();
}

// range(0) indexes these twelve rows, so a new row also needs the upper bound 11 in the
// registration of BM_Filter raised. The index is not the type: index 9 gives type 12 with three
// sections.
const FilterKind Kinds[] = {{2, 1, Make<Lp1Filter>},    {3, 1, Make<Hp1Filter>},    {4, 2, Make<Bp2Filter>},
                            {6, 1, Make<Lp2Filter>},    {7, 1, Make<Hp2Filter>},    {8, 2, Make<Lp4Filter>},
                            {9, 2, Make<Hp4Filter>},    {10, 2, Make<Bp4Filter>},   {11, 2, Make<Br4Filter>},
                            {12, 3, Make<Lp6Filter>},   {14, 2, Make<VowelAFilter>}, {15, 2, Make<VowelBFilter>}};

// range(0): index into Kinds; range(1): frames per block; range(2): 1 glides.
void BM_Filter(benchmark::State& state)
{
    const FilterKind& kind = Kinds[state.range(0)];
    const auto frames = int32_t(state.range(1));
    const bool glide = state.range(2) != 0;
    state.SetLabel("type " + std::to_string(kind.type) + (glide ? " gliding" : " steady"));
    std::unique_ptr<FilterDsp> filter = kind.make();
    Channels io;
    Fill(io);
    filter->classId = EffectClassId(EffectFilter, kind.type);
    filter->SetSampleRate(Rate);
    filter->SetChannelCount(2);
    filter->SetCutoffAndResonance(0.5f, 0.5f);
    filter->ClearState();
    for (int32_t c = 0; c < 2; ++c) {
        filter->SetInput(io.in[c].data, c);
        filter->SetOutput(io.out[c].data, c);
    }
    filter->SetBlockLength(frames);
    for (auto _ : state) {
        // A glide ends once the cutoff arrives at its target, so the current value is put back to
        // 0.2 before each block, away from the 0.5 asked for above; otherwise later iterations
        // would measure the steady case.
        if (glide)
            filter->currentCutoff = 0.2f;
        filter->Process(0, true);
        benchmark::ClobberMemory();
    }
    // With three sections, 9 ns per frame is reported as 3 ns per section.
    Report(state, frames, kind.sections);
}

void BM_SoxBiquad(benchmark::State& state, const char* name)
{
    const auto frames = int32_t(state.range(0));
    std::vector<sox_sample_t> in[2], out[2];
    std::unique_ptr<SoxEffect> effects[2];
    for (int32_t c = 0; c < 2; ++c) {
        in[c].resize(MaxFrames);
        out[c].resize(MaxFrames);
        // The same sines as Fill, scaled to libsox's 32-bit integer samples: the peak of 0.8 ·
        // 2147483647, about 1.72e9, stays within range. Channel 0 steps 0.03 radians per sample,
        // about 229 Hz at 48 kHz.
        for (int32_t i = 0; i < MaxFrames; ++i)
            in[c][size_t(i)] = sox_sample_t(0.8 * std::sin(0.01 * i * (c + 3)) * 2147483647.0);
        effects[c] = std::make_unique<SoxEffect>(name, std::vector<std::string>{"1000"}, 1);
        if (!effects[c]->Loaded()) {
            state.SkipWithError("libsox effect missing");
            return;
        }
    }
    for (auto _ : state) {
        for (int32_t c = 0; c < 2; ++c)
            effects[c]->Flow(in[c].data(), out[c].data(), size_t(frames));
        benchmark::ClobberMemory();
    }
    // Two mono calls of `frames` samples count as one stereo block, so the result compares with
    // BM_Filter; with one section both counters agree.
    Report(state, frames, 1);
}

void BM_SoxLowpass(benchmark::State& state) { BM_SoxBiquad(state, "lowpass"); }
void BM_SoxHighpass(benchmark::State& state) { BM_SoxBiquad(state, "highpass"); }

void BM_ButterworthPlugin(benchmark::State& state, const char* label)
{
    const auto frames = int32_t(state.range(0));
    Channels io;
    Fill(io);
    std::vector<std::unique_ptr<LadspaPlugin>> plugins;
    for (int32_t c = 0; c < 2; ++c) {
        plugins.push_back(std::make_unique<LadspaPlugin>("butterworth_1902.so", label, (unsigned long)Rate));
        // Checked before SetControl, which reads the descriptor and would dereference null if the
        // library or label were missing.
        if (!plugins.back()->Loaded()) {
            state.SkipWithError("plugin missing (scripts/setup installs swh-plugins)");
            return;
        }
        // SetControl ignores a name that matches no port, so the text must equal the plugin's port
        // name exactly. 1000 Hz is also the frequency given to the libsox effects.
        plugins.back()->SetControl("Cutoff Frequency (Hz)", 1000.0f);
        plugins.back()->SetControl("Resonance", 0.755f);
        plugins.back()->ConnectAudio({io.in[c].data}, {io.out[c].data});
    }
    for (auto _ : state) {
        for (auto& p : plugins)
            p->Run((unsigned long)frames);
        benchmark::ClobberMemory();
    }
    Report(state, frames, 1);
}

void BM_ButterworthLowPlugin(benchmark::State& state) { BM_ButterworthPlugin(state, "buttlow_iir"); }
void BM_ButterworthHighPlugin(benchmark::State& state) { BM_ButterworthPlugin(state, "butthigh_iir"); }

}

// 12 filters, 2 block sizes and 2 cutoff modes give 48 runs; the lists stand in the order of
// range(0) to range(2).
BENCHMARK(BM_Filter)->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {64, 1024}, {0, 1}});
BENCHMARK(BM_SoxLowpass)->Arg(64)->Arg(1024);
BENCHMARK(BM_SoxHighpass)->Arg(64)->Arg(1024);
BENCHMARK(BM_ButterworthLowPlugin)->Arg(64)->Arg(1024);
BENCHMARK(BM_ButterworthHighPlugin)->Arg(64)->Arg(1024);
