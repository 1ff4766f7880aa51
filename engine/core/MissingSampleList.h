#pragma once
// The samples a patch names that could not be found: a loader's first pass
// lists them, the missing-samples dialog writes where each one was found,
// and the second pass loads from there (or skips what is still missing).

#include "gp/src/Paths/Path.h"

#include <cstdint>
#include <vector>

struct MissingSampleRecord {
    // Where the patch says the sample is.
    Path assumedPath;
    // Empty until the sample is found.
    Path foundPath;
};

using MissingSampleList = std::vector<MissingSampleRecord>;

// The answer of the missing-samples dialog.
enum SamplesMissingResult : int32_t {
    SamplesMissingNone = 0,
    SkipMissing = 1,
    AbortLoading = 2,
    AllResolved = 3,
};
