#pragma once
// The loudness curve of a whole sample that slice detection reads: a moving
// RMS of the channel mean, optionally after the two-pole high-pass (designed
// from hertz for the sample's rate) that lets attacks stand out. Value i is
// the RMS over the window of frames i − window + 1 .. i (frames before 0
// count as 0), for 0 ≤ i < length − window; the values from length − window
// on are 0.
//
// The record keeps its curve for the sample, window and cutoff it was made
// for, so that slicing the same sample again costs nothing; any load or free
// of sample data in the process drops it, so that a new sample at a freed
// one's address never gets the old curve.

#include <cstdint>
#include <vector>

class Sample;

class SampleEnvelope {
public:
    // Makes the curve unless the cached one was made for these three and no
    // sample data was loaded or freed since. A cutoff of 0 or below (or a
    // sample rate of 0) filters nothing. False, with no curve, when the
    // sample holds no data or the window is below 1.
    bool Compute(const Sample* sample, int32_t window, float cutoff);
    // Drops the curve.
    void Free();

    // One value per frame of the sample.
    const std::vector<float>& Values() const { return envelope; }

    const Sample* sample = nullptr;
    int32_t window = 0;
    float cutoff = 0.0f;
    std::vector<float> envelope;
    // The sample's frame count when the curve was made.
    int32_t length = 0;

private:
    // The process's count of sample data loads and frees for the curve.
    uint32_t dataGeneration_ = 0;
};
