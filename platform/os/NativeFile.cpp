#include "platform/os/NativeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// The read-ahead window the system gives a file without hints (its default
// of 128 KiB).
constexpr int64_t DefaultReadAheadBytes = 128 * 1024;

int OpenDescriptor(const char* path, int flags)
{
    int descriptor;
    do
        descriptor = ::open(path, flags, 0666);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

} // namespace

int NativeFile::Open(const char* path, bool write, bool create, FileAccess access)
{
    Close();
    // O_NONBLOCK only keeps the open itself from waiting on a pipe; it has no
    // effect on regular files and is cleared below.
    int flags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    if (create)
        flags |= O_CREAT | O_TRUNC;
    int descriptor = -1;
    if (access == FileAccess::RandomUncached) {
        descriptor = OpenDescriptor(path, flags | O_DIRECT);
        if (descriptor < 0 && errno != EINVAL)
            return errno;
        if (descriptor >= 0)
            flags |= O_DIRECT;
    }
    if (descriptor < 0)
        descriptor = OpenDescriptor(path, flags);
    if (descriptor < 0)
        return errno;
    return Adopt(descriptor, flags, false, access);
}

int NativeFile::OpenMedium(const char* path)
{
    Close();
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    int descriptor = OpenDescriptor(path, flags);
    if (descriptor < 0)
        return errno;
    return Adopt(descriptor, flags, true, FileAccess::Random);
}

int NativeFile::Adopt(int descriptor, int flags, bool blockDeviceToo, FileAccess access)
{
    struct stat status;
    int error = 0;
    if (::fstat(descriptor, &status) != 0)
        error = errno;
    else if (!S_ISREG(status.st_mode) && !(blockDeviceToo && S_ISBLK(status.st_mode)))
        error = S_ISDIR(status.st_mode) ? EISDIR : ENXIO;
    if (error) {
        ::close(descriptor);
        return error;
    }
    // The status flags are the ones the descriptor was opened with (the
    // system keeps no others for a new descriptor), so they need not be read
    // back. The file's cache hint: a whole-file read from disk gets a larger
    // read-ahead, a random one none. A file opened for reading only that the
    // system's own read-ahead window already covers (or, read at random,
    // that fits in one transfer) is read the same without it, so it gets
    // none; a file that may grow, a larger one and a device (whose size is
    // not known here) get theirs.
    ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    const int64_t size = S_ISREG(status.st_mode) ? int64_t(status.st_size) : -1;
    const bool sequential = access == FileAccess::Sequential;
    const int64_t coveredBytes = sequential ? DefaultReadAheadBytes : int64_t(status.st_blksize);
    if ((flags & O_ACCMODE) != O_RDONLY || size < 0 || size > coveredBytes)
        ::posix_fadvise(descriptor, 0, 0, sequential ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
    descriptor_ = descriptor;
    position_ = 0;
    // The filesystem's transfer size does not change while the file is open.
    blockSize_ = status.st_blksize > 0 ? int32_t(status.st_blksize) : DefaultBlockSize;
    openedSize_ = size;
    return 0;
}

void NativeFile::Close()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    position_ = 0;
}

int64_t NativeFile::Read(void* buffer, std::size_t n)
{
    if (descriptor_ < 0)
        return -1;
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(descriptor_, bytes + done, n - done, position_ + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (done == 0)
                return -1;
            break;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    position_ += static_cast<int64_t>(done);
    return static_cast<int64_t>(done);
}

int64_t NativeFile::Write(const void* buffer, std::size_t n)
{
    if (descriptor_ < 0)
        return -1;
    auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        ssize_t put = ::pwrite(descriptor_, bytes + done, n - done, position_ + done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (done == 0)
                return -1;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    position_ += static_cast<int64_t>(done);
    return static_cast<int64_t>(done);
}

bool NativeFile::SetPosition(int64_t position)
{
    if (descriptor_ < 0 || position < 0)
        return false;
    position_ = position;
    return true;
}

int64_t NativeFile::Size() const
{
    struct stat status;
    if (descriptor_ < 0 || ::fstat(descriptor_, &status) != 0)
        return -1;
    // A block device's size is where its end lies.
    if (S_ISBLK(status.st_mode))
        return ::lseek(descriptor_, 0, SEEK_END);
    return status.st_size;
}

int32_t NativeFile::BlockSize() const { return descriptor_ >= 0 ? blockSize_ : DefaultBlockSize; }

} // namespace os
