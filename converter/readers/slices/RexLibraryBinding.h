#pragma once
// The REX library as the converter uses it: "REX Shared Library.so" from
// the converter's own folder, its calls bound by name, opened for one
// reading and closed after it. The library keeps one session for the whole
// process: the converter reads one REX loop at a time.

#include "platform/rex/RexCalls.h"

#include "platform/os/DynamicLibrary.h"

#include <string>

struct RexEntryPoints {
    RexOpenCall Open = nullptr;
    RexCloseCall Close = nullptr;
    RexCreateCall Create = nullptr;
    RexDeleteCall Delete = nullptr;
    RexGetInfoCall GetInfo = nullptr;
    RexGetInfoFromBufferCall GetInfoFromBuffer = nullptr;
    RexGetCreatorInfoCall GetCreatorInfo = nullptr;
    RexGetSliceInfoCall GetSliceInfo = nullptr;
    RexSetOutputSampleRateCall SetOutputSampleRate = nullptr;
    RexRenderSliceCall RenderSlice = nullptr;
    RexStartPreviewCall StartPreview = nullptr;
    RexStopPreviewCall StopPreview = nullptr;
    RexRenderPreviewBatchCall RenderPreviewBatch = nullptr;
    RexSetPreviewTempoCall SetPreviewTempo = nullptr;
};

// The codes of a failed load, as the library's error texts number them.
enum RexLoadResult : int {
    RexLoadCorrupt = 101,
    RexLoadTooOld = 102,
    RexLoadNotFound = 103,
    RexLoadTooNew = 104,
};

class RexLibrary {
public:
    RexLibrary() = default;
    RexLibrary(const RexLibrary&) = delete;
    RexLibrary& operator=(const RexLibrary&) = delete;
    ~RexLibrary() { Unload(); }

    // 1 when the library was found, bound and opened; else 103 when there
    // is no file, 101 when it cannot be loaded or lacks a call, 102 or 104
    // when its major version is older or newer than 1, or what "Open"
    // answered.
    int Load();
    // Closes and unloads a loaded library.
    void Unload();
    const RexEntryPoints& Calls() const { return calls_; }

private:
    os::DynamicLibrary library_;
    RexEntryPoints calls_;
    bool opened_ = false;
};

// The file the converter loads: its own folder, or the folder the tests
// set, and the library's file name.
std::string RexLibraryPath();
// An empty folder returns to the converter's own.
void SetRexLibraryFolderForTesting(const std::string& folder);
