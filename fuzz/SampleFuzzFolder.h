#pragma once
// What the sample fuzz targets share: the start-up the sample readers need
// (base library, memory system, sample scratch) and a folder of their own
// for the files they write, in memory where there is such a folder (a file
// rewritten for every input would otherwise be flushed to the disk each
// time), removed when the program ends.

#include "gp/src/Settings/Init_GP.h"
#include "gp/src/Memory/MemorySystem.h"
#include "samples/core/SampleFiles.h"

#include <filesystem>
#include <string>
#include <unistd.h>

inline const std::string& SampleFuzzFolder()
{
    struct Folder {
        Folder()
        {
            OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
            InitMemorySystem();
            SampleFilesStartup();
            std::string pattern =
                std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vantrel-sample-fuzz-XXXXXX";
            if (mkdtemp(pattern.data()))
                path = pattern;
        }
        ~Folder()
        {
            std::error_code ignored;
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
        std::string path;
    };
    static const Folder folder;
    return folder.path;
}
