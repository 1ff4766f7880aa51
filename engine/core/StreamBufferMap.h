#pragma once
// The map of the streaming buffers that voices of samples streamed from disk
// take, one per sample channel, in the streaming memory.

#include <cstdint>

struct StreamBufferMap {
    static constexpr int32_t MaxBuffers = 4096;

    uint32_t taken[MaxBuffers / 32] = {};
    int32_t searchIndex = 0;
    // The buffers the streaming memory holds.
    int32_t capacity = 0;
    int32_t segmentBytes = 0;
    // Set when a voice found no free buffer; cleared when the last voice
    // ends.
    bool overflow = false;
    uint8_t* base = nullptr;
};
