/*
 * Decodes one container entry header in two reads: the 14-byte prefix settles byte order and kind,
 * then the full header of that kind yields the data size.
 */
#include "gp/src/Files/MonolithEntryHeader.h"

#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/File.h"
#include "gp/src/Common/ResultCode.h"

namespace {

constexpr uint32_t PrefixSize = 14;

bool IsEntryMagic(uint32_t word)
{
    return word == MonolithFolderMagic || word == MonolithSampleMagic || word == MonolithPatchMagic ||
           word == MonolithFileMagic;
}

} // namespace

bool ReadMonolithEntryHeader(File& container, uint32_t offset, uint32_t& dataSize)
{
    dataSize = 0;
    // 31 bytes hold the longest of the three headers, the sample's.
    unsigned char header[31];
    if (container.Seek64(offset) != ResultOk ||
        container.Read(header, PrefixSize) != PrefixSize)
        return false;
    // A container written in the other byte order shows its magic reversed.
    bool bigEndian = !IsEntryMagic(LoadU32(header, false));
    uint32_t magic = LoadU32(header, bigEndian);
    uint32_t headerSize, sizeOffset;
    switch (magic) {
    case MonolithSampleMagic:
        headerSize = 31, sizeOffset = 19;
        break;
    case MonolithPatchMagic:
        headerSize = 27, sizeOffset = 19;
        break;
    case MonolithFileMagic:
        headerSize = 22, sizeOffset = 14;
        break;
    default:
        return false;
    }
    // Starting over at the entry keeps sizeOffset counted from its first byte.
    if (container.Seek64(offset) != ResultOk || container.Read(header, headerSize) != headerSize)
        return false;
    uint32_t size = LoadU32(header + sizeOffset, bigEndian);
    // Summed in 64 bits because a 32-bit sum could wrap and pass the check: offset 100, a 31-byte
    // header and size 0xFFFFFFF0 would come to 115.
    uint64_t end = uint64_t(offset) + headerSize + size;
    if (int64_t(end) > container.GetSize64())
        return false;
    dataSize = size;
    return true;
}
