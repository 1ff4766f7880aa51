/*
 * Finds the fixed areas of a Roland medium and reads sample data scattered over its clusters.
 * ReadRolandDiskLocations fills in the layout as byte offsets. For the data,
 * CheckRolandClusterChain first turns a start sector and a FAT loaded by the caller into a list of
 * cluster indexes, which ReadRolandClusterChain then reads. Both count clusters from
 * RolandDataSector, the start of the data in the hard-disk layout, and not from the
 * SampleDataStart found here.
 */
#include "converter/hardware/roland/RolandDisk.h"

#include "converter/files/DiskSectors.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <unordered_set>

namespace {

constexpr uint16_t ChainEnd = 0xFFF8;

} // namespace

// The text "Sound Disk" in sector 0 selects the small layout; without it the medium is taken as a
// hard disk.
void ReadRolandDiskLocations(std::u16string_view source, CRolandDiskLocations& d)
{
    ByteBuffer sector;
    ReadDiskSectors(source, 0, 1, sector);
    const auto count = [&](int32_t at) { return static_cast<int32_t>(sector.GetInt16LE(at)); };
    if (sector.GetText(1, 33, 256).find(u"Sound Disk") == std::u16string::npos) {
        // These are the header's sector constants times 512: 0x115800 is sector 2220. Each
        // parameter area is exactly filled by its records, as in 8192 samples of 48 bytes from
        // 0x255800 to 0x2B5800.
        d.VolumeParamsStart = 0x10D800;
        d.PerformanceParamsStart = 0x115800;
        d.PatchParamsStart = 0x155800;
        d.PartialParamsStart = 0x1D5800;
        d.SampleParamsStart = 0x255800;
        d.VolumeDirStart = 0xA0800;
        d.PerformanceDirStart = 0xA1800;
        d.PatchDirStart = 0xA5800;
        d.PartialDirStart = 0xAD800;
        d.SampleDirStart = 0xCD800;
        d.MaxVolumes = RolandMaxVolumes;
        d.MaxPerformances = RolandMaxPerformances;
        d.MaxPatches = RolandMaxPatches;
        d.MaxPartials = RolandMaxPartials;
        d.MaxSamples = RolandMaxSamples;
        d.PerformanceRecordSize = 512;
        d.PatchRecordSize = 512;
        d.SampleDataStart = 0x2B5800;
        d.DiskName = sector.GetText(1, 260, 12);
        d.VolumeCount = count(276);
        d.PerformanceCount = count(278);
        d.PatchCount = count(280);
        d.PartialCount = count(282);
        d.SampleCount = count(284);
        d.HasVolumes = 1;
        d.DirEntryStride = 32;
    } else {
        // This layout has no volume records, but the value is still needed: it marks the end of
        // the sample directory when SampleDirSize is computed below.
        d.VolumeParamsStart = 0x4E00;
        d.PerformanceParamsStart = 0x4E00;
        d.PatchParamsStart = 0x8E00;
        d.PartialParamsStart = 0x10E00;
        d.SampleParamsStart = 0x18E00;
        d.VolumeDirStart = 0;
        d.PerformanceDirStart = 0x1200;
        d.PatchDirStart = 0x1600;
        d.PartialDirStart = 0x1E00;
        d.SampleDirStart = 0x2E00;
        d.MaxVolumes = 0;
        d.MaxPerformances = 32;
        d.MaxPatches = 64;
        d.MaxPartials = 128;
        d.MaxSamples = 256;
        d.PerformanceRecordSize = 256;
        d.PatchRecordSize = 256;
        d.SampleDataStart = 0x1F800;
        d.DiskName = u"Sound Disk";
        d.VolumeCount = 1;
        d.PerformanceCount = count(264);
        d.PatchCount = count(266);
        d.PartialCount = count(268);
        d.SampleCount = count(270);
        d.HasVolumes = 0;
        ByteBuffer directory;
        // Sector 23 is byte 0x2E00, the start of the sample directory. Its bytes 16 and 17 tell
        // whether entries are 32 or 16 bytes apart.
        ReadDiskSectors(source, 23, 1, directory);
        d.DirEntryStride = directory.GetIntLE(16, 1) == 0x44 && directory.GetIntLE(17, 1) == 0 ? 32 : 16;
    }
    d.PartialRecordSize = 128;
    d.SampleRecordSize = 48;
    // Each directory runs up to the start of the next area, so these lines must follow both
    // branches. On a hard disk the sample directory gets 0x40000 bytes, room for 8192 entries of
    // 32.
    d.VolumeDirSize = d.PerformanceDirStart - d.VolumeDirStart;
    d.PerformanceDirSize = d.PatchDirStart - d.PerformanceDirStart;
    d.PatchDirSize = d.PartialDirStart - d.PatchDirStart;
    d.PartialDirSize = d.SampleDirStart - d.PartialDirStart;
    d.SampleDirSize = d.VolumeParamsStart - d.SampleDirStart;
}

int32_t RolandSampleRateFromCode(int code)
{
    static constexpr int32_t Rates[8] = {48000, 44100, 24000, 22050, 30000, 15000, 32000, 16000};
    // Codes 16 to 23 repeat 0 to 7: 17 becomes 1, which is 44100.
    if (code >= 16 && code <= 23)
        code -= 16;
    return code >= 0 && code <= 7 ? Rates[code] : 0;
}

// False can mean a complete but scattered chain or one cut short; only the length of the list
// tells them apart. With n of 0 the list is empty and the result true.
bool CheckRolandClusterChain(int32_t n, int64_t firstSector, const ByteBuffer& fat, std::vector<int32_t>& clusters)
{
    clusters.clear();
    bool consecutive = true;
    // Sector 5584 lies 36 sectors into the data, which is index 2.
    int64_t index = (firstSector - RolandDataSector) / RolandClusterSectors;
    std::unordered_set<int64_t> visited;
    for (int32_t k = 0; k < n; ++k) {
        // This test must come before the range test: in a FAT of 256 sectors the end mark's index,
        // 65526, is still in range and would be taken for a cluster.
        if (index == ChainEnd - 2) {
            WriteLogLine(u"Roland: the cluster chain ends after " + TextUtil::IntToString(k) + u" of " +
                         TextUtil::IntToString(n) + u" clusters; the sample is cut there");
            return false;
        }
        // A negative index comes from a FAT entry of 0 or 1. The visited set stops a chain that
        // returns to itself from repeating data until n is reached.
        if (index < 0 || 2 * (index + 2) + 2 > fat.Size() || !visited.insert(index).second) {
            WriteLogLine(u"Roland: the cluster chain leaves the FAT or loops at cluster index " +
                         TextUtil::IntToString(index) + u"; the sample is cut there");
            return false;
        }
        clusters.push_back(static_cast<int32_t>(index));
        const int64_t next = int64_t(fat.GetUInt16LE(static_cast<int32_t>(2 * (index + 2)))) - 2;
        // The entry after the last wanted cluster does not matter, so it cannot make the chain
        // count as scattered.
        if (k + 1 < n && next != index + 1 && next != ChainEnd - 2)
            consecutive = false;
        index = next;
    }
    return consecutive;
}

int ReadRolandClusterChain(std::u16string_view source, const std::vector<int32_t>& clusters, ByteBuffer& target)
{
    target.Allocate(static_cast<int32_t>(clusters.size()) * RolandClusterBytes);
    ByteBuffer run;
    for (std::size_t k = 0; k < clusters.size();) {
        // Neighbouring clusters are read in one go. For 4, 5, 6, 9 that is 54 sectors from sector
        // 5620, then 18 from sector 5710.
        std::size_t end = k + 1;
        while (end < clusters.size() && clusters[end] == clusters[end - 1] + 1)
            ++end;
        const auto length = static_cast<int32_t>(end - k);
        ReadDiskSectors(source, RolandDataSector + int64_t(RolandClusterSectors) * clusters[k],
                        length * RolandClusterSectors, run);
        // The target offset follows the position in the list, not the cluster index: cluster 9 of
        // that example lands at byte 27648.
        ByteBuffer::CopyBytes(run, 0, length * RolandClusterBytes, target, static_cast<int32_t>(k) * RolandClusterBytes);
        k = end;
    }
    return 2;
}
