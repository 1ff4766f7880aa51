#pragma once
// The parts of a Mac HFS volume that the converter reads: the master
// directory block and the catalog B-tree as one run of 512-byte nodes, whose
// leaf records are walked along the leaves' forward links. All fields are
// big-endian. The walk visits each node once and reads no record byte outside
// its node: a link outside the nodes read, a return to a node already seen,
// or a record reaching past its node ends the walk (logged), keeping what was
// visited before.

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

constexpr int32_t HfsNodeBytes = 512;
constexpr int32_t HfsRootFolderId = 2;
constexpr int HfsFolderRecord = 1;
constexpr int HfsFileRecord = 2;

struct HfsMasterBlock {
    int64_t sector = 0;          // of the block itself; the volume starts 2 before it
    std::u16string name;
    uint32_t created = 0;        // creation date, seconds since 1904
    int64_t allocationStart = 0; // sector of allocation block 0
    int32_t sectorsPerBlock = 0;
    int32_t rootFiles = 0;
    int32_t rootFolders = 0;
    int64_t catalogSector = 0;   // first sector of the catalog's first extent
    int64_t catalogSectors = 0;  // sectors of that extent
};

// Reads the master directory block at the sector. False, logged, when it
// cannot be read or its allocation block size is below one sector.
bool ReadHfsMasterBlock(std::u16string_view device, int64_t sector, HfsMasterBlock& block);

struct HfsCatalog {
    ByteBuffer nodes; // node n at byte n * 512
    int64_t firstSector = 0;
    int32_t firstLeaf = 0;
    int32_t nodeCount = 0; // nodes read, never more than nodes holds
};

// Reads the header node and the nodes it counts. A count past the catalog's
// first extent or past what the device holds is cut there (logged). False
// when not even the header node can be read.
bool ReadHfsCatalog(std::u16string_view device, const HfsMasterBlock& block, HfsCatalog& catalog);

// One leaf record, its fields addressed in the catalog's bytes.
struct HfsRecord {
    int32_t node = 0;
    int32_t keyLength = 0;
    int32_t parent = 0;
    std::u16string name;  // trailing spaces removed
    uint8_t firstNameByte = 0;
    int kind = 0;         // the byte after the key
    int32_t data = 0;     // offset of the record's data after the key

    // Files: the Finder type, the data fork's logical length and the first
    // allocation blocks of the forks' first extents (resource: with its count).
    std::u16string FileType(const ByteBuffer& nodes) const { return nodes.GetText(1, data + 4, 4); }
    uint32_t DataLength(const ByteBuffer& nodes) const { return nodes.GetUInt32BE(data + 26); }
    uint16_t DataBlock(const ByteBuffer& nodes) const { return nodes.GetUInt16BE(data + 74); }
    uint16_t ResourceBlock(const ByteBuffer& nodes) const { return nodes.GetUInt16BE(data + 86); }
    uint16_t ResourceBlocks(const ByteBuffer& nodes) const { return nodes.GetUInt16BE(data + 88); }
    // Folders: the number of entries inside and the folder's own id.
    uint16_t Valence(const ByteBuffer& nodes) const { return nodes.GetUInt16BE(data + 4); }
    int32_t FolderId(const ByteBuffer& nodes) const { return static_cast<int32_t>(nodes.GetUInt32BE(data + 6)); }
};

// The records of one node in order, each wholly inside the node (file and
// folder records with their fields). Answers false, logged, when a record
// lies outside the node; the records before it have been visited. visit
// answers false to stop, which ends the scan with true.
bool ForEachNodeRecord(const ByteBuffer& nodes, int32_t node, const std::function<bool(const HfsRecord&)>& visit);

// The leaf records from the first leaf along the forward links.
void WalkHfsLeaves(const HfsCatalog& catalog, const std::function<bool(const HfsRecord&)>& visit);
