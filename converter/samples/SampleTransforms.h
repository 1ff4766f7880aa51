#pragma once
// In-memory transforms of extracted sample data: joining two channels,
// unrolling a forward/backward loop, preparing a Roland sample and its
// loop, and the Roland low-pass filter.

#include "converter/files/ByteBuffer.h"

#include <cstdint>

// Join flags of ConvertSampleData.
enum SampleJoinFlags : int32_t {
    SwapFirst = 1,
    SwapSecond = 2,
    PlanarJoin = 4,
};

// The first buffer becomes the two channels: interleaved frames (first,
// second) or, planar, the first channel followed by the second; samples
// of a width of bits change byte order where their flag says. The second
// buffer holds at least as many bytes as the first.
void ConvertSampleData(int bitsPerSample, ByteBuffer& first, ByteBuffer& second, int32_t flags);

// Appends the backward pass of the 16-bit loop loopStart..loopEnd and
// moves loopEnd to the end of it. A loop from frame 0 repeats frame 0.
void UnrollBackwardLoop(int32_t loopStart, ByteBuffer& data, int32_t& loopEnd, int channels);

struct RolandSampleLoop {
    int32_t start = 0;
    int32_t byteLength = 0;
    int32_t loopValue = 0;
    int32_t loopEnd = 0;
};
// Reads the sample record at recordOffset of the image and, by its loop
// mode, reverses the sample data at dataPosition in place or renders its
// forward/backward loop forward into result.
RolandSampleLoop PrepareRolandSampleLoop(ByteBuffer& result, ByteBuffer& image, int32_t recordOffset,
                                         int32_t dataPosition, bool keepMode);

// The 19-tap low-pass filter of Roland sample data, in place, each output
// centred on its input sample; samples past the end count as silence, and
// before the start as the first sample. Both answer 1.
int FilterRolandSamplesMono(int16_t* samples, int32_t count);
// Interleaved stereo, count 16-bit values; each channel filtered alike.
int FilterRolandSamplesStereo(int16_t* samples, int32_t count);
