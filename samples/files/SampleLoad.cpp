// Sample::Load: chooses the reader by the kind of path and the file type,
// checks the channel count the caller asked for, marks imported samples as
// volatile and keeps the file of a streamed sample open.

#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/files/SampleReaderSupport.h"
#include "samples/files/TemporaryConversionsFolder.h"

namespace {

// A plain file by its extension, or by the file-type hint when one is set;
// a file that the chosen reader does not recognise is offered to every
// reader in turn.
int32_t ReadPlainFile(Sample& sample, const Path& path)
{
    static const char* const HintExtensions[] = {"WAV", "AIF", "SND"};
    std::string extension = sample.fileTypeHint >= 1 && sample.fileTypeHint <= 3
                                ? HintExtensions[sample.fileTypeHint - 1]
                                : UpperCaseExtension(path);
    int32_t result = SampleLoadNotThisFormat;
    if (extension == "WAV")
        result = sample.ReadWav(path, 0, -1);
    else if (extension == "AIF" || extension == "AIFF")
        result = sample.ReadAiff(path, 0, -1);
    else if (extension == "SND")
        result = sample.ReadSnd(path);
    if (result != SampleLoadNotThisFormat)
        return result;
    result = sample.ReadWav(path, 0, -1);
    if (result == SampleLoadNotThisFormat)
        result = sample.ReadAiff(path, 0, -1);
    if (result == SampleLoadNotThisFormat)
        result = sample.ReadSnd(path);
    return result;
}

bool ChannelsFit(int32_t required, int32_t channels)
{
    if (required == 2)
        return channels <= 2;
    return required <= 0 || required == channels;
}

} // namespace

int32_t Sample::Load(const Path& path, int32_t requiredChannels, bool headerOnlyLoad, int32_t preloadStart)
{
    std::lock_guard<std::recursive_mutex> guard(SampleFilesLock());
    headerOnly = headerOnlyLoad;
    streamStart = preloadStart;
    // A later window needs the header and buffers of the first; without
    // them (a failed window) the next window is read as a first one.
    if (loadMode == 2 && !HasData())
        loadMode = 1;
    if (loadMode != 2) {
        FreeBuffers();
        CloseStreamFile();
        filePath.Clear();
        rootKey = 0;
        streamed = 0;
        inContainer = 0;
        // Loops of an earlier file must not survive into this one.
        for (SampleLoop& loop : fileLoops)
            loop.SetDefaults();
    }
    playedMark = 0;

    int32_t result;
    switch (path.GetKind()) {
    case PathKind::ConverterLocation:
        result = ConvertAndLoad(path);
        break;
    case PathKind::ThroughContainer:
        result = ReadContainerEntry(path);
        break;
    case PathKind::FileSystem:
        result = ReadPlainFile(*this, path);
        break;
    default:
        result = SampleLoadCannotOpen;
        break;
    }
    if (result != SampleLoadOk) {
        FreeBuffers();
        return result;
    }
    if (!ChannelsFit(requiredChannels, channelCount)) {
        FreeBuffers();
        return SampleLoadWrongChannelCount;
    }

    filePath = path;
    Path conversions = GetTemporaryConversionsFolder();
    if (!conversions.IsEmpty() && path.GetKind() != PathKind::ConverterLocation && path.IsWithin(conversions))
        isVolatile = 1;
    if (!headerOnly && streamed)
        OpenStreamFile(inContainer ? path.GetContainerFilePath() : path);
    return SampleLoadOk;
}
