/*
 * Fills with a solid colour through 128-bit registers. Opaque colours go to StoreRun, which aligns
 * its wide stores and overwrites; translucent ones are blended in unaligned groups of eight and
 * four pixels, with BlendSolid finishing the run. Fully transparent colours leave the pixels
 * untouched.
 */
#include "uia/src/graphics/PixelRoutines.h"

#include <emmintrin.h>

#include <cstdint>

namespace OV::UIA {

namespace {

// Below this many pixels the lanes do not pay for their set-up.
constexpr int64_t ShortRun = 8;

// Stores singly up to a 16-byte boundary, then in blocks of 16 and 4, then singly again. A run of
// 30 pixels starting 4 bytes past a boundary splits into 3, 16, 8 and 3.
void StoreRun(uint32_t* run, int64_t count, uint32_t colour)
{
    // _mm_store_si128 needs a 16-byte aligned address and can fault on any other, so this loop
    // must come first.
    int64_t x = 0;
    for (; x < count && (reinterpret_cast<uintptr_t>(run + x) & 15) != 0; ++x)
        run[x] = colour;
    __m128i value = _mm_set1_epi32(int32_t(colour));
    for (; x + 16 <= count; x += 16) {
        _mm_store_si128(reinterpret_cast<__m128i*>(run + x), value);
        _mm_store_si128(reinterpret_cast<__m128i*>(run + x + 4), value);
        _mm_store_si128(reinterpret_cast<__m128i*>(run + x + 8), value);
        _mm_store_si128(reinterpret_cast<__m128i*>(run + x + 12), value);
    }
    for (; x + 4 <= count; x += 4)
        _mm_store_si128(reinterpret_cast<__m128i*>(run + x), value);
    for (; x < count; ++x)
        run[x] = colour;
}

} // namespace

void FillSse2(uint32_t* first, int64_t stride, int32_t width, int32_t height, uint32_t colour)
{
    uint32_t alpha = colour >> 24;
    if (alpha == 0)
        return;
    if (alpha == 255) {
        ForEachRun(first, stride, width, height, [&](uint32_t* run, int64_t count) { StoreRun(run, count, colour); });
        return;
    }
    // Per pixel four 16-bit lanes blue, green, red, alpha: the colour's
    // share is added as a constant, the old pixel's is multiplied in, and
    // the alpha lane is zeroed by both.
    short keep = short(256 - alpha);
    // A product above 32767 turns negative here, but its 16 bits stay the same: 255 * 200 = 51000
    // is held as -14536. The low multiply, the wrapping add and the logical shift all work on
    // those bits.
    short red = short(((colour >> 16) & 0xFF) * alpha);
    short green = short(((colour >> 8) & 0xFF) * alpha);
    short blue = short((colour & 0xFF) * alpha);
    __m128i keepLanes = _mm_set_epi16(0, keep, keep, keep, 0, keep, keep, keep);
    __m128i colourLanes = _mm_set_epi16(0, red, green, blue, 0, red, green, blue);
    __m128i zero = _mm_setzero_si128();
    auto blend4 = [&](__m128i pixels) {
        __m128i low = _mm_unpacklo_epi8(pixels, zero);
        __m128i high = _mm_unpackhi_epi8(pixels, zero);
        low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(low, keepLanes), colourLanes), 8);
        high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(high, keepLanes), colourLanes), 8);
        // Each lane is at most 255 after the shift, so packing never clamps.
        return _mm_packus_epi16(low, high);
    };
    ForEachRun(first, stride, width, height, [&](uint32_t* run, int64_t count) {
        int64_t x = 0;
        if (count >= ShortRun) {
            for (; x + 8 <= count; x += 8) {
                __m128i* at = reinterpret_cast<__m128i*>(run + x);
                __m128i a = _mm_loadu_si128(at);
                __m128i b = _mm_loadu_si128(at + 1);
                _mm_storeu_si128(at, blend4(a));
                _mm_storeu_si128(at + 1, blend4(b));
            }
            for (; x + 4 <= count; x += 4) {
                __m128i* at = reinterpret_cast<__m128i*>(run + x);
                _mm_storeu_si128(at, blend4(_mm_loadu_si128(at)));
            }
        }
        for (; x < count; ++x)
            run[x] = BlendSolid(run[x], colour, alpha);
    });
}

} // namespace OV::UIA
