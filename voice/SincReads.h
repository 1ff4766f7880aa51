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
#include <cstring>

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

    // The ring form's frames of a run at one step. The frames a frame's
    // wings may cover go into the ring (those not in it yet), converted in
    // runs: the ring is a window of consecutive frames, moved back to the
    // start of its buffer when it would run past the end, so that four
    // neighbouring frames are one load. The wings are walked four taps at
    // a time: a group's arguments, coefficients and products are the point
    // read's floats, computed lane by lane, and its products are added to
    // the sum one after another in the point read's order; lanes past the
    // wing's last tap add nothing (their products are cleared, and adding
    // +0 never changes a sum that starts at +0). A frame's coefficients
    // depend on its phase alone: where the run's phases come round within
    // KeptPhases frames (steps whose fraction is a simple fraction:
    // octaves, fifths of a just scale), each phase's coefficients are
    // worked out once and kept. Two frames are summed side by side, each
    // in its own order, so that the two chains of additions overlap.
    struct Ring {
        static constexpr int32_t KeptPhases = 4;

        // keep: the run's phases take at most KeptPhases values.
        Ring(float* ring, const SincFilter& filter, bool keep)
            : values(ring), f(filter), pairs(filter.pairs), step(_mm_set1_ps(filter.step)),
              wing(_mm_set1_ps(filter.wing)), cover(CoverOf(filter)),
              keepPhases(keep && cover / 4 < KeptGroups)
        {
        }

        // The frame at index and phase.
        float One(const uint8_t* readPointer, const SincSource& source, int32_t index, float phase)
        {
            const Frame a = FrameAt(index, phase);
            Cover(readPointer, source, index - cover, index + cover);
            __m128 sum = _mm_setzero_ps();
            Wing(sum, a, Left, 0);
            Wing(sum, a, Right, 0);
            return f.gain * _mm_cvtss_f32(sum);
        }

        // Two frames, the first at index and phase, into out[0] and out[1].
        void Two(const uint8_t* readPointer, const SincSource& source, int32_t index, float phase, int32_t index2,
                 float phase2, float* out)
        {
            const Frame a = FrameAt(index, phase);
            const Frame b = FrameAt(index2, phase2);
            Cover(readPointer, source, index - cover, index2 + cover);
            __m128 sumA = _mm_setzero_ps();
            __m128 sumB = _mm_setzero_ps();
            Wings(sumA, a, sumB, b, Left);
            Wings(sumA, a, sumB, b, Right);
            out[0] = f.gain * _mm_cvtss_f32(sumA);
            out[1] = f.gain * _mm_cvtss_f32(sumB);
        }

    private:
        enum Way : int32_t { Left = 0, Right = 1 };
        static constexpr int32_t Full = 0xF;

        // The groups of coefficients kept per wing of a phase: enough for
        // frames of either quality up to ratio 8.
        static constexpr int32_t KeptGroups = 26;

        // A phase's coefficients, when kept: per wing, group g's four and
        // the bits of the lanes holding taps.
        struct Kept {
            float t = -1.0f;
            __m128 coefficients[2][KeptGroups];
            int32_t lanes[2][KeptGroups + 1];
        };

        // An output frame: its index, each wing's nearest argument over
        // the step, and its kept coefficients or none.
        struct Frame {
            int32_t index;
            __m128 t[2];
            const Kept* kept;
        };

        // The frames a wing may reach from its nearest one, in whole
        // groups: a wing holds at most reach + 2 taps.
        static int32_t CoverOf(const SincFilter& filter)
        {
            const int32_t taps = int32_t(filter.wing / filter.step) + 2;
            return 4 * ((taps + 3) / 4);
        }

        Frame FrameAt(int32_t index, float phase)
        {
            const float t = phase - 1.0f;
            Frame frame{index, {_mm_set1_ps(t), _mm_set1_ps(1.0f - t)}, nullptr};
            if (keepPhases)
                frame.kept = KeptAt(frame, t);
            return frame;
        }

        // The kept coefficients of phase 1 + t, worked out on first use.
        const Kept* KeptAt(const Frame& frame, float t)
        {
            for (const Kept& k : kept)
                if (k.t == t)
                    return &k;
            Kept& k = kept[next];
            next = (next + 1) % KeptPhases;
            k.t = t;
            for (int32_t way : {Left, Right}) {
                int32_t g = 0;
                for (int32_t lanes = Full; lanes == Full; ++g) {
                    __m128 u = Arguments(frame, way, g);
                    lanes = _mm_movemask_ps(_mm_cmplt_ps(u, wing));
                    k.lanes[way][g] = lanes;
                    if (lanes != 0)
                        k.coefficients[way][g] = Coefficients(pairs, u);
                }
                k.lanes[way][g] = 0;
            }
            return &k;
        }

        // Lane l of group g of a wing: tap 4g + l, argument (t + 4g + l) · s.
        __m128 Arguments(const Frame& frame, int32_t way, int32_t g) const
        {
            const __m128 k = _mm_add_ps(_mm_set1_ps(float(4 * g)), _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f));
            return _mm_mul_ps(_mm_add_ps(frame.t[way], k), step);
        }

        // The products of group g of a wing into p, lanes without a tap 0;
        // returns the bits of the lanes holding taps (taps come first).
        int32_t Group(const Frame& frame, int32_t way, int32_t g, __m128& p) const
        {
            __m128 c;
            __m128 held;
            int32_t lanes;
            if (frame.kept != nullptr) {
                lanes = frame.kept->lanes[way][g];
                if (lanes == 0)
                    return 0;
                c = frame.kept->coefficients[way][g];
                held = PrefixMask(lanes);
            } else {
                const __m128 u = Arguments(frame, way, g);
                held = _mm_cmplt_ps(u, wing);
                lanes = _mm_movemask_ps(held);
                if (lanes == 0)
                    return 0;
                c = Coefficients(pairs, u);
            }
            // Left taps walk down from index − 1, right ones up from index.
            __m128 x;
            if (way == Left) {
                x = _mm_loadu_ps(values + (frame.index - 4 - 4 * g - base));
                x = _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 2, 3));
            } else {
                x = _mm_loadu_ps(values + (frame.index + 4 * g - base));
            }
            p = _mm_and_ps(_mm_mul_ps(c, x), held);
            return lanes;
        }

        static __m128 PrefixMask(int32_t lanes)
        {
            const __m128i n = _mm_set1_epi32(lanes);
            const __m128i bit = _mm_setr_epi32(1, 2, 4, 8);
            return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(n, bit), bit));
        }

        // sum + p0 + p1 + p2 + p3, one addition after another.
        static __m128 AddLanes(__m128 sum, __m128 p)
        {
            sum = _mm_add_ss(sum, p);
            sum = _mm_add_ss(sum, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
            sum = _mm_add_ss(sum, _mm_movehl_ps(p, p));
            return _mm_add_ss(sum, _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)));
        }

        // A wing's groups from g on.
        void Wing(__m128& sum, const Frame& frame, int32_t way, int32_t g) const
        {
            for (int32_t lanes = Full; lanes == Full; ++g) {
                __m128 p;
                lanes = Group(frame, way, g, p);
                if (lanes != 0)
                    sum = AddLanes(sum, p);
            }
        }

        // The same wing of two frames, group by group while both go on.
        void Wings(__m128& sumA, const Frame& a, __m128& sumB, const Frame& b, int32_t way) const
        {
            int32_t g = 0;
            int32_t lanesA = Full;
            int32_t lanesB = Full;
            for (; lanesA == Full && lanesB == Full; ++g) {
                __m128 pA;
                __m128 pB;
                lanesA = Group(a, way, g, pA);
                lanesB = Group(b, way, g, pB);
                if (lanesA != 0)
                    sumA = AddLanes(sumA, pA);
                if (lanesB != 0)
                    sumB = AddLanes(sumB, pB);
            }
            if (lanesA == Full)
                Wing(sumA, a, way, g);
            if (lanesB == Full)
                Wing(sumB, b, way, g);
        }

        // Frames first … end − 1 into the ring, those outside the data as 0.
        void Cover(const uint8_t* readPointer, const SincSource& source, int32_t first, int32_t end)
        {
            if (first < stored || first > stored + held) {
                base = first;
                stored = first;
                held = 0;
            }
            if (end - base > SincRingSize) {
                held = stored + held - first;
                std::memmove(values, values + (first - base), size_t(held) * sizeof(float));
                base = first;
                stored = first;
            }
            int32_t frame = stored + held;
            const int32_t dataFirst = std::clamp(source.firstFrame, frame, end);
            const int32_t dataEnd = std::clamp(source.frameEnd, dataFirst, end);
            for (; frame < dataFirst; ++frame)
                values[frame - base] = 0.0f;
            for (; frame < dataEnd; ++frame)
                values[frame - base] = Frames::At(readPointer, frame);
            for (; frame < end; ++frame)
                values[frame - base] = 0.0f;
            held = end - stored;
        }

        // Frame base + j at values[j]; frames stored … stored + held − 1
        // are there.
        float* values;
        SincFilter f;
        const SincPair* pairs;
        __m128 step;
        __m128 wing;
        int32_t cover;
        bool keepPhases;
        int32_t base = 0;
        int32_t stored = 0;
        int32_t held = 0;
        Kept kept[KeptPhases];
        int32_t next = 0;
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
