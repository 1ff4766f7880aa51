#pragma once
// The browser's entries for places that are not file-system folders: library
// containers with the folders and files inside them, and the locations of
// other samplers' libraries that only the converter library can open. Each
// listing fills the browser's array and answers the number of entries
// filled; every failure shows as an empty folder.

#include "gp/src/Paths/Path.h"

#include <cstdint>

struct SamplerObject;

struct BrowserListEntry {
    char name[128];
    Path path;
    uint32_t size; // container files: the size shown
    uint32_t type; // container files: 0 sample, 1 instrument, 2 multi
};

// The browser's array holds this many entries; listings stop there and,
// given leftOut, count there the entries they would have listed beyond.
constexpr int BrowserListCapacity = 2048;

// A container file (VQS, VQX) as one folder entry, or the subfolders of a
// folder inside a container.
int ListContainerFolders(const Path& path, BrowserListEntry* entries, int* leftOut = nullptr);
// The samples, then the patches of a folder inside a container.
int ListContainerFiles(const Path& path, BrowserListEntry* entries, int* leftOut = nullptr);
// The containers among the items of a converter location (all drives and
// libraries the converter knows for the empty path).
int ListConverterFolders(const Path& path, BrowserListEntry* entries, int* leftOut = nullptr);
// Every item of a converter location or of a file the converter opens.
int ListConverterItems(const Path& path, BrowserListEntry* entries, int* leftOut = nullptr);

// The entries of a converter location (path kinds 1 and 3) or of a folder
// inside a container (kind 2); 0 for other kinds. The engine's
// ListLocationEntries.
int ListPlaceEntries(const Path& path, BrowserListEntry* entries, int* leftOut = nullptr);
// The sub-folders of a converter location (kind 3) or container folder
// (kind 2); 0 for other kinds. The engine's ListLocationFolders.
int ListPlaceFolders(const Path& path, int kind, BrowserListEntry* entries, int* leftOut = nullptr);
