/*
 * Lists volumes, files and folder entries by reading sectors straight from the device named by the
 * head of the request's path. The levels are linked through the items: a volume item's LocatorL
 * and LocatorS tell ListVolumeFiles where the file table lies, so a request for a volume's files
 * must carry both unchanged. New items go to the end of the result list, and firstOnly ends a
 * listing after one item.
 */
#include "converter/sources/FairlightListing.h"

#include "converter/files/DiskSectors.h"
#include "converter/files/PathUtil.h"
#include "converter/text/TextUtil.h"

#include <cstdint>

namespace {

constexpr int32_t SectorBytes = 512;
constexpr int32_t MarkerSector = 4;
constexpr std::u16string_view Marker = u"_FAIRLIGHT_WORM_";
// Reaches just past the last volume header, 1424 + 4 = 1428, so that one read covers them all.
constexpr int32_t HeaderSectors = 1428;
constexpr int32_t FirstVolume = 8;
constexpr int32_t LastVolume = 1424;
constexpr int32_t VolumeSectors = 4;
constexpr int32_t DirectorySectors = 32;
constexpr int32_t DirectoryEntry = 32;
constexpr FileType FolderItem = 29;

std::unique_ptr<CSamplerObject> NewItem(std::u16string_view name, std::u16string_view path, FileType type)
{
    auto item = std::make_unique<CSamplerObject>();
    item->SetPathAndName(name, PathUtil::AddTrailingSeparator(path) + std::u16string(name));
    item->FileType = type;
    return item;
}

void ListVolumes(SamplerObjectList& result, std::u16string_view path, std::u16string_view device, bool firstOnly)
{
    ByteBuffer marker;
    ReadDiskSectors(device, MarkerSector, 1, marker);
    // The marker is tested first, so a medium without it lists nothing and the long header read is
    // not made.
    if (marker.GetText(1, 0, static_cast<int32_t>(Marker.size())) != Marker)
        return;
    ByteBuffer headers;
    ReadDiskSectors(device, 0, HeaderSectors, headers);
    for (int32_t sector = FirstVolume; sector <= LastVolume; sector += VolumeSectors) {
        auto item = NewItem(headers.GetText(1, sector * SectorBytes + 48, 256), path, FairlightVolumeItem);
        // A volume's file table lies in its header, addressed in 256-byte units.
        item->LocatorL = sector * 2;
        item->LocatorS = VolumeSectors;
        item->FlagH = 1;
        result.push_back(std::move(item));
        if (firstOnly)
            return;
    }
}

void ListVolumeFiles(SamplerObjectList& result, const SamplerObject& request, std::u16string_view path,
                     std::u16string_view device, bool firstOnly)
{
    // The volume item made for sector 8 carries 16 and 4, which reads sectors 8 to 11 here.
    ByteBuffer table;
    ReadDiskSectors(device, request.LocatorL / 2, request.LocatorS, table);
    for (int32_t k = 512; k <= 1016; k += 4) {
        // The word tested is the one after the entry's own, taken as signed: zero or a set top bit
        // skips the entry.
        if (static_cast<int32_t>(table.GetUInt32BE(k + 4)) < 1)
            continue;
        // The amount subtracted grows from 1 at k = 512 to 127 at k = 1016. With LocatorL 16, a
        // word of 1000 at k = 516 gives (1000 + 256 - 2) / 256 = 4, and 4 + 32 = 36. The sum is
        // 64-bit so that a large word reaches the range check without wrapping.
        const int64_t position =
            (int64_t(table.GetUInt32BE(k)) + 256 - (k - 508) / 4) / 256 + int64_t(request.LocatorL) * 2;
        // The item carries the position in a 32-bit field.
        if (position < 0 || position > INT32_MAX)
            continue;
        ByteBuffer sector;
        ReadDiskSectors(device, position / 2, 1, sector);
        // Two 256-byte units share a sector: position 36 is sector 18 at byte 0, position 37 the
        // same sector at byte 256.
        const int32_t header = (position & 1) * 256;
        auto item = NewItem(TextUtil::Trim(sector.GetText(1, header + 42, 64)), path, FairlightFileItem);
        item->LocatorL = static_cast<int32_t>(position);
        item->LocatorP = request.LocatorL;
        item->LocatorS = static_cast<int32_t>(sector.GetUInt32BE(header + 18));
        result.push_back(std::move(item));
        if (firstOnly)
            return;
    }
}

} // namespace

void EnumerateFairlight(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    const std::u16string device = PathUtil::GetHead(path);
    if (request.FileType == 0 || request.FileType == 24)
        ListVolumes(result, path, device, firstOnly);
    else if (request.FileType == FairlightVolumeItem)
        ListVolumeFiles(result, request, path, device, firstOnly);
}

void EnumerateFairlightDirectory(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    const std::u16string device = PathUtil::GetHead(path);
    ByteBuffer first;
    ReadDiskSectors(device, 0, 1, first);
    const int64_t directory = first.GetUInt32BE(124);
    // Each entry's place is carried as a byte offset in a 32-bit field.
    if ((directory + DirectorySectors) * SectorBytes > INT32_MAX)
        return;
    ByteBuffer entries;
    ReadDiskSectors(device, directory, DirectorySectors, entries);
    for (int32_t at = 0; at + DirectoryEntry <= entries.Size(); at += DirectoryEntry) {
        const uint16_t start = entries.GetUInt16BE(at + 14);
        if (start == 0)
            continue;
        auto item = NewItem(entries.GetText(1, at, 14), path, FolderItem);
        // The 16-bit start is widened first; its largest result, (65535 + 7) * 256 = 16778752,
        // fits the field.
        item->LocatorL = (int32_t(start) + 7) * 256;
        item->LocatorP = static_cast<int32_t>(directory * SectorBytes + at);
        item->LocatorS = 15;
        item->FlagH = 1;
        result.push_back(std::move(item));
        if (firstOnly)
            return;
    }
}
