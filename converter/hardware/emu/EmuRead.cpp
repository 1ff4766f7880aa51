/*
 * Builds the in-memory image of a bank from an E-mu medium: a 512-byte header, then the bank's
 * bytes in chain order. ReadEmu loads the disk header and FAT, then chooses by file type between a
 * whole bank, assembled here, and a single preset, left to the preset readers. A whole bank passes
 * through fixed stages: its blocks are collected and read, its directory entry fills the header, a
 * FORM bank lacking a table of contents is given one, and last the image is set to the directory's
 * size. Each stage relies on the image the one before it left.
 */
#include "converter/hardware/emu/EmuRead.h"

#include "converter/hardware/emu/EmuBank.h"
#include "converter/hardware/emu/EmuDisk.h"
#include "converter/hardware/emu/EmuPresetImages.h"

#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

using TextUtil::IntToString;

// The largest bank that still fits an int32 image size once the header is added.
constexpr int64_t ImageLimit = INT32_MAX - EmuImageHeader;

// Reads the blocks of a fragmented chain run by run after a zeroed header.
// The image ends where the last data the medium holds ends, and a chain
// that leaves the medium is cut there, so that a hostile chain cannot size
// the image beyond the medium it came from.
int ReadFragmentedEmuBank(std::u16string_view device, const IntArray& blocks, const EmuDiskHeader& header,
                          ByteBuffer& target)
{
    const int64_t blockBytes = int64_t(header.blockSize) * 512;
    const int64_t medium = EmuMediumSectors(device);
    // first is an index into blocks, not a block number: it fixes the run's place in the image,
    // while blocks[first] fixes its place on the medium.
    struct Run {
        std::size_t first, count;
    };
    std::vector<Run> runs;
    int64_t size = EmuImageHeader;
    for (std::size_t i = 0; i < blocks.size();) {
        const int64_t sector = EmuSectorOfBlock(header, blocks[i]);
        // A negative medium size means there is no end to check against; the chain is then taken
        // at full length.
        if (medium >= 0 && sector >= medium) {
            WriteLogLine(u"EMU: chain runs past the medium at block " + IntToString(blocks[i]));
            break;
        }
        // Neighbouring block numbers are gathered into one read. Blocks 5, 6, 7, 12 give the runs
        // {0, 3} and {3, 1}.
        std::size_t k = 1;
        while (i + k < blocks.size() && blocks[i + k] == blocks[i] + static_cast<int32_t>(k))
            ++k;
        runs.push_back({i, k});
        // A run that starts on the medium but crosses its end counts only the sectors before that
        // end.
        const int64_t held = medium >= 0 ? std::min<int64_t>(int64_t(header.blockSize) * int64_t(k), medium - sector)
                                         : int64_t(header.blockSize) * int64_t(k);
        // Overwritten by each run, so the last accepted one decides the size. With blocks of 32768
        // bytes, the run {3, 1} ends at 512 + 3 * 32768 + 32768 = 131584.
        size = EmuImageHeader + int64_t(i) * blockBytes + held * 512;
        i += k;
    }
    target.Allocate(static_cast<int32_t>(size));
    for (const Run& r : runs) {
        ByteBuffer run;
        ReadEmuSectors(device, EmuSectorOfBlock(header, blocks[r.first]), int64_t(header.blockSize) * int64_t(r.count), run);
        const int64_t at = EmuImageHeader + int64_t(r.first) * blockBytes;
        // Bounded both by what the read delivered and by the room left, since a run cut at the
        // medium's end has less room than its full length.
        const int64_t count = std::min<int64_t>(run.Size(), target.Size() - at);
        if (count > 0)
            std::memcpy(target.Data() + at, run.Data(), static_cast<std::size_t>(count));
    }
    return 2;
}

// parentLocation is only logged; the bank is found from objectLocation alone. The target is not
// filled until the chain has been collected and its size accepted.
int ReadWholeEmuBank(std::u16string_view device, ByteBuffer& target, int32_t objectLocation, int32_t parentLocation,
                     const EmuDiskHeader& header, const ByteBuffer& fat)
{
    const int64_t first = EmuBlockOfSector(header, objectLocation);
    IntArray blocks;
    // The range is tested before the cast to int32. A start block outside it skips the collecting
    // and leaves blocks empty, so the next test refuses it too.
    const bool contiguous = first >= 1 && first <= INT32_MAX && CollectEmuChainBlocks(static_cast<int32_t>(first), fat, blocks);
    if (blocks.empty()) {
        WriteLogLine(u"EMU: no bank at block " + IntToString(first));
        return 1;
    }
    const int64_t blockBytes = int64_t(header.blockSize) * 512;
    if (int64_t(blocks.size()) * blockBytes > ImageLimit) {
        WriteLogLine(u"EMU: bank of " + IntToString(int64_t(blocks.size()) * blockBytes) + u" bytes refused");
        return 1;
    }
    if (contiguous) {
        WriteLogLine(u"EMU: Contigious...");
        ByteBuffer bank;
        if (ReadEmuSectors(device, EmuSectorOfBlock(header, first), int64_t(header.blockSize) * int64_t(blocks.size()), bank) == 1)
            return 1;
        WriteLogLine(u"EFE Size right after: " + IntToString(bank.Size()));
        target.Allocate(EmuImageHeader + bank.Size());
        if (!bank.IsEmpty())
            std::memcpy(target.Data() + EmuImageHeader, bank.Data(), static_cast<std::size_t>(bank.Size()));
    } else {
        WriteLogLine(u"EMU: Non-Contigious...");
        WriteLogLine(u"Reading fragmented bank...");
        ReadFragmentedEmuBank(device, blocks, header, target);
    }
    WriteLogLine(u"Writing EMU header, for StartBlock: " + IntToString(first));
    WriteLogLine(u"ParentLoc: " + IntToString(parentLocation));
    ByteBuffer directory;
    const int directoryResult = ReadEmuSectors(device, header.bankStart, header.bankLen, directory);
    if (directoryResult != 2)
        return directoryResult;
    // With no directory to search, the image is handed on as read, without name, size or table of
    // contents added.
    if (directory.IsEmpty())
        return 2;
    int32_t entry = 0;
    // Entries are 32 bytes; one matches when byte 26 has its top bit set and the 16-bit value at
    // 18 is the bank's first block. If none matches, entry stops where no full record fits: in 512
    // bytes that is 512, and found becomes false.
    for (; entry + 32 <= directory.Size(); entry += 32)
        if (directory.Data()[entry + 26] >= 0x80 && directory.GetUInt16LE(entry + 18) == first)
            break;
    const bool found = entry + 32 <= directory.Size();
    if (found) {
        // Zero bytes in the 16-byte name become spaces. The other 16 bytes are copied as they are,
        // so a field keeps the same offset in the header as in the entry.
        for (int i = 0; i < 16; ++i)
            target.Data()[i] = directory.Data()[entry + i] == 0 ? ' ' : directory.Data()[entry + i];
        std::memcpy(target.Data() + 16, directory.Data() + entry + 16, 16);
    }
    WriteLogLine(u"Writing more EMU headers: Size Received: " + IntToString(target.Size()));
    // Without an entry the bank keeps what its chain holds; an entry whose
    // size lies past the medium is not believed either.
    const int64_t chainBytes = target.Size() - EmuImageHeader;
    int64_t entrySize = found ? GetEmuEntrySize(directory, entry, blockBytes) : chainBytes;
    const int64_t medium = EmuMediumSectors(device);
    if (entrySize < 0 || entrySize > ImageLimit || (medium >= 0 && entrySize > medium * 512)) {
        WriteLogLine(u"EMU: directory size " + IntToString(entrySize) + u" past the bank, kept " + IntToString(chainBytes));
        entrySize = chainBytes;
    }
    int64_t inserted = 0;
    if (target.Size() < EmuImageHeader + 4 || std::memcmp(target.Data() + EmuImageHeader, "FORM", 4) != 0) {
        WriteLogLine(u"Emu ESi exact size");
        WriteLogLine(u"Was: " + IntToString(target.Size()));
        WriteLogLine(u"Now: " + IntToString(entrySize + EmuImageHeader));
    } else {
        WriteLogLine(u"Got Emu EOS FORM header");
        // In a FORM bank the first chunk's tag follows the 12 bytes of FORM, size and type.
        // InsertE4Toc lengthens the target, which is why chainBytes was measured beforehand.
        if (target.Size() < EmuImageHeader + 16 || std::memcmp(target.Data() + EmuImageHeader + 12, "TOC1", 4) != 0)
            inserted = InsertE4Toc(target);
        WriteLogLine(u"DirBuff: " + IntToString(directory.Size()));
        WriteLogLine(u"i: " + IntToString(entry));
        WriteLogLine(u"eData.BlockSize: " + IntToString(header.blockSize));
        WriteLogLine(u"TOCOffset: " + IntToString(inserted));
        WriteLogLine(u"Got Emu length for Bank: " + IntToString(entrySize + inserted));
    }
    // entrySize describes the bank without the inserted bytes, so they are added here. The chain
    // fills whole blocks, and the resize drops the slack: three blocks of 32768 bytes with an
    // entry size of 70000 and nothing inserted end as 70512 bytes.
    const int64_t finalSize = entrySize + inserted + EmuImageHeader;
    if (finalSize > INT32_MAX)
        return 1;
    target.Resize(static_cast<int32_t>(finalSize));
    // Replaces whatever the directory entry had at this byte, so it must follow the copying of the
    // entry.
    target.Data()[27] = static_cast<uint8_t>(header.blockExponent);
    const int64_t length = GetFourIntelEmu(target, 20);
    WriteLogLine(u"EFE size: " + IntToString(target.Size()));
    WriteLogLine(u"EFE[27]: " + IntToString(target.Data()[27]));
    WriteLogLine(u"GetFourIntelEmu: " + IntToString(length));
    // The length field in the header has to grow with the bank, or it would leave out the last
    // inserted bytes' worth of chunks.
    if (inserted > 0)
        SetFourIntelEmu(target, 20, length + inserted, header.blockExponent);
    return 2;
}

} // namespace

// Rebuilds the bank as FORM header and table (s bytes), multimap (266 bytes), then the old chunks.
// The image must hold at least its 512-byte header. When the result would pass the int32 limit it
// answers 0 and leaves the image unchanged.
int64_t InsertE4Toc(ByteBuffer& image)
{
    WriteLogLine(u"No TOC, build one");
    ByteBuffer table;
    table.Allocate(512);
    std::memcpy(table.Data(), image.Data() + EmuImageHeader, static_cast<std::size_t>(std::min(512, image.Size() - EmuImageHeader)));
    BuildE4Toc(EmuImageHeader, table, image);
    // The table chunk's size stands at 16 and its data begins at 20, so s is where the table ends,
    // counted from the bank's start. Two 32-byte entries give 64 + 20 = 84.
    const int32_t s = static_cast<int32_t>(table.GetUInt32BE(16)) + 20;
    ByteBuffer multimap;
    BuildDefaultE4Multimap(multimap);
    // The chunks move from 12 to s + 266, a distance of s + 254; with s = 84 that is 338 bytes.
    const int64_t inserted = int64_t(s) + 254;
    if (int64_t(image.Size()) + inserted > INT32_MAX) {
        WriteLogLine(u"EMU: no room for a table of contents of " + IntToString(s) + u" bytes");
        return 0;
    }
    const int32_t oldSize = image.Size();
    image.Resize(static_cast<int32_t>(oldSize + inserted));
    // The chunks must move before the table and multimap are copied over their old place. Old and
    // new ranges can overlap, hence memmove.
    const int32_t moved = oldSize - (EmuImageHeader + 12);
    if (moved > 0)
        std::memmove(image.Data() + EmuImageHeader + s + 266, image.Data() + EmuImageHeader + 12, static_cast<std::size_t>(moved));
    std::memcpy(image.Data() + EmuImageHeader, table.Data(), static_cast<std::size_t>(s));
    std::memcpy(image.Data() + EmuImageHeader + s, multimap.Data(), 266);
    // Starts at the second entry, 20 + 32 = 52; the first keeps the offset BuildE4Toc gave it. The
    // offset field is at byte 8 of an entry.
    for (int32_t entry = EmuImageHeader + 52; entry < EmuImageHeader + s; entry += 32)
        image.PutInt32BE(entry + 8, static_cast<int32_t>(image.GetUInt32BE(entry + 8) + inserted));
    // The FORM size covers the inserted bytes too. This has to follow the table copy, which
    // rewrites these first bytes.
    image.PutInt32BE(EmuImageHeader + 4, static_cast<int32_t>(image.GetUInt32BE(EmuImageHeader + 4) + inserted));
    return inserted;
}

int ReadEmu(std::u16string_view device, ByteBuffer& target, int32_t objectLocation, int32_t parentLocation,
            FileType fileType)
{
    WriteLogLine(u"Entering ReadEmu");
    WriteLogLine(u"  DeviceCode: " + std::u16string(device));
    WriteLogLine(u"  ObjLoc: " + IntToString(objectLocation));
    WriteLogLine(u"  ParentLoc: " + IntToString(parentLocation));
    EmuDiskHeader header;
    ByteBuffer fat, folders;
    // Nothing on the medium can be located without the disk header, so this failure comes before
    // the file type is looked at.
    if (ReadEmuDiskHeader(device, header, fat, folders) != 2)
        return 1;
    int result = 2;
    switch (fileType) {
    case 40:
    case 44: result = ReadWholeEmuBank(device, target, objectLocation, parentLocation, header, fat); break;
    case 41: result = ReadE3PresetImage(device, target, objectLocation, parentLocation, header, fat); break;
    case 45: result = ReadE4PresetImage(device, target, objectLocation, parentLocation, header, fat); break;
    default: break;
    }
    if (result == 2)
        WriteLogLine(u"Out of Emu Read...");
    return result;
}
