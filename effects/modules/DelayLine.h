#pragma once
// The ring memory of the time-based effects: one block for up to 16 channel
// rings of 32-bit floats, each `length` samples long (a power of two, so
// every wrap is an AND with `mask`), with a read and a write position.
//
// A line with the memoryless flag set never allocates: it belongs to the
// settings object through which new parameters reach a running effect. A
// line without a ring (memoryless, or an allocation that failed) must never
// be read or written: the effects leave their wet signal silent then.
//
// A voice's copy of an effect shares its original's rings and owns none.

#include "gp/src/Memory/MemoryBlock.h"

#include <cstdint>

class DelayLine {
public:
    static constexpr int32_t MaxChannels = 16;

    DelayLine();
    DelayLine(const DelayLine& other);
    DelayLine& operator=(const DelayLine&) = delete;

    // Zeroes every channel's ring; the positions stay.
    void Clear();
    // Rings of `length` samples for n channels (at most 16), zero-filled.
    // Rings of that shape already held are kept with their content; the
    // positions are never touched.
    void Allocate(int32_t channels, int32_t samples);
    bool HasRing() const { return channel[0] != nullptr; }

    MemoryBlock memory;
    int32_t channelCount = 0;
    int32_t length = 0;
    float* channel[MaxChannels] = {};
    bool memoryless = false;
    int32_t readPosition = 0;
    int32_t writePosition = 0;
    int32_t mask = 0;
};
