#pragma once
// The start, end and loop frames of an Emulator III sample header.

#include "converter/files/ByteBuffer.h"

#include <cstdint>

// The header kind of a header byte: 1 below 0x40, 2 up to 0x5F, 3 from 0x60
// (two channels).
int ClassifyHighNibble(uint8_t byte);

struct EmuSamplePoints {
    int32_t sampleStart = 0;
    int32_t sampleEnd = 0;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
};

// The frames of the sample at offset: inside an "E3S1" chunk the fields lie
// as written, a bare sample's 9 bytes earlier. Positions beyond the buffer
// count as 0.
EmuSamplePoints GetE3SamplePoints(const ByteBuffer& bank, int32_t offset);
