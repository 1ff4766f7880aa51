#pragma once
// The samples of a Roland object image written as WAV or AIFF files, "-L"
// and "-R" halves joined into one two-channel file, each file in a row of
// the written-files table whose text 2 is the sample's record index.

#include "converter/files/ByteBuffer.h"
#include "converter/hardware/roland/RolandImage.h"
#include "converter/model/CSampler.h"
#include "converter/samples/WrittenSamples.h"
#include "converter/sources/FileTypes.h"
#include "converter/text/TextUtil.h"

#include <cstdint>
#include <string_view>

// 2 when at least one file was written; 1 when the image has no sample to
// write; a failed write's code ends the walk (the rows name only files
// written) and sets writeFailed, as that code may also be 1. A sample of an
// unknown rate code or without kept words is passed over with a log line.
// Samples may share their data, so the files can hold many times the
// image's words: together they hold at most wordLimit words (those of an
// image the gatherer keeps), and the sample that would pass it ends the
// walk with a log line.
//
// The patches of one medium converted into one folder each extract the
// samples they play, which other patches may play too: a name in the
// request's record of the files it wrote is this sample's file again when
// that file holds this very sample, and is numbered past when it holds
// another sample of the same name, so that neither is lost. The files the
// rows name join the record.
int ExtractRolandSamples(ByteBuffer& image, std::u16string_view sampleFolder, FileTable& table, FileType sampleType,
                         bool* writeFailed = nullptr, int64_t wordLimit = RolandImageWordLimit,
                         WrittenSamples* record = nullptr);
// The row whose text 2 is the record index, or -1.
int FindRolandSampleRow(const FileTable& table, int index);
