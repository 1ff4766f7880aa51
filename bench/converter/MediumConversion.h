#pragma once
// The timed loop of the benchmarks that convert a generated medium whole:
// each iteration converts every item of the medium into a fresh folder
// (the folder option 0) and counts the items the converter reports.

#include "converter/model/CSampler.h"
#include "converter/files/OsPath.h"
#include "converter/dispatch/Session.h"

#include "bench/converter/BenchScratch.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

inline int CountConvertedItems(const SamplerObject*, int32_t count, void* context)
{
    *static_cast<int64_t*>(context) += count;
    return 0;
}

// `medium` is the image's path, `fileType` the converter's type of it and
// `shown` the name a user would see for it, `folder` the name of the fresh
// folder, `failure` what the benchmark says when a conversion fails.
inline void ConvertMediumEachIteration(benchmark::State& state, const std::string& medium, int32_t fileType,
                                       const char16_t* shown, const char* folder, const char* failure)
{
    std::u16string source = u"{" + FromOsPath(medium) + u"}";
    std::u16string display = shown;
    int64_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::u16string programs = FromOsPath(FreshFolder(folder));
        state.ResumeTiming();
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DisplayName = display.data();
        request.DestProgramPath = programs.data();
        request.DestSamplePath = programs.data();
        request.FileType = fileType;
        request.Translate = 1;
        ConversionOptions options{};
        options.words[2] = 0;
        if (GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, CountConvertedItems, &items) != 2) {
            state.SkipWithError(failure);
            return;
        }
    }
    state.counters["items"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kAvgIterations);
    state.SetComplexityN(state.range(0));
}
