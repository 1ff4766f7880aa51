/*
 * Wraps system calls on files, folders and filesystems; a function that answers an int gives 0 or
 * the errno. The longest path is the move: MoveNoReplace tries a rename that refuses to overwrite,
 * turns to other calls where the filesystem lacks it, and hands a move between filesystems to
 * CopyThenDelete, which copies through CopyContents. No state is kept between calls, and other
 * results leave through reference parameters.
 */
#include "platform/os/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace os {

namespace {

// Seconds from 1601 to 1970.
constexpr uint64_t EpochDifference = 11644473600ULL;

// Copies from the current offset to end of file. A short write goes on from where it stopped, and
// a write of 0 bytes counts as EIO so that the loop cannot spin.
int CopyContents(int source, int destination)
{
    static constexpr std::size_t ChunkSize = 1 << 16;
    auto buffer = std::make_unique<char[]>(ChunkSize);
    for (;;) {
        ssize_t got = ::read(source, buffer.get(), ChunkSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(destination, buffer.get() + done, got - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return put < 0 ? errno : EIO;
            done += put;
        }
    }
}

// The cross-filesystem move of one file: the copy is made under a temporary
// name beside the destination, completed and synced, then linked to the
// destination name, which fails when that name exists by then.
int CopyThenDelete(const char* from, const char* to)
{
    struct stat status;
    if (::lstat(from, &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return EXDEV;
    // This check only saves a useless copy; a name that appears later makes the link below fail.
    if (::access(to, F_OK) == 0 || errno != ENOENT)
        return EEXIST;
    int source = ::open(from, O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return errno;
    std::string temporary = std::string(to) + ".moving~";
    // O_EXCL refuses a temporary file that is already there, so it is neither overwritten nor,
    // further down, unlinked.
    int destination = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 07777);
    if (destination < 0) {
        int error = errno;
        ::close(source);
        return error;
    }
    int error = CopyContents(source, destination);
    ::close(source);
    if (!error) {
        // Set after the last write, because writing would change the modification time again.
        struct timespec times[2] = {status.st_atim, status.st_mtim};
        ::futimens(destination, times);
        // The copy has to reach the disk before the original is deleted, or a crash could lose
        // both.
        if (::fsync(destination) != 0)
            error = errno;
    }
    if (::close(destination) != 0 && !error)
        error = errno;
    if (!error && ::link(temporary.c_str(), to) != 0)
        error = errno;
    ::unlink(temporary.c_str());
    if (error)
        return error;
    if (::unlink(from) != 0) {
        // The original could not be removed, so the copy is withdrawn to avoid leaving the file
        // under both names.
        error = errno;
        ::unlink(to);
        return error;
    }
    return 0;
}

} // namespace

bool PathExists(const char* path) { return ::access(path, F_OK) == 0; }

int DeleteFile(const char* path)
{
    struct stat status;
    // lstat does not follow a symbolic link, so deleting a link leaves the mode of its target as
    // it was.
    if (::lstat(path, &status) == 0 && S_ISREG(status.st_mode) && !(status.st_mode & S_IWUSR))
        ::chmod(path, (status.st_mode & 07777) | S_IWUSR);
    return ::unlink(path) == 0 ? 0 : errno;
}

int MoveNoReplace(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    int error = errno;
    if (error == EXDEV)
        return CopyThenDelete(from, to);
    // EINVAL and ENOSYS can mean that the flag is not supported, so only they lead on to the
    // fallback; EEXIST, for one, is final.
    if (error != EINVAL && error != ENOSYS)
        return error;
    // A filesystem without the no-replace rename: a file is linked to its new
    // name (which fails when the name exists) and unlinked from the old one.
    struct stat status;
    if (::lstat(from, &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode)) {
        if (::access(to, F_OK) == 0)
            return EEXIST;
        return ::rename(from, to) == 0 ? 0 : errno;
    }
    if (::link(from, to) != 0)
        return errno == EXDEV ? CopyThenDelete(from, to) : errno;
    return ::unlink(from) == 0 ? 0 : errno;
}

int LinkTarget(const char* path, std::string& target)
{
    struct stat status;
    if (::lstat(path, &status) != 0)
        return errno;
    if (!S_ISLNK(status.st_mode))
        return EINVAL;
    char* resolved = ::realpath(path, nullptr);
    if (resolved == nullptr)
        return errno;
    target = resolved;
    std::free(resolved);
    return 0;
}

int ReplaceFile(const char* from, const char* to) { return ::rename(from, to) == 0 ? 0 : errno; }

int CurrentFolder(std::string& folder)
{
    // Given null and 0, getcwd allocates a buffer that fits, and the pointer frees it even if the
    // assignment below throws.
    std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
    if (current == nullptr)
        return errno;
    folder = current.get();
    return 0;
}

int SyncFile(const char* path)
{
    // fsync needs no write access, so a read-only file can be synced too.
    int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    int error = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return error;
}

// For 1 s and 250 ns the result is (1 + 11644473600) * 10000000 + 2 = 116444736010000002; the last
// 50 ns are dropped. Negative seconds back to 1601 also work, since the unsigned sum wraps round
// to the right value.
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds)
{
    return (static_cast<uint64_t>(seconds) + EpochDifference) * 10'000'000ULL +
           static_cast<uint64_t>(nanoseconds / 100);
}

int LastWriteTime(const char* path, uint64_t& time)
{
    time = 0;
    struct stat status;
    if (::stat(path, &status) != 0)
        return errno;
    time = FileTimeFromUnix(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
    return 0;
}

int CreateFolder(const char* path) { return ::mkdir(path, 0777) == 0 ? 0 : errno; }

// For a/b/c the folders a and a/b are made in the loop and a/b/c after it. The first error ends
// the work, and folders made by then stay.
int CreateFolders(const std::string& path, mode_t mode)
{
    auto create = [mode](const std::string& folder) {
        if (::mkdir(folder.c_str(), mode) == 0)
            return 0;
        int error = errno;
        struct stat status;
        // An existing folder counts as success, also when another process made it just before.
        if (error == EEXIST && ::stat(folder.c_str(), &status) == 0)
            return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
        return error;
    };
    // Parents first; the root "/" and a leading "./" need no creation.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (int error = create(path.substr(0, slash)))
            return error;
    return create(path);
}

int WriteAll(int descriptor, const void* bytes, std::size_t size)
{
    const char* data = static_cast<const char*>(bytes);
    size_t written = 0;
    while (written < size) {
        ssize_t count = ::write(descriptor, data + written, size - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write may take fewer bytes than offered; the next turn offers the rest.
        written += size_t(count);
    }
    return 0;
}

bool IsFolder(const char* path)
{
    struct stat status;
    return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsExecutableFile(const char* path)
{
    struct stat status;
    // Folders carry execute bits as well, so the type is tested along with the permission.
    return ::stat(path, &status) == 0 && S_ISREG(status.st_mode) && ::access(path, X_OK) == 0;
}

int RemoveFolder(const char* path) { return ::rmdir(path) == 0 ? 0 : errno; }

int DiskSpace(const char* path, uint64_t& total, uint64_t& free)
{
    total = free = 0;
    struct statvfs status;
    if (::statvfs(path, &status) != 0)
        return errno;
    // statvfs counts blocks in units of f_frsize, not f_bsize.
    total = static_cast<uint64_t>(status.f_blocks) * status.f_frsize;
    free = static_cast<uint64_t>(status.f_bfree) * status.f_frsize;
    return 0;
}

int AvailableSpace(const char* path, uint64_t& available)
{
    available = 0;
    struct statvfs status;
    if (::statvfs(path, &status) != 0)
        return errno;
    // f_bavail leaves out blocks reserved for privileged processes, so this can be less than the
    // free space DiskSpace reports.
    available = static_cast<uint64_t>(status.f_bavail) * status.f_frsize;
    return 0;
}

} // namespace os
