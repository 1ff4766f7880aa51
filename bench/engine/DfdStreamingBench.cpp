// Streamed voices the disk-streaming service sustains: an engine's service
// fills one voice's ring halves, half after half through a stereo 16-bit
// WAV file of 60 s, through the streaming library, against libsndfile
// reading the same file in the same segments (seek, read, split into one
// buffer per channel). The counter "voices" is the frames delivered per
// second divided by 44100: the voices that could play at once. Cold runs
// drop the file from the page cache (POSIX_FADV_DONTNEED) before every
// pass; warm runs read it from the cache.
#include "VantrelUI/base/Preferences.h"
#include "bench/BenchFolder.h"
#include "engine/core/DfdBinding.h"
#include "engine/core/Engine.h"
#include "gp/src/Paths/Path.h"
#include "programs/startup/EngineStartup.h"
#include "samples/core/Sample.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t StreamRate = 44100;
constexpr int32_t StreamFrames = StreamRate * 60;
constexpr int32_t StreamChannels = 2;

struct StreamFile {
    StreamFile()
    {
        path = MakeBenchFolder("dfd_bench") + "/stream.wav";
        std::vector<short> data(size_t(StreamFrames) * StreamChannels);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = short(20000.0 * std::sin(double(i) * 0.0131));
        SF_INFO info = {};
        info.samplerate = StreamRate;
        info.channels = StreamChannels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        sf_writef_short(file, data.data(), StreamFrames);
        sf_close(file);
    }

    // Drops the file's pages from the cache.
    void Evict() const
    {
        int fd = open(path.c_str(), O_RDONLY);
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }

    std::string path;
};

StreamFile& TheStreamFile()
{
    static StreamFile file;
    return file;
}

// Ring halves as the default streaming memory gives them to 16-bit voices.
constexpr int32_t HalfFrames = 122880 / 2 / 2;

void ReportVoices(benchmark::State& state, int64_t frames)
{
    state.counters["voices"] =
        benchmark::Counter(double(frames) / StreamRate, benchmark::Counter::kIsRate);
}

void BM_DfdServiceStream(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    StartEngineServices();
    StreamFile& file = TheStreamFile();
    if (!DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER)) {
        state.SkipWithError("the streaming library is missing");
        return;
    }
    GetPreferences().dfdEasyMode = false;
    {
        auto engine = std::make_unique<Engine>();
        Sample sample;
        Path path;
        path.SetFromNativeText(file.path.c_str());
        sample.ownStreamFile.Open(path, false, false, true, 0);
        sample.streamed = 1;
        sample.format = SampleFormatInt16;
        sample.channelCount = StreamChannels;
        sample.frameCount = StreamFrames;
        sample.dataOffset = 44;
        std::vector<int16_t> rings[StreamChannels];
        Voice voice;
        voice.sample = &sample;
        for (int32_t c = 0; c < StreamChannels; ++c) {
            rings[c].assign(size_t(HalfFrames) * 2, 0);
            voice.streamBuffers[c] = rings[c].data();
        }
        voice.dfd.Reset();
        voice.dfd.ringLength = HalfFrames * 2;
        int64_t frames = 0;
        int32_t next = 0;
        for (auto _ : state) {
            if (cold) {
                state.PauseTiming();
                file.Evict();
                state.ResumeTiming();
            }
            for (int32_t start = 0; start < StreamFrames; start += HalfFrames, next ^= 1) {
                voice.dfd.requested[next].Store({start, 0, -1}, std::memory_order_relaxed);
                engine->LoadVoiceSegments(voice);
            }
            frames += StreamFrames;
        }
        benchmark::DoNotOptimize(rings[0].data());
        ReportVoices(state, frames);
        sample.ownStreamFile.Close();
        voice.sample = nullptr;
    }
    DfdBinding::Get().Release();
}
BENCHMARK(BM_DfdServiceStream)->Arg(0)->Arg(1)->ArgName("cold")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SndfileStream(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    StreamFile& file = TheStreamFile();
    SF_INFO info = {};
    SNDFILE* handle = sf_open(file.path.c_str(), SFM_READ, &info);
    std::vector<short> interleaved(size_t(HalfFrames) * StreamChannels);
    std::vector<int16_t> rings[StreamChannels];
    for (auto& ring : rings)
        ring.assign(size_t(HalfFrames) * 2, 0);
    int64_t frames = 0;
    int32_t next = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            file.Evict();
            state.ResumeTiming();
        }
        for (int32_t start = 0; start < StreamFrames; start += HalfFrames, next ^= 1) {
            sf_seek(handle, start, SEEK_SET);
            sf_count_t got = sf_readf_short(handle, interleaved.data(), HalfFrames);
            for (sf_count_t i = 0; i < got; ++i)
                for (int32_t c = 0; c < StreamChannels; ++c)
                    rings[c][size_t(next * HalfFrames + i)] = interleaved[size_t(i * StreamChannels + c)];
        }
        frames += StreamFrames;
    }
    benchmark::DoNotOptimize(rings[0].data());
    ReportVoices(state, frames);
    sf_close(handle);
}
BENCHMARK(BM_SndfileStream)->Arg(0)->Arg(1)->ArgName("cold")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
