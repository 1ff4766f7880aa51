// Samples inside foreign sampler libraries: the converter library extracts
// the sample into the temporary conversions folder as a WAV or AIFF file,
// which is then read by the reader of its type.

#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/files/TemporaryConversionsFolder.h"

#include <string>

namespace {

// The converter's file types of the extracted sample files.
constexpr int32_t ConvertedWavType = 198;
constexpr int32_t ConvertedAiffType = 199;

struct ConversionResult {
    Path path;
    int32_t fileType = 0;
    bool found = false;
};

int AcceptStrings(const StringList*, void*) { return 1; }

int AcceptProgress(ProgressEntry*, int32_t, int32_t, void*) { return 1; }

// The last WAV or AIFF file among the converter's results is the sample.
int ConverterResultCallback(const SamplerObject* items, int32_t count, void* context)
{
    ConversionResult& result = *static_cast<ConversionResult*>(context);
    result.found = false;
    for (int32_t i = 0; items && i < count; ++i) {
        const SamplerObject& item = items[i];
        if ((item.FileType != ConvertedWavType && item.FileType != ConvertedAiffType) || !item.SourcePath)
            continue;
        result.path.Parse(item.SourcePath, ConverterSourceSeparators);
        result.fileType = item.FileType;
        result.found = true;
    }
    return 1;
}

} // namespace

int32_t Sample::ConvertAndLoad(const Path& path)
{
    if (path.GetKind() != PathKind::ConverterLocation)
        return SampleLoadNotThisFormat;
    if (!ConverterEntry)
        return SampleLoadConverterUnavailable;
    ConverterLocation request;
    if (!path.QueryConverterLocation(request))
        return SampleLoadCannotOpen;
    request.Translate = 1;

    Path folder = GetTemporaryConversionsFolder();
    if (folder.IsEmpty()) {
        OV::GP::ShowMessageBox("Installation error - Please check InstallDir!", OV::GP::ButtonsOk,
                               OV::GP::AnswerNoDefault, OV::GP::IconStop);
        return SampleLoadConverterUnavailable;
    }
    if (!PathExists(folder)) {
        OV::GP::ShowMessageBox("Could not write to temporary folder", OV::GP::ButtonsOk, OV::GP::AnswerNoDefault,
                               OV::GP::IconStop);
        return SampleLoadConverterUnavailable;
    }
    std::u16string folderText;
    folder.BuildText(folderText, ConverterSourceSeparators);
    ConverterLocation::SetText(request.DestSamplePath, folderText);

    ConversionOptions options;
    InitConversionOptionsFromPreferences(options);
    ConversionResult result;
    ConverterEntry(nullptr, &request, &options, AcceptStrings, AcceptProgress, ConverterResultCallback, &result);
    DeleteNonAudioFilesInTree(folder);
    if (!result.found)
        return SampleLoadNoConvertedFile;

    // Read by the type the converter gave it, not by a guess.
    int32_t loaded = result.fileType == ConvertedAiffType ? ReadAiff(result.path, 0, -1) : ReadWav(result.path, 0, -1);
    isVolatile = 1;
    return loaded;
}
