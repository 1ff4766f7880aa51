#pragma once
// REX loops through the REX library: the loop described on standard error,
// the information of every slice read and, when asked, every slice written
// as a 16- or 24-bit WAV file named by a prefix and "Slice_NNN.wav"
// (RexSliceFilePath).

#include "platform/rex/RexCalls.h"

#include <string>
#include <string_view>
#include <vector>

enum RexReadMode { RexRenderSlices = 0, RexSliceInfoOnly = 2 };

// Slice index -1 reads every slice, n slice n alone; count receives the
// loop's slice count and slices one record per handled slice (both
// untouched when the loop could not be read). With infoOnly set no slice
// record is read (the records stay zero). 0 when the slices were read (and
// written), -1 otherwise, with the text that was printed about it in
// failure.
int ReadREXFile(std::u16string_view path, std::u16string_view prefix, int sliceIndex, int& count, bool infoOnly,
                RexInfo& info, std::vector<RexSliceInfo>& slices, int mode, std::string& failure);
// Every slice written; the slice count, 0 when the loop could not be read.
int RenderREXFile(std::u16string_view path, std::u16string_view prefix, bool infoOnly, RexInfo& info,
                  std::vector<RexSliceInfo>& slices, std::string& failure);
// Every slice's record, nothing written; the slice count.
int ReadREXSliceInfo(std::u16string_view path, RexInfo& info, std::vector<RexSliceInfo>& slices,
                     std::string& failure);

// The library's text of an error code; empty for a code it does not list.
std::string GetREXErrorText(int code);

// The slice file's bytes: a 44-byte RIFF WAVE header and the frames, each
// float x turned into an integer of the bit depth (24, else 16) by
// truncating x times full scale, +-1.0 and beyond to the limits.
std::string BuildRexSliceWave(int channels, int sampleRate, int bitDepth, const float* left, const float* right,
                              int frames);
