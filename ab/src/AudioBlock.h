#pragma once
// A set of channel buffers of 32-bit floats: either buffers the block owns
// (allocated together, freed on release) or pointers it only lends.

#include <cstdint>
#include <memory>
#include <vector>

namespace OV::AB {

class ConstAudioBlock {
public:
    ConstAudioBlock() = default;
    ConstAudioBlock(const ConstAudioBlock&) = delete;
    ConstAudioBlock& operator=(const ConstAudioBlock&) = delete;
    virtual ~ConstAudioBlock() { Release(); }

    // Frees owned buffers and forgets every channel.
    void Release();
    // Releases, then owns one zeroed buffer of capacity frames per channel.
    // False (and empty) when the memory cannot be had.
    bool Allocate(uint32_t channels, uint32_t capacity);
    // Frames in use, at most the capacity.
    void SetFrames(uint32_t frames);
    // Zeroes the frames in use of every channel.
    void Clear();

    uint32_t GetChannelCount() const { return channelCount_; }
    uint32_t GetFrames() const { return frames_; }
    uint32_t GetCapacity() const { return capacity_; }
    float* GetChannel(uint32_t channel) const { return channel < channelCount_ ? channels_[channel] : nullptr; }
    bool OwnsBuffers() const { return ownsBuffers_; }

private:
    uint32_t channelCount_ = 0;
    uint32_t frames_ = 0;
    uint32_t capacity_ = 0;
    std::vector<float*> channels_;
    std::unique_ptr<float[]> storage_;
    bool ownsBuffers_ = false;
};

class AudioBlock final : public ConstAudioBlock {};

} // namespace OV::AB
