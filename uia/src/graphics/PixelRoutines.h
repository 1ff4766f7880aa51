#pragma once
// The pixel loops under every drawing operation of an image. A fill writes a
// solid ARGB colour over a block of rows: alpha 255 stores the colour,
// alpha 0 leaves the block, any other alpha a blends each of red, green and
// blue as (colour × a + old × (256 − a)) >> 8 and leaves alpha 0. A blit
// copies a block, either as it is or blended by each source pixel's alpha
// a: 255 copies, 0 leaves, otherwise (source × a + old × (255 − a)) >> 8
// with alpha 0. Rows are `stride` words apart.

#include <cstdint>

namespace OV::UIA {

using FillRoutine = void (*)(uint32_t* first, int64_t stride, int32_t width, int32_t height, uint32_t colour);
using BlitRoutine = void (*)(uint32_t* target, int64_t targetStride, const uint32_t* source, int64_t sourceStride,
                             int32_t width, int32_t height, bool blend);

void FillGeneric(uint32_t* first, int64_t stride, int32_t width, int32_t height, uint32_t colour);
// Two pixels at a time in 64-bit lanes.
void FillSse(uint32_t* first, int64_t stride, int32_t width, int32_t height, uint32_t colour);
// Four pixels at a time in 128-bit lanes.
void FillSse2(uint32_t* first, int64_t stride, int32_t width, int32_t height, uint32_t colour);
void BlitGeneric(uint32_t* target, int64_t targetStride, const uint32_t* source, int64_t sourceStride,
                 int32_t width, int32_t height, bool blend);

// The fill for a processor-feature word (bit 0 MMX, bit 1 SSE, bit 3 SSE2).
FillRoutine SelectFill(uint32_t features);

// One pixel of a solid colour whose alpha is neither 0 nor 255.
inline uint32_t BlendSolid(uint32_t old, uint32_t colour, uint32_t alpha)
{
    uint32_t keep = 256 - alpha;
    uint32_t red = (((colour >> 16) & 0xFF) * alpha + ((old >> 16) & 0xFF) * keep) >> 8;
    uint32_t green = (((colour >> 8) & 0xFF) * alpha + ((old >> 8) & 0xFF) * keep) >> 8;
    uint32_t blue = ((colour & 0xFF) * alpha + (old & 0xFF) * keep) >> 8;
    return red << 16 | green << 8 | blue;
}

// Calls run(first pixel, count) for each row of a block, or once for the
// whole block when its rows follow each other without a gap.
template <class Run>
inline void ForEachRun(uint32_t* first, int64_t stride, int32_t width, int32_t height, Run run)
{
    if (width <= 0 || height <= 0)
        return;
    if (stride == width) {
        run(first, int64_t(width) * height);
        return;
    }
    for (int32_t y = 0; y < height; ++y)
        run(first + y * stride, int64_t(width));
}

// One solid-colour write of any alpha.
inline void PutSolid(uint32_t& pixel, uint32_t colour)
{
    uint32_t alpha = colour >> 24;
    if (alpha == 255)
        pixel = colour;
    else if (alpha != 0)
        pixel = BlendSolid(pixel, colour, alpha);
}

} // namespace OV::UIA
