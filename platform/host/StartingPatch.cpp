/*
 * Checks that a patch file is a regular file and puts a symbolic link to it where the plug-in
 * looks for its default multi. Place records the target and link paths; Loaded reads the link
 * back, so it depends on an earlier Place.
 */
#include "platform/host/StartingPatch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Where the plug-in finds its default multi in an installation folder.
constexpr const char* DefaultFolder = "/default";
constexpr const char* DefaultMultiName = "/vantrel_def.vqm";

} // namespace

bool StartingPatch::Place(const std::string& installDir, const std::string& file, std::string& error)
{
    std::error_code failure;
    // A relative target would be resolved against the link's own folder, so the stored path is
    // absolute.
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
    if (failure || ::symlink(target_.c_str(), link_.c_str()) != 0) {
        error = "cannot be handed to the plug-in (" + (failure ? failure.message() : std::strerror(errno)) + ")";
        return false;
    }
    return true;
}

bool StartingPatch::Loaded() const
{
    char text[4096];
    ssize_t n = ::readlink(link_.c_str(), text, sizeof text);
    // A result that fills the buffer may be cut short, so it counts as no match.
    return n > 0 && size_t(n) < sizeof text && std::string(text, size_t(n)) == target_;
}
