#pragma once
// The layout shared by the disks of both E-mu sampler families: a header
// sector, an allocation table of 16-bit block links, a folder table and a
// bank directory. Everything here is little-endian and read in 512-byte
// sectors through the sector reader.

#include "converter/files/ByteBuffer.h"
#include "converter/sources/FileTypes.h"
#include "converter/text/SmallArrays.h"

#include <cstdint>
#include <string>
#include <string_view>

// The link that ends a chain of blocks in the allocation table.
constexpr int32_t EmuChainEnd = 0x7FFF;
// A chain is followed for at most this many blocks.
constexpr int32_t EmuMaximumChainBlocks = 1000;
// Exponents above this give blocks of more than 8 MiB, larger than the
// media of these samplers; such a header is refused, so that block
// arithmetic stays far inside 32 bits.
constexpr int32_t EmuMaximumBlockExponent = 8;

struct EmuDiskHeader {
    int32_t folderStart = 0;
    int32_t folderLen = 0;
    int32_t bankStart = 0;
    int32_t bankLen = 0;
    int32_t fatStart = 0;
    int32_t fatLen = 0;
    int32_t dataStart = 0;
    // b of the header: a block is 2^(b + 6) sectors.
    int32_t blockExponent = 0;
    int32_t blockSize = 0;
};

// The sectors an image holds; -1 for a drive, whose size is not known.
int64_t EmuMediumSectors(std::u16string_view device);

// count sectors from start, never asking for more than an image holds
// (a start past its end reads nothing and answers 2).
int ReadEmuSectors(std::u16string_view device, int64_t start, int64_t count, ByteBuffer& buffer);

// Reads sector 0 into the header, then the allocation table and, when that
// succeeded, the folder table. Answers the last sector read's result (2
// success), or 1 for a block-size exponent past EmuMaximumBlockExponent.
int ReadEmuDiskHeader(std::u16string_view device, EmuDiskHeader& header, ByteBuffer& fat, ByteBuffer& folders);

// The byte size of the directory entry at offset, for blocks of blockBytes:
// (blocks - 1) x blockBytes + sectors x 512 + bytes - 512.
int64_t GetEmuEntrySize(const ByteBuffer& directory, int32_t entry, int64_t blockBytes);

// The length held in an image header's block/sector/byte form at offset
// (the block-size exponent at offset + 7), and its writing.
int64_t GetFourIntelEmu(const ByteBuffer& image, int32_t offset);
void SetFourIntelEmu(ByteBuffer& image, int32_t offset, int64_t length, int32_t exponent);

// The allocation-table link of a block; 0 for one outside the table.
int32_t EmuFatLink(const ByteBuffer& fat, int32_t block);
// The block that holds the sector, counted from 1.
int64_t EmuBlockOfSector(const EmuDiskHeader& header, int64_t sector);
int64_t EmuSectorOfBlock(const EmuDiskHeader& header, int64_t block);

// The blocks of the chain from first: at most EmuMaximumChainBlocks, ending
// after the block whose link is the end mark. A link to a block outside the
// table, or to one already in the chain, ends it with a log line. Answers
// true when the chain is contiguous.
bool CollectEmuChainBlocks(int32_t first, const ByteBuffer& fat, IntArray& blocks);

// True when the chain from the block that holds the sector is not
// contiguous.
bool IsEmuChainFragmented(int64_t sector, const EmuDiskHeader& header, const ByteBuffer& fat);

// The sectors of every block of the chain, in order, at most limit of them
// (a medium's sector count: a chain cannot hold more sectors than its
// medium); true when contiguous.
bool CollectEmuChainSectors(int32_t first, const ByteBuffer& fat, int32_t sectorsPerBlock, int32_t dataStart,
                            int64_t limit, IntArray& sectors);

// Whether the sector begins a bank, with the FileType of its kind: 44 for an
// E4 bank, 40 for the Emulator III family, 47 for the older signature.
bool GetEmuBankKindAt(std::u16string_view device, int64_t sector, FileType& fileType);

// The sectors of a bank on its medium in the order of its block chain, so
// that the objects of a fragmented bank are read where its blocks lie. A
// bank without a chain of its own (a drive's or an unaligned one) is read
// as one run of sectors.
class EmuBankSectors {
public:
    EmuBankSectors(std::u16string_view device, int64_t first);
    // count sectors from the bank's sector index on; a chain ends the bank.
    void Read(int64_t index, int64_t count, ByteBuffer& buffer) const;
    // Whether the reads follow the bank's own chain.
    bool FollowsChain() const { return !sectors_.empty(); }
    // The bytes the bank can hold: its chain's, or from its first sector to
    // the end of the medium; -1 on a drive, whose size is not known.
    int64_t Bytes() const;

private:
    std::u16string device_;
    int64_t first_;
    IntArray sectors_;
};
