/*
 * Rebuilds a GigaStudio wave entry in memory as a WAV or AIFF image and can write it to a path.
 * PrepareWaveImage puts in the RIFF words, then lets the expansion, the group index cut and the
 * loop cleanup work on the same buffer in that order, with the AIFF conversion last. The expansion
 * decodes into a buffer of its own and changes the image once the whole sample has decoded. A step
 * here that changes the image's length sets its size word again, so the next chunk search meets a
 * consistent header.
 */
#include "converter/readers/giga/GigaSamples.h"

#include "converter/files/ChunkFinder.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/samples/OutputSamples.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/model/ZoneModel.h"

#include <algorithm>
#include <climits>

namespace {

constexpr FileType WavType = 198;
constexpr FileType AiffType = 199;

// The layout of a frame for its mode pair (mode byte 0 + 256 x mode byte 1).
struct FrameLayout {
    int32_t headerBytes = 0;    // start values after the mode bytes
    int32_t sampleFrameBytes = 0;
    bool valid = false;
};

// A compressed channel costs 4 header bytes and 1 byte per sample, a raw one 2 bytes per sample.
// Stereo with one compressed channel thus has 4 and 1 + 2 = 3, whichever channel it is. For mono a
// nonzero second mode byte makes the pair 256 or more, which is unknown.
FrameLayout LayoutOf(int channels, int32_t modes)
{
    if (channels == 1) {
        if (modes == 0)
            return {0, 2, true};
        if (modes == 1)
            return {4, 1, true};
        return {};
    }
    switch (modes) {
    case 0: return {0, 4, true};
    case 1:
    case 256: return {4, 3, true};
    case 257: return {8, 2, true};
    default: return {};
    }
}

int32_t Modes(const ByteBuffer& data, int32_t position)
{
    return data.GetUInt16LE(position);
}

// The RIFF size leaves out the 8 bytes of the tag and of the size word itself.
void SetSizeWord(ByteBuffer& image) { image.PutInt32LE(4, image.Size() - 8); }

bool Refuse(const char* why)
{
    WriteLogLine(u"GigaStudio compressed sample not decoded: " + NarrowToWide(why));
    return false;
}

} // namespace

// The channels keep their own y and d, so a raw and a compressed channel can share a frame. The
// returned size assumes 2048 sample frames: 2 + 8 + 2048 * 2 = 4106 for two compressed channels.
// ExpandGigaCompressedSample therefore steps by its own perFrame and ignores it.
int32_t DecodeGigaFrame(int channels, ByteBuffer& out, const ByteBuffer& data, int32_t position, int32_t count)
{
    const int32_t modes = Modes(data, position);
    const FrameLayout layout = LayoutOf(channels, modes);
    if (!layout.valid)
        return 0;
    const int32_t mode[2] = {modes & 0xff, modes >> 8};
    int32_t y[2] = {}, d[2] = {};
    int32_t header = position + 2;
    for (int c = 0; c < channels; ++c)
        if (mode[c] == 1) {
            y[c] = data.GetInt16LE(header);
            d[c] = data.GetInt16LE(header + 2);
            header += 4;
        }
    const int32_t frames = channels == 2 ? count / 2 : count;
    int32_t in = header;
    for (int32_t k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c) {
            int16_t value = 0;
            if (mode[c] == 0) {
                value = data.GetInt16LE(in);
                in += 2;
            } else {
                const int8_t b = static_cast<int8_t>(data.GetIntLE(in, 1));
                in += 1;
                // The difference changes before the value does: with y = 100 and d = 5, a byte of
                // 2 gives d = 3 and y = 97, and a next byte of -1 gives d = 4 and y = 93. The
                // start value itself is not put out.
                d[c] -= b;
                y[c] -= d[c];
                value = static_cast<int16_t>(y[c]);
            }
            out.PutInt16LE((k * channels + c) * 2, value);
        }
    return 2 + layout.headerBytes + 2048 * layout.sampleFrameBytes;
}

bool ExpandGigaCompressedSample(ByteBuffer& image)
{
    const int64_t ewav = FindChunk(image, u"ewav", 12);
    if (ewav <= 0)
        return true;
    const int32_t perFrame = image.GetInt32LE(int32_t(ewav + 16));
    const int32_t total = image.GetInt32LE(int32_t(ewav + 20));
    CWAVFileInfo info;
    GetWAVInfoFromBuffer(image, info, WavType);
    const int channels = info.channels;
    const int32_t at = info.dataOffset, length = info.dataLength;
    if (channels != 1 && channels != 2)
        return Refuse("its channel count is neither 1 nor 2");
    if (at <= 0 || length < 0 || int64_t(at) + length > image.Size())
        return Refuse("its data lie outside the entry");
    // The stored total counts the channels' frames together, so a stereo total of 10 means 5
    // frames to decode.
    const int32_t frameCount = total / channels;
    if (perFrame <= 0 || frameCount < 0)
        return Refuse("its frame count or frame length is not positive");
    // Every frame but the last holds perFrame sample frames of at least
    // one byte per channel.
    const int64_t smallestFrame = 2 + 4 * channels + int64_t(perFrame) * channels;
    const int64_t frameBytes = int64_t(channels) * perFrame * 2;
    // Bounds frameCount by the data at hand before anything is allocated, and so keeps the product
    // in the next test within 64 bits. The last frame may be short, so no more than its 2 mode
    // bytes are asked for.
    if (frameCount > 0 && (frameCount - 1) * smallestFrame + 2 > length)
        return Refuse("its frames do not fit its data");
    if (frameCount * frameBytes > INT32_MAX)
        return Refuse("its decoded data would exceed 2 GB");

    ByteBuffer compressed;
    compressed.Allocate(length + length % 2);
    ByteBuffer::CopyBytes(image, at, length, compressed, 0);
    const int32_t padded = compressed.Size();
    ByteBuffer decoded;
    decoded.Allocate(int32_t(frameCount * frameBytes));
    ByteBuffer frame;
    int64_t p = 0, lastLength = 0;
    for (int32_t k = 0; k < frameCount; ++k) {
        int64_t outLength = frameBytes;
        const int32_t modes = Modes(compressed, int32_t(p));
        const FrameLayout layout = LayoutOf(channels, modes);
        if (!layout.valid)
            return Refuse("a frame has unknown mode bytes");
        const int64_t bodyBytes = int64_t(perFrame) * layout.sampleFrameBytes;
        // The pad byte of an odd data chunk is no sample.
        const int64_t left = length - p - 2 - layout.headerBytes;
        if (k + 1 < frameCount) {
            if (left < bodyBytes)
                return Refuse("a frame reaches past its data");
        } else {
            // Mode bytes read past the end come back as zeros and pass for raw, so this test is
            // what refuses a last frame that starts beyond the data. Below, whole sample frames
            // count: with two compressed channels, 101 bytes left make 50 frames, or 200 decoded
            // bytes.
            if (left < 0)
                return Refuse("the last frame reaches past its data");
            // The last frame holds what the bytes left make up.
            outLength = std::min<int64_t>(left / layout.sampleFrameBytes, perFrame) * channels * 2;
        }
        frame.Allocate(int32_t(outLength));
        DecodeGigaFrame(channels, frame, compressed, int32_t(p), int32_t(outLength / 2));
        ByteBuffer::CopyBytes(frame, 0, frame.Size(), decoded, int32_t(k * frameBytes));
        p += 2 + layout.headerBytes + bodyBytes;
        lastLength = outLength;
    }
    // The frames before the last are full: three stereo frames of 2048 with 200 bytes from the
    // last make 2 * 8192 + 200 = 16584. An entry without frames ends up with an empty data chunk.
    const int32_t decodedLength = frameCount > 0 ? int32_t(lastLength + (frameCount - 1) * frameBytes) : 0;
    decoded.Resize(decodedLength);

    // The data and their pad byte give way to the decoded data, which are
    // of even length.
    image.RemoveRange(at, std::min(padded, image.Size() - at));
    image.Replace(decoded, at, 0);
    // A chunk search steps by the stored sizes, so the data chunk's size has to be right before
    // "ewav" is looked for again; the offset found at the start no longer holds.
    image.PutInt32LE(at - 4, decodedLength);
    SetSizeWord(image);
    const int64_t after = FindChunk(image, u"ewav", 12);
    if (after > 0) {
        image.Resize(int32_t(after));
        SetSizeWord(image);
    }
    return true;
}

void RemoveGigaGroupIndex(ByteBuffer& image)
{
    const int64_t gix = FindChunk(image, u"3gix", 12);
    if (gix <= 0)
        return;
    image.Resize(int32_t(gix));
    SetSizeWord(image);
}

void RemoveEmptySampleLoop(ByteBuffer& image)
{
    const int64_t smpl = FindChunk(image, u"smpl", 12);
    // The loop count is judged by its low byte. The whole word is then cleared, the 24-byte record
    // behind the 36 fixed bytes is taken out and the chunk size is lowered to match, say from 60
    // to 36.
    if (smpl <= 0 || smpl + 40 > image.Size() || image.GetIntLE(int32_t(smpl + 36), 1) != 0)
        return;
    const int32_t s = int32_t(smpl);
    image.PutInt32LE(s + 36, 0);
    image.RemoveRange(s + 44, 24);
    image.PutInt32LE(s + 4, image.GetInt32LE(s + 4) - 24);
    SetSizeWord(image);
}

bool PrepareWaveImage(ByteBuffer& image, bool aiff)
{
    // A LIST header has the shape of a RIFF one (tag, size, type), so the size word at 4 can stay
    // while the two texts change.
    image.PutTextAtOffset("RIFF", 0);
    image.PutTextAtOffset("WAVE", 8);
    const int64_t data = FindChunk(image, u"data", 12);
    if (data < 1 || image.Size() < data + 8 || image.GetInt32LE(int32_t(data + 4)) < 1)
        return false;
    // Has to come before the group index cut, which would take along an "ewav" chunk lying behind
    // "3gix" and leave the compressed data to pass for PCM. The AIFF conversion waits until the
    // end because these steps search for RIFF chunks.
    if (!ExpandGigaCompressedSample(image))
        return false;
    RemoveGigaGroupIndex(image);
    RemoveEmptySampleLoop(image);
    if (aiff)
        ConvertSampleImage(image, WavType, AiffType);
    return true;
}

int WriteWaveImage(ByteBuffer& image, bool aiff, std::u16string_view path)
{
    return PrepareWaveImage(image, aiff) ? WriteSampleImage(path, image) : 1;
}
