/*
 * Allocates one channel's sample memory with guard samples at both ends and points both render
 * passes at it. The frame count is not stored apart from the views but derived from the block's
 * size. AllocateFrames sets the views only after success, and GetValue decodes straight from the
 * memory whatever the views point at.
 */
#include "samples/core/ChannelSegment.h"

#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/ResultCode.h"

#include <cstring>

template <typename Format>
ChannelSegment<Format>::ChannelSegment()
    : readPointer{}, dataBase{}, frameCount{}, position{}, wrappedPosition{}, startFlag{}
{
    memory_.SetHeap(SampleHeap);
}

template <typename Format>
int ChannelSegment<Format>::AllocateFrames(int32_t frames, SegmentClear clear)
{
    // The sum is formed in 64 bits so that a large request is refused instead of wrapping. At two
    // bytes per sample, 100 frames need (100 + 32) × 2 = 264 bytes.
    int64_t bytes = (int64_t(frames) + 2 * GuardSamples) * BytesPerSample;
    if (frames < 0 || bytes > INT32_MAX)
        return ResultNoMemory;
    int result = memory_.Allocate(int32_t(bytes), clear == SegmentClear::All);
    if (result != ResultOk)
        return result;
    if (clear == SegmentClear::GuardsOnly) {
        constexpr size_t GuardBytes = GuardSamples * BytesPerSample;
        std::memset(memory_.GetData(), 0, GuardBytes);
        std::memset(GetFramePointer() + int64_t(frames) * BytesPerSample, 0, GuardBytes);
    }
    ResetViews();
    return result;
}

template <typename Format>
void ChannelSegment<Format>::ResetViews()
{
    auto* base = static_cast<const uint8_t*>(memory_.GetData());
    int32_t frames = FrameCount();
    for (int32_t pass = 0; pass < RenderPasses; ++pass) {
        dataBase[pass] = base;
        readPointer[pass] = base ? base + GuardSamples * BytesPerSample : nullptr;
        frameCount[pass] = frames;
        position[pass] = 0;
        wrappedPosition[pass] = 0;
        startFlag[pass] = 0;
    }
}

template <typename Format>
void ChannelSegment<Format>::Release()
{
    memory_.Free();
    // The other view fields keep their values until ResetViews runs again.
    readPointer[0] = readPointer[1] = nullptr;
}

template <typename Format>
int32_t ChannelSegment<Format>::FrameCount() const
{
    int32_t size = memory_.IsAllocated() ? memory_.GetSize() : 0;
    int32_t guards = 2 * GuardSamples * BytesPerSample;
    // Reverses the sizing in AllocateFrames: 264 bytes at two per sample give (264 − 64) / 2 = 100
    // frames.
    return size > guards ? (size - guards) / BytesPerSample : 0;
}

template <typename Format>
float ChannelSegment<Format>::GetValue(int32_t frame) const
{
    if (!memory_.IsAllocated())
        return 0.0f;
    if (frame < -GuardSamples)
        frame = -GuardSamples;
    return Format::Decode(GetFramePointer() + int64_t(frame) * BytesPerSample);
}

template <typename Format>
uint8_t* ChannelSegment<Format>::GetFramePointer() const
{
    auto* base = static_cast<uint8_t*>(memory_.GetData());
    return base ? base + GuardSamples * BytesPerSample : nullptr;
}

// These match the extern template declarations in the header, which keep other sources from
// instantiating the class themselves.
template class ChannelSegment<Int16Samples>;
template class ChannelSegment<Int24Samples>;
template class ChannelSegment<FloatSamples>;
