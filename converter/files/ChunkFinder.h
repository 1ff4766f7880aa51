#pragma once
// Finds a chunk of a chunked file (RIFF with little-endian sizes, IFF-style
// with big-endian ones) by its identifier, walking the chunk headers from a
// start position and stepping into "LIST" chunks rather than over them. A
// "LIST" whose list type is the identifier is found at its header.
// Identifiers compare without trailing spaces ("fmt " is found as "fmt").
// Sizes are unsigned, positions 64-bit, and every step moves forward, so a
// walk always ends.

#include "converter/files/ByteBuffer.h"

#include "platform/os/NativeFile.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

// In a buffer: the position of the chunk header, or -1.
int64_t FindChunk(const ByteBuffer& buffer, std::u16string_view id, int64_t start);
int64_t FindChunkFrom(const ByteBuffer& buffer, std::u16string_view id, int64_t start, bool bigEndian);
// In a file: the position, 0 when the chunk is not found, -1 when the file
// cannot be opened.
int64_t FindChunkInFile(std::u16string_view path, std::u16string_view id, int64_t start);
int64_t FindChunkInFileFrom(std::u16string_view path, std::u16string_view id, int64_t start, bool bigEndian);
// Searches the buffer when the path is empty or the buffer holds bytes, the
// file otherwise.
int64_t FindChunkInBuffer(const ByteBuffer& buffer, std::u16string_view path, std::u16string_view id, int64_t start,
                          bool bigEndian);
// The walk on an open file between start and end. A RIFF chunk of odd size
// whose writer left out the pad byte is recognised by the impossible size
// read at the padded position, and the walk steps back one byte (once). A
// read that fails ends the walk with 0 and the log line "Error in FindTag: "
// followed by the position of the chunk being read.
int64_t FindTag(os::NativeFile& file, std::u16string_view id, int64_t start, int64_t end, bool bigEndian);
// The walk on a C stream, failing as the file walk does; an end of 0 is the
// stream's length.
int64_t FindChunkInStream(std::FILE* stream, std::u16string_view id, int64_t start, int64_t end, bool bigEndian);
