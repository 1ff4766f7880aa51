#pragma once
// An analysis fed a sample block by block: the resolution estimator and the
// onset detector, which the slice analysis feeds alike.

#include <cstdint>

class AudioAnalyser {
public:
    virtual ~AudioAnalyser() = default;
    // Takes count frames, one buffer per channel of the analyser.
    virtual void Process(const float* const* channels, int32_t count) = 0;
};
