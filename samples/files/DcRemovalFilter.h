#pragma once
// The high-pass filter of DC removal: a 4-pole Butterworth low-pass
// prototype with its corner at 1 radian per sample, in two two-pole
// sections, turned into a high-pass at about 8 Hz by the low-pass to
// high-pass transformation. It filters up to 16 channels one frame at a
// time, in place.

#include <cstdint>

class DcRemovalFilter {
public:
    static constexpr int32_t MaxChannels = 16;

    // Designs both sections for the rate and resets the state.
    void SetSampleRate(double rate);
    void Reset();
    // Filters one value per channel in place.
    void ProcessFrame(float* values, int32_t channels);

private:
    // b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2.
    struct Section {
        double b[3];
        double a[3];
    };
    Section sections_[2] = {};
    // Transposed direct form II state per channel and section.
    double state_[MaxChannels][2][2] = {};
};
