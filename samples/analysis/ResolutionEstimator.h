#pragma once
// Picks the onset detector's resolution from a sample's dominant period: the
// channel sum is cut into frames of 4096 (8192 at 64 kHz and above) whose
// autocorrelations are summed; the period is the strongest lag beyond the
// first trough, and the resolution the next power of two above it (halved
// at the high rates), from 128 to 2048 frames.

#include "samples/analysis/AudioAnalyser.h"
#include "samples/analysis/Autocorrelation.h"

#include <cstdint>
#include <vector>

class ResolutionEstimator final : public AudioAnalyser {
public:
    ResolutionEstimator(float sampleRate, int32_t channels, SpectrumOrder order = PreferredSpectrumOrder());

    // Appends the channel sum of each frame; every whole frame of the buffer
    // is added to the sum and removed. A final partial frame is never added.
    void Process(const float* const* channels, int32_t count) override;
    // The resolution in frames.
    int32_t GetResult() const;

private:
    int32_t frameLength_;
    AutocorrelationSum sum_;
    int32_t channels_;
    int32_t capacity_;
    int32_t buffered_ = 0;
    std::vector<float> input_;
    float scale_;
};
