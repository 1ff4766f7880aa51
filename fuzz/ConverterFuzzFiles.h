#pragma once
// The converter's fuzz targets hand their input to the code under test as a
// file: each input is written to a file of a chosen name in one scratch
// folder of the process (with the subfolders "Sounds" and "waves"), which
// is also where the converter writes its log unless the process has chosen
// a host folder already.

#include "converter/files/OsPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

inline const std::string& FuzzFolder()
{
    static const std::string folder = [] {
        std::string pattern = "/tmp/vconvert-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        // The sound-folder layout that one detection rule looks for.
        ::mkdir((pattern + "/Sounds").c_str(), 0777);
        ::mkdir((pattern + "/waves").c_str(), 0777);
        ::setenv("VANTREL_HOST_FOLDER", pattern.c_str(), 0);
        return pattern;
    }();
    // Registered once the folder exists, so that it runs before the folder's
    // name is destroyed.
    static const bool removedAtExit = std::atexit([] { std::filesystem::remove_all(FuzzFolder()); }) == 0;
    (void)removedAtExit;
    return folder;
}

// Writes the bytes to the named file and answers its converter path.
inline std::u16string WriteFuzzFile(std::string_view name, const uint8_t* data, std::size_t size)
{
    const std::string path = FuzzFolder() + "/" + std::string(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    return FromOsPath(path);
}
