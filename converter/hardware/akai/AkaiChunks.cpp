/*
 * Steps through the chunks of a program in memory; -1 passes through each step, so calls can be
 * chained without checks between them.
 */
#include "converter/hardware/akai/AkaiChunks.h"

#include "converter/files/ChunkFinder.h"

namespace akai {

int64_t FindAkpChunk(const ByteBuffer& buffer, std::u16string_view id, int64_t start)
{
    if (start < 0)
        return -1;
    const int64_t at = FindChunkFrom(buffer, id, start, false);
    return at >= 0 && at + 8 <= buffer.Size() ? at : -1;
}

int64_t NextAkpChunk(const ByteBuffer& buffer, int64_t chunk)
{
    if (chunk < 0)
        return -1;
    // Taken as unsigned, a size with its top bit set still leads forward.
    const int64_t size =
        chunk + 8 <= buffer.Size() ? int64_t(static_cast<uint32_t>(buffer.GetInt32LE(static_cast<int32_t>(chunk + 4)))) : 0;
    // Odd data is padded: 5 bytes in the chunk at 12 lead to 26.
    const int64_t next = chunk + 8 + size + (size & 1);
    return next + 8 <= buffer.Size() ? next : -1;
}

int AkpChunk::U8(int n) const
{
    const int64_t offset = at + 8 + n;
    return at >= 0 && n >= 0 && offset < buffer.Size() ? buffer.Data()[offset] : 0;
}

} // namespace akai
