/*
 * Keeps one heap block in step with a capacity and a channel count, and adds such blocks together.
 * Both setters go through Reshape, which swaps the block only when the sample count differs. The
 * shape is recorded even when no block could be had, so data_ has to be tested before use.
 */
#include "dsp/src/AudioBuffer.h"

#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"

#include <cstring>

AudioBuffer::~AudioBuffer()
{
    if (data_)
        SampleHeap->Free(data_);
}

int64_t AudioBuffer::SampleCount(int32_t capacity, int32_t channels)
{
    return capacity > 0 && channels > 0 ? int64_t(capacity) * channels : 0;
}

void AudioBuffer::Reshape(int32_t capacity, int32_t channels, bool clear)
{
    int64_t before = SampleCount(capacity_, channels_);
    int64_t after = SampleCount(capacity, channels);
    capacity_ = capacity;
    channels_ = channels;
    // 512 frames × 2 channels and 1024 × 1 both need 1024 samples, so the block stays as it is,
    // uncleared even with clear set.
    if (after == before)
        return;
    if (data_) {
        SampleHeap->Free(data_);
        // Nulled at once, because the return below would otherwise leave a pointer to freed
        // memory.
        data_ = nullptr;
    }
    // A block of a heap holds at most 2^31 − 1 bytes.
    if (after == 0 || after > INT32_MAX / int64_t(sizeof(float)))
        return;
    data_ = static_cast<float*>(SampleHeap->Allocate(int32_t(after * int64_t(sizeof(float)))));
    if (data_ && clear)
        std::memset(data_, 0, size_t(after) * sizeof(float));
}

void AudioBuffer::Reallocate(int32_t frames) { Reshape(frames, channels_, true); }

void AudioBuffer::SetChannelCount(int32_t channels) { Reshape(capacity_, channels, false); }

bool AudioBuffer::NeedsResize(int32_t channels, int32_t frames, int32_t extra) const
{
    // 510 frames with extra 1 give 514 / 4 * 4 = 512; the sum is 64-bit so it cannot overflow.
    int64_t capacity = frames > 0 ? (int64_t(frames) + extra + 3) / 4 * 4 : frames;
    return int64_t(channels) * capacity != int64_t(channels_) * capacity_;
}

void AudioBuffer::MixFrom(const AudioBuffer& other)
{
    if (other.channels_ != channels_ || other.capacity_ != capacity_ || !data_ || !other.data_)
        return;
    int32_t frames = other.length_;
    if (frames > capacity_)
        frames = capacity_;
    // With length_ 100 and 256 frames to add, samples 100 to 255 are zeroed first, or the sum
    // would pick up stale data.
    if (length_ < frames) {
        int32_t from = length_ < 0 ? 0 : length_;
        for (int32_t c = 0; c < channels_; ++c)
            std::memset(GetChannel(c) + from, 0, size_t(frames - from) * sizeof(float));
        length_ = frames;
    }
    for (int32_t c = 0; c < channels_; ++c) {
        float* into = GetChannel(c);
        const float* from = other.GetChannel(c);
        for (int32_t i = 0; i < frames; ++i)
            into[i] += from[i];
    }
}
