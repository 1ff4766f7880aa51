// A whole conversion of the TimGM6mb General MIDI bank (its samples
// written as WAV files, every preset as an instrument file) against the
// SoundFont editor's command line exporting the same bank as SFZ
// instruments with their WAV samples, in the same run.
#include "converter/files/OsPath.h"
#include "converter/dispatch/Session.h"

#include "bench/converter/BenchScratch.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char* ConvertedBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";

int CountItems(const SamplerObject*, int32_t count, void* context)
{
    *static_cast<int64_t*>(context) += count;
    return 0;
}

void BM_SoundFontConversion(benchmark::State& state)
{
    int64_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = FreshFolder("vconvert-bench-sf2");
        std::u16string source = FromOsPath(ConvertedBank), display = u"TimGM6mb", programs = FromOsPath(folder);
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DisplayName = display.data();
        request.DestProgramPath = programs.data();
        request.FileType = 206;
        request.Translate = 1;
        ConversionOptions options{};
        state.ResumeTiming();
        if (GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, CountItems, &items) != 2) {
            state.SkipWithError("TimGM6mb.sf2 did not convert");
            return;
        }
    }
    state.counters["files"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SoundFontConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SfzExportPeer(benchmark::State& state)
{
    if (std::system("command -v polyphone > /dev/null") != 0) {
        state.SkipWithError("polyphone is not installed (scripts/setup installs it)");
        return;
    }
    int64_t files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = FreshFolder("vconvert-bench-sfz");
        // Its lock file and runtime folder go into the run's folder too.
        const std::string command = "TMPDIR=" + bench_scratch::RunFolderPath() +
                                    " QT_QPA_PLATFORM=offscreen polyphone -3 -i " + ConvertedBank + " -d " + folder +
                                    " > /dev/null 2>&1";
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("polyphone failed");
            return;
        }
        state.PauseTiming();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            files += entry.is_regular_file() ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["files"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SfzExportPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
