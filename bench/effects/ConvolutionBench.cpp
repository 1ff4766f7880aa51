// Nanoseconds per frame of the convolution library (mono, uniformly
// partitioned) beside zita-convolver configured with the same uniform
// partition: responses of 1 s and 10 s at 48 kHz, partitions and blocks of
// 64 and 256 frames.
#include "effects/convolution/ConvolutionExtension.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <zita-convolver.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Feeds one block of noise over and over through two mono convolvers loaded with the same
// response. Each benchmark takes the response length in seconds and the block size from its
// arguments, sets its convolver up before the timed loop and reports the time per frame. The block
// is also the partition size, so a 10 s response in blocks of 64 takes 7,500 partitions.
constexpr int32_t Rate = 48000;

// The envelope falls from 1 to about 0.05 (e to the power -3) whatever the length, and the fixed
// seed gives both convolvers the same response.
std::vector<float> DecayingNoise(int32_t frames)
{
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<float> h(std::size_t(frames), 0.0f);
    for (int32_t n = 0; n < frames; ++n)
        h[std::size_t(n)] = noise(random) * std::exp(-3.0f * float(n) / float(frames));
    return h;
}

void SetFrameCounter(benchmark::State& state, int32_t block)
{
    // The rate is frames per second, and inverting it gives seconds per frame: a million blocks of
    // 64 in 0.64 s come to 10 ns.
    state.counters["ns/frame"] = benchmark::Counter(double(block) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void IrcConvolution(benchmark::State& state)
{
    const int32_t seconds = int32_t(state.range(0));
    const int32_t block = int32_t(state.range(1));
    if (!IsConvolutionExtensionLoaded() && LoadConvolutionExtensionFrom(VANTREL_IRC_LIBRARY_FOLDER) != 1) {
        state.SkipWithError("the convolution library does not bind");
        return;
    }
    const IrcEntryPoints& irc = ConvolutionCalls();
    std::vector<float> h = DecayingNoise(seconds * Rate);
    const int32_t instance = irc.CreateIRC(Rate, 1, block);
    float* channels[1] = {h.data()};
    irc.SetIR(instance, channels, int32_t(h.size()), 1, Rate, Rate);
    irc.SetParameters(instance, 0.0f, 1.0f, 20000.0f, 20.0f, 1.0f, 20000.0f, 20.0f, 0, 0, -1.0f);
    irc.SetEnvelopeIRC(instance, 0, nullptr, nullptr);
    irc.CommitParameterChanges(instance);
    std::vector<float> in = DecayingNoise(block);
    std::vector<float> out(static_cast<std::size_t>(block));
    const float* input[1] = {in.data()};
    float* output[1] = {out.data()};
    for (auto _ : state) {
        irc.ProcessIRC(instance, input, output, block);
        benchmark::DoNotOptimize(out.data());
    }
    irc.FreeIRC(instance);
    SetFrameCounter(state, block);
}

void ZitaConvolution(benchmark::State& state)
{
    const int32_t seconds = int32_t(state.range(0));
    const int32_t block = int32_t(state.range(1));
    std::vector<float> h = DecayingNoise(seconds * Rate);
    Convproc convolver;
    // Quantum, smallest and largest partition are all the block size, which keeps the partitions
    // uniform. Each step needs the one before it, and the first failure skips the rest.
    if (convolver.configure(1, 1, uint32_t(h.size()), uint32_t(block), uint32_t(block), uint32_t(block), 0.0f) != 0 ||
        convolver.impdata_create(0, 0, 1, h.data(), 0, int32_t(h.size())) != 0 ||
        convolver.start_process(0, SCHED_OTHER) != 0) {
        state.SkipWithError("zita-convolver refuses the configuration");
        return;
    }
    std::vector<float> in = DecayingNoise(block);
    for (auto _ : state) {
        // This copy into the convolver's own input buffer is part of the timed work.
        std::copy(in.begin(), in.end(), convolver.inpdata(0));
        convolver.process(true);
        benchmark::DoNotOptimize(convolver.outdata(0));
    }
    convolver.stop_process();
    convolver.cleanup();
    SetFrameCounter(state, block);
}

void ConvolutionCases(benchmark::internal::Benchmark* b)
{
    // Seconds come first and the block second, as both benchmarks read them from range(0) and
    // range(1).
    for (int64_t seconds : {1, 10})
        for (int64_t block : {64, 256})
            b->Args({seconds, block});
}

BENCHMARK(IrcConvolution)->Apply(ConvolutionCases);
BENCHMARK(ZitaConvolution)->Apply(ConvolutionCases);

} // namespace
