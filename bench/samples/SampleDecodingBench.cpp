// Decoding throughput of whole sample files: our readers (into per-channel
// segments of the stored format) against libsndfile (into one interleaved
// buffer of the same type), for 16-bit, 24-bit and float WAV and 16-bit
// AIFF, ten seconds of stereo at 44.1 kHz each, and 16-bit mono WAV, on
// equal terms in two conditions: into fresh memory (ours into heap chunks the heap takes from
// the system for the load and gives back after it, libsndfile into a buffer
// mapped for the read and unmapped after it) and into warm memory (ours into
// a heap chunk that stays, libsndfile into one buffer used again). And our
// conversion to another rate on load.
#include "bench/BenchFolder.h"
#include "gp/src/Settings/Init_GP.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int Frames = 441000;
constexpr int Channels = 2;

enum FileKind { Wav16, Wav24, WavFloat, Aiff16, Wav16Mono };

int ChannelsOf(int kind) { return kind == Wav16Mono ? 1 : Channels; }

struct TestFiles {
    TestFiles()
    {
        OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
        InitMemorySystem();
        SampleFilesStartup();
        folder = MakeBenchFolder("samples_bench");
        std::vector<float> signal(size_t(Frames) * Channels);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = 0.8f * float(std::sin(double(i) * 0.013) * std::cos(double(i) * 0.0007));
        const struct {
            const char* name;
            int format;
        } kinds[] = {{"16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                     {"24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                     {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                     {"16.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                     {"16-mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16}};
        for (const auto& kind : kinds) {
            paths.push_back(folder + "/" + kind.name);
            SF_INFO info = {};
            info.samplerate = 44100;
            info.channels = ChannelsOf(int(paths.size() - 1));
            info.format = kind.format;
            SNDFILE* file = sf_open(paths.back().c_str(), SFM_WRITE, &info);
            sf_writef_float(file, signal.data(), Frames);
            sf_close(file);
        }
    }
    ~TestFiles()
    {
        SampleFilesShutdown();
        ExitMemorySystem();
    }

    std::string folder;
    std::vector<std::string> paths;
};

const TestFiles& Files()
{
    static const TestFiles files;
    return files;
}

void ReportBytes(benchmark::State& state, FileKind kind, int bytesPerSample)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * Frames * ChannelsOf(kind) * bytesPerSample);
}

int FileBytes(FileKind kind) { return kind == Wav24 ? 3 : kind == WavFloat ? 4 : 2; }

enum Memory { Fresh, Warm };

// A heap of one chunk large enough for every file's data: the only chunk of
// a heap is never given back, so its pages stay.
struct WarmSampleHeap {
    WarmSampleHeap() : saved(SampleHeap)
    {
        constexpr int32_t bytes = 16 << 20;
        heap.CreateLock();
        heap.SetDefaultChunkSize(bytes);
        heap.AddChunk(bytes);
        SampleHeap = &heap;
    }
    ~WarmSampleHeap() { SampleHeap = saved; }

    MemoryHeap* saved;
    MemoryHeap heap;
};

void LoadInto(benchmark::State& state, const Path& path, int32_t targetRate)
{
    for (auto _ : state) {
        Sample sample;
        sample.targetRate = targetRate;
        if (sample.Load(path, 0, false, 0) != 0)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(sample.frameCount);
        // Fresh memory: the load took chunks of its own from the system.
        state.counters["chunks"] = double(SampleHeap->ChunkCount());
    }
}

void BM_SampleLoad(benchmark::State& state)
{
    auto kind = FileKind(state.range(0));
    Path path;
    path.SetFromNativeText(Files().paths[kind].c_str());
    if (state.range(1) == Warm) {
        WarmSampleHeap warm;
        LoadInto(state, path, int32_t(state.range(2)));
    } else {
        LoadInto(state, path, int32_t(state.range(2)));
    }
    ReportBytes(state, kind, FileBytes(kind));
}

// The frames of the file into data, as the stored format's type.
sf_count_t ReadAll(SNDFILE* file, FileKind kind, void* data, sf_count_t frames)
{
    if (kind == WavFloat)
        return sf_readf_float(file, static_cast<float*>(data), frames);
    if (kind == Wav24)
        return sf_readf_int(file, static_cast<int*>(data), frames);
    return sf_readf_short(file, static_cast<short*>(data), frames);
}

void BM_Libsndfile(benchmark::State& state)
{
    auto kind = FileKind(state.range(0));
    bool warm = state.range(1) == Warm;
    const std::string& path = Files().paths[kind];
    size_t bytes = size_t(Frames) * size_t(ChannelsOf(kind)) * (kind == Wav24 || kind == WavFloat ? 4 : 2);
    std::vector<char> reused(warm ? bytes : 0);
    for (auto _ : state) {
        SF_INFO info = {};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        void* data = warm ? reused.data()
                          : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        sf_count_t read = ReadAll(file, kind, data, info.frames);
        sf_close(file);
        if (!warm)
            ::munmap(data, bytes);
        if (read != Frames)
            state.SkipWithError("read failed");
    }
    ReportBytes(state, kind, FileBytes(kind));
}

} // namespace

BENCHMARK(BM_SampleLoad)
    ->ArgNames({"kind", "warm", "target"})
    ->ArgsProduct({{Wav16, Wav24, WavFloat, Aiff16, Wav16Mono}, {Fresh, Warm}, {0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libsndfile)
    ->ArgNames({"kind", "warm"})
    ->ArgsProduct({{Wav16, Wav24, WavFloat, Aiff16, Wav16Mono}, {Fresh, Warm}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleLoad)
    ->ArgNames({"kind", "warm", "target"})
    ->ArgsProduct({{Wav16, Wav24, WavFloat}, {Fresh}, {48000}})
    ->Unit(benchmark::kMillisecond);
