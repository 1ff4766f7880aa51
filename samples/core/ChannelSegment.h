#pragma once
// One channel of a Sample's data in one stored format: its frames between 16
// guard samples on either side, so that the interpolating voice kernels may
// read a few frames past both ends, and for each of the engine's two render
// passes the view and cursor through which that pass's kernels read. After
// allocation the view of both passes is the segment's own memory; the
// direct-from-disk renderers point it at a voice's stream buffer while they
// render a streamed voice.

#include "gp/src/Memory/MemoryBlock.h"
#include "samples/core/StoredSampleFormat.h"

#include <cstdint>

// What a segment's allocation clears: everything, or only the guard
// samples, for a caller that writes every frame itself.
enum class SegmentClear { All, GuardsOnly };

template <typename Format>
class ChannelSegment {
public:
    static constexpr int32_t GuardSamples = 16;
    static constexpr int32_t BytesPerSample = Format::BytesPerSample;
    static constexpr int32_t RenderPasses = 2;

    // Empty: no memory, no views. Its memory will come from the audio heap,
    // whose chunks are locked in RAM.
    ChannelSegment();
    ~ChannelSegment() { Release(); }
    ChannelSegment(const ChannelSegment&) = delete;
    ChannelSegment& operator=(const ChannelSegment&) = delete;

    // Memory for frames frames and the guard samples, all cleared, so no
    // unwritten byte can reach a kernel; both passes then view it from frame
    // 0. With GuardsOnly the frames hold whatever the heap gives, and the
    // caller writes every one. Answers the result code of the allocation (0
    // success).
    int AllocateFrames(int32_t frames, SegmentClear clear = SegmentClear::All);
    // Both passes view the segment's own memory again, from frame 0.
    void ResetViews();
    // Frees the memory; both read pointers become null.
    void Release();

    // The frames the memory holds between its guard samples; 0 without
    // memory.
    int32_t FrameCount() const;
    bool IsAllocated() const { return memory_.IsAllocated(); }
    // The value of a frame of the segment's own memory; frames below −16 are
    // read as −16, and there is no upper check: callers stay below the frame
    // count plus 16. 0.0 without memory.
    float GetValue(int32_t frame) const;
    // The address of stored frame 0, 16 samples into the memory.
    uint8_t* GetFramePointer() const;

    // Per pass: the address the kernels read from, the start of the view (16
    // samples before its frame 0), the frames of the view, the play
    // position in it (never below −16), that position modulo the view's
    // frames, and the stream-start flag of a streamed voice.
    const uint8_t* readPointer[RenderPasses];
    const uint8_t* dataBase[RenderPasses];
    int32_t frameCount[RenderPasses];
    int32_t position[RenderPasses];
    int32_t wrappedPosition[RenderPasses];
    uint8_t startFlag[RenderPasses];

private:
    MemoryBlock memory_;
};

using ChannelSegment16 = ChannelSegment<Int16Samples>;
using ChannelSegment24 = ChannelSegment<Int24Samples>;
using ChannelSegmentFloat = ChannelSegment<FloatSamples>;
using Int24Segment = ChannelSegment24;
using FloatSegment = ChannelSegmentFloat;
using FloatSampleData = ChannelSegmentFloat;

extern template class ChannelSegment<Int16Samples>;
extern template class ChannelSegment<Int24Samples>;
extern template class ChannelSegment<FloatSamples>;
