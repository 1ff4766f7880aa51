#pragma once
// Turns one object of an E-mu disk, CD or image into an image of a bank
// file: a 512-byte header followed by the bank's bytes, which the bank
// drivers convert exactly as a bank file opened directly.

#include "converter/files/ByteBuffer.h"
#include "converter/sources/FileTypes.h"

#include <cstdint>
#include <string_view>

// FileType 40 and 44: the whole bank whose first sector is objectLocation.
// 41 and 45: one preset (objectLocation its byte offset in the bank, whose
// first sector is parentLocation) with the samples it uses. Any other type
// leaves the target alone. Answers 2 on success, 1 on failure.
int ReadEmu(std::u16string_view device, ByteBuffer& target, int32_t objectLocation, int32_t parentLocation,
            FileType fileType);

// Gives the E4 bank of an image (its bank at byte 512) that has no table of
// contents one, with the default multimap after it, every chunk offset in
// the table pointing at the moved chunk; answers the count of bytes
// inserted before the chunks.
int64_t InsertE4Toc(ByteBuffer& image);
