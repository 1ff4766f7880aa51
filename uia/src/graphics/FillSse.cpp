/*
 * Blends a solid colour over runs of pixels, two at a time in MMX registers. A colour with alpha 0
 * draws nothing and one with alpha 255 is stored as it is; the others are mixed in lanes, with
 * BlendSolid taking short runs and leftover pixels.
 */
#include "uia/src/graphics/PixelRoutines.h"

#include <mmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace OV::UIA {

namespace {

constexpr int64_t ShortRun = 4;

} // namespace

void FillSse(uint32_t* first, int64_t stride, int32_t width, int32_t height, uint32_t colour)
{
    uint32_t alpha = colour >> 24;
    if (alpha == 0)
        return;
    if (alpha == 255) {
        ForEachRun(first, stride, width, height,
                   [&](uint32_t* run, int64_t count) { std::fill_n(run, count, colour); });
        return;
    }
    // One pixel in four 16-bit lanes blue, green, red, alpha, as in the
    // 128-bit variant.
    short keep = short(256 - alpha);
    __m64 keepLanes = _mm_set_pi16(0, keep, keep, keep);
    __m64 colourLanes = _mm_set_pi16(0, short(((colour >> 16) & 0xFF) * alpha), short(((colour >> 8) & 0xFF) * alpha),
                                     short((colour & 0xFF) * alpha));
    __m64 zero = _mm_setzero_si64();
    // Alpha 128, colour channel 100 and old channel 200 give (200 * 128 + 100 * 128) >> 8 = 150.
    // The sum is at most 65280, so it fits an unsigned lane.
    auto blend1 = [&](__m64 pixel) {
        return _mm_srli_pi16(_mm_add_pi16(_mm_mullo_pi16(pixel, keepLanes), colourLanes), 8);
    };
    ForEachRun(first, stride, width, height, [&](uint32_t* run, int64_t count) {
        int64_t x = 0;
        if (count >= ShortRun)
            for (; x + 2 <= count; x += 2) {
                __m64 pixels;
                std::memcpy(&pixels, run + x, 8);
                __m64 low = blend1(_mm_unpacklo_pi8(pixels, zero));
                __m64 high = blend1(_mm_unpackhi_pi8(pixels, zero));
                __m64 result = _mm_packs_pu16(low, high);
                std::memcpy(run + x, &result, 8);
            }
        for (; x < count; ++x)
            run[x] = BlendSolid(run[x], colour, alpha);
    });
    // MMX shares its registers with the x87 unit, so x87 floating-point code run afterwards could
    // go wrong without this.
    _mm_empty();
}

} // namespace OV::UIA
