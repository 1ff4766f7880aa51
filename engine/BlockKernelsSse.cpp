#include "engine/BlockKernelForms.h"
#include "engine/GainRamp.h"

#include <cstdint>
#include <emmintrin.h>

namespace SseKernels {
namespace {

bool BothAligned(const void* a, const void* b) { return ((uintptr_t(a) | uintptr_t(b)) & 15) == 0; }

// Frames before the first 16-byte boundary of buf.
int32_t FramesToAlignment(const float* buf) { return int32_t(((16 - (uintptr_t(buf) & 15)) & 15) / 4); }

// The gains of frames i … i + 3: gain + (i, i + 1, i + 2, i + 3) × step. The
// index vector is made from i at every call, so that the iterations carry no
// dependency from one to the next.
struct GainVector {
    GainVector(float gain, float step) : gain4(_mm_set1_ps(gain)), step4(_mm_set1_ps(step)) {}
    __m128 At(int32_t i) const
    {
        __m128 index4 = _mm_add_ps(_mm_cvtepi32_ps(_mm_set1_epi32(i)), offsets);
        return _mm_add_ps(gain4, _mm_mul_ps(index4, step4));
    }

    __m128 gain4, step4;
    __m128 offsets = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
};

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
    int32_t blocked = n & ~3;
    if (step) {
        float s = *step;
        GainVector g(gain, s);
        for (int32_t i = 0; i < blocked; i += 4)
            store(i, _mm_mul_ps(_mm_load_ps(src + i), g.At(i)));
        for (int32_t i = blocked; i < n; ++i)
            storeOne(i, src[i] * RampGain(gain, s, i));
    } else {
        __m128 g = _mm_set1_ps(gain);
        for (int32_t i = 0; i < blocked; i += 4)
            store(i, _mm_mul_ps(_mm_load_ps(src + i), g));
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
    if (step) {
        GainVector g(gain, s);
        for (int32_t i = lead; i < blockedEnd; i += 4)
            _mm_store_ps(buf + i, _mm_mul_ps(_mm_load_ps(buf + i), g.At(i)));
    } else {
        __m128 g = _mm_set1_ps(gain);
        for (int32_t i = lead; i < blockedEnd; i += 4)
            _mm_store_ps(buf + i, _mm_mul_ps(_mm_load_ps(buf + i), g));
    }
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

} // namespace SseKernels
