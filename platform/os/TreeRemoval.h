#pragma once
// Removing folder trees without ever following a symbolic link: each folder
// is opened by descriptor relative to its parent with O_NOFOLLOW and its
// entries are removed with unlinkat, so a link (to a folder or a file) is
// removed as a link and what it points to stays untouched, also when the
// tree changes while it is removed. A path whose last component is a link,
// or no folder, removes nothing. Results are 0 or an errno; what cannot be
// removed (a busy entry, a folder a kept file holds) stays.

#include <functional>
#include <string>

struct stat;

namespace os {

// Reads the names of the open folder (the descriptor is consumed) at once,
// since the folder changes while they are handled, then gives each with its
// status, links not followed, to `visit`. Answers the first errno met in
// listing, in reading a status or answered by `visit`; later entries are
// still visited.
int VisitFolderEntries(int folder, const std::function<int(int folder, const std::string& name,
                                                           const struct stat& status)>& visit);

// Makes a new folder that did not exist before, named `stem` followed by a
// dot and six characters chosen to make it unique (mkdtemp, mode 0700).
// Answers 0 and its path, or the errno.
int MakeFreshFolder(const std::string& stem, std::string& made);

struct TreeRemoval {
    // The folder named stays, emptied of what is removed.
    bool keepFolder = false;
    // Subfolders are emptied and removed too; without, only the folder's
    // own files and links go.
    bool recurse = true;
    // Folders stay (only files and links are removed).
    bool keepFolders = false;
    // A file or link for which this answers true stays (given its path
    // below the folder named); none: every one goes.
    std::function<bool(const std::string& path)> keepFile;
};

int RemoveTree(const char* path, const TreeRemoval& rules);
// The whole tree, the folder named included.
inline int RemoveTree(const char* path) { return RemoveTree(path, TreeRemoval{}); }

} // namespace os
