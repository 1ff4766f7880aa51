/*
 * Caps reads at an end position, so a stream over part of a larger file runs dry there; a negative
 * end lifts the cap.
 */
#include "formats/containers/PatchMemberStreams.h"

#include "gp/src/Common/ResultCode.h"

#include <algorithm>

namespace {

// The bytes of n that lie before the end, read from position at.
uint32_t WithinEnd(int64_t end, int64_t at, uint32_t n)
{
    if (end < 0)
        return n;
    if (at < 0 || at >= end)
        return 0;
    // With end 100, position 90 and n 20, this gives 10.
    return uint32_t(std::min<int64_t>(n, end - at));
}

} // namespace

uint32_t PatchMemberFile::Read(void* buffer, uint32_t n) { return File::Read(buffer, WithinEnd(end_, Tell64(), n)); }

uint32_t PatchMemberFile::CountLines(uint32_t start, uint32_t unused)
{
    if (end_ < 0 || !IsOpen())
        return File::CountLines(start, unused);
    const int64_t remembered = Tell64();
    uint32_t lines = 0;
    if (Seek64(start) == ResultOk) {
        char block[1024];
        // This Read is the capped one, so newlines behind the member's end are not counted.
        for (uint32_t got; (got = Read(block, sizeof block)) > 0;)
            lines += uint32_t(std::count(block, block + got, '\n'));
    }
    Seek64(remembered);
    return lines;
}

uint32_t CompressedPatchMember::RawRead(void* buffer, uint32_t n)
{
    return CompressedFile::RawRead(buffer, WithinEnd(end_, Tell64(), n));
}
