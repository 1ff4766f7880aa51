#pragma once
// Kernels on blocks of 32-bit float samples, shared by the voice renderers,
// the insert-effect and send-level processing and the rack's mixing. They run
// on the audio thread: no allocation, no lock, no check of their arguments.
// A frame count n of 0 or less does nothing; every buffer holds n floats.
//
// In the gain kernels the gain of frame i is g(i) = gain + i × *step when a
// step is given, else gain: a ramp runs on over the whole block whatever path
// a stretch of it takes, and the final gain is not returned.
//
// With SseAvailable set, the kernels that take two buffers work four frames
// at a time when both are 16-byte aligned (unaligned blocks go one frame at a
// time); both paths compute the same values.

#include "dsp/src/GainsDiffer.h"

#include <cstdint>

// dst[i] = src[i] × g(i).
void ApplyGainRamp(float* dst, const float* src, float gain, const float* step, int32_t n);
// buf[i] = buf[i] × g(i); without a step a gain within 1e-5 of 1 leaves the
// buffer untouched.
void ApplyGainInPlace(float* buf, float gain, const float* step, int32_t n);
// dst[i] += src[i] × g(i).
void MixSamplesWithGain(float* dst, const float* src, float gain, const float* step, int32_t n);
// dst[i] ×= src[i].
void MultiplySamples(float* dst, const float* src, int32_t n);
// dst[i] += src[i].
void AddSamples(float* dst, const float* src, int32_t n);
void CopySamples(float* dst, const float* src, int32_t n);
// Sets bytes bytes from p to zero; nothing for 0 or less.
void ZeroFill(void* p, int32_t bytes);

// Mixes (or with replace, writes) src × gain into dst, pairing the channels:
// equal counts one to one; one source into every destination; every source
// into one destination; more destinations than sources: destination i takes
// source i mod sources; fewer: source i goes to destination i mod
// destinations. A gain of exactly 1.0 copies or adds without multiplying.
// When no destination overlaps a source or another destination, all pairs
// are mixed in one pass (eight frames at a time where the processor has AVX);
// the results are those of one pair after another.
void MixChannelsWithGain(float* const* dst, const float* const* src, int32_t dstCount, int32_t srcCount,
                         int32_t n, float gain, bool replace);

// Mixes (or with replace, writes) src × mod × gain into dst. When the gain
// state and the target differ (GainsDiffer), the gain moves from the state
// towards the target by g = (g + 1e-28) + c · (target − g) after every frame,
// c the float nearest 1/1800 (SendGainStep),
// and the state keeps the last value; otherwise the state is used unchanged
// for the whole block. mod may be null.
void MixWithSmoothedGain(float* dst, const float* src, float* gainState, float target, const float* mod,
                         int32_t n, bool replace);

// True when a and b are more than 1e-6 apart: a pan change worth a ramp.
bool ValuesDiffer(float a, float b);

// The smoothing step of gains and pans, per frame and independent of the
// sample rate; 1e-28 keeps the value out of the denormal range.
inline float SmoothGainStep(float g, float target) { return g + 1e-28f + (target - g) / 1800.0f; }
// The send levels' step: the factor is the float nearest 1/1800.
inline float SendGainStep(float g, float target) { return (g + 1e-28f) + 0.000555555569f * (target - g); }
// The value that many smoothing steps reach.
inline float SmoothGainSteps(float g, float target, int32_t steps)
{
    for (int32_t i = 0; i < steps; ++i)
        g = SmoothGainStep(g, target);
    return g;
}
