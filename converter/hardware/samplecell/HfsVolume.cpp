/*
 * Finds the HFS volume on a device, flattens its catalog into a text listing and resolves a file
 * name through that listing to the sectors of its forks. BuildHFSCatalogListing has to run before
 * LocateHFSFile: it supplies the key and the block geometry, and stores the listing under that
 * key. The listing only names the catalog node of a file, so the lookup reads that one sector
 * again to get the fork positions.
 */
#include "converter/hardware/samplecell/HfsVolume.h"

#include "converter/files/DiskSectors.h"
#include "converter/files/PathUtil.h"
#include "converter/files/VolumeIndex.h"
#include "converter/hardware/samplecell/HfsCatalog.h"

#include <array>
#include <cmath>

namespace {

constexpr int32_t SectorBytes = 512;
constexpr int32_t LastProbedSector = 100;

constexpr std::array<std::u16string_view, 9> CatalogTypes = {u"Sd2a", u"AIFF", u"Sd2f", u"SFIL", u"WAVE",
                                                             u"SCin", u"SCsi", u"SCsd", u"SCss"};
constexpr std::array<std::u16string_view, 4> SkippedNames = {u"Desktop Folder", u"Icon",
                                                             u"TheFindByContentFolder", u"Trash"};
constexpr std::array<std::u16string_view, 11> RetriedTypes = {u"AIFF", u"Sd2f", u"WAVE", u"SCin",
                                                              u"SCsi", u"SCsd", u"SCss", u"AFxP",
                                                              u".exs", u".M5p", u".M5m"};

template <std::size_t N>
bool Contains(const std::array<std::u16string_view, N>& list, std::u16string_view text)
{
    for (std::u16string_view entry : list)
        if (entry == text)
            return true;
    return false;
}

// Tests two characters only. The size check makes a sector beyond a short read fail instead of
// being read.
bool StartsWith(const ByteBuffer& sectors, int32_t at, const char* signature)
{
    return sectors.Size() >= at + 2 && sectors.Data()[at] == signature[0] && sectors.Data()[at + 1] == signature[1];
}

// A file record as the listing and the lookup take it: a key of at least 8
// bytes (so a one-character name never counts) followed by the file kind.
bool IsListedFileRecord(const HfsRecord& record)
{
    // The key length is rounded down to even before the test, so 9 counts as 8 and passes while 7
    // counts as 6 and fails.
    return 2 * (record.keyLength / 2) >= 8 && record.kind == HfsFileRecord;
}

std::u16string VolumeKey(std::u16string_view name, uint32_t created)
{
    return std::u16string(name) + u"|" + TextUtil::IntToString(created);
}

// Has to give the same text as the part before "||" in MakeHFSCatalogListing, for example
// AIFF|\|16|Kick. A change to one format without the other makes each lookup miss.
std::u16string SearchKey(std::u16string_view type, std::u16string_view folder, int32_t parent,
                         std::u16string_view name)
{
    return std::u16string(type) + u"|" + std::u16string(folder) + u"|" + TextUtil::IntToString(parent) + u"|" +
           std::u16string(name);
}

} // namespace

int64_t FindHFSVolumeStart(std::u16string_view device)
{
    ByteBuffer sectors;
    // The result of the read is not needed: the size tests below leave out sectors that did not
    // arrive.
    ReadDiskSectors(device, 0, LastProbedSector + 1, sectors);
    for (int32_t s = 1; s <= LastProbedSector; ++s) {
        const int32_t at = s * SectorBytes;
        if (!StartsWith(sectors, at, "PM") || sectors.Size() < at + SectorBytes)
            continue;
        // Looks for the partition type in 16-byte steps from byte 16 to the last window at 496.
        // The partition's first sector is at byte 8 of the entry, and the master block lies 2
        // sectors further: a partition at 64 gives 66.
        for (int32_t window = 16; window + 16 <= SectorBytes; window += 16)
            if (sectors.GetText(1, at + window, 16) == u"Apple_HFS")
                return int64_t(sectors.GetUInt32BE(at + 8)) + 2;
    }
    // Reached only when no partition entry matched, as on a volume without a partition map.
    // Running it first could take a "BD" sector ahead of the partition that the map names.
    for (int32_t s = 1; s <= LastProbedSector; ++s)
        if (StartsWith(sectors, s * SectorBytes, "BD"))
            return s;
    return 0;
}

bool IsListedMacFileType(std::u16string_view type, int acceptAll)
{
    if (acceptAll == 1)
        return true;
    TextList types;
    TextUtil::SplitAndTrim(u"AIFF|WAVE|SCin|SCsi|Sd2a|Sd2f|SFIL|SCsd|SCss|.exs|.M5p|.M5m|AFxP|MixD|DATA", u"|", types);
    for (const std::u16string& listed : types)
        if (listed == type)
            return true;
    return false;
}

std::u16string MakeHFSCatalogListing(std::u16string_view device, const HfsMasterBlock& block)
{
    HfsCatalog catalog;
    if (!ReadHfsCatalog(device, block, catalog))
        return {};
    std::u16string listing;
    WalkHfsLeaves(catalog, [&](const HfsRecord& record) {
        if (record.keyLength == 0 || !IsListedFileRecord(record))
            return true;
        const std::u16string type = record.FileType(catalog.nodes);
        if (!Contains(CatalogTypes, type) || Contains(SkippedNames, record.name))
            return true;
        // The separator goes before each record but the first, so splitting at "|||" yields no
        // empty record.
        if (!listing.empty())
            listing += u"|||";
        // Each node is one sector, so the node number adds directly to the catalog's first sector:
        // 500 and node 7 give 507. The folder part is always "\", with the parent id telling
        // folders apart.
        listing += type + u"|\\|" + TextUtil::IntToString(record.parent) + u"|" + record.name + u"||" +
                   TextUtil::IntToString(catalog.firstSector + record.node);
        return true;
    });
    return listing;
}

HfsVolume BuildHFSCatalogListing(std::u16string_view device)
{
    HfsVolume volume;
    const int64_t start = FindHFSVolumeStart(device);
    HfsMasterBlock block;
    if (start == 0 || !ReadHfsMasterBlock(device, start, block))
        return volume;
    volume.name = block.name;
    volume.key = VolumeKey(block.name, block.created);
    volume.allocationStart = block.allocationStart;
    volume.sectorsPerBlock = block.sectorsPerBlock;
    // An empty listing looks the same as none stored, so a volume without listed files is walked
    // again on each call.
    if (LookUpVolumeIndex(volume.key).empty())
        StoreVolumeIndex(volume.key, MakeHFSCatalogListing(device, block));
    return volume;
}

int64_t FindCatalogListingRecord(const TextList& records, std::u16string_view key)
{
    const std::u16string wanted = TextUtil::ToUpper(key);
    for (const std::u16string& record : records) {
        const std::size_t split = record.find(u"||");
        // Splits at the first "||": AIFF|\|16|Kick||507 gives the key AIFF|\|16|Kick and the
        // sector 507. A record without the separator is passed over.
        if (split == std::u16string::npos || TextUtil::ToUpper(record.substr(0, split)) != wanted)
            continue;
        const double sector = TextUtil::ToFloat(record.substr(split + 2));
        return std::isfinite(sector) ? static_cast<int64_t>(sector) : 0;
    }
    return 0;
}

int64_t LocateHFSFile(std::u16string_view device, const HfsVolume& volume, std::u16string_view fileName,
                      std::u16string& type, int32_t parentId, std::u16string_view firstFolder,
                      std::u16string_view secondFolder, HfsFileForks& forks)
{
    TextList records;
    const std::u16string listing = LookUpVolumeIndex(volume.key);
    // Cuts the listing at each "|||"; the last record has no separator behind it and ends the
    // loop. An empty listing never enters the loop and leaves no records.
    for (std::size_t at = 0; !listing.empty();) {
        const std::size_t end = listing.find(u"|||", at);
        records.push_back(listing.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at));
        if (end == std::u16string::npos)
            break;
        at = end + 3;
    }
    const std::u16string first = PathUtil::AddTrailingSeparator(firstFolder);
    const std::u16string second = PathUtil::AddTrailingSeparator(secondFolder);
    int64_t result = 0;
    int64_t node = FindCatalogListingRecord(records, SearchKey(type, u"\\", parentId, fileName));
    // Only this first stage puts the node's sector into the result. A match found later leaves 0
    // there unless the file record itself turns up in the node.
    if (node != 0)
        result = node;
    // Does nothing once a node is known, so the calls below run in order of preference. The given
    // type is tried before the others, and the caller's type changes only when another type
    // matches.
    const auto tryFolder = [&](const std::u16string& folder) {
        if (node == 0)
            node = FindCatalogListingRecord(records, SearchKey(type, folder, parentId, fileName));
        for (std::u16string_view other : RetriedTypes) {
            if (node != 0)
                break;
            if (other == type)
                continue;
            node = FindCatalogListingRecord(records, SearchKey(other, folder, parentId, fileName));
            if (node != 0)
                type = other;
        }
    };
    tryFolder(first);
    tryFolder(second);
    // Sector 0 never holds a catalog node: without a match nothing is read.
    ByteBuffer sector;
    if (node <= 0 || ReadDiskSectors(device, node, 1, sector) != 2 || sector.Size() < SectorBytes)
        return result;
    const std::u16string wanted = TextUtil::ToUpper(fileName);
    // The sector was read alone, so it is node 0 of its own buffer and the record's offsets count
    // from there; the fields must be read from this buffer, not from a catalog.
    ForEachNodeRecord(sector, 0, [&](const HfsRecord& record) {
        if (!IsListedFileRecord(record) || TextUtil::ToUpper(record.name) != wanted)
            return true;
        forks.dataLength = record.DataLength(sector);
        forks.resourceSector = volume.allocationStart + int64_t(record.ResourceBlock(sector)) * volume.sectorsPerBlock;
        result = volume.allocationStart + int64_t(record.DataBlock(sector)) * volume.sectorsPerBlock;
        return false;
    });
    return result;
}
