#pragma once
// SampleCell files and the bank buffer. A conversion gathers into one buffer
// a 512-byte name header, the bank (a "MixD" form) and behind it every
// instrument and sample file of the bank, each introduced by a "dfID" chunk
// naming it by Mac file type, number (a parent folder id, or -78 for files
// the converter names itself) and file name.
//
// "dfID" chunk: "dfID", big-endian size 7 + n + m, the type length 4, the
// type, n and the number as signed decimal text, m and the name in
// Windows-1252. The named file's bytes follow it directly; the next chunk
// follows them, (the file's big-endian size at its offset 4) + 8 bytes on.

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <string>
#include <string_view>

constexpr int32_t SampleCellNameHeader = 512;
// The number of the files the converter names itself.
constexpr int32_t SampleCellOwnNumber = -78;

struct DfIDRecord {
    std::u16string type;
    int32_t number = 0;
    std::u16string name;
};

// Replaces the target's bytes by a "dfID" chunk. Names longer than 255
// characters are cut to fit their length byte.
void BuildDfIDChunk(ByteBuffer& target, std::u16string_view type, int32_t number, std::u16string_view name);
// Puts a "dfID" chunk in front of the buffer's bytes.
void PrependDfIDChunk(int32_t number, std::u16string_view type, ByteBuffer& buffer, std::u16string_view name);
// The chunk at offset; its texts end at the buffer's end.
DfIDRecord ParseDfIDRecord(const ByteBuffer& buffer, int32_t offset);
// The offset of the bytes behind the first chunk whose type, number and name
// equal the wanted ones (exact compare); -1 when none does. The walk starts
// at 0 for a buffer that begins with "dfID" or "FORM", else at 512; a size
// leading past the buffer ends it (logged).
int64_t FindDfIDEntry(const ByteBuffer& buffer, std::u16string_view type, int32_t number, std::u16string_view name);

// The 196-byte one-instrument bank of a lone instrument, byte for byte: one
// FILP entry (volume text, number -78, name, type) and its placement on
// channel 1, keys 21 to 108.
ByteBuffer OneInstrumentBank(std::u16string_view volume, std::u16string_view name, std::u16string_view type);

// The one-instrument bank followed by the instrument's "dfID" chunk, both
// under the name cut to the 31 characters the FILP entry holds, so that the
// entry's lookup finds the chunk whatever the length of the file's name.
ByteBuffer LoneInstrumentBank(std::u16string_view volume, std::u16string_view name, std::u16string_view type);

// Makes the bytes of a lone instrument file into a bank buffer holding a
// one-instrument bank: name header, 196-byte bank, "dfID" chunk, file. The
// name is the path's file name without its extension.
void WrapSampleCellFile(std::u16string_view sourcePath, ByteBuffer& buffer);

// A Sound Designer I file: 16-bit 1336 at offset 0, a 1336-byte header whose
// 4 bytes at 184 give the size of the data behind it.
bool IsSoundDesignerIFile(const ByteBuffer& file);
int64_t SoundDesignerIFileBytes(const ByteBuffer& file);
