#pragma once
// Turns one GigaStudio wave pool entry (a LIST "wave" read into memory)
// into a stand-alone WAV or AIFF file: the header becomes a RIFF WAVE
// header, compressed sample data become 16-bit PCM, the group index and
// everything after it go, and an empty first loop record is dropped.
//
// Compressed data are frames of F sample frames per channel (the last may
// be shorter): two mode bytes (per channel 0 raw 16-bit, 1 signed 8-bit
// second differences), a 4-byte start value and difference per compressed
// channel, then the samples interleaved per sample frame.

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <string_view>

// Decodes the frame at position into count 16-bit values of out (count / 2
// sample frames for two channels): the frame's size for its mode pair (as
// with 2048 sample frames per frame), 0 for an unknown mode pair. Bytes
// past the data read as zeros.
int32_t DecodeGigaFrame(int channels, ByteBuffer& out, const ByteBuffer& data, int32_t position, int32_t count);

// Replaces compressed sample data by their 16-bit PCM and removes the
// "ewav" chunk and what follows it. False, with a log line, when the
// entry's frame count, frame length or mode bytes do not fit its data; the
// image is then left as it was.
bool ExpandGigaCompressedSample(ByteBuffer& image);
void RemoveGigaGroupIndex(ByteBuffer& image);
void RemoveEmptySampleLoop(ByteBuffer& image);

// Turns the entry into the sample file's image: false when it has no "data"
// chunk with samples or its compressed data do not decode (nothing to
// write).
bool PrepareWaveImage(ByteBuffer& image, bool aiff);
// Writes the entry as the file at path, through a temporary file renamed
// into place: 2 written, 1 no "data" chunk with samples or compressed data
// that do not decode (nothing written), or the code of the failed write
// (4 the volume lacks the space, 1 a write failed).
int WriteWaveImage(ByteBuffer& image, bool aiff, std::u16string_view path);
