/*
 * Reads files and directories from a FAT16 volume by way of its cluster chains. ReadFatBootSector
 * has to succeed first: it fills the layout that turns clusters into sectors and bounds every
 * later walk. Directory readers and the entry helpers then give names and sizes, and ReadFatFile
 * follows a file's chain before it reads any data. Chain walks mark visited clusters, so a looping
 * FAT ends in a refusal rather than an endless read. Functions that return int answer 2 on
 * success.
 */
#include "converter/hardware/kurzweil/FatVolume.h"

#include "converter/files/DiskSectors.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The first word of a disk whose boot sector lies 32 sectors on.
constexpr uint32_t BootCodeWord = 0x8EC033FA;
constexpr int32_t FatEntriesPerSector = FatSectorSize / 2;
// FAT16 entries from here on are reserved, bad-cluster and end marks.
constexpr int32_t FirstReservedMark = 0xFFF0;
// Entries from 0xFFF0 to 0xFFF7 lie below this mark, so a directory chain that runs into one
// counts as broken, not as finished.
constexpr int32_t FirstEndMark = 0xFFF8;

// The FAT's entries, its sectors read one at a time as the walk needs them.
class FatTable {
public:
    // Only a view and a reference are kept, so the volume name and the layout must outlive the
    // table.
    FatTable(std::u16string_view volume, const FatVolumeLayout& layout) : volume_(volume), layout_(layout) {}

    // The entry of the cluster, or -1 when its FAT sector cannot be read.
    int32_t Next(int32_t cluster)
    {
        // An entry takes two bytes. With 256 entries to a sector, cluster 300 is entry 44 of the
        // FAT's second sector, at byte 88. Neighbouring clusters mostly share a sector, so the
        // last one read is kept.
        const int64_t wanted = layout_.firstFatSector + cluster / FatEntriesPerSector;
        if (wanted != loaded_) {
            if (ReadDiskSectors(volume_, wanted, 1, sector_) != 2)
                return -1;
            loaded_ = wanted;
        }
        return sector_.GetUInt16LE(2 * (cluster % FatEntriesPerSector));
    }

private:
    std::u16string_view volume_;
    const FatVolumeLayout& layout_;
    ByteBuffer sector_;
    int64_t loaded_ = -1;
};

// The cluster that starts at the sector, or -1.
int32_t ClusterAtSector(const FatVolumeLayout& layout, int64_t sector)
{
    // Data clusters are numbered from 2. With data from sector 500 and 4 sectors per cluster,
    // sector 508 is cluster 4, while 510 lies inside a cluster and gives -1. The layout must have
    // a nonzero cluster size, or the remainder divides by zero.
    const int64_t offset = sector - layout.DataStart();
    if (offset < 0 || offset % layout.sectorsPerCluster != 0 || offset / layout.sectorsPerCluster > INT32_MAX - 2)
        return -1;
    return static_cast<int32_t>(offset / layout.sectorsPerCluster + 2);
}

} // namespace

int ReadFatBootSector(std::u16string_view volume, int64_t startSector, FatVolumeLayout& layout)
{
    layout = FatVolumeLayout{};
    ByteBuffer sector;
    int result = ReadDiskSectors(volume, startSector, 1, sector);
    if (result != 2)
        return result;
    int64_t bootSector = startSector;
    if (sector.GetText(1, 2, 9) == u"IINSIGNIA") {
        // Bytes 454 to 457 hold the start sector of the first partition table entry, counted from
        // the disk's start. The unsigned cast keeps large values from turning negative.
        bootSector = startSector + static_cast<uint32_t>(sector.GetInt32LE(454));
        result = ReadDiskSectors(volume, bootSector, 1, sector);
    } else if (sector.Size() >= 4 && static_cast<uint32_t>(sector.GetInt32LE(0)) == BootCodeWord) {
        bootSector = startSector + 32;
        result = ReadDiskSectors(volume, bootSector, 1, sector);
    }
    if (result != 2)
        return result;
    const int32_t sectorsPerFat = sector.GetUInt16LE(22);
    layout.firstFatSector = bootSector + 1;
    // The layout is computed for one reserved sector and two FAT copies; the boot sector's own
    // fields for these are not consulted.
    layout.rootDirectory = bootSector + 1 + 2 * int64_t(sectorsPerFat);
    layout.sectorsPerCluster = sector.Size() > 13 ? sector.Data()[13] : 0;
    // fatEntries is one past the highest usable cluster: the least of what the FAT can hold, the
    // reserved marks and the data area. A FAT of 20 sectors holds 5120 entries, but 8000 data
    // sectors at 4 per cluster allow only 2000 clusters, so the limit becomes 2002.
    int64_t limit = std::min(sectorsPerFat * FatEntriesPerSector, FirstReservedMark);
    // The 16-bit sector total is zero on volumes too large for it; the 32-bit field then holds the
    // count.
    uint32_t totalSectors = sector.GetUInt16LE(19);
    if (totalSectors == 0)
        totalSectors = static_cast<uint32_t>(sector.GetInt32LE(32));
    if (totalSectors > 0 && layout.sectorsPerCluster > 0) {
        const int64_t dataSectors = int64_t(totalSectors) - (layout.DataStart() - bootSector);
        limit = std::min(limit, std::max<int64_t>(dataSectors / layout.sectorsPerCluster, 0) + 2);
    }
    layout.fatEntries = static_cast<int32_t>(limit);
    return layout.sectorsPerCluster > 0 && layout.fatEntries > 2 ? 2 : 1;
}

// Collects exactly count clusters. Clusters 5, 6, 7 are Contiguous and 5, 6, 9 Fragmented; a
// Broken chain leaves the part walked so far in clusters.
FatChain FollowFatChain(std::u16string_view volume, const FatVolumeLayout& layout, int32_t firstCluster,
                        int32_t count, std::vector<int32_t>& clusters)
{
    clusters.clear();
    if (count <= 0)
        return FatChain::Contiguous;
    if (!layout.HoldsCluster(firstCluster) || count > layout.fatEntries - 2)
        return FatChain::Broken;
    std::vector<bool> seen(static_cast<std::size_t>(layout.fatEntries), false);
    FatTable table(volume, layout);
    bool contiguous = true;
    int32_t cluster = firstCluster;
    for (;;) {
        seen[static_cast<std::size_t>(cluster)] = true;
        clusters.push_back(cluster);
        // Leaving before the next lookup means the last cluster's own entry is never read, so a
        // missing end mark does not matter.
        if (static_cast<int32_t>(clusters.size()) == count)
            break;
        const int32_t next = table.Next(cluster);
        // The range check must come first, as it guards the index into seen.
        if (!layout.HoldsCluster(next) || seen[static_cast<std::size_t>(next)])
            return FatChain::Broken;
        contiguous = contiguous && next == cluster + 1;
        cluster = next;
    }
    return contiguous ? FatChain::Contiguous : FatChain::Fragmented;
}

int ReadFatDirectory(std::u16string_view volume, const FatVolumeLayout& layout, int64_t sector,
                     ByteBuffer& output)
{
    // The FAT16 root directory is a fixed area ahead of the clusters and has no chain.
    if (sector == layout.rootDirectory)
        return ReadDiskSectors(volume, sector, FatRootDirectorySectors, output);
    output.Free();
    int32_t cluster = ClusterAtSector(layout, sector);
    if (!layout.HoldsCluster(cluster))
        return 1;
    std::vector<bool> seen(static_cast<std::size_t>(layout.fatEntries), false);
    std::vector<int32_t> clusters;
    FatTable table(volume, layout);
    for (;;) {
        seen[static_cast<std::size_t>(cluster)] = true;
        clusters.push_back(cluster);
        const int32_t next = table.Next(cluster);
        // Directory entries carry no length for a subdirectory, so only the end mark stops this
        // walk. It is tested before the range check, which would take it for a broken chain.
        if (next >= FirstEndMark)
            break;
        if (!layout.HoldsCluster(next) || seen[static_cast<std::size_t>(next)])
            return 1;
        cluster = next;
    }
    return ReadFatClusters(volume, clusters, layout, output);
}

int ReadFatClusters(std::u16string_view volume, const std::vector<int32_t>& clusters,
                    const FatVolumeLayout& layout, ByteBuffer& output)
{
    const int32_t clusterBytes = layout.ClusterBytes();
    output.Allocate(static_cast<int32_t>(clusters.size()) * clusterBytes);
    ByteBuffer run;
    for (std::size_t first = 0; first < clusters.size();) {
        std::size_t end = first + 1;
        // Consecutive clusters are joined into one read: 5, 6, 9 takes two reads, and the second
        // lands two clusters into the output.
        while (end < clusters.size() && clusters[end] == clusters[end - 1] + 1)
            ++end;
        const int32_t length = static_cast<int32_t>(end - first);
        const int result =
            ReadDiskSectors(volume, layout.ClusterSector(clusters[first]), length * layout.sectorsPerCluster, run);
        if (result != 2)
            return result;
        // A read past the image's end brings fewer bytes, or none; the rest
        // of the clusters stays zero.
        const int32_t copied = std::min(run.Size(), length * clusterBytes);
        if (copied > 0)
            std::memcpy(output.Data() + first * static_cast<std::size_t>(clusterBytes), run.Data(),
                        static_cast<std::size_t>(copied));
        first = end;
    }
    return 2;
}

// The output is not cut to size: 5000 bytes in 2048-byte clusters arrive as 5120 bytes when
// contiguous and 6144 when fragmented. A larger reserve lowers the greatest size accepted. An
// empty file gives Done with no output, and chain is left unset when the size is refused.
FatFileRead ReadFatFile(std::u16string_view volume, const FatVolumeLayout& layout, int32_t firstCluster,
                        uint32_t size, int32_t reserve, ByteBuffer& output, FatChain& chain)
{
    output.Free();
    const int32_t clusterBytes = layout.ClusterBytes();
    const int64_t count = (int64_t(size) + clusterBytes - 1) / clusterBytes;
    if (count > layout.fatEntries - 2 || count * clusterBytes > INT32_MAX - reserve)
        return FatFileRead::SizePastVolume;
    std::vector<int32_t> clusters;
    chain = FollowFatChain(volume, layout, firstCluster, static_cast<int32_t>(count), clusters);
    if (chain == FatChain::Broken)
        return FatFileRead::ChainBroken;
    int result = 2;
    if (chain == FatChain::Fragmented)
        result = ReadFatClusters(volume, clusters, layout, output);
    else if (!clusters.empty())
        result = ReadDiskSectors(volume, layout.ClusterSector(clusters[0]),
                                 static_cast<int32_t>((int64_t(size) + FatSectorSize - 1) / FatSectorSize), output);
    return result == 2 ? FatFileRead::Done : FatFileRead::ReadFailed;
}

FatFileRead ReadFatFileAtSector(std::u16string_view volume, const FatVolumeLayout& layout, int64_t sector,
                                uint32_t size, ByteBuffer& output)
{
    const int32_t cluster = ClusterAtSector(layout, sector);
    if (cluster < 0) {
        output.Free();
        return FatFileRead::ChainBroken;
    }
    FatChain chain = FatChain::Contiguous;
    return ReadFatFile(volume, layout, cluster, size, 0, output, chain);
}

uint32_t FatEntryFileSize(const ByteBuffer& directory, int32_t offset)
{
    // Read as unsigned, a size of 2 GB or more stays large, and ReadFatFile refuses it.
    return static_cast<uint32_t>(directory.GetInt32LE(offset + 28));
}

std::u16string GetFatEntryName(const ByteBuffer& directory, int32_t offset)
{
    const bool inside = offset >= 0 && offset <= directory.Size() - FatEntrySize;
    if (inside && directory.GetInt32LE(offset + 28) > 0)
        return directory.GetText(1, offset, 8) + u"." + TextUtil::ToLower(directory.GetText(1, offset + 8, 3));
    return directory.ReadText(1, offset, 11, true, false);
}

bool IsListableFatEntry(const ByteBuffer& directory, int32_t offset)
{
    if (offset < 0 || offset > directory.Size() - FatEntrySize)
        return false;
    const uint8_t* entry = directory.Data() + offset;
    // The first-byte range drops unused entries (0) and deleted ones (0xE5). The mask drops
    // hidden, system and volume label entries, and with them long-name entries, whose attribute is
    // 0x0F.
    if (entry[0] < 32 || entry[0] > 127 || (entry[11] & 0x0E) != 0)
        return false;
    const std::u16string name = directory.GetText(1, offset, 16);
    if (name == u"." || name == u"..")
        return false;
    // Subdirectories have a size of zero, so they are listed without the extension test.
    if (directory.GetInt32LE(offset + 28) <= 0)
        return true;
    const std::u16string extension = directory.GetText(1, offset + 8, 3);
    return extension == u"KRZ" || extension == u"K25" || extension == u"K26" || extension == u"MAC";
}
