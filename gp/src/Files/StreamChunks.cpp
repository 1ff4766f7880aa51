/*
 * Walks the chunk headers of a RIFF or IFF stream, reading each header and seeking over the
 * contents until the wanted id turns up. FindFormChunk looks for a top-level container from the
 * current position on, and its result serves as the parent in which FindSubChunk searches. Both
 * leave the stream just behind the header they found, and both answer 0 for a failed read or seek
 * as well as for a chunk that is not there.
 */
#include "gp/src/Files/Stream.h"

#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Common/ResultCode.h"

namespace {

bool ReadWord(Stream& stream, bool bigEndian, uint32_t& word)
{
    unsigned char bytes[4];
    if (stream.Read(bytes, 4) != 4)
        return false;
    word = LoadU32(bytes, bigEndian);
    return true;
}

// Accounts for the padding behind a chunk: with an alignment of 2 a size of 5 becomes 6, while an
// alignment of 0 or less leaves the size alone.
int64_t RoundUp(int64_t size, int alignment)
{
    if (alignment <= 0)
        return size;
    return (size + alignment - 1) / alignment * alignment;
}

// Moves to an absolute position that may lie beyond what a 32-bit signed
// seek from the start reaches.
bool SeekTo(Stream& stream, int64_t target)
{
    int64_t here = stream.Tell();
    if (here == 0xFFFFFFFF)
        return false;
    int64_t step = target - here;
    if (step < INT32_MIN || step > INT32_MAX)
        return false;
    return stream.Seek(static_cast<int32_t>(step), true) == ResultOk;
}

// What the stream holds from the position on; -1 when it cannot tell.
int64_t Remaining(Stream& stream, int64_t position)
{
    int64_t size = stream.GetSize();
    return size == 0 ? -1 : size - position;
}

int64_t CutToRemaining(int64_t size, int64_t remaining)
{
    return remaining >= 0 && size > remaining ? remaining : size;
}

} // namespace

int Stream::FindFormChunk(ChunkLocator& locator, bool bigEndianSize, int alignment)
{
    for (;;) {
        if (IsAtEnd())
            return 0;
        uint32_t id, storedSize, formType;
        if (!ReadWord(*this, true, id) || !ReadWord(*this, bigEndianSize, storedSize) ||
            !ReadWord(*this, true, formType))
            return 0;
        // A stored size of 2^31 or more turns negative here and ends the search.
        int64_t size = static_cast<int32_t>(storedSize);
        if (size < 0)
            return 0;
        uint32_t position = Tell();
        if (position == 0xFFFFFFFF)
            return 0;
        // The stored size counts the form type, which has been read.
        int64_t remaining = Remaining(*this, position);
        locator.position = position;
        // The position is already four bytes into what the size counts, hence the added 4: with a
        // stored size of 36 and position 12, a stream of 30 bytes has 18 left and the size becomes
        // 22.
        locator.size = static_cast<uint32_t>(CutToRemaining(size, remaining < 0 ? -1 : remaining + 4));
        if (id == locator.id && formType == locator.formType)
            return 1;
        int64_t end = int64_t(position) - 4 + RoundUp(size, alignment);
        if (!SeekTo(*this, end))
            return 0;
    }
}

int Stream::FindSubChunk(ChunkLocator& locator, const ChunkLocator& parent, bool bigEndianSize, bool hasFormType,
                         int alignment)
{
    if (!SeekTo(*this, parent.position) || IsAtEnd())
        return 0;
    int64_t parentEnd = int64_t(parent.position) + parent.size;
    for (;;) {
        int64_t here = Tell();
        if (here == 0xFFFFFFFF || here >= parentEnd)
            return 0;
        uint32_t id, storedSize, formType = 0;
        if (!ReadWord(*this, true, id) || !ReadWord(*this, bigEndianSize, storedSize))
            return 0;
        int64_t size = static_cast<int32_t>(storedSize);
        if (hasFormType) {
            if (!ReadWord(*this, true, formType))
                return 0;
            size -= 4;
        }
        if (size < 0)
            return 0;
        uint32_t position = Tell();
        if (position == 0xFFFFFFFF)
            return 0;
        // Filled in before the id is compared, so after a failed search the locator may hold the
        // last chunk visited.
        locator.position = position;
        locator.size = static_cast<uint32_t>(CutToRemaining(size, Remaining(*this, position)));
        if (id == locator.id && (!hasFormType || formType == locator.formType))
            return 1;
        if (!SeekTo(*this, int64_t(position) + RoundUp(size, alignment)) || IsAtEnd())
            return 0;
    }
}
