/*
 * Owns the decode scratch block and the window sample and hands out plain pointers to them.
 * Start-up creates both and empties the shared stream table; shut-down empties the table again,
 * then drops both objects while the sample heap still exists. The pointer getters take no lock
 * themselves, so a caller holds SampleFilesLock for as long as it uses what they return.
 */
#include "samples/core/SampleFiles.h"

#include "gp/src/Memory/MemoryBlock.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/ResultCode.h"
#include "samples/core/Sample.h"
#include "samples/core/SharedStreamFile.h"

#include <memory>

bool SampleStreamingAvailable = false;
DfdEntryPoints SampleStreamingCalls;

namespace {

std::unique_ptr<MemoryBlock> decodeScratch;
uint8_t* decodeScratchData = nullptr;
// Made at start-up rather than at static construction: its segments come
// from the sample heap and must go back to it before the heap is destroyed.
std::unique_ptr<Sample> windowSample;

void FreeSharedStreamFiles()
{
    for (int32_t i = 0; i < SharedStreamFile::TableSize; ++i) {
        SharedStreamFile& entry = GetSharedStreamFile(i);
        entry.path.Clear();
        entry.file.Close();
        entry.useCount = 0;
    }
}

} // namespace

void SampleFilesStartup()
{
    decodeScratch = std::make_unique<MemoryBlock>();
    decodeScratch->SetHeap(SampleHeap);
    // On failure the pointer stays null and start-up carries on, so GetDecodeScratch can answer
    // null even between start-up and shut-down.
    if (decodeScratch->Allocate(DecodeScratchBytes, false) == ResultOk) {
        decodeScratch->LockInRam();
        decodeScratchData = static_cast<uint8_t*>(decodeScratch->GetData());
    }
    windowSample = std::make_unique<Sample>();
    FreeSharedStreamFiles();
}

void SampleFilesShutdown()
{
    FreeSharedStreamFiles();
    windowSample.reset();
    decodeScratchData = nullptr;
    if (decodeScratch) {
        decodeScratch->Free();
        decodeScratch.reset();
    }
}

std::recursive_mutex& SampleFilesLock()
{
    static std::recursive_mutex lock;
    return lock;
}

uint8_t* GetDecodeScratch() { return decodeScratchData; }

Sample* GetWindowSample() { return windowSample.get(); }

void ReleaseWindowSample()
{
    std::lock_guard<std::recursive_mutex> guard(SampleFilesLock());
    if (!windowSample)
        return;
    windowSample->FreeBuffers();
    // Mode 0 makes EnsureFileWindow load again even when path and frame still match the window.
    windowSample->loadMode = 0;
}
