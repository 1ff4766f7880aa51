#pragma once
// The oracles and fixture helpers of Commands.h, and the base library's paths
// of the files they make.

#include "gp/src/Paths/Path.h"
#include "tests/support/Commands.h"

#include <string>

// A path from a UTF-8 slash-style text, as the system's file functions take it.
Path NativePath(const std::string& nativeText);
// A folder path (the text gets its trailing '/').
Path NativeFolder(const std::string& nativeText);
