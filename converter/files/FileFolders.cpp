/*
 * Finds the host and temporary folders and tests, deletes and creates file-system entries. A
 * converter path goes through ToOsPath just before a system call, and an empty mapping ends the
 * work there; folders and names found go back through FromOsPath. Existence is judged by
 * GetAttributes alone, whose 0 means nothing was found.
 */
#include "converter/files/FileUtil.h"

#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"

#include "platform/os/FileSystem.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOfExecutable()
{
    char buffer[PATH_MAX + 1];
    ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0)
        return "/";
    std::string path(buffer, static_cast<std::size_t>(length));
    // Cuts just after the last "/": "/opt/host/app" gives "/opt/host/".
    return path.substr(0, path.rfind('/') + 1);
}

std::u16string AsFolder(std::string_view osPath) { return PathUtil::AddTrailingSeparator(FromOsPath(osPath)); }

} // namespace

std::u16string GetModuleFolder()
{
    const char* chosen = std::getenv("VANTREL_HOST_FOLDER");
    return AsFolder(chosen && *chosen ? std::string(chosen) : FolderOfExecutable());
}

std::u16string GetTempFolder()
{
    const char* temporary = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over, since FromOsPath gives the drive root only to paths that
    // start with "/".
    return AsFolder(temporary && *temporary == '/' ? temporary : "/tmp");
}

namespace FileUtil {

std::u16string MakeTempFileName()
{
    std::string pattern = ToOsPath(PathUtil::RemoveTrailingSeparator(GetTempFolder())) + "/xvtXXXXXX";
    int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        return {};
    ::close(descriptor);
    // mkstemp has put the chosen name into pattern; the empty file stays behind to hold that name.
    return FromOsPath(pattern);
}

bool FileExists(std::u16string_view path) { return GetAttributes(path) != 0; }

uint32_t GetAttributes(std::u16string_view path)
{
    struct stat status;
    std::string os = ToOsPath(path);
    if (os.empty() || ::stat(os.c_str(), &status) != 0)
        return 0;
    uint32_t attributes = S_ISDIR(status.st_mode) ? uint32_t(AttributeFolder) : 0u;
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attributes |= AttributeReadOnly;
    // A writable plain file has no bits so far and gets AttributeNormal, because 0 would read as
    // missing.
    return attributes ? attributes : AttributeNormal;
}

void DeleteFile(std::u16string_view path)
{
    std::string os = ToOsPath(path);
    if (!os.empty())
        os::DeleteFile(os.c_str());
}

void CreateFolderTree(std::u16string_view path, bool createParents)
{
    if (FileExists(path))
        return;
    if (createParents) {
        // Every prefix that ends before a "\", except the drive's.
        std::size_t at = path.find(u'\\');
        // For "C:\a\b" the search starts past the "\" at 2 and finds the one at 4, so "C:\a" is
        // made here and the full path below. Without any "\", at + 1 wraps to 0 and the loop ends
        // at once.
        while ((at = path.find(u'\\', at + 1)) != std::u16string_view::npos) {
            std::string os = ToOsPath(path.substr(0, at));
            if (!os.empty())
                os::CreateFolder(os.c_str());
        }
    }
    std::string os = ToOsPath(path);
    if (!os.empty())
        os::CreateFolder(os.c_str());
}

void CreateFolder(std::u16string_view path) { CreateFolderTree(path, false); }

} // namespace FileUtil
