/*
 * Forwards each elementary kernel to its SSE or generic build by testing SseAvailable on every
 * call, and builds the multichannel mix on top of them. MixChannelsWithGain first decides whether
 * the channels can be handled together: if so, it hands whole lists of them to the strided forms,
 * otherwise it goes through MixChannelPair one pair at a time. The smoothed mix stands apart as a
 * plain scalar loop, since each frame's gain depends on the one before, and it carries that gain
 * between blocks through the caller's state.
 */
#include "engine/kernels/BlockKernels.h"

#include "engine/kernels/BlockKernelForms.h"
#include "engine/kernels/HighResolutionCounter.h"

#include <algorithm>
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
    // memmove allows the two blocks to overlap or be the same. The test also keeps a negative n
    // from becoming a huge size_t.
    if (n > 0)
        std::memmove(dst, src, size_t(n) * sizeof(float));
}

void ZeroFill(void* p, int32_t bytes)
{
    if (bytes > 0)
        std::memset(p, 0, size_t(bytes));
}

namespace {

void MixChannelPair(float* dst, const float* src, int32_t n, float gain, bool replace)
{
    // The comparison is exact, so a gain of 1.000001 still multiplies. With replace the old
    // contents of dst are never read.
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

// True when no destination block shares a float with a source block or with
// another destination block: then the channels can be mixed a vector at a
// time across all pairs with the results of one pair after another.
bool ChannelsApart(float* const* dst, const float* const* src, int32_t dstCount, int32_t srcCount, int32_t n)
{
    // The ranges are half-open, so blocks lying back to back count as apart: with n = 64 a block
    // spans 256 bytes, and one starting exactly 256 bytes after another does not overlap it. n
    // must be positive here, which MixChannelsWithGain ensures before calling.
    uintptr_t bytes = uintptr_t(n) * sizeof(float);
    auto overlap = [bytes](const float* a, const float* b) {
        return uintptr_t(a) < uintptr_t(b) + bytes && uintptr_t(b) < uintptr_t(a) + bytes;
    };
    // Overlap is symmetric, so each destination is compared only with the later ones. Sources are
    // not compared with each other, because they are only read.
    for (int32_t d = 0; d < dstCount; ++d) {
        for (int32_t other = d + 1; other < dstCount; ++other)
            if (overlap(dst[d], dst[other]))
                return false;
        for (int32_t s = 0; s < srcCount; ++s)
            if (overlap(dst[d], src[s]))
                return false;
    }
    return true;
}

void MixSourceIntoChannels(float* const* dst, int32_t dstCount, int32_t dstStride, const float* src, float gain,
                           bool replace, int32_t n)
{
    if (SseAvailable)
        SseKernels::MixSourceIntoChannels(dst, dstCount, dstStride, src, gain, replace, n);
    else
        GenericKernels::MixSourceIntoChannels(dst, dstCount, dstStride, src, gain, replace, n);
}

void MixSourcesIntoChannel(float* dst, const float* const* src, int32_t srcCount, int32_t srcStride, float gain,
                           int32_t n)
{
    if (SseAvailable)
        SseKernels::MixSourcesIntoChannel(dst, src, srcCount, srcStride, gain, n);
    else
        GenericKernels::MixSourcesIntoChannel(dst, src, srcCount, srcStride, gain, n);
}

// Channels fewer than the sources, apart: each destination takes its
// sources in order in one pass, or with replace just the last of them, as
// each write would replace the one before.
void MixDownChannels(float* const* dst, const float* const* src, int32_t dstCount, int32_t srcCount, int32_t n,
                     float gain, bool replace)
{
    for (int32_t d = 0; d < dstCount; ++d) {
        // This is (srcCount - d) / dstCount rounded up, the number of sources among d, d +
        // dstCount and so on. Five sources into two destinations give 3 for d = 0 (sources 0, 2,
        // 4) and 2 for d = 1 (sources 1, 3); with replace, sources 4 and 3 are the ones written.
        int32_t sources = (srcCount - d + dstCount - 1) / dstCount;
        if (replace)
            MixSourceIntoChannels(dst + d, 1, 1, src[d + (sources - 1) * dstCount], gain, true, n);
        else
            MixSourcesIntoChannel(dst[d], src + d, sources, dstCount, gain, n);
    }
}

} // namespace

void MixChannelsWithGain(float* const* dst, const float* const* src, int32_t dstCount, int32_t srcCount,
                         int32_t n, float gain, bool replace)
{
    // Zero counts would divide by zero in the pairing below.
    if (dstCount <= 0 || srcCount <= 0 || n <= 0)
        return;
    // Overlapping blocks need the strict pair order, because a later pair may read what an earlier
    // one wrote. Equal counts give each source a single destination, so there is no pass to share.
    if (dstCount == srcCount || !ChannelsApart(dst, src, dstCount, srcCount, n)) {
        // One pair after another, in the order the pairing rule gives.
        for (int32_t i = 0; i < std::max(dstCount, srcCount); ++i)
            MixChannelPair(dst[i % dstCount], src[i % srcCount], n, gain, replace);
    } else if (dstCount > srcCount) {
        // Destination s + k × sources takes source s: each source once for
        // all its destinations.
        for (int32_t s = 0; s < srcCount; ++s)
            MixSourceIntoChannels(dst + s, (dstCount - s + srcCount - 1) / srcCount, srcCount, src[s], gain,
                                  replace, n);
    } else {
        MixDownChannels(dst, src, dstCount, srcCount, n, gain, replace);
    }
}

void MixWithSmoothedGain(float* dst, const float* src, float* gainState, float target, const float* mod,
                         int32_t n, bool replace)
{
    // Decided once for the block: a gain that reaches the target midway keeps stepping. Frame 0
    // uses the stored state itself, so going from 0 to 1 the first frame is silent and the second
    // has a gain of about 0.00056.
    bool smoothing = GainsDiffer(*gainState, target);
    float g = *gainState;
    for (int32_t i = 0; i < n; ++i) {
        float v = (mod ? src[i] * mod[i] : src[i]) * g;
        dst[i] = replace ? v : dst[i] + v;
        if (smoothing)
            g = SendGainStep(g, target);
    }
    // Without smoothing the state is not snapped to the target but stays exactly as it was.
    if (smoothing && n > 0)
        *gainState = g;
}

// The limit is absolute, not relative to the size of the values. A NaN on either side compares
// false and so counts as no difference.
bool ValuesDiffer(float a, float b) { return std::fabs(a - b) > 1e-6f; }
