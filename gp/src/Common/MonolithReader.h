#pragma once
// What the file functions ask of the reader of monolith container files,
// which belongs to the patch-file subsystem: it installs its reader at
// start-up. Until one is installed no container member is found and no
// container folder can be listed.

#include <cstdint>
#include <string>
#include <vector>

class File;
class Path;

struct MonolithListingEntry {
    std::u16string name;
    int kind = 0; // 1 folder
    uint32_t size = 0;
};

// The listing of one container folder, walked by NextFolderEntry.
struct MonolithListing {
    std::vector<MonolithListingEntry> entries;
    int index = 0;
    int state = -1; // -1: no container is being listed
};

class MonolithReader {
public:
    virtual ~MonolithReader() = default;

    // Finds a member in the container's directory, which starts at `offset`
    // (0, or 170 behind a patch header); on success `offset` becomes the file
    // offset of the member's entry header. False for an empty member path.
    virtual bool HasEntry(File& container, const Path& member, uint32_t& offset) = 0;
    // Locates a patch member like HasEntry and moves `offset` behind its
    // entry header; false when the member is missing or not a patch.
    virtual bool OpenPatchEntry(File& container, const Path& member, uint32_t& offset) = 0;
    // Lists a folder of the container; false when it is not found.
    virtual bool ListFolder(File& container, const Path& folder, uint32_t directoryOffset,
                            MonolithListing& listing) = 0;
    // The next entry of a listing (only folders when asked); false at the end
    // or when the listing flag stops the listing.
    virtual bool NextFolderEntry(MonolithListing& listing, MonolithListingEntry& entry, bool foldersOnly,
                                 bool listingFlag) = 0;
};

// Null removes the reader. The reader must outlive its use.
void SetMonolithReader(MonolithReader* reader);
MonolithReader* GetMonolithReader();
