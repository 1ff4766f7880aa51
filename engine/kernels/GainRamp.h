#pragma once
// The gain of frame i of a gain kernel, shared by both builds so that they
// compute the same values.

#include <cmath>
#include <cstdint>

inline float RampGain(float gain, float step, int32_t i) { return gain + float(i) * step; }

// Without a step, a gain this close to 1 leaves a buffer untouched.
inline bool IsUnityGain(float gain) { return std::fabs(gain - 1.0f) < 1e-5f; }
