#pragma once
// One translation as a conversion driver sees it: the dispatcher settles
// the output name and folders, shows the caller the sources and the
// progress entries, and hands the source to the conversion driver of its
// file-type code. The dispatcher itself and its table of drivers sit above
// every driver, in converter/dispatch.

#include "converter/sources/CSamplerObject.h"
#include "converter/sources/FileTypes.h"
#include "converter/drivers/Progress.h"
#include "converter/samples/WrittenSamples.h"
#include "converter/text/TextUtil.h"

#include <cstdint>
#include <string>

class WrittenPrograms;

// Results of conversion steps.
enum ConversionResult : int {
    ResultFailed = 1,
    ResultDone = 2,
    ResultStop = 3,
    ResultNoSpace = 4,
};

// The sampler's own instrument files: the only target kind.
constexpr int32_t VantrelTargetKind = 271;

// Everything the dispatcher hands a driver. Each driver reads the values it
// needs; pointers stay valid for the call.
struct TranslationCall {
    void* owner = nullptr;
    SamplerObject* request = nullptr;  // the request or item, converter paths
    std::u16string sourcePath;
    FileType fileType = 0;              // the code the driver converts (241 arrives as 212)
    int32_t* position = nullptr;        // a copy of the request's, or the request's own
    std::u16string programFolder;
    std::u16string sampleFolder;
    // Both folders end in a folder named after the source already, the one
    // the dispatcher makes for each source unless told to write straight
    // into the destinations.
    bool foldersNamed = false;
    std::u16string label;               // single-sample and slice conversions
    int32_t* targetKind = nullptr;
    ConversionOptions* options = nullptr;
    ProgressSink* sink = nullptr;
    SamplerObjectList* written = nullptr; // one item per written file
    // What the earlier requests of a run of several into shared folders
    // wrote, counted as the request's own written files are when names are
    // numbered; null outside such a run. Never handed to the caller.
    const SamplerObjectList* earlierWritten = nullptr;
    // The instruments of written and earlierWritten by folder, kept up with
    // them for the request; null only for a driver called on its own
    // without a request (as tests call them), which then numbers its
    // programs among their own names alone.
    WrittenPrograms* writtenPrograms = nullptr;
    // The sample files the request wrote so far, whole paths, and those of
    // the earlier requests of its run: the items of one medium, or the
    // files of one run, that share a folder number a sample whose file
    // name an earlier one's sample took instead of writing over it. Never
    // handed to the caller.
    WrittenSamples* writtenSamples = nullptr;
    uint8_t* first = nullptr;
    uint8_t flag = 0;                   // the driver's own flag byte, 0 at the call
    TextList strings;                   // empty at the call
    // Set when the user confirmed a cancel during the call: a walk over many
    // items ends there, whatever result the item answered.
    bool cancelled = false;
    // Only for the folder bulk conversion, which reports to the caller itself.
    StringListCallback stringCallback = nullptr;
    ProgressCallback progressCallback = nullptr;
    void* context = nullptr;
};

// A conversion driver: 2 on success, anything else is a failure.
using TranslationDriver = int (*)(TranslationCall& call);

// The title shown for a conversion of a file-type code.
std::u16string GetConversionName(FileType code, std::u16string_view sourcePath);
// The list of source names shown at the start of a conversion: device
// references become the name of their CD type; titled with the conversion
// name. Free with FreeStringList.
StringList* BuildDriveTypeList(const TextList& names, FileType code, std::u16string_view sourcePath);
void FreeStringList(StringList* list);
