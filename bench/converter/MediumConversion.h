#pragma once
// The benchmarks that convert a generated medium whole: the medium, made
// by the tests' python media writer, and the timed loop, in which each
// iteration converts every item of the medium into a fresh folder (the
// folder option 0) and counts the items the converter reports.

#include "converter/model/CSampler.h"
#include "converter/files/OsPath.h"
#include "converter/dispatch/Session.h"

#include "bench/converter/BenchScratch.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

// The image `name`-`size` that a script of the media writer's `module`
// writes, made once per run: the script sees n (the size) and path (where
// the image goes) and runs `body`. Empty when it could not be made.
inline const std::string& GeneratedMedium(const std::string& name, int size, const char* module, const char* body)
{
    static std::map<std::string, std::string> made;
    const std::string key = name + "-" + std::to_string(size);
    auto found = made.find(key);
    if (found != made.end())
        return found->second;
    const std::string folder = FreshFolder(("vconvert-bench-" + key).c_str());
    const std::string path = folder + "/medium.img";
    const std::string script = folder + "/make.py";
    std::ofstream(script) << "import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                          << "from " << module << " import *\n"
                          << "n = " << size << "\npath = r'" << path << "'\n"
                          << body;
    const bool written = std::system(("/usr/bin/python3 " + script).c_str()) == 0;
    return made.emplace(key, written ? path : std::string()).first->second;
}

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
