/*
 * Plain scalar loops, one frame at a time, which also serve the SSE forms whenever a buffer they
 * need aligned is not. The two gain kernels with separate buffers share SourceTimesGain, while the
 * channel forms walk a strided list of buffers and finish one channel before starting the next.
 */
#include "engine/kernels/BlockKernelForms.h"
#include "engine/kernels/GainRamp.h"

namespace GenericKernels {

namespace {

// dst = src × gain, or with Mix dst += src × gain; the gain ramps by step
// per frame when a step is given.
template <bool Mix>
void SourceTimesGain(float* dst, const float* src, float gain, const float* step, int32_t n)
{
    // Mix is fixed at compile time; without it dst is never read and may hold anything.
    auto store = [dst](int32_t i, float product) { dst[i] = Mix ? dst[i] + product : product; };
    if (step) {
        // Read once before the loop, so writes through dst cannot change the step.
        float s = *step;
        for (int32_t i = 0; i < n; ++i)
            store(i, src[i] * RampGain(gain, s, i));
    } else {
        for (int32_t i = 0; i < n; ++i)
            store(i, src[i] * gain);
    }
}

} // namespace

void ApplyGainRamp(float* dst, const float* src, float gain, const float* step, int32_t n)
{
    SourceTimesGain<false>(dst, src, gain, step, n);
}

void ApplyGainInPlace(float* buf, float gain, const float* step, int32_t n)
{
    // A given step takes precedence over the unity test, since a ramp that starts at 1 still moves
    // away from it.
    if (step) {
        float s = *step;
        for (int32_t i = 0; i < n; ++i)
            buf[i] *= RampGain(gain, s, i);
    } else if (!IsUnityGain(gain)) {
        for (int32_t i = 0; i < n; ++i)
            buf[i] *= gain;
    }
}

void MixSamplesWithGain(float* dst, const float* src, float gain, const float* step, int32_t n)
{
    SourceTimesGain<true>(dst, src, gain, step, n);
}

void MultiplySamples(float* dst, const float* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] *= src[i];
}

void AddSamples(float* dst, const float* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] += src[i];
}

void MixSourceIntoChannels(float* const* dst, int32_t dstCount, int32_t dstStride, const float* src, float gain,
                           bool replace, int32_t n)
{
    for (int32_t c = 0; c < dstCount; ++c) {
        // A stride of 2 with three destinations picks entries 0, 2 and 4.
        float* d = dst[c * dstStride];
        for (int32_t i = 0; i < n; ++i) {
            float product = gain == 1.0f ? src[i] : src[i] * gain;
            d[i] = replace ? product : d[i] + product;
        }
    }
}

void MixSourcesIntoChannel(float* dst, const float* const* src, int32_t srcCount, int32_t srcStride, float gain,
                           int32_t n)
{
    // Each frame receives its sources in list order, as in the SSE form; another order could round
    // differently.
    for (int32_t c = 0; c < srcCount; ++c) {
        const float* s = src[c * srcStride];
        for (int32_t i = 0; i < n; ++i)
            dst[i] += gain == 1.0f ? s[i] : s[i] * gain;
    }
}

} // namespace GenericKernels
