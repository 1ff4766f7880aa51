#pragma once
// Folders of this run's own under the temporary folder the environment
// names (TMPDIR, else /tmp): each made with a unique name, so that runs at
// once never share or remove each other's files, and removed with all in
// it (a link as a link, never what it points to) when the program ends. A
// benchmark that cannot make one stops with a message, so that it never
// writes into, or removes at its end, a folder it did not make.

#include "platform/os/TreeRemoval.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench_folder {

// The folders made so far, removed when the program ends, after the
// static fixtures that asked for them while they were being made.
class MadeFolders {
public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders() { RemoveAll(); }

    void RemoveAll() const
    {
        for (const std::string& folder : folders)
            os::RemoveTree(folder.c_str());
    }

    std::vector<std::string> folders;
};

inline MadeFolders& Made()
{
    static MadeFolders made;
    return made;
}

// Ends the program at once with the message, after removing the folders
// made so far: the engine's threads may wait on objects that the ordinary
// end of the program would destroy under them.
[[noreturn]] inline void Stop(const std::string& message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    Made().RemoveAll();
    std::_Exit(EXIT_FAILURE);
}

} // namespace bench_folder

inline std::string MakeBenchFolder(const char* prefix)
{
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        const char* named = std::getenv("TMPDIR");
        bench_folder::Stop(std::string(prefix) + ": no temporary folder to work in (TMPDIR " +
                           (named != nullptr ? "is \"" + std::string(named) + "\"" : "is not set") +
                           "): " + error.message());
    }
    const std::string stem = (temporary / prefix).string();
    std::string made;
    if (const int failure = os::MakeFreshFolder(stem, made); failure != 0)
        bench_folder::Stop(std::string(prefix) + ": cannot make a folder " + stem + ".XXXXXX: " +
                           std::strerror(failure));
    bench_folder::Made().folders.push_back(made);
    return made;
}
