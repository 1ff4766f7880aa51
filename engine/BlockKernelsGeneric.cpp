/*
 * The scalar loops behind the block kernels, one frame at a time. The two-buffer SSE kernels also
 * fall back on them for misaligned buffers, so a change to the arithmetic here must be matched
 * there.
 */
#include "engine/BlockKernelForms.h"
#include "engine/GainRamp.h"

namespace GenericKernels {

void ApplyGainRamp(float* dst, const float* src, float gain, const float* step, int32_t n)
{
    if (step) {
        // Each gain comes from the start gain and the frame index, not from a running sum, so
        // rounding errors do not build up along the block.
        float s = *step;
        for (int32_t i = 0; i < n; ++i)
            dst[i] = src[i] * RampGain(gain, s, i);
    } else {
        for (int32_t i = 0; i < n; ++i)
            dst[i] = src[i] * gain;
    }
}

void ApplyGainInPlace(float* buf, float gain, const float* step, int32_t n)
{
    if (step) {
        float s = *step;
        for (int32_t i = 0; i < n; ++i)
            buf[i] *= RampGain(gain, s, i);
    } else if (!IsUnityGain(gain)) {
        // Unity gain never reaches this loop and leaves the buffer untouched.
        for (int32_t i = 0; i < n; ++i)
            buf[i] *= gain;
    }
}

void MixSamplesWithGain(float* dst, const float* src, float gain, const float* step, int32_t n)
{
    if (step) {
        float s = *step;
        for (int32_t i = 0; i < n; ++i)
            dst[i] += src[i] * RampGain(gain, s, i);
    } else {
        for (int32_t i = 0; i < n; ++i)
            dst[i] += src[i] * gain;
    }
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

} // namespace GenericKernels
