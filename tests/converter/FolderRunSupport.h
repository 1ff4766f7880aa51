#pragma once
// A folder run that writes straight into the destinations, asked of this
// process's converter or of a loaded library through the same entry.

#include "converter/interface/SamplerObject.h"
#include "converter/sources/FileTypes.h"

#include "tests/converter/ConverterTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

struct FolderRunResult {
    int result = 0;
    // The names of the files in the program folder, sorted.
    std::vector<std::string> programs;
};

// Converts every file of the scratch folder's "in" with option word 14 set:
// programs straight into "p", samples into "s".
inline FolderRunResult RunFolderStraight(GetSamplerObjectFunction entry, const ScratchFolder& scratch)
{
    std::u16string source = U(scratch.Os("in")), programs = U(scratch.Os("p")), samples = U(scratch.Os("s"));
    SamplerObject request{};
    request.SourcePath = source.data();
    request.DestProgramPath = programs.data();
    request.DestSamplePath = samples.data();
    request.FileType = FolderFileType;
    request.Translate = 1;
    ConversionOptions options{};
    options.words[14] = 1;
    FolderRunResult run;
    run.result = entry(nullptr, &request, &options, nullptr, nullptr, nullptr, nullptr);
    if (std::filesystem::is_directory(scratch.Os("p")))
        for (const auto& item : std::filesystem::directory_iterator(scratch.Os("p")))
            run.programs.push_back(item.path().filename().string());
    std::sort(run.programs.begin(), run.programs.end());
    return run;
}
