/*
 * Turns the kernel's mount table into a list of volumes or into the device behind one mount point,
 * and ejects media. The parsers work on text handed to them; ListVolumes and EjectMountedMedium
 * read /proc/self/mountinfo and pass it on. Names are decoded with Unescape only after Fields has
 * split the line, since a decoded space would otherwise cut a field in two.
 */
#include "platform/os/Volumes.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace os {

namespace {

constexpr std::array<std::string_view, 11> NetworkFilesystems{
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p", "fuse.sshfs"};

constexpr std::array<std::string_view, 2> OpticalFilesystems{"iso9660", "udf"};

// Compressed read-only images that packaged programs and live systems mount
// from a loop device: no place where a user keeps files.
constexpr std::array<std::string_view, 1> ProgramImageFilesystems{"squashfs"};

template <size_t N>
bool IsOneOf(std::string_view word, const std::array<std::string_view, N>& words)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Mount points escape space, tab, newline and backslash as three octal digits.
std::string Unescape(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands. A field ending
        // in \040 still decodes, since i + 3 is then its last character: 0 * 64 + 4 * 8 + 0 = 32,
        // a space.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + i + 1, field.begin() + i + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The views point into the line, so the text behind it must outlive them. Runs of spaces give no
// empty fields.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string_view::npos)
            end = line.size();
        if (end > at)
            fields.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

} // namespace

std::vector<Volume> ParseMountInfo(std::string_view text)
{
    std::vector<Volume> volumes;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::vector<std::string_view> fields = Fields(line);
        // The number of optional fields varies, so type and source are found by the lone dash,
        // looked for from the seventh field on. The min keeps the start inside a shorter line,
        // which the test below then drops, as it does a line lacking a type or source after the
        // dash.
        auto separator = std::find(fields.begin() + std::min<size_t>(fields.size(), 6), fields.end(), "-");
        if (fields.size() < 6 || fields.end() - separator < 3)
            continue;
        std::string_view type = separator[1];
        std::string_view source = separator[2];
        VolumeType kind;
        // Tested before the source, because a squashfs image mounted from /dev/loop0 would pass as
        // Fixed below. Network types also go by type alone, whatever their source looks like.
        if (IsOneOf(type, ProgramImageFilesystems))
            continue;
        if (IsOneOf(type, NetworkFilesystems))
            kind = VolumeType::Remote;
        else if (source.starts_with("/dev/"))
            kind = IsOneOf(type, OpticalFilesystems) ? VolumeType::CdRom : VolumeType::Fixed;
        else
            continue;
        std::string root = Unescape(fields[4]);
        bool listed = std::any_of(volumes.begin(), volumes.end(),
                                  [&](const Volume& volume) { return volume.root == root; });
        if (!listed)
            volumes.push_back({std::move(root), kind});
    }
    return volumes;
}

std::vector<Volume> ListVolumes()
{
    // Put in before anything is read, so the list holds the root even when the mount table cannot
    // be opened; the loop skips the parsed one to avoid a second entry.
    std::vector<Volume> volumes{{"/", VolumeType::Fixed}};
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    text << file.rdbuf();
    for (Volume& volume : ParseMountInfo(text.str())) {
        if (volume.root == "/")
            continue;
        // A network mount is not touched: a server that does not answer
        // would hold the scan.
        struct stat info;
        if (volume.type != VolumeType::Remote &&
            (stat(volume.root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
            continue;
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::string MountDevice(std::string_view text, std::string_view mountPoint)
{
    // Stops at one character so that "/" itself survives.
    while (mountPoint.size() > 1 && mountPoint.back() == '/')
        mountPoint.remove_suffix(1);
    std::string device;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        std::vector<std::string_view> fields = Fields(line);
        auto separator = std::find(fields.begin() + std::min<size_t>(fields.size(), 6), fields.end(), "-");
        if (fields.size() < 6 || fields.end() - separator < 3 || Unescape(fields[4]) != mountPoint)
            continue;
        // A later mount over the same point hides the earlier one.
        std::string source = Unescape(separator[2]);
        // Assigned for a source outside /dev too: a tmpfs mounted over a disc must clear the
        // disc's device, not leave it as the answer.
        device = source.starts_with("/dev/") ? source : std::string();
    }
    return device;
}

bool EjectDevice(const std::string& device)
{
    // Also turns away the empty name that MountDevice gives when it finds no device.
    if (!device.starts_with("/dev/"))
        return false;
    const int handle = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool ejected = ::ioctl(handle, CDROMEJECT, 0) == 0;
    ::close(handle);
    return ejected;
}

bool EjectMountedMedium(const std::string& mountPoint)
{
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    text << file.rdbuf();
    return EjectDevice(MountDevice(text.str(), mountPoint));
}

} // namespace os
