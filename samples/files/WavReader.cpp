// The WAV (RIFF WAVE) reader: integer PCM of 8, 16 and 24 bits and 32-bit
// float, plain or in the extensible form, with the root key and loops of the
// "smpl" chunk.

#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/File.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/Stream.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFileChunks.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/files/SampleReaderSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum class WavEncoding { Unsupported, Pcm, Float };

constexpr uint16_t PcmTag = 1;
constexpr uint16_t FloatTag = 3;
constexpr uint16_t ExtensibleTag = 0xFFFE;
// Bytes of "fmt " that the reader uses: up to the end of the sub-format.
constexpr uint32_t FmtBytes = 40;

// The sub-format GUIDs of PCM and float, in the usual Windows byte order and
// with their first eight bytes big-endian, both of which are found in files.
WavEncoding SubFormatEncoding(const unsigned char* guid)
{
    static constexpr unsigned char Tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (std::memcmp(guid + 8, Tail, 8) != 0)
        return WavEncoding::Unsupported;
    for (uint16_t code : {PcmTag, FloatTag}) {
        const unsigned char windowsOrder[8] = {uint8_t(code), 0, 0, 0, 0, 0, 0x10, 0};
        const unsigned char bigEndianOrder[8] = {0, 0, 0, uint8_t(code), 0, 0, 0, 0x10};
        if (std::memcmp(guid, windowsOrder, 8) == 0 || std::memcmp(guid, bigEndianOrder, 8) == 0)
            return code == PcmTag ? WavEncoding::Pcm : WavEncoding::Float;
    }
    return WavEncoding::Unsupported;
}

bool DepthFits(WavEncoding encoding, uint16_t bits)
{
    if (encoding == WavEncoding::Pcm)
        return bits == 8 || bits == 16 || bits == 24;
    return encoding == WavEncoding::Float && bits == 32;
}

// File frames counted in stored frames (times r), truncated. A product
// within rounding error of a whole frame is that frame: a loop that the
// conversion made a whole number of stored frames keeps that length.
int64_t StoredFrames(int64_t fileFrames, double r)
{
    const double v = double(fileFrames) * r;
    const double whole = std::round(v);
    return std::fabs(v - whole) <= whole * 1e-12 ? int64_t(whole) : int64_t(v);
}

// The loops of a "smpl" chunk: start and inclusive end of each record, in
// file frames. Records of fewer than 4 frames, records whose end lies before
// their start, loops that begin outside the sample and loops that keep no
// frame at the stored rate are dropped; the rest is fitted into the sample.
void ReadSmplLoops(Sample& sample, const unsigned char* smpl, int64_t chunkSize)
{
    int64_t frames = sample.frameCount;
    if (frames < MinFramesForFileLoops)
        return;
    int64_t records = std::min<int64_t>(LoadU32(smpl + 28, false), (chunkSize - 36) / 24);
    records = std::min<int64_t>(records, MaxLoopsFromFile);
    double r = 1.0 / sample.fileFramesPerStoredFrame;
    int32_t used = 0;
    for (int64_t i = 0; i < records; ++i) {
        const unsigned char* record = smpl + 36 + 24 * i;
        int64_t start = LoadU32(record + 8, false);
        int64_t end = LoadU32(record + 12, false);
        uint32_t playCount = LoadU32(record + 20, false);
        int64_t length = end - start + 1;
        if (length < 4)
            continue;
        int64_t s = StoredFrames(start, r);
        int64_t l = StoredFrames(length, r);
        if (s >= frames || l < 1)
            continue;
        if (s + l >= frames)
            l = frames - s;
        s = std::min(s, frames - 4);
        if (s + l >= frames)
            s = frames - l;
        AddFileLoop(sample, used, s, l, int32_t(std::min<uint32_t>(playCount, INT32_MAX)), false, SampleLoopUntilEnd);
    }
}

// The first loop of a "smpl" chunk that the sample keeps (4 frames or
// more), for a conversion on load to keep seamless and whole; empty
// without one.
FileLoopSpan FirstSmplLoop(SampleChunkReader& reader)
{
    SampleChunk chunk;
    unsigned char smpl[36 + 24 * MaxLoopsFromFile];
    FileLoopSpan loop;
    if (!reader.FindChunk(FourCharCode("smpl"), chunk) || chunk.size < 36 + 24 ||
        !reader.ReadContents(chunk, smpl, sizeof smpl))
        return loop;
    int64_t records = std::min<int64_t>(LoadU32(smpl + 28, false), (chunk.size - 36) / 24);
    records = std::min<int64_t>(records, MaxLoopsFromFile);
    for (int64_t i = 0; i < records; ++i) {
        const unsigned char* record = smpl + 36 + 24 * i;
        int64_t start = LoadU32(record + 8, false);
        int64_t end = LoadU32(record + 12, false);
        if (end - start + 1 >= 4) {
            loop.start = start;
            loop.end = end + 1;
            break;
        }
    }
    return loop;
}

} // namespace

int32_t Sample::ReadWav(const Path& path, int64_t offset, int64_t length)
{
    File file;
    if (file.Open(path, false, false, false, SampleReadTypeCode) != ResultOk)
        return SampleLoadCannotOpen;
    if (loadMode == 2)
        return DecodeData(file, 0, false, 0);
    int64_t end = SampleFileRegionEnd(file, offset, length);
    if (end < 0)
        return SampleLoadCannotOpen;

    bigEndianData = 0;
    SampleChunkReader reader(file, offset, end, false);
    if (!reader.FindForm(FourCharCode("RIFF"), FourCharCode("WAVE")))
        return SampleLoadNotThisFormat;
    SampleChunk fmtChunk;
    unsigned char fmt[FmtBytes];
    if (!reader.FindChunk(FourCharCode("fmt "), fmtChunk) || !reader.ReadContents(fmtChunk, fmt, FmtBytes))
        return SampleLoadBadFile;

    // A short "fmt " chunk reads as zeros where it ends; only the extensible
    // form needs its sub-format, which must be there.
    uint16_t tag = LoadU16(fmt, false);
    uint16_t channels = LoadU16(fmt + 2, false);
    uint32_t rate = LoadU32(fmt + 4, false);
    uint16_t bits = LoadU16(fmt + 14, false);
    WavEncoding encoding = WavEncoding::Unsupported;
    if (tag == PcmTag)
        encoding = WavEncoding::Pcm;
    else if (tag == FloatTag)
        encoding = WavEncoding::Float;
    else if (tag == ExtensibleTag) {
        if (fmtChunk.size < FmtBytes)
            return SampleLoadBadFile;
        encoding = SubFormatEncoding(fmt + 24);
    }
    if (channels < 1 || channels > MaxChannels || !DepthFits(encoding, bits))
        return SampleLoadUnsupportedFormat;

    const FileLoopSpan loop = FirstSmplLoop(reader);
    SampleChunk data;
    if (!reader.FindChunk(FourCharCode("data"), data))
        return SampleLoadBadFile;
    int64_t frameBytes = int64_t(channels) * (bits / 8);
    int64_t frames = data.size / frameBytes;
    if (frames == 0 || rate < 1000 || rate > INT32_MAX)
        return SampleLoadBadFile;
    if (frames > INT32_MAX)
        return SampleLoadOutOfMemory;

    FreeBuffers();
    fileFramesPerStoredFrame = 1.0;
    dataOffset = data.position;
    dataEnd = data.position + frames * frameBytes;
    frameCount = int32_t(frames);
    channelCount = channels;
    sampleRate = int32_t(rate);
    bitsPerSample = bits;
    fileTypeHint = 1;
    const HeldFileBytes head = reader.Head();
    int32_t result = DecodeData(file, frames * frameBytes, false, 0, loop, &head);
    if (result != SampleLoadOk) {
        FreeBuffers();
        return result;
    }
    if (loadMode == 2)
        return SampleLoadOk;

    SampleChunk smplChunk;
    unsigned char smpl[36 + 24 * MaxLoopsFromFile];
    if (!reader.FindChunk(FourCharCode("smpl"), smplChunk) || !reader.ReadContents(smplChunk, smpl, sizeof smpl))
        return SampleLoadOk;
    rootKey = int16_t(LoadU32(smpl + 12, false) & 0xFFFF);
    ReadSmplLoops(*this, smpl, smplChunk.size);
    return SampleLoadOk;
}
