// Writes an in-memory sample as a RIFF WAVE file: 16 or 24-bit integer PCM
// or 32-bit float, in the extensible form for more than two channels, with
// a "smpl" chunk for the loops. The file is written beside the target and
// only put in its place once every byte was written.

#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/File.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/SafeFileWriter.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/core/SampleSegments.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t WavWriteTypeCode = 0x57415645; // "WAVE"
constexpr uint16_t PcmTag = 1;
constexpr uint16_t FloatTag = 3;
constexpr uint16_t ExtensibleTag = 0xFFFE;

// The chunks before the data, built field by field.
class HeaderBytes {
public:
    void Id(const char (&id)[5]) { bytes_.insert(bytes_.end(), id, id + 4); }
    void U16(uint16_t value)
    {
        unsigned char field[2];
        StoreU16(field, value);
        bytes_.insert(bytes_.end(), field, field + 2);
    }
    void U32(uint32_t value)
    {
        unsigned char field[4];
        StoreU32(field, value);
        bytes_.insert(bytes_.end(), field, field + 4);
    }
    void Bytes(const unsigned char* data, size_t n) { bytes_.insert(bytes_.end(), data, data + n); }
    const std::vector<unsigned char>& Get() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

// The sub-format GUIDs of PCM and IEEE float in their stored byte order.
void SubFormat(HeaderBytes& out, uint16_t code)
{
    static constexpr unsigned char Rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    out.U16(code);
    out.Bytes(Rest, sizeof Rest);
}

// One stored sample converted to the written depth: integers move by whole
// bits (24 to 16 keeps the upper 16, rounding toward minus infinity),
// integers to float scale by 2^-15 or 2^-23, floats to integers are clamped
// to -1..1 and scaled by 32767 or 8388607, truncated toward zero.
void ConvertSample(int32_t format, const uint8_t* in, int32_t bits, uint8_t* out)
{
    if (format == SampleFormatFloat) {
        float value;
        std::memcpy(&value, in, sizeof value);
        if (bits == 32) {
            std::memcpy(out, &value, sizeof value);
            return;
        }
        EncodeStoredValue(bits == 24 ? SampleFormatInt24 : SampleFormatInt16, out, value);
        return;
    }
    int32_t value = format == SampleFormatInt24
                        ? int32_t(uint32_t(in[0]) << 8 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 24) >> 8
                        : int32_t(int16_t(uint16_t(in[0] | in[1] << 8)));
    int32_t valueBits = format == SampleFormatInt24 ? 24 : 16;
    if (bits == 32) {
        float scaled = float(value) * (valueBits == 24 ? 1.0f / 8388608.0f : 1.0f / 32768.0f);
        std::memcpy(out, &scaled, sizeof scaled);
        return;
    }
    // Arithmetic shifts of the sign-extended value.
    int32_t shifted = bits > valueBits ? value * (1 << (bits - valueBits)) : value >> (valueBits - bits);
    for (int32_t i = 0; i < bits / 8; ++i)
        out[i] = uint8_t(uint32_t(shifted) >> (8 * i));
}

bool WriteAll(File& file, const void* bytes, size_t n)
{
    return n == 0 || file.Write(bytes, uint32_t(n)) == n;
}

} // namespace

int32_t Sample::WriteWav(const Path& path, int32_t bits, const SampleLoop* loops, bool updatePath)
{
    if (streamed)
        return SampleLoadNotForStreamed;
    if (loops)
        std::copy(loops, loops + FileLoopCount, fileLoops);
    int32_t depth = bits != 0 ? bits : bitsPerSample;
    if (depth != 24 && depth != 32)
        depth = 16;
    if (!HasData())
        return SampleLoadCannotOpen;

    const int32_t channels = channelCount;
    const int64_t dataSize = int64_t(channels) * frameCount * (depth / 8);
    const uint32_t pad = uint32_t(dataSize & 1);
    std::vector<const SampleLoop*> written;
    for (int32_t i = 0; i < FileLoopCount - 1; ++i)
        if (fileLoops[i].mode > 2)
            written.push_back(&fileLoops[i]);

    // Plain PCM needs no "fact" chunk; float and the extensible form have
    // one, as their readers expect.
    const bool extensible = channels > 2;
    const uint16_t tag = extensible ? ExtensibleTag : depth == 32 ? FloatTag : PcmTag;
    const uint32_t fmtSize = extensible ? 40 : 20;
    const uint32_t factSize = tag == PcmTag ? 0 : 12;
    const uint32_t smplSize = written.empty() ? 0 : 36 + 24 * uint32_t(written.size());
    const int64_t riffSize = 4 + 8 + fmtSize + factSize + 8 + dataSize + pad + (smplSize ? 8 + smplSize : 0);
    if (riffSize > UINT32_MAX)
        return SampleLoadCannotOpen;

    HeaderBytes head;
    head.Id("RIFF");
    head.U32(uint32_t(riffSize));
    head.Id("WAVE");
    head.Id("fmt ");
    head.U32(fmtSize);
    head.U16(tag);
    head.U16(uint16_t(channels));
    head.U32(uint32_t(sampleRate));
    head.U32(uint32_t(sampleRate) * uint32_t(channels * depth / 8));
    head.U16(uint16_t(channels * depth / 8));
    head.U16(uint16_t(depth));
    if (extensible) {
        head.U16(22);
        head.U16(uint16_t(depth));
        // The first speaker positions in their standard order, one per channel.
        head.U32((1u << channels) - 1);
        SubFormat(head, depth == 32 ? FloatTag : PcmTag);
    } else {
        head.U16(0);
        head.U16(0);
    }
    if (factSize) {
        head.Id("fact");
        head.U32(4);
        head.U32(uint32_t(frameCount));
    }
    head.Id("data");
    head.U32(uint32_t(dataSize));

    File file;
    SafeFileWriter writer(file, path);
    if (writer.Open(WavWriteTypeCode) != ResultOk)
        return SampleLoadCannotOpen;
    bool ok = WriteAll(file, head.Get().data(), head.Get().size());

    // The data in passes through a scratch block of channels × 98,304 bytes.
    const int32_t storedBytes = StoredBytesPerSample(format);
    const int32_t writtenBytes = depth / 8;
    const int64_t passFrames = DecodeChunkBytesPerChannel / std::max(storedBytes, writtenBytes);
    std::vector<uint8_t> scratch(size_t(passFrames * channels * writtenBytes));
    const uint8_t* channelFrames[MaxChannels];
    for (int32_t c = 0; c < channels; ++c) {
        int32_t held;
        channelFrames[c] = GetChannelFrames(*this, c, held);
    }
    for (int64_t first = 0; ok && first < frameCount; first += passFrames) {
        int64_t frames = std::min<int64_t>(passFrames, frameCount - first);
        uint8_t* out = scratch.data();
        for (int64_t f = first; f < first + frames; ++f)
            for (int32_t c = 0; c < channels; ++c, out += writtenBytes)
                ConvertSample(format, channelFrames[c] + f * storedBytes, depth, out);
        ok = WriteAll(file, scratch.data(), size_t(out - scratch.data()));
    }

    if (ok && pad) {
        const unsigned char zero = 0;
        ok = WriteAll(file, &zero, 1);
    }
    if (ok && smplSize) {
        HeaderBytes smpl;
        smpl.Id("smpl");
        smpl.U32(smplSize);
        smpl.U32(0);
        smpl.U32(0);
        smpl.U32(sampleRate > 0 ? uint32_t(1000000000 / sampleRate) : 0);
        for (int i = 0; i < 4; ++i)
            smpl.U32(0);
        smpl.U32(uint32_t(written.size()));
        smpl.U32(0);
        for (const SampleLoop* loop : written) {
            smpl.U32(0);
            smpl.U32(0);
            smpl.U32(uint32_t(loop->loopStart));
            smpl.U32(uint32_t(loop->loopStart + loop->loopLength - 1));
            smpl.U32(0);
            smpl.U32(0);
        }
        ok = WriteAll(file, smpl.Get().data(), smpl.Get().size());
    }
    if (!ok || !writer.Commit())
        return SampleLoadCannotOpen;
    if (updatePath)
        filePath = path;
    return SampleLoadOk;
}
