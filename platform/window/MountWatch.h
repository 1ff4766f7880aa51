#pragma once
// The watch on the mount table that turns volumes being mounted and
// unmounted into events. The kernel marks the table's file when a mount
// changes, so a look costs one poll until then; the window connection
// looks once a dispatch.

#include <string>
#include <string_view>
#include <vector>

namespace window {

struct VolumeChange {
    // The mount point, slash style.
    std::string root;
    bool arrived = false;
};

class MountWatch {
public:
    // Opens the table and takes its present volumes as known; a table that
    // cannot be opened reports nothing.
    explicit MountWatch(const char* table = "/proc/self/mountinfo");
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;
    ~MountWatch();

    // What changed since the last look: nothing unless the kernel marked
    // the table.
    std::vector<VolumeChange> Poll();
    // The changes from the known volumes to those of a table text, which
    // become the known ones: removals first, then arrivals, each in table
    // order.
    std::vector<VolumeChange> Update(std::string_view table);

private:
    std::string Read();

    int descriptor_ = -1;
    std::vector<std::string> roots_;
};

} // namespace window
