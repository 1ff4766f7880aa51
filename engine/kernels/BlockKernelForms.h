#pragma once
// The two builds of the block kernels that have a vector path: the generic
// one, a frame at a time, and the SSE one. BlockKernels.h chooses between
// them by SseAvailable; tests and benchmarks call them directly to compare.

#include <cstdint>

namespace GenericKernels {

void ApplyGainRamp(float* dst, const float* src, float gain, const float* step, int32_t n);
void ApplyGainInPlace(float* buf, float gain, const float* step, int32_t n);
void MixSamplesWithGain(float* dst, const float* src, float gain, const float* step, int32_t n);
void MultiplySamples(float* dst, const float* src, int32_t n);
void AddSamples(float* dst, const float* src, int32_t n);
// Channel mixing without a pass per channel pair; the buffers must not
// overlap. The listed channels are every stride-th entry from the first.
// Each listed destination gets src × gain (added, or written with replace);
// a gain of exactly 1.0 copies or adds without multiplying.
void MixSourceIntoChannels(float* const* dst, int32_t dstCount, int32_t dstStride, const float* src, float gain,
                           bool replace, int32_t n);
// dst += src × gain for each listed source in turn (no multiplication for a
// gain of exactly 1.0).
void MixSourcesIntoChannel(float* dst, const float* const* src, int32_t srcCount, int32_t srcStride, float gain,
                           int32_t n);

} // namespace GenericKernels

namespace SseKernels {

void ApplyGainRamp(float* dst, const float* src, float gain, const float* step, int32_t n);
void ApplyGainInPlace(float* buf, float gain, const float* step, int32_t n);
void MixSamplesWithGain(float* dst, const float* src, float gain, const float* step, int32_t n);
void MultiplySamples(float* dst, const float* src, int32_t n);
void AddSamples(float* dst, const float* src, int32_t n);
void MixSourceIntoChannels(float* const* dst, int32_t dstCount, int32_t dstStride, const float* src, float gain,
                           bool replace, int32_t n);
void MixSourcesIntoChannel(float* dst, const float* const* src, int32_t srcCount, int32_t srcStride, float gain,
                           int32_t n);

} // namespace SseKernels
