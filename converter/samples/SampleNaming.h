#pragma once
// Names and paths of extracted sample files: the length limits of the
// sample forms, named, numbered and E-mu style files, and the end of an
// existing run of numbered files.

#include "converter/sources/FileTypes.h"
#include "converter/text/TextUtil.h"
#include "converter/model/ZoneModel.h"

#include <string>
#include <string_view>

// The longest name a sample form takes; 0 for no limit.
int GetMaxSampleNameLength(FileType code, int targetCode, bool limit27);

// What MakeOutputSampleName is given and gives back.
struct SampleNameRequest {
    std::u16string folder;
    std::u16string emuBaseName;
    FileType code = 198;
    int32_t flags = 0;
    int targetCode = 0;
    bool limit27 = false;
    bool stereoPair = false;
};

// Sets the sample's name (a stereo sample's left file marked "-L"), its
// extension and, for kinds that get a file of their own, the file's path:
// numbered (counter moves on), E-mu style, or named after the sample; a
// named file's path is made by MakeOutputFileName, whose answer becomes
// the status (with status 8 on entry an existing file is deleted instead).
void MakeOutputSampleName(std::u16string& name, std::u16string& path, const SampleNameRequest& request,
                          CWAVFileInfo& info, int& counter, std::u16string& extension, int& status);

// The number of the last file of the run of numbered files in the folder
// (one more when it is stereo, whose right channel took the next number),
// with the numbering that MakeOutputSampleName writes for the code; 0 for
// an empty run or another code.
int MakeNumberedSamplePath(std::u16string_view folder, int code);
