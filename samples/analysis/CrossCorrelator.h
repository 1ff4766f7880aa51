#pragma once
// The correlation of two frames through the real FFT: both are zero-padded
// to N points, transformed, their cross-spectrum formed with the alternating
// sign and transformed back, so that index N/2 + m of the result holds
// sum over n of a[n + m] × b[n] for lags |m| below the frame length.

#include "samples/analysis/RealFft.h"

#include <cstdint>
#include <vector>

class CrossCorrelator {
public:
    CrossCorrelator(int32_t n, SpectrumOrder order);

    int32_t Size() const { return fft_.Size(); }
    // The first length values (at most N) of each frame; answers the N
    // results.
    const float* Correlate(const float* a, const float* b, int32_t length);

private:
    RealFft fft_;
    std::vector<float> frameA_;
    std::vector<float> frameB_;
    std::vector<float> result_;
};
