#pragma once
// The folders the converter benchmarks write into: all inside one folder of
// this run's own (bench/BenchFolder.h), made at the first call. Unless a
// benchmark chose one before, the run's folder is also the converter's
// program folder, whose temporary files a session start erases.

#include "bench/BenchFolder.h"
#include "platform/os/TreeRemoval.h"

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

// An empty folder of the name inside the run's folder; what an earlier
// benchmark left there goes the way the run's folder goes at the end.
inline std::string FreshFolder(const char* name)
{
    const std::string folder = bench_scratch::RunFolderPath() + "/" + name;
    os::RemoveTree(folder.c_str());
    std::filesystem::create_directories(folder);
    return folder;
}
