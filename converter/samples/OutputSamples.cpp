/*
 * Produces the header, frames and trailing chunk of an output sample from a sample record and the
 * source image. BuildOutputSample first fills gaps in the record and then builds a WAV (198), AIFF
 * (199) or native header, while ExtractSampleData cuts out the frames and adapts byte order, sign
 * and channel layout to the target. ConvertSampleImage does both in memory and joins the parts
 * into one file. The record is shared state: defaults and points changed while building the header
 * are seen by whatever uses the record next.
 */
#include "converter/samples/OutputSamples.h"

#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/samples/NativeSampleHeaders.h"
#include "converter/model/Numbers.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/samples/SampleTransforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void PutTag(ByteBuffer& buffer, int32_t offset, const char* tag) { buffer.PutTextAtOffset(tag, offset); }

void Append(ByteBuffer& target, const ByteBuffer& bytes)
{
    const int32_t at = target.Size();
    target.Resize(at + bytes.Size());
    // An empty buffer may have no memory behind it, and memcpy must not get a null pointer even
    // for zero bytes.
    if (bytes.Size() > 0)
        std::memcpy(target.Data() + at, bytes.Data(), static_cast<std::size_t>(bytes.Size()));
}

// Answers 0 instead of dividing by zero when width or channel count is missing; 4000 bytes of
// 16-bit stereo are 1000 frames.
int32_t Frames(const CWAVFileInfo& info)
{
    const int width = info.bitsPerSample / 8;
    return width > 0 && info.channels > 0 ? info.dataLength / width / info.channels : 0;
}

// "fmt " fields 20 to 35 of a WAV header.
void PutFormat(ByteBuffer& header, const CWAVFileInfo& info)
{
    // The bytes of one frame over all channels: 16-bit stereo gives 4, and at 44100 a byte rate of
    // 176400.
    const int block = info.channels * (info.bitsPerSample / 8);
    header.PutInt16LE(20, 1);
    header.PutInt16LE(22, static_cast<int16_t>(info.channels & 0xFF));
    header.PutInt32LE(24, info.sampleRate);
    // The field holds 32 bits: a byte rate beyond them is written as the most it holds.
    const int64_t bytesPerSecond = std::clamp<int64_t>(int64_t(info.sampleRate) * block, 0, UINT32_MAX);
    // Going through uint32_t keeps the bits of a rate above the signed range.
    header.PutInt32LE(28, static_cast<int32_t>(static_cast<uint32_t>(bytesPerSecond)));
    header.PutInt16LE(32, static_cast<int16_t>(block & 0xFF));
    header.PutInt16LE(34, static_cast<int16_t>(info.bitsPerSample & 0xFF));
}

// The sample rate as an 80-bit extended float, normalised, so that every
// rate reads back exactly.
void PutExtendedRate(ByteBuffer& header, int32_t offset, int32_t rate)
{
    std::memset(header.Data() + offset, 0, 10);
    // Ten zero bytes already mean 0. The loop below also relies on this return, since a zero
    // mantissa would never get its top bit set and the loop would not end.
    if (rate <= 0)
        return;
    // With the rate in the upper half, bit 63 stands for 2 to the power 31. Each shift lowers the
    // exponent by one: 44100 needs 16 shifts, which leaves 15, so the stored exponent is 16398 and
    // the mantissa begins with AC 44.
    int exponent = 31;
    uint64_t mantissa = static_cast<uint64_t>(rate) << 32;
    while (!(mantissa & (uint64_t{1} << 63))) {
        mantissa <<= 1;
        --exponent;
    }
    header.PutInt16BE(offset, static_cast<int16_t>(16383 + exponent));
    for (int i = 0; i < 8; ++i)
        header.Data()[offset + 2 + i] = static_cast<uint8_t>(mantissa >> (56 - 8 * i));
}

int BuildWav(ByteBuffer& header, ByteBuffer& trailer, int mode, const CWAVFileInfo& info, int flavour)
{
    if (flavour == AkaiS5000Flavour) {
        header.Allocate(50);
        PutTag(header, 0, "RIFF");
        PutTag(header, 8, "WAVE");
        PutTag(header, 12, "fmt ");
        header.PutInt32LE(16, 18);
        PutFormat(header, info);
        PutTag(header, 38, "fact");
        header.PutInt32LE(42, 4);
        header.PutInt32LE(46, info.dataLength / info.channels);
        // A trailer the caller has already filled is used as it stands. In this flavour the
        // sampler chunk goes into the header, ahead of the data chunk.
        if (trailer.IsEmpty())
            BuildSmplChunk(trailer, mode, info, flavour);
        Append(header, trailer);
        const int32_t at = header.Size();
        header.Resize(at + 8);
        PutTag(header, at, "data");
        header.PutInt32LE(at + 4, info.dataLength);
    } else if (flavour == GigaFlavour && header.Size() >= 44) {
        // The caller's own header is kept here: only its format fields, its first tag and its last
        // four bytes, the data length, are replaced. The early return keeps the length at offset 4
        // as the caller set it. A header under 44 bytes takes the plain form below instead.
        PutFormat(header, info);
        header.PutInt32LE(header.Size() - 4, info.dataLength);
        PutTag(header, 0, "LIST");
        BuildSmplChunk(trailer, mode, info, flavour);
        return header.Size();
    } else {
        header.Allocate(44);
        PutTag(header, 0, "RIFF");
        PutTag(header, 8, "WAVE");
        PutTag(header, 12, "fmt ");
        header.PutInt32LE(16, 16);
        PutFormat(header, info);
        PutTag(header, 36, "data");
        header.PutInt32LE(40, info.dataLength);
        // In the plain form the sampler chunk stays in the trailer, to be written after the
        // frames.
        BuildSmplChunk(trailer, mode, info, flavour);
    }
    // An odd data chunk is followed by its pad byte.
    header.PutInt32LE(4, header.Size() - 8 + info.dataLength + (info.dataLength & 1) + trailer.Size());
    return header.Size();
}

int BuildAiff(ByteBuffer& header, CWAVFileInfo& info, int flavour)
{
    // Without a loop the caller's record is changed to span the whole sample, from 0 to the last
    // frame.
    if (info.loopCount == 0) {
        info.loopStart = 0;
        info.loopEnd = Frames(info) - 1;
    }
    // The extra chunk takes 8 bytes of tag and length plus 40 of content, and every later chunk
    // moves back by those 48.
    const int32_t shift = flavour == EnsoniqFlavour ? 48 : 0;
    // 66 is the sum of the file header (12), COMM (26) and INST (28). The header thus ends exactly
    // at mark, which is where the marker calls create their chunk.
    header.Allocate(66 + shift);
    PutTag(header, 0, "FORM");
    PutTag(header, 8, "AIFF");
    if (shift) {
        PutTag(header, 12, "APPL");
        header.PutInt32BE(16, 40);
        PutTag(header, 20, "ENSQ");
        header.Data()[24] = static_cast<uint8_t>(info.loopCount);
        header.Data()[25] = 3;
        header.Data()[26] = static_cast<uint8_t>(info.rootKey);
        header.Data()[27] = static_cast<uint8_t>(info.fineTune);
    }
    const int32_t c = 12 + shift;
    PutTag(header, c, "COMM");
    header.PutInt32BE(c + 4, 18);
    header.PutInt16BE(c + 8, static_cast<int16_t>(info.channels));
    header.PutInt32BE(c + 10, info.dataLength / (info.channels * (info.bitsPerSample / 8)));
    header.PutInt16BE(c + 14, static_cast<int16_t>(info.bitsPerSample & 0xFF));
    PutExtendedRate(header, c + 16, info.sampleRate);
    const int32_t i = c + 26;
    PutTag(header, i, "INST");
    header.PutInt32BE(i + 4, 20);
    const uint8_t instrument[6] = {static_cast<uint8_t>(info.rootKey), 0, static_cast<uint8_t>(info.lowKey),
                                   static_cast<uint8_t>(info.highKey), static_cast<uint8_t>(info.lowVelocity),
                                   static_cast<uint8_t>(info.highVelocity)};
    std::memcpy(header.Data() + i + 8, instrument, 6);
    header.PutInt16BE(i + 16, static_cast<int16_t>(info.loopCount & 0xFF));
    // These two fields name the loop's markers by id, 0 for the beginning and 1 for the end, and
    // must match the ids AddAIFFLoopMarkers gives.
    header.PutInt16BE(i + 18, 0);
    header.PutInt16BE(i + 20, 1);
    const int32_t mark = i + 28;
    // The description names the loop's last frame; an AIFF marker lies
    // between frames, and the loop runs up to the frame before its end
    // marker, so that marker comes after the last frame.
    if (info.loopCount > 0)
        AddAIFFLoopMarkers(header, mark, info.loopStart,
                           static_cast<int32_t>(std::min<int64_t>(int64_t(info.loopEnd) + 1, INT32_MAX)));
    if (info.sampleStart > 0)
        AddAIFFStartMarker(header, mark, info.sampleStart);
    // The markers may have lengthened the header, so the place of the sound chunk is known only
    // now.
    const int32_t at = header.Size();
    header.Resize(at + 16);
    PutTag(header, at, "SSND");
    // The 8 counts the offset and block size fields, which stay zero, between this length and the
    // frames.
    header.PutInt32BE(at + 4, info.dataLength + 8);
    // Has to come last, when the header has its final size: without markers and with 4000 bytes of
    // data it is 82 + 4000 - 8 = 4074.
    header.PutInt32BE(4, header.Size() + info.dataLength - 8);
    return header.Size();
}

// Order 2 is swapped for the targets of the first list, which holds WAV, and order 1 for those of
// the second, which holds AIFF. Other orders or targets leave the bytes as they are.
bool NeedsSwap(const CWAVFileInfo& info, FileType target)
{
    if (info.byteOrder == 2)
        for (FileType code : {198, 201, 206, 258, 374, 209, 210, 303})
            if (target == code)
                return true;
    if (info.byteOrder == 1)
        for (FileType code : {192, 199, 212, 217, 289})
            if (target == code)
                return true;
    return false;
}

// dataLength bytes from dataOffset of the image, zeros where it ends.
void CopyFrames(const CWAVFileInfo& info, const ByteBuffer& image, ByteBuffer& data)
{
    data.Allocate(std::max(info.dataLength, 0));
    // Computed in 64 bits so that an odd offset cannot overflow. An image of 1000 bytes with
    // offset 900 and length 400 yields 100 copied bytes and 300 zeros; an offset behind the end
    // yields zeros only.
    const int64_t available = std::clamp<int64_t>(static_cast<int64_t>(image.Size()) - info.dataOffset, 0, data.Size());
    if (available > 0 && info.dataOffset >= 0)
        std::memcpy(data.Data(), image.Data() + info.dataOffset, static_cast<std::size_t>(available));
}

bool BetweenWavAndAiff(FileType source, FileType target)
{
    return (source == 198 && target == 199) || (source == 199 && target == 198);
}

void ExtractFrames(const CWAVFileInfo& info, FileType target, FileType source, const ByteBuffer& image,
                   ByteBuffer& data, ByteBuffer& right, bool split)
{
    const bool swap = NeedsSwap(info, target);
    const int bits = info.bitsPerSample;
    ByteBuffer fromFile;
    // For this source the record's name is the path of the file that holds the frames, and the
    // image is not used.
    if (source == 258)
        FileUtil::ReadFileRange(info.name, fromFile, info.dataOffset, info.dataLength);
    // This source stores one channel completely after the other, so each half is copied on its
    // own.
    if (info.channels == 2 && source == 240) {
        const int32_t half = std::max(info.dataLength, 0) / 2;
        CWAVFileInfo halves = info;
        // A copy of the record carries the halved length, so a short image is padded with zeros
        // per channel and the caller's record stays unchanged.
        halves.dataLength = half;
        CopyFrames(halves, image, data);
        halves.dataOffset = info.dataOffset + half;
        CopyFrames(halves, image, right);
        if (!split) {
            ConvertSampleData(bits, data, right, swap ? 3 : 0);
            right.Free();
        } else if (swap) {
            data.SwapSampleByteOrder(bits);
            right.SwapSampleByteOrder(bits);
        }
        return;
    }
    if (source == 258) {
        data = std::move(fromFile);
    } else {
        CopyFrames(info, image, data);
    }
    // Only interleaved stereo from these sources is split; for others data keeps both channels and
    // right is left as it came.
    if (info.channels == 2 && split && (source == 198 || source == 199 || source == 289 || source == 258)) {
        // The byte swap is handed to the split, and the return keeps it from being applied a
        // second time below.
        SplitStereoBuffer(data, right, bits, swap ? SplitSwapBoth : SplitSwapNone);
        return;
    }
    if (swap)
        data.SwapSampleByteOrder(bits);
}

} // namespace

void ChangeEightBitSign(ByteBuffer& data)
{
    // Flipping the top bit turns unsigned into signed and back: the WAV midpoint 128 becomes the
    // AIFF midpoint 0. Running it twice restores the data.
    for (int32_t i = 0; i < data.Size(); ++i)
        data.Data()[i] ^= 0x80;
}

int BuildOutputSample(ByteBuffer& header, ByteBuffer& trailer, int mode, CWAVFileInfo& info, FileType code,
                      int flavour)
{
    // Zero counts as not given in all these fields, and the defaults are stored in the caller's
    // record. A real root key of 0 can therefore not be told from a missing one and becomes 60.
    if (info.channels == 0)
        info.channels = 1;
    if (info.sampleRate == 0)
        info.sampleRate = 44100;
    if (info.bitsPerSample == 0)
        info.bitsPerSample = 16;
    if (info.rootKey == 0)
        info.rootKey = 60;
    if (info.highKey == 0)
        info.highKey = 127;
    if (info.highVelocity == 0)
        info.highVelocity = 127;
    if (code == 198)
        return BuildWav(header, trailer, mode, info, flavour);
    if (code == 199)
        return BuildAiff(header, info, flavour);
    return BuildNativeSampleHeader(header, info, code);
}

// The chunk is built afresh from the record, and the mode argument is ignored. The sample rate
// must not be zero; BuildOutputSample sees to that before it gets here.
void BuildSmplChunk(ByteBuffer& trailer, int, const CWAVFileInfo& info, int flavour)
{
    const bool roland = flavour == RolandFlavour || flavour == RolandLoopFlavour;
    // These flavours have a fixed layout with one loop record even when the sample has no loop;
    // the plain one has a record for each loop.
    const int records = flavour == AkaiS5000Flavour || flavour == GigaFlavour || roland ? 1 : std::max(info.loopCount, 0);
    // Without its 8 bytes of tag and length, a chunk with one loop is 60 bytes and one with two
    // loops 84.
    const int32_t chunkSize = flavour == AkaiS5000Flavour ? 78 : 36 + 24 * records;
    trailer.Allocate(8 + chunkSize + (flavour == GigaFlavour ? 12 : 0));
    PutTag(trailer, 0, "smpl");
    trailer.PutInt32LE(4, chunkSize);
    if (roland) {
        trailer.PutInt32LE(8, 0x01000041);
        trailer.PutInt32LE(12, 0x02000010);
    } else if (flavour == AkaiS5000Flavour) {
        trailer.PutInt32LE(8, 0x01000047);
        trailer.PutInt32LE(12, 94);
        trailer.PutInt32LE(40, 18);
    }
    // The length of one frame in nanoseconds, cut to a whole number: 44100 gives 22675.
    trailer.PutInt32LE(16, static_cast<int32_t>(1.0 / (info.sampleRate / 1e9)));
    // The unity note and the fraction of a semitone above it that make the
    // sample's pitch, root key + fine tune: the exact inverse of the reader.
    constexpr double K = 42949672;
    const int m = std::clamp(info.fineTune, -100, 100);
    // The fraction can only raise the pitch, so a negative tune takes the key below and counts up
    // from there: root 60 with -30 cents becomes key 59 plus 70 cents, about 0.7 of the 32-bit
    // range.
    const int unity = m < 0 ? info.rootKey - 1 : info.rootKey;
    const double cents = m < 0 ? m + 100 : m;
    const auto fraction = static_cast<uint32_t>(std::llround(static_cast<double>(static_cast<float>(cents * K))));
    trailer.Data()[20] = static_cast<uint8_t>(unity);
    trailer.PutInt32LE(24, static_cast<int32_t>(fraction));
    trailer.Data()[36] = static_cast<uint8_t>(info.loopCount);
    // Without a loop record the chunk ends at byte 44, and writing points at 52 and 56 would fall
    // outside it.
    if (records > 0 && (info.loopCount > 0 || flavour == GigaFlavour || flavour == RolandLoopFlavour)) {
        trailer.PutInt32LE(52, info.loopStart);
        trailer.PutInt32LE(56, info.loopEnd);
    }
    if (roland) {
        // The loop record starts at 44; these are its identifier and, at 64, its play count.
        trailer.PutInt32LE(44, 1);
        trailer.PutInt32LE(64, 1);
    }
    if (flavour == AkaiS5000Flavour) {
        PutTag(trailer, 44, "loop");
        trailer.Data()[68] = 1;
        trailer.Data()[70] = static_cast<uint8_t>(info.rootKey);
        trailer.Data()[71] = static_cast<uint8_t>(ToUnsignedByWidth(info.coarseTune));
        trailer.Data()[72] = static_cast<uint8_t>(ToUnsignedByWidth(info.fineTune));
        trailer.Data()[73] = info.loopCount != 0 ? 2 : 0;
        // A sample end of zero means that no range was set, so the whole sample is written, from 0
        // to its frame count.
        trailer.PutInt32LE(78, info.sampleEnd > 0 ? info.sampleStart : 0);
        trailer.PutInt32LE(82, info.sampleEnd > 0 ? info.sampleEnd : Frames(info));
    }
    if (flavour == GigaFlavour) {
        // A second small chunk follows the sampler chunk: with one loop record it starts at 68,
        // and its 4 bytes of content stay zero.
        PutTag(trailer, 8 + chunkSize, "3gix");
        trailer.PutInt32LE(8 + chunkSize + 4, 4);
    }
}

void ConvertSampleImage(ByteBuffer& image, FileType source, FileType target)
{
    CWAVFileInfo info;
    GetWAVInfoFromBuffer(image, info, source);
    ByteBuffer header, trailer, data;
    // The length is kept because the size fields corrected below are found by counting back from
    // the end of this header.
    const int32_t length = BuildOutputSample(header, trailer, 2, info, target, PlainFlavour);
    CopyFrames(info, image, data);
    // Single bytes have no order to reverse but differ in sign between the two formats; wider
    // samples differ in byte order only.
    if (BetweenWavAndAiff(source, target)) {
        if (info.bitsPerSample == 8)
            ChangeEightBitSign(data);
        else
            data.SwapSampleByteOrder(info.bitsPerSample);
    }
    ByteBuffer result;
    Append(result, header);
    Append(result, data);
    // An odd data chunk is followed by its pad byte, so that the sampler
    // chunk starts where RIFF readers look for it.
    if (target == 198 && data.Size() % 2 != 0)
        result.Resize(result.Size() + 1);
    Append(result, trailer);
    if (target == 198) {
        // The total is written again from the joined parts, so it includes the pad byte and the
        // trailer. The data length is the last field of the WAV header.
        result.PutInt32LE(4, result.Size() - 8);
        result.PutInt32LE(length - 4, info.dataLength);
    } else if (target == 199) {
        result.PutInt32BE(4, result.Size() - 8);
        // The sound chunk's length stands 12 bytes before the header's end, followed by the two
        // 4-byte fields that the added 8 accounts for.
        result.PutInt32BE(length - 12, info.dataLength + 8);
    }
    // The image is replaced only at the end, since the frames are read from it until then.
    image = std::move(result);
}

void ExtractSampleData(const CWAVFileInfo& info, FileType target, FileType source, const ByteBuffer& image,
                       ByteBuffer& data, ByteBuffer& right, bool split)
{
    ExtractFrames(info, target, source, image, data, right, split);
    // Done after the split so that both channels are covered; when right is empty the second call
    // does nothing.
    if (info.bitsPerSample == 8 && BetweenWavAndAiff(source, target)) {
        ChangeEightBitSign(data);
        ChangeEightBitSign(right);
    }
}

int MapTargetSampleType(int code, FileType& sampleType)
{
    // Only the low byte selects, so flag bits above it do not matter: 0x204 is handled as 4. The
    // answer is a flavour for some codes and a plain number for others. For 11, 13 and unknown
    // codes sampleType is not set, so the caller must give it a value beforehand.
    switch (code & 0xFF) {
    case 2: sampleType = 217; return 215;
    case 4: sampleType = 198; return AkaiS5000Flavour;
    case 5: sampleType = 198; return GigaFlavour;
    case 6:
    case 12: sampleType = 198; return RolandFlavour;
    case 8: sampleType = 199; return EnsoniqFlavour;
    case 11: return 305;
    case 13: return 292;
    default: return 0;
    }
}

// Leaves the first channel in data and puts the second into right; with a width under one byte
// both stay unchanged.
void SplitStereoBuffer(ByteBuffer& data, ByteBuffer& right, int bitsPerSample, int swap)
{
    const int n = bitsPerSample / 8;
    if (n <= 0)
        return;
    // The division drops an incomplete last frame: 10 bytes of 16-bit stereo give 2 frames, and
    // the final 2 bytes are lost.
    const int32_t frames = data.Size() / (2 * n);
    right.Allocate(frames * n);
    uint8_t* bytes = data.Data();
    // The first channel is packed in place, which works only from front to back: the write
    // position k * n never passes the read position 2 * n * k. At k = 0 both are the same address,
    // hence memmove.
    for (int32_t k = 0; k < frames; ++k) {
        std::memcpy(right.Data() + k * n, bytes + 2 * n * k + n, static_cast<std::size_t>(n));
        std::memmove(bytes + k * n, bytes + 2 * n * k, static_cast<std::size_t>(n));
    }
    data.Resize(frames * n);
    // The two swap bits are tested separately, so either channel can be reversed without the
    // other.
    if (swap & SplitSwapLeft)
        data.SwapSampleByteOrder(bitsPerSample);
    if (swap & SplitSwapRight)
        right.SwapSampleByteOrder(bitsPerSample);
}
