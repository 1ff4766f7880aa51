/*
 * Gives one way to stored audio whatever its format: the sample's format code picks the buffer set
 * that holds a channel's frames, and the same code picks how one value is read or written. Nothing
 * is kept between calls. An unknown format gives size 0, no frames, the value 0.0 or an untouched
 * destination.
 */
#include "samples/SampleSegments.h"

#include "samples/Sample.h"

#include <cstring>

namespace {

template <typename Set>
uint8_t* SegmentFrames(const Set& set, int32_t channel, int32_t& frames)
{
    // Set before the checks, so that a null answer comes with 0 frames.
    frames = 0;
    if (channel < 0 || !set.IsAllocated() || uint32_t(channel) >= set.GetCount())
        return nullptr;
    const auto* segment = set.GetElement(uint32_t(channel));
    if (!segment->IsAllocated())
        return nullptr;
    frames = segment->FrameCount();
    return segment->GetFramePointer();
}

} // namespace

int32_t StoredBytesPerSample(int32_t format)
{
    switch (format) {
    case SampleFormatInt16:
        return Int16Samples::BytesPerSample;
    case SampleFormatInt24:
        return Int24Samples::BytesPerSample;
    case SampleFormatFloat:
        return FloatSamples::BytesPerSample;
    default:
        return 0;
    }
}

uint8_t* GetChannelFrames(const Sample& sample, int32_t channel, int32_t& frames)
{
    switch (sample.format) {
    case SampleFormatInt16:
        return SegmentFrames(sample.buffers16, channel, frames);
    case SampleFormatInt24:
        return SegmentFrames(sample.buffers24, channel, frames);
    case SampleFormatFloat:
        return SegmentFrames(sample.buffersFloat, channel, frames);
    default:
        frames = 0;
        return nullptr;
    }
}

float DecodeStoredValue(int32_t format, const uint8_t* p)
{
    switch (format) {
    case SampleFormatInt16:
        return Int16Samples::Decode(p);
    case SampleFormatInt24:
        return Int24Samples::Decode(p);
    case SampleFormatFloat:
        return FloatSamples::Decode(p);
    default:
        return 0.0f;
    }
}

void EncodeStoredValue(int32_t format, uint8_t* p, float value)
{
    switch (format) {
    case SampleFormatInt16: {
        // The cast cuts toward zero: 0.5 becomes 16383.5, is stored as 16383 and lies in memory as
        // FF 3F.
        int16_t stored = int16_t(double(ClampToUnit(value)) * 32767.0);
        p[0] = uint8_t(stored);
        p[1] = uint8_t(uint16_t(stored) >> 8);
        break;
    }
    case SampleFormatInt24: {
        // The step through int32_t is needed because converting a negative double straight to
        // uint32_t is undefined. The low three bytes keep the sign for Decode: -1 is stored as FF
        // FF FF.
        uint32_t stored = uint32_t(int32_t(double(ClampToUnit(value)) * 8388607.0));
        p[0] = uint8_t(stored);
        p[1] = uint8_t(stored >> 8);
        p[2] = uint8_t(stored >> 16);
        break;
    }
    case SampleFormatFloat:
        // Floats are stored without the clamp; memcpy is used because p need not be aligned for a
        // float.
        std::memcpy(p, &value, sizeof value);
        break;
    default:
        break;
    }
}
