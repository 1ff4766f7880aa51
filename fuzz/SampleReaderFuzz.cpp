// Feeds arbitrary bytes to one sample reader at a time, fast enough for deep
// fuzzing: the first byte chooses the reader (WAV, AIFF or SND), the target
// rate and whether only the header is read; the rest is the file. A load
// must either be refused with a result code, leaving no data, or give a
// consistent sample: a channel count of 1..16, data for every channel, and
// every loop holding at least one frame inside the sample.

#include "fuzz/SampleFuzzFolder.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* Extensions[] = {"wav", "aif", "snd"};
// No conversion, and conversions far down and up.
constexpr int32_t TargetRates[] = {0, 8000, 44100, 48000, 192000};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    const std::string file = SampleFuzzFolder() + "/input." + Extensions[choice % 3];
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data + 1, 1, size - 1, out);
    std::fclose(out);

    Path path;
    path.SetFromNativeText(file.c_str());
    const bool headerOnly = (choice / 3) % 2 == 1;
    Sample sample;
    sample.targetRate = TargetRates[(choice / 6) % (sizeof TargetRates / sizeof TargetRates[0])];
    if (sample.Load(path, 0, headerOnly, 0) != 0) {
        Check(!sample.HasData());
        return 0;
    }
    Check(sample.channelCount >= 1 && sample.channelCount <= Sample::MaxChannels && sample.frameCount >= 0);
    Check(headerOnly != sample.HasData());
    for (const SampleLoop& loop : sample.fileLoops)
        Check(loop.mode == SampleLoopOff || (loop.loopStart >= 0 && loop.loopLength >= 1 &&
                                             int64_t(loop.loopStart) + loop.loopLength <= sample.frameCount));
    if (!headerOnly && sample.frameCount > 0)
        for (int32_t c = 0; c < sample.channelCount; ++c)
            sample.GetSampleFloat(sample.frameCount - 1, c, false);
    return 0;
}
