#pragma once
// The results of Engine::LoadPatchFile and the file types it accepts.

#include <cstdint>

class Path;

enum PatchLoadResult : int32_t {
    PatchLoaded = 0,
    // Not loaded by request: the missing-samples dialog was cancelled (or no
    // dialog could be shown), a scan-only call ended, the load was stopped.
    PatchNotLoaded = 1,
    PatchNoFreeSlot = 5,
    PatchTooNew = 6,
    PatchTooOld = 7,
    PatchTypeRefused = 13,
    PatchUnreadable = 15,
    // A converter object that holds further objects.
    PatchContainerObject = 16,
    PatchNoRoomToMerge = 17,
};

// The upper-cased extension of the file when it is one of the patch types
// the loader takes ("VQI", "VQB", "VQM", "VT2", "KIT"), else the empty text.
const char* AcceptedPatchType(const Path& file);

// A reader's result (LoadResult) as a PatchLoadResult, with the message the
// user is shown for it (a newer or an alpha version, a merge without room).
int32_t MapReaderResult(int32_t readerResult);
// The same for the first-generation reader's result (LegacyLoadResult).
int32_t MapLegacyReaderResult(int32_t readerResult);
