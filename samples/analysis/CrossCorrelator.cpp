/*
 * Correlates two frames through their spectra in buffers made once and used again by each call.
 * The answer points into result_, so the next Correlate overwrites it.
 */
#include "samples/analysis/CrossCorrelator.h"

#include "samples/analysis/SpectrumKernels.h"

#include <algorithm>

CrossCorrelator::CrossCorrelator(int32_t n, SpectrumOrder order)
    : fft_(n, order), frameA_(std::size_t(fft_.Size())), frameB_(std::size_t(fft_.Size())),
      result_(std::size_t(fft_.Size()))
{
}

const float* CrossCorrelator::Correlate(const float* a, const float* b, int32_t length)
{
    int32_t n = fft_.Size();
    int32_t used = std::clamp(length, 0, n);
    // The transforms run in place, so both buffers still hold the last call's spectra and must be
    // cleared beyond the copied values too.
    std::fill(frameA_.begin(), frameA_.end(), 0.0f);
    std::fill(frameB_.begin(), frameB_.end(), 0.0f);
    std::copy(a, a + used, frameA_.begin());
    std::copy(b, b + used, frameB_.begin());
    fft_.Forward(frameA_.data());
    fft_.Forward(frameB_.data());
    CrossSpectrum(frameA_.data(), frameB_.data(), result_.data(), n, fft_.Order());
    fft_.Inverse(result_.data());
    return result_.data();
}
