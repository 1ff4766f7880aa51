#pragma once
// The folders the converter benchmarks write into: all inside one folder of
// this run's own (bench/BenchFolder.h), made at the first call. Unless a
// benchmark chose one before, the run's folder is also the converter's
// program folder, whose temporary files a session start erases.

#include "bench/BenchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench_scratch {

inline const std::string& RunFolderPath()
{
    static const std::string folder = [] {
        std::string made = MakeBenchFolder("vconvert-bench");
        setenv("VANTREL_HOST_FOLDER", (made + "/").c_str(), 0);
        return made;
    }();
    return folder;
}

} // namespace bench_scratch

// An empty folder of the name inside the run's folder.
inline std::string FreshFolder(const char* name)
{
    const std::string folder = bench_scratch::RunFolderPath() + "/" + name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
