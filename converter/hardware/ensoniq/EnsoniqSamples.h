#pragma once
// The wavesamples of an Ensoniq instrument written as WAV or AIFF files, one
// per wavesample that owns its data within its layer, each listed in its
// row of the written-files table.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/sources/FileTypes.h"
#include "converter/model/ZoneModel.h"

#include "converter/samples/WrittenSamples.h"

#include <string>
#include <string_view>

// 2 when at least one file was written; 1 when the instrument has no
// wavesample to write; the write's code when a write fails (the extraction
// ends there, and only the files written before it have rows). A row holds
// the file, its unique name, its serial number and its frame count. A file
// name that a file of the request's record (what earlier conversions of the
// request wrote) holds in the folder is numbered as one of this call's,
// unless that file, or one numbered from its name, holds this very
// wavesample's bytes: that file is the wavesample's again, unwritten. The
// files the rows name join the record.
int ExtractEnsoniqSamples(const ByteBuffer& buffer, std::u16string_view sampleFolder, FileTable& table,
                          FileType sampleType, std::u16string_view baseName, WrittenSamples* record);

// The sample words of a wavesample record that plays the data of owner:
// (size field - 288) bytes from owner + 288, cut to the buffer (logged).
ByteBuffer EnsoniqSampleWords(const ByteBuffer& buffer, int32_t owner);

// A loop (count 1) that does not lie within the frames of the data is
// dropped with a log line naming what: the sample then plays its frames
// once. Answers whether the loop was kept.
bool KeepEnsoniqLoopInData(CWAVFileInfo& info, int32_t frames, std::u16string_view what);
