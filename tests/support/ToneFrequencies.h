#pragma once
// The frequency of the one tone in each rendering, measured by numpy.

#include <cstdint>
#include <string>
#include <vector>

// Each row of frames little-endian floats in file is one rendering at its
// rate (rates holds one rate per row, or one for every row). A silent row
// (RMS below 1e-4) answers 0. Otherwise the peak of a Hann-windowed,
// eight times zero-padded FFT is refined by a least-squares fit of one
// sinusoid, so the answer is far finer than the FFT's bins.
std::vector<double> MeasureToneFrequencies(const std::string& file, int32_t frames,
                                           const std::vector<double>& rates);
