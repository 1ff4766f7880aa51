// Writing an extracted stereo sample: two big-endian mono channels joined
// into interleaved little-endian frames, the WAV header and sampler chunk
// built, the file written whole; against libsndfile writing the same
// frames (already interleaved, in the machine's order) as a WAV file.
//
// A conversion run extracts sample after sample, so its heap stays grown:
// the allocator is told to keep freed memory, as it does once warm, and a
// sample's buffers are not fresh pages each time. (With fresh pages every
// time the run measures the machine's page faults, which libsndfile, writing
// from the caller's buffer, never takes.)
#include "bench/BenchFolder.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/OsPath.h"
#include "converter/samples/OutputSamples.h"
#include "converter/samples/SampleTransforms.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdlib>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

constexpr int ExtractionFrames = 1 << 20;

struct ExtractionFixture {
    std::string root;
    ByteBuffer left, right;
    std::vector<short> interleaved;

    ExtractionFixture()
    {
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        root = MakeBenchFolder("vconvert-bench");
        left.Allocate(2 * ExtractionFrames);
        right.Allocate(2 * ExtractionFrames);
        interleaved.resize(2 * ExtractionFrames);
        for (int k = 0; k < ExtractionFrames; ++k) {
            const auto l = static_cast<uint16_t>(k * 31), r = static_cast<uint16_t>(k * 17);
            left.PutInt16BE(2 * k, static_cast<int16_t>(l));
            right.PutInt16BE(2 * k, static_cast<int16_t>(r));
            interleaved[2 * k] = static_cast<short>(l);
            interleaved[2 * k + 1] = static_cast<short>(r);
        }
    }
};

ExtractionFixture& Extraction()
{
    static ExtractionFixture fixture;
    return fixture;
}

void BM_ExtractedSampleWrite(benchmark::State& state)
{
    ExtractionFixture& fixture = Extraction();
    const std::u16string path = FromOsPath(fixture.root + "/converted.wav");
    for (auto _ : state) {
        // The channels as an extractor has read them from its source.
        state.PauseTiming();
        ByteBuffer data;
        data.Allocate(fixture.left.Size());
        std::copy_n(fixture.left.Data(), fixture.left.Size(), data.Data());
        ByteBuffer right;
        right.Allocate(fixture.right.Size());
        std::copy_n(fixture.right.Data(), fixture.right.Size(), right.Data());
        state.ResumeTiming();
        ConvertSampleData(16, data, right, SwapFirst | SwapSecond);
        CWAVFileInfo info;
        info.channels = 2;
        info.dataLength = data.Size();
        info.loopCount = 1;
        info.loopEnd = ExtractionFrames - 1;
        ByteBuffer header, trailer;
        BuildOutputSample(header, trailer, 1, info, 198, PlainFlavour);
        if (WriteSampleFile(path, header, data, trailer, 198) != 2)
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * int64_t{4} * ExtractionFrames);
}
BENCHMARK(BM_ExtractedSampleWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibsndfileWrite(benchmark::State& state)
{
    ExtractionFixture& fixture = Extraction();
    const std::string path = fixture.root + "/sndfile.wav";
    for (auto _ : state) {
        SF_INFO format{};
        format.samplerate = 44100;
        format.channels = 2;
        format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &format);
        if (!file || sf_writef_short(file, fixture.interleaved.data(), ExtractionFrames) != ExtractionFrames)
            state.SkipWithError("libsndfile failed");
        sf_close(file);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{4} * ExtractionFrames);
}
BENCHMARK(BM_LibsndfileWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
