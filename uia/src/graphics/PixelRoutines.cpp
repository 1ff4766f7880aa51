#include "uia/src/graphics/PixelRoutines.h"

#include "gp/src/Common/SystemInfo.h"

#include <algorithm>
#include <cstring>

namespace OV::UIA {

namespace {

// Red and blue travel together in one word, green alone: each product stays
// below 2^16 in its own byte pair, so one multiply serves two channels.
inline uint32_t BlendSource(uint32_t target, uint32_t source)
{
    uint32_t alpha = source >> 24;
    uint32_t keep = 255 - alpha;
    uint32_t redBlue = ((source & 0xFF00FF) * alpha + (target & 0xFF00FF) * keep) >> 8 & 0xFF00FF;
    uint32_t green = ((source & 0xFF00) * alpha + (target & 0xFF00) * keep) >> 8 & 0xFF00;
    uint32_t blended = redBlue | green;
    // Selects, not branches, so that the loop stays one vector body.
    uint32_t result = alpha == 255 ? source : blended;
    return alpha == 0 ? target : result;
}

// Built twice and chosen once, at first use: with SSE4.1's 32-bit lane
// multiply the loop becomes half as long as the base instruction set's.
// The choice is an ordinary pointer rather than a loader-resolved clone,
// whose resolver would run before a sanitizer's runtime is ready.
__attribute__((always_inline)) inline void BlendRowBody(uint32_t* __restrict target,
                                                        const uint32_t* __restrict source, int64_t count)
{
    for (int64_t x = 0; x < count; ++x)
        target[x] = BlendSource(target[x], source[x]);
}

__attribute__((target("sse4.1"))) void BlendRowSse41(uint32_t* __restrict target, const uint32_t* __restrict source,
                                                     int64_t count)
{
    BlendRowBody(target, source, count);
}

void BlendRowBase(uint32_t* __restrict target, const uint32_t* __restrict source, int64_t count)
{
    BlendRowBody(target, source, count);
}

using BlendRowRoutine = void (*)(uint32_t*, const uint32_t*, int64_t);

BlendRowRoutine SelectBlendRow()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") ? BlendRowSse41 : BlendRowBase;
}

} // namespace

void FillGeneric(uint32_t* first, int64_t stride, int32_t width, int32_t height, uint32_t colour)
{
    uint32_t alpha = colour >> 24;
    if (alpha == 0)
        return;
    ForEachRun(first, stride, width, height, [&](uint32_t* run, int64_t count) {
        if (alpha == 255)
            std::fill_n(run, count, colour);
        else
            for (int64_t x = 0; x < count; ++x)
                run[x] = BlendSolid(run[x], colour, alpha);
    });
}

void BlitGeneric(uint32_t* target, int64_t targetStride, const uint32_t* source, int64_t sourceStride,
                 int32_t width, int32_t height, bool blend)
{
    if (width <= 0 || height <= 0)
        return;
    if (!blend) {
        if (targetStride == width && sourceStride == width) {
            std::memmove(target, source, size_t(width) * size_t(height) * 4);
            return;
        }
        for (int32_t y = 0; y < height; ++y)
            std::memmove(target + y * targetStride, source + y * sourceStride, size_t(width) * 4);
        return;
    }
    static const BlendRowRoutine blendRow = SelectBlendRow();
    for (int32_t y = 0; y < height; ++y)
        blendRow(target + y * targetStride, source + y * sourceStride, width);
}

FillRoutine SelectFill(uint32_t features)
{
    using namespace OV::GP;
    bool mmx = (features & FeatureMmx) != 0;
    bool sse = (features & FeatureSse) != 0;
    if (mmx && sse && (features & FeatureSse2) != 0)
        return FillSse2;
    if (mmx && sse)
        return FillSse;
    // Processors with MMX but no SSE cannot run this 64-bit code, so no
    // variant of their own is kept.
    return FillGeneric;
}

} // namespace OV::UIA
