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
// run's converted frames in a window that moves with the run (taps of
// consecutive frames overlap in all but about r frames) and sums in the
// same order, adding zero for frames outside the data, so both give the
// same floats. The grouped form takes four taps of a wing per step with
// four-lane arithmetic; its arguments and coefficients are the same floats
// (each argument is computed from its k, never accumulated), and only its
// order of summing differs.

#include "voice/SegmentReads.h"
#include "voice/SincTable.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The ring holds this many converted frames. Steps up to MaxStep keep a
// frame's taps well within it.
constexpr int32_t SincRingSize = 8192;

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
    // the sum one after another in the point read's order. Every frame of
    // the run walks as many groups per wing as the widest wing at the run's
    // step needs; lanes past a wing's last tap add nothing (their products
    // are cleared, and adding +0 never changes a sum that starts at +0). A
    // frame's coefficients depend on its phase alone: where the run's
    // phases come round within KeptPhases frames (steps whose fraction is
    // a simple fraction: octaves, fifths of a just scale), each phase's
    // coefficients are worked out once and kept. Two frames are summed side
    // by side, each in its own order, so that the two chains of additions
    // overlap.
    struct Ring {
        static constexpr int32_t KeptPhases = 4;

        // keep: the run's phases take at most KeptPhases values; the run's
        // frames lie below the limit.
        Ring(float* ring, const SincFilter& filter, bool keep, int32_t limit)
            : values(ring), f(filter), step(_mm_set1_ps(filter.step)), wing(_mm_set1_ps(filter.wing)),
              leftTaps(Taps(filter, 0.0f)), rightTaps(Taps(filter, 1.0f - std::nextafter(1.0f, 0.0f))),
              groups((std::max(leftTaps, rightTaps) + 3) / 4), keepPhases(keep && groups <= KeptGroups),
              readEnd(limit - 1 + rightTaps)
        {
        }

        // The frame at index and phase.
        float One(const uint8_t* readPointer, const SincSource& source, int32_t index, float phase)
        {
            Cover(readPointer, source, index, index);
            return keepPhases ? OneAs<true>(index, phase) : OneAs<false>(index, phase);
        }

        // Two frames, the first at index and phase, into out[0] and out[1].
        void Two(const uint8_t* readPointer, const SincSource& source, int32_t index, float phase, int32_t index2,
                 float phase2, float* out)
        {
            Cover(readPointer, source, index, index2);
            if (keepPhases)
                TwoAs<true>(index, phase, index2, phase2, out);
            else
                TwoAs<false>(index, phase, index2, phase2, out);
        }

    private:
        enum Way : int32_t { Left = 0, Right = 1 };

        // The groups of coefficients kept per wing of a phase: enough for
        // frames of either quality up to ratio 8.
        static constexpr int32_t KeptGroups = 25;

        // A phase's coefficients, when kept: per wing, group g's four and
        // the lanes holding taps.
        struct Kept {
            float t = -1.0f;
            __m128 coefficients[2][KeptGroups];
            __m128 held[2][KeptGroups];
        };

        // An output frame: its index, each wing's nearest argument over
        // the step, and its kept coefficients or none.
        struct Frame {
            int32_t index;
            __m128 t[2];
            const Kept* kept;
        };

        // The taps of a wing whose nearest argument is t · s: the k from 0
        // on whose argument (t + k) · s lies below the wing length.
        static int32_t Taps(const SincFilter& filter, float t)
        {
            int32_t k = 0;
            for (float kf = 0.0f; (t + kf) * filter.step < filter.wing; kf += 1.0f)
                ++k;
            return k;
        }

        template <bool Keep>
        float OneAs(int32_t index, float phase)
        {
            const Frame a = FrameAt<Keep>(index, phase);
            __m128 sum = _mm_setzero_ps();
            for (int32_t g = 0; g < groups; ++g)
                sum = AddLanes(sum, Group<Keep, Left>(a, g));
            for (int32_t g = 0; g < groups; ++g)
                sum = AddLanes(sum, Group<Keep, Right>(a, g));
            return f.gain * _mm_cvtss_f32(sum);
        }

        template <bool Keep>
        void TwoAs(int32_t index, float phase, int32_t index2, float phase2, float* out)
        {
            const Frame a = FrameAt<Keep>(index, phase);
            const Frame b = FrameAt<Keep>(index2, phase2);
            __m128 sumA = _mm_setzero_ps();
            __m128 sumB = _mm_setzero_ps();
            for (int32_t g = 0; g < groups; ++g) {
                sumA = AddLanes(sumA, Group<Keep, Left>(a, g));
                sumB = AddLanes(sumB, Group<Keep, Left>(b, g));
            }
            for (int32_t g = 0; g < groups; ++g) {
                sumA = AddLanes(sumA, Group<Keep, Right>(a, g));
                sumB = AddLanes(sumB, Group<Keep, Right>(b, g));
            }
            out[0] = f.gain * _mm_cvtss_f32(sumA);
            out[1] = f.gain * _mm_cvtss_f32(sumB);
        }

        template <bool Keep>
        Frame FrameAt(int32_t index, float phase)
        {
            const float t = phase - 1.0f;
            Frame frame{index, {_mm_set1_ps(t), _mm_set1_ps(1.0f - t)}, nullptr};
            if constexpr (Keep)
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
            for (int32_t way : {Left, Right})
                for (int32_t g = 0; g < groups; ++g) {
                    const __m128 u = Arguments(frame, way, g);
                    k.held[way][g] = _mm_cmplt_ps(u, wing);
                    k.coefficients[way][g] = CoefficientsAt(u);
                }
            return &k;
        }

        // Lane l of group g of a wing: tap 4g + l, argument (t + 4g + l) · s.
        __m128 Arguments(const Frame& frame, int32_t way, int32_t g) const
        {
            const __m128 k = _mm_add_ps(_mm_set1_ps(float(4 * g)), _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f));
            return _mm_mul_ps(_mm_add_ps(frame.t[way], k), step);
        }

        // The coefficients of a group's arguments; those past the wing
        // (which can lie more steps past it than the table's zero slack
        // covers) read its first zero entry.
        __m128 CoefficientsAt(__m128 u) const { return Coefficients(f.pairs, _mm_min_ps(u, wing)); }

        // The products of group g of a wing, lanes without a tap 0.
        template <bool Keep, Way way>
        __m128 Group(const Frame& frame, int32_t g) const
        {
            __m128 c;
            __m128 held;
            if constexpr (Keep) {
                c = frame.kept->coefficients[way][g];
                held = frame.kept->held[way][g];
            } else {
                const __m128 u = Arguments(frame, way, g);
                held = _mm_cmplt_ps(u, wing);
                c = CoefficientsAt(u);
            }
            // Left taps walk down from index − 1, right ones up from index.
            __m128 x;
            if constexpr (way == Left) {
                x = _mm_loadu_ps(values + (frame.index - 4 - 4 * g - base));
                x = _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 2, 3));
            } else {
                x = _mm_loadu_ps(values + (frame.index + 4 * g - base));
            }
            return _mm_and_ps(_mm_mul_ps(c, x), held);
        }

        // sum + p0 + p1 + p2 + p3, one addition after another.
        static __m128 AddLanes(__m128 sum, __m128 p)
        {
            sum = _mm_add_ss(sum, p);
            sum = _mm_add_ss(sum, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
            sum = _mm_add_ss(sum, _mm_movehl_ps(p, p));
            return _mm_add_ss(sum, _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)));
        }

        // The positions the groups of frames index … index2 read into the
        // ring: frames index − 4 · groups … index2 + 4 · groups − 1. Only
        // frames some tap of the run takes are read from the data (the
        // point read reads no others, and a streamed read holds no more);
        // the others, and those outside the data, hold 0. Frames are
        // converted Ahead at a time, so that most pairs find theirs there.
        void Cover(const uint8_t* readPointer, const SincSource& source, int32_t index, int32_t index2)
        {
            if (index2 + 4 * groups > base + held)
                Extend(readPointer, source, index, index2);
        }

        static constexpr int32_t Ahead = 128;

        void Extend(const uint8_t* readPointer, const SincSource& source, int32_t index, int32_t index2)
        {
            const int32_t first = index - 4 * groups;
            const int32_t end = index2 + 4 * groups;
            if (held == 0 || first < base || first > base + held) {
                base = first;
                held = 0;
                // The left wings of this frame and the later ones reach
                // no further back.
                readFirst = index - leftTaps;
            }
            int32_t last = end + Ahead;
            if (last - base > SincRingSize) {
                held -= first - base;
                std::memmove(values, values + (first - base), size_t(held) * sizeof(float));
                base = first;
                last = std::min(last, base + SincRingSize);
            }
            int32_t frame = base + held;
            const int32_t dataFirst = std::clamp(std::max(source.firstFrame, readFirst), frame, last);
            const int32_t dataEnd = std::clamp(std::min(source.frameEnd, readEnd), dataFirst, last);
            for (; frame < dataFirst; ++frame)
                values[frame - base] = 0.0f;
            for (; frame < dataEnd; ++frame)
                values[frame - base] = Frames::At(readPointer, frame);
            for (; frame < last; ++frame)
                values[frame - base] = 0.0f;
            held = last - base;
        }

        // Frame base + j at values[j], for j = 0 … held − 1.
        float* values;
        SincFilter f;
        __m128 step;
        __m128 wing;
        // The most taps a wing of the run's step holds, and the groups that
        // take them: arguments grow with the nearest one, so the left wing
        // is widest at phase 1 and the right one at the phase just below 2.
        int32_t leftTaps;
        int32_t rightTaps;
        int32_t groups;
        bool keepPhases;
        // The frames taps of the run may take: readFirst … readEnd − 1.
        int32_t readFirst = 0;
        int32_t readEnd;
        int32_t base = 0;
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
