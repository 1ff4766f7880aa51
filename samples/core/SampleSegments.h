#pragma once
// Byte-level access to the channel segments of a Sample's stored data, for
// the code that decodes, reads, writes and filters it.

#include <cstdint>

class Sample;

// 2, 3 or 4 bytes for the stored formats 1, 2 and 3; 0 for none.
int32_t StoredBytesPerSample(int32_t format);

// Stored frame 0 of the channel's segment in the buffer set of the sample's
// format, with the frames the segment holds between its guard samples; null
// (and 0) when the channel is out of range or its segment holds no memory.
uint8_t* GetChannelFrames(const Sample& sample, int32_t channel, int32_t& frames);

// The stored value at p (of the format) as a float: 16-bit × 2^-15, 24-bit ×
// 2^-23, floats as stored.
float DecodeStoredValue(int32_t format, const uint8_t* p);

// Stores a value at p in the format: integers clamped to -1..1 and scaled by
// 32767 or 8388607, truncated toward zero; floats as they are.
void EncodeStoredValue(int32_t format, uint8_t* p, float value);
