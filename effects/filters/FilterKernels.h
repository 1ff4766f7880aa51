#pragma once
// The block kernels of the filters: one template that runs a filter's
// sections over frames offset .. offset + count − 1 of every input channel
// below inputChannels into the same output channel (written or added; the
// input sample is read before its output is written, so the two may be one
// buffer), with the section structure as a policy.
//
// A second-order section step sums in single precision in one fixed order,
// 1e-28 + b1·x1 + b2·x2 + a1·y1 + a2·y2 + b0·x. The structures are written
// once over the lane type: a float runs one channel, an SSE vector four
// channels side by side (lane j channel j of the group) with the same
// operations in the same order, so both forms give the same floats bit for
// bit and a channel may change form from one call to the next. With
// SseAvailable, calls of 32 frames or more take the channels in groups of up
// to four while at least two are left; a last single channel and shorter
// calls run one channel at a time.
// The clip blend L(v) = c + k (v − c), c being v held to ±1, passes values
// within ±1 and scales the excess beyond by k.

#include "effects/filters/BiquadSection.h"
#include "effects/base/DspModule.h"
#include "dsp/src/SimdFlag.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Per channel: the two previous inputs of each section, then the two
// previous outputs of each section.
template <int32_t Sections, typename Lane = float>
struct SectionHistory {
    Lane x[Sections][2];
    Lane y[Sections][2];
};

// Per channel: the previous input of each first-order section, then the
// previous output of each.
template <int32_t Sections, typename Lane = float>
struct FirstOrderHistory {
    Lane x[Sections];
    Lane y[Sections];
};

// The coefficients are floats, or lanes of their own beside the history's.
template <typename Lane, typename Section = BiquadSection>
inline Lane SectionOutput(const Section& k, const Lane* x, const Lane* y, Lane in)
{
    Lane out = DenormalGuard + k.b1 * x[0];
    out = out + k.b2 * x[1];
    out = out + k.a1 * y[0];
    out = out + k.a2 * y[1];
    return out + k.b0 * in;
}

// Within ±1 the value comes back as it is: the common case costs a compare
// the processor predicts, off the recursion's path. (c + k·0 is v itself,
// but for −0, which the vector form turns into +0; every sum a clipped value
// enters starts from +1e-28, so no output differs.)
inline float ClipBlend(float v, float k)
{
    if (v > 1.0f)
        return 1.0f + k * (v - 1.0f);
    if (v < -1.0f)
        return -1.0f + k * (v - -1.0f);
    return v;
}

// Four channels' samples side by side: the SSE register as a plain vector
// type, so that the section steps' arithmetic reads the same for both lane
// types.
typedef float FloatLanes __attribute__((vector_size(16)));

// The clip blend on four lanes; a NaN lane stays NaN as in the scalar form
// (the SSE minimum and maximum answer their second operand then).
inline FloatLanes ClipBlend(FloatLanes v, float k)
{
    FloatLanes c = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_set1_ps(-1.0f), v));
    return c + k * (v - c);
}

// |v| on either lane type (the sign bit cleared, as fabs does).
inline float LaneAbs(float v) { return std::fabs(v); }
inline FloatLanes LaneAbs(FloatLanes v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }

// Per lane: v held to ±limit, and the smaller of limit and v; a NaN lane
// stays NaN (the SSE minimum and maximum answer their second operand then).
// A curve pinned beyond ±limit to its own value there can run on the held
// value instead of choosing the pinned value afterwards: the hold works
// beside the curve's arithmetic, not after it.
inline FloatLanes HoldWithin(FloatLanes v, float limit)
{
    return _mm_min_ps(_mm_set1_ps(limit), _mm_max_ps(_mm_set1_ps(-limit), v));
}
inline FloatLanes AtMost(float limit, FloatLanes v) { return _mm_min_ps(_mm_set1_ps(limit), v); }

// Where a series kernel applies the clip blend: on the input, after a
// section (its result becomes that section's newest output and the next
// section's input), or nowhere.
constexpr int32_t ClipInput = -1;
constexpr int32_t NoClip = 99;

// Moves a section's histories on by one sample.
template <typename History, typename Lane>
void PushSection(History& h, int32_t s, Lane in, Lane out)
{
    h.x[s][1] = h.x[s][0];
    h.x[s][0] = in;
    h.y[s][1] = h.y[s][0];
    h.y[s][0] = out;
}

// Sections in series with the clip blend at ClipAt; the output times the
// filter gain when Scaled.
template <int32_t Sections, int32_t ClipAt, bool Scaled>
struct SeriesShape {
    template <typename Lane>
    using Lanes = SectionHistory<Sections, Lane>;
    using History = Lanes<float>;
    template <typename Lane>
    static Lane Step(Lanes<Lane>& h, const BiquadSection* k, Lane x, float blend, float gain)
    {
        if constexpr (ClipAt == ClipInput)
            x = ClipBlend(x, blend);
        for (int32_t s = 0; s < Sections; ++s) {
            Lane y = SectionOutput(k[s], h.x[s], h.y[s], x);
            if (s == ClipAt)
                y = ClipBlend(y, blend);
            PushSection(h, s, x, y);
            x = y;
        }
        if constexpr (Scaled)
            return x * gain;
        return x;
    }
};

// Two sections on the same input, their outputs summed.
struct ParallelShape {
    template <typename Lane>
    using Lanes = SectionHistory<2, Lane>;
    using History = Lanes<float>;
    template <typename Lane>
    static Lane Step(Lanes<Lane>& h, const BiquadSection* k, Lane x, float, float)
    {
        Lane a = SectionOutput(k[0], h.x[0], h.y[0], x);
        Lane b = SectionOutput(k[1], h.x[1], h.y[1], x);
        PushSection(h, 0, x, a);
        PushSection(h, 1, x, b);
        return a + b;
    }
};

// First-order sections in series, each y = b0·x + b1·x1 + a1·y1 + 1e-28.
template <int32_t Sections>
struct FirstOrderShape {
    template <typename Lane>
    using Lanes = FirstOrderHistory<Sections, Lane>;
    using History = Lanes<float>;
    template <typename Lane>
    static Lane Step(Lanes<Lane>& h, const FirstOrderSection* k, Lane x, float, float)
    {
        for (int32_t s = 0; s < Sections; ++s) {
            Lane y = k[s].b0 * x + k[s].b1 * h.x[s] + k[s].a1 * h.y[s] + DenormalGuard;
            h.x[s] = x;
            h.y[s] = y;
            x = y;
        }
        return x;
    }
};

// Two shapes in series as one step, the first's output the second's input:
// the two recursions overlap sample by sample instead of running one pass
// after the other, with the same operations per section.
template <typename First, typename Second>
struct ChainedShape {
    template <typename Lane>
    struct Lanes {
        typename First::template Lanes<Lane> first;
        typename Second::template Lanes<Lane> second;
    };
    using History = Lanes<float>;
    template <typename FirstCoefficients, typename SecondCoefficients>
    struct Coefficients {
        const FirstCoefficients* first;
        const SecondCoefficients* second;
    };
    template <typename Lane, typename K>
    static Lane Step(Lanes<Lane>& h, const K* k, Lane x, float blend, float gain)
    {
        return Second::Step(h.second, k->second, First::Step(h.first, k->first, x, blend, gain), blend, gain);
    }
};

template <typename Shape, bool Replace, typename Coefficients>
void RunChannel(typename Shape::History& state, const Coefficients* k, const float* in, float* out, int32_t count,
                float blend, float gain)
{
    typename Shape::History h = state;
    for (int32_t i = 0; i < count; ++i) {
        float y = Shape::Step(h, k, in[i], blend, gain);
        if constexpr (Replace)
            out[i] = y;
        else
            out[i] += y;
    }
    state = h;
}

// G channels (2 to 4) at once, lane j running the channel of state[j],
// in[j] and out[j]; lanes without a channel run on zeros and are dropped.
template <typename Shape, int32_t G, bool Replace, typename Coefficients>
void RunGroup(typename Shape::History* const* state, const Coefficients* k, const float* const* in,
              float* const* out, int32_t count, float blend, float gain)
{
    using History = typename Shape::History;
    using Vectors = typename Shape::template Lanes<FloatLanes>;
    constexpr int32_t Values = int32_t(sizeof(History) / sizeof(float));
    static_assert(sizeof(Vectors) == Values * sizeof(FloatLanes));
    alignas(16) float lanes[Values][4] = {};
    for (int32_t j = 0; j < G; ++j) {
        float values[Values];
        std::memcpy(values, state[j], sizeof values);
        for (int32_t v = 0; v < Values; ++v)
            lanes[v][j] = values[v];
    }
    Vectors h;
    std::memcpy(&h, lanes, sizeof h);
    for (int32_t i = 0; i < count; ++i) {
        const FloatLanes x = _mm_setr_ps(in[0][i], in[1][i], G > 2 ? in[2][i] : 0.0f, G > 3 ? in[3][i] : 0.0f);
        alignas(16) float y[4];
        _mm_store_ps(y, Shape::Step(h, k, x, blend, gain));
        for (int32_t j = 0; j < G; ++j) {
            if constexpr (Replace)
                out[j][i] = y[j];
            else
                out[j][i] += y[j];
        }
    }
    std::memcpy(lanes, &h, sizeof h);
    for (int32_t j = 0; j < G; ++j) {
        float values[Values];
        for (int32_t v = 0; v < Values; ++v)
            values[v] = lanes[v][j];
        std::memcpy(state[j], values, sizeof values);
    }
}

template <typename Shape, bool Replace, typename Coefficients>
void RunGroupOf(int32_t g, typename Shape::History* const* state, const Coefficients* k, const float* const* in,
                float* const* out, int32_t count, float blend, float gain)
{
    if (g == 4)
        RunGroup<Shape, 4, Replace>(state, k, in, out, count, blend, gain);
    else if (g == 3)
        RunGroup<Shape, 3, Replace>(state, k, in, out, count, blend, gain);
    else
        RunGroup<Shape, 2, Replace>(state, k, in, out, count, blend, gain);
}

// Runs the shape over every channel below inputChannels that has both
// buffers; state[c] is channel c's history.
template <typename Shape, typename Coefficients>
void RunSections(const DspModule& module, typename Shape::History* state, const Coefficients* k, int32_t offset,
                 int32_t count, bool replace, float blend = 0.0f, float gain = 1.0f)
{
    if (count <= 0)
        return;
    int32_t channels[DspModule::MaxChannels];
    int32_t n = 0;
    for (int32_t c = 0; c < module.inputChannels && c < DspModule::MaxChannels; ++c)
        if (module.input[c] != nullptr && module.output[c] != nullptr)
            channels[n++] = c;
    int32_t done = 0;
    if (SseAvailable && count >= 32) {
        while (n - done >= 2) {
            const int32_t g = std::min(4, n - done);
            typename Shape::History* groupState[4];
            const float* in[4];
            float* out[4];
            for (int32_t j = 0; j < g; ++j) {
                const int32_t c = channels[done + j];
                groupState[j] = &state[c];
                in[j] = module.input[c] + offset;
                out[j] = module.output[c] + offset;
            }
            if (replace)
                RunGroupOf<Shape, true>(g, groupState, k, in, out, count, blend, gain);
            else
                RunGroupOf<Shape, false>(g, groupState, k, in, out, count, blend, gain);
            done += g;
        }
    }
    for (; done < n; ++done) {
        const int32_t c = channels[done];
        const float* in = module.input[c] + offset;
        float* out = module.output[c] + offset;
        if (replace)
            RunChannel<Shape, true>(state[c], k, in, out, count, blend, gain);
        else
            RunChannel<Shape, false>(state[c], k, in, out, count, blend, gain);
    }
}

// The float blend factors of the limiters.
constexpr float FourPoleDrive = 0.6f;
constexpr float SixPoleDrive = 0.7f;

// The kernels the filter classes choose.
using BiquadKernel = SeriesShape<1, NoClip, false>;
// Limiter between the two sections (the four-pole low- and band-pass).
using SeriesKernelWithLimiter = SeriesShape<2, 0, true>;
// Limiter on the input (the four-pole high-pass).
using InputLimitedSeriesKernel = SeriesShape<2, ClipInput, true>;
using ParallelSectionKernel = ParallelShape;
// Three sections, the limiter between the second and the third.
using SixPoleSeriesKernel = SeriesShape<3, 1, true>;
// Two sections in series without a limiter, scaled (the four-pole low-pass
// with its plain-kernel flag).
using PlainSeriesKernel = SeriesShape<2, NoClip, true>;
// The equaliser's bands that are not flat, in series, unscaled.
template <int32_t Bands>
using EqBandsKernel = SeriesShape<Bands, NoClip, false>;
