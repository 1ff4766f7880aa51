#pragma once
// One translation: the dispatcher settles the output name and folders,
// shows the caller the sources and the progress entries, and hands the
// source to the conversion driver of its file-type code.

#include "converter/CSamplerObject.h"
#include "converter/FileTypes.h"
#include "converter/Progress.h"
#include "converter/TextUtil.h"

#include <cstdint>
#include <string>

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
    std::u16string label;               // single-sample and slice conversions
    int32_t* targetKind = nullptr;
    ConversionOptions* options = nullptr;
    ProgressSink* sink = nullptr;
    SamplerObjectList* written = nullptr; // one item per written file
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

// The conversion drivers, one per source family and object kind.
enum class DriverId {
    Akai, AkaiS5000, AkaiSample, AkaiCD,
    EmuE4Bank, EmuE3Bank, EmuSample, EmuCD,
    Roland, RolandSample, RolandCD,
    Ensoniq, EnsoniqWavesample, EnsoniqCD,
    Kurzweil, KurzweilSample, KurzweilCD,
    MPC, MPCSample, MPCCD,
    SampleCell, MacHFSCD,
    EXS, Vantrel1, HALion, MachFive, LM4, FluxoraMap, PercivoKit, NNXT,
    SoundFont, SoundFontSample,
    Unity, UnitySample,
    Giga, GigaSample,
    SFZ, Slices, Slice,
    FolderBulk,
    Count
};

// The driver this build has for a family; null for a family not built yet.
TranslationDriver BuiltInDriver(DriverId id);

// The driver of a file-type code; null when the code has no driver in this
// build (the dispatcher then answers that the kind is not supported).
TranslationDriver FindTranslationDriver(FileType code);
// Replaces the driver of every code that shares a row with code.
void SetTranslationDriver(FileType code, TranslationDriver driver);
// Whether a code is converted as a whole medium or folder (a bulk driver),
// whose success may write nothing of its own.
bool IsBulkFileType(FileType code);

// Converts the instrument at position of a GigaStudio file (the whole file
// for a null position): 0 when the path's extension is not ".gig", 1 when
// there is no driver, else the driver's result. An empty program folder
// becomes the file's folder. Reached from the dispatcher and from the
// library's own GigaStudio entry.
int ConvertGigaStudioFile(void* owner, std::u16string_view path, std::u16string_view programFolder,
                          std::u16string_view sampleFolder, ConversionOptions* options, int32_t* position,
                          ProgressSink* sink, SamplerObjectList* written);

// Converts one source; 2 when it succeeded, 1 otherwise.
int DispatchTranslation(void* owner, const SamplerObject& request, ConversionOptions* options,
                        StringListCallback stringCallback, ProgressCallback progressCallback,
                        ObjectListCallback objectCallback, ProgressSink& sink, void* context);

// The title shown for a conversion of a file-type code.
std::u16string GetConversionName(FileType code, std::u16string_view sourcePath);
// The list of source names shown at the start of a conversion: device
// references become the name of their CD type; titled with the conversion
// name. Free with FreeStringList.
StringList* BuildDriveTypeList(const TextList& names, FileType code, std::u16string_view sourcePath);
void FreeStringList(StringList* list);

// Converts every file of a known kind below the request's folder, one
// translation each, mirroring the folders below the destinations.
int ConvertFolderBulk(TranslationCall& call);
