#pragma once
// The samples ("E3S1" chunks) of an E4 bank image written as WAV or AIFF
// files, each listed in the written-files table under its object number.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/sources/FileTypes.h"

#include <string_view>

// Writes every sample the table of contents names into the folder (a name
// taken already gets a number). The row of a written sample is its object
// number from the table of contents (the table grows for a large one; a
// negative one is skipped): path, name, serial number from 1, "1".
// Answers 2 when a file was written, 1 when none was, or the code of the
// first write that failed, which ends the walk.
int ExtractEmuE4Samples(const ByteBuffer& image, std::u16string_view sampleFolder, FileTable& table,
                        FileType sampleType);
