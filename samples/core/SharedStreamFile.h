#pragma once
// The process-wide table of files kept open for streamed samples: samples
// streamed from the same file (or the same container) share one entry and
// its open file. Used only under SampleFilesLock.

#include "gp/src/Files/File.h"
#include "gp/src/Paths/Path.h"

#include <cstdint>

struct SharedStreamFile {
    static constexpr int32_t TableSize = 256;

    File file;
    // Empty while the entry is free.
    Path path;
    int32_t useCount = 0;
};

// Entry i, 0 ≤ i < TableSize.
SharedStreamFile& GetSharedStreamFile(int32_t i);
