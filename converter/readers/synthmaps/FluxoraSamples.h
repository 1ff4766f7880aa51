#pragma once
// The frames of an embedded map entry as 16-bit PCM, ready for a WAV or
// AIFF file.

#include "converter/files/ByteBuffer.h"
#include "converter/readers/synthmaps/FluxoraMap.h"

#include <cstdint>

// A full-scale float as a 16-bit sample: times 32768, truncated toward
// zero and held to -32768..32767, so +1.0 stays the loudest positive value
// instead of wrapping to the loudest negative one; NaN is silence.
int16_t FluxoraSampleValue(float value);

struct FluxoraFrames {
    int32_t frames = 0;
    int32_t channels = 0;
    int32_t rate = 0;
    // Interleaved little-endian 16-bit samples.
    ByteBuffer data;
};

// The most channels an entry's sample file gets: as many as a sample of the
// module plays.
constexpr int32_t FluxoraMaxChannels = 16;

// The entry's frames: a one-frame entry holds one mono value; channels
// stored one after the other are interleaved. False, with a log line, when
// the counts are not positive, the entry has more channels than a sample
// file gets or its floats do not fit its block.
bool ReadFluxoraFrames(const ByteBuffer& map, const FluxoraMapLayout& layout, const FluxoraRecord& record,
                       FluxoraFrames& out);
