#pragma once
// The steps every conversion driver starts with: the target writer, the
// switches made from the caller's options, the folders searched for missing
// samples and whether samples are copied.

#include "converter/model/CSampler.h"
#include "converter/interface/SamplerObject.h"
#include "converter/text/TextUtil.h"
#include "converter/text/UniqueFileNames.h"
#include "converter/drivers/Translation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// 2 with a configured writer in the slot; 1 for a target kind without one
// (the slot is emptied).
int CreateTargetWriter(std::unique_ptr<CSampler>& writer, const int32_t* targetKind, const int32_t* sourceKind);

// The switches a driver reads from the options.
struct DriverSwitches {
    int32_t a = 0;
    int32_t b = 0;              // word 1 set
    uint8_t c = 0;              // the source keeps no program structure of its own, or word 16 set
    uint8_t writeAiff = 0;      // word 17: extracted samples as AIFF files
    uint8_t copyReferenced = 0; // the GigaSFRef setting: copy referenced samples
    uint8_t direct = 0;         // word 14: output straight into the destination
};

// The program folder: the destination itself with word 2 set, else the
// destination with the output name. Switches d and f keep the driver's
// values unless their words are set.
bool ReadConversionOptions(std::u16string& programFolder, const ConversionOptions& options,
                           const int32_t* sourceKind, std::u16string_view destination,
                           std::u16string_view outputName, DriverSwitches& switches);

// Whether the source's files go into folders named after it below the
// call's folders (word 2): not when the call's folders are named after it
// already, so that no source's folder holds a second one of its name.
bool SourceSubfolders(const TranslationCall& call);

// Takes in names the file names, without extension, of the instruments
// that the request, or the earlier requests of its run, wrote into folder
// before this conversion: the items of one medium, or the files of one
// run, converted into one shared folder then number a program whose name
// an earlier one's program took instead of writing over its file. Files of
// earlier requests outside the run do not count, so that converting the
// same source again into the same folder replaces its own files.
void TakeWrittenProgramNames(const TranslationCall& call, std::u16string_view folder, UniqueFileNames& names);

// The folder a driver writes its samples in: the caller's sample folder,
// with a folder named folderName in it when subfolders are on; without one,
// the program folder, which holds that folder already.
std::u16string DriverSampleFolder(const TranslationCall& call, std::u16string_view programFolder,
                                  std::u16string_view folderName, bool subfolders);

// The process-wide folders searched for missing samples: the plug-in's
// custom sample folders and the settings' CustomSearchPaths with all their
// sub-folders. Filled once per process.
void ReadVantrelSearchFolders(std::u16string_view sourceFolder);
const TextList& GetVantrelSearchFolders();
void ResetVantrelSearchFoldersForTesting();

// The sample file type of a single-sample request: AIFF with word 17 set,
// else WAV.
FileType SingleSampleFileType(const ConversionOptions* options);

// The folder every single-sample request writes its file in: the call's
// sample folder, which the dispatcher made of the request's with the
// source's folder in it, else the call's program folder.
std::u16string SingleSampleFolder(const TranslationCall& call);

// The file a single-sample request writes: named after the item (else
// fallbackName) as a visible file's name that fits (PathUtil::MakeFileName),
// in SingleSampleFolder.
std::u16string SingleSampleOutputPath(const TranslationCall& call, std::u16string_view fallbackName, FileType type);

// Whether samples are copied to the destination: never into a temporary
// conversion folder, else as the CopySamples setting says.
bool ShouldCopySamples(std::u16string_view destination);
