#pragma once
// A list of base-library paths, such as the files dropped on a window, walked
// by file-type filter.

#include "gp/src/Paths/GPPath.h"

#include <cstddef>
#include <vector>

namespace OV::GP {

class FileTypeFilter;

class FileList {
public:
    virtual ~FileList() = default;

    void Append(const Path& path) { paths_.push_back(path); }
    size_t Count() const { return paths_.size(); }
    const Path& At(size_t index) const { return paths_[index]; }

    // From the position on, finds the first path whose type is one of the
    // filter's (null: filter 0, the "Unknown" type). A path of the "Unknown"
    // type matches when the type its extension gives it does. Answers 1 with
    // the match copied out and the position moved past it, 0 at the end.
    int FindNextOfType(const FileTypeFilter* filter, size_t& position, Path& out) const;

private:
    std::vector<Path> paths_;
};

} // namespace OV::GP
