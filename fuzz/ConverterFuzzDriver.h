#pragma once
// Runs a conversion driver over a fuzz input as a whole conversion does:
// programs and samples into a fresh "out" folder of the fuzz folder, as
// patch files (target 271), with no one watching the progress.

#include "converter/files/OsPath.h"
#include "converter/drivers/Translation.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <filesystem>
#include <string>

inline void RunFuzzConversion(TranslationDriver driver, const std::u16string& path, FileType fileType,
                              ConversionOptions options = {})
{
    const std::string out = FuzzFolder() + "/out";
    std::filesystem::remove_all(out);
    int32_t targetKind = 271, position = 0;
    SamplerObjectList written;
    ProgressSink sink{};
    TranslationCall call;
    call.sourcePath = path;
    call.fileType = fileType;
    call.position = &position;
    call.programFolder = FromOsPath(out);
    call.sampleFolder = FromOsPath(out);
    call.targetKind = &targetKind;
    call.options = &options;
    call.sink = &sink;
    call.written = &written;
    driver(call);
}
