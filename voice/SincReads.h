#pragma once
// Band-limited reads of a channel segment through a pair of sinc tables.
//
// The value at index i and phase 1 + t (the point between frames i − 1 and
// i of the read, as for the 4-point read) is g times the sum of two wings:
// the left wing weighs frame i − 1 − k with the coefficient of argument
// (t + k)·s, the right wing frame i + k with that of ((1 − t) + k)·s, for
// k = 0, 1, … while the argument lies below the table's wing length W. The
// frame's own step r picks the table: above 1.0 the down table with
// s = entries / r and g = 1 / r, so that the filter narrows to the output's
// band; otherwise the up table with s = entries and g = 1. Frames outside
// the data add nothing.
//
// Three forms compute it. The point read sums the wings directly, each from
// the nearest frame outward, the left wing first; the ring form keeps a
// run's converted frames in a ring (taps of consecutive frames overlap in
// all but about r frames) and sums in the same order, adding zero for
// frames outside the data, so both give the same floats. The grouped form takes four taps of
// a wing per step with four-lane arithmetic; its arguments and coefficients
// are the same floats (each argument is computed from its k, never
// accumulated), and only its order of summing differs.

#include "voice/SegmentReads.h"
#include "voice/SincTable.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

// The ring holds this many converted frames. Steps up to MaxStep keep a
// frame's taps well within it.
constexpr int32_t SincRingSize = 8192;
constexpr int32_t SincRingMask = SincRingSize - 1;

// A table pair as a voice carries it, and the data frames of a read:
// frames firstFrame … frameEnd − 1 of the read hold data. The reads take
// indices 1 … frameEnd (the read position lies at or before the last
// frame), as the kernel's limits keep them.
struct SincSource {
    const SincTable* down;
    const SincTable* up;
    int32_t firstFrame;
    int32_t frameEnd;
};

// The filter of one output frame.
struct SincFilter {
    const SincPair* pairs;
    float wing;
    float step;
    float gain;
};

// The table, step and gain of a frame whose step is r (held: 0 … MaxStep).
inline SincFilter SincFilterFor(const SincSource& source, float r)
{
    if (r > 1.0f) {
        const SincTable& t = *source.down;
        return {t.pairs.data(), float(t.wingLength), float(t.entriesPerZeroCrossing) / r, 1.0f / r};
    }
    const SincTable& t = *source.up;
    return {t.pairs.data(), float(t.wingLength), float(t.entriesPerZeroCrossing), 1.0f};
}

// The coefficient of an argument 0 ≤ u < W.
inline float SincCoefficient(const SincPair* pairs, float u)
{
    int32_t m = int32_t(u);
    const SincPair& p = pairs[m];
    return p.value + (u - float(m)) * p.delta;
}

template <typename Format, Dir D>
struct SincRead {
    using Frames = PlayFrames<Format, D>;

    // The point read at index and phase.
    static float One(const uint8_t* readPointer, const SincSource& source, int32_t index, float phase, float r)
    {
        return OneFrom(LinearFrames<Format, D>{readPointer}, source, index, phase, r);
    }

    template <typename Frames>
    static float OneFrom(const Frames& frames, const SincSource& source, int32_t index, float phase, float r)
    {
        const SincFilter f = SincFilterFor(source, r);
        const float t = phase - 1.0f;
        float sum = 0.0f;
        const int32_t left = index - source.firstFrame;
        float kf = 0.0f;
        for (int32_t k = 0; k < left; ++k, kf += 1.0f) {
            float u = (t + kf) * f.step;
            if (!(u < f.wing))
                break;
            sum += SincCoefficient(f.pairs, u) * frames.At(index - 1 - k);
        }
        const int32_t right = source.frameEnd - index;
        const float rightT = 1.0f - t;
        kf = 0.0f;
        for (int32_t k = 0; k < right; ++k, kf += 1.0f) {
            float u = (rightT + kf) * f.step;
            if (!(u < f.wing))
                break;
            sum += SincCoefficient(f.pairs, u) * frames.At(index + k);
        }
        return f.gain * sum;
    }

    // The ring form's frame: the frames both wings cover into the ring
    // (those not in it yet), then each wing's coefficients taken as they
    // are summed, in the point read's order. The wings' tap counts come
    // first, from an estimate set right by the same arguments the sums
    // compute, so that the sums run without a test per tap.
    struct Ring {
        float* values;
        // Frames stored … stored + held − 1 are in the ring.
        int32_t stored = 0;
        int32_t held = 0;

        float One(const uint8_t* readPointer, const SincSource& source, const SincFilter& f, int32_t index,
                  float phase)
        {
            const float t = phase - 1.0f;
            const float rightT = 1.0f - t;
            const int32_t left = Taps(f, t);
            const int32_t right = Taps(f, rightT);
            const int32_t first = index - left;
            const int32_t end = index + right;
            if (first < stored || first > stored + held) {
                stored = first;
                held = 0;
            }
            for (int32_t frame = stored + held; frame < end; ++frame, ++held) {
                bool data = frame >= source.firstFrame && frame < source.frameEnd;
                values[uint32_t(frame) & SincRingMask] = data ? Frames::At(readPointer, frame) : 0.0f;
            }
            if (held > SincRingSize) {
                stored += held - SincRingSize;
                held = SincRingSize;
            }
            float sum = 0.0f;
            float kf = 0.0f;
            for (int32_t k = 0; k < left; ++k, kf += 1.0f)
                sum += SincCoefficient(f.pairs, (t + kf) * f.step) * values[uint32_t(index - 1 - k) & SincRingMask];
            kf = 0.0f;
            for (int32_t k = 0; k < right; ++k, kf += 1.0f)
                sum += SincCoefficient(f.pairs, (rightT + kf) * f.step) * values[uint32_t(index + k) & SincRingMask];
            return f.gain * sum;
        }

    private:
        // The taps of a wing whose nearest argument is t · s: the k from 0
        // on whose argument (t + k) · s lies below the wing length. The
        // arguments grow with k, so the count is the first k whose argument
        // does not.
        static int32_t Taps(const SincFilter& f, float t)
        {
            auto inside = [&](int32_t k) { return (t + float(k)) * f.step < f.wing; };
            int32_t k = std::max(int32_t(f.wing / f.step - t), 0);
            while (k > 0 && !inside(k - 1))
                --k;
            while (inside(k))
                ++k;
            return k;
        }
    };

    // The grouped form: four taps per step. A group of the left wing reads
    // the four frames below and at its nearest frame, one of the right wing
    // the four at and above it; a group is taken while its nearest tap
    // exists. Its other lanes may lie up to three frames outside the data,
    // where the guard frames hold 0, or past the wing, where the table's
    // slack holds 0 (up to 3 × entries past it: 4 × entries are there), so
    // they add nothing.
    static float Grouped(const uint8_t* readPointer, const SincSource& source, int32_t index, float phase, float r)
    {
        return GroupedFrom(LinearFrames<Format, D>{readPointer}, source, index, phase, r);
    }

    template <typename Frames>
    static float GroupedFrom(const Frames& frames, const SincSource& source, int32_t index, float phase, float r)
    {
        const SincFilter f = SincFilterFor(source, r);
        const __m128 t = _mm_set1_ps(phase - 1.0f);
        const __m128 rightT = _mm_sub_ps(_mm_set1_ps(1.0f), t);
        const __m128 step = _mm_set1_ps(f.step);
        const __m128 four = _mm_set1_ps(4.0f);
        __m128 sum = _mm_setzero_ps();
        __m128 k = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
        for (int32_t j = index - 1; j >= source.firstFrame; j -= 4, k = _mm_add_ps(k, four)) {
            __m128 u = _mm_mul_ps(_mm_add_ps(t, k), step);
            if (!(_mm_cvtss_f32(u) < f.wing))
                break;
            __m128 x = frames.Four(j - 3);
            x = _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 2, 3));
            sum = _mm_add_ps(sum, _mm_mul_ps(Coefficients(f.pairs, u), x));
        }
        k = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
        for (int32_t j = index; j < source.frameEnd; j += 4, k = _mm_add_ps(k, four)) {
            __m128 u = _mm_mul_ps(_mm_add_ps(rightT, k), step);
            if (!(_mm_cvtss_f32(u) < f.wing))
                break;
            __m128 x = frames.Four(j);
            sum = _mm_add_ps(sum, _mm_mul_ps(Coefficients(f.pairs, u), x));
        }
        alignas(16) float lane[4];
        _mm_store_ps(lane, sum);
        return f.gain * (((lane[0] + lane[1]) + lane[2]) + lane[3]);
    }

private:
    static __m128 Coefficients(const SincPair* pairs, __m128 u)
    {
        __m128i m = _mm_cvttps_epi32(u);
        __m128 frac = _mm_sub_ps(u, _mm_cvtepi32_ps(m));
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), m);
        __m128 low = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(pairs + at[0]))),
                                  reinterpret_cast<const __m64*>(pairs + at[1]));
        __m128 high = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(pairs + at[2]))),
                                   reinterpret_cast<const __m64*>(pairs + at[3]));
        __m128 value = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        __m128 delta = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
        return _mm_add_ps(value, _mm_mul_ps(frac, delta));
    }
};
