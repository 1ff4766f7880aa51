#pragma once
// Searching folder trees and turning a found file into a result item.
// Searches never enter symbolically linked folders, and names that a
// converter path cannot hold (see OsPath.h) are not listed.

#include "converter/sources/CSamplerObject.h"
#include "converter/text/TextUtil.h"

#include <string_view>

namespace FileUtil {

enum SearchFlags : int {
    SearchStopAtFirst = 1,
    SearchConvertibleOnly = 2,
    SearchListFolders = 8,
};

// Appends the full paths of matching entries below folder, depth first in
// name order, and answers whether results holds any. Extensions (lower
// case, with dot) filter the files when not empty. With stop-at-first and
// convertible-only together, folders are listed without being entered and
// the files of the level are all listed (so these flags tell whether a
// folder has content).
bool SearchFolder(int flags, std::u16string_view folder, const TextList& extensions, TextList& results);
// The full path of the first entry below folder (depth first) whose name
// equals name exactly; empty when there is none.
std::u16string FindFileInTree(std::u16string_view folder, std::u16string_view name);

} // namespace FileUtil

// A new item for a file: its name without extension, its path and its
// detected kind, inserted before index (appended for -1, an index past the
// end or an empty list).
void AddSourceObject(SamplerObjectList& list, std::u16string_view path, int index);
