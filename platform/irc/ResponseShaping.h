#pragma once
// The shaping of an impulse response by the library's parameters, as
// IrcCalls.h states each rule.

#include <cstdint>
#include <vector>

struct ResponseShape {
    float preDelay = 0.0f;
    float lengthRatioEarly = 1.0f;
    float lowPassEarly = 20000.0f;
    float highPassEarly = 20.0f;
    float lengthRatioLate = 1.0f;
    float lowPassLate = 20000.0f;
    float highPassLate = 20.0f;
    bool reverse = false;
    bool autoGain = false;
    float split = -1.0f;
    bool envelopeActive = false;
    float envelopeTimes[8] = {};
    float envelopeLevels[8] = {};
};

using ResponseChannels = std::vector<std::vector<float>>;

// The response (every channel of one length) at responseRate, shaped and
// at processingRate; channels of equal length again. splitFraction gets
// where the early part ends, as a fraction of the shaped response without
// its pre-delay (-1 for an empty one).
ResponseChannels ShapeResponse(const ResponseChannels& response, int32_t responseRate, int32_t processingRate,
                               const ResponseShape& shape, float& splitFraction);
