/*
 * Runs a ring of frames per channel that is written ahead of position_ and emptied at it. WriteAt
 * leaves the position alone, so several blocks can be added over one another before ReadAndClear
 * takes the sum, zeroes it and moves on. Both rely on Split to cut a run at the ring's end.
 */
#include "dsp/src/RingBuffer.h"

#include <cstring>

void RingBuffer::SetFrameCount(int32_t frames, int32_t extra)
{
    position_ = 0;
    // The base version is named outright because this class's own Reallocate does nothing.
    AudioBuffer::Reallocate(frames > 0 ? RoundUpToFour(frames + extra) : frames);
}

void RingBuffer::Split(int32_t start, int32_t frames, int32_t& first, int32_t& second) const
{
    if (start + frames < capacity_) {
        first = frames;
        second = 0;
    } else {
        // With capacity 8, start 6 and 4 frames, 2 go up to the end and 2 to frame 0. A run that
        // stops exactly at the end gets second = 0.
        first = capacity_ - start;
        second = frames - first;
    }
}

void RingBuffer::WriteAt(const float* const* channelData, int32_t offset, int32_t frames, bool replace)
{
    if (!HasRing() || frames <= 0 || offset < 0)
        return;
    if (frames > capacity_)
        frames = capacity_;
    // Position plus offset is summed in 64 bits, so a large offset wraps instead of overflowing.
    int32_t start = int32_t((int64_t(position_) + offset) % capacity_);
    int32_t first, second;
    Split(start, frames, first, second);
    for (int32_t c = 0; c < channels_; ++c) {
        float* ring = GetChannel(c);
        const float* source = channelData[c];
        if (replace) {
            std::memcpy(ring + start, source, size_t(first) * sizeof(float));
            std::memcpy(ring, source + first, size_t(second) * sizeof(float));
        } else {
            for (int32_t i = 0; i < first; ++i)
                ring[start + i] += source[i];
            for (int32_t i = 0; i < second; ++i)
                ring[i] += source[first + i];
        }
    }
}

void RingBuffer::ReadAndClear(float* const* channelData, int32_t frames)
{
    if (!HasRing() || frames <= 0)
        return;
    if (frames > capacity_)
        frames = capacity_;
    if (position_ >= capacity_)
        position_ -= capacity_;
    int32_t first, second;
    Split(position_, frames, first, second);
    for (int32_t c = 0; c < channels_; ++c) {
        float* ring = GetChannel(c);
        float* destination = channelData[c];
        std::memcpy(destination, ring + position_, size_t(first) * sizeof(float));
        std::memset(ring + position_, 0, size_t(first) * sizeof(float));
        std::memcpy(destination + first, ring, size_t(second) * sizeof(float));
        std::memset(ring, 0, size_t(second) * sizeof(float));
    }
    position_ += first;
    // From position 6 of 8 with parts of 2 and 2, the position reaches 8, wraps to 0 and ends at
    // 2.
    if (position_ >= capacity_)
        position_ = 0;
    position_ += second;
}
