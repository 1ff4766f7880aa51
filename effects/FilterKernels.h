#pragma once
// The scalar block kernels of the filters: one template that runs a
// filter's sections over frames offset .. offset + count − 1 of every input
// channel below inputChannels into the same output channel (written or
// added; the input sample is read before its output is written, so the two
// may be one buffer), with the section structure as a policy.
//
// A second-order section step sums in single precision in one fixed order,
// 1e-28 + b1·x1 + b2·x2 + a1·y1 + a2·y2 + b0·x, so that any other form of a
// kernel (four channels at a time) can give the same floats bit for bit.
// The clip blend L(v) = c + k (v − c), c being v held to ±1, passes values
// within ±1 and scales the excess beyond by k.

#include "effects/BiquadSection.h"
#include "effects/DspModule.h"

#include <cstdint>

// Per channel: the two previous inputs of each section, then the two
// previous outputs of each section.
template <int32_t Sections>
struct SectionHistory {
    float x[Sections][2];
    float y[Sections][2];
};

// Per channel: the previous input of each first-order section, then the
// previous output of each.
template <int32_t Sections>
struct FirstOrderHistory {
    float x[Sections];
    float y[Sections];
};

inline float SectionOutput(const BiquadSection& k, const float* x, const float* y, float in)
{
    float out = DenormalGuard + k.b1 * x[0];
    out = out + k.b2 * x[1];
    out = out + k.a1 * y[0];
    out = out + k.a2 * y[1];
    return out + k.b0 * in;
}

inline float ClipBlend(float v, float k)
{
    float c = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    return c + k * (v - c);
}

// Where a series kernel applies the clip blend: on the input, after a
// section (its result becomes that section's newest output and the next
// section's input), or nowhere.
constexpr int32_t ClipInput = -1;
constexpr int32_t NoClip = 99;

// Moves a section's histories on by one sample.
template <typename History>
void PushSection(History& h, int32_t s, float in, float out)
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
    using History = SectionHistory<Sections>;
    static float Step(History& h, const BiquadSection* k, float x, float blend, float gain)
    {
        if constexpr (ClipAt == ClipInput)
            x = ClipBlend(x, blend);
        for (int32_t s = 0; s < Sections; ++s) {
            float y = SectionOutput(k[s], h.x[s], h.y[s], x);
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
    using History = SectionHistory<2>;
    static float Step(History& h, const BiquadSection* k, float x, float, float)
    {
        float a = SectionOutput(k[0], h.x[0], h.y[0], x);
        float b = SectionOutput(k[1], h.x[1], h.y[1], x);
        PushSection(h, 0, x, a);
        PushSection(h, 1, x, b);
        return a + b;
    }
};

// First-order sections in series, each y = b0·x + b1·x1 + a1·y1 + 1e-28.
template <int32_t Sections>
struct FirstOrderShape {
    using History = FirstOrderHistory<Sections>;
    static float Step(History& h, const FirstOrderSection* k, float x, float, float)
    {
        for (int32_t s = 0; s < Sections; ++s) {
            float y = k[s].b0 * x + k[s].b1 * h.x[s] + k[s].a1 * h.y[s] + DenormalGuard;
            h.x[s] = x;
            h.y[s] = y;
            x = y;
        }
        return x;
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

template <typename Shape, typename Coefficients>
void RunSections(const DspModule& module, typename Shape::History* state, const Coefficients* k, int32_t offset,
                 int32_t count, bool replace, float blend = 0.0f, float gain = 1.0f)
{
    if (count <= 0)
        return;
    for (int32_t c = 0; c < module.inputChannels && c < DspModule::MaxChannels; ++c) {
        const float* in = module.input[c];
        float* out = module.output[c];
        if (in == nullptr || out == nullptr)
            continue;
        if (replace)
            RunChannel<Shape, true>(state[c], k, in + offset, out + offset, count, blend, gain);
        else
            RunChannel<Shape, false>(state[c], k, in + offset, out + offset, count, blend, gain);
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
