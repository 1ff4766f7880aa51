#include "engine/BlockKernelForms.h"
#include "engine/GainRamp.h"

#include <cstdint>
#include <emmintrin.h>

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

} // namespace SseKernels
