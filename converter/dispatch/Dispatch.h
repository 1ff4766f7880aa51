#pragma once
// The dispatcher: the conversion driver of each file-type code, from a
// table that starts as the drivers this build has and that tests may
// change, and the translation of one request through it.

#include "converter/drivers/Translation.h"
#include "converter/drivers/WrittenPrograms.h"

#include <cstdint>
#include <string_view>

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
// library's own GigaStudio entry. earlierWritten: what the earlier requests
// of a run into shared folders wrote (TranslationCall::earlierWritten);
// programs: the request's record of both lists' instruments, null for the
// library's entry, whose record follows written alone.
int ConvertGigaStudioFile(void* owner, std::u16string_view path, std::u16string_view programFolder,
                          std::u16string_view sampleFolder, ConversionOptions* options, int32_t* position,
                          ProgressSink* sink, SamplerObjectList* written,
                          const SamplerObjectList* earlierWritten = nullptr, WrittenPrograms* programs = nullptr);

// What the requests of one run of several, into shared folders, wrote so
// far: each request's drivers number a program or a sample whose file name
// an earlier request of the run took, as the items of one medium do. A run
// starts with an empty record, so that converting the same sources again
// into the same folders replaces their own files.
struct RunRecord {
    SamplerObjectList written;
    WrittenSamples writtenSamples;
    WrittenPrograms programs{written};
};

// Converts one source; 2 when it succeeded, 1 otherwise. With a run's
// record, the request's drivers see what the run wrote before it, and what
// it writes is added to the record.
int DispatchTranslation(void* owner, const SamplerObject& request, ConversionOptions* options,
                        StringListCallback stringCallback, ProgressCallback progressCallback,
                        ObjectListCallback objectCallback, ProgressSink& sink, void* context,
                        RunRecord* run = nullptr);
