// The sample analyses' building blocks: our real FFT in both spectrum
// orders against FFTW's own transform that it wraps, the spectrum kernels
// in both orders, and the onset detector and resolution estimator over ten
// seconds of stereo at 44.1 kHz fed in blocks of 4096 frames.
#include "samples/analysis/OnsetDetector.h"
#include "samples/analysis/RealFft.h"
#include "samples/analysis/ResolutionEstimator.h"
#include "samples/analysis/SpectrumKernels.h"

#include <benchmark/benchmark.h>
#include <rfftw.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Ten seconds at 44.1 kHz; also the length that FeedStereo expects of both its channels.
constexpr int32_t Frames = 441000;

// A fixed seed gives the same samples on every run, so timings are compared on equal data.
std::vector<float> Noise(int32_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x)
        v = value(random);
    return x;
}

// Drum-like bursts over a quiet bed, one per quarter second.
std::vector<float> Bursts(unsigned seed)
{
    std::vector<float> x = Noise(Frames, seed);
    // 11025 frames are a quarter of a second, which makes 40 bursts. The gain falls from 0.62 at
    // the start of each to about 0.0204 at its end, with a time constant of 1500 frames, or 34 ms.
    for (int32_t i = 0; i < Frames; ++i)
        x[size_t(i)] *= float(0.02 + 0.6 * std::exp(-double(i % 11025) / 1500.0));
    return x;
}

// Reads the second benchmark argument, so each benchmark that calls this must be registered with
// two.
SpectrumOrder OrderOf(const benchmark::State& state)
{
    return state.range(1) ? SpectrumOrder::Perm : SpectrumOrder::HalfComplex;
}

void BM_RealFftRoundTrip(benchmark::State& state)
{
    auto n = int32_t(state.range(0));
    RealFft fft(n, OrderOf(state));
    std::vector<float> data = Noise(n, 1);
    for (auto _ : state) {
        fft.Forward(data.data());
        fft.Inverse(data.data());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// 1323 is 27 * 49, the one size here that is not a power of two.
BENCHMARK(BM_RealFftRoundTrip)->ArgsProduct({{256, 1024, 1323, 4096, 8192}, {0, 1}});

// The peer: FFTW's double-precision transforms without our conversions.
void BM_FftwRoundTrip(benchmark::State& state)
{
    auto n = int32_t(state.range(0));
    // Plans are made once, before the timed loop. FFTW_ESTIMATE picks them without trial
    // transforms.
    rfftw_plan forward = rfftw_create_plan(n, FFTW_REAL_TO_COMPLEX, FFTW_ESTIMATE);
    rfftw_plan backward = rfftw_create_plan(n, FFTW_COMPLEX_TO_REAL, FFTW_ESTIMATE);
    // Same length and seed as the round trip above, so both start from the same noise.
    std::vector<float> noise = Noise(n, 1);
    std::vector<fftw_real> in(noise.begin(), noise.end());
    std::vector<fftw_real> out(static_cast<size_t>(n));
    for (auto _ : state) {
        rfftw_one(forward, in.data(), out.data());
        rfftw_one(backward, out.data(), in.data());
        benchmark::DoNotOptimize(in.data());
    }
    rfftw_destroy_plan(forward);
    rfftw_destroy_plan(backward);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FftwRoundTrip)->Arg(256)->Arg(1024)->Arg(1323)->Arg(4096)->Arg(8192);

void BM_SpectrumKernels(benchmark::State& state)
{
    auto n = int32_t(state.range(0));
    SpectrumOrder order = OrderOf(state);
    std::vector<float> a = Noise(n, 2);
    std::vector<float> b = Noise(n, 3);
    std::vector<float> out(static_cast<size_t>(n));
    for (auto _ : state) {
        // CrossSpectrum fills the output afresh before PowerSpectrum works on it in place, so
        // results do not build up over the iterations.
        CrossSpectrum(a.data(), b.data(), out.data(), n, order);
        PowerSpectrum(out.data(), n, order);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SpectrumKernels)->ArgsProduct({{1024, 8192}, {0, 1}});

template <typename Analyse>
void FeedStereo(const std::vector<float>& left, const std::vector<float>& right, Analyse& analyser)
{
    // Only whole blocks are fed: 107 of them make 438272 frames, and the last 2728 are left out.
    for (int32_t at = 0; at + 4096 <= Frames; at += 4096) {
        // The pointers lead straight into the two vectors, so no frames are copied.
        const float* channels[2] = {left.data() + at, right.data() + at};
        analyser.Process(channels, 4096);
    }
}

void BM_OnsetDetector(benchmark::State& state)
{
    std::vector<float> left = Bursts(4);
    std::vector<float> right = Bursts(5);
    for (auto _ : state) {
        // List and detector are new in each iteration, so no onsets or state carry over, and their
        // construction is part of the time. The list is declared first because the detector is
        // built on it and must not outlive it.
        OnsetList list;
        list.Reserve(8192);
        OnsetDetector detector(list, 44100.0f, int32_t(state.range(0)), 2, OrderOf(state));
        FeedStereo(left, right, detector);
        // Ends the input before the onsets are counted.
        detector.Flush();
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_OnsetDetector)->ArgsProduct({{128, 512, 2048}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_ResolutionEstimator(benchmark::State& state)
{
    std::vector<float> left = Bursts(6);
    std::vector<float> right = Bursts(7);
    for (auto _ : state) {
        // A new estimator each time, so every pass analyses the same signal from the start.
        ResolutionEstimator estimator(44100.0f, 2, OrderOf(state));
        FeedStereo(left, right, estimator);
        benchmark::DoNotOptimize(estimator.GetResult());
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}
// The first argument is always 0 and is not read; it keeps the spectrum order in second place,
// where OrderOf looks for it.
BENCHMARK(BM_ResolutionEstimator)->ArgsProduct({{0}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
