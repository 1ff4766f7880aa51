/*
 * Checks the headers BuildOutputSample writes for native sampler formats, each chosen by a numeric
 * code, by comparing bytes at fixed offsets. NativeHeaderSample supplies a description with known
 * points, BuildOutputSample turns it into header bytes, and for three of the codes
 * ReadBackNativeHeader stores the header with frames in a scratch file and reads it again. The
 * E-mu tests also look at the description afterwards, because the call changes it. The last test
 * goes through LocateMissingSample instead, from a WAV on disk to the finished file.
 */
#include "converter/samples/ExtractedSamples.h"
#include "converter/drivers/MissingSamples.h"
#include "converter/samples/OutputSamples.h"
#include "converter/samples/SampleHeaders.h"

#include "tests/converter/ConverterTestSupport.h"

#include <gtest/gtest.h>

namespace {

// dataLength is in bytes over all channels, and channels must not be 0, since the end point is
// found by dividing by it.
CWAVFileInfo NativeHeaderSample(int channels, int32_t dataLength)
{
    CWAVFileInfo info;
    info.name = u"GRAND PIANO C3";
    info.channels = channels;
    info.bitsPerSample = 16;
    info.sampleRate = 32000;
    info.dataLength = dataLength;
    info.rootKey = 48;
    info.fineTune = -7;
    info.sampleStart = 10;
    // Bytes become frames at two bytes a sample: 2000 bytes of mono and 4000 bytes of stereo both
    // give 1000.
    info.sampleEnd = dataLength / channels / 2;
    info.loopStart = 100;
    info.loopEnd = 400;
    info.loopCount = 1;
    return info;
}

// The header written with its frames as a file, read back by the sample
// header reader.
CWAVFileInfo ReadBackNativeHeader(const ScratchFolder& scratch, const char* name, const ByteBuffer& header, int32_t dataLength,
                      FileType code)
{
    ByteBuffer data;
    data.Allocate(dataLength);
    // EXPECT rather than ASSERT, because a fatal assertion cannot stand in a function that returns
    // a value.
    EXPECT_EQ(WriteSampleFile(scratch.Path(name), header, data, ByteBuffer(), code), 2);
    CWAVFileInfo info;
    GetWAVInfoFromFile(scratch.Path(name), info, code);
    return info;
}

TEST(NativeSampleHeaders, AkaiS1000)
{
    ScratchFolder scratch;
    CWAVFileInfo looped = NativeHeaderSample(1, 2000);
    ByteBuffer header, trailer;
    ASSERT_EQ(BuildOutputSample(header, trailer, 1, looped, 201, PlainFlavour), 192);
    EXPECT_EQ(header.Data()[2], 48);
    EXPECT_EQ(header.Data()[3], 17) << "G";
    EXPECT_EQ(header.Data()[8], 10) << "space";
    EXPECT_EQ(header.Data()[19], 0);
    // -7 * 256 / 100 is -17.92, and the fraction is cut off toward zero.
    EXPECT_EQ(header.GetInt16LE(20), -17) << "-7 cents as 1/256 semitones";
    EXPECT_EQ(header.GetUInt32BE(22), 0x40683300u);
    EXPECT_EQ(header.GetInt32LE(26), 1000);
    EXPECT_EQ(header.GetInt32LE(38), 400);
    // The loop is stored as its end and its length, so 400 - 100 gives 300 here and the start has
    // to be worked out when reading.
    EXPECT_EQ(header.GetInt32LE(44), 300);
    EXPECT_EQ(header.GetInt16LE(48), 9999);
    EXPECT_EQ(header.GetUInt16BE(136), 0xEE02);
    const CWAVFileInfo back = ReadBackNativeHeader(scratch, "piano.s", header, 2000, 201);
    EXPECT_EQ(back.sampleRate, 32000);
    EXPECT_EQ(back.dataLength, 2000);
    EXPECT_EQ(back.rootKey, 48);
    EXPECT_EQ(back.loopStart, 100);
    EXPECT_EQ(back.loopEnd, 400);
    EXPECT_EQ(back.loopCount, 1);
    EXPECT_EQ(N(back.name), "GRAND PIANO");

    CWAVFileInfo plain = NativeHeaderSample(1, 2000);
    // Without a loop the end and length fields both hold 999, the last of the 1000 frames, instead
    // of the description's loop points.
    plain.loopCount = 0;
    plain.loopEnd = 0;
    ASSERT_EQ(BuildOutputSample(header, trailer, 1, plain, 201, PlainFlavour), 192);
    EXPECT_EQ(header.Data()[19], 2);
    EXPECT_EQ(header.GetInt16LE(48), 0);
    EXPECT_EQ(header.GetInt32LE(38), 999);
    EXPECT_EQ(header.GetInt32LE(44), 999);
}

TEST(NativeSampleHeaders, KorgRatesAndLayout)
{
    // Each rate becomes a supported one near it. 22152 lies 102 from both 22050 and 22254 and
    // takes the higher; 47800 is 181 from 47619 but 200 from 48000. 96000 comes down to 48000,
    // while 1000 falls back to 44100.
    const struct {
        int rate, written;
    } rates[] = {{22050, 22050}, {22100, 22050}, {96000, 48000}, {1000, 44100}, {22152, 22254}, {1838, 1838},
                 {47800, 47619}, {44100, 44100}};
    for (const auto& c : rates) {
        CWAVFileInfo info = NativeHeaderSample(1, 2000);
        info.sampleRate = c.rate;
        ByteBuffer header, trailer;
        ASSERT_EQ(BuildOutputSample(header, trailer, 1, info, 217, PlainFlavour), 72);
        EXPECT_EQ(static_cast<int32_t>(header.GetUInt32BE(60)), c.written) << c.rate;
    }
    CWAVFileInfo info = NativeHeaderSample(1, 2000);
    // Three different bytes make the byte order visible: this start is stored lowest byte first in
    // bytes 25 to 27, although the loop points after it are big-endian.
    info.sampleStart = 0x030201;
    ByteBuffer header, trailer;
    BuildOutputSample(header, trailer, 1, info, 217, PlainFlavour);
    // The explicit length of 24 is needed because the literal holds zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(BytesOf(header).substr(0, 24), std::string("SMP1\0\0\0\x20GRAND PIANO C3  ", 24));
    EXPECT_EQ(BytesOf(header).substr(25, 3), "\x01\x02\x03");
    EXPECT_EQ(static_cast<int32_t>(header.GetUInt32BE(32)), 100);
    EXPECT_EQ(static_cast<int32_t>(header.GetUInt32BE(36)), 400);
    EXPECT_EQ(BytesOf(header).substr(40, 4) + BytesOf(header).substr(52, 4), "SNO1SMD1");
    // The chunk length counts the 2000 bytes of frames and the 12 header bytes that follow this
    // field, 60 to 71.
    EXPECT_EQ(static_cast<int32_t>(header.GetUInt32BE(56)), 2012);
    EXPECT_EQ(header.Data()[64], 0);
    EXPECT_EQ(header.Data()[67], 16);
    EXPECT_EQ(static_cast<int32_t>(header.GetUInt32BE(68)), 1000);
}

TEST(NativeSampleHeaders, MpcReadsBack)
{
    ScratchFolder scratch;
    CWAVFileInfo info = NativeHeaderSample(2, 4000);
    // The buffer starts longer than the header and filled with a marker value, so the test sees
    // both that it is cut to 42 bytes and which bytes the call leaves alone.
    ByteBuffer header = BufferOf(std::string(60, '\x7F')), trailer;
    ASSERT_EQ(BuildOutputSample(header, trailer, 1, info, 240, PlainFlavour), 42);
    ASSERT_EQ(header.Size(), 42);
    EXPECT_EQ(BytesOf(header).substr(2, 12), "GRAND PIANO ");
    EXPECT_EQ(BytesOf(header).substr(14, 4), "\x7F\x7F\x7F\x7F") << "bytes 14 to 17 are kept";
    const CWAVFileInfo back = ReadBackNativeHeader(scratch, "piano.snd", header, 4000, 240);
    EXPECT_EQ(back.channels, 2);
    EXPECT_EQ(back.sampleRate, 32000);
    EXPECT_EQ(back.dataLength, 4000);
    EXPECT_EQ(back.fineTune, -7);
    EXPECT_EQ(back.sampleStart, 10);
    EXPECT_EQ(back.loopStart, 100);
    EXPECT_EQ(back.loopEnd, 400);
    EXPECT_EQ(back.loopCount, 1);
}

TEST(NativeSampleHeaders, EmuForms)
{
    ScratchFolder scratch;
    CWAVFileInfo mono = NativeHeaderSample(1, 1000);
    ByteBuffer header, trailer;
    ASSERT_EQ(BuildOutputSample(header, trailer, 1, mono, 303, PlainFlavour), 292);
    EXPECT_EQ(BytesOf(header).substr(0, 4) + BytesOf(header).substr(8, 8), "FORME5B0TOC2");
    // 292 bytes of header and 1000 of frames; the two lengths below are the frames plus 182 and
    // plus 184.
    EXPECT_EQ(header.GetUInt32BE(4), 1292u);
    EXPECT_EQ(header.GetUInt32BE(24), 1182u);
    EXPECT_EQ(header.GetUInt32BE(104), 1184u);
    EXPECT_EQ(BytesOf(header).substr(34, 6), std::string("G\0R\0A\0", 6));
    EXPECT_EQ(header.Data()[224], 1);
    EXPECT_EQ(header.Data()[225], 2);
    EXPECT_EQ(header.Data()[226], 0);
    // The points were brought into the 500 frames: the loop ends before the last.
    EXPECT_EQ(mono.sampleEnd, 499);
    EXPECT_EQ(mono.loopEnd, 400);
    // The loop end is stored as the byte position of frame 399, one before loopEnd: 182 + 798 =
    // 980.
    EXPECT_EQ(header.GetInt32LE(161 + 45), 182 + 2 * 399);
    const CWAVFileInfo back = ReadBackNativeHeader(scratch, "PIANO_SL001.ebl", header, 1000, 303);
    EXPECT_EQ(back.dataLength, 1000);
    EXPECT_EQ(back.sampleRate, 32000);
    EXPECT_EQ(back.channels, 1);
    EXPECT_EQ(back.sampleStart, 10);
    EXPECT_EQ(back.loopStart, 100);
    EXPECT_EQ(back.loopCount, 1);

    // 2000 bytes of stereo are 500 frames, so a loop end of 900 lies outside and is brought to
    // 498, one before the sample end of 499. The loop start of 5 also pulls the sample start down
    // from 10.
    CWAVFileInfo stereo = NativeHeaderSample(2, 2000);
    stereo.loopEnd = 900;
    stereo.loopStart = 5;
    ASSERT_EQ(BuildOutputSample(header, trailer, 1, stereo, 303, PlainFlavour), 292);
    EXPECT_EQ(stereo.loopEnd, 498);
    EXPECT_EQ(stereo.sampleStart, 5) << "a looped sample starts no later than its loop";
    EXPECT_EQ(header.Data()[224], 3);
    // The right channel's start: its frames follow the 1000 bytes of the left channel, so frame 5
    // lies at 182 + 1000 + 10 = 1192.
    EXPECT_EQ(header.GetInt32LE(161 + 25), 5 * 2 + 1000 + 182);

    CWAVFileInfo bank = NativeHeaderSample(1, 1000);
    ByteBuffer eos;
    ASSERT_EQ(BuildOutputSample(eos, trailer, 1, bank, 210, PlainFlavour), 106);
    EXPECT_EQ(eos.Size(), 106);
    EXPECT_EQ(eos.GetUInt32BE(4), 1000u + 8 + 94);
    EXPECT_EQ(eos.GetInt32LE(9 + 53), 32000);
    EXPECT_EQ(eos.Data()[9 + 58], 253);
    EXPECT_EQ(eos.Data()[9 + 59], 1 + 64 - 15);
    ByteBuffer three;
    ASSERT_EQ(BuildOutputSample(three, trailer, 1, bank, 209, PlainFlavour), 97);
    EXPECT_EQ(BytesOf(three).substr(1, 16), std::string("GRAND PIANO C3\0\0", 16));
    // Frame 10 at two bytes a frame, counted from 92: 112.
    EXPECT_EQ(three.GetInt32LE(21), 92 + 2 * 10);
}

// The E-mu parameter block of each form, mono and stereo: the sample and
// loop points of both channels as byte positions past the form's header.
TEST(NativeSampleHeaders, EmuParameterBlocks)
{
    const struct {
        FileType code;
        int channels;
        int32_t dataLength;
        int32_t e;
        // Pairs of left and right positions: sample start, sample end, loop start, loop end. For
        // 303, frame 10 gives 182 + 20 = 202 on the left and 1000 more on the right. In mono both
        // of a pair are equal. In the 210 row the second, third, sixth and eighth values are 6
        // higher than this sum with a base of 92.
        int32_t points[8];
        int typeByte;
    } forms[] = {
        {209, 1, 1000, 0, {112, 112, 1090, 1090, 292, 292, 890, 890}, 1 + 64 - 15},
        {210, 2, 2000, 9, {112, 1118, 1096, 2090, 292, 1298, 890, 1896}, 1 + 128 - 15},
        {303, 2, 2000, 161, {202, 1202, 1180, 2180, 382, 1382, 980, 1980}, 1},
    };
    for (const auto& f : forms) {
        // A new description for each form, because BuildOutputSample moves the points of the one
        // it is given.
        CWAVFileInfo info = NativeHeaderSample(f.channels, f.dataLength);
        ByteBuffer header, trailer;
        ASSERT_GT(BuildOutputSample(header, trailer, 1, info, f.code, PlainFlavour), 0) << f.code;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(header.GetInt32LE(f.e + 21 + 4 * i), f.points[i]) << f.code << " offset " << 21 + 4 * i;
        EXPECT_EQ(header.GetInt32LE(f.e + 53), 32000) << f.code;
        EXPECT_EQ(header.Data()[f.e + 59], f.typeByte) << f.code;
        if (f.code == 303) {
            EXPECT_EQ(BytesOf(header).substr(f.e + 61, 5), std::string("\x01\x01\x03\x02\x00", 5));
        } else {
            EXPECT_EQ(header.Data()[f.e + 58], 253) << f.code;
        }
    }
}

TEST(NativeSampleHeaders, ContainerRecords)
{
    // Records of this kind are added after what the buffer holds: the call returns the record's 46
    // bytes, while the buffer grows from 4 to 50. Offsets below therefore start at 4.
    ByteBuffer container = BufferOf("head"), trailer;
    CWAVFileInfo info = NativeHeaderSample(1, 2000);
    info.name = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    ASSERT_EQ(BuildOutputSample(container, trailer, 1, info, 206, PlainFlavour), 46);
    ASSERT_EQ(container.Size(), 50);
    EXPECT_EQ(BytesOf(container).substr(4, 21), "ABCDEFGHIJKLMNOPQRST\x0a") << "cut to 20, no terminator";
    EXPECT_EQ(container.GetInt32LE(4 + 36), 32000);
    EXPECT_EQ(container.Data()[4 + 40], 48);
    // -7 as a signed byte.
    EXPECT_EQ(container.Data()[4 + 41], 0xF9);

    ByteBuffer records;
    CWAVFileInfo unlooped = NativeHeaderSample(2, 4000);
    unlooped.loopCount = 0;
    ASSERT_EQ(BuildOutputSample(records, trailer, 1, unlooped, 258, PlainFlavour), 32);
    // With no loop, the field holds the last frame of 1000, and the one after it -1.
    EXPECT_EQ(records.GetInt32LE(16), 999);
    EXPECT_EQ(records.GetInt32LE(20), -1);

    for (const int channels : {1, 2}) {
        ByteBuffer objects = BufferOf("xy");
        CWAVFileInfo sample = NativeHeaderSample(channels, 2000);
        sample.name = u"Piano";
        sample.sampleIndex = 3;
        const int length = BuildOutputSample(objects, trailer, 1, sample, 212, PlainFlavour);
        // Every field lies inside the object, which announces its real length.
        const int fixedEnd = 10 + 6 + 12 + 32 * channels + 22;
        // Both sides of the maximum get their turn: mono gives 72 against 82 and takes the fixed
        // end, stereo gives 116 against 114 and takes the first.
        EXPECT_EQ(length, std::max(44 * channels + 6 + 22, fixedEnd)) << channels;
        ASSERT_EQ(objects.Size(), 2 + length);
        // The object's length is stored negated in its first four bytes; the 16-bit length further
        // on leaves those four out.
        EXPECT_EQ(static_cast<int32_t>(objects.GetUInt32BE(2)), -length);
        EXPECT_EQ(objects.GetInt16BE(2 + 4), 155);
        EXPECT_EQ(objects.GetInt16BE(2 + 6), length - 4);
        EXPECT_EQ(objects.GetInt16BE(2 + 8), 8);
        EXPECT_EQ(BytesOf(objects).substr(2 + 10, 6), std::string("Piano\0", 6));
        EXPECT_EQ(objects.GetUInt16BE(2 + fixedEnd - 2), 0xF9C0);
        // Looks into the last channel's 32-byte entry. The value shrinks by 32 for the added
        // entry, from 38 in mono to 6 in stereo, so it points to the same distance past the
        // entries.
        EXPECT_EQ(objects.GetInt16BE(2 + 28 + 32 * (channels - 1) + 26), 38 - 32 * (channels - 1));
    }
}

// The missing-sample search writes a found WAV as the E5 form.
TEST(NativeSampleHeaders, FoundSamplesBecomeE5Files)
{
    ScratchFolder scratch;
    CWAVFileInfo info;
    info.channels = 2;
    info.dataLength = 400;
    ByteBuffer header, trailer, data;
    data.Allocate(400);
    // Interleaved 16-bit stereo: bytes 0 and 1 are left, 2 and 3 right, and so on. Each channel
    // has its own constant byte, so a wrong split would show at once.
    for (int32_t i = 0; i < 400; ++i)
        data.Data()[i] = static_cast<uint8_t>((i / 2) % 2 == 0 ? 0x10 : 0x20);
    BuildOutputSample(header, trailer, 1, info, 198, PlainFlavour);
    scratch.Write("in/keep", "");
    ASSERT_EQ(WriteSampleFile(scratch.Path("in/PAD.wav"), header, data, trailer, 198), 2);
    scratch.Write("out/keep", "");
    MissingSampleRequest request;
    request.displayName = u"Soft Pad";
    request.sampleNumber = 7;
    request.outputFolder = scratch.Path("out");
    request.sourceFolder = scratch.Path("in");
    request.sourceType = 251;
    request.targetType = 200;
    request.expectedSampleType = 303;
    TextList folders;
    // The recorded folder differs from the source folder, so the match has to come from the file
    // name PAD.wav.
    std::u16string path = u"C:\\old\\PAD.wav", result;
    ASSERT_EQ(LocateMissingSample(request, path, result, folders), 2);
    // The new name is the display name, SL and the sample number padded to three digits.
    EXPECT_EQ(N(result), N(scratch.Path("out/Soft PadSL007.ebl")));
    const ByteBuffer e5 = BufferOf(ReadBytes(scratch.Os("out/Soft PadSL007.ebl")));
    // 292 bytes of header and the 400 bytes of frames.
    ASSERT_EQ(e5.Size(), 692);
    EXPECT_EQ(e5.Data()[224], 3);
    // The left channel first, then the right.
    EXPECT_EQ(BytesOf(e5).substr(292, 200), std::string(200, '\x10'));
    EXPECT_EQ(BytesOf(e5).substr(492, 200), std::string(200, '\x20'));
}

} // namespace
