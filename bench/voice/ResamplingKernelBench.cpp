// Nanoseconds per output frame of the resampling kernel, per body of its
// variant table, stored format and ratio (stored frames per output frame),
// with and without its vector paths; beside it a bare read that steps the
// same positions without interpolating, and two resampling libraries on the
// same float data at the same ratios: soxr at its quick quality and
// libsamplerate's linear converter. The sinc reads of the high and perfect
// qualities per form, beside the bare read, soxr's high quality and
// libsamplerate's fastest sinc converter.

#include "dsp/src/SimdFlag.h"
#include "tests/voice/KernelFixture.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int32_t BlockFrames = 1024;
constexpr int32_t SampleFrames = 1 << 20;

double RatioOf(benchmark::State& state) { return double(state.range(1)) / 1000.0; }

void ReportPerFrame(benchmark::State& state)
{
    state.counters["per frame"] = benchmark::Counter(double(BlockFrames) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::vector<float> Noise()
{
    std::minstd_rand random(3);
    std::vector<float> values(SampleFrames);
    for (float& v : values)
        v = float(int16_t(random())) / 32768.0f;
    return values;
}

// A mono sample of noise with one endless loop over nearly all of it, so
// that a voice plays for ever; or, cross-faded, over a third of it and
// fading all through, so that every segment fades in either direction.
template <typename Format>
struct LoopedNoise {
    // At most a third of the sample, with at least that many frames before
    // the loop in either direction.
    static constexpr int32_t FadingLength = (SampleFrames - 3000) / 3;

    explicit LoopedNoise(bool fading = false) : data(1, SampleFrames)
    {
        std::vector<float> values = Noise();
        for (int32_t f = 0; f < SampleFrames; ++f)
            data.SetInt16(0, f, int16_t(values[size_t(f)] * 32768.0f));
        table[0].mode = SampleLoopUntilEnd;
        table[0].loopStart = fading ? FadingLength + 1000 : 1000;
        table[0].loopLength = fading ? FadingLength : SampleFrames - 2000;
        table[0].xfadeLength = fading ? FadingLength : 0;
    }
    KernelSample<Format> data;
    LoopTable table;
};

// Args: variant word, ratio × 1000, vector paths, snapping. The
// cross-fading words play the fading loop; the loop-modulated words move
// their window, snapped to the noise's zero crossings (one every few
// frames) when snapping is set.
template <typename Format>
void BM_Kernel(benchmark::State& state)
{
    uint32_t word = uint32_t(state.range(0));
    float ratio = float(RatioOf(state));
    bool saved = SseAvailable;
    SseAvailable = state.range(2) != 0;
    bool fading = (word & VariantCrossfading) != 0;
    LoopedNoise<Format> noise(fading);
    Voice voice;
    StartVoice(voice, noise.data.sample, noise.table, 0, 5000, word & VariantBackward ? -1 : 1);
    if (fading)
        voice.position = voice.loopStart + 100;
    SliceList crossings;
    if (state.range(3) != 0) {
        BuildZeroCrossings(crossings, Noise());
        voice.loopSnapToZero = true;
        voice.zeroCrossings = &crossings;
    }
    // Per-frame steps: the ratio spread over factors around 1.
    std::vector<float> factors(BlockFrames);
    for (int32_t k = 0; k < BlockFrames; ++k)
        factors[size_t(k)] = 1.0f + 0.01f * std::sin(float(k));
    bool perFrame = (word & VariantPitchModulated) != 0;
    // Loop modulation that moves the window by a few frames each period.
    std::vector<float> entries(BlockFrames / LoopModPeriod);
    for (size_t j = 0; j < entries.size(); ++j)
        entries[j] = float(j % 5) * 4.0f / float(SampleFrames);
    const float* startEntries = word & VariantLoopStartModulated ? entries.data() : nullptr;
    const float* lengthEntries = word & VariantLoopLengthModulated ? entries.data() : nullptr;
    std::vector<float> out(BlockFrames);
    float* outputs[Sample::MaxChannels] = {out.data()};
    for (auto _ : state) {
        ResampleVoice<Format>({0, &voice, noise.data.Segments(), outputs, perFrame ? factors.data() : nullptr,
                               BlockFrames, perFrame, ratio, startEntries, lengthEntries});
        benchmark::DoNotOptimize(out.data());
    }
    SseAvailable = saved;
    ReportPerFrame(state);
}

// The positions of the constant-step body, one stored frame each.
template <typename Format>
void BM_BareRead(benchmark::State& state)
{
    StepParts step = SplitStep(_mm_set_ss(float(RatioOf(state))));
    LoopedNoise<Format> noise;
    const uint8_t* readPointer = noise.data.Segments()[0].readPointer[0];
    std::vector<float> out(BlockFrames);
    int32_t index = 5000;
    __m128 phase = _mm_set_ss(1.0f);
    for (auto _ : state) {
        for (int32_t k = 0; k < BlockFrames; ++k) {
            out[size_t(k)] = PlayFrames<Format, Dir::Fwd>::At(readPointer, index);
            AdvancePosition(index, phase, step);
        }
        if (index > SampleFrames - 4 * BlockFrames)
            index = 5000;
        benchmark::DoNotOptimize(out.data());
    }
    ReportPerFrame(state);
}

// Args: sinc quality, ratio × 1000, form (0 point reads, 1 ring, 2
// grouped). The forward words at a constant ratio, or at ratio 1 per frame
// (factors of 1), where the ring form does not serve.
template <typename Format>
void BM_Sinc(benchmark::State& state)
{
    BuildSincTables();
    const SincTablePair tables = SincTablesForQuality(int32_t(state.range(0)));
    float ratio = float(RatioOf(state));
    const int64_t form = state.range(2);
    bool saved = SseAvailable;
    SseAvailable = form == 2;
    LoopedNoise<Format> noise;
    Voice voice;
    StartVoice(voice, noise.data.sample, noise.table, 0, 5000);
    voice.interpolationTables[0] = tables.down;
    voice.interpolationTables[1] = tables.up;
    std::vector<float> ones(BlockFrames, 1.0f);
    const bool perFrame = ratio == 1.0f;
    std::vector<float> ring(SincRingSize);
    std::vector<float> out(BlockFrames);
    float* outputs[Sample::MaxChannels] = {out.data()};
    for (auto _ : state) {
        ResampleVoice<Format>({0, &voice, noise.data.Segments(), outputs, perFrame ? ones.data() : nullptr,
                               BlockFrames, perFrame, ratio, nullptr, nullptr,
                               form == 1 ? ring.data() : nullptr});
        benchmark::DoNotOptimize(out.data());
    }
    SseAvailable = saved;
    ReportPerFrame(state);
}

template <unsigned long Recipe>
void BM_Soxr(benchmark::State& state)
{
    double ratio = RatioOf(state);
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(Recipe, 0);
    soxr_error_t error = nullptr;
    soxr_t soxr = soxr_create(ratio * 48000.0, 48000.0, 1, &error, &io, &quality, nullptr);
    std::vector<float> in = Noise();
    std::vector<float> out(BlockFrames);
    size_t at = 0;
    size_t perBlock = size_t(std::ceil(ratio * BlockFrames));
    for (auto _ : state) {
        if (at + perBlock > in.size())
            at = 0;
        size_t used = 0, made = 0;
        soxr_process(soxr, in.data() + at, perBlock, &used, out.data(), out.size(), &made);
        at += used;
        benchmark::DoNotOptimize(out.data());
    }
    soxr_delete(soxr);
    ReportPerFrame(state);
}

template <int Converter>
void BM_Libsamplerate(benchmark::State& state)
{
    double ratio = RatioOf(state);
    int error = 0;
    SRC_STATE* converter = src_new(Converter, 1, &error);
    std::vector<float> in = Noise();
    std::vector<float> out(BlockFrames);
    SRC_DATA data{};
    data.src_ratio = 1.0 / ratio;
    long at = 0;
    long perBlock = long(std::ceil(ratio * BlockFrames));
    for (auto _ : state) {
        if (at + perBlock > long(in.size()))
            at = 0;
        data.data_in = in.data() + at;
        data.input_frames = perBlock;
        data.data_out = out.data();
        data.output_frames = BlockFrames;
        src_process(converter, &data);
        at += data.input_frames_used;
        benchmark::DoNotOptimize(out.data());
    }
    src_delete(converter);
    ReportPerFrame(state);
}

void KernelArgs(benchmark::internal::Benchmark* b)
{
    for (int64_t sse : {1, 0}) {
        for (int64_t word : {0, 4, 8, 12, 0x40, 0x80, 0xC0})
            b->Args({word, 1000, sse, 0});
        for (int64_t word : {0x40, 0x80, 0xC0})
            b->Args({word, 1000, sse, 1});
        for (int64_t word : {1, 3, 5, 7, 9, 11, 13, 15, 0x41, 0x45, 0x81, 0xC1, 0xC5})
            for (int64_t ratio : {710, 1500})
                b->Args({word, ratio, sse, 0});
        for (int64_t word : {0xC1, 0xC5})
            b->Args({word, 1500, sse, 1});
    }
}

void RatioArgs(benchmark::internal::Benchmark* b)
{
    for (int64_t ratio : {1000, 710, 1500})
        b->Args({0, ratio});
}

void SincArgs(benchmark::internal::Benchmark* b)
{
    for (int64_t quality : {QualityHigh, QualityPerfect})
        for (int64_t ratio : {500, 770, 1000, 1500, 2000, 8000})
            for (int64_t form : {0, 1, 2})
                if (ratio != 1000 || form != 1)
                    b->Args({quality, ratio, form});
}

void SincRatioArgs(benchmark::internal::Benchmark* b)
{
    for (int64_t ratio : {500, 770, 1000, 1500, 2000, 8000})
        b->Args({0, ratio});
}

BENCHMARK_TEMPLATE(BM_Kernel, Int16Samples)->Apply(KernelArgs);
BENCHMARK_TEMPLATE(BM_Kernel, Int24Samples)->Apply(KernelArgs);
BENCHMARK_TEMPLATE(BM_Kernel, FloatSamples)->Apply(KernelArgs);
BENCHMARK_TEMPLATE(BM_BareRead, Int16Samples)->Apply(RatioArgs);
BENCHMARK_TEMPLATE(BM_BareRead, Int24Samples)->Apply(RatioArgs);
BENCHMARK_TEMPLATE(BM_BareRead, FloatSamples)->Apply(RatioArgs);
BENCHMARK_TEMPLATE(BM_Soxr, SOXR_QQ)->Apply(RatioArgs);
BENCHMARK_TEMPLATE(BM_Libsamplerate, SRC_LINEAR)->Apply(RatioArgs);
BENCHMARK_TEMPLATE(BM_Sinc, Int16Samples)->Apply(SincArgs);
BENCHMARK_TEMPLATE(BM_Sinc, Int24Samples)->Apply(SincArgs);
BENCHMARK_TEMPLATE(BM_Sinc, FloatSamples)->Apply(SincArgs);
BENCHMARK_TEMPLATE(BM_BareRead, Int16Samples)->Apply(SincRatioArgs);
BENCHMARK_TEMPLATE(BM_Soxr, SOXR_HQ)->Apply(SincRatioArgs);
BENCHMARK_TEMPLATE(BM_Libsamplerate, SRC_SINC_FASTEST)->Apply(SincRatioArgs);

} // namespace
