/*
 * Adds up the autocorrelations of successive frames, so that a period they share stands out as a
 * peak. AddFrame transforms each frame in work_ and adds the lower half to the sum, which ArgMax
 * and ArgMin search until Clear empties it.
 */
#include "samples/analysis/Autocorrelation.h"

#include <algorithm>

void Autocorrelator::Autocorrelate(const float* input, float* output, int32_t count)
{
    int32_t n = fft_.Size();
    std::fill(output, output + n, 0.0f);
    std::copy(input, input + std::clamp(count, 0, n), output);
    fft_.Forward(output);
    fft_.PowerSpectrum(output);
    fft_.Inverse(output);
}

// A frame of up to n values leaves n zeros behind it on the 2n points, which keeps the lags below
// n free of wrap-around.
AutocorrelationSum::AutocorrelationSum(int32_t n, SpectrumOrder order)
    : n_(std::max(n, 1)), autocorrelator_(2 * n_, order), work_(std::size_t(2 * n_)), accumulator_(std::size_t(n_))
{
}

void AutocorrelationSum::AddFrame(const float* frame, int32_t count)
{
    autocorrelator_.Autocorrelate(frame, work_.data(), std::min(count, 2 * n_));
    for (int32_t i = 0; i < n_; ++i)
        accumulator_[std::size_t(i)] += work_[std::size_t(i)];
}

void AutocorrelationSum::Clear() { std::fill(accumulator_.begin(), accumulator_.end(), 0.0f); }

int32_t AutocorrelationSum::ArgMax(int32_t from) const
{
    // Sums 9, 2, 5, 5 searched from 1 give lag 2. An answer of 0 can also mean that nothing lay
    // above 0.0.
    int32_t best = 0;
    float value = 0.0f;
    for (int32_t i = std::max(from, 0); i < n_; ++i)
        if (accumulator_[std::size_t(i)] > value) {
            value = accumulator_[std::size_t(i)];
            best = i;
        }
    return best;
}

int32_t AutocorrelationSum::ArgMin(int32_t count) const
{
    int32_t best = 0;
    float value = 0.0f;
    for (int32_t i = 0; i < std::min(count, n_); ++i)
        if (accumulator_[std::size_t(i)] < value) {
            value = accumulator_[std::size_t(i)];
            best = i;
        }
    return best;
}
