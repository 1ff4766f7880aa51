#pragma once
// Walks the entries of a folder on disk or of a folder inside a monolith
// container. Disk folders list their files and real folders sorted by name;
// hidden entries (names starting with '.'), devices, pipes, sockets and
// symbolic links to folders are never returned, so a recursive walk cannot
// loop. Container files are returned as paths into the container (folders).

#include "gp/src/Files/File.h"
#include "gp/src/Files/MonolithReader.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Text/String.h"
#include "platform/os/FolderListing.h"

#include <cstddef>
#include <vector>

class DirectoryScanner {
public:
    DirectoryScanner() = default;
    DirectoryScanner(const DirectoryScanner&) = delete;
    DirectoryScanner& operator=(const DirectoryScanner&) = delete;
    ~DirectoryScanner() { EndSearch(); }

    // ResultOk; ResultAlreadyAllocated when a scan of that kind is open;
    // ResultScanFailed for a file path, a relative path, a missing folder,
    // or a container or container folder that cannot be found. With
    // foldersOnly only folders are returned, and with containersAsFolders
    // also container files. The listing flag goes to the container reader.
    int Open(const Path& folder, bool foldersOnly, bool unused, bool containersAsFolders, bool listingFlag);
    // ResultOk with the next entry current; ResultNoMoreEntries;
    // ResultScanFailed when no scan is open.
    int Next();
    void EndSearch();

    const Path& GetCurrentPath() const { return current_; }
    String GetCurrentName() const;
    bool IsFolder() const { return !current_.IsFile(); }
    // The last-write date in the short date form of the process's locale;
    // "???" for a container entry.
    String GetDateText() const;
    // 100-ns intervals since 1601 in two halves; 0 for a container entry.
    void GetLastWriteTime(uint32_t& high, uint32_t& low) const;
    uint32_t GetSizeLow() const { return static_cast<uint32_t>(size_); }
    double GetSizeAsDouble() const { return static_cast<double>(size_); }
    uint32_t GetFileTypeCode() const { return NoFileType; }

private:
    int OpenContainerFolder(const Path& folder);
    int NextContainerEntry();

    Path folder_;
    Path current_;
    std::vector<os::FolderEntry> entries_;
    std::size_t next_ = 0;
    bool diskScanOpen_ = false;
    bool containerScanOpen_ = false;
    bool listingFlag_ = false;
    bool foldersOnly_ = false;
    bool containersAsFolders_ = false;
    File container_;
    MonolithListing listing_;
    uint64_t size_ = 0;
    uint64_t lastWriteTime_ = 0;
};
