// The four modulator kernels per sample, scalar and SSE, at a short and the
// longest block, beside the engine's constant-gain kernel in both builds:
// the gain kernel A reads a signal and an output where the constant gain
// reads one buffer; B and C produce one value per 32 samples. The signal is
// rendered once, outside the timing, as the stamp stays the same.
#include "dsp/src/SimdFlag.h"
#include "engine/kernels/BlockKernelForms.h"
#include "modulation/Modulator.h"
#include "modulation/OctaveTable.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <xmmintrin.h>

namespace {

constexpr int32_t MaxFrames = 1024;

class BenchModulator final : public ModuleClass<BenchModulator, Modulator> {
public:
    BenchModulator()
    {
        signalKind = SignalLfo;
        slotIndex = 0;
        SetSignalBuffers(area.get());
        StartVoice();
    }
    void ProcessBlock(float* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i)
            out[i] = float(i % 97) / 48.5f - 1.0f;
    }
    void SetPhase(const ModulatorPhase&) override {}
    void GetPhase(ModulatorPhase&) const override {}
    void CopyRunningState(const Modulator&) override {}
    float GetCurrentValue() const override { return 1.0f; }

    std::shared_ptr<float[]> area{new float[SignalSets * Slots * BlockFrames]};
};

struct alignas(16) Block {
    float data[MaxFrames];
};

enum Kernel { KernelA, KernelB, KernelC, KernelD };

// As on the audio thread: outputs that shrink towards 0 flush to 0.
void FlushDenormals() { _mm_setcsr(_mm_getcsr() | 0x8040); }

void ReportSamples(benchmark::State& state, int32_t frames)
{
    state.counters["time/sample"] = benchmark::Counter(double(frames) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Kernel(benchmark::State& state)
{
    bool saved = SseAvailable;
    auto kernel = Kernel(state.range(0));
    int32_t frames = int32_t(state.range(1));
    SseAvailable = state.range(2) != 0;
    InitOctaveTable();
    FlushDenormals();
    BenchModulator m;
    Block out;
    for (float& v : out.data)
        v = 1.0f;
    for (auto _ : state) {
        switch (kernel) {
        case KernelA: m.ApplyGain(0, 1, 0.7f, out.data, frames, false); break;
        case KernelB: m.ApplyToIntensity(0, 1, 0.7f, out.data, frames, 32, true, false); break;
        case KernelC: m.ApplyAdditive(0, 1, 0.7f, out.data, frames, 32, false); break;
        case KernelD: m.ApplyPitch(0, 1, 0.7f, out.data, frames, true); break;
        }
        benchmark::ClobberMemory();
    }
    ReportSamples(state, frames);
    SseAvailable = saved;
}

template <void (*Gain)(float*, float, const float*, int32_t)>
void BM_ApplyGainInPlace(benchmark::State& state)
{
    int32_t frames = int32_t(state.range(0));
    FlushDenormals();
    Block buffer;
    for (float& v : buffer.data)
        v = 0.5f;
    for (auto _ : state) {
        Gain(buffer.data, 0.7f, nullptr, frames);
        benchmark::ClobberMemory();
    }
    ReportSamples(state, frames);
}

} // namespace

BENCHMARK(BM_Kernel)->ArgNames({"kernel", "frames", "sse"})->ArgsProduct({{0, 1, 2, 3}, {32, MaxFrames}, {0, 1}});
BENCHMARK(BM_ApplyGainInPlace<GenericKernels::ApplyGainInPlace>)
    ->Name("ApplyGainInPlace/generic")
    ->Arg(32)
    ->Arg(MaxFrames);
BENCHMARK(BM_ApplyGainInPlace<SseKernels::ApplyGainInPlace>)->Name("ApplyGainInPlace/sse")->Arg(32)->Arg(MaxFrames);
