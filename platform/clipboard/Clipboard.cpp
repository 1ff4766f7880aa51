/*
 * Keeps a clipboard as a folder of files, one per format, that processes share under a file lock.
 * RegisterFormat maps names to numbers inside this process, and SetData and GetData map a number
 * back to its name to find the file. A Session must be opened first: for change it holds the lock
 * exclusively, which Empty and SetData require, otherwise it shares the lock with other readers.
 * Functions that can fail return 0 or an errno value.
 */
#include "platform/clipboard/Clipboard.h"

#include "platform/os/FileSystem.h"
#include "platform/registry/SettingsRoot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace clipboard {

namespace {

// Registered numbers start where the private formats of a desktop
// clipboard start, so that they never meet the predefined ones.
constexpr uint32_t FirstFormat = 0xC000;
constexpr size_t NameLimit = 64;
constexpr const char* LockFileName = ".lock";
constexpr const char* BlockPrefix = "format-";

std::mutex registryMutex;
// Built on first use, so a format can be registered during static initialisation. Callers hold
// registryMutex while they use the list.
std::vector<std::string>& Names()
{
    static std::vector<std::string> names;
    return names;
}

// Names become part of a file name, so a slash is refused and each block stays directly in the
// folder.
bool IsFileName(const std::string& name)
{
    if (name.empty() || name.size() > NameLimit || name[0] == '.')
        return false;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

int ReadAll(int descriptor, std::vector<uint8_t>& bytes, size_t limit)
{
    uint8_t buffer[65536];
    for (;;) {
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count == 0)
            return 0;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Checked on every read, since the file may hold more than the size GetData saw. Bytes
        // gathered before an error stay in the vector for the caller to drop.
        if (bytes.size() + size_t(count) > limit)
            return EFBIG;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
}

} // namespace

// Numbers follow the order of registration, 0xC000 for the first name and 0xC001 for the second,
// and a repeated name gets its old number. They may differ between processes, which is why files
// carry the name. A refused name gives 0.
uint32_t RegisterFormat(const std::string& name)
{
    if (!IsFileName(name))
        return 0;
    std::lock_guard<std::mutex> guard(registryMutex);
    std::vector<std::string>& names = Names();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return FirstFormat + uint32_t(i);
    names.push_back(name);
    return FirstFormat + uint32_t(names.size() - 1);
}

std::string FormatName(uint32_t format)
{
    std::lock_guard<std::mutex> guard(registryMutex);
    const std::vector<std::string>& names = Names();
    if (format < FirstFormat || format - FirstFormat >= names.size())
        return {};
    // Returned as a copy made under the lock, because a later registration may move the strings.
    return names[format - FirstFormat];
}

std::string Folder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative path is ignored in favour of the settings folder. With neither, the result is
    // empty and Open answers ENOENT.
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/Orvale/clipboard";
    std::string settings = registry::RootFolder(registry::Root::User);
    return settings.empty() ? std::string() : settings + "/clipboard";
}

Session::~Session() { Close(); }

int Session::Open(bool change)
{
    Close();
    std::string folder = Folder();
    if (folder.empty())
        return ENOENT;
    if (int error = os::CreateFolders(folder, 0700))
        return error;
    // Close-on-exec matters here: a flock lasts while any copy of the descriptor is open, so a
    // program started meanwhile would prolong it.
    int descriptor = ::open((folder + "/" + LockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return errno;
    // Waits without a time limit until the other holders let go; a signal only restarts the wait.
    while (::flock(descriptor, change ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
            int error = errno;
            ::close(descriptor);
            return error;
        }
    }
    // The members change only once the lock is held, so a failed Open leaves the session closed.
    folder_ = std::move(folder);
    lock_ = descriptor;
    change_ = change;
    return 0;
}

void Session::Close()
{
    // Closing the descriptor releases the lock. The lock file itself remains, as it does in Empty,
    // so that all sessions lock the same file.
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
    folder_.clear();
}

int Session::Empty()
{
    if (lock_ < 0 || !change_)
        return EBADF;
    DIR* folder = ::opendir(folder_.c_str());
    if (folder == nullptr)
        return errno;
    int error = 0;
    const std::string prefix = BlockPrefix;
    while (const dirent* entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        // Blocks, and the temporary files of writers that died midway.
        bool block = name.compare(0, prefix.size(), prefix) == 0 || name.compare(0, 5, ".tmp-") == 0;
        // A file already gone is no error. Other failures do not stop the loop, and the first one
        // is reported.
        if (block && ::unlink((folder_ + "/" + name).c_str()) != 0 && errno != ENOENT && error == 0)
            error = errno;
    }
    ::closedir(folder);
    return error;
}

int Session::SetData(uint32_t format, std::span<const uint8_t> block)
{
    if (lock_ < 0 || !change_)
        return EBADF;
    std::string name = FormatName(format);
    if (name.empty())
        return EINVAL;
    // The block is written under a temporary name in the same folder and then renamed, so a writer
    // that dies midway leaves the previous block whole. mkostemp puts the real name into this
    // string.
    std::string temporary = folder_ + "/.tmp-XXXXXX";
    int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    int error = os::WriteAll(descriptor, block.data(), block.size());
    // A delayed write error may surface only at close, so it too prevents the rename.
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), (folder_ + "/" + BlockPrefix + name).c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary.c_str());
    return error;
}

int Session::GetData(uint32_t format, std::vector<uint8_t>& block, size_t limit) const
{
    block.clear();
    if (lock_ < 0)
        return EBADF;
    std::string name = FormatName(format);
    if (name.empty())
        return EINVAL;
    // Without O_NONBLOCK, opening a FIFO of that name would wait for a writer; the check for a
    // regular file then turns it away.
    int descriptor = ::open((folder_ + "/" + BlockPrefix + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    struct stat status;
    int error = 0;
    if (::fstat(descriptor, &status) != 0)
        error = errno;
    else if (!S_ISREG(status.st_mode))
        error = EINVAL;
    else if (size_t(status.st_size) > limit)
        error = EFBIG;
    else
        error = ReadAll(descriptor, block, limit);
    ::close(descriptor);
    if (error != 0)
        block.clear();
    return error;
}

} // namespace clipboard
