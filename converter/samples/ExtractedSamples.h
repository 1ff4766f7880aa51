#pragma once
// What the format drivers share when they write extracted samples beside
// the converted patches: the kind and extension of a sample file, writing
// it from its parts, AIFF loop markers and recognising left/right names.

#include "converter/files/ByteBuffer.h"
#include "converter/sources/FileTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

// The kind of an extracted sample for a target kind: WAV, or AIFF when the
// AIFF choice is set, for the sampler's own target.
FileType GetSampleFileType(FileType target, bool aiffChoice);

// Extension flags: a low byte of 6 forces ".wav"; this bit marks a
// temporary file.
constexpr int32_t SampleExtensionTemporary = 0x200;
// The extension of a sample kind; for a kind without one the caller's
// text stays (".wav" when it is empty).
void GetSampleExtension(std::u16string& extension, FileType code, int32_t flags);
// Kinds whose extractors write no WAV or AIFF header of their own.
bool IsEmbeddedSampleType(FileType code);

// Writes header, data and (for WAV, when it holds 11 bytes or more)
// trailer as the file at path: 4 when the volume lacks the space, 1 when a
// write fails, 2 when done. The file is written under a temporary name and
// renamed over the path only when whole, so a failed write never leaves a
// partial sample or destroys an older one.
int WriteSampleFile(std::u16string_view path, const ByteBuffer& header, const ByteBuffer& data,
                    const ByteBuffer& trailer, FileType code);
// Whether the file at path holds exactly what WriteSampleFile writes of
// these parts.
bool SampleFileHolds(std::u16string_view path, const ByteBuffer& header, const ByteBuffer& data,
                     const ByteBuffer& trailer, FileType code);
// A digest of what WriteSampleFile writes of these parts: files of equal
// bytes have equal digests; equal digests still need the bytes compared.
uint64_t SampleFileDigest(const ByteBuffer& header, const ByteBuffer& data, const ByteBuffer& trailer, FileType code);
// Writes a whole sample image the same way.
int WriteSampleImage(std::u16string_view path, const ByteBuffer& image);

// Add markers to the MARK chunk at markPosition of an AIFF header, creating
// the chunk when the header ends there: the "beg_loop" and "end_loop"
// markers (ids 0 and 1, which the sustain loop names) at any positions, or
// the "smpstart" marker (id 2).
void AddAIFFLoopMarkers(ByteBuffer& header, int32_t markPosition, int32_t loopStart, int32_t loopEnd);
void AddAIFFStartMarker(ByteBuffer& header, int32_t markPosition, int32_t sampleStart);

// Two names that differ only in a final L and R (either order, any case)
// after the same stem (compared ignoring case, without the last two
// characters).
bool IsLeftRightNamePair(std::u16string_view a, std::u16string_view b);
