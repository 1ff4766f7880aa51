#pragma once
// The result of loading a sample; callers map the codes to their own
// messages.

#include <cstdint>

enum SampleLoadResult : int32_t {
    SampleLoadOk = 0,
    SampleLoadCannotOpen = 1,
    SampleLoadBadFile = 2,
    SampleLoadUnsupportedFormat = 3,
    SampleLoadOutOfMemory = 4,
    SampleLoadNotThisFormat = 5,
    SampleLoadNotForStreamed = 6,
    SampleLoadWrongChannelCount = 7,
    SampleLoadNoConvertedFile = 8,
    SampleLoadConverterUnavailable = 10,
};
