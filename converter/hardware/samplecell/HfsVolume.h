#pragma once
// Mac HFS volumes on CD drives and disk images: where the volume starts, the
// flat listing of its convertible files (kept in the volume index file under
// the volume's key), and one file's forks found through that listing.
//
// A listing holds one record per listed file, records joined by "|||":
// type "|\|" parent id "|" name "||" sector of the catalog node holding the
// file's record. The key of a volume is its name with the creation date of
// its master directory block, so that another volume of the same name never
// takes this one's listing.

#include "converter/text/TextUtil.h"

#include <cstdint>
#include <string>
#include <string_view>

// The sector of the HFS master directory block: the start of the first
// "Apple_HFS" partition of a partition map in sectors 1 to 100, plus 2; else
// the first of those sectors that begins with "BD"; else 0.
int64_t FindHFSVolumeStart(std::u16string_view device);

// True for acceptAll 1, else for the Mac file types the converter lists.
bool IsListedMacFileType(std::u16string_view type, int acceptAll);

// What BuildHFSCatalogListing learns of a volume; an empty name when the
// device holds none.
struct HfsVolume {
    std::u16string name;
    std::u16string key; // the volume index key
    int64_t allocationStart = 0;
    int32_t sectorsPerBlock = 0;
};

// The volume's name and geometry. Unless the index holds a non-empty listing
// under the volume's key, the catalog is walked and its listing stored.
HfsVolume BuildHFSCatalogListing(std::u16string_view device);

struct HfsMasterBlock;
// The listing of the volume's catalog, as the walk makes it.
std::u16string MakeHFSCatalogListing(std::u16string_view device, const HfsMasterBlock& block);

// A file's forks.
struct HfsFileForks {
    uint32_t dataLength = 0;
    int64_t resourceSector = 0;
};

// Finds the file through the volume's listing, trying the given type in the
// folder "\" and then in the first folder, the other listed types in the
// first folder, then both again in the second folder; a match in the later
// stages sets the type to the one found. The matching node is scanned for
// the first file record of the name (any case): answers the data fork's
// first sector and fills the forks. Without a record there the answer is the
// node's sector for a first-stage match, else 0 (forks untouched).
int64_t LocateHFSFile(std::u16string_view device, const HfsVolume& volume, std::u16string_view fileName,
                      std::u16string& type, int32_t parentId, std::u16string_view firstFolder,
                      std::u16string_view secondFolder, HfsFileForks& forks);

// The node sector of the first listing record whose part before "||" equals
// the key without regard to case; 0 when none does.
int64_t FindCatalogListingRecord(const TextList& records, std::u16string_view key);
