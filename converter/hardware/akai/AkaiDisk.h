#pragma once
// Akai S1000/S3000 media: partitions of 8192-byte blocks chained through a
// per-partition allocation table, up to 100 volumes per partition, and the
// reader that gathers one volume, one program with its samples, or one
// sample into an in-memory volume image: a 16384-byte directory area of
// 24-byte entries, then each object's data padded to whole blocks, the
// entries' start blocks rewritten to the objects' blocks in the image.
// All disk numbers are little-endian; positions are 512-byte sectors.

#include "converter/files/ByteBuffer.h"
#include "converter/sources/CSamplerObject.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace akai {

constexpr int32_t SectorSize = 512;
constexpr int32_t BlockSize = 8192;
constexpr int32_t BlockSectors = 16;
constexpr int32_t EntrySize = 24;
// The master partition table's sector and its fields.
constexpr int64_t MasterTableSector = 34;
constexpr int32_t PartitionCountOffset = 256;
constexpr int32_t PartitionEntriesOffset = 258;
// The partition header: the volume table and the allocation table.
constexpr int32_t VolumeTableOffset = 202;
constexpr int32_t VolumeEntrySize = 16;
constexpr int VolumeCount = 100;
constexpr int64_t AllocationTableSector = 3;
constexpr int32_t AllocationTableSkip = 266;
constexpr int32_t AllocationTableSectors = 30;
constexpr int32_t AllocationTableBytes = 15094; // 7547 entries
constexpr uint16_t ChainEnd = 0xC000;
constexpr int32_t DirectorySectors = 24;
// The image's directory area; the first object's data start behind it.
constexpr int32_t ImageDirectorySize = 16384;
// Directory lengths of S1000 and S3000 volumes.
constexpr int32_t S1000DirectoryBytes = 3000;
constexpr int32_t S3000DirectoryBytes = 12288;
// The sizes of objects the reader takes.
constexpr int32_t SmallestObject = 141;
constexpr int32_t LargestObject = 31999999;

enum ObjectType : uint8_t {
    S1000Program = 0x70,
    S3000Program = 0xF0,
    S1000Sample = 0x73,
    S3000Sample = 0xF3,
    S3000Multi = 0xED,
};

// ReadAkai's modes: a single sample, or anything else (volume or program).
constexpr int SingleSampleMode = 201;

struct PartitionPlace {
    int64_t start = 0; // sectors from the start of the medium
    int64_t size = 0;  // sectors
};

// Partition t of a master partition table (sector 34) as the reader sizes
// it: its own entry's blocks, after the sum of the earlier entries, whose low
// bytes count only with their top bit.
PartitionPlace PartitionFromTable(const ByteBuffer& masterTable, int partition);
// The partition index a source path names: the letter 10 characters after
// "partition" (any case), A for 0; 0 for anything at or below "A".
int PartitionIndexOfPath(std::u16string_view sourcePath);

// Follows the chain from start through the allocation table, storing at most
// capacity blocks (start first). True when the blocks are consecutive, and
// also when the chain is broken (longer than capacity, or leaving the
// table), which is then read as one run from start.
bool FATChain(const ByteBuffer& table, std::vector<int32_t>& blocks, int32_t capacity, int32_t start);
// Reads the blocks into the image from offset on, one after the other, run
// by run of consecutive blocks from the partition; the image holds their
// places. Answers 2.
int ReadAkaiBlockRuns(std::u16string_view device, int64_t partitionStart, const std::vector<int32_t>& blocks,
                      ByteBuffer& image, int32_t offset);
// One object of size bytes from its start block, read into the image at
// offset as whole blocks, whose bytes there must be zero (the image grows to
// hold them): what is not read stays zero. Answers the contiguous read's
// code, 2 after a run-by-run read, 1 when reading failed.
int ReadAkaiObject(ByteBuffer& image, int32_t offset, int32_t startBlock, std::u16string_view device,
                   const ByteBuffer& table, int64_t partitionStart, int32_t size);

// Gathers the volume (or the program or sample named by a fourth path
// component) at directoryLocation of the partition the path names into the
// image; every sample read is added to the items unless the mode is 201.
// Answers 2, or the failing read's code with only the directory area.
int ReadAkai(std::u16string_view sourcePath, ByteBuffer& image, int64_t directoryLocation, int mode,
             SamplerObjectList& items);

// The enumerator's operations on headers and directories.
// 3000 for an S1000 volume entry, 12240 for an S3000 one, else 0.
int32_t GetAkaiVolumeDirectoryLength(const ByteBuffer& partitionHeader, int volumeIndex);
// The directory length of the volume whose directory starts at the sector
// offset, searched among the volume table; 0 when none does.
int32_t GetAkaiVolumeDirectoryLengthAt(const ByteBuffer& partitionHeader, int64_t sectorOffset);
// An entry that lies inside the buffer, of a program, sample or multi type,
// with a 7-bit name.
bool IsAkaiDirectoryEntry(const ByteBuffer& buffer, int32_t offset);
// The FileType of an object type byte on an Akai medium (code 10); 0 else.
int AkaiTypeToFileType(int medium, int typeByte);
// The size in sectors of the partition that starts at startSector; 0 when
// none starts there.
int64_t AkaiPartitionSectors(std::u16string_view device, int64_t startSector);
// The bytes of the free blocks of that partition.
int64_t AkaiPartitionFreeBytes(int64_t startSector, std::u16string_view device);

// The device part of a source path, as the sector reader takes it.
std::u16string DeviceOfPath(std::u16string_view sourcePath);

} // namespace akai
