#pragma once
// The samples of an Emulator III-family bank image written as WAV or AIFF
// files, each listed in the written-files table under its slot number.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/sources/FileTypes.h"

#include <string>
#include <string_view>

// Writes every sample of the image into the folder (a name taken already
// gets a number); row n of the table names slot n's file (path, sample
// name, running count from 0). The base name becomes the bank's name.
// Answers 2 when every sample was written or there was none, else the code
// of the write that failed, which ends the walk.
int ExtractEmuE3Samples(const ByteBuffer& image, std::u16string_view sampleFolder, FileTable& table,
                        FileType sampleType, std::u16string& baseName);
