#pragma once
// The directory trees of library containers, read once per container and
// process and kept in a list until shut-down, and in a cache file beside the
// container (its name with the extension "vqc") for the next run. The list
// has a lock: lookups come from the GUI thread and from loading threads.

#include "gp/src/Files/MonolithReader.h"
#include "gp/src/Paths/Path.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class File;

struct ContainerEntry {
    std::u16string name;
    uint32_t id = 0;    // offset of the entry's folder block or entry header
    uint32_t size = 0;  // sample bytes of a sample, else 0
    uint32_t flags = 0; // folder flags of a folder, else 0
    uint16_t kind = 0;  // the root's kind is 0
    std::vector<ContainerEntry> children;

    const ContainerEntry* FindById(uint32_t entryId) const;
    // Exact, case-sensitive names level by level; a duplicate folder name is
    // tried in turn until the rest of the path is found.
    const ContainerEntry* FindByPath(const Path& member, int first = 0) const;
    // Depth-first pre-order records; false on a short or refused write.
    bool WriteTree(File& file) const;
};

struct ContainerDirectory {
    Path path;
    uint32_t timeHigh = 0;
    uint32_t timeLow = 0;
    ContainerEntry root;
};

// Under the list's lock: the entry of the member path (empty: the start
// folder) in the container's directory, built on first use. The start
// folder is the root when `startOffset` is the root's id, else the folder
// with that id. False when there is no start folder or no such entry; the
// caller then reads the container itself.
bool FindCachedEntry(File& container, const Path& member, uint32_t startOffset, uint32_t& entryId);
// Fills the listing from the directory: true (and an empty listing) also
// when the folder is not found.
void ListCachedFolder(File& container, const Path& folder, uint32_t startOffset, MonolithListing& listing);

// Ensures the list holds a record for the container: from a current cache
// file, else scanned from the container (and the cache file rewritten).
void BuildContainerDirectory(File& container);
bool LoadDirectoryCacheFile(const Path& container);
bool IsDirectoryCacheFileCurrent(const ContainerDirectory& directory);
void WriteDirectoryCacheFile(const ContainerDirectory& directory);
// Reads one folder and every folder below it; false when the container
// holds more entries than its size allows (a tree that loops back).
bool ScanContainerFolder(File& container, const Path& member, uint32_t& offset, ContainerEntry& entry);
// The tree records of a cache file (behind its 16-byte header).
bool ReadContainerEntryTree(const unsigned char* bytes, std::size_t size, ContainerEntry& entry, bool reversed);
// Empties the list at shut-down.
void ClearContainerDirectories();
Path DirectoryCacheFilePath(const Path& container);
