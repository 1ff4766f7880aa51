#pragma once
// The loop container the REX library stand-in reads: an IFF form of our
// own. Sizes and numbers are big-endian; chunks are padded to even sizes.
//
//   "FORM" size "VRXL"
//   "INFO" 36    nine int32: channels (1, 2), sample rate (1..1000000),
//                slice count, tempo and original tempo (beats per minute
//                x 1000, above 0), length in ticks (above 0), time
//                signature numerator and denominator, bits (16, 24)
//   "CRTR"       optional: five texts (name, copyright, URL, e-mail,
//                comments), each zero-terminated, at most 255 bytes
//   "SLCE"       slice count records of three int32: position in ticks
//                (0 up to the length), first frame, frame count (above 0);
//                every slice lies within the frames
//   "SDAT"       the frames: signed PCM, channels interleaved, big-endian
//
// Anything else - a missing chunk, a count that disagrees with the table,
// a size past the form - is no loop.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct RexLoopSlice {
    int32_t position = 0;
    int32_t firstFrame = 0;
    int32_t frameCount = 0;
};

struct RexLoop {
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int32_t tempo = 0;
    int32_t originalTempo = 0;
    int32_t ppqLength = 0;
    int32_t numerator = 0;
    int32_t denominator = 0;
    int32_t bitDepth = 0;
    bool hasCreator = false;
    std::array<std::string, 5> creator;
    std::vector<RexLoopSlice> slices;
    // One float per stored sample, interleaved, value / 2^(bits-1).
    std::vector<float> frames;

    int64_t FrameCount() const { return channels > 0 ? static_cast<int64_t>(frames.size()) / channels : 0; }
};

// True when the bytes are a well-formed container; loop is filled then.
bool ParseRexLoop(const uint8_t* bytes, int64_t size, RexLoop& loop);

// A slice's length at the output rate: trunc(frames x output / loop rate),
// at least 1.
int32_t RexSliceLength(const RexLoop& loop, const RexLoopSlice& slice, int32_t outputRate);

// Writes the output frames [start, start + count) of the slice at the
// output rate into the channel buffers (right may be null): the stored
// frames at the loop's rate, else linearly interpolated between them.
void RenderRexSlice(const RexLoop& loop, const RexLoopSlice& slice, int32_t outputRate, int64_t start, int32_t count,
                    float* left, float* right);
