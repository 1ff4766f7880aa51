#pragma once
// The two steps between a file's interleaved sample data and a Sample's
// per-channel segments: splitting frames into channels and putting
// big-endian samples into the little-endian order of the stored formats.
// Both work on samples of 2, 3 or 4 bytes, a few frames at a time with SSE2
// where the layout allows, and give exactly the bytes that one sample at a
// time would.

#include <cstdint>

// Writes sample c of each of the count frames at in to out[c], one after
// the other, for every channel; with bigEndian the bytes of each sample are
// reversed on the way. One pass over the data; in and the out buffers must
// not overlap.
void SplitInterleavedFrames(const uint8_t* in, int64_t count, int32_t channels, int32_t bytes, bool bigEndian,
                            uint8_t* const* out);

// Reverses the bytes of each whole sample in place; a trailing part of a
// sample stays as it is.
void SwapSampleBytes(uint8_t* data, int64_t byteCount, int32_t bytes);
