#pragma once
// The FAT16 volumes of sampler disks, CD-ROMs and images: 512-byte sectors,
// one reserved sector, two FATs, a root directory of 32 sectors. Kurzweil
// and MPC media use them; the enumerators walk them to list their files.
// Every cluster number and size read from the medium is checked against the
// FAT before it is followed, so a damaged table is refused, never looped.

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int32_t FatSectorSize = 512;
constexpr int32_t FatRootDirectorySectors = 32;
constexpr int32_t FatEntrySize = 32;

struct FatVolumeLayout {
    int64_t rootDirectory = 0;
    int64_t firstFatSector = 0;
    int32_t sectorsPerCluster = 0;
    // Clusters 2 up to this number, exclusive, are the volume's: they have
    // entries in the FAT, lie inside the volume's sectors when the boot
    // sector gives their count, and stay below FAT16's reserved, bad-cluster
    // and end marks (0xFFF0 on), so a mark is never taken for a cluster.
    int32_t fatEntries = 0;

    int64_t DataStart() const { return rootDirectory + FatRootDirectorySectors; }
    int32_t ClusterBytes() const { return sectorsPerCluster * FatSectorSize; }
    int64_t ClusterSector(int32_t cluster) const { return DataStart() + int64_t(cluster - 2) * sectorsPerCluster; }
    bool HoldsCluster(int32_t cluster) const { return cluster >= 2 && cluster < fatEntries; }
};

// Finds the volume whose partition sector, boot-code sector or boot sector
// is at startSector: an "IINSIGNIA" sector points to its partition, a sector
// starting with the word 0x8EC033FA has the boot sector 32 sectors on.
// Answers 2, or 1 when the boot sector cannot be read or has no clusters.
int ReadFatBootSector(std::u16string_view volume, int64_t startSector, FatVolumeLayout& layout);

enum class FatChain { Contiguous, Fragmented, Broken };

// The count clusters of a file from its first one, each the FAT's successor
// of the one before (the last one's entry is not read). Broken when a
// cluster lies outside the FAT, repeats, or the FAT cannot be read.
FatChain FollowFatChain(std::u16string_view volume, const FatVolumeLayout& layout, int32_t firstCluster,
                        int32_t count, std::vector<int32_t>& clusters);

// Reads a whole directory: the 32 sectors of the root when sector is the
// root's, else every cluster of the folder starting at sector, along its FAT
// chain up to the end mark. Answers 2, 1 when the chain is broken (a
// reserved or free entry, a repeat, a cluster outside the volume) or the
// sector starts no cluster, or the failing read's result.
int ReadFatDirectory(std::u16string_view volume, const FatVolumeLayout& layout, int64_t sector,
                     ByteBuffer& output);

// Reads the clusters, each run of consecutive numbers with one sector read,
// into clusters.size() whole clusters of output. Answers 2, or the first
// failing read's result.
int ReadFatClusters(std::u16string_view volume, const std::vector<int32_t>& clusters,
                    const FatVolumeLayout& layout, ByteBuffer& output);

enum class FatFileRead { Done, SizePastVolume, ChainBroken, ReadFailed };

// A file of size bytes from its first cluster: read as one run of
// ceil(size / 512) sectors when its clusters are consecutive, else cluster
// run by cluster run into whole clusters. The size must fit the FAT and one
// buffer of size + reserve bytes.
FatFileRead ReadFatFile(std::u16string_view volume, const FatVolumeLayout& layout, int32_t firstCluster,
                        uint32_t size, int32_t reserve, ByteBuffer& output, FatChain& chain);

// The same for a file given by the first sector of its first cluster, as
// the listings locate files; a sector that starts no cluster reads nothing.
FatFileRead ReadFatFileAtSector(std::u16string_view volume, const FatVolumeLayout& layout, int64_t sector,
                                uint32_t size, ByteBuffer& output);

// The entry's name with trailing spaces removed, ".", and its lower-case
// extension; the 11 raw name bytes for an entry of size 0 or one that runs
// past the buffer.
std::u16string GetFatEntryName(const ByteBuffer& directory, int32_t offset);

// An entry the listings show: a printable first byte, no hidden, system or
// label bit, not "." or "..", and a folder, an empty entry or a Kurzweil
// file (".krz", ".k25", ".k26", ".mac").
bool IsListableFatEntry(const ByteBuffer& directory, int32_t offset);

// The entry's size word, 0 when the entry runs past the buffer.
uint32_t FatEntryFileSize(const ByteBuffer& directory, int32_t offset);
