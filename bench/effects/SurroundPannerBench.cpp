// Nanoseconds per frame of the surround panner (2 sources onto "5.1
// cinema", 16 onto "16.0 theater surround", speaker delays off and on) beside
// the engine's gain mix (MixSamplesWithGain) over the same source-speaker
// pairs: the least a panner without delays must do.
#include "bench/effects/ModuleBench.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/kernels/BlockKernels.h"

namespace {

constexpr int32_t PannerBenchFrames = 256;

struct PannerBenchBuffers {
    std::vector<Channel> in = std::vector<Channel>(16);
    std::vector<Channel> out = std::vector<Channel>(16);
    PannerBenchBuffers()
    {
        for (int32_t c = 0; c < 16; ++c)
            Fill(in[size_t(c)], c);
    }
};

// range(0): sources, range(1): layout id, range(2): speaker delays.
void BM_SurroundPanner(benchmark::State& state)
{
    StartHeaps();
    const int32_t sourceCount = int32_t(state.range(0));
    SpeakerLayout speakers, sources;
    GetSpeakerLayout(speakers, int32_t(state.range(1)));
    sources.count = sourceCount;
    for (int32_t i = 0; i < sourceCount; ++i)
        sources.entries[i] = {float(i % 4) / 3.0f, float(i / 4) / 3.0f, 0};
    std::vector<float> scratch(DspModule::ScratchFloats);
    PannerBenchBuffers io;
    SurroundPannerDsp panner;
    panner.classId = EffectClassId(EffectSurroundPanner);
    panner.SetSampleRate(Rate);
    panner.ClearState();
    panner.SetParameters(&speakers, &sources, 1.0f, 0.75f, 250.0f, 1.0f, state.range(2) != 0, true, false, 0.5f, 0.5f,
                         0.5f, 1, 0.0f, 0.0f, 0.0f, 0.0f, false);
    panner.SetScratchMemory(scratch.data());
    panner.SetInputChannelCount(sourceCount);
    panner.SetOutputChannelCount(speakers.count);
    for (int32_t c = 0; c < 16; ++c) {
        panner.SetInput(io.in[size_t(c)].data, c);
        panner.SetOutput(io.out[size_t(c)].data, c);
    }
    panner.SetBlockLength(PannerBenchFrames);
    for (auto _ : state) {
        panner.Process(0, true);
        benchmark::ClobberMemory();
    }
    ReportNsPerFrame(state, PannerBenchFrames);
}

// The same pairs (every source onto every speaker) through the gain mix.
void BM_SurroundPannerMixPeer(benchmark::State& state)
{
    StartHeaps();
    const int32_t sourceCount = int32_t(state.range(0));
    SpeakerLayout speakers;
    GetSpeakerLayout(speakers, int32_t(state.range(1)));
    PannerBenchBuffers io;
    for (auto _ : state) {
        for (int32_t i = 0; i < sourceCount; ++i)
            for (int32_t j = 0; j < speakers.count; ++j)
                MixSamplesWithGain(io.out[size_t(j)].data, io.in[size_t(i)].data, 0.5f, nullptr, PannerBenchFrames);
        benchmark::ClobberMemory();
    }
    ReportNsPerFrame(state, PannerBenchFrames);
}

}

BENCHMARK(BM_SurroundPanner)->Args({2, 16, 0})->Args({2, 16, 1})->Args({16, 41, 0})->Args({16, 41, 1});
BENCHMARK(BM_SurroundPannerMixPeer)->Args({2, 16, 0})->Args({16, 41, 0});
