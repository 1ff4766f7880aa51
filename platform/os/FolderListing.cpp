/*
 * Reads one folder into a vector in a single pass and sorts it by name. Each name is examined
 * relative to the open folder's descriptor, filtered by type, and only then turned into an entry.
 * The vector is emptied first, so after a failed open it holds nothing.
 */
#include "platform/os/FolderListing.h"

#include "platform/os/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace os {

int ListFolder(const char* path, std::vector<FolderEntry>& entries)
{
    entries.clear();
    // Closed on every way out: an entry that cannot be allocated throws
    // from the loop, and the listing would keep its descriptor for good.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(path), ::closedir);
    DIR* folder = listing.get();
    if (!folder)
        return errno;
    int descriptor = ::dirfd(folder);
    while (const dirent* found = ::readdir(folder)) {
        if (found->d_name[0] == '.')
            continue;
        struct stat status;
        // An entry that vanished since readdir, or cannot be examined, is skipped instead of
        // failing the listing.
        if (::fstatat(descriptor, found->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(status.st_mode)) {
            // This second call follows the link and overwrites status, so size and time below are
            // the target's.
            if (::fstatat(descriptor, found->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode))
                continue;
        }
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
            continue;
        FolderEntry entry;
        entry.name = found->d_name;
        entry.isFolder = S_ISDIR(status.st_mode);
        entry.size = entry.isFolder ? 0 : static_cast<uint64_t>(status.st_size);
        entry.lastWriteTime = FileTimeFromUnix(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return 0;
}

} // namespace os
