// Sample data decoding: the data of an open file, whose header a reader has
// parsed, into the buffer set of the stored format. 8- and 16-bit data is
// stored as 16-bit integers, 24-bit data as packed 24-bit integers, 32-bit
// data as floats. Data of another rate is converted to the target rate on
// load by 4-point Lagrange interpolation; windowed reading reads 128,000
// frames from a window start; both ends of every segment are padded for the
// interpolating voice kernels.

#include "gp/src/Files/File.h"
#include "samples/files/InterleavedFrames.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFileChunks.h"
#include "samples/core/SampleFiles.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/core/SampleSegments.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Guard samples on each side of a segment that take the value of the
// nearest frame; the outer ones stay as allocated.
constexpr int32_t EdgePadding = 8;

// The most bytes one read puts straight into a segment.
constexpr int64_t DirectReadBytes = int64_t(1) << 30;

// The fewest bytes one read through the scratch buffer takes, when the
// buffer holds them: fewer system calls per load, and the split still reads
// them from the processor's second-level cache.
constexpr int64_t ScratchReadBytes = 384 << 10;
static_assert(ScratchReadBytes <= DecodeScratchBytes);

int32_t StoredFormatForBits(int32_t bits)
{
    switch (bits) {
    case 8:
    case 16:
        return SampleFormatInt16;
    case 24:
        return SampleFormatInt24;
    case 32:
        return SampleFormatFloat;
    default:
        return SampleFormatNone;
    }
}

// Reads the next count bytes; a short read is completed with zeros. Bytes
// that the held ones cover are copied from there, the file's position moved
// past them. False when nothing could be read.
bool ReadChunk(File& file, uint8_t* buffer, uint32_t count, const HeldFileBytes* held = nullptr)
{
    if (held != nullptr && CopyHeldBytes(*held, file, file.Tell64(), buffer, count))
        return true;
    uint32_t got = file.Read(buffer, count);
    if (got == 0)
        return false;
    std::memset(buffer + got, 0, count - got);
    return true;
}

// The frame-0 pointers of the segments that receive the file's channels: a
// mono file's one channel goes to the mono destination channel.
struct ChannelPointers {
    uint8_t* frames[Sample::MaxChannels] = {};
    int32_t capacity = INT32_MAX;

    ChannelPointers(const Sample& sample, int32_t monoChannel)
    {
        for (int32_t c = 0; c < sample.channelCount; ++c) {
            int32_t held;
            frames[c] = GetChannelFrames(sample, sample.channelCount == 1 ? monoChannel : c, held);
            capacity = std::min(capacity, frames[c] ? held : 0);
        }
    }
};

// Stores interleaved file frames (big-endian ones with bigEndian) into the
// segments from frame at: 8-bit data as (unsigned byte − 128, or with
// bigEndian signed byte) × 256, the other depths as they are, in
// little-endian order.
void StoreFrames(const uint8_t* source, int64_t frames, int32_t channels, int32_t fileBytes, bool bigEndian,
                 const ChannelPointers& dest, int64_t at)
{
    if (fileBytes == 1) {
        for (int32_t c = 0; c < channels; ++c) {
            const uint8_t* in = source + c;
            uint8_t* out = dest.frames[c] + at * 2;
            for (int64_t f = 0; f < frames; ++f) {
                int value = bigEndian ? int8_t(in[f * channels]) : int(in[f * channels]) - 128;
                uint16_t stored = uint16_t(value * 256);
                out[2 * f] = uint8_t(stored);
                out[2 * f + 1] = uint8_t(stored >> 8);
            }
        }
        return;
    }
    uint8_t* out[Sample::MaxChannels];
    for (int32_t c = 0; c < channels; ++c)
        out[c] = dest.frames[c] + at * fileBytes;
    SplitInterleavedFrames(source, frames, channels, fileBytes, bigEndian, out);
}

// Reads size bytes of whole frames into the segments from frame 0 without
// conversion; answers the frames stored. One channel of 16 bits or more is
// read straight into its segment; others pass through the scratch buffer.
int64_t ReadFrames(File& file, int64_t size, const Sample& sample, const ChannelPointers& dest, bool bigEndian,
                   uint8_t* scratch, const HeldFileBytes* held = nullptr)
{
    const int32_t fileBytes = sample.bitsPerSample / 8;
    const int64_t frameBytes = int64_t(sample.channelCount) * fileBytes;
    const bool direct = sample.channelCount == 1 && fileBytes > 1;
    // Straight into the segment, the reads need not fit the scratch buffer:
    // up to 1 GiB each, as few system calls as can be. Through the scratch
    // buffer, chunks small enough to stay in the processor's cache for the
    // split: a chunk per channel, at least ScratchReadBytes (192 KiB reads
    // of stereo data measured about a tenth slower, larger ones no faster).
    const int64_t chunkBytes =
        direct ? DirectReadBytes / frameBytes * frameBytes
               : std::max(int64_t(sample.channelCount) * DecodeChunkBytesPerChannel, ScratchReadBytes) / frameBytes *
                     frameBytes;
    size = std::min(size, int64_t(dest.capacity) * frameBytes);
    int64_t stored = 0;
    for (int64_t left = size; left > 0;) {
        uint32_t count = uint32_t(std::min(chunkBytes, left));
        uint8_t* buffer = direct ? dest.frames[0] + stored * fileBytes : scratch;
        if (!ReadChunk(file, buffer, count, held))
            break;
        int64_t frames = count / frameBytes;
        if (!direct)
            StoreFrames(scratch, frames, sample.channelCount, fileBytes, bigEndian, dest, stored);
        else if (bigEndian)
            SwapSampleBytes(buffer, count, fileBytes);
        stored += frames;
        left -= count;
    }
    return stored;
}

// A file sample scaled to -1..1.
template <int Bytes>
double FileValue(const uint8_t* p, bool signed8)
{
    if constexpr (Bytes == 1)
        return (signed8 ? int8_t(p[0]) : int(p[0]) - 128) * (1.0 / 128.0);
    else if constexpr (Bytes == 2)
        return int16_t(uint16_t(p[0] | p[1] << 8)) * (1.0 / 32768.0);
    else if constexpr (Bytes == 3)
        return (int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) *
               (1.0 / 8388608.0);
    else {
        float value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
}

// An interpolated value into the stored format: integers clamped to -1..1
// and scaled by 32767 or 8388607 (truncated toward zero), floats unclamped.
template <int Bytes>
void StoreInterpolated(uint8_t* out, double value)
{
    if constexpr (Bytes == 4) {
        float stored = float(value);
        std::memcpy(out, &stored, sizeof stored);
    } else {
        value = value > 1.0 ? 1.0 : value < -1.0 ? -1.0 : value;
        if constexpr (Bytes == 3) {
            uint32_t stored = uint32_t(int32_t(value * 8388607.0));
            out[0] = uint8_t(stored);
            out[1] = uint8_t(stored >> 8);
            out[2] = uint8_t(stored >> 16);
        } else {
            uint16_t stored = uint16_t(int16_t(value * 32767.0));
            out[0] = uint8_t(stored);
            out[1] = uint8_t(stored >> 8);
        }
    }
}

// The first frames of the file's loop, taken while they pass through the
// block: what the interpolation reads past the loop's end for the frames it
// makes inside the loop, as the voice does when it wraps. Where the loop
// ends with the data they stand in for silence in the data itself; where the
// file's frames follow the loop, the data reads those (they are what any
// other loop over that spot plays) and the frames made with the loop's head
// are kept beside the data, in the sample's loop seam.
struct LoopHead {
    static constexpr int Frames = 2;
    int64_t start = 0, end = 0;
    bool endsWithData = false;
    bool taken = false;
    double values[Frames][Sample::MaxChannels] = {};
    // Where the frames made with the head are kept when the file's frames
    // go on; none for data that is not converted.
    LoopSeamFrames* seam = nullptr;

    bool Wanted() const { return end - start >= Frames; }
};

// Output frames from k on, up to outFrames: frame k is the cubic Lagrange
// interpolation through file frames i-1 .. i+2 at x = k × ratio (i =
// floor(x)), read from the block of interleaved file frames base ..
// readEnd - 1; frames before the first and past the data count as 0. Unless
// the data ends with the block, it stops at the first frame that would read
// past the block. Output frames inside the file's loop whose reads reach
// past its end read the loop's first frames there: in the data when the
// loop ends with it, else in the loop's seam. Answers the next output frame.
template <int Bytes>
int64_t InterpolateBlock(const uint8_t* block, int64_t base, int64_t readEnd, bool dataEnds, int32_t channels,
                         bool signed8, double ratio, int64_t k, int64_t outFrames, uint8_t* const* dest,
                         LoopHead& loop)
{
    constexpr int StoredBytes = Bytes == 1 ? 2 : Bytes;
    const int64_t frameBytes = int64_t(channels) * Bytes;
    auto value = [&](int64_t frame, int32_t c, bool wraps) {
        if (wraps && frame >= loop.end)
            return loop.values[frame - loop.end][c];
        if (frame < 0 || frame >= readEnd)
            return 0.0;
        return FileValue<Bytes>(block + (frame - base) * frameBytes + int64_t(c) * Bytes, signed8);
    };
    for (; k < outFrames; ++k) {
        double x = double(k) * ratio;
        int64_t i = int64_t(x);
        if ((!dataEnds && i + 2 >= readEnd) || i >= readEnd)
            break;
        const bool wraps = loop.taken && x < double(loop.end) && i + 2 >= loop.end;
        LoopSeamFrames* seam = wraps && !loop.endsWithData ? loop.seam : nullptr;
        if (seam != nullptr) {
            if (seam->to == seam->from)
                seam->from = int32_t(k);
            seam->to = int32_t(k + 1);
            if (seam->to - seam->from > LoopSeamFrames::Capacity)
                seam = nullptr;
        }
        double f = x - double(i);
        double w0 = -f * (f - 1.0) * (f - 2.0) / 6.0;
        double w1 = (f + 1.0) * (f - 1.0) * (f - 2.0) / 2.0;
        double w2 = -(f + 1.0) * f * (f - 2.0) / 2.0;
        double w3 = (f + 1.0) * f * (f - 1.0) / 6.0;
        // Inside the data and away from the loop's head every read is a
        // frame of the block, one frame after another.
        if (!wraps && i >= 1 && i + 2 < readEnd) {
            const uint8_t* frame = block + (i - 1 - base) * frameBytes;
            for (int32_t c = 0; c < channels; ++c) {
                const uint8_t* p = frame + int64_t(c) * Bytes;
                StoreInterpolated<StoredBytes>(
                    dest[c] + k * StoredBytes,
                    w0 * FileValue<Bytes>(p, signed8) + w1 * FileValue<Bytes>(p + frameBytes, signed8) +
                        w2 * FileValue<Bytes>(p + 2 * frameBytes, signed8) +
                        w3 * FileValue<Bytes>(p + 3 * frameBytes, signed8));
            }
            continue;
        }
        for (int32_t c = 0; c < channels; ++c) {
            auto at = [&](bool head) {
                return w0 * value(i - 1, c, head) + w1 * value(i, c, head) + w2 * value(i + 1, c, head) +
                       w3 * value(i + 2, c, head);
            };
            StoreInterpolated<StoredBytes>(dest[c] + k * StoredBytes, at(wraps && loop.endsWithData));
            if (seam != nullptr)
                StoreInterpolated<StoredBytes>(seam->frames[c] + (k - seam->from) * StoredBytes, at(true));
        }
    }
    return k;
}

// The loop's seam made by the conversion stands when every frame it needed
// fitted, in the segment of each channel (a mono file's in its destination
// channel's).
void KeepLoopSeam(const LoopHead& loop, double ratio, int32_t channels, int32_t monoChannel)
{
    if (loop.seam == nullptr)
        return;
    LoopSeamFrames& seam = *loop.seam;
    if (seam.to <= seam.from || seam.to - seam.from > LoopSeamFrames::Capacity)
        return;
    if (channels == 1 && monoChannel > 0) {
        std::memcpy(seam.frames[monoChannel], seam.frames[0], sizeof seam.frames[0]);
        std::memset(seam.frames[0], 0, sizeof seam.frames[0]);
    }
    seam.loopLength = int32_t(std::llround(double(loop.end - loop.start) / ratio));
}

// Converts fileFrames frames of the file to the stored rate (see
// InterpolateBlock). The data is read chunk by chunk; each chunk keeps the
// last frames of the one before it, so the interpolation runs on across
// chunk borders; 8-bit data goes through Sample::ResampleInt8Block. Answers
// the frames stored (fewer than outFrames only when the file ended early).
template <int Bytes>
int64_t ResampleFrames(File& file, int64_t fileFrames, Sample& sample, const ChannelPointers& dest, bool bigEndian,
                       double ratio, int64_t outFrames, uint8_t* scratch, int32_t monoChannel,
                       FileLoopSpan span)
{
    const int32_t channels = sample.channelCount;
    const int64_t frameBytes = int64_t(channels) * Bytes;
    const int64_t chunkFrames = DecodeChunkBytesPerChannel / Bytes;
    const int64_t keptFrames = DecodeOverlapBytesPerChannel / Bytes;
    outFrames = std::min<int64_t>(outFrames, dest.capacity);

    LoopHead loop;
    loop.start = span.start;
    loop.end = std::min(span.end, fileFrames);
    loop.endsWithData = span.end >= fileFrames;
    sample.loopSeam.Drop();
    if (loop.Wanted() && !loop.endsWithData && channels <= LoopSeamFrames::Channels) {
        loop.seam = sample.loopSeam.Make();
        if (loop.seam != nullptr) {
            loop.seam->from = loop.seam->to = 0;
            loop.seam->loopStart = double(loop.start) / ratio;
        }
    }
    int64_t base = 0;         // the file frame at the start of the scratch buffer
    int64_t bufferFrames = 0; // the frames it holds
    int64_t readEnd = 0;      // the file frame after the last one read
    bool atEnd = fileFrames == 0;
    for (int64_t k = 0;;) {
        if (loop.Wanted() && !loop.taken && base <= loop.start && loop.start + LoopHead::Frames <= readEnd) {
            for (int f = 0; f < LoopHead::Frames; ++f)
                for (int32_t c = 0; c < channels; ++c)
                    loop.values[f][c] = FileValue<Bytes>(
                        scratch + (loop.start + f - base) * frameBytes + int64_t(c) * Bytes, bigEndian);
            loop.taken = true;
        }
        if constexpr (Bytes == 1)
            k = sample.ResampleInt8Block(scratch, base, readEnd, atEnd, k, outFrames, ratio, bigEndian, monoChannel);
        else
            k = InterpolateBlock<Bytes>(scratch, base, readEnd, atEnd, channels, bigEndian, ratio, k, outFrames,
                                        dest.frames, loop);
        if (k >= outFrames || atEnd) {
            KeepLoopSeam(loop, ratio, channels, monoChannel);
            return k;
        }
        int64_t keep = std::min(bufferFrames, keptFrames);
        std::memmove(scratch, scratch + (bufferFrames - keep) * frameBytes, size_t(keep * frameBytes));
        base = readEnd - keep;
        bufferFrames = keep;
        int64_t frames = std::min(chunkFrames, fileFrames - readEnd);
        uint8_t* chunk = scratch + keep * frameBytes;
        if (!ReadChunk(file, chunk, uint32_t(frames * frameBytes))) {
            atEnd = true;
            continue;
        }
        if (bigEndian)
            SwapSampleBytes(chunk, frames * frameBytes, Bytes);
        bufferFrames += frames;
        readEnd += frames;
        atEnd = readEnd == fileFrames;
    }
}

int64_t Resample(File& file, int64_t fileFrames, Sample& sample, const ChannelPointers& dest, bool bigEndian,
                 double ratio, int64_t outFrames, uint8_t* scratch, int32_t monoChannel, FileLoopSpan loop)
{
    switch (sample.bitsPerSample) {
    case 8:
        return ResampleFrames<1>(file, fileFrames, sample, dest, bigEndian, ratio, outFrames, scratch, monoChannel,
                                 loop);
    case 16:
        return ResampleFrames<2>(file, fileFrames, sample, dest, bigEndian, ratio, outFrames, scratch, monoChannel,
                                 loop);
    case 24:
        return ResampleFrames<3>(file, fileFrames, sample, dest, bigEndian, ratio, outFrames, scratch, monoChannel,
                                 loop);
    default:
        return ResampleFrames<4>(file, fileFrames, sample, dest, bigEndian, ratio, outFrames, scratch, monoChannel,
                                 loop);
    }
}

// File frames per stored frame for data converted in memory: the rates'
// ratio, moved by at most half a stored frame over the file's loop so that
// the loop takes a whole number of stored frames. Its start and length then
// scale to the stored rate and back without a remainder, and a voice that
// wraps the loop meets the phase it left, where the rates' own ratio would
// leave a fraction of a frame at every wrap.
// Kept as the two whole spans it relates (file frames to stored frames), so
// that the stored frame count is exact: a 48,000-frame file at 48 kHz keeps
// all of its 44,100 frames at 44.1 kHz, where a quotient of doubles can fall
// just short of a whole number and lose the last frame.
struct StoredSpan {
    int64_t fileFrames;
    int64_t storedFrames;

    double Ratio() const { return double(fileFrames) / double(storedFrames); }
    int64_t Stored(int64_t frames) const
    {
        return int64_t(static_cast<__int128>(frames) * storedFrames / fileFrames);
    }
};

StoredSpan InMemorySpan(int32_t fileRate, int32_t targetRate, FileLoopSpan loop, int64_t fileFrames)
{
    const double ratio = double(fileRate) / double(targetRate);
    const int64_t length = std::min(loop.end, fileFrames) - loop.start;
    // A loop that keeps no whole frame at the target rate is dropped by the
    // readers; it moves nothing.
    if (loop.start < 0 || length < 1 || double(length) / ratio < 1.0)
        return {fileRate, targetRate};
    return {length, int64_t(std::round(double(length) / ratio))};
}

// The 8 guard samples on each side of the frames take the value of the
// first or the last frame.
void PadSegmentEdges(const Sample& sample)
{
    if (sample.frameCount < 1)
        return;
    const int32_t bytes = StoredBytesPerSample(sample.format);
    for (int32_t c = 0; c < sample.channelCount; ++c) {
        int32_t held;
        uint8_t* frames = GetChannelFrames(sample, c, held);
        if (!frames || held < sample.frameCount)
            continue;
        uint8_t* last = frames + int64_t(sample.frameCount - 1) * bytes;
        for (int32_t k = 1; k <= EdgePadding; ++k) {
            std::memcpy(frames - k * bytes, frames, size_t(bytes));
            std::memcpy(last + k * bytes, last, size_t(bytes));
        }
    }
}

// Clears what the segments hold past the frames stored: the part of a
// short read that never came.
void ClearUnreadFrames(const Sample& sample, const ChannelPointers& dest, int64_t stored)
{
    const int32_t bytes = StoredBytesPerSample(sample.format);
    for (int32_t c = 0; c < sample.channelCount; ++c)
        if (dest.frames[c] && stored < dest.capacity)
            std::memset(dest.frames[c] + stored * bytes, 0, size_t(dest.capacity - stored) * size_t(bytes));
}

// Buffers of frames frames for each of segments segments in the set of the
// format, keeping the header's frame and channel counts.
int32_t AllocateSegments(Sample& sample, int32_t format, int32_t frames, int32_t segments, SegmentClear clear)
{
    int32_t headerFrames = sample.frameCount;
    int32_t channels = sample.channelCount;
    int32_t result = sample.AllocateData(format, segments, frames, clear);
    sample.frameCount = headerFrames;
    sample.channelCount = channels;
    return result;
}

// The resident head of a streamed sample, read through the streaming
// library with a client of its own: the preload frames from the first
// resident frame, and 8 more into the guard samples where the file has them.
// Without the library, or when it refuses, the head stays silent.
void ReadPreload(Sample& sample, const File& file, int64_t fileFrames, int32_t fileBytes, bool bigEndian,
                 int32_t monoChannel)
{
    const DfdEntryPoints& calls = SampleStreamingCalls;
    if (calls.LoadSegment == nullptr || calls.GetSegment == nullptr || calls.Initialize == nullptr ||
        calls.SetBufferSize == nullptr || calls.Terminate == nullptr)
        return;
    ChannelPointers dest(sample, monoChannel);
    const int64_t frames = std::min<int64_t>(int64_t(dest.capacity) + 8, fileFrames - sample.streamStart);
    if (frames <= 0 || sample.streamStart < 0)
        return;
    const int32_t client = calls.Initialize();
    if (client < 0)
        return;
    void* channels[Sample::MaxChannels] = {};
    for (int32_t c = 0; c < sample.channelCount; ++c)
        channels[c] = dest.frames[c] != nullptr ? dest.frames[c] - ChannelSegment16::GuardSamples * fileBytes : nullptr;
    const int64_t frameBytes = int64_t(fileBytes) * sample.channelCount;
    const int64_t position = sample.dataOffset + int64_t(sample.streamStart) * frameBytes;
    calls.SetBufferSize(client, frames * frameBytes, 0);
    if (calls.LoadSegment(client, file.GetDescriptor(), position, frames * frameBytes, 1) != 0)
        calls.GetSegment(client, bigEndian ? 1 : 0, fileBytes * 8, channels, sample.channelCount,
                         ChannelSegment16::GuardSamples, int32_t(frames), position, -1);
    calls.Terminate(client);
}

} // namespace

int64_t Sample::ResampleInt8Block(const uint8_t* block, int64_t base, int64_t readEnd, bool lastBlock,
                                  int64_t outputPosition, int64_t outputEnd, double ratio, bool signedData,
                                  int32_t monoChannel)
{
    ChannelPointers dest(*this, monoChannel);
    LoopHead none;
    return InterpolateBlock<1>(block, base, readEnd, lastBlock, channelCount, signedData, ratio, outputPosition,
                               std::min<int64_t>(outputEnd, dest.capacity), dest.frames, none);
}

int32_t Sample::DecodeData(File& file, int64_t dataSize, bool bigEndian, int32_t monoChannel, FileLoopSpan loop,
                           const HeldFileBytes* held)
{
    if (headerOnly)
        return SampleLoadOk;
    const int32_t storedFormat = StoredFormatForBits(bitsPerSample);
    if (storedFormat == SampleFormatNone || channelCount < 1 || channelCount > MaxChannels)
        return SampleLoadUnsupportedFormat;
    if (monoChannel < 0 || monoChannel >= MaxChannels)
        return SampleLoadWrongChannelCount;
    // A mono file loaded whole or streamed fills the destination channel's
    // segment; the sample then has the channels up to it, the others silent.
    const int32_t segments = channelCount == 1 && loadMode != 2 ? monoChannel + 1 : channelCount;
    uint8_t* scratch = GetDecodeScratch();
    if (!scratch)
        return SampleLoadOutOfMemory;
    const int32_t fileBytes = bitsPerSample / 8;
    const int64_t frameBytes = int64_t(channelCount) * fileBytes;

    if (loadMode != 2) {
        streamed = 0;
        const bool rateDiffers = targetRate != 0 && targetRate != sampleRate;
        const double ratio = rateDiffers ? double(sampleRate) / double(targetRate) : 1.0;
        const int64_t fileFrames = std::min<int64_t>(dataSize / frameBytes, frameCount);

        if (SampleStreamingAvailable && preloadBytes > 0 && int64_t(preloadBytes) * channelCount < dataSize) {
            // The sample stays on disk; only its preload region is held.
            if (loadMode != 0)
                return SampleLoadNotForStreamed;
            if (bitsPerSample == 8)
                return SampleLoadNotThisFormat;
            int32_t result =
                AllocateSegments(*this, storedFormat, preloadBytes / fileBytes, segments, SegmentClear::All);
            if (result != SampleLoadOk)
                return result;
            streamed = 1;
            ReadPreload(*this, file, fileFrames, fileBytes, bigEndian, monoChannel);
            channelCount = segments;
            if (rateDiffers)
                playbackRatio *= ratio;
            return SampleLoadOk;
        }

        if (loadMode == 0) {
            const StoredSpan span = rateDiffers ? InMemorySpan(sampleRate, targetRate, loop, fileFrames) : StoredSpan{1, 1};
            const double storedRatio = rateDiffers ? span.Ratio() : 1.0;
            int64_t storedFrames = fileFrames;
            if (rateDiffers) {
                storedFrames = span.Stored(fileFrames);
                // Too few frames to leave one at the target rate: no data.
                if (storedFrames == 0)
                    return SampleLoadBadFile;
                if (storedFrames > INT32_MAX)
                    return SampleLoadOutOfMemory;
                fileFramesPerStoredFrame = storedRatio;
                sampleRate = targetRate;
                // The frames lie storedRatio file frames apart, not the
                // rates' ratio: the increment makes up the difference, so
                // that the attack keeps the file's pitch as the loop does.
                tuneRatio *= ratio / storedRatio;
                playbackRatio *= ratio / storedRatio;
            }
            // Every frame of the file's channels is read or, past the end of a
            // short file, cleared; the silent segments before a mono
            // destination channel are cleared whole.
            SegmentClear clear = segments == channelCount ? SegmentClear::GuardsOnly : SegmentClear::All;
            int32_t result = AllocateSegments(*this, storedFormat, int32_t(storedFrames), segments, clear);
            if (result != SampleLoadOk)
                return result;
            ChannelPointers dest(*this, monoChannel);
            int64_t stored = rateDiffers
                ? Resample(file, fileFrames, *this, dest, bigEndian, storedRatio, storedFrames, scratch, monoChannel,
                           loop)
                : ReadFrames(file, fileFrames * frameBytes, *this, dest, bigEndian, scratch, held);
            ClearUnreadFrames(*this, dest, stored);
            frameCount = int32_t(std::min<int64_t>(storedFrames, stored));
            channelCount = segments;
            PadSegmentEdges(*this);
            return SampleLoadOk;
        }

        // The first window: data stays at the file's rate.
        if (rateDiffers)
            playbackRatio *= ratio;
        int32_t result =
            AllocateSegments(*this, storedFormat, FileWindowFrames, channelCount, SegmentClear::GuardsOnly);
        if (result != SampleLoadOk)
            return result;
        loadMode = 2;
    }

    // A window of the file from the window start frame, within the data.
    if (windowStart < 0)
        return SampleLoadCannotOpen;
    const int64_t position = dataOffset + frameBytes * windowStart;
    const int64_t limit = std::min(dataEnd, file.GetSize64());
    int64_t size = std::min(int64_t(FileWindowFrames) * frameBytes, limit - position);
    if (size < 0 || !SeekFileTo(file, position))
        return SampleLoadCannotOpen;
    ChannelPointers dest(*this, 0);
    if (format != storedFormat || dest.capacity < FileWindowFrames) {
        int32_t result =
            AllocateSegments(*this, storedFormat, FileWindowFrames, channelCount, SegmentClear::GuardsOnly);
        if (result != SampleLoadOk)
            return result;
        dest = ChannelPointers(*this, 0);
    }
    frameCount = int32_t(ReadFrames(file, size - size % frameBytes, *this, dest, bigEndian, scratch));
    ClearUnreadFrames(*this, dest, frameCount);
    PadSegmentEdges(*this);
    return SampleLoadOk;
}
