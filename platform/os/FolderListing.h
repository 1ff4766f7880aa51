#pragma once
// The entries of one folder, read at once and sorted by name, so that a scan
// sees them in the same order every time.

#include <cstdint>
#include <string>
#include <vector>

namespace os {

struct FolderEntry {
    std::string name; // UTF-8, as the filesystem holds it
    bool isFolder = false;
    uint64_t size = 0;
    uint64_t lastWriteTime = 0; // 100-ns intervals since 1601
};

// Lists the visible entries of a folder: regular files (also through a
// symbolic link) and real folders. Left out are names starting with '.'
// (hidden), symbolic links to folders (never followed, so a link loop cannot
// trap a recursive scan), dangling links, and devices, pipes and sockets.
// Answers 0 or the errno of opening the folder.
int ListFolder(const char* path, std::vector<FolderEntry>& entries);

} // namespace os
