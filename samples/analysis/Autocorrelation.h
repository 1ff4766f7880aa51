#pragma once
// Autocorrelation through the real FFT: one frame at a time, and summed over
// the frames of a sample.

#include "samples/analysis/RealFft.h"

#include <cstdint>
#include <vector>

class Autocorrelator {
public:
    Autocorrelator(int32_t n, SpectrumOrder order) : fft_(n, order) {}

    int32_t Size() const { return fft_.Size(); }
    // output (n floats) = n × the circular autocorrelation of the input's
    // first count values zero-padded to n, without the bin n/2: forward
    // transform, power spectrum and inverse transform in place.
    void Autocorrelate(const float* input, float* output, int32_t count);

private:
    RealFft fft_;
};

class AutocorrelationSum {
public:
    // Frames of n values, autocorrelated on 2n points.
    AutocorrelationSum(int32_t n, SpectrumOrder order);

    // Adds lags 0 .. n − 1 of the frame's autocorrelation to the sum.
    void AddFrame(const float* frame, int32_t count);
    void Clear();
    // The lag from `from` on with the largest sum above 0.0 (the first on a
    // tie), 0 when none is above.
    int32_t ArgMax(int32_t from) const;
    // The lag below count with the smallest sum below 0.0, 0 when none is.
    int32_t ArgMin(int32_t count) const;
    const std::vector<float>& Sum() const { return accumulator_; }

private:
    int32_t n_;
    Autocorrelator autocorrelator_;
    std::vector<float> work_;
    std::vector<float> accumulator_;
};
