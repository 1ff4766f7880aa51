#include "converter/hardware/akai/AkaiDisk.h"

#include "converter/samples/AkaiNames.h"
#include "converter/files/DiskSectors.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/akai/AkaiListing.h"

#include <algorithm>
#include <climits>
#include <new>

namespace akai {

namespace {

using TextUtil::IntToString;

// Entry i of the master partition table: the low byte, and the high byte
// taken as signed.
int32_t EntryLow(const ByteBuffer& table, int i)
{
    const int32_t at = PartitionEntriesOffset + 2 * i;
    return at < table.Size() ? table.Data()[at] : 0;
}

int32_t EntryHigh(const ByteBuffer& table, int i)
{
    const int32_t at = PartitionEntriesOffset + 2 * i + 1;
    return at < table.Size() ? static_cast<int8_t>(table.Data()[at]) : 0;
}

int32_t Byte(const ByteBuffer& buffer, int64_t offset)
{
    return offset >= 0 && offset < buffer.Size() ? buffer.Data()[offset] : 0;
}

// Start blocks are 16-bit: an image of more blocks cannot list its objects.
constexpr int64_t ImageBlockLimit = 0xFFFF;

// Whole blocks of an object of size bytes (at most 31,999,999).
int32_t BlocksOf(int32_t size) { return (size + BlockSize - 1) / BlockSize; }

bool IsProgramType(int type) { return type == S1000Program || type == S3000Program; }
bool IsSampleType(int type) { return type == S1000Sample || type == S3000Sample; }

// What the directory walk knows of one entry.
struct Entry {
    std::u16string name;
    int type = 0;
    int32_t startBlock = 0;
    int32_t size = 0;
    int16_t signature = 0;
};

Entry ReadEntry(const ByteBuffer& directory, int32_t offset)
{
    Entry entry;
    entry.name = AkaiNameToString(directory, offset);
    entry.type = Byte(directory, offset + 16);
    entry.startBlock = directory.GetUInt16LE(offset + 20);
    // The size is only taken from an entry that ends inside the buffer.
    if (offset + EntrySize <= directory.Size())
        entry.size = directory.GetIntLE(offset + 17, 3);
    entry.signature = directory.GetInt16LE(offset + 22);
    return entry;
}

bool IsReadableEntry(const Entry& entry, const PartitionPlace& partition)
{
    return (IsProgramType(entry.type) || IsSampleType(entry.type)) && entry.size >= SmallestObject &&
           entry.size <= LargestObject && entry.startBlock >= 1 &&
           int64_t(entry.startBlock) * BlockSectors <= partition.size;
}

bool Contains(const TextList& names, std::u16string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The display names of the samples the program's keygroups name, as the
// program listing of the medium gives them.
TextList ProgramSampleNames(std::u16string_view sourcePath, const Entry& program, const PartitionPlace& partition,
                            int64_t directoryLocation)
{
    CSamplerObject request;
    request.SetPathAndName(program.name, sourcePath);
    request.FileType = program.type == S1000Program ? 35 : 34;
    request.LocatorP = static_cast<int32_t>(partition.start);
    request.LocatorV = static_cast<int32_t>(directoryLocation);
    request.LocatorL = program.startBlock * BlockSectors;
    SamplerObjectList listed;
    AkaiMediumListing(listed, request, false, false);
    TextList names;
    for (const auto& item : listed)
        names.emplace_back(item->DisplayName ? item->DisplayName : u"");
    return names;
}

// The directory's length once its first object is known: an S1000
// directory ends where an S3000 one goes on.
int32_t FirstObjectDirectoryLength(const Entry& entry)
{
    return entry.type == S1000Program || entry.type == S1000Sample ? S1000DirectoryBytes : S3000DirectoryBytes;
}

void LogObject(int number, const Entry& entry)
{
    WriteLogLine(u"Writing Object Num: " + IntToString(number));
    WriteLogLine(u"AkaiObjName: " + entry.name);
    WriteLogLine(u"AkaiFileType: " + IntToString(entry.type));
    WriteLogLine(u"AkaiObjLoc: " + IntToString(entry.startBlock));
    WriteLogLine(u"AkaiObjSize: " + IntToString(entry.size));
}

} // namespace

PartitionPlace PartitionFromTable(const ByteBuffer& masterTable, int partition)
{
    PartitionPlace place;
    for (int i = 0; i < partition; ++i)
        place.start += int64_t(BlockSectors) * (EntryHigh(masterTable, i) * 256 + (EntryLow(masterTable, i) & 0x80));
    place.size = int64_t(BlockSectors) * (EntryHigh(masterTable, partition) * 256 + EntryLow(masterTable, partition));
    return place;
}

int PartitionIndexOfPath(std::u16string_view sourcePath)
{
    const int match = TextUtil::InStr(u"partition", TextUtil::ToLower(sourcePath));
    // A path without the word reads the character at position 9.
    const int64_t at = (match > 0 ? match - 1 : -1) + 10;
    if (at < 0 || at >= int64_t(sourcePath.size()))
        return 0;
    return std::max(0, (sourcePath[static_cast<std::size_t>(at)] & 0x7F) - 65);
}

std::u16string DeviceOfPath(std::u16string_view sourcePath) { return PathUtil::GetHead(sourcePath); }

bool FATChain(const ByteBuffer& table, std::vector<int32_t>& blocks, int32_t capacity, int32_t start)
{
    WriteLogLine(u"Checking FATChaintheSize: " + IntToString(capacity));
    blocks.assign(1, start);
    bool contiguous = true;
    int32_t block = start;
    for (;;) {
        if (int64_t(2) * block + 2 > table.Size()) {
            WriteLogLine(u"Error in FATChain, chain exceeding size of FAT");
            return true;
        }
        const int32_t next = table.GetUInt16LE(2 * block);
        if (next == ChainEnd)
            return contiguous;
        if (int32_t(blocks.size()) >= capacity) {
            WriteLogLine(u"Error in FATChain, did not find EOF");
            return true;
        }
        blocks.push_back(next);
        if (next != block + 1)
            contiguous = false;
        if (int64_t(2) * next >= AllocationTableBytes) {
            WriteLogLine(u"Error in FATChain, chain exceeding size of FAT");
            return true;
        }
        block = next;
    }
}

// The blocks of a chain that ends early are read and the rest of the
// object stays zero: reading block 0 for the missing ones would copy the
// partition's header into the sample.
int ReadAkaiBlockRuns(std::u16string_view device, int64_t partitionStart, const std::vector<int32_t>& blocks,
                      ByteBuffer& image, int32_t offset)
{
    const auto count = static_cast<int32_t>(blocks.size());
    for (int32_t d = 0; d < count;) {
        int32_t run = 1;
        while (d + run < count && blocks[d + run] == blocks[d + run - 1] + 1)
            ++run;
        ReadDiskSectorsInto(device, partitionStart + int64_t(blocks[d]) * BlockSectors, run * BlockSectors, image,
                            offset + d * BlockSize);
        d += run;
    }
    return 2;
}

int ReadAkaiObject(ByteBuffer& image, int32_t offset, int32_t startBlock, std::u16string_view device,
                   const ByteBuffer& table, int64_t partitionStart, int32_t size)
{
    try {
        const int32_t capacity = BlocksOf(size);
        const int32_t sectors = (size + SectorSize - 1) / SectorSize;
        const int64_t end = int64_t(offset) + int64_t(capacity) * BlockSize;
        // A buffer holds at most 2^31 - 1 bytes.
        if (offset < 0 || end > INT32_MAX)
            return 1;
        if (end > image.Size())
            image.Resize(static_cast<int32_t>(end));
        std::vector<int32_t> blocks;
        if (FATChain(table, blocks, capacity, startBlock)) {
            WriteLogLine(u"Reading Akai contigious...");
            // A medium that ends inside the object leaves the rest zero.
            return ReadDiskSectorsInto(device, partitionStart + int64_t(startBlock) * BlockSectors, sectors, image,
                                       offset);
        }
        WriteLogLine(u"Reading Akai non-contigious...");
        return ReadAkaiBlockRuns(device, partitionStart, blocks, image, offset);
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int ReadAkai(std::u16string_view sourcePath, ByteBuffer& image, int64_t directoryLocation, int mode,
             SamplerObjectList& items)
{
    image.Allocate(ImageDirectorySize);
    const std::u16string device = DeviceOfPath(sourcePath);
    ByteBuffer masterTable;
    ReadDiskSectors(device, MasterTableSector, 1, masterTable);
    WriteLogLine(u"Read Master Partition Table");
    const PartitionPlace partition = PartitionFromTable(masterTable, PartitionIndexOfPath(sourcePath));
    WriteLogLine(u"Partition at block " + IntToString(partition.start));
    WriteLogLine(u"DirLoc at block " + IntToString(directoryLocation));

    ByteBuffer table;
    ReadDiskSectors(device, partition.start + AllocationTableSector, AllocationTableSectors, table);
    table.RemoveRange(0, AllocationTableSkip);
    ByteBuffer directory;
    int result = ReadDiskSectors(device, partition.start + directoryLocation, DirectorySectors, directory);

    TextList components;
    PathUtil::SplitComponents(sourcePath, components);
    // A sample listed under a program on the medium has the program's path
    // and its own name: it is read from the volume like one listed there.
    const bool programRead = components.size() == 4 || (mode == SingleSampleMode && components.size() == 5);
    const std::u16string wanted = programRead ? components.back() : std::u16string();
    const std::u16string separator = PathUtil::DetectSeparator(sourcePath);

    TextList wantedSamples;
    if (programRead && mode != SingleSampleMode && result == 2) {
        for (int32_t offset = 0; offset + EntrySize <= directory.Size(); offset += EntrySize) {
            const Entry entry = ReadEntry(directory, offset);
            if (entry.name == wanted && IsProgramType(entry.type)) {
                wantedSamples = ProgramSampleNames(sourcePath, entry, partition, directoryLocation);
                break;
            }
        }
    }

    const auto taken = [&](const Entry& entry) {
        if (!IsReadableEntry(entry, partition))
            return false;
        if (!programRead)
            return true;
        const bool single = mode == SingleSampleMode;
        return IsProgramType(entry.type) ? !single && entry.name == wanted
                                         : (single ? entry.name == wanted : Contains(wantedSamples, entry.name));
    };
    // The image is made as large as the objects to be read at once, as far
    // as start blocks reach, and each object is read straight into its
    // place: an image grown object by object, or objects read into buffers
    // of their own, would cost the volume's bytes again in copies and fresh
    // memory.
    int64_t expected = 0;
    for (int32_t offset = 0, length = directory.Size(), slots = 0;
         result == 2 && offset < length && slots + EntrySize <= ImageDirectorySize; offset += EntrySize) {
        const Entry entry = ReadEntry(directory, offset);
        if (!taken(entry))
            continue;
        const int64_t bytes = int64_t(BlocksOf(entry.size)) * BlockSize;
        if ((ImageDirectorySize + expected + bytes) / BlockSize > ImageBlockLimit)
            break;
        expected += bytes;
        if (slots == 0) {
            if (mode == SingleSampleMode)
                break;
            length = std::min(length, FirstObjectDirectoryLength(entry));
        }
        slots += EntrySize;
    }
    image.Resize(static_cast<int32_t>(ImageDirectorySize + expected));

    int64_t gatheredBytes = 0;
    int32_t directoryLength = directory.Size();
    int32_t slot = 0;
    int objectsRead = 0;
    int16_t referenceSignature = 0;
    bool referenceSet = false;
    for (int32_t offset = 0; result == 2 && offset < directoryLength; offset += EntrySize) {
        const Entry entry = ReadEntry(directory, offset);
        if (!taken(entry))
            continue;
        // The image's directory area has room for this many slots.
        if (slot + EntrySize > ImageDirectorySize)
            break;
        LogObject(objectsRead + 1, entry);
        WriteLogLine(u"Sig is " + IntToString(entry.signature));
        if (!referenceSet) {
            referenceSignature = entry.signature;
            referenceSet = true;
        }
        ByteBuffer::CopyBytes(directory, offset, EntrySize, image, slot);
        image.PutInt16LE(slot + 20, static_cast<int16_t>((gatheredBytes + ImageDirectorySize) / BlockSize));
        WriteLogLine(u"Reading Akai Object: " + IntToString(slot));
        const int64_t objectSector = partition.start + int64_t(entry.startBlock) * BlockSectors;
        if (entry.signature != referenceSignature) {
            ByteBuffer first;
            result = ReadDiskSectors(device, objectSector, 1, first);
            if (AkaiNameToString(first, 3) != entry.name) {
                image.Data()[slot + 16] = 0;
                continue;
            }
        }
        const int64_t objectBytes = int64_t(BlocksOf(entry.size)) * BlockSize;
        if ((ImageDirectorySize + gatheredBytes + objectBytes) / BlockSize > ImageBlockLimit) {
            WriteLogLine(u"Akai objects exceed the image's blocks; reading stops at " + entry.name);
            image.Data()[slot + 16] = 0;
            break;
        }
        // Each object is read straight into its place, whose zeros pad it.
        result = ReadAkaiObject(image, static_cast<int32_t>(ImageDirectorySize + gatheredBytes), entry.startBlock,
                                device, table, partition.start, entry.size);
        if (result != 2) {
            image.Data()[slot + 16] = 0;
            break;
        }
        ++objectsRead;
        // Only samples that are in the image are listed: one dropped by the
        // signature check or a failed read has no item.
        if (mode != SingleSampleMode && IsSampleType(entry.type)) {
            auto item = std::make_unique<CSamplerObject>();
            item->SetPathAndName(entry.name, programRead ? PathUtil::GetFolder(sourcePath) + entry.name
                                                         : std::u16string(sourcePath) + separator + entry.name);
            item->FileType = entry.type == S1000Sample ? 37 : 36;
            item->LocatorP = static_cast<int32_t>(partition.start);
            item->LocatorV = static_cast<int32_t>(directoryLocation);
            item->LocatorL = entry.startBlock * BlockSectors;
            items.push_back(std::move(item));
        }
        WriteLogLine(u"Writing: " + entry.name + u", Object Num " + IntToString(objectsRead));
        WriteLogLine(u"Finished reading " + TextUtil::Quote(AkaiNameToString(image, slot)));
        WriteLogLine(u"");
        slot += EntrySize;
        gatheredBytes += objectBytes;
        if (objectsRead == 1) {
            directoryLength = std::min(directoryLength, FirstObjectDirectoryLength(entry));
            if (mode == SingleSampleMode)
                break;
        }
    }
    // The image ends after the objects read: the failure of a read keeps
    // only the directory area.
    const int64_t size = result == 2 ? ImageDirectorySize + gatheredBytes : ImageDirectorySize;
    if (size != image.Size())
        image.Resize(static_cast<int32_t>(size));
    return result;
}

int32_t GetAkaiVolumeDirectoryLength(const ByteBuffer& partitionHeader, int volumeIndex)
{
    if (volumeIndex < 0 || volumeIndex >= VolumeCount)
        return 0;
    switch (Byte(partitionHeader, VolumeTableOffset + VolumeEntrySize * volumeIndex + 12)) {
    case 1: return S1000DirectoryBytes;
    case 3:
    case 7: return 12240;
    default: return 0;
    }
}

int32_t GetAkaiVolumeDirectoryLengthAt(const ByteBuffer& partitionHeader, int64_t sectorOffset)
{
    for (int volume = 0; volume < VolumeCount; ++volume) {
        const int32_t entry = VolumeTableOffset + VolumeEntrySize * volume;
        const int type = Byte(partitionHeader, entry + 12);
        if (type != 0 && int64_t(partitionHeader.GetUInt16LE(entry + 14)) * BlockSectors == sectorOffset)
            return type == 1 ? S1000DirectoryBytes : 12240;
    }
    return 0;
}

bool IsAkaiDirectoryEntry(const ByteBuffer& buffer, int32_t offset)
{
    if (offset < 0 || int64_t(offset) + EntrySize >= buffer.Size())
        return false;
    const int type = buffer.Data()[offset + 16];
    const int code = type & 0x7F;
    if (code != 'p' && code != 's' && code != 'm')
        return false;
    for (int i = 0; i < 12; ++i)
        if (buffer.Data()[offset + i] > 127)
            return false;
    return true;
}

int AkaiTypeToFileType(int medium, int typeByte)
{
    if (medium != 10)
        return 0;
    switch (typeByte) {
    case 0xF0: return 34;
    case 0xF3: return 36;
    case 0xF4: return 39;
    case 0xED: return 38;
    case 0x70: return 35;
    case 0x73: return 37;
    default: return 0;
    }
}

// Sizes come from the same table reading as the reader's partition
// starts, so that the free space, the listing and the reader agree on every
// partition (a size taken from the low byte's top bit alone would make a
// partition of 128 blocks empty).
int64_t AkaiPartitionSectors(std::u16string_view device, int64_t startSector)
{
    ByteBuffer masterTable;
    ReadDiskSectors(device, MasterTableSector, 1, masterTable);
    const int count = std::min(Byte(masterTable, PartitionCountOffset), (SectorSize - PartitionEntriesOffset) / 2);
    for (int i = 0; i < count; ++i) {
        const PartitionPlace place = PartitionFromTable(masterTable, i);
        if (place.start == startSector)
            return place.size;
    }
    return 0;
}

int64_t AkaiPartitionFreeBytes(int64_t startSector, std::u16string_view device)
{
    const int64_t blocks = std::min<int64_t>(AkaiPartitionSectors(device, startSector) / BlockSectors,
                                             AllocationTableBytes / 2);
    if (blocks <= 0)
        return 0;
    ByteBuffer table;
    ReadDiskSectors(device, startSector + AllocationTableSector, static_cast<int32_t>((blocks + 133 + 255) / 256),
                    table);
    int64_t free = 0;
    for (int64_t i = 0; i < blocks; ++i)
        if (AllocationTableSkip + 2 * i + 2 <= table.Size() &&
            table.GetUInt16LE(static_cast<int32_t>(AllocationTableSkip + 2 * i)) == 0)
            ++free;
    return free * BlockSize;
}

} // namespace akai
