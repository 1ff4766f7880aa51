// One conversion of a tag's value per call, for the rows that automation
// writes most (volume, the curved and linear effect rows, pan), from the
// fader position to the native value and to the display text.
#include "engine/parametertable/ParameterConversion.h"

#include <benchmark/benchmark.h>

namespace {

// Volume (cube-root fader), Attack (logarithmic), Cutoff (linear), Pan,
// Intensity (bipolar cubic), Speed.
constexpr int32_t BenchTags[] = {138, 60, 15, 139, 181, 4};

void NormalizedToNative(benchmark::State& state)
{
    int32_t tag = BenchTags[state.range(0)];
    float n = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ConvertParameterValue(tag, ValueForm::Normalized, ValueForm::Native, n, nullptr));
        n = n < 1.0f ? n + 0.001f : 0.0f;
    }
}
BENCHMARK(NormalizedToNative)->DenseRange(0, 5);

void NativeToDisplayText(benchmark::State& state)
{
    int32_t tag = BenchTags[state.range(0)];
    char text[ParameterTextCapacity];
    float native = float(ConvertParameterValue(tag, ValueForm::Normalized, ValueForm::Native, 0.37f, nullptr));
    for (auto _ : state) {
        ConvertParameterValue(tag, ValueForm::Native, ValueForm::Display, native, text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(NativeToDisplayText)->DenseRange(0, 5);

} // namespace
