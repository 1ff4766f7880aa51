#pragma once
// The samples of an Akai S1000/S3000 volume image written as WAV or AIFF
// files, "-L"/"-R" pairs joined into one two-channel file, each listed in
// the written-files table; and the two readings of the Akai sample header
// that the files' root key, rate and loop come from.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/samples/WrittenSamples.h"
#include "converter/sources/FileTypes.h"

#include <string_view>

namespace akai {

struct SampleTuning {
    int rootKey = 60;
    int sampleRate = 44100;
};

// The root key and rate of the header at position: the stored rate (or one
// from the bandwidth), the tune and the whole-octave distance between the
// nominal and the stored rate moving the root key.
SampleTuning GetAkaiSampleTuning(const ByteBuffer& volume, int32_t header);

struct SampleLoop {
    bool loops = false;
    int32_t start = 0;
    int32_t end = 0; // inclusive
};

// The loop of the header at position, its end quantised as the device
// kind (0x70 S1000, else S3000) stores it and kept inside the end marker.
SampleLoop GetAkaiSampleLoop(const ByteBuffer& volume, int32_t header, int quantisationKind);

// Writes every sample of the image into the folder (a path ending in a
// separator): row n of the table for the n-th file. A sample whose file
// name an earlier one of the image took, or a file of the request's record
// (what earlier conversions of the request wrote), gets the next free
// number, unless that file, or one numbered from its name, holds this very
// sample's bytes: that file is the sample's again, unwritten. The files the
// rows name join the record. Answers 2 when done, 1 when the image holds no
// sample, or the failed write's code, which ends the walk. The image's
// bytes are as they were when it returns.
int ExtractAkaiSamples(ByteBuffer& volume, std::u16string_view folder, FileTable& table, FileType sampleType,
                       WrittenSamples* record);

} // namespace akai
