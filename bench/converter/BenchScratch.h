#pragma once
// The folders the converter benchmarks write into: all inside one folder of
// this run's own, made with a unique name under the temporary folder at the
// first call and removed with everything in it when the program ends, so
// that runs at once never share or delete each other's files. Unless a
// benchmark chose one before, the run's folder is also the converter's
// program folder, whose temporary files a session start erases.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace bench_scratch {

class RunFolder {
public:
    RunFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vconvert-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
        setenv("VANTREL_HOST_FOLDER", (path + "/").c_str(), 0);
    }
    ~RunFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    std::string path;
};

inline const std::string& RunFolderPath()
{
    static RunFolder folder;
    return folder.path;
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
