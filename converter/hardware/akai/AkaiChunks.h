#pragma once
// Reading the chunks of S5000/S6000 ".akp" programs: a 4-byte id, a 32-bit
// little-endian data size, then the data. Offsets are 64-bit and -1 stands
// for a chunk that is missing, so a chunk that runs off the buffer is
// never read past its end.

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <string_view>

namespace akai {

// The chunk with the id from start on, or -1; one whose header lies past
// the buffer counts as missing.
int64_t FindAkpChunk(const ByteBuffer& buffer, std::u16string_view id, int64_t start);
// The chunk right after the given one (data size rounded up to even; a size
// field past the buffer counts as 0), or -1 when the given one is missing
// or the next starts past the buffer.
int64_t NextAkpChunk(const ByteBuffer& buffer, int64_t chunk);

// One chunk's data bytes; a missing chunk reads as absent.
struct AkpChunk {
    const ByteBuffer& buffer;
    int64_t at = -1;

    bool Found() const { return at >= 0; }
    // Data byte n, unsigned and signed; 0 outside the buffer.
    int U8(int n) const;
    int S8(int n) const { return static_cast<int8_t>(U8(n)); }
};

} // namespace akai
