// Frames per second of the mix and gain kernels, generic build against SSE
// build, on aligned blocks of the engine's largest block length and of a
// typical host block.
#include "engine/kernels/BlockKernelForms.h"
#include "engine/kernels/BlockKernels.h"
#include "engine/core/Engine.h"
#include "programs/startup/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t MaxFrames = 1024;

// Every benchmark runs as the engine's audio thread does, with
// flush-to-zero and denormals-are-zero: a gain applied to one buffer over
// and over would otherwise end in denormal values and measure those.
void FlushToZeroAsTheEngine()
{
    // The program's one start-up, shared with the engine benchmarks.
    StartEngineServices();
    Engine::EnableFlushToZero();
}

struct alignas(16) Channel {
    float data[MaxFrames];
};

struct Buffers {
    explicit Buffers(int channels) : src(channels), dst(channels)
    {
        for (auto& c : src)
            for (int32_t i = 0; i < MaxFrames; ++i)
                c.data[i] = float(i % 97) / 97.0f - 0.5f;
        for (auto& c : dst)
            for (float& v : c.data)
                v = 0.0f;
    }
    std::vector<Channel> src, dst;
};

void ReportFrames(benchmark::State& state, int32_t frames)
{
    state.counters["frames/s"] =
        benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

using RampForm = void (*)(float*, const float*, float, const float*, int32_t);
using InPlaceForm = void (*)(float*, float, const float*, int32_t);

template <RampForm Kernel>
void BM_TwoBufferRamp(benchmark::State& state)
{
    FlushToZeroAsTheEngine();
    int32_t frames = int32_t(state.range(0));
    Buffers b(1);
    float step = -1.0f / float(frames);
    for (auto _ : state) {
        Kernel(b.dst[0].data, b.src[0].data, 0.9f, &step, frames);
        benchmark::ClobberMemory();
    }
    ReportFrames(state, frames);
}

template <InPlaceForm Kernel>
void BM_GainInPlace(benchmark::State& state)
{
    FlushToZeroAsTheEngine();
    int32_t frames = int32_t(state.range(0));
    Buffers b(1);
    float step = 1e-7f;
    for (auto _ : state) {
        Kernel(b.src[0].data, 0.99999f, &step, frames);
        benchmark::ClobberMemory();
    }
    ReportFrames(state, frames);
}

// Stereo voice into a 5.1 output, added with a gain, through the dispatching
// kernel with the build chosen by the flag.
void BM_MixChannelsWithGain(benchmark::State& state)
{
    FlushToZeroAsTheEngine();
    bool saved = SseAvailable;
    SseAvailable = state.range(1) != 0;
    int32_t frames = int32_t(state.range(0));
    Buffers b(6);
    const float* src[2] = {b.src[0].data, b.src[1].data};
    float* dst[6];
    for (int i = 0; i < 6; ++i)
        dst[i] = b.dst[i].data;
    for (auto _ : state) {
        MixChannelsWithGain(dst, src, 6, 2, frames, 0.7f, false);
        benchmark::ClobberMemory();
    }
    ReportFrames(state, frames * 6);
    SseAvailable = saved;
}

void BM_MixWithSmoothedGain(benchmark::State& state)
{
    FlushToZeroAsTheEngine();
    int32_t frames = int32_t(state.range(0));
    Buffers b(1);
    float gain = 0.0f;
    for (auto _ : state) {
        float target = gain < 0.5f ? 1.0f : 0.0f;
        MixWithSmoothedGain(b.dst[0].data, b.src[0].data, &gain, target, nullptr, frames, false);
        benchmark::ClobberMemory();
    }
    ReportFrames(state, frames);
}

void Frames(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(MaxFrames); }

} // namespace

BENCHMARK(BM_TwoBufferRamp<GenericKernels::ApplyGainRamp>)->Name("ApplyGainRamp/generic")->Apply(Frames);
BENCHMARK(BM_TwoBufferRamp<SseKernels::ApplyGainRamp>)->Name("ApplyGainRamp/sse")->Apply(Frames);
BENCHMARK(BM_TwoBufferRamp<GenericKernels::MixSamplesWithGain>)->Name("MixSamplesWithGain/generic")->Apply(Frames);
BENCHMARK(BM_TwoBufferRamp<SseKernels::MixSamplesWithGain>)->Name("MixSamplesWithGain/sse")->Apply(Frames);
BENCHMARK(BM_GainInPlace<GenericKernels::ApplyGainInPlace>)->Name("ApplyGainInPlace/generic")->Apply(Frames);
BENCHMARK(BM_GainInPlace<SseKernels::ApplyGainInPlace>)->Name("ApplyGainInPlace/sse")->Apply(Frames);
BENCHMARK(BM_MixChannelsWithGain)->ArgNames({"frames", "sse"})->ArgsProduct({{64, MaxFrames}, {0, 1}});
BENCHMARK(BM_MixWithSmoothedGain)->Apply(Frames);
