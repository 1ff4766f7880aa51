#pragma once
// The one reader of sample headers: WAV and AIFF files and the sample
// headers of several hardware samplers, from a file or from an image of its
// first bytes. It never fails: what it cannot find keeps the record's
// defaults or gets fallbacks (one channel, 44100 Hz, 4000 data bytes, root
// key 60, a loop over the whole length with no loop count).

#include "converter/files/ByteBuffer.h"
#include "converter/sources/FileTypes.h"
#include "converter/model/ZoneModel.h"

#include <string_view>

// Reads the header of the file at path (or, for an empty path, of the
// image) into info. code -1 asks for detection from the path and receives
// the detected code. startOffset is where the chunk scan starts (0: after
// the 12-byte file header) or where an MPC header lies.
void GetWAVInfo(int32_t startOffset, std::u16string_view path, const ByteBuffer& image, CWAVFileInfo& info,
                FileType& code);
void GetWAVInfoMEM(const ByteBuffer& image, CWAVFileInfo& info, FileType code, int32_t startOffset);
void GetWAVInfoFromBuffer(const ByteBuffer& image, CWAVFileInfo& info, FileType code);
void GetWAVInfoFromFile(std::u16string_view path, CWAVFileInfo& info, FileType code);

// Root key and fine tune from the "smpl" chunk whose tag is at position.
void ReadWAVRootKey(int32_t position, const ByteBuffer& bytes, CWAVFileInfo& info);
// Loop count and mode of a sampler chunk's loop type (written by one
// family of software samplers).
void MapSmplLoopType(int loopType, CWAVFileInfo& info);
// Whether a plug-in preset image holds the program-chunk header its driver
// reads (asked for kind 251 only; true for any other kind).
bool CheckFxpChunkHeader(const ByteBuffer& image, FileType code);
// The three values a loop file stores after the tag "Extras 1"; 60, 4, 4
// without the tag.
void ReadExtrasLoopInfo(std::u16string_view path, const ByteBuffer& image, int32_t& first, int32_t& second,
                        int32_t& third);
