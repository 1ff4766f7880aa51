#pragma once
// Loads an audio file into a Sample: the sample file readers answer it. The
// sample pool loads through it, so that it depends on no reader.

#include <cstdint>

class Path;
class Sample;

class SampleLoader {
public:
    // Loads the file at path into the sample (header only when asked; a
    // streamed sample keeps its region from streamStart in memory) and
    // answers a SampleLoadResult. requiredChannels 0 accepts any count, 2
    // one or two channels, any other value only that count.
    virtual int32_t Load(Sample& sample, const Path& path, int32_t requiredChannels, bool headerOnly,
                         int32_t streamStart) = 0;

protected:
    ~SampleLoader() = default;
};
