#pragma once
// A sample loader over a table of made-up files: each native path text names
// the sample it loads (format, channels, frames, rate) or the result code it
// fails with. It keeps the contract of the real readers: the sample takes
// the path, the header-only flag and the stream start, and a sample larger
// than its preload is streamed, with its stream file opened.

#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/core/SampleLoader.h"
#include "tests/support/FailingAllocation.h"

#include <map>
#include <new>
#include <string>

class FakeSampleLoader final : public SampleLoader {
public:
    struct File {
        int32_t result = SampleLoadOk;
        int32_t channels = 2;
        int32_t frames = 1000;
        int32_t rate = 44100;
        // The load throws once it holds the sample's data, as a reader
        // whose later allocation runs out.
        bool throws = false;
        // Memory runs out as the load returns or throws: the next
        // allocation on the thread fails.
        bool memoryRunsOut = false;
    };

    int32_t Load(Sample& sample, const Path& path, int32_t requiredChannels, bool headerOnly,
                 int32_t streamStart) override
    {
        ++loads;
        sample.headerOnly = headerOnly;
        sample.streamStart = streamStart;
        auto it = files.find(path.ToNativeText());
        if (it == files.end())
            return SampleLoadCannotOpen;
        const File& file = it->second;
        struct RunsOutOnLeaving {
            bool armed;
            ~RunsOutOnLeaving()
            {
                if (armed)
                    FailAllocationAfter(0);
            }
        } runsOut{file.memoryRunsOut};
        if (file.result != SampleLoadOk)
            return file.result;
        if (requiredChannels > 0 && requiredChannels != file.channels)
            return SampleLoadWrongChannelCount;
        sample.filePath = path;
        sample.bitsPerSample = 16;
        sample.sampleRate = file.rate;
        int64_t bytes = int64_t(file.frames) * 2;
        sample.streamed = sample.preloadBytes > 0 && bytes > sample.preloadBytes;
        int32_t keep = sample.streamed ? sample.preloadBytes / 2 : file.frames;
        if (!headerOnly) {
            int32_t result = sample.AllocateData(SampleFormatInt16, file.channels, keep);
            if (result != SampleLoadOk)
                return result;
        }
        if (file.throws)
            throw std::bad_alloc();
        sample.channelCount = file.channels;
        sample.frameCount = file.frames;
        if (sample.streamed && openStreamFiles && sample.OpenStreamFile(path) != 0)
            return SampleLoadCannotOpen;
        return SampleLoadOk;
    }

    // A path that names a made-up file.
    static Path PathOf(const std::string& text)
    {
        Path path;
        path.SetFromNativeText(text.c_str());
        return path;
    }

    std::map<std::string, File> files;
    bool openStreamFiles = false;
    int loads = 0;
};
