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

} // namespace GenericKernels

namespace SseKernels {

void ApplyGainRamp(float* dst, const float* src, float gain, const float* step, int32_t n);
void ApplyGainInPlace(float* buf, float gain, const float* step, int32_t n);
void MixSamplesWithGain(float* dst, const float* src, float gain, const float* step, int32_t n);
void MultiplySamples(float* dst, const float* src, int32_t n);
void AddSamples(float* dst, const float* src, int32_t n);

} // namespace SseKernels
