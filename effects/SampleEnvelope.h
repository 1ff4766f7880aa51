#pragma once
// The level envelope of a sample that slice detection reads: the channels
// mixed to mono, low-passed by a second-order Butterworth section at a corner
// frequency (designed for the sample's rate), and for each frame i the root
// mean square over the window of frames i .. i + window − 1. Frames whose
// window would pass the end read 0.

#include <cstdint>
#include <vector>

class Sample;

class SampleEnvelope {
public:
    // Computes the envelope of the sample's stored data; with a corner of 0
    // or one at or above half the sample's rate the mix is not filtered.
    // False, with no values, when the sample holds no data or no frames or
    // the window is below 1.
    bool Compute(const Sample& sample, int32_t window, float cutoffHz);

    // One value per frame of the sample.
    const std::vector<float>& Values() const { return values_; }

private:
    std::vector<float> values_;
};
