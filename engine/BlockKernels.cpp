/*
 * Sends each gain, multiply and add kernel to its SSE or generic build by SseAvailable, and builds
 * channel mixing on top of them. MixChannelsWithGain pairs the channels and MixChannelPair picks
 * the cheapest kernel for each pair. MixWithSmoothedGain runs its own loop, since its gain depends
 * on the frame before and is carried between blocks in gainState.
 */
#include "engine/BlockKernels.h"

#include "engine/BlockKernelForms.h"
#include "engine/HighResolutionCounter.h"

#include <cmath>
#include <cstring>

void ApplyGainRamp(float* dst, const float* src, float gain, const float* step, int32_t n)
{
    if (SseAvailable)
        SseKernels::ApplyGainRamp(dst, src, gain, step, n);
    else
        GenericKernels::ApplyGainRamp(dst, src, gain, step, n);
}

void ApplyGainInPlace(float* buf, float gain, const float* step, int32_t n)
{
    if (SseAvailable)
        SseKernels::ApplyGainInPlace(buf, gain, step, n);
    else
        GenericKernels::ApplyGainInPlace(buf, gain, step, n);
}

void MixSamplesWithGain(float* dst, const float* src, float gain, const float* step, int32_t n)
{
    if (SseAvailable)
        SseKernels::MixSamplesWithGain(dst, src, gain, step, n);
    else
        GenericKernels::MixSamplesWithGain(dst, src, gain, step, n);
}

void MultiplySamples(float* dst, const float* src, int32_t n)
{
    if (SseAvailable)
        SseKernels::MultiplySamples(dst, src, n);
    else
        GenericKernels::MultiplySamples(dst, src, n);
}

void AddSamples(float* dst, const float* src, int32_t n)
{
    if (SseAvailable)
        SseKernels::AddSamples(dst, src, n);
    else
        GenericKernels::AddSamples(dst, src, n);
}

void CopySamples(float* dst, const float* src, int32_t n)
{
    // A negative count cast to size_t would become a huge length, so it is stopped here; memmove
    // allows the two buffers to overlap.
    if (n > 0)
        std::memmove(dst, src, size_t(n) * sizeof(float));
}

void ZeroFill(void* p, int32_t bytes)
{
    if (bytes > 0)
        std::memset(p, 0, size_t(bytes));
}

namespace {

// A gain of exactly 1 needs no multiplication, so it becomes a plain copy or add; the null step
// keeps other gains constant over the block.
void MixChannelPair(float* dst, const float* src, int32_t n, float gain, bool replace)
{
    if (gain == 1.0f) {
        if (replace)
            CopySamples(dst, src, n);
        else
            AddSamples(dst, src, n);
    } else if (replace) {
        ApplyGainRamp(dst, src, gain, nullptr, n);
    } else {
        MixSamplesWithGain(dst, src, gain, nullptr, n);
    }
}

} // namespace

void MixChannelsWithGain(float* const* dst, const float* const* src, int32_t dstCount, int32_t srcCount,
                         int32_t n, float gain, bool replace)
{
    if (dstCount <= 0 || srcCount <= 0)
        return;
    if (dstCount == srcCount) {
        for (int32_t i = 0; i < dstCount; ++i)
            MixChannelPair(dst[i], src[i], n, gain, replace);
    } else if (srcCount == 1) {
        for (int32_t i = 0; i < dstCount; ++i)
            MixChannelPair(dst[i], src[0], n, gain, replace);
    } else if (dstCount == 1) {
        for (int32_t i = 0; i < srcCount; ++i)
            MixChannelPair(dst[0], src[i], n, gain, replace);
    } else if (dstCount > srcCount) {
        // The sources repeat over the destinations: with 2 sources and 4 destinations they are
        // taken in the order 0, 1, 0, 1.
        for (int32_t i = 0; i < dstCount; ++i)
            MixChannelPair(dst[i], src[i % srcCount], n, gain, replace);
    } else {
        for (int32_t i = 0; i < srcCount; ++i)
            MixChannelPair(dst[i % dstCount], src[i], n, gain, replace);
    }
}

void MixWithSmoothedGain(float* dst, const float* src, float* gainState, float target, const float* mod,
                         int32_t n, bool replace)
{
    // Decided once per block: when the gains are close enough, the whole block runs at the stored
    // gain and gainState stays as it is.
    bool smoothing = GainsDiffer(*gainState, target);
    float g = *gainState;
    for (int32_t i = 0; i < n; ++i) {
        float v = (mod ? src[i] * mod[i] : src[i]) * g;
        dst[i] = replace ? v : dst[i] + v;
        if (smoothing)
            g = SmoothGainStep(g, target);
    }
    // Storing the last gain lets the next block go on from there without a step in level.
    if (smoothing && n > 0)
        *gainState = g;
}

// The tolerance is absolute, so 0 and 0.0000005 count as equal; a NaN on either side also gives
// false.
bool ValuesDiffer(float a, float b) { return std::fabs(a - b) > 1e-6f; }
