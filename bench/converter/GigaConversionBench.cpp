// A whole conversion of a 200 MB GigaStudio file written by the Debian
// library (its samples written as WAV files, its instrument as an
// instrument file) against the Debian extraction tool writing the same
// samples as WAV files, in the same run.
#include "converter/files/OsPath.h"
#include "converter/dispatch/Session.h"

#include "bench/converter/BenchScratch.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Written once per run.
const std::string& LargeFile()
{
    // The source has a folder name of its own, because FreshFolder empties the folder it is given
    // and the benchmarks call it in each iteration. If the writer fails, the path stays empty for
    // the whole run.
    static const std::string path = [] {
        const std::string file = FreshFolder("vconvert-bench-gig-source") + "/Large.gig";
        const std::string command = std::string(GIG_TEST_WRITER) + " '" + file + "' 3 large 200";
        return std::system(command.c_str()) == 0 ? file : std::string();
    }();
    return path;
}

// Adds each reported count to the int64_t that context points to.
int CountItems(const SamplerObject*, int32_t count, void* context)
{
    *static_cast<int64_t*>(context) += count;
    return 0;
}

void BM_GigaConversion(benchmark::State& state)
{
    if (LargeFile().empty()) {
        state.SkipWithError("the GigaStudio file could not be written");
        return;
    }
    int64_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = FreshFolder("vconvert-bench-gig");
        // The request stores raw pointers into these three strings, so they are named variables
        // that live until the conversion returns. All of this setup happens while the clock is
        // paused.
        std::u16string source = FromOsPath(LargeFile()), display = u"Large.gig", programs = FromOsPath(folder);
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DisplayName = display.data();
        request.DestProgramPath = programs.data();
        request.FileType = 202;
        request.Translate = 1;
        ConversionOptions options{};
        state.ResumeTiming();
        // 2 is the result taken as success; anything else ends the benchmark with an error.
        if (GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, CountItems, &items) != 2) {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
    state.counters["items"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kAvgIterations);
}
// Three iterations are set for both benchmarks, so each result averages the same number of runs.
BENCHMARK(BM_GigaConversion)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GigaExtractPeer(benchmark::State& state)
{
    if (LargeFile().empty()) {
        state.SkipWithError("the GigaStudio file could not be written");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = FreshFolder("vconvert-bench-gigextract");
        state.ResumeTiming();
        // Just standard output is discarded, so the tool's error messages still reach the console.
        const std::string command = "gigextract '" + LargeFile() + "' '" + folder + "' >/dev/null";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gigextract failed");
            return;
        }
    }
}
// The tool runs in a child process, so its work shows in the wall time; the CPU time covers this
// process alone.
BENCHMARK(BM_GigaExtractPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
