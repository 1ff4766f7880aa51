/*
 * Lists what a disk, an image or an instrument file holds, one CSamplerObject per entry.
 * EnumerateEnsoniqMedium chooses by the request's type between a directory and an instrument on
 * the disk; EnumerateEnsoniqFile walks a file's wavesample table or one layer's key map. Each item
 * carries in its locators the block or offset that a later request or reader starts from. On a
 * disk, records are reached through the block chain, while in a file they lie at a fixed distance
 * of 512 bytes. With firstOnly set, a listing stops after its first item.
 */
#include "converter/hardware/ensoniq/EnsoniqListing.h"

#include "converter/files/DiskSectors.h"
#include "converter/files/FileUtil.h"
#include "converter/text/NoteNames.h"
#include "converter/files/PathUtil.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/ensoniq/EnsoniqInstrument.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t SectorBytes = 512;
constexpr int32_t RootDirectorySector = 3;
constexpr int32_t EntryBytes = 26;
constexpr int32_t FirstEntry = 26;
// Entries start at 26, 52 and so on up to 988, which makes 38 slots; the next start, 1014, would
// run past the directory's 1024 bytes.
constexpr int32_t LastEntryStart = 1013;
constexpr int EntrySubDirectory = 2;
constexpr int EntryInstrument = 3;
// The wavesample table of the instrument data: entry n at 132 + 4 n.
constexpr int32_t WavesampleTable = 132;

struct Item {
    std::u16string name, path, itemName;
    FileType type = 0;
    int32_t partition = 0, location = 0, size = 0;
    bool hasChildren = true;
};

void Add(SamplerObjectList& result, const Item& place)
{
    auto item = std::make_unique<CSamplerObject>();
    item->SetPathAndName(place.name, place.path);
    if (!place.itemName.empty())
        item->NameCopy = DuplicateString(place.itemName.c_str());
    item->FileType = place.type;
    item->LocatorP = place.partition;
    // For a directory entry this is its first block, which comes back as LocatorL when the item is
    // opened in turn.
    item->LocatorL = place.location;
    item->LocatorS = place.size;
    item->FlagH = place.hasChildren ? 1 : 0;
    result.push_back(std::move(item));
}

std::u16string Join(std::u16string_view path, std::u16string_view name)
{
    return PathUtil::AddTrailingSeparator(path) + std::u16string(name);
}

// A directory's 2 blocks.
bool ReadDirectory(std::u16string_view device, int32_t sector, ByteBuffer& directory)
{
    ByteBuffer blocks;
    // A result of 2 is taken as success; any other makes the caller list nothing.
    if (ReadEnsoniqBlocks(device, sector, 2, blocks) != 2)
        return false;
    // The size is fixed whatever was read, because the entry loop indexes these 1024 bytes without
    // checking.
    directory.Allocate(2 * SectorBytes);
    ByteBuffer::CopyBytes(blocks, 0, 2 * SectorBytes, directory, 0);
    return true;
}

template <class Visit>
void ForEachEntry(const ByteBuffer& directory, Visit&& visit)
{
    // A zero at byte 1 marks an unused slot, which is skipped without ending the walk. The visitor
    // ends it by returning false.
    for (int32_t at = FirstEntry; at <= LastEntryStart; at += EntryBytes)
        if (directory.Data()[at + 1] != 0 && !visit(at))
            return;
}

// A sub-directory's size as the listing gives it: the entry's own block
// count in bytes, once for every used entry inside it.
int32_t SubDirectorySize(std::u16string_view device, int32_t sector, int32_t blocks)
{
    ByteBuffer directory;
    if (!ReadDirectory(device, sector, directory))
        return 0;
    int64_t size = 0;
    // An entry of 2 blocks whose directory has 5 used slots gives 5 * 1024 = 5120 bytes. The inner
    // entries' own sizes play no part.
    ForEachEntry(directory, [&](int32_t) {
        size += int64_t(blocks) * SectorBytes;
        return true;
    });
    return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

void ListDirectory(SamplerObjectList& result, const SamplerObject& request, std::u16string_view path,
                   std::u16string_view device, bool firstOnly)
{
    // A request without a block of its own stands for the medium itself and gets the root
    // directory.
    const int32_t sector = request.LocatorL != 0 ? request.LocatorL : RootDirectorySector;
    ByteBuffer directory;
    if (!ReadDirectory(device, sector, directory))
        return;
    ForEachEntry(directory, [&](int32_t at) {
        const int kind = directory.Data()[at + 1];
        Item item;
        item.name = directory.GetText(1, at + 2, 12);
        item.path = Join(path, item.name);
        // The entry's numbers are stored high byte first: the block count at 14, the first block
        // at 18.
        item.location = static_cast<int32_t>(directory.GetUInt32BE(at + 18));
        // Keeps the block of the directory being listed; it is 0 for items of the root when the
        // request named no block.
        item.partition = request.LocatorL;
        const int32_t blocks = directory.GetUInt16BE(at + 14);
        if (kind == EntrySubDirectory) {
            item.type = EnsoniqDirectoryItem;
            item.size = SubDirectorySize(device, item.location, blocks);
        } else {
            item.type = kind == EntryInstrument ? EnsoniqInstrumentItem : EnsoniqOtherFileItem;
            item.size = blocks * SectorBytes;
            item.hasChildren = kind != EntryInstrument;
        }
        Add(result, item);
        return !firstOnly;
    });
}

std::u16string WavesampleName(const ByteBuffer& data, int32_t at, int n, bool withCopy)
{
    std::u16string name = data.GetText(1, at + 10, 12) + u" (" + TextUtil::IntToString(n);
    // Byte 34 is the owner byte that DescribeEnsoniqWavesample reads. Wavesample 5 playing the
    // data of 3 gets the ending "(5, Copy of 3)".
    const int copy = data.GetIntLE(at + 34, 1);
    if (withCopy && copy != 0)
        name += u", Copy of " + TextUtil::IntToString(copy);
    return name + u")";
}

// The two blocks from index k of the instrument's block chain; zeros for
// those past its end.
bool ReadChainBlocks(std::u16string_view device, const std::vector<int32_t>& chain, std::size_t k, ByteBuffer& blocks)
{
    // Two blocks are needed because a record may start near the end of one and have its name or
    // owner byte in the next.
    blocks.Allocate(2 * SectorBytes);
    for (std::size_t j = 0; j < 2 && k + j < chain.size(); ++j) {
        ByteBuffer block;
        if (ReadEnsoniqBlocks(device, chain[k + j], 1, block) != 2)
            return false;
        ByteBuffer::CopyBytes(block, 0, SectorBytes, blocks, static_cast<int32_t>(j) * SectorBytes);
    }
    return true;
}

void ListDiskInstrument(SamplerObjectList& result, const SamplerObject& request, std::u16string_view path,
                        std::u16string_view device, bool firstOnly)
{
    // The items of a ".gkh" image count from 58 bytes further on, as its
    // bytes lie.
    const int32_t prefix = IsEnsoniqGkhImage(device) ? EnsoniqGkhPrefix : 0;
    // The wavesample table ends at byte 644, in the second block, so the first block alone would
    // not do.
    ByteBuffer head;
    if (ReadEnsoniqBlocks(device, request.LocatorL, 3, head) != 2)
        return;
    // Records past a gap in the instrument's block chain lie where the
    // chain goes on: it is followed as far as the last record's blocks.
    int32_t needed = 0;
    // A record at 1000 starts in chain block 1 and may reach into block 2, so 1000 / 512 + 2 = 3
    // blocks are needed.
    for (int n = 1; n <= EnsoniqWavesamples; ++n)
        needed = std::max(needed, head.GetPackedShifted(WavesampleTable + 4 * n) / SectorBytes + 2);
    std::vector<int32_t> chain;
    // The instrument's size, rounded up to whole blocks, bounds the walk when a pointer claims
    // more. The answer is not needed: a cut chain still leaves its readable blocks in the list.
    IsEnsoniqChainContiguous(device, request.LocatorL,
                             std::min(needed, (GetEnsoniqSize(head, 0) + SectorBytes - 1) / SectorBytes), chain);
    for (int n = 1; n <= EnsoniqWavesamples; ++n) {
        const int32_t p = head.GetPackedShifted(WavesampleTable + 4 * n);
        // A zero pointer marks a wavesample number not in use.
        if (p <= 0)
            continue;
        ByteBuffer record;
        // The pointer counts bytes along the chain, not on the disk. For p = 1300 the blocks
        // chain[2] and chain[3] are read, and the record starts at byte 276 of the pair.
        if (!ReadChainBlocks(device, chain, static_cast<std::size_t>(p / SectorBytes), record))
            continue;
        const int32_t at = p % SectorBytes;
        Item item;
        item.name = WavesampleName(record, at, n, true);
        item.path = Join(path, item.name);
        item.type = EnsoniqWavesampleItem;
        // The location is relative to the instrument, so its first block must travel along to find
        // the wavesample again.
        item.partition = request.LocatorL;
        item.location = p + prefix;
        item.size = record.GetPacked20(at);
        Add(result, item);
        if (firstOnly)
            return;
    }
}

// A wavesample of an instrument file: its record lies at p + 512.
Item FileWavesample(const ByteBuffer& file, int n, int32_t p, std::u16string_view path)
{
    const int32_t at = p + EnsoniqHeaderBlock;
    Item item;
    item.name = WavesampleName(file, at, n, false);
    // The path stays that of the file, unlike on a disk, where the name is joined to it; the
    // location tells the wavesamples apart.
    item.path = std::u16string(path);
    item.type = EnsoniqWavesampleItem;
    item.location = at;
    item.size = file.GetPacked20(at);
    return item;
}

int32_t FileWavesamplePosition(const ByteBuffer& file, int n)
{
    // Reaches the same entry as object 18 + n in FindEnsoniqObject: for n = 1 both give byte 648.
    return file.GetPackedShifted(EnsoniqHeaderBlock + WavesampleTable + 4 * n);
}

} // namespace

void EnumerateEnsoniqMedium(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    // A missing path becomes an empty one, as a string cannot be built from null.
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    const std::u16string device = PathUtil::GetHead(path);
    switch (request.FileType) {
    case 0:
    case 12:
    case EnsoniqDirectoryItem:
        ListDirectory(result, request, path, device, firstOnly);
        break;
    case EnsoniqInstrumentItem:
        ListDiskInstrument(result, request, path, device, firstOnly);
        break;
    default:
        break;
    }
}

void EnumerateEnsoniqFile(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    ByteBuffer file;
    if (!FileUtil::ReadFileToBuffer(file, path) || file.IsEmpty())
        return;
    if (request.FileType == EnsoniqLayerItem) {
        int previous = 0;
        // LocatorL is the layer record's offset in the file; its 88 key entries lie 2 bytes apart
        // from 48 on. The 64-bit counter keeps a large offset from overflowing.
        for (int64_t at = int64_t(request.LocatorL) + 48; at < int64_t(request.LocatorL) + 224; at += 2) {
            const int n = at >= 0 && at < file.Size() ? file.Data()[at] : 0;
            // Neighbouring keys on one wavesample yield one item, but a wavesample that returns
            // later is listed again: keys 5, 5, 7, 5 give 5, 7, 5.
            if (n != 0 && n != previous && n <= EnsoniqWavesamples) {
                const int32_t p = FileWavesamplePosition(file, n);
                Add(result, FileWavesample(file, n, p, path));
                if (firstOnly)
                    return;
            }
            // Empty keys count too, so 5, 0, 5 lists wavesample 5 twice.
            previous = n;
        }
        return;
    }
    for (int n = 1; n <= EnsoniqWavesamples; ++n) {
        const int32_t p = FileWavesamplePosition(file, n);
        if (p <= 0)
            continue;
        Item item = FileWavesample(file, n, p, path);
        const int32_t at = p + EnsoniqHeaderBlock;
        const float rate = GetEnsoniqSampleRate(100 - file.GetIntLE(at + 272, 1)) * 1000.0f;
        // Add stores this text as the item's NameCopy: two note names joined by a hyphen, then the
        // root key and the rate. Rate code 1, for example, reads table index 99, 44.1 kHz.
        item.itemName = MidiNoteToName(file.GetIntLE(at + 274, 1)) + u"-" + MidiNoteToName(file.GetIntLE(at + 276, 1)) +
                        u"; RootKey: " + MidiNoteToName(file.GetIntLE(at + 170, 1)) + u"; " +
                        TextUtil::FloatToString(rate) + u"Hz";
        Add(result, item);
        if (firstOnly)
            return;
    }
}
