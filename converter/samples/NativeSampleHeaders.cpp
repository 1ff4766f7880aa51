/*
 * Fills the binary sample headers of other samplers from one sample record.
 * BuildNativeSampleHeader picks the builder by type code; some builders lay out a buffer of fixed
 * size, others append a record to what the caller already collected, and the answer is the length
 * of the form itself, not of the whole buffer. Single bytes go through a bounds-checked writer,
 * wider fields through ByteBuffer calls that name their byte order. Only the E-mu path changes the
 * record, so its caller sees moved sample and loop points afterwards.
 */
#include "converter/samples/NativeSampleHeaders.h"

#include "converter/samples/AkaiNames.h"
#include "converter/model/Numbers.h"

#include "platform/os/Windows1252.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>

namespace {

// Keeps the low eight bits, so a negative value is stored in two's complement: a fine tune of -5
// becomes 251. An offset outside the buffer writes nothing and does not grow it.
void PutByte(ByteBuffer& buffer, int32_t offset, int value)
{
    if (offset >= 0 && offset < buffer.Size())
        buffer.Data()[offset] = static_cast<uint8_t>(value);
}

void PutBytes(ByteBuffer& buffer, int32_t offset, std::initializer_list<uint8_t> bytes)
{
    for (const uint8_t byte : bytes)
        PutByte(buffer, offset++, byte);
}

// The 16-bit frame count these forms assume.
int32_t Frames16(const CWAVFileInfo& info) { return info.dataLength / info.channels / 2; }

// Appends count zero bytes; answers where they start.
int32_t Grow(ByteBuffer& buffer, int32_t count)
{
    // The old size has to be read before resizing; the appending builders use it as the base of
    // all their field offsets.
    const int32_t at = buffer.Size();
    buffer.Resize(at + count);
    return at;
}

// Positions are counted in frames of 16-bit data, and a loop end of zero stands for a sample
// without loop points.
int BuildAkaiS1000(ByteBuffer& header, const CWAVFileInfo& info)
{
    header.Allocate(192);
    const int32_t frames = Frames16(info);
    PutByte(header, 0, 3);
    PutByte(header, 1, 1);
    PutByte(header, 2, info.rootKey);
    StringToAkaiName(header, 3, info.name);
    PutByte(header, 15, 128);
    PutByte(header, 16, info.loopCount);
    PutByte(header, 19, info.loopCount > 0 ? 0 : 2);
    // Coarse and fine tune are joined into one signed number of cents first: one semitone up and
    // 20 cents down gives 80.
    CentsToAkaiTune(20, header, info.coarseTune * 100 + info.fineTune);
    PutBytes(header, 22, {0x40, 0x68, 0x33, 0x00});
    header.PutInt32LE(26, frames);
    header.PutInt32LE(30, info.sampleStart);
    header.PutInt32LE(34, frames);
    // Without loop points the last frame is used: 1000 frames give 999, as frames count from zero.
    header.PutInt32LE(38, info.loopEnd == 0 ? frames - 1 : info.loopEnd);
    // This is a length, not a position: a loop from 200 to 700 is written as 500.
    header.PutInt32LE(44, info.loopEnd == 0 ? frames - 1 : info.loopEnd - info.loopStart);
    header.PutInt16LE(48, static_cast<int16_t>(info.loopCount == 0 ? 0 : 9999));
    PutBytes(header, 136, {0xEE, 0x02});
    // The cast keeps the bit pattern, so 44100 turns negative as an int16_t but its two bytes
    // still read back as 44100 unsigned.
    header.PutInt16LE(138, static_cast<int16_t>(info.sampleRate));
    return 192;
}

int AppendSoundFontRecord(ByteBuffer& header, const CWAVFileInfo& info)
{
    const int32_t at = Grow(header, 46);
    header.PutAnsiTextFixed(info.name.substr(0, 20), at, 20);
    // The points go out exactly as the record holds them; nothing is added here for samples that
    // precede this one in the container.
    header.PutInt32LE(at + 20, info.sampleStart);
    header.PutInt32LE(at + 24, info.sampleEnd);
    header.PutInt32LE(at + 28, info.loopStart);
    header.PutInt32LE(at + 32, info.loopEnd);
    header.PutInt32LE(at + 36, info.sampleRate);
    PutByte(header, at + 40, info.rootKey);
    PutByte(header, at + 41, info.fineTune);
    return 46;
}

int Append258Record(ByteBuffer& header, const CWAVFileInfo& info)
{
    const int32_t at = Grow(header, 32);
    header.PutInt32LE(at + 4, info.channels);
    header.PutInt32LE(at + 8, info.sampleRate);
    header.PutInt32LE(at + 12, info.dataLength);
    // Without a loop this is the last frame: 4000 bytes of 16-bit stereo give 4000 / 2 / 2 - 1 =
    // 999. The start field below is then -1.
    header.PutInt32LE(at + 16, info.loopCount == 0 ? info.dataLength / 2 / info.channels - 1 : info.loopEnd);
    header.PutInt32LE(at + 20, info.loopCount == 0 ? -1 : info.loopStart);
    return 32;
}

// The rates the Korg form knows, falling.
constexpr std::array<int32_t, 85> KorgRates = {
    48000, 47619, 44100, 32000, 31746, 31250, 29400, 24000, 23810, 22254, 22050, 21333, 21164, 20833, 19600,
    16000, 15873, 15625, 14836, 14700, 14222, 14109, 13889, 13067, 12000, 11905, 11127, 11025, 10667, 10582,
    10417, 9891,  9800,  9481,  9406,  9259,  8711,  8000,  7937,  7813,  7418,  7350,  7111,  7055,  6945,
    6534,  6000,  5953,  5564,  5513,  5333,  5291,  5208,  4945,  4900,  4741,  4703,  4630,  4356,  4000,
    3968,  3906,  3709,  3675,  3556,  3527,  3472,  3267,  3000,  2976,  2782,  2756,  2667,  2646,  2604,
    2473,  2450,  2370,  2352,  2315,  2178,  2000,  1984,  1855,  1838};

// The nearest rate of the table (the higher on a tie); 44100 below it.
int32_t ChooseKorgRate(int32_t rate)
{
    // The table must stay in falling order: the first entry below the rate is its lower neighbour
    // and the entry before it the upper one.
    for (std::size_t i = 0; i < KorgRates.size(); ++i) {
        if (KorgRates[i] == rate)
            return rate;
        if (KorgRates[i] < rate) {
            // A rate above the first entry has no upper neighbour, so 96000 becomes 48000.
            if (i == 0)
                return KorgRates[0];
            // The strict comparison sends a tie upwards: 30325 lies 925 from both 29400 and 31250
            // and becomes 31250.
            return rate - KorgRates[i] < KorgRates[i - 1] - rate ? KorgRates[i] : KorgRates[i - 1];
        }
    }
    // Reached only by rates under the last entry, 1838, including zero and negative ones.
    return 44100;
}

int BuildKorg(ByteBuffer& header, const CWAVFileInfo& info)
{
    header.Allocate(72);
    header.PutTextAtOffset("SMP1", 0);
    // Each chunk length counts the bytes after its own length field: 32 here covers bytes 8 to 39,
    // so the next tag stands at 40.
    header.PutInt32BE(4, 32);
    std::u16string name = info.name.substr(0, 16);
    name.resize(16, u' ');
    // The name was padded with blanks to 16 characters, so the loop fills the field completely.
    // The mask leaves seven bits of each character.
    for (std::size_t i = 0; i < name.size(); ++i)
        PutByte(header, 8 + static_cast<int32_t>(i), name[i] & 0x7F);
    for (int i = 0; i < 3; ++i)
        PutByte(header, 25 + i, info.sampleStart >> (8 * i));
    header.PutInt32BE(32, info.loopEnd == 0 ? 0 : info.loopStart);
    header.PutInt32BE(36, info.loopEnd == 0 ? Frames16(info) - 1 : info.loopEnd);
    header.PutTextAtOffset("SNO1", 40);
    header.PutInt32BE(44, 4);
    header.PutTextAtOffset("SMD1", 52);
    // The extra 12 are the header bytes 60 to 71, which belong to this chunk and stand before the
    // frames.
    header.PutInt32BE(56, info.dataLength + 12);
    header.PutInt32BE(60, ChooseKorgRate(info.sampleRate));
    PutByte(header, 64, info.loopCount > 0 ? 0 : 128);
    PutByte(header, 66, 1);
    PutByte(header, 67, info.bitsPerSample);
    // Counts 16-bit values over all channels, not frames: 4000 bytes give 2000 for mono and stereo
    // alike.
    header.PutInt32BE(68, info.dataLength / 2);
    return 72;
}

int BuildMpc(ByteBuffer& header, const CWAVFileInfo& info)
{
    header.Resize(42);
    PutByte(header, 0, 1);
    PutByte(header, 1, 4);
    std::u16string name = info.name.substr(0, 12);
    name.resize(12, u' ');
    header.PutAnsiTextFixed(name, 2, 12);
    PutByte(header, 18, 0);
    PutByte(header, 19, 100);
    // The limit keeps the tune within what a signed byte can hold; -130 is written as -120.
    PutByte(header, 20, std::clamp(info.fineTune, -120, 120));
    // Mono gives 0 and two or more channels give 1.
    PutByte(header, 21, std::clamp(info.channels - 1, 0, 1));
    header.PutInt32LE(22, info.sampleStart);
    header.PutInt32LE(26, info.loopEnd);
    header.PutInt32LE(30, info.dataLength / 2 / info.channels);
    header.PutInt32LE(34, info.loopEnd - info.loopStart);
    PutByte(header, 38, std::clamp(info.loopCount, 0, 1));
    PutByte(header, 39, 1);
    header.PutInt16LE(40, static_cast<int16_t>(info.sampleRate));
    return 42;
}

// Sample and loop points inside the sample; the record keeps the changes.
void BringEmuPointsIntoRange(CWAVFileInfo& info, int bytesPerSample)
{
    // The last frame is derived from the data, whatever the record said: 4000 bytes of 16-bit
    // stereo end at 999, and a loop end of 999 or more is then pulled back to 998.
    info.sampleEnd = info.dataLength / info.channels / bytesPerSample - 1;
    if (info.loopEnd >= info.sampleEnd)
        info.loopEnd = info.sampleEnd - 1;
    // A loop that begins before the sample start is settled by loop count: with no loop the loop
    // start moves up to the sample start, with one loop the sample start moves back so that the
    // loop lies inside.
    if (info.loopStart < info.sampleStart) {
        if (info.loopCount == 0)
            info.loopStart = info.sampleStart;
        else if (info.loopCount == 1)
            info.sampleStart = info.loopStart;
    }
}

int BuildEmu(ByteBuffer& header, CWAVFileInfo& info, FileType code)
{
    const int b = info.bitsPerSample / 8;
    // Fewer than eight bits give a width of zero, which the frame calculation would divide by; the
    // header is still untouched here.
    if (b <= 0)
        return 0;
    BringEmuPointsIntoRange(info, b);
    const int32_t length = info.dataLength;
    // The three layouts share one block of fields: e shifts the block, h is added to every byte
    // position, x widens the distance to the second channel in most of its positions, and result
    // is the header length.
    int32_t e = 0, h = 92, x = 0, result = 97;
    if (code == 209) {
        header.Allocate(97);
        header.PutAnsiText(info.name.substr(0, 16), 1);
    } else if (code == 210) {
        // Only grows the buffer, so bytes the caller already placed there remain unless a field
        // below overwrites them.
        if (header.Size() < 106)
            header.Resize(106);
        header.PutInt32BE(4, length + 8 * info.channels + 94);
        header.PutInt16BE(8, static_cast<int16_t>(info.sampleIndex));
        e = 9, x = 6, result = 106;
    } else {
        header.Allocate(292);
        header.PutTextAtOffset("FORM", 0);
        header.PutInt32BE(4, length + 292);
        header.PutTextAtOffset("E5B0TOC2", 8);
        header.PutInt32BE(16, 80);
        header.PutTextAtOffset("E5S1", 20);
        header.PutInt32BE(24, length + 182);
        header.PutInt32BE(28, 100);
        header.Put7BitText(info.name.substr(0, 32), 34);
        header.PutTextAtOffset("E5S1", 100);
        header.PutInt32BE(104, length + 184);
        header.PutInt32BE(110, 256);
        header.Put7BitText(info.name.substr(0, 32), 114);
        e = 161, h = 182, result = 292;
    }
    const bool stereo = info.channels == 2;
    const int32_t perChannel = length / info.channels;
    // A random number is stored here, so two headers built from the same record need not be equal
    // byte for byte.
    header.PutInt32BE(e + 17, RandomNumber());
    header.PutInt32LE(e + 21, h + b * info.sampleStart);
    // Points become byte positions, and the second channel lies behind the first. For code 209
    // with 4000 bytes of 16-bit stereo and a sample start of 10, the channels start at 92 + 20 =
    // 112 and 20 + 2000 + 92 = 2112. Mono repeats the first position.
    header.PutInt32LE(e + 25, stereo ? x + b * info.sampleStart + length / 2 + h : h + b * info.sampleStart);
    header.PutInt32LE(e + 29, perChannel + x + h - 2);
    header.PutInt32LE(e + 33, stereo ? length + h - b : perChannel + x + h - 2);
    header.PutInt32LE(e + 37, h + b * info.loopStart);
    header.PutInt32LE(e + 41, stereo ? perChannel + x + b * info.loopStart + h : h + b * info.loopStart);
    // The end position names the frame before loopEnd: in 16-bit data under code 209, a loop end
    // of 700 gives 92 + 2 * 699 = 1490.
    header.PutInt32LE(e + 45, h + b * (info.loopEnd - 1));
    header.PutInt32LE(e + 49, stereo ? perChannel + x + b * (info.loopEnd - 1) + h : h + b * (info.loopEnd - 1));
    header.PutInt32LE(e + 53, info.sampleRate);
    if (code == 303) {
        PutByte(header, e + 59, info.loopCount);
        PutByte(header, e + 61, 1);
        PutByte(header, e + 62, 1);
        PutByte(header, e + 63, stereo ? 3 : 1);
        header.PutInt16LE(e + 64, static_cast<int16_t>(b));
    } else {
        PutByte(header, e + 58, 253);
        // Loop count and channels share this byte: mono with one loop gives 1 + 64 - 15 = 50,
        // stereo with one loop 114.
        PutByte(header, e + 59, info.loopCount + 64 * info.channels - 15);
    }
    return result;
}

// Sized so that every field lies inside: a mono object's fixed bytes reach
// past the length its layout announces, and the length announced is the
// object's real one.
int AppendKurzweilObject(ByteBuffer& header, const CWAVFileInfo& info)
{
    const std::string name = os::Utf16ToWindows1252(info.name);
    // An odd name length is rounded up, so the 16-bit fields after it stay at even offsets within
    // the object.
    const int32_t n = static_cast<int32_t>(name.size() + name.size() % 2);
    const int32_t channels = info.channels;
    // With a six-byte name, mono takes the second form, 82 rather than 72, and stereo the first,
    // 116 rather than 114.
    const int32_t length = std::max(44 * channels + n + 22, 10 + n + 12 + 32 * channels + 22);
    const int32_t o = Grow(header, length);
    header.PutInt32BE(o, -length);
    header.PutInt16BE(o + 4, static_cast<int16_t>(info.sampleIndex + 152));
    header.PutInt16BE(o + 6, static_cast<int16_t>(length - 4));
    header.PutInt16BE(o + 8, static_cast<int16_t>(n + 2));
    header.PutTextAtOffset(name, o + 10);
    int32_t p = o + 10 + n;
    header.PutInt16BE(p, 1);
    header.PutInt16BE(p + 2, static_cast<int16_t>(channels - 1));
    header.PutInt16BE(p + 4, 8);
    PutByte(header, p + 6, channels - 1);
    p += 12;
    for (int32_t k = 0; k < channels; ++k, p += 32) {
        PutByte(header, p, info.rootKey);
        // The loop switch is the top bit: with a loop mode of 0 the byte is 240 when loopOn is 1
        // and 112 when it is 0.
        PutByte(header, p + 1, 128 * info.loopOn + info.loopMode + 112);
        header.PutInt16BE(p + 4, static_cast<int16_t>(info.sampleRate));
        header.PutInt32BE(p + 8, info.sampleStart);
        header.PutInt32BE(p + 12, info.sampleStart);
        header.PutInt32BE(p + 16, info.loopStart);
        header.PutInt32BE(p + 20, info.loopEnd);
        // The value falls by the 32 bytes of a record, so counted from its own field it reaches
        // the same place for both channels: 24 + 40 and 32 + 24 + 8 are both 64 bytes from the
        // first record.
        header.PutInt16BE(p + 24, static_cast<int16_t>(40 - 32 * k));
        header.PutInt16BE(p + 26, static_cast<int16_t>(38 - 32 * k));
        header.PutInt16BE(p + 28, static_cast<int16_t>(info.sampleRate));
    }
    // After the loop p stands behind the last channel record. In the mono example these 22 bytes
    // run from 60 to 81 and fill the object to its end.
    PutBytes(header, p, {0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF9, 0xC0, 0x00,
                         0x00, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF9, 0xC0});
    return length;
}

} // namespace

int BuildNativeSampleHeader(ByteBuffer& header, CWAVFileInfo& info, FileType code)
{
    // Several builders divide by the channel count, so a record without channels is turned away
    // before the header is touched.
    if (info.channels <= 0)
        return 0;
    switch (code) {
    case 201: return BuildAkaiS1000(header, info);
    case 206: return AppendSoundFontRecord(header, info);
    case 258: return Append258Record(header, info);
    case 217: return BuildKorg(header, info);
    case 240: return BuildMpc(header, info);
    case 209:
    case 210:
    case 303: return BuildEmu(header, info, code);
    case 212:
    case 213:
    case 214: return AppendKurzweilObject(header, info);
    default: return 0;
    }
}
