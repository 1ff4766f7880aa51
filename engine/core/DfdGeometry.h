#pragma once
// The geometry of the direct-from-disk memory.

#include <cstdint>

struct DfdGeometry {
    int32_t slotCount;
    int32_t slotSize;
};
