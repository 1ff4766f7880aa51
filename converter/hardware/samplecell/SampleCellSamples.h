#pragma once
// The sample files held in a SampleCell bank buffer written out as WAV or
// AIFF files, each entered in the written-files table by the name and number
// of its "dfID" chunk, by which the zone mapping finds it.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/sources/FileTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

// Writes every "WAVE", "AIFF", "Sd2f" or "SFIL" file of more than 500 bytes
// into the folder: row r gets (path, name without ".wav"/".aif", number,
// path). An AIFF written as it is keeps an existing file of its path only
// when that holds the same bytes, else takes the next free numbered name.
// outputKind's low byte 2, 6 or 8, or its bit 0x100, splits stereo samples
// into "-L" and "-R" files. The program name becomes the name header
// without white space. 2 when a file was written or found present, 1 when
// none; the first failing write ends the walk with its code, which is also
// left in failedWrite (0 when no write failed), since a failed write and
// "nothing to write" may both answer 1 and only the first must end the
// conversion.
int ExtractSampleCellSamples(const ByteBuffer& buffer, std::u16string_view sampleFolder, FileTable& table,
                             FileType& sampleType, std::u16string& programName, int32_t outputKind,
                             int& failedWrite);
