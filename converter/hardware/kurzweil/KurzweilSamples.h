#pragma once
// The RAM samples of a Kurzweil file as WAV or AIFF files: each sample
// object's words (16-bit big-endian, in the sample area after the objects)
// with its pitch and loop, a stereo object or a "-L"/"-R" pair as one
// two-channel file, each written file listed in the written-files table
// under the sample's ID.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/sources/CSamplerObject.h"
#include "converter/sources/FileTypes.h"
#include "converter/drivers/Translation.h"
#include "converter/model/ZoneModel.h"

#include <cstdint>
#include <string_view>

// The description and frames of the sample object at block, its first
// channel from its first header and, for a stereo sample, its second from
// its own second header or (partner > 0) the partner object's first
// header, interleaved as the sample kind wants them. False when the words
// lie outside the file, the object has more than two headers or no words.
bool PrepareKurzweilSample(const ByteBuffer& file, int32_t block, int32_t partner, FileType sampleType,
                           CWAVFileInfo& info, ByteBuffer& frames);

// Removes the 512-byte prefix (a buffer already starting with "PRAM" keeps
// all), then writes every sample object: the row of its ID holds the path,
// the name (without its "-L"/"-R" mark for a combined pair) and the running
// number of the file; the row of a pair's right half holds the combined
// name alone, so that its zones are left to the left half. The first failed
// write ends the extraction with its code; otherwise 2 when a file was
// written, 1 when none.
int ExtractKurzweilSamples(ByteBuffer& buffer, std::u16string_view sampleFolder, FileTable& table,
                           FileType sampleType, SamplerObjectList& items);

// The driver of a single sample object (245): its WAV file in the sample
// folder, named by the request.
int ConvertKurzweilSample(TranslationCall& call);
