#include "programs/host/StartingPatch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Where the plug-in finds its default multi in an installation folder.
constexpr const char* DefaultFolder = "/default";
constexpr const char* DefaultMultiName = "/vantrel_def.vqm";

// The file a symbolic link leads to; empty when the path is no link.
std::string LinkTarget(const std::string& link)
{
    char text[4096];
    ssize_t n = ::readlink(link.c_str(), text, sizeof text);
    return n > 0 && size_t(n) < sizeof text ? std::string(text, size_t(n)) : std::string();
}

// A file the plug-in could not read is moved aside as "name.bad-N" (a
// link, link and all): the entries of that form beside the default multi.
std::vector<std::string> MovedAsideEntries(const std::string& file)
{
    const std::filesystem::path path(file);
    const std::string prefix = path.filename().string() + ".bad-";
    std::vector<std::string> entries;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), failure))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            entries.push_back(entry.path().string());
    return entries;
}

} // namespace

bool StartingPatch::Place(const std::string& installDir, const std::string& file, std::string& error)
{
    std::error_code failure;
    target_ = std::filesystem::absolute(file, failure).lexically_normal().string();
    struct stat status;
    if (failure || ::stat(target_.c_str(), &status) != 0) {
        error = failure ? failure.message() : std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "not a file";
        return false;
    }
    std::string folder = installDir + DefaultFolder;
    std::filesystem::create_directories(folder, failure);
    link_ = folder + DefaultMultiName;
    NoteMovedAside();
    if (failure || ::symlink(target_.c_str(), link_.c_str()) != 0) {
        error = "cannot be handed to the plug-in (" + (failure ? failure.message() : std::strerror(errno)) + ")";
        return false;
    }
    return true;
}

void StartingPatch::Watch(const std::string& installDir)
{
    link_ = installDir + DefaultFolder + DefaultMultiName;
    target_.clear();
    NoteMovedAside();
}

void StartingPatch::NoteMovedAside()
{
    std::vector<std::string> entries = MovedAsideEntries(link_);
    movedBefore_ = std::set<std::string>(entries.begin(), entries.end());
}

std::string StartingPatch::MovedAside() const
{
    for (const std::string& entry : MovedAsideEntries(link_))
        if (movedBefore_.count(entry) == 0 && (target_.empty() || LinkTarget(entry) == target_))
            return entry;
    return {};
}

bool StartingPatch::Loaded() const
{
    if (!MovedAside().empty())
        return false;
    // Loaded: the link is still there, or the plug-in wrote the file it
    // loaded over the link in its current format (a first-generation one).
    struct stat status;
    if (::lstat(link_.c_str(), &status) != 0)
        return false;
    return S_ISREG(status.st_mode) || (S_ISLNK(status.st_mode) && LinkTarget(link_) == target_);
}
