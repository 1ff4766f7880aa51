#pragma once
// An AudioBuffer with a read position, serving as a delay or latency line: a
// block is written (or added) at a distance from the read position and read
// back from it, the read clearing what it took. A delay of d frames through
// a ring of capacity ≥ d + block: every block is written at offset d and the
// same number of frames is read.

#include "dsp/src/AudioBuffer.h"

class RingBuffer : public AudioBuffer {
public:
    // The capacity changes only through SetFrameCount.
    void Reallocate(int32_t) override {}

    // Position 0 and a cleared capacity of frames + extra rounded up to a
    // multiple of 4 (frames itself when it is not above 0). Callers pass
    // extra = 1024, the engine's largest block.
    void SetFrameCount(int32_t frames, int32_t extra);

    // Copies (replace) or adds one block of channelData (a pointer per
    // channel) at offset frames after the read position, wrapping at the end
    // of the ring. An offset beyond the ring wraps and a block longer than
    // the ring is cut to it, so the ring is never overrun.
    void WriteAt(const float* const* channelData, int32_t offset, int32_t frames, bool replace);

    // Moves one block from the read position into channelData, clearing it in
    // the ring, and advances the position by the frames read.
    void ReadAndClear(float* const* channelData, int32_t frames);

    int32_t GetPosition() const { return position_; }

private:
    // Splits a run of frames starting at start into the part up to the end of
    // the ring and the part from frame 0.
    void Split(int32_t start, int32_t frames, int32_t& first, int32_t& second) const;
    bool HasRing() const { return channels_ > 0 && capacity_ > 0 && data_; }

    int32_t position_ = 0;
};
