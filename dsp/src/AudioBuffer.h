#pragma once
// The engine's multi-channel float buffers: the mix buffers of the rack, the
// slots and the instruments, and the work buffers of effects. Channels are
// planar in one block from the engine's audio heap: channel c occupies
// frames c × capacity … c × capacity + capacity − 1. The storage is replaced
// only when capacity × channels changes; when the heap cannot supply it the
// buffer holds no data and every operation that writes through it does
// nothing.

#include <cstdint>

class AudioBuffer {
public:
    AudioBuffer() = default;
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;
    virtual ~AudioBuffer();

    // Sets the capacity; new storage is cleared to 0.0.
    virtual void Reallocate(int32_t frames);
    // Sets the channel count; new storage is not cleared.
    void SetChannelCount(int32_t channels);

    // Whether channels × (frames + extra rounded up to a multiple of 4, or
    // frames itself when it is not above 0) differs from the samples held.
    bool NeedsResize(int32_t channels, int32_t frames, int32_t extra) const;

    // Adds another buffer of the same channel count and capacity into this
    // one; frames beyond this buffer's filled length are cleared first, and
    // the filled length grows to the other's. Buffers of another shape are
    // left alone.
    void MixFrom(const AudioBuffer& other);
    // The same operation under the name the effect modules use when they
    // merge the second render pass's input into the first's.
    void ClearTail(const AudioBuffer& other) { MixFrom(other); }

    float* GetData() const { return data_; }
    float* GetChannel(int32_t c) const { return data_ + int64_t(c) * capacity_; }
    int32_t GetCapacity() const { return capacity_; }
    int32_t GetChannelCount() const { return channels_; }
    // The frames at the start of each channel that hold valid data.
    int32_t GetLength() const { return length_; }
    void SetLength(int32_t frames) { length_ = frames; }

protected:
    // capacity × channels when both are above 0, else 0.
    static int64_t SampleCount(int32_t capacity, int32_t channels);
    // Replaces the storage for a new shape when the sample count changes.
    void Reshape(int32_t capacity, int32_t channels, bool clear);

    float* data_ = nullptr;
    int32_t capacity_ = 0;
    int32_t channels_ = 0;
    int32_t length_ = 0;
};

// Frames rounded up to the next multiple of 4.
inline int32_t RoundUpToFour(int32_t frames) { return (frames + 3) & ~3; }
