#include "platform/os/HeldFolder.h"

#include "platform/os/TreeRemoval.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Takes the folder's lock without waiting; true when taken.
bool TryHold(int descriptor)
{
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Visits the entries of the parent; a parent that is itself a link is left
// alone (ELOOP).
int VisitParent(const std::string& parent,
                const std::function<int(int folder, const std::string& name, const struct stat& status)>& visit)
{
    int folder = ::open(parent.c_str(), FolderFlags);
    if (folder < 0) {
        int error = errno;
        struct stat status;
        return ::lstat(parent.c_str(), &status) == 0 && S_ISLNK(status.st_mode) ? ELOOP : error;
    }
    return VisitFolderEntries(folder, visit);
}

// Removes the subfolder of the listed parent unless a holder holds it; it is
// held while it is removed, so no holder can take it meanwhile.
int RemoveIfUnheld(int listed, const std::string& parent, const std::string& name)
{
    int sub = ::openat(listed, name.c_str(), FolderFlags);
    if (sub < 0)
        return errno != ENOENT ? errno : 0;
    int error = 0;
    if (TryHold(sub)) {
        error = RemoveTree((parent + "/" + name).c_str());
        if (error == ENOENT)
            error = 0;
    }
    ::close(sub);
    return error;
}

} // namespace

int HeldFolder::Make(const std::string& parent, const std::string& stem)
{
    Release(false);
    // A clean-up in another process may take a new folder before it is held
    // and remove it: that folder is given up and another one made.
    constexpr int Attempts = 16;
    int error = EAGAIN;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        std::string made;
        error = MakeFreshFolder(parent + "/" + stem, made);
        if (error != 0)
            return error;
        int descriptor = ::open(made.c_str(), FolderFlags);
        if (descriptor < 0) {
            error = errno;
            ::rmdir(made.c_str());
            continue;
        }
        struct stat held, named;
        const bool holding = TryHold(descriptor);
        const int holdError = holding ? 0 : errno;
        if (holding && ::fstat(descriptor, &held) == 0 && held.st_nlink > 0 &&
            ::lstat(made.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            descriptor_ = descriptor;
            path_ = made;
            return 0;
        }
        // The folder made is not left behind; a file system that cannot
        // lock at all will not lock the next one either.
        ::close(descriptor);
        ::rmdir(made.c_str());
        if (!holding && holdError != EWOULDBLOCK)
            return holdError;
        error = EAGAIN;
    }
    return error;
}

void HeldFolder::Release(bool remove)
{
    if (descriptor_ < 0)
        return;
    // Removed while still held: no other process can enter it meanwhile.
    if (remove)
        RemoveTree(path_.c_str());
    ::close(descriptor_);
    descriptor_ = -1;
    path_.clear();
}

int RemoveUnheldFolders(const std::string& parent)
{
    return VisitParent(parent, [&parent](int listed, const std::string& name, const struct stat& status) {
        if (!S_ISDIR(status.st_mode))
            return ::unlinkat(listed, name.c_str(), 0) != 0 && errno != ENOENT ? errno : 0;
        return RemoveIfUnheld(listed, parent, name);
    });
}

int RemoveUnheldFolders(const std::string& parent, const std::function<bool(const std::string& name)>& named)
{
    return VisitParent(parent, [&](int listed, const std::string& name, const struct stat& status) {
        return S_ISDIR(status.st_mode) && named(name) ? RemoveIfUnheld(listed, parent, name) : 0;
    });
}

} // namespace os
