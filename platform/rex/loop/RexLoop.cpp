/*
 * Parses a big-endian chunk container into a RexLoop and renders single slices of it as float
 * audio at a chosen output rate. ParseRexLoop first walks the chunks and only notes where the
 * known ones lie, so they may come in any order. It then runs the readers in a fixed order,
 * because the frames need the checked channel count and bit depth, and the slices need the
 * resulting frame count. RexSliceLength and RenderRexSlice only read the loop, and divide by rates
 * that must not be zero.
 */
#include "platform/rex/loop/RexLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t InfoSize = 36;
constexpr int32_t SliceRecordSize = 12;
constexpr int32_t CreatorTextLimit = 255;

int32_t BE32(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

struct Chunk {
    const uint8_t* data = nullptr;
    // -1 marks a chunk that was not found; 0 is one that is present but empty.
    int64_t size = -1;
};

bool Is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

bool ReadCreator(const Chunk& chunk, RexLoop& loop)
{
    int64_t at = 0;
    for (std::string& text : loop.creator) {
        // The search is bounded by what is left of the chunk, so a missing terminator fails
        // instead of reading on. Empty texts are accepted, and so are bytes after the fifth
        // terminator.
        const auto* end = static_cast<const uint8_t*>(std::memchr(chunk.data + at, 0, static_cast<std::size_t>(chunk.size - at)));
        if (!end || end - (chunk.data + at) > CreatorTextLimit)
            return false;
        text.assign(reinterpret_cast<const char*>(chunk.data + at), static_cast<std::size_t>(end - (chunk.data + at)));
        at = end - chunk.data + 1;
        if (at > chunk.size)
            return false;
    }
    loop.hasCreator = true;
    return true;
}

bool ReadInfo(const Chunk& chunk, RexLoop& loop, int32_t& sliceCount)
{
    if (chunk.size != InfoSize)
        return false;
    const uint8_t* p = chunk.data;
    loop.channels = BE32(p);
    loop.sampleRate = BE32(p + 4);
    sliceCount = BE32(p + 8);
    loop.tempo = BE32(p + 12);
    loop.originalTempo = BE32(p + 16);
    loop.ppqLength = BE32(p + 20);
    loop.numerator = BE32(p + 24);
    loop.denominator = BE32(p + 28);
    loop.bitDepth = BE32(p + 32);
    return (loop.channels == 1 || loop.channels == 2) && loop.sampleRate >= 11025 && loop.sampleRate <= 1000000 &&
           sliceCount >= 0 && loop.tempo > 0 && loop.originalTempo > 0 && loop.ppqLength > 0 &&
           (loop.bitDepth == 16 || loop.bitDepth == 24);
}

bool ReadFrames(const Chunk& chunk, RexLoop& loop)
{
    const int bytes = loop.bitDepth / 8;
    if (chunk.size % (bytes * loop.channels) != 0)
        return false;
    const float scale = 1.0f / static_cast<float>(1 << (loop.bitDepth - 1));
    loop.frames.resize(static_cast<std::size_t>(chunk.size / bytes));
    for (std::size_t i = 0; i < loop.frames.size(); ++i) {
        const uint8_t* p = chunk.data + i * static_cast<std::size_t>(bytes);
        // A 24-bit sample is built in the top three bytes and shifted back down to extend its
        // sign: FF FF FF becomes -256, then -1. With 16 bits, 80 00 gives -32768, which scales to
        // -1.0.
        int32_t value = bytes == 2 ? int16_t(uint16_t(p[0] << 8 | p[1]))
                                   : (static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 |
                                                           uint32_t(p[2]) << 8) >> 8);
        loop.frames[i] = static_cast<float>(value) * scale;
    }
    return true;
}

bool ReadSlices(const Chunk& chunk, RexLoop& loop, int32_t sliceCount)
{
    if (chunk.size != int64_t(sliceCount) * SliceRecordSize)
        return false;
    const int64_t frames = loop.FrameCount();
    loop.slices.resize(static_cast<std::size_t>(sliceCount));
    for (int32_t i = 0; i < sliceCount; ++i) {
        const uint8_t* p = chunk.data + int64_t(i) * SliceRecordSize;
        RexLoopSlice& slice = loop.slices[static_cast<std::size_t>(i)];
        slice.position = BE32(p);
        slice.firstFrame = BE32(p + 4);
        slice.frameCount = BE32(p + 8);
        // The end is summed in 64 bits, since two large 32-bit fields could overflow and pass as a
        // small frame number.
        if (slice.position < 0 || slice.position > loop.ppqLength || slice.firstFrame < 0 || slice.frameCount <= 0 ||
            int64_t(slice.firstFrame) + slice.frameCount > frames)
            return false;
    }
    return true;
}

} // namespace

bool ParseRexLoop(const uint8_t* bytes, int64_t size, RexLoop& loop)
{
    if (!bytes || size < 12 || !Is(bytes, "FORM") || !Is(bytes + 8, "VRXL"))
        return false;
    const int64_t formEnd = 8 + int64_t(uint32_t(BE32(bytes + 4)));
    if (formEnd > size)
        return false;
    Chunk info, creator, slices, data;
    for (int64_t at = 12; at + 8 <= formEnd;) {
        // Taken as unsigned, so a size with its top bit set fails the bound below instead of
        // moving the walk backwards.
        const int64_t chunkSize = uint32_t(BE32(bytes + at + 4));
        if (at + 8 + chunkSize > formEnd)
            return false;
        const Chunk chunk{bytes + at + 8, chunkSize};
        Chunk* slot = Is(bytes + at, "INFO") ? &info
                      : Is(bytes + at, "CRTR") ? &creator
                      : Is(bytes + at, "SLCE") ? &slices
                      : Is(bytes + at, "SDAT") ? &data
                                               : nullptr;
        if (slot) {
            // A second chunk of a known kind refuses the whole form, while unknown kinds have no
            // slot and are skipped.
            if (slot->size >= 0)
                return false;
            *slot = chunk;
        }
        // The pad byte is not counted in the stored size: a 5-byte chunk moves the walk on by 14.
        at += 8 + chunkSize + (chunkSize & 1);
    }
    // Filled apart from the caller's loop, which stays as it was when a reader fails.
    RexLoop read;
    int32_t sliceCount = 0;
    if (info.size < 0 || slices.size < 0 || data.size < 0 || !ReadInfo(info, read, sliceCount) ||
        !ReadFrames(data, read) || !ReadSlices(slices, read, sliceCount) ||
        (creator.size >= 0 && !ReadCreator(creator, read)))
        return false;
    loop = std::move(read);
    return true;
}

int32_t RexSliceLength(const RexLoop& loop, const RexLoopSlice& slice, int32_t outputRate)
{
    // Widened before multiplying: 1000 frames at 44100 come out as 1088 at 48000.
    const int64_t length = int64_t(slice.frameCount) * outputRate / loop.sampleRate;
    return static_cast<int32_t>(std::clamp<int64_t>(length, 1, INT32_MAX));
}

void RenderRexSlice(const RexLoop& loop, const RexLoopSlice& slice, int32_t outputRate, int64_t start, int32_t count,
                    float* left, float* right)
{
    const int channels = loop.channels;
    const float* first = loop.frames.data() + int64_t(slice.firstFrame) * channels;
    const int64_t last = slice.frameCount - 1;
    const double step = static_cast<double>(loop.sampleRate) / outputRate;
    for (int32_t i = 0; i < count; ++i) {
        int64_t frame = start + i;
        float fraction = 0.0f;
        if (outputRate != loop.sampleRate) {
            // Computed from the absolute output frame, not accumulated, so consecutive blocks join
            // without drift. From 44100 to 48000 the step is 0.91875, so output frame 10 reads
            // 9.1875: frame 9 with fraction 0.1875.
            const double position = static_cast<double>(start + i) * step;
            frame = static_cast<int64_t>(position);
            fraction = static_cast<float>(position - static_cast<double>(frame));
        }
        // Past the end the last frame is held, and the zero fraction keeps the interpolation from
        // reading a frame beyond the slice.
        if (frame >= last) {
            frame = last;
            fraction = 0.0f;
        }
        for (int c = 0; c < channels; ++c) {
            float* out = c == 0 ? left : right;
            if (!out)
                continue;
            const float a = first[frame * channels + c];
            out[i] = fraction == 0.0f ? a : a + (first[(frame + 1) * channels + c] - a) * fraction;
        }
    }
}
