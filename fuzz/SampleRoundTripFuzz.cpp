// Feeds arbitrary bytes to the sample readers as a WAV, AIFF and SND file,
// loaded whole, header only and converted to another rate, and follows each
// sample it loads through the rest of its life: values read through a file
// window and a WAV copy that loads again. A load must either be refused with
// a result code or give a consistent sample: data for every channel and
// loops inside the sample. Each input is written and loaded several times;
// SampleReaderFuzz reaches depth in the readers far faster.

#include "fuzz/SampleFuzzFolder.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

Path NativePath(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void LoadOnce(const std::string& file, int32_t targetRate, bool headerOnly)
{
    Sample sample;
    sample.targetRate = targetRate;
    GetWindowSample()->loadMode = 1;
    int32_t result = sample.Load(NativePath(file), 0, headerOnly, 0);
    if (result != 0) {
        Check(!sample.HasData());
        return;
    }
    Check(sample.channelCount >= 1 && sample.channelCount <= Sample::MaxChannels && sample.frameCount >= 0);
    for (const SampleLoop& loop : sample.fileLoops)
        Check(loop.mode == SampleLoopOff ||
              (loop.loopStart >= 0 && loop.loopLength >= 1 &&
               int64_t(loop.loopStart) + loop.loopLength <= sample.frameCount));
    if (headerOnly)
        return;
    Check(sample.HasData());
    for (int32_t c = 0; c < sample.channelCount; ++c) {
        sample.GetSampleFloat(sample.frameCount - 1, c, false);
        sample.GetSample16(sample.frameCount / 2, c, true);
    }
    std::string copy = SampleFuzzFolder() + "/copy.wav";
    Check(sample.WriteWav(NativePath(copy), 0, nullptr, false) == 0);
    Sample back;
    Check(back.Load(NativePath(copy), 0, false, 0) == 0 && back.frameCount == sample.frameCount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    for (const char* extension : {"wav", "aif", "snd"}) {
        std::string file = SampleFuzzFolder() + "/input." + extension;
        FILE* out = std::fopen(file.c_str(), "wb");
        if (!out)
            return 0;
        std::fwrite(data, 1, size, out);
        std::fclose(out);
        LoadOnce(file, 0, false);
        LoadOnce(file, 0, true);
        LoadOnce(file, 48000, false);
    }
    return 0;
}
