#pragma once
// A fresh folder under the test binary folder, removed with its contents;
// and one for the whole process, for the files a test's oracle reads.

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = std::string(VANTREL_TEST_BINARY_DIR) + "/scratch-XXXXXX";
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(*this / name, std::ios::binary) << bytes;
    }

private:
    std::string path_;
};

// A path in a scratch folder of the process's own, removed when the process
// ends.
inline std::string ProcessScratchFile(const std::string& name)
{
    static const ScratchFolder folder;
    return folder / name;
}
