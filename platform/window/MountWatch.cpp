/*
 * Reports mounts and unmounts by comparing the mount points it knows with a fresh reading of the
 * mount table. The constructor's first reading sets the known list and drops the changes found;
 * after that Poll rereads only when the kernel marks the file, and Update replaces the list.
 */
#include "platform/window/MountWatch.h"

#include "platform/os/Volumes.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace window {

MountWatch::MountWatch(const char* table) : descriptor_(open(table, O_RDONLY | O_CLOEXEC))
{
    if (descriptor_ >= 0)
        Update(Read());
}

MountWatch::~MountWatch()
{
    if (descriptor_ >= 0)
        close(descriptor_);
}

std::string MountWatch::Read()
{
    std::string text;
    char buffer[8192];
    // The descriptor stays open between looks, so each reading has to go back to the start.
    if (lseek(descriptor_, 0, SEEK_SET) != 0)
        return text;
    for (;;) {
        ssize_t got = read(descriptor_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
    }
    return text;
}

std::vector<VolumeChange> MountWatch::Poll()
{
    if (descriptor_ < 0)
        return {};
    // The zero timeout makes this a look, not a wait.
    pollfd watched{descriptor_, POLLPRI, 0};
    if (poll(&watched, 1, 0) <= 0 || (watched.revents & (POLLPRI | POLLERR)) == 0)
        return {};
    // The poll that reports the mark clears it.
    return Update(Read());
}

std::vector<VolumeChange> MountWatch::Update(std::string_view table)
{
    std::vector<std::string> roots;
    for (os::Volume& volume : os::ParseMountInfo(table))
        roots.push_back(std::move(volume.root));
    auto known = [](const std::vector<std::string>& list, const std::string& root) {
        return std::find(list.begin(), list.end(), root) != list.end();
    };
    std::vector<VolumeChange> changes;
    for (const std::string& root : roots_)
        if (!known(roots, root))
            changes.push_back({root, false});
    for (const std::string& root : roots)
        if (!known(roots_, root))
            changes.push_back({root, true});
    // Replaced only after both comparisons: with / and /a known, a table of / and /b reports /a
    // gone, then /b arrived.
    roots_ = std::move(roots);
    return changes;
}

} // namespace window
