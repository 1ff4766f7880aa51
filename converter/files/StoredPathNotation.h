#pragma once
// Reading the stored form of sample paths ("@" and lettered segments with
// three-digit lengths) and resolving relative paths against a folder.
#include <string>
#include <string_view>

// The plain path a stored form describes; any text not starting with "@"
// unchanged. Segments cut short by the end of the text end the reading.
std::u16string DecodeEncodedPath(std::u16string_view text);

namespace PathUtil {
// path resolved against baseFolder (which ends with a separator): absolute
// drive paths unchanged, "..\" and bare names walked component by component,
// anything else appended.
std::u16string ResolveRelativePath(std::u16string_view baseFolder, std::u16string_view path);
} // namespace PathUtil
