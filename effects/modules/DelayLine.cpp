/*
 * Carves one zeroed block into consecutive per-channel rings, keeps it while the requested shape
 * stays, and marks a line without rings by a null first pointer.
 */
#include "effects/modules/DelayLine.h"

#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/ResultCode.h"

#include <algorithm>
#include <cstring>
#include <iterator>

DelayLine::DelayLine()
{
    // The audio heap, whose chunks are locked in RAM.
    memory.SetHeap(SampleHeap);
}

// Ring pointers are shared but positions are copied, so the two lines move separately over the
// same samples; the pointers hold only while the original keeps its block.
DelayLine::DelayLine(const DelayLine& other)
    : memory(false), channelCount(other.channelCount), length(other.length), memoryless(other.memoryless),
      readPosition(other.readPosition), writePosition(other.writePosition), mask(other.mask)
{
    std::copy(std::begin(other.channel), std::end(other.channel), channel);
}

void DelayLine::Clear()
{
    if (memory.IsAllocated())
        std::memset(memory.GetData(), 0, size_t(memory.GetSize()));
}

void DelayLine::Allocate(int32_t channels, int32_t samples)
{
    channels = std::clamp(channels, 0, MaxChannels);
    // HasRing is part of the test so that a failed allocation of this shape is tried again.
    if (HasRing() && channels == channelCount && samples == length)
        return;
    channelCount = channels;
    length = samples;
    if (memory.IsAllocated())
        memory.Free();
    mask = samples - 1;
    // Nulled first, so the early returns below leave HasRing false.
    std::fill(std::begin(channel), std::end(channel), nullptr);
    if (memoryless || channels == 0)
        return;
    if (memory.Allocate(int32_t(int64_t(channels) * samples * int32_t(sizeof(float))), true) != ResultOk)
        return;
    memory.LockInRam();
    auto* base = static_cast<float*>(memory.GetData());
    for (int32_t c = 0; c < channels; ++c)
        channel[c] = base + int64_t(c) * samples;
}
