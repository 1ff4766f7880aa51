/*
 * Reads E-mu disks in 512-byte sectors, from an image file or a drive. Sector reads go through
 * ReadEmuSectors, which trims them to an image's size. The disk header places the allocation table
 * and the data area; a bank's first sector is turned into a block, the links from that block are
 * followed, and the blocks found are spread into a list of sectors. EmuBankSectors builds that
 * list once and reads the bank by index through it, or as one run from the first sector when it
 * has no list.
 */
#include "converter/hardware/emu/EmuDisk.h"

#include "converter/files/DiskSectors.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t SectorBytes = 512;

bool StartsWith(const ByteBuffer& buffer, std::string_view text)
{
    return buffer.Size() >= static_cast<int32_t>(text.size()) &&
           std::memcmp(buffer.Data(), text.data(), text.size()) == 0;
}

} // namespace

int64_t EmuMediumSectors(std::u16string_view device)
{
    // A leading digit marks a drive; otherwise the image's path is taken from the braces. A part
    // sector at the end counts, so 1025 bytes make 3.
    if (StartsWithDigit(device))
        return -1;
    const int64_t size = FileUtil::GetFileSize64(TextUtil::BraceContent(device));
    return size < 0 ? -1 : (size + SectorBytes - 1) / SectorBytes;
}

int ReadEmuSectors(std::u16string_view device, int64_t start, int64_t count, ByteBuffer& buffer)
{
    const int64_t medium = EmuMediumSectors(device);
    // In an image of 100 sectors, 8 from sector 98 become 2, and a start past the end asks for 0.
    // A drive's size is unknown, so its count is not trimmed.
    if (medium >= 0)
        count = std::min(count, std::max<int64_t>(medium - start, 0));
    // Keeps the byte count, 512 times this one, inside 32 bits.
    if (count > INT32_MAX / SectorBytes) {
        WriteLogLine(u"EMU: read of " + TextUtil::IntToString(count) + u" sectors refused");
        buffer.Free();
        return 1;
    }
    return ReadDiskSectors(device, start, static_cast<int32_t>(std::max<int64_t>(count, 0)), buffer);
}

int ReadEmuDiskHeader(std::u16string_view device, EmuDiskHeader& header, ByteBuffer& fat, ByteBuffer& folders)
{
    header = {};
    ByteBuffer sector;
    const int result = ReadEmuSectors(device, 0, 1, sector);
    if (result != 2)
        return result;
    const auto byte = [&](int32_t at) { return at < sector.Size() ? int32_t(sector.Data()[at]) : 0; };
    header.folderStart = byte(8);
    header.folderLen = byte(12);
    header.bankStart = sector.GetInt32LE(16);
    header.bankLen = sector.GetInt32LE(20);
    header.fatStart = byte(24);
    header.fatLen = byte(28);
    header.dataStart = sector.GetInt32LE(32);
    header.blockExponent = byte(40);
    // Must come before the shift below. A refusal leaves blockSize at 0.
    if (header.blockExponent > EmuMaximumBlockExponent) {
        WriteLogLine(u"EMU: block size exponent " + TextUtil::IntToString(header.blockExponent) + u" refused");
        return 1;
    }
    // Exponent 0 gives 64 sectors (32 KiB), and the highest allowed gives 16384 (8 MiB).
    header.blockSize = 1 << (header.blockExponent + 6);
    const int fatResult = ReadEmuSectors(device, header.fatStart, header.fatLen, fat);
    if (fatResult != 2)
        return fatResult;
    return ReadEmuSectors(device, header.folderStart, header.folderLen, folders);
}

// Blocks and sectors are counted from 1, and the last of each may be only partly used. With
// 32768-byte blocks, 2 blocks, 3 sectors and 100 bytes give 32768 + 1536 + 100 - 512 = 33892.
int64_t GetEmuEntrySize(const ByteBuffer& directory, int32_t entry, int64_t blockBytes)
{
    const int64_t blocks = directory.GetUInt16LE(entry + 20);
    const int64_t sectors = directory.GetUInt16LE(entry + 22);
    const int64_t bytes = directory.GetIntLE(entry + 24, 1) + 256 * int64_t(directory.GetIntLE(entry + 25, 1));
    return (blocks - 1) * blockBytes + sectors * SectorBytes + bytes - SectorBytes;
}

int64_t GetFourIntelEmu(const ByteBuffer& image, int32_t offset)
{
    const int32_t exponent = image.GetIntLE(offset + 7, 1);
    if (exponent > EmuMaximumBlockExponent)
        return 0;
    const int64_t blockBytes = (int64_t(1) << (exponent + 6)) * SectorBytes;
    // The block, sector and byte counts stand at 20, 22 and 24 of a directory entry, so stepping
    // back 20 lets the same sum read them here.
    return GetEmuEntrySize(image, offset - 20, blockBytes);
}

void SetFourIntelEmu(ByteBuffer& image, int32_t offset, int64_t length, int32_t exponent)
{
    if (length <= 0 || exponent < 0 || exponent > EmuMaximumBlockExponent)
        return;
    // The exact inverse of the reading: every count from 1, so that a
    // length on a block or sector boundary reads back as itself.
    const int64_t blockBytes = (int64_t(1) << (exponent + 6)) * SectorBytes;
    // With exponent 0, a length of 32768 becomes 1 block, 64 sectors and 512 bytes, which reads
    // back as 0 + 32768 + 512 - 512.
    const int64_t blocks = (length - 1) / blockBytes + 1;
    const int64_t rest = length - (blocks - 1) * blockBytes;
    const int64_t sectors = (rest - 1) / SectorBytes + 1;
    const int64_t bytes = rest - (sectors - 1) * SectorBytes;
    // The block count has 16 bits in the image; a length that needs more leaves the image
    // untouched, without a log line.
    if (blocks > 0xFFFF)
        return;
    image.PutInt16LE(offset, static_cast<int16_t>(blocks));
    image.PutInt16LE(offset + 2, static_cast<int16_t>(sectors));
    image.PutInt16LE(offset + 4, static_cast<int16_t>(bytes));
    if (offset + 7 >= 0 && offset + 7 < image.Size())
        image.Data()[offset + 7] = static_cast<uint8_t>(exponent);
}

int32_t EmuFatLink(const ByteBuffer& fat, int32_t block)
{
    return block < 0 || block > INT32_MAX / 2 - 1 ? 0 : fat.GetUInt16LE(block * 2);
}

// With data from sector 100 and 64 sectors per block, sector 164 is in block 2. blockSize must not
// be 0.
int64_t EmuBlockOfSector(const EmuDiskHeader& header, int64_t sector)
{
    return (sector - header.dataStart) / header.blockSize + 1;
}

int64_t EmuSectorOfBlock(const EmuDiskHeader& header, int64_t block)
{
    return header.dataStart + (block - 1) * header.blockSize;
}

// A chain linking 5 to 6 to 9 gives blocks 5, 6, 9 and false, since 9 isn't 7. A first block
// outside the table gives an empty list and true, so the answer alone doesn't show that a chain
// exists.
bool CollectEmuChainBlocks(int32_t first, const ByteBuffer& fat, IntArray& blocks)
{
    blocks.clear();
    const int32_t tableBlocks = fat.Size() / 2;
    std::vector<bool> taken(static_cast<std::size_t>(std::max(tableBlocks, 0)));
    bool contiguous = true;
    int32_t block = first;
    while (static_cast<int32_t>(blocks.size()) < EmuMaximumChainBlocks) {
        if (block < 1 || block >= tableBlocks) {
            WriteLogLine(u"EMU: chain leaves the allocation table at block " + TextUtil::IntToString(block));
            break;
        }
        if (taken[static_cast<std::size_t>(block)]) {
            WriteLogLine(u"EMU: chain loops back to block " + TextUtil::IntToString(block));
            break;
        }
        taken[static_cast<std::size_t>(block)] = true;
        blocks.push_back(block);
        const int32_t next = EmuFatLink(fat, block);
        // Tested before the contiguity check, or the end mark would count as a jump.
        if (next == EmuChainEnd)
            break;
        if (next != block + 1)
            contiguous = false;
        block = next;
    }
    return contiguous;
}

bool IsEmuChainFragmented(int64_t sector, const EmuDiskHeader& header, const ByteBuffer& fat)
{
    const int64_t block = EmuBlockOfSector(header, sector);
    if (block < 1 || block >= fat.Size() / 2)
        return true;
    // Every step reaches a new entry of the table, so the walk ends there.
    for (int64_t n = block; n + 1 < fat.Size() / 2 + 1; ++n) {
        const int32_t a = EmuFatLink(fat, static_cast<int32_t>(n));
        if (a == EmuChainEnd)
            return false;
        const int32_t c = EmuFatLink(fat, static_cast<int32_t>(n + 1));
        if (c == EmuChainEnd)
            return false;
        if (c != a + 1)
            return true;
    }
    return true;
}

bool CollectEmuChainSectors(int32_t first, const ByteBuffer& fat, int32_t sectorsPerBlock, int32_t dataStart,
                            int64_t limit, IntArray& sectors)
{
    IntArray blocks;
    const bool contiguous = CollectEmuChainBlocks(first, fat, blocks);
    for (const int32_t block : blocks)
        for (int32_t i = 0; i < sectorsPerBlock; ++i) {
            // The list is appended to and not cleared, so what it held on entry counts towards the
            // limit.
            if (int64_t(sectors.size()) >= limit)
                return contiguous;
            const int64_t sector = dataStart + int64_t(sectorsPerBlock) * (block - 1) + i;
            if (sector < 0 || sector > INT32_MAX)
                return false;
            sectors.push_back(static_cast<int32_t>(sector));
        }
    return contiguous;
}

bool GetEmuBankKindAt(std::u16string_view device, int64_t sector, FileType& fileType)
{
    ByteBuffer head;
    ReadEmuSectors(device, sector, 1, head);
    if (StartsWith(head, "FORM")) {
        fileType = 44;
        return true;
    }
    for (const std::string_view text : {"EMULATOR THREE", "EMULATOR 3X", "EMU SI-32 v3"})
        if (StartsWith(head, text)) {
            fileType = 40;
            return true;
        }
    if (head.Size() >= 2 && head.Data()[0] == 0xAC && head.Data()[1] == 0x81) {
        fileType = 47;
        return true;
    }
    return false;
}

EmuBankSectors::EmuBankSectors(std::u16string_view device, int64_t first) : device_(device), first_(first)
{
    EmuDiskHeader header;
    ByteBuffer fat, folders;
    // Each early return leaves sectors_ empty, which makes Read and Bytes treat the bank as one
    // run from first_. blockSize is tested here because EmuBlockOfSector divides by it.
    if (ReadEmuDiskHeader(device, header, fat, folders) != 2 || header.blockSize <= 0)
        return;
    const int64_t block = EmuBlockOfSector(header, first);
    const int64_t medium = EmuMediumSectors(device);
    // Turning the block back into a sector rejects a start that isn't on a block boundary.
    if (block < 1 || block > INT32_MAX || EmuSectorOfBlock(header, block) != first || medium < 0)
        return;
    CollectEmuChainSectors(static_cast<int32_t>(block), fat, header.blockSize, header.dataStart, medium, sectors_);
}

void EmuBankSectors::Read(int64_t index, int64_t count, ByteBuffer& buffer) const
{
    if (sectors_.empty()) {
        ReadEmuSectors(device_, first_ + index, count, buffer);
        return;
    }
    buffer.Free();
    const int64_t end = std::min<int64_t>(index + std::max<int64_t>(count, 0), sectors_.size());
    for (int64_t i = std::max<int64_t>(index, 0); i < end;) {
        int64_t k = 1;
        // Neighbouring sectors are joined into one read: 100, 101, 102, 300 take two reads.
        while (i + k < end && sectors_[static_cast<std::size_t>(i + k)] == sectors_[static_cast<std::size_t>(i)] + k)
            ++k;
        ByteBuffer run;
        ReadEmuSectors(device_, sectors_[static_cast<std::size_t>(i)], k, run);
        run.AppendTo(buffer);
        // After a short run nothing more is appended, or later bytes would land at the wrong
        // offsets.
        if (run.Size() < k * 512)
            return;
        i += k;
    }
}

int64_t EmuBankSectors::Bytes() const
{
    if (FollowsChain())
        return int64_t(sectors_.size()) * SectorBytes;
    const int64_t medium = EmuMediumSectors(device_);
    return medium < 0 ? -1 : std::max<int64_t>(medium - first_, 0) * SectorBytes;
}
