#pragma once
// In-place spectrum kernels for the two orders of RealFft (n floats each):
// the power spectrum, and the cross-spectrum with the alternating sign that
// moves lag 0 of the inverse transform to index n/2.

#include "samples/analysis/RealFft.h"

#include <cstdint>

void PowerSpectrum(float* data, int32_t n, SpectrumOrder order);
// out(k) = a(k) × conj(b(k)) × (−1)^k for 0 < k < n/2, out(0) = Re a(0) ×
// Re b(0), out(n/2) = Re a(n/2) × Re b(n/2). out may be a or b.
void CrossSpectrum(const float* a, const float* b, float* out, int32_t n, SpectrumOrder order);
