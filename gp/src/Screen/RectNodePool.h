#pragma once
// The rectangle nodes that regions keep their rectangles in, and the one pool
// all regions of the program take them from. The pool is shared by every
// thread, so each node taken or returned holds the pool's lock.

#include <cstdint>

namespace OV::GP {

// One rectangle of a region: left <= x < right, top <= y < bottom.
struct RectNode {
    RectNode* previous;
    RectNode* next;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Use-counted: the first call sets the pool up, later calls only count.
// Called at library start-up, before any region holds nodes. Answers 1.
int InitRegions();
// Releases the pool when the count drops to 0; no region may hold nodes
// then. Answers the remaining count; a call at count 0 does nothing.
int ExitRegions();

// An unlinked node; throws PoolExhausted (a std::bad_alloc) when the pool
// cannot grow.
RectNode* AllocateRectNode(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Returns the node to the pool; null is ignored.
void FreeRectNode(RectNode* node);

} // namespace OV::GP
