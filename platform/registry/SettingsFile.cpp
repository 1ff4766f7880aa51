/*
 * Reads, stamps and replaces the settings file of one folder, and locks the folder against other
 * writers. A writer creates the folder, acquires SettingsLock, calls Read, changes the tree, calls
 * Replace while still holding the lock, and may then call SyncFolder. The folder has to come first
 * because the lock file lives in it. Failures travel as errno values, and the stamps from Read and
 * Replace can be compared with a later Stamp to see whether another version is in place.
 */
#include "platform/registry/SettingsFile.h"

#include "platform/os/FileSystem.h"
#include "platform/registry/SettingsText.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace registry {

namespace {

FileStamp StampOf(const struct stat& status)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    // The seconds are widened to 64 bits before the multiplication; 1 s and 5 ns give 1000000005.
    stamp.modifiedNanoseconds = int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    return stamp;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    int Get() const { return descriptor_; }
    // Closes now and answers 0 or the errno of a failed close.
    int Close()
    {
        int result = ::close(descriptor_) == 0 ? 0 : errno;
        // The number is given up even when close failed, so the destructor cannot close a
        // descriptor that has since been opened under the same number.
        descriptor_ = -1;
        return result;
    }

private:
    int descriptor_;
};

// Reads up to limit bytes; cut tells whether the file held more.
int ReadUpTo(int descriptor, size_t limit, std::string& text, bool& cut)
{
    char buffer[16384];
    cut = false;
    for (;;) {
        size_t room = limit - text.size();
        // With no room left, one more byte is asked for to tell a full file from a longer one. At
        // a limit of 10, a file of 10 bytes then reads 0 and is whole, while one of 11 reads 1 and
        // sets cut.
        ssize_t count = ::read(descriptor, buffer, room == 0 ? 1 : std::min(room, sizeof buffer));
        if (count == 0)
            return 0;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (room == 0) {
            cut = true;
            return 0;
        }
        text.append(buffer, size_t(count));
    }
}

} // namespace

SettingsFile::SettingsFile(std::string folder, Root root)
    : folder_(std::move(folder)), folderMode_(root == Root::User ? 0700 : 0755),
      fileMode_(root == Root::User ? 0600 : 0644)
{
}

std::string SettingsFile::Path() const { return folder_ + "/" + SettingsFileName; }

int SettingsFile::CreateFolder() const { return os::CreateFolders(folder_, folderMode_); }

int SettingsFile::Stamp(FileStamp& stamp) const
{
    struct stat status;
    if (::stat(Path().c_str(), &status) != 0) {
        stamp = FileStamp{};
        // A missing file is a normal state, told by exists being false, not an error.
        return errno == ENOENT ? 0 : errno;
    }
    stamp = StampOf(status);
    return 0;
}

int SettingsFile::Read(KeyNode& tree, FileStamp& stamp, bool& cut) const
{
    // The results are reset first, so an early return leaves an empty tree and a stamp without a
    // file.
    tree = KeyNode();
    stamp = FileStamp{};
    cut = false;
    // Opening a pipe without a writer must not wait for one.
    Descriptor file(::open(Path().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0)
        return errno == ENOENT ? 0 : errno;
    // The status comes from the open descriptor, not the path, so the stamp belongs to the version
    // being read even if a save renames a new one into place meanwhile.
    struct stat status;
    if (::fstat(file.Get(), &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return EINVAL;
    std::string text;
    if (int error = ReadUpTo(file.Get(), MaxSettingsFileBytes, text, cut))
        return error;
    // A line the cut went through is not read.
    if (cut)
        text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    tree = ParseSettings(text);
    stamp = StampOf(status);
    return 0;
}

int SettingsFile::Replace(const KeyNode& tree, FileStamp& stamp) const
{
    // The temporary file lies in the same folder because rename cannot cross file systems.
    // mkostemp replaces the X characters in this string, which is then the name to rename or
    // unlink.
    std::string temporary = folder_ + "/." + SettingsFileName + ".XXXXXX";
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.Get() < 0)
        return errno;
    struct stat status;
    int error = 0;
    // mkostemp creates the file with mode 0600; fchmod sets the wanted mode without the umask
    // taking part.
    if (::fchmod(file.Get(), fileMode_) != 0)
        error = errno;
    if (!error) {
        const std::string text = FormatSettings(tree);
        error = os::WriteAll(file.Get(), text.data(), text.size());
    }
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file. The status is taken after the writing, so it holds the final size and time,
    // which the rename does not change.
    if (!error && (::fsync(file.Get()) != 0 || ::fstat(file.Get(), &status) != 0))
        error = errno;
    // The file is closed on failure too, but an earlier error is the one reported.
    if (int closeError = file.Close(); !error)
        error = closeError;
    if (!error && ::rename(temporary.c_str(), Path().c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    stamp = StampOf(status);
    return 0;
}

int SettingsFile::SyncFolder() const
{
    // A rename is a change to the folder, so flushing the file alone does not make it durable.
    Descriptor folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0 || ::fsync(folder.Get()) != 0)
        return errno;
    return 0;
}

SettingsLock::~SettingsLock()
{
    // Closing the descriptor also releases the lock.
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

int SettingsLock::Acquire(const SettingsFile& file)
{
    // The lock sits on a file of its own because Replace swaps the settings file for a new inode,
    // and a lock on the old one would not hold back writers that open the new one.
    std::string path = file.folder_ + "/" + LockFileName;
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, file.fileMode_);
    if (descriptor_ < 0)
        return errno;
    // Waits as long as another holder keeps the lock; a signal only restarts the wait.
    while (::flock(descriptor_, LOCK_EX) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

} // namespace registry
