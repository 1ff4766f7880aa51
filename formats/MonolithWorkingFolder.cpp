#include "formats/MonolithWorkingFolder.h"

#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "platform/os/TreeRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// The unique ending CreateFreshFolder adds: a dot and six characters.
constexpr std::size_t EndingLength = 7;

// Opens the folder (never through a link) and takes its lock; -1 when it
// cannot be opened or, unless waiting, another open holds the lock.
int HoldFolder(const std::string& folder, bool wait)
{
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor >= 0 && ::flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0 && !wait) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Removes the folders "<stem>.XXXXXX" no running save holds.
void RemoveLeftovers(const std::string& stem)
{
    const std::size_t slash = stem.rfind('/');
    if (slash == std::string::npos)
        return;
    const std::string parent = slash == 0 ? "/" : stem.substr(0, slash), base = stem.substr(slash + 1) + ".";
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(parent.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name.size() == base.size() + EndingLength - 1 && name.compare(0, base.size(), base) == 0)
                names.push_back(name);
        }
        ::closedir(listing);
    }
    for (const std::string& name : names) {
        const std::string folder = stem.substr(0, slash + 1) + name;
        struct stat status;
        if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            continue;
        const int held = HoldFolder(folder, false);
        if (held < 0)
            continue;
        os::RemoveTree(folder.c_str());
        ::close(held);
    }
}

} // namespace

MonolithWorkingFolder::~MonolithWorkingFolder()
{
    if (held_ >= 0)
        ::close(held_);
}

int MonolithWorkingFolder::Make(const Path& stem, Path& made)
{
    std::string text = stem.ToNativeText();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (stem.IsAbsolute() && stem.GetKind() == PathKind::FileSystem)
        RemoveLeftovers(text);
    const int result = CreateFreshFolder(stem, made);
    if (result == ResultOk) {
        std::string folder = made.ToNativeText();
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        held_ = HoldFolder(folder, true);
    }
    return result;
}
