#include "platform/os/TreeRemoval.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

// Empties the open folder (the descriptor is consumed) by the rules; answers
// the first error met.
int EmptyFolder(int folder, const std::string& path, const TreeRemoval& rules)
{
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        int error = errno;
        ::close(folder);
        return error;
    }
    // The names are taken first: the folder changes while they are removed.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    int result = 0;
    auto note = [&result](int error) {
        if (result == 0)
            result = error;
    };
    for (const std::string& name : names) {
        struct stat status;
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            note(errno);
            continue;
        }
        std::string below = path + "/" + name;
        if (!S_ISDIR(status.st_mode)) {
            if (rules.keepFile && rules.keepFile(below))
                continue;
            if (::unlinkat(folder, name.c_str(), 0) != 0)
                note(errno);
            continue;
        }
        if (!rules.recurse)
            continue;
        // Opened without following: a folder swapped for a link since the
        // listing is not entered.
        int sub = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            note(errno);
            continue;
        }
        int error = EmptyFolder(sub, below, rules);
        if (error != 0)
            note(error);
        else if (!rules.keepFolders && ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0)
            note(errno);
    }
    ::closedir(listing);
    return result;
}

} // namespace

int MakeFreshFolder(const std::string& stem, std::string& made)
{
    std::string pattern = stem + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return errno;
    made = pattern;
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
