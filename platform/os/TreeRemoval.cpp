#include "platform/os/TreeRemoval.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <utility>
#include <vector>

namespace os {

namespace {

// Empties the open folder (the descriptor is consumed) by the rules; answers
// the first error met.
int EmptyFolder(int folder, const std::string& path, const TreeRemoval& rules)
{
    return VisitFolderEntries(folder, [&](int parent, const std::string& name, const struct stat& status) {
        std::string below = path + "/" + name;
        if (!S_ISDIR(status.st_mode)) {
            if (rules.keepFile && rules.keepFile(below))
                return 0;
            return ::unlinkat(parent, name.c_str(), 0) == 0 ? 0 : errno;
        }
        if (!rules.recurse)
            return 0;
        // Opened without following: a folder swapped for a link since the
        // listing is not entered.
        int sub = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            return errno;
        int error = EmptyFolder(sub, below, rules);
        if (error != 0)
            return error;
        if (!rules.keepFolders && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0)
            return errno;
        return 0;
    });
}

} // namespace

int VisitFolderEntries(int folder, const std::function<int(int folder, const std::string& name,
                                                           const struct stat& status)>& visit)
{
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        int error = errno;
        ::close(folder);
        return error;
    }
    // Closed (with the descriptor) on every way out: a name or a visit that
    // throws (memory) must not keep the folder open.
    const std::unique_ptr<DIR, int (*)(DIR*)> closing(listing, ::closedir);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    int result = 0;
    for (const std::string& name : names) {
        struct stat status;
        int error = ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
                        ? visit(folder, name, status)
                        : errno;
        if (result == 0)
            result = error;
    }
    return result;
}

int MakeFreshFolder(const std::string& stem, std::string& made)
{
    std::string pattern = stem + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return errno;
    // Moved, not copied: nothing may throw once the folder exists.
    made = std::move(pattern);
    return 0;
}

int RemoveTree(const char* path, const TreeRemoval& rules)
{
    // A trailing slash would make the last component resolve through a link.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    int error = EmptyFolder(descriptor, folder, rules);
    if (error != 0 || rules.keepFolder)
        return error;
    // rmdir never follows a link either: a folder swapped for one stays.
    return ::rmdir(folder.c_str()) == 0 ? 0 : errno;
}

} // namespace os
