/*
 * Decides at start-up whether blocks may be locked in RAM, builds the three process-wide heaps and
 * takes them down at exit. InitMemorySystem resets the policy and the sink first, asks the user
 * when little memory is installed, then tries for a larger working set. The heaps come last, so a
 * refusal leaves all three pointers as they were.
 */
#include "gp/src/Memory/MemorySystem.h"

#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemoryPolicy.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Common/ProductName.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Memory/SystemMemory.h"

#include <cstdio>

MemoryHeap* ModelHeap = nullptr;
MemoryHeap* SampleHeap = nullptr;
MemoryHeap* SamplePoolHeap = nullptr;

namespace {

constexpr uint64_t Megabyte = 1048576;
constexpr uint64_t WarningThreshold = 384 * Megabyte;
constexpr uint64_t EnlargeAbove = 256 * Megabyte;
constexpr uint64_t WorkingSetStep = 128 * Megabyte;
constexpr uint64_t MinimumBelowMaximum = 64 * Megabyte;

MemoryHeap* CreateHeap(int32_t chunkBytes)
{
    auto* heap = new MemoryHeap();
    heap->SetDefaultChunkSize(chunkBytes);
    heap->CreateLock();
    heap->AddChunk(0);
    return heap;
}

void DestroyHeap(MemoryHeap*& heap)
{
    delete heap;
    heap = nullptr;
}

// Locking is possible once the working set could be enlarged: tried from
// the largest size down in steps while the size is at least one step.
bool EnlargeWorkingSet(uint64_t total)
{
    // The caller passes only totals above 256 MB, so neither subtraction can wrap below zero. 384
    // MB starts at 384 - 128 = 256 MB, and 512 MB at 512 - 256 = 256 MB; both then try 256 and 128
    // and give up at 0.
    uint64_t maximum = total <= WarningThreshold ? total - WorkingSetStep : total - 2 * WorkingSetStep;
    for (; maximum >= WorkingSetStep; maximum -= WorkingSetStep)
        if (SystemMemory().setWorkingSet(maximum - MinimumBelowMaximum, maximum))
            return true;
    return false;
}

} // namespace

int InitMemorySystem()
{
    ArmLowMemoryWarning();
    SetMemoryLocking(false);
    SetMemoryMessageSink(nullptr);

    // Stays true without any attempt to enlarge the working set when the installed size is unknown
    // (0) or at most 256 MB.
    bool locking = true;
    uint64_t total = SystemMemory().installedMemory();
    if (total != 0) {
        if (total < WarningThreshold) {
            char text[512];
            std::snprintf(text, sizeof text,
                          "WARNING: your system has less than %dMB RAM!\n%s will propably not function "
                          "correctly!\nPress 'Yes' to try anyway (not recommended) or 'No' to quit",
                          int(WarningThreshold / Megabyte), ProductName);
            if (OV::GP::ShowMessageBox(text, OV::GP::ButtonsYesNo, OV::GP::AnswerYes, OV::GP::IconStop) !=
                OV::GP::AnswerYes)
                return ResultRefusedByUser;
        }
        if (total > EnlargeAbove)
            locking = EnlargeWorkingSet(total);
    }
    SetMemoryLocking(locking);

    ModelHeap = CreateHeap(ModelHeapChunkBytes);
    SampleHeap = CreateHeap(SampleHeapChunkBytes);
    SamplePoolHeap = CreateHeap(SamplePoolHeapChunkBytes);
    return ResultOk;
}

void ExitMemorySystem()
{
    SetMemoryMessageSink(nullptr);
    MemoryHeap* heaps[] = {ModelHeap, SampleHeap, SamplePoolHeap};
    // The chunks of all three heaps are released before the first heap is destroyed. A heap that
    // was never created is null and is skipped.
    for (MemoryHeap* heap : heaps)
        if (heap)
            heap->ReleaseChunks();
    DestroyHeap(ModelHeap);
    DestroyHeap(SampleHeap);
    DestroyHeap(SamplePoolHeap);
}
