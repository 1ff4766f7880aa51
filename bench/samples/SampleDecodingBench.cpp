// Decoding throughput of whole sample files: our readers (into per-channel
// segments of the stored format) against libsndfile (into one interleaved
// buffer of the same type), for 16-bit, 24-bit and float WAV and 16-bit
// AIFF, ten seconds of stereo at 44.1 kHz each; and our conversion to
// another rate on load.
#include "gp/src/Common/Init_GP.h"
#include "gp/src/Common/MemorySystem.h"
#include "gp/src/Common/Path.h"
#include "samples/Sample.h"
#include "samples/SampleFiles.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int Frames = 441000;
constexpr int Channels = 2;

enum FileKind { Wav16, Wav24, WavFloat, Aiff16 };

struct TestFiles {
    TestFiles()
    {
        OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
        InitMemorySystem();
        SampleFilesStartup();
        char pattern[] = "/tmp/samples_bench-XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        std::vector<float> signal(size_t(Frames) * Channels);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = 0.8f * float(std::sin(double(i) * 0.013) * std::cos(double(i) * 0.0007));
        const struct {
            const char* name;
            int format;
        } kinds[] = {{"16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                     {"24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                     {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                     {"16.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}};
        for (const auto& kind : kinds) {
            paths.push_back(folder + "/" + kind.name);
            SF_INFO info = {};
            info.samplerate = 44100;
            info.channels = Channels;
            info.format = kind.format;
            SNDFILE* file = sf_open(paths.back().c_str(), SFM_WRITE, &info);
            sf_writef_float(file, signal.data(), Frames);
            sf_close(file);
        }
    }
    ~TestFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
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

void ReportBytes(benchmark::State& state, int bytesPerSample)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * Frames * Channels * bytesPerSample);
}

int FileBytes(FileKind kind) { return kind == Wav24 ? 3 : kind == WavFloat ? 4 : 2; }

void BM_SampleLoad(benchmark::State& state)
{
    auto kind = FileKind(state.range(0));
    Path path;
    path.SetFromNativeText(Files().paths[kind].c_str());
    for (auto _ : state) {
        Sample sample;
        sample.targetRate = int32_t(state.range(1));
        if (sample.Load(path, 0, false, 0) != 0)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(sample.frameCount);
    }
    ReportBytes(state, FileBytes(kind));
}

void BM_Libsndfile(benchmark::State& state)
{
    auto kind = FileKind(state.range(0));
    const std::string& path = Files().paths[kind];
    for (auto _ : state) {
        SF_INFO info = {};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        sf_count_t read = 0;
        if (kind == WavFloat) {
            std::vector<float> data(size_t(info.frames) * info.channels);
            read = sf_readf_float(file, data.data(), info.frames);
        } else if (kind == Wav24) {
            std::vector<int> data(size_t(info.frames) * info.channels);
            read = sf_readf_int(file, data.data(), info.frames);
        } else {
            std::vector<short> data(size_t(info.frames) * info.channels);
            read = sf_readf_short(file, data.data(), info.frames);
        }
        sf_close(file);
        if (read != Frames)
            state.SkipWithError("read failed");
    }
    ReportBytes(state, FileBytes(kind));
}

} // namespace

BENCHMARK(BM_SampleLoad)->ArgNames({"kind", "target"})->ArgsProduct({{Wav16, Wav24, WavFloat, Aiff16}, {0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libsndfile)->ArgName("kind")->DenseRange(Wav16, Aiff16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleLoad)->ArgNames({"kind", "target"})->ArgsProduct({{Wav16, Wav24, WavFloat}, {48000}})
    ->Unit(benchmark::kMillisecond);
