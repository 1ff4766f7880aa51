#pragma once
// A folder of this run's own under the temporary folder: a benchmark that
// cannot make one stops, so that it never writes into, or removes at its
// end, a folder it did not make.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline std::string MakeBenchFolder(const char* prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror(pattern.c_str());
        std::abort();
    }
    return pattern;
}
