/*
 * Lists what a browser shows of Kurzweil sources: the programs and samples of a file, or the
 * folders and files of a FAT16 medium. On a medium the request's type picks the level, and the
 * items handed out carry the sectors that a request for the next level starts from. Only the
 * object area of a file is loaded, up to the end word at its offset 4, since names and lengths are
 * found there. Requests that cannot be read add nothing to the result.
 */
#include "converter/hardware/kurzweil/KurzweilListing.h"

#include "converter/files/DiskSectors.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/kurzweil/FatVolume.h"
#include "converter/hardware/kurzweil/KurzweilFile.h"

namespace {

constexpr int FatFolderBit = 0x10;
constexpr int FatArchiveBit = 0x20;

// What location and size mean depends on the item: a first sector and bytes for files and folders,
// a block offset for programs and samples, whose sizes are bytes and words. Items are built by
// position, so the field order must stay as it is.
struct ItemPlace {
    FileType type;
    int32_t partition, volume, location, size;
    bool hasChildren;
};

void AddItem(SamplerObjectList& result, std::u16string_view name, std::u16string_view path, const ItemPlace& place)
{
    auto item = std::make_unique<CSamplerObject>();
    item->SetPathAndName(name, path);
    item->FileType = place.type;
    item->LocatorP = place.partition;
    item->LocatorV = place.volume;
    item->LocatorL = place.location;
    item->LocatorS = place.size;
    // Of the items built here only folders set this flag, while IsFolder is 1 for every kind.
    item->FlagH = place.hasChildren ? 1 : 0;
    item->IsFolder = 1;
    result.push_back(std::move(item));
}

// A sample object's length in words: its first header's end word minus its
// start word.
int32_t SampleWords(const ByteBuffer& file, int32_t block)
{
    const int32_t data = KurzweilDataStart(file, block);
    if (data < 0)
        return 0;
    return static_cast<int32_t>(file.GetUInt32BE(data + 32) - file.GetUInt32BE(data + 20));
}

int32_t ProgramLength(const ByteBuffer& file, int32_t block)
{
    // The block word is the negated length, the same distance ForEachKurzweilBlock steps by:
    // 0xFFFFFF00 gives 256. Unsigned arithmetic keeps the negation defined for every word.
    return static_cast<int32_t>(0u - file.GetUInt32BE(block));
}

std::u16string Join(std::u16string_view path, std::u16string_view name)
{
    return std::u16string(path) + PathUtil::DetectSeparator(path) + std::u16string(name);
}

// The whole object area of the file whose first sector is at the medium's
// sector, followed along its FAT chain: the file may be fragmented.
bool ReadMediumObjectFile(std::u16string_view device, const FatVolumeLayout& layout, int64_t sector, ByteBuffer& file)
{
    // The first sector is read only for the end word at offset 4, which then serves as the size to
    // read. The sample data behind the object area is left on the medium.
    ByteBuffer head;
    if (ReadDiskSectors(device, sector, 1, head) != 2)
        return false;
    return ReadFatFileAtSector(device, layout, sector, head.GetUInt32BE(4), file) == FatFileRead::Done;
}

void ListObjects(SamplerObjectList& result, const ByteBuffer& file, int type, const ItemPlace& base,
                 std::u16string_view path, bool itemsKeepPath, bool halveSamples, bool firstOnly, bool& stop)
{
    ForEachKurzweilBlock(file, [&](int32_t block) {
        const int kind = KurzweilObjectType(file, block);
        if (kind != type)
            return true;
        const std::u16string name = KurzweilObjectName(file, block);
        // A fresh copy for each block, so the partition and volume of the base stay while type,
        // location and size change.
        ItemPlace place = base;
        place.location = block;
        if (kind == KurzweilProgramType) {
            place.type = KurzweilProgramItem;
            place.size = ProgramLength(file, block);
        } else {
            place.type = KurzweilSampleItem;
            place.size = halveSamples ? SampleWords(file, block) / 2 : SampleWords(file, block);
        }
        AddItem(result, name, itemsKeepPath ? std::u16string(path) : Join(path, name), place);
        // Set only once an item has been listed. When the file holds no object of this type, stop
        // keeps its value and the caller can go on to the next type.
        stop = firstOnly;
        return !stop;
    });
}

} // namespace

void EnumerateKurzweilFile(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    ByteBuffer head;
    // Eight bytes are the least that hold the end word at offset 4, which bounds the read that
    // follows.
    if (!FileUtil::ReadFileRange(path, head, 0, 16) || head.Size() < 8)
        return;
    ByteBuffer file;
    if (!FileUtil::ReadFileRange(path, file, 0, head.GetUInt32BE(4)))
        return;
    // One pass in file order: programs and samples as they come.
    ForEachKurzweilBlock(file, [&](int32_t block) {
        // Keymaps and other objects are passed over without ending the walk, so firstOnly means
        // the first item listed, not the first block.
        const int kind = KurzweilObjectType(file, block);
        if (kind != KurzweilProgramType && (kind != KurzweilSampleType || skipSamples))
            return true;
        const bool program = kind == KurzweilProgramType;
        // Sample sizes here are half the word count, whereas the listing of a file on a medium
        // gives the full count.
        AddItem(result, KurzweilObjectName(file, block), path,
                {program ? KurzweilProgramItem : KurzweilSampleItem, 0, 0, block,
                 program ? ProgramLength(file, block) : SampleWords(file, block) / 2, false});
        return !firstOnly;
    });
}

void EnumerateKurzweilMedium(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    const std::u16string device = PathUtil::GetHead(path);
    FatVolumeLayout layout;
    if (ReadFatBootSector(device, 0, layout) != 2)
        return;
    const int32_t type = request.FileType;
    if (type == KurzweilFileTypeOnMedium) {
        ByteBuffer file;
        if (!ReadMediumObjectFile(device, layout, request.LocatorL, file))
            return;
        // Objects keep the directory sector of their file as partition and take the file's first
        // sector as volume, because location is needed for the block offset.
        const ItemPlace base{0, request.LocatorP, request.LocatorL, 0, 0, false};
        bool stop = false;
        // Programs come before samples, in two walks. With firstOnly, samples are listed only if
        // the file has no program.
        ListObjects(result, file, KurzweilProgramType, base, path, false, false, firstOnly, stop);
        if (!stop)
            ListObjects(result, file, KurzweilSampleType, base, path, false, false, firstOnly, stop);
        return;
    }
    // Types 0 and 13 list the root directory, a folder item its own clusters.
    if (type != 0 && type != 13 && type != KurzweilFolderItem)
        return;
    const bool folder = type == KurzweilFolderItem;
    ByteBuffer directory;
    if (ReadFatDirectory(device, layout, folder ? request.LocatorL : layout.rootDirectory, directory) != 2)
        return;
    // The directory's own sector goes into every item. The driver reads it back from LocatorP to
    // find the file's folder again.
    const auto partition = static_cast<int32_t>(folder ? request.LocatorL : layout.rootDirectory);
    // A first byte of 0, FAT's end mark, only skips that entry; the walk runs to the end of the
    // buffer.
    for (int32_t at = 0; at + FatEntrySize <= directory.Size(); at += FatEntrySize) {
        if (!IsListableFatEntry(directory, at))
            continue;
        const int attributes = directory.Data()[at + 11];
        // With data starting at sector 100 and 4 sectors per cluster, cluster 5 lies at 112. An
        // empty file has cluster 0 and gets 92, which starts no cluster.
        ItemPlace place{0, partition, 0, static_cast<int32_t>(layout.ClusterSector(directory.GetUInt16LE(at + 26))),
                        0, false};
        std::u16string name;
        if (attributes & FatFolderBit) {
            // The 11 name bytes alone: the entry's bytes 11-15 are its
            // attributes and reserved bytes, no part of the name.
            name = directory.GetText(1, at, 11);
            place.type = KurzweilFolderItem;
            // FAT records no size for a folder, so the bytes of one cluster are shown.
            place.size = layout.ClusterBytes();
            place.hasChildren = true;
        } else if (attributes == 0 || (attributes & FatArchiveBit)) {
            name = directory.GetText(1, at, 8) + u"." + TextUtil::ToLower(directory.GetText(1, at + 8, 3));
            place.type = KurzweilFileTypeOnMedium;
            place.size = static_cast<int32_t>(FatEntryFileSize(directory, at));
        } else {
            name = GetFatEntryName(directory, at);
        }
        AddItem(result, name, Join(path, name), place);
        if (firstOnly)
            return;
    }
}
