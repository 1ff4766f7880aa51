/*
 * Decodes an embedded entry's floats, read in the map's byte order, into interleaved little-endian
 * 16-bit samples. ReadFluxoraFrames checks the counts from the block before it allocates or
 * converts, then sends each float through FluxoraSampleValue and works out its place in the
 * output. On a refusal the counts already stand in out, but its data has not been touched.
 */
#include "converter/readers/synthmaps/FluxoraSamples.h"

#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <cmath>

int16_t FluxoraSampleValue(float value)
{
    if (std::isnan(value))
        return 0;
    const float scaled = std::trunc(value * 32768.0f);
    // The limits are tested on the float, since converting one out of range to int16_t is
    // undefined; infinities end here too. 0.5 gives 16384, while 1.0 gives 32768 and is held to
    // 32767.
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(scaled);
}

bool ReadFluxoraFrames(const ByteBuffer& map, const FluxoraMapLayout& layout, const FluxoraRecord& record,
                       FluxoraFrames& out)
{
    const FluxoraMapBytes bytes(map, layout.bigEndian);
    const int64_t block = record.block;
    out.frames = bytes.Int32(block + FluxoraBlock::Frames);
    out.channels = out.frames == 1 ? 1 : bytes.Int32(block + FluxoraBlock::Channels);
    out.rate = bytes.Int32(block + FluxoraBlock::Rate);
    const auto refuse = [&](std::u16string_view why) {
        WriteLogLine(u"Sample map entry " + record.path + u": " + std::u16string(why) + u"; not extracted");
        return false;
    };
    if (out.frames < 1 || out.rate < 1)
        return refuse(u"no frames or no sample rate");
    if (out.channels < 1 || out.channels > FluxoraMaxChannels)
        return refuse(u"channel count " + TextUtil::IntToString(out.channels));
    // Formed in 64 bits, as a frame count near 2^31 times 16 channels does not fit in 32.
    const int64_t values = int64_t(out.frames) * out.channels;
    if (values * 4 > int64_t(record.blockSize) - FluxoraBlock::Overhead)
        return refuse(u"its frames run past its block");
    const int64_t first = block + FluxoraBlock::Data;
    const auto count = static_cast<int32_t>(values);
    // Layout 0 stores each channel's frames after the previous channel's;
    // the file takes them frame by frame.
    const bool planar = out.channels > 1 && bytes.Int32(block + FluxoraBlock::Layout) == 0;
    const int32_t frames = out.frames, channels = out.channels;
    out.data.AllocateFilled(count * 2, [&](uint8_t* samples) {
        for (int32_t k = 0; k < count; ++k) {
            // With 3 frames of 2 channels stored planar, k = 4 is frame 1 of channel 1, and (4 %
            // 3) * 2 + 4 / 3 puts it at sample 3.
            const int32_t at = planar ? (k % frames) * channels + k / frames : k;
            const auto v = static_cast<uint16_t>(FluxoraSampleValue(bytes.Float(first + 4 * int64_t(k))));
            samples[2 * at] = static_cast<uint8_t>(v & 0xFF);
            samples[2 * at + 1] = static_cast<uint8_t>(v >> 8);
        }
    });
    return true;
}
