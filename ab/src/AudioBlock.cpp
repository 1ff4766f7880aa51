/*
 * Keeps a block's channels in a single float allocation and hands out pointers into it, so a later
 * Allocate or Release invalidates pointers taken before.
 */
#include "ab/src/AudioBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace OV::AB {

void ConstAudioBlock::Release()
{
    storage_.reset();
    ownsBuffers_ = false;
    capacity_ = frames_ = channelCount_ = 0;
    channels_.clear();
    channels_.shrink_to_fit();
}

bool ConstAudioBlock::Allocate(uint32_t channels, uint32_t capacity)
{
    // The old buffers go first, so a failed allocation leaves an empty block. After success the
    // frame count is still 0 until SetFrames raises it.
    Release();
    size_t total = size_t(channels) * capacity;
    std::unique_ptr<float[]> storage(new (std::nothrow) float[total]());
    if (storage == nullptr && total != 0)
        return false;
    channels_.resize(channels);
    for (uint32_t c = 0; c < channels; ++c)
        channels_[c] = storage.get() + size_t(c) * capacity;
    storage_ = std::move(storage);
    ownsBuffers_ = true;
    channelCount_ = channels;
    capacity_ = capacity;
    return true;
}

void ConstAudioBlock::SetFrames(uint32_t frames) { frames_ = std::min(frames, capacity_); }

void ConstAudioBlock::Clear()
{
    for (uint32_t c = 0; c < channelCount_; ++c)
        std::memset(channels_[c], 0, sizeof(float) * frames_);
}

} // namespace OV::AB
