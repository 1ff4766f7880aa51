#include "gp/src/Screen/RectNodePool.h"

#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Common/FixedPool.h"

#include <new>

namespace OV::GP {

namespace {
LockedFixedPool nodePool;
// Start-up and shut-down run on one thread, so the count needs no lock.
int useCount = 0;
// Large enough that the regions of one GUI tick never reach the heap.
constexpr int FirstPageNodes = 8192;
constexpr int NoPageLimit = 0;
} // namespace

int InitRegions()
{
    if (useCount++ == 0)
        nodePool.Init(sizeof(RectNode), FirstPageNodes, NoPageLimit, 0);
    return 1;
}

int ExitRegions()
{
    if (useCount <= 0)
        return 0;
    if (--useCount == 0)
        nodePool.Release();
    return useCount;
}

RectNode* AllocateRectNode(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    void* memory;
    {
        ScopedLock lock(nodePool);
        memory = nodePool.Allocate(sizeof(RectNode));
    }
    return new (memory) RectNode{nullptr, nullptr, left, top, right, bottom};
}

void FreeRectNode(RectNode* node)
{
    if (!node)
        return;
    ScopedLock lock(nodePool);
    nodePool.Free(node);
}

} // namespace OV::GP
