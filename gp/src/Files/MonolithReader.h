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
    int kind = 0; // 1 folder, 2 sample, 3 patch, 4 plain file
    uint32_t size = 0;
    // Where the entry's folder block or entry header lies in the container.
    uint32_t offset = 0;
};

// The listing of one container folder, walked by NextFolderEntry.
struct MonolithListing {
    std::vector<MonolithListingEntry> entries;
    int index = 0;
    int state = -1; // -1: no container is being listed
    // The listed folder's flags; bit 0 hides it from listings that honour it.
    uint32_t folderFlags = 0;
};

class MonolithReader {
public:
    virtual ~MonolithReader() = default;

    // Finds a member in the container's directory, which starts at `offset`
    // (0, or 170 behind a patch header); on success `offset` becomes the file
    // offset of the member's entry header. False for an empty member path.
    virtual bool HasEntry(File& container, const Path& member, uint32_t& offset) = 0;
    // Locates a patch member like HasEntry, moves `offset` behind its entry
    // header and gives the length of its patch data (the member ends there);
    // false when the member is missing or not a patch.
    virtual bool OpenPatchEntry(File& container, const Path& member, uint32_t& offset, uint32_t& length) = 0;
    // Lists a folder of the container; false when it is not found.
    virtual bool ListFolder(File& container, const Path& folder, uint32_t directoryOffset,
                            MonolithListing& listing) = 0;
    // The next entry of a listing (only folders when asked); false at the end
    // or when the listing flag stops the listing.
    virtual bool NextFolderEntry(MonolithListing& listing, MonolithListingEntry& entry, bool foldersOnly,
                                 bool listingFlag) = 0;

    // Locate a sample or plain-file member like HasEntry and move `offset`
    // behind its entry header; false when the member is missing, of another
    // kind, or its data reaches past the end of the container.
    virtual bool OpenSampleEntry(File&, const Path&, uint32_t&) { return false; }
    virtual bool OpenFileEntry(File&, const Path&, uint32_t&) { return false; }
    // The first record of a kind in the folder block at `offset`: its name,
    // and its offset in `offset`.
    virtual bool FindFirstEntryOfKind(File&, int, std::u16string&, uint32_t&) { return false; }
    // Lists a folder from the container's own blocks, never from a cache;
    // with `honourHidden` a hidden folder fails. `offset` ends at the
    // folder's block; `flags` (may be null) receives its folder flags.
    virtual bool ListFolderDirect(File&, const Path&, MonolithListing&, uint32_t&, bool, uint32_t*) { return false; }
};

// Null removes the reader. The reader must outlive its use.
void SetMonolithReader(MonolithReader* reader);
MonolithReader* GetMonolithReader();

// Where a patch's compressed bytes start: for a path through a container,
// the container file and the offset of its patch entry; for any other path,
// the file itself at 0. False when the container or its entry does not open.
bool LocatePatchEntry(const Path& path, Path& file, uint32_t& offset);
// The same, with the length of the patch's bytes: a member's data length, or
// -1 for a file of its own, whose bytes run to its end.
bool LocatePatchEntry(const Path& path, Path& file, uint32_t& offset, int64_t& length);
