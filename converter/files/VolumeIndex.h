#pragma once
// The volume index file "Macintosh Indexes.ini" beside "vconvert.ini": the
// catalogue texts of the Mac volumes read so far, each under its volume's
// key, so that a later conversion of the same volume need not walk it again.
//
// Little-endian layout: "MACM", record count, then records of "MACI", the
// rest length (8 + key length + value length), the key length, the key, the
// value length and the value; texts in Windows-1252 without terminators.
// Keys compare without regard to the case of A-Z. A damaged file is read
// only inside its bytes: a count past its records ends at the data's end, a
// length reaching past the end counts 0.

#include "converter/files/ByteBuffer.h"

#include <string>
#include <string_view>

// The file's place: beside the converter's settings file.
std::u16string VolumeIndexPath();

// The value stored under the key; empty when the file or the key is missing.
std::u16string LookUpVolumeIndex(std::u16string_view key);
// Stores the value under the key, replacing the record of an equal key or
// appending one. The file is rewritten under a temporary name and renamed
// over the old one, so a failed write keeps the previous index; a failure is
// logged.
void StoreVolumeIndex(std::u16string_view key, std::u16string_view value);

// The same two operations on a file image in memory. FindVolumeIndexValue
// answers false when the key is absent; PutVolumeIndexValue makes a new
// image when the one given is empty or is not an index.
bool FindVolumeIndexValue(const ByteBuffer& image, std::u16string_view key, std::u16string& value);
void PutVolumeIndexValue(ByteBuffer& image, std::u16string_view key, std::u16string_view value);
