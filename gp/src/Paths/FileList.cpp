/*
 * Walks a list of paths one match at a time, with the caller's position as the cursor between
 * calls. A path still marked as unknown has its type determined on a copy, so the list itself
 * stays unchanged.
 */
#include "gp/src/Paths/FileList.h"

#include "gp/src/Paths/FileTypes.h"

#include <optional>

namespace OV::GP {

int FileList::FindNextOfType(const FileTypeFilter* filter, size_t& position, Path& out) const
{
    if (!filter)
        filter = GetFileTypeFilter(0);
    if (!filter)
        return 0;
    const FileType* unknown = GetFileType(UnknownFileType);
    for (size_t index = position; index < paths_.size(); ++index) {
        const Path& path = paths_[index];
        // Filled at most once for each path, however many types the filter holds.
        std::optional<Path> determined;
        for (const FileType* type : filter->Types()) {
            if (path.Type() == type) {
                out = path;
            } else if (unknown && path.Type() == unknown) {
                if (!determined) {
                    determined.emplace(path);
                    determined->DetermineType();
                }
                if (determined->Type() != type)
                    continue;
                out = *determined;
            } else {
                continue;
            }
            // The next call resumes after this match; when nothing matches, the position stays
            // where it was.
            position = index + 1;
            return 1;
        }
    }
    return 0;
}

} // namespace OV::GP
