#pragma once
// Reading a channel segment's frames from its read pointer in the play
// direction: frame j of a read lies j frames after the read pointer, towards
// higher addresses forward and towards lower ones backward. Values are the
// stored format's floats (16-bit × 2^-15, 24-bit × 2^-23, floats as stored).
//
// The interpolation read of an index i and a phase 1 + t is the 4-point
// Lagrange polynomial through frames i − 2 … i + 1 (nodes −1 … 2) at t: the
// point between frames i − 1 and i. Its scalar and four-lane forms evaluate
// the same single-precision operations in the same order, so they give the
// same floats.

#include "samples/core/StoredSampleFormat.h"
#include "voice/KernelPolicies.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

// 1/6 as the float the interpolation weights use.
constexpr float OneSixth = 0.1666666716337204f;

template <typename Format, Dir D>
struct PlayFrames {
    static constexpr std::ptrdiff_t Stride = D == Dir::Fwd ? Format::BytesPerSample : -Format::BytesPerSample;

    static const uint8_t* Address(const uint8_t* readPointer, int32_t j) { return readPointer + j * Stride; }
    static float At(const uint8_t* readPointer, int32_t j) { return Format::Decode(Address(readPointer, j)); }
};

// The 4-point polynomial at phase = 1 + t through a, b, c, d.
inline float Cubic(float a, float b, float c, float d, float phase)
{
    float q1 = phase;
    float q0 = q1 - 1.0f;
    float qm1 = q0 - 1.0f;
    float qm2 = qm1 - 1.0f;
    return (d * q1 * q0 * qm1 - a * q0 * qm1 * qm2) * OneSixth + (b * q1 * qm1 - c * q1 * q0) * qm2 * 0.5f;
}

// With a scale: the polynomial through scale × a … scale × d. For a power
// of two it is the same float as Cubic of the scaled values: every product
// and difference scales exactly (the smallest of them, a 24-bit frame's
// step times two phase distances, lies far above the denormals), so the
// frames can be read unscaled and the scale taken into the two constants.
inline __m128 Cubic(__m128 a, __m128 b, __m128 c, __m128 d, __m128 phase, float scale = 1.0f)
{
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 q1 = phase;
    __m128 q0 = _mm_sub_ps(q1, one);
    __m128 qm1 = _mm_sub_ps(q0, one);
    __m128 qm2 = _mm_sub_ps(qm1, one);
    __m128 outer = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(d, q1), q0), qm1),
                              _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(a, q0), qm1), qm2));
    __m128 inner = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(b, q1), qm1), _mm_mul_ps(_mm_mul_ps(c, q1), q0));
    return _mm_add_ps(_mm_mul_ps(outer, _mm_set1_ps(OneSixth * scale)),
                      _mm_mul_ps(_mm_mul_ps(inner, qm2), _mm_set1_ps(0.5f * scale)));
}

// The factor from a format's stored values to its floats: a power of two.
template <typename Format>
constexpr float StoredScale = 1.0f;
template <>
inline constexpr float StoredScale<Int16Samples> = 1.0f / 32768.0f;
template <>
inline constexpr float StoredScale<Int24Samples> = 1.0f / 8388608.0f;

// Four consecutive stored values from p upward, as floats, unscaled:
// integers as they are stored.
template <typename Format>
__m128 LoadStoredFour(const uint8_t* p);

template <>
inline __m128 LoadStoredFour<Int16Samples>(const uint8_t* p)
{
    __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16));
}

// One 16-byte load for the 12 bytes of four frames; the 4 bytes after them
// lie in the frame after or in the guard frames.
template <>
inline __m128 LoadStoredFour<Int24Samples>(const uint8_t* p)
{
    __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Each value's 3 bytes to the low end of its own 32-bit lane.
    __m128i first = _mm_unpacklo_epi32(raw, _mm_srli_si128(raw, 3));
    __m128i second = _mm_unpacklo_epi32(_mm_srli_si128(raw, 6), _mm_srli_si128(raw, 9));
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(_mm_unpacklo_epi64(first, second), 8), 8));
}

template <>
inline __m128 LoadStoredFour<FloatSamples>(const uint8_t* p)
{
    return _mm_loadu_ps(reinterpret_cast<const float*>(p));
}

// Four consecutive values from p upward as the format's floats, or as
// stored (Stored).
template <typename Format, bool Stored = false>
__m128 LoadFour(const uint8_t* p)
{
    if constexpr (Stored || StoredScale<Format> == 1.0f)
        return LoadStoredFour<Format>(p);
    else
        return _mm_mul_ps(LoadStoredFour<Format>(p), _mm_set1_ps(StoredScale<Format>));
}

// Frames j … j + 3 of a read, in play order.
template <typename Format, Dir D, bool Stored = false>
__m128 PlayFramesFour(const uint8_t* readPointer, int32_t j)
{
    if constexpr (D == Dir::Fwd) {
        return LoadFour<Format, Stored>(PlayFrames<Format, D>::Address(readPointer, j));
    } else {
        __m128 lowFirst = LoadFour<Format, Stored>(PlayFrames<Format, D>::Address(readPointer, j + 3));
        return _mm_shuffle_ps(lowFirst, lowFirst, _MM_SHUFFLE(0, 1, 2, 3));
    }
}

// Where the frames j of a read come from: At(j) one frame, Four(j) frames
// j … j + 3 in play order. Linear reads take them from consecutive stored
// frames; the ring reads of streamed voices wrap them round a ring.
template <typename Format, Dir D>
struct LinearFrames {
    const uint8_t* readPointer;

    float At(int32_t j) const { return PlayFrames<Format, D>::At(readPointer, j); }
    __m128 Four(int32_t j) const { return PlayFramesFour<Format, D>(readPointer, j); }
};

// The value a body writes for index i and phase: the frame under the read
// position (i − 1), or the interpolation read.
template <typename Format, Dir D, Interp I>
struct FrameRead {
    template <typename Frames>
    static float From(const Frames& frames, int32_t index, float phase)
    {
        if constexpr (I == Interp::Copy) {
            (void)phase;
            return frames.At(index - 1);
        } else {
            return Cubic(frames.At(index - 2), frames.At(index - 1), frames.At(index), frames.At(index + 1), phase);
        }
    }

    static float One(const uint8_t* readPointer, int32_t index, float phase)
    {
        return From(LinearFrames<Format, D>{readPointer}, index, phase);
    }

    // Four output frames at the indices and phases of four lanes. Copy reads
    // take consecutive indices.
    [[gnu::always_inline]] static __m128 Four(const uint8_t* readPointer, const int32_t* index, __m128 phase)
    {
        if constexpr (I == Interp::Copy) {
            return PlayFramesFour<Format, D>(readPointer, index[0] - 1);
        } else {
            __m128 a = PlayFramesFour<Format, D, true>(readPointer, index[0] - 2);
            __m128 b = PlayFramesFour<Format, D, true>(readPointer, index[1] - 2);
            __m128 c = PlayFramesFour<Format, D, true>(readPointer, index[2] - 2);
            __m128 d = PlayFramesFour<Format, D, true>(readPointer, index[3] - 2);
            // Lane rows to tap columns.
            _MM_TRANSPOSE4_PS(a, b, c, d);
            return Cubic(a, b, c, d, phase, StoredScale<Format>);
        }
    }
};
