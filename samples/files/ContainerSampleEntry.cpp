/*
 * Locates a sample inside an open container and decodes its fixed-size entry header. The monolith
 * reader turns the member path into an entry offset, the magic settles the byte order for the
 * remaining fields, and offset finally moves past the header.
 */
#include "samples/files/ContainerSampleEntry.h"

#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Files/MonolithReader.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/SampleFileChunks.h"

namespace {

constexpr uint16_t NewestEntryVersion = 272;

} // namespace

bool OpenContainerSampleEntry(File& container, const Path& member, uint32_t& offset, ContainerSampleHeader& header)
{
    MonolithReader* reader = GetMonolithReader();
    if (!reader || member.IsEmpty() || !reader->HasEntry(container, member, offset))
        return false;
    unsigned char bytes[ContainerSampleHeader::Size];
    if (ReadFileAt(container, offset, bytes, sizeof bytes) != sizeof bytes)
        return false;
    // A container written in the other byte order shows its magic reversed.
    bool bigEndian = LoadU32(bytes, false) != MonolithSampleMagic;
    if (LoadU32(bytes, bigEndian) != MonolithSampleMagic || LoadU16(bytes + 4, bigEndian) > NewestEntryVersion)
        return false;
    header.kind = bytes[14];
    header.sampleSize = LoadU32(bytes + 19, bigEndian);
    header.overviewSize = LoadU32(bytes + 23, bigEndian);
    int64_t sampleStart = int64_t(offset) + ContainerSampleHeader::Size;
    // Summed in 64 bits, so a huge stored size cannot wrap past this check. An entry at 1000 with
    // 500 sample bytes starts at 1031 and needs a container of at least 1531 bytes. The header is
    // already filled when this fails.
    if (sampleStart + header.sampleSize > container.GetSize64())
        return false;
    offset = uint32_t(sampleStart);
    return true;
}
