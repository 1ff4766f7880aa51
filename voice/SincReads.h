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

    // The ring form's frames of a run at one step: the frames the wings
    // cover go into the ring (those not in it yet), then the wings are
    // summed in the point read's order. The wings' tap counts come first,
    // from an estimate set right by the same arguments the sums compute, so
    // that the sums run without a test per tap; the estimate's quotient is
    // the run's, worked out once. A frame's coefficients depend on its
    // phase alone: where the run's phases come round within KeptPhases
    // frames (steps whose fraction is a simple fraction: octaves, fifths
    // of a just scale), each phase's coefficients are worked out once and
    // kept. Two frames are summed side by side, each in its own order, so
    // that the two chains of additions overlap.
    struct Ring {
        static constexpr int32_t KeptPhases = 4;

        // keep: the run's phases take at most KeptPhases values.
        Ring(float* ring, const SincFilter& filter, bool keep)
            : values(ring), f(filter), reach(filter.wing / filter.step), keepPhases(keep)
        {
        }

        // The frame at index and phase.
        float One(const uint8_t* readPointer, const SincSource& source, int32_t index, float phase)
        {
            const Wings& w = WingsAt(phase);
            Cover(readPointer, source, index - w.left, index + w.right);
            float sum = 0.0f;
            Sum(sum, w, index - 1, -1, 0, w.left);
            Sum(sum, w, index, 1, 0, w.right);
            return f.gain * sum;
        }

        // Two frames, the first at index and phase, into out[0] and out[1].
        void Two(const uint8_t* readPointer, const SincSource& source, int32_t index, float phase, int32_t index2,
                 float phase2, float* out)
        {
            const Wings& a = WingsAt(phase);
            const Wings& b = WingsAt(phase2);
            Cover(readPointer, source, std::min(index - a.left, index2 - b.left),
                  std::max(index + a.right, index2 + b.right));
            float sumA = 0.0f;
            float sumB = 0.0f;
            const int32_t left = std::min(a.left, b.left);
            Sum2(sumA, a, index - 1, sumB, b, index2 - 1, -1, left);
            Sum(sumA, a, index - 1, -1, left, a.left);
            Sum(sumB, b, index2 - 1, -1, left, b.left);
            const int32_t right = std::min(a.right, b.right);
            Sum2(sumA, a, index, sumB, b, index2, 1, right);
            Sum(sumA, a, index, 1, right, a.right);
            Sum(sumB, b, index2, 1, right, b.right);
            out[0] = f.gain * sumA;
            out[1] = f.gain * sumB;
        }

    private:
        // The coefficients kept per phase: enough for both wings of a
        // perfect-quality frame at ratio 2, of a high-quality one at 8.
        static constexpr int32_t KeptTaps = 72;

        // A phase's wings: t = phase − 1, the tap counts, and, when kept,
        // the left wing's coefficients from k = 0 followed by the right's.
        struct Wings {
            float t = -1.0f;
            int32_t left = 0;
            int32_t right = 0;
            bool kept = false;
            float coefficients[KeptTaps];
        };

        const Wings& WingsAt(float phase)
        {
            const float t = phase - 1.0f;
            if (keepPhases)
                for (const Wings& w : wings)
                    if (w.t == t)
                        return w;
            Wings& w = wings[next];
            next = (next + 1) % KeptPhases;
            w.t = t;
            w.left = Taps(t);
            w.right = Taps(1.0f - t);
            w.kept = keepPhases && w.left + w.right <= KeptTaps;
            if (w.kept) {
                for (int32_t k = 0; k < w.left; ++k)
                    w.coefficients[k] = Coefficient(w, -1, k);
                for (int32_t k = 0; k < w.right; ++k)
                    w.coefficients[w.left + k] = Coefficient(w, 1, k);
            }
            return w;
        }

        // Tap k's coefficient of the left (way −1) or right wing.
        float Coefficient(const Wings& w, int32_t way, int32_t k) const
        {
            const float t = way < 0 ? w.t : 1.0f - w.t;
            return SincCoefficient(f.pairs, (t + float(k)) * f.step);
        }

        // Frames first … end − 1 into the ring, those outside the data as 0.
        void Cover(const uint8_t* readPointer, const SincSource& source, int32_t first, int32_t end)
        {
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
        }

        float At(int32_t frame) const { return values[uint32_t(frame) & SincRingMask]; }

        // Taps k = from … to − 1 of a wing whose nearest frame is near and
        // whose frames walk by way.
        void Sum(float& sum, const Wings& w, int32_t near, int32_t way, int32_t from, int32_t to) const
        {
            if (w.kept) {
                const float* c = w.coefficients + (way < 0 ? 0 : w.left);
                for (int32_t k = from; k < to; ++k)
                    sum += c[k] * At(near + way * k);
                return;
            }
            for (int32_t k = from; k < to; ++k)
                sum += Coefficient(w, way, k) * At(near + way * k);
        }

        // Taps 0 … to − 1 of two frames' wings that walk the same way.
        void Sum2(float& sumA, const Wings& a, int32_t nearA, float& sumB, const Wings& b, int32_t nearB,
                  int32_t way, int32_t to) const
        {
            if (a.kept && b.kept) {
                const float* ca = a.coefficients + (way < 0 ? 0 : a.left);
                const float* cb = b.coefficients + (way < 0 ? 0 : b.left);
                for (int32_t k = 0; k < to; ++k) {
                    sumA += ca[k] * At(nearA + way * k);
                    sumB += cb[k] * At(nearB + way * k);
                }
                return;
            }
            const float tA = way < 0 ? a.t : 1.0f - a.t;
            const float tB = way < 0 ? b.t : 1.0f - b.t;
            float kf = 0.0f;
            for (int32_t k = 0; k < to; ++k, kf += 1.0f) {
                sumA += SincCoefficient(f.pairs, (tA + kf) * f.step) * At(nearA + way * k);
                sumB += SincCoefficient(f.pairs, (tB + kf) * f.step) * At(nearB + way * k);
            }
        }

        // The taps of a wing whose nearest argument is t · s: the k from 0
        // on whose argument (t + k) · s lies below the wing length. The
        // arguments grow with k, so the count is the first k whose argument
        // does not.
        int32_t Taps(float t) const
        {
            auto inside = [&](int32_t k) { return (t + float(k)) * f.step < f.wing; };
            int32_t k = std::max(int32_t(reach - t), 0);
            while (k > 0 && !inside(k - 1))
                --k;
            while (inside(k))
                ++k;
            return k;
        }

        float* values;
        SincFilter f;
        // The wing length in arguments of one frame: a wing whose nearest
        // argument is t · s holds about reach − t taps.
        float reach;
        bool keepPhases;
        // Frames stored … stored + held − 1 are in the ring.
        int32_t stored = 0;
        int32_t held = 0;
        Wings wings[KeptPhases];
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
