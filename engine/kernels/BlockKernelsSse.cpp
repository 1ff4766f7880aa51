#include "engine/kernels/BlockKernelForms.h"
#include "engine/kernels/GainRamp.h"

#include <algorithm>
#include <cstdint>
#include <immintrin.h>

namespace SseKernels {
namespace {

bool BothAligned(const void* a, const void* b) { return ((uintptr_t(a) | uintptr_t(b)) & 15) == 0; }

// Frames before the first 16-byte boundary of buf.
int32_t FramesToAlignment(const float* buf) { return int32_t(((16 - (uintptr_t(buf) & 15)) & 15) / 4); }

// Vectors of four frames handled per step of the gain kernels: four, so
// that the running indexes below (one addition each per step) are not what
// limits the loop.
constexpr int32_t VectorsPerStep = 4;
constexpr int32_t FramesPerStep = 4 * VectorsPerStep;

// The gains gain + i × step of the frames of one step, a vector each. The
// indexes run on by adding FramesPerStep to each lane: whole numbers in
// float precision, exactly the float(i) of the scalar form (for blocks of up
// to 2^24 frames), so both forms compute the same products.
class GainSteps {
public:
    GainSteps(float gain, float step, int32_t first) : gain4_(_mm_set1_ps(gain)), step4_(_mm_set1_ps(step))
    {
        for (int32_t v = 0; v < VectorsPerStep; ++v)
            index_[v] = _mm_add_ps(_mm_set1_ps(float(first + 4 * v)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
    }
    __m128 Gains(int32_t v) const { return _mm_add_ps(gain4_, _mm_mul_ps(index_[v], step4_)); }
    void Advance()
    {
        for (__m128& index : index_)
            index = _mm_add_ps(index, _mm_set1_ps(float(FramesPerStep)));
    }

private:
    __m128 gain4_, step4_;
    __m128 index_[VectorsPerStep];
};

// The same gain for every frame, in the shape of GainSteps.
class ConstantGain {
public:
    explicit ConstantGain(float gain) : gain4_(_mm_set1_ps(gain)) {}
    __m128 Gains(int32_t) const { return gain4_; }
    void Advance() {}

private:
    __m128 gain4_;
};

// Calls op(i, gains of frames i … i + 3) for the frames from `from` to `to`
// (a multiple of four frames apart): whole steps, then the vectors left.
template <typename Gains, typename Op>
void ForEachGainVector(int32_t from, int32_t to, Gains gains, Op op)
{
    int32_t i = from;
    for (; i + FramesPerStep <= to; i += FramesPerStep) {
        for (int32_t v = 0; v < VectorsPerStep; ++v)
            op(i + 4 * v, gains.Gains(v));
        gains.Advance();
    }
    for (int32_t v = 0; i < to; i += 4, ++v)
        op(i, gains.Gains(v));
}

// dst = src × gain, or with Mix dst += src × gain; the gain ramps by step
// per frame when a step is given. Misaligned buffers take the generic form.
template <bool Mix>
void SourceTimesGain(float* dst, const float* src, float gain, const float* step, int32_t n)
{
    if (n <= 0)
        return;
    if (!BothAligned(dst, src)) {
        (Mix ? GenericKernels::MixSamplesWithGain : GenericKernels::ApplyGainRamp)(dst, src, gain, step, n);
        return;
    }
    auto store = [dst](int32_t i, __m128 product) {
        _mm_store_ps(dst + i, Mix ? _mm_add_ps(_mm_load_ps(dst + i), product) : product);
    };
    auto storeOne = [dst](int32_t i, float product) { dst[i] = Mix ? dst[i] + product : product; };
    auto product = [src, store](int32_t i, __m128 g) { store(i, _mm_mul_ps(_mm_load_ps(src + i), g)); };
    int32_t blocked = n & ~3;
    if (step) {
        float s = *step;
        ForEachGainVector(0, blocked, GainSteps(gain, s, 0), product);
        for (int32_t i = blocked; i < n; ++i)
            storeOne(i, src[i] * RampGain(gain, s, i));
    } else {
        ForEachGainVector(0, blocked, ConstantGain(gain), product);
        for (int32_t i = blocked; i < n; ++i)
            storeOne(i, src[i] * gain);
    }
}

// dst = op(dst, src) frame by frame; misaligned buffers take the generic form.
template <typename Generic, typename VectorOp, typename ScalarOp>
void CombineWithSource(float* dst, const float* src, int32_t n, Generic generic, VectorOp vectorOp, ScalarOp scalarOp)
{
    if (n <= 0)
        return;
    if (!BothAligned(dst, src)) {
        generic(dst, src, n);
        return;
    }
    int32_t blocked = n & ~3;
    for (int32_t i = 0; i < blocked; i += 4)
        _mm_store_ps(dst + i, vectorOp(_mm_load_ps(dst + i), _mm_load_ps(src + i)));
    for (int32_t i = blocked; i < n; ++i)
        dst[i] = scalarOp(dst[i], src[i]);
}

// True when every stride-th buffer of the list, from the first, is 16-byte
// aligned.
bool ListAligned(const float* const* list, int32_t count, int32_t stride)
{
    for (int32_t c = 0; c < count; ++c)
        if (uintptr_t(list[c * stride]) & 15)
            return false;
    return true;
}

// v × gain, or v itself for a unity gain: a multiplication by 1.0 would
// flush denormal samples to zero where a copy keeps them.
template <bool Unity>
__m128 Scaled(__m128 v, __m128 gain)
{
    return Unity ? v : _mm_mul_ps(v, gain);
}

// Destinations mixed together per pass of SourceIntoChannels.
constexpr int32_t ChannelsPerPass = 4;

// One source into Count destinations, a vector at a time from frame `from`
// to `to`: the source is read and scaled once for all of them. Every
// destination is read before any is written: blocks of one size often lie a
// multiple of 4 KiB apart, and a read behind a write to the same address
// modulo 4 KiB waits for that write.
template <bool Unity, bool Mix, int32_t Count>
void SourceIntoGroup(float* const* d, const float* src, float gain, int32_t from, int32_t to)
{
    __m128 gain4 = _mm_set1_ps(gain);
    for (int32_t i = from; i < to; i += 4) {
        __m128 product = Scaled<Unity>(_mm_load_ps(src + i), gain4);
        __m128 out[Count];
        for (int32_t c = 0; c < Count; ++c)
            out[c] = Mix ? _mm_add_ps(_mm_load_ps(d[c] + i), product) : product;
        for (int32_t c = 0; c < Count; ++c)
            _mm_store_ps(d[c] + i, out[c]);
    }
}

// The same eight frames at a time where the processor has AVX, which halves
// the stores that bound this loop; built for AVX function by function, the
// same single-precision operations in the same order.
#define WIDE __attribute__((target("avx")))

template <bool Unity, bool Mix, int32_t Count>
WIDE int32_t WideSourceIntoGroup(float* const* d, const float* src, float gain, int32_t to)
{
    __m256 gain8 = _mm256_set1_ps(gain);
    int32_t i = 0;
    for (; i + 8 <= to; i += 8) {
        __m256 product = _mm256_loadu_ps(src + i);
        if (!Unity)
            product = _mm256_mul_ps(product, gain8);
        __m256 out[Count];
        for (int32_t c = 0; c < Count; ++c)
            out[c] = Mix ? _mm256_add_ps(_mm256_loadu_ps(d[c] + i), product) : product;
        for (int32_t c = 0; c < Count; ++c)
            _mm256_storeu_ps(d[c] + i, out[c]);
    }
    return i;
}

#undef WIDE

bool HasAvx()
{
    static const bool available = __builtin_cpu_supports("avx");
    return available;
}

template <bool Unity, bool Mix, int32_t Count>
void SourceIntoListed(float* const* dst, int32_t dstStride, const float* src, float gain, int32_t blocked)
{
    float* d[Count];
    for (int32_t c = 0; c < Count; ++c)
        d[c] = dst[c * dstStride];
    int32_t from = HasAvx() ? WideSourceIntoGroup<Unity, Mix, Count>(d, src, gain, blocked) : 0;
    SourceIntoGroup<Unity, Mix, Count>(d, src, gain, from, blocked);
}

template <bool Unity, bool Mix>
void SourceIntoChannels(float* const* dst, int32_t dstCount, int32_t dstStride, const float* src, float gain,
                        int32_t n)
{
    int32_t blocked = n & ~3;
    for (int32_t first = 0; first < dstCount; first += ChannelsPerPass) {
        float* const* group = dst + first * dstStride;
        switch (std::min(dstCount - first, ChannelsPerPass)) {
        case 1: SourceIntoListed<Unity, Mix, 1>(group, dstStride, src, gain, blocked); break;
        case 2: SourceIntoListed<Unity, Mix, 2>(group, dstStride, src, gain, blocked); break;
        case 3: SourceIntoListed<Unity, Mix, 3>(group, dstStride, src, gain, blocked); break;
        default: SourceIntoListed<Unity, Mix, 4>(group, dstStride, src, gain, blocked); break;
        }
    }
    for (int32_t c = 0; c < dstCount; ++c) {
        float* d = dst[c * dstStride];
        for (int32_t i = blocked; i < n; ++i) {
            float product = Unity ? src[i] : src[i] * gain;
            d[i] = Mix ? d[i] + product : product;
        }
    }
}

// Many sources into one destination, a vector at a time: the destination is
// read and written once, the sources added in their order.
template <bool Unity>
void SourcesIntoChannel(float* dst, const float* const* src, int32_t srcCount, int32_t srcStride, float gain,
                        int32_t n)
{
    __m128 gain4 = _mm_set1_ps(gain);
    int32_t blocked = n & ~3;
    for (int32_t i = 0; i < blocked; i += 4) {
        __m128 sum = _mm_load_ps(dst + i);
        for (int32_t c = 0; c < srcCount; ++c)
            sum = _mm_add_ps(sum, Scaled<Unity>(_mm_load_ps(src[c * srcStride] + i), gain4));
        _mm_store_ps(dst + i, sum);
    }
    for (int32_t i = blocked; i < n; ++i)
        for (int32_t c = 0; c < srcCount; ++c)
            dst[i] += Unity ? src[c * srcStride][i] : src[c * srcStride][i] * gain;
}

} // namespace

void ApplyGainRamp(float* dst, const float* src, float gain, const float* step, int32_t n)
{
    SourceTimesGain<false>(dst, src, gain, step, n);
}

void ApplyGainInPlace(float* buf, float gain, const float* step, int32_t n)
{
    if (n <= 0 || (!step && IsUnityGain(gain)))
        return;
    float s = step ? *step : 0.0f;
    int32_t lead = FramesToAlignment(buf);
    if (lead > n)
        lead = n;
    for (int32_t i = 0; i < lead; ++i)
        buf[i] *= step ? RampGain(gain, s, i) : gain;
    int32_t blockedEnd = lead + ((n - lead) & ~3);
    auto product = [buf](int32_t i, __m128 g) { _mm_store_ps(buf + i, _mm_mul_ps(_mm_load_ps(buf + i), g)); };
    if (step)
        ForEachGainVector(lead, blockedEnd, GainSteps(gain, s, lead), product);
    else
        ForEachGainVector(lead, blockedEnd, ConstantGain(gain), product);
    for (int32_t i = blockedEnd; i < n; ++i)
        buf[i] *= step ? RampGain(gain, s, i) : gain;
}

void MixSamplesWithGain(float* dst, const float* src, float gain, const float* step, int32_t n)
{
    SourceTimesGain<true>(dst, src, gain, step, n);
}

void MultiplySamples(float* dst, const float* src, int32_t n)
{
    CombineWithSource(
        dst, src, n, GenericKernels::MultiplySamples, [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); },
        [](float a, float b) { return a * b; });
}

void AddSamples(float* dst, const float* src, int32_t n)
{
    CombineWithSource(
        dst, src, n, GenericKernels::AddSamples, [](__m128 a, __m128 b) { return _mm_add_ps(a, b); },
        [](float a, float b) { return a + b; });
}

void MixSourceIntoChannels(float* const* dst, int32_t dstCount, int32_t dstStride, const float* src, float gain,
                           bool replace, int32_t n)
{
    if (n <= 0)
        return;
    if ((uintptr_t(src) & 15) || !ListAligned(dst, dstCount, dstStride)) {
        GenericKernels::MixSourceIntoChannels(dst, dstCount, dstStride, src, gain, replace, n);
        return;
    }
    bool unity = gain == 1.0f;
    if (replace)
        (unity ? SourceIntoChannels<true, false> : SourceIntoChannels<false, false>)(dst, dstCount, dstStride, src,
                                                                                     gain, n);
    else
        (unity ? SourceIntoChannels<true, true> : SourceIntoChannels<false, true>)(dst, dstCount, dstStride, src,
                                                                                   gain, n);
}

void MixSourcesIntoChannel(float* dst, const float* const* src, int32_t srcCount, int32_t srcStride, float gain,
                           int32_t n)
{
    if (n <= 0)
        return;
    if ((uintptr_t(dst) & 15) || !ListAligned(src, srcCount, srcStride)) {
        GenericKernels::MixSourcesIntoChannel(dst, src, srcCount, srcStride, gain, n);
        return;
    }
    (gain == 1.0f ? SourcesIntoChannel<true> : SourcesIntoChannel<false>)(dst, src, srcCount, srcStride, gain, n);
}

} // namespace SseKernels
