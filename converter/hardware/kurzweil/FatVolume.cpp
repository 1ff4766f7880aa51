#include "converter/hardware/kurzweil/FatVolume.h"

#include "converter/DiskSectors.h"
#include "converter/TextUtil.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The first word of a disk whose boot sector lies 32 sectors on.
constexpr uint32_t BootCodeWord = 0x8EC033FA;
constexpr int32_t FatEntriesPerSector = FatSectorSize / 2;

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
    layout.rootDirectory = bootSector + 1 + 2 * int64_t(sectorsPerFat);
    layout.sectorsPerCluster = sector.Size() > 13 ? sector.Data()[13] : 0;
    layout.fatEntries = sectorsPerFat * FatEntriesPerSector;
    return layout.sectorsPerCluster > 0 && layout.fatEntries > 2 ? 2 : 1;
}

FatChain FollowFatChain(std::u16string_view volume, const FatVolumeLayout& layout, int32_t firstCluster,
                        int32_t count, std::vector<int32_t>& clusters)
{
    clusters.clear();
    if (count <= 0)
        return FatChain::Contiguous;
    const auto inside = [&](int32_t cluster) { return cluster >= 2 && cluster < layout.fatEntries; };
    if (!inside(firstCluster) || count > layout.fatEntries - 2)
        return FatChain::Broken;
    std::vector<bool> seen(static_cast<std::size_t>(layout.fatEntries), false);
    ByteBuffer fatSector;
    int64_t loadedSector = -1;
    bool contiguous = true;
    int32_t cluster = firstCluster;
    for (;;) {
        seen[static_cast<std::size_t>(cluster)] = true;
        clusters.push_back(cluster);
        if (static_cast<int32_t>(clusters.size()) == count)
            break;
        const int64_t wanted = layout.firstFatSector + cluster / FatEntriesPerSector;
        if (wanted != loadedSector) {
            if (ReadDiskSectors(volume, wanted, 1, fatSector) != 2)
                return FatChain::Broken;
            loadedSector = wanted;
        }
        const int32_t next = fatSector.GetUInt16LE(2 * (cluster % FatEntriesPerSector));
        if (!inside(next) || seen[static_cast<std::size_t>(next)])
            return FatChain::Broken;
        contiguous = contiguous && next == cluster + 1;
        cluster = next;
    }
    return contiguous ? FatChain::Contiguous : FatChain::Fragmented;
}

int ReadFatClusters(std::u16string_view volume, const std::vector<int32_t>& clusters,
                    const FatVolumeLayout& layout, ByteBuffer& output)
{
    const int32_t clusterBytes = layout.ClusterBytes();
    output.Allocate(static_cast<int32_t>(clusters.size()) * clusterBytes);
    ByteBuffer run;
    for (std::size_t first = 0; first < clusters.size();) {
        std::size_t end = first + 1;
        while (end < clusters.size() && clusters[end] == clusters[end - 1] + 1)
            ++end;
        const int32_t length = static_cast<int32_t>(end - first);
        const int result =
            ReadDiskSectors(volume, layout.ClusterSector(clusters[first]), length * layout.sectorsPerCluster, run);
        if (result != 2)
            return result;
        std::memcpy(output.Data() + first * static_cast<std::size_t>(clusterBytes), run.Data(),
                    static_cast<std::size_t>(std::min(run.Size(), length * clusterBytes)));
        first = end;
    }
    return 2;
}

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
    const int64_t offset = sector - layout.DataStart();
    if (offset < 0 || offset % layout.sectorsPerCluster != 0 || offset / layout.sectorsPerCluster > INT32_MAX - 2) {
        output.Free();
        return FatFileRead::ChainBroken;
    }
    FatChain chain = FatChain::Contiguous;
    return ReadFatFile(volume, layout, static_cast<int32_t>(offset / layout.sectorsPerCluster + 2), size, 0, output,
                       chain);
}

uint32_t FatEntryFileSize(const ByteBuffer& directory, int32_t offset)
{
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
    if (entry[0] < 32 || entry[0] > 127 || (entry[11] & 0x0E) != 0)
        return false;
    const std::u16string name = directory.GetText(1, offset, 16);
    if (name == u"." || name == u"..")
        return false;
    if (directory.GetInt32LE(offset + 28) <= 0)
        return true;
    const std::u16string extension = directory.GetText(1, offset + 8, 3);
    return extension == u"KRZ" || extension == u"K25" || extension == u"K26" || extension == u"MAC";
}
