#pragma once
// Finds members of monolith and library containers by their member path and
// lists container folders. The caller opens the container and passes the
// offset of the folder block where the path begins (0, or 170 behind a patch
// header); on success the offset names the member's entry or its data.
//
// The reader trusts nothing in the container: every count, length and offset
// is checked against the bytes that remain, a folder met again on the way
// down ends the walk, and a record whose name cannot be a path component is
// never listed or matched. Library containers (any extension but VQI, VQM and
// VQB) are looked up through the process-wide directory cache unless the
// reader reads directly.

#include "gp/src/Files/MonolithReader.h"

#include <cstdint>
#include <string>

// One entry header as read, in native byte order.
struct MonolithEntryHeader {
    uint32_t magic = 0;
    uint16_t version = 0;
    uint32_t tagWord = 0;
    uint8_t typeByte = 0;     // sample format or patch type
    uint32_t dataSize = 0;    // sample bytes, patch bytes or file bytes
    uint32_t secondSize = 0;  // overview bytes of a sample; display size of a patch
};

class MonolithContainerReader final : public MonolithReader {
public:
    explicit MonolithContainerReader(bool directRead = false) : directRead_(directRead) {}

    bool HasEntry(File& container, const Path& member, uint32_t& offset) override;
    bool OpenPatchEntry(File& container, const Path& member, uint32_t& offset, uint32_t& length) override;
    bool OpenSampleEntry(File& container, const Path& member, uint32_t& offset) override;
    bool OpenFileEntry(File& container, const Path& member, uint32_t& offset) override;
    bool ListFolder(File& container, const Path& folder, uint32_t directoryOffset, MonolithListing& listing) override;
    bool NextFolderEntry(MonolithListing& listing, MonolithListingEntry& entry, bool foldersOnly,
                         bool honourHidden) override;
    bool FindFirstEntryOfKind(File& container, int kind, std::u16string& name, uint32_t& offset) override;
    bool ListFolderDirect(File& container, const Path& folder, MonolithListing& listing, uint32_t& offset,
                          bool honourHidden, uint32_t* flags) override;

    // Walks the member path from the folder block at `offset`; an empty path
    // names that block itself.
    bool LocateEntry(File& container, const Path& member, uint32_t& offset);
    // Opens a member whose entry header has this magic, fills `header` and
    // moves `offset` behind the header.
    bool OpenEntry(File& container, const Path& member, uint32_t& offset, uint32_t magic, MonolithEntryHeader& header);
    // ListFolder with the offset moved to the listed folder's block (direct
    // listings) or left at the start offset (cached listings).
    bool ListFolderAt(File& container, const Path& folder, uint32_t& offset, MonolithListing& listing);

private:
    bool UsesCache(File& container) const;

    bool directRead_;
};

// The reader the module installs at start-up.
void InstallMonolithReader();
