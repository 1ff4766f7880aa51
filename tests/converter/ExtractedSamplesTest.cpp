/*
 * Checks the handling of extracted samples in the order it runs: choosing a kind and extension,
 * writing the file, adding AIFF markers, joining channels, and turning loops or filtering before
 * output. Buffers hold letters or frames that equal their own position, so an expected string
 * shows directly where each byte or frame ended up. Several functions under test change their
 * arguments in place, so the checks read the same buffers that were passed in. The filter is
 * compared with a separate Python model rather than with stored numbers.
 */
#include "converter/samples/ExtractedSamples.h"
#include "converter/samples/SampleTransforms.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

// The second argument of GetSampleFileType picks between two results for kind 271, 199 when true
// and 198 when false. An extension passed in empty gets a default, while one that is already set
// survives an unknown kind.
TEST(ExtractedSamples, KindsAndExtensions)
{
    EXPECT_EQ(GetSampleFileType(271, true), 199);
    EXPECT_EQ(GetSampleFileType(271, false), 198);
    EXPECT_EQ(GetSampleFileType(213, false), 212);
    EXPECT_EQ(GetSampleFileType(275, true), 270);
    // The flags count only for some kinds: 0x200 turns 217 into .tmp but leaves 199 at .aif, and 6
    // turns 217 from .ksf into .wav but leaves 258 at .stw. Kind 999 has no extension of its own
    // and falls back to .wav.
    const struct {
        FileType code;
        int32_t flags;
        const char* expected;
    } cases[] = {{199, 0, ".aif"}, {198, 0, ".wav"}, {201, 0, ".s"}, {303, 0, ".ebl"}, {217, 0x200, ".tmp"},
                 {199, 0x200, ".aif"}, {217, 0, ".ksf"}, {217, 6, ".wav"}, {258, 6, ".stw"}, {213, 0, ".krz"},
                 {999, 0, ".wav"}};
    for (const auto& c : cases) {
        std::u16string extension;
        GetSampleExtension(extension, c.code, c.flags);
        EXPECT_EQ(N(extension), c.expected) << c.code << " " << c.flags;
    }
    // The string is both input and output, so a caller that has already chosen .raw keeps it where
    // an empty string would have become .wav.
    std::u16string kept = u".raw";
    GetSampleExtension(kept, 999, 0);
    EXPECT_EQ(N(kept), ".raw");
    EXPECT_TRUE(IsEmbeddedSampleType(258));
    EXPECT_FALSE(IsEmbeddedSampleType(198));
    // Case is ignored, but the text before the final letter must agree and the two final letters
    // must be L and R.
    EXPECT_TRUE(IsLeftRightNamePair(u"Piano-L", u"PIANO-r"));
    EXPECT_TRUE(IsLeftRightNamePair(u"Pad R", u"pad L"));
    EXPECT_FALSE(IsLeftRightNamePair(u"Piano-L", u"Piano-X"));
    EXPECT_FALSE(IsLeftRightNamePair(u"Piano-L", u"Organ-R"));
}

TEST(ExtractedSamples, FilesAreWrittenWholeOrNotAtAll)
{
    ScratchFolder scratch;
    const ByteBuffer header = BufferOf("HEAD"), data = BufferOf("DATA");
    // A result of 2 means the file was written and 1 means it was not. Trailers of 10 and 11 bytes
    // stand on either side of the limit: the shorter is dropped, the longer is appended after the
    // data.
    EXPECT_EQ(WriteSampleFile(scratch.Path("a.wav"), header, data, BufferOf(std::string(10, 't')), 198), 2);
    EXPECT_EQ(ReadBytes(scratch.Os("a.wav")), "HEADDATA") << "a trailer of 10 bytes is left out";
    EXPECT_EQ(WriteSampleFile(scratch.Path("a.wav"), header, data, BufferOf(std::string(11, 't')), 198), 2);
    EXPECT_EQ(ReadBytes(scratch.Os("a.wav")), "HEADDATA" + std::string(11, 't')) << "an older file is replaced";
    EXPECT_EQ(WriteSampleFile(scratch.Path("a.aif"), header, data, BufferOf(std::string(11, 't')), 199), 2);
    EXPECT_EQ(ReadBytes(scratch.Os("a.aif")), "HEADDATA") << "AIFF files get no trailer";
    // Empty sample data counts as a failure even though the header has content, and the target
    // name must not appear on disk.
    EXPECT_EQ(WriteSampleFile(scratch.Path("b.wav"), header, ByteBuffer(), ByteBuffer(), 198), 1);
    EXPECT_FALSE(std::filesystem::exists(scratch.Os("b.wav"))) << "no partial file";
    EXPECT_EQ(WriteSampleFile(scratch.Path("missing/c.wav"), header, data, ByteBuffer(), 198), 1);
    // Runs after both the successful and the failed writes, so it catches a temporary file left
    // behind by either.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Os()))
        EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
}

TEST(ExtractedSamples, AiffLoopMarkers)
{
    ByteBuffer header;
    header.Allocate(66);
    AddAIFFLoopMarkers(header, 66, 5, 99);
    // The old header ends at 66. The chunk adds 10 bytes for its id, size and marker count, then
    // two markers of 16 bytes, giving 108.
    ASSERT_EQ(header.Size(), 76 + 32);
    EXPECT_EQ(BytesOf(header).substr(66, 10), std::string("MARK\0\0\0\x22\0\x02", 10)) << "body 2 + 2 × 16";
    // A marker is a two-byte id, a four-byte big-endian position, a length byte, eight letters and
    // a zero that keeps the name field even. The literal is split after \x08 because the b and e
    // that follow would be read as more hex digits, and the explicit length keeps the embedded
    // zeros.
    EXPECT_EQ(BytesOf(header).substr(76, 16), std::string("\0\0\0\0\0\x05\x08" "beg_loop\0", 16));
    EXPECT_EQ(BytesOf(header).substr(92, 16), std::string("\0\x01\0\0\0\x63\x08" "end_loop\0", 16));
    ByteBuffer plain;
    plain.Allocate(66);
    AddAIFFStartMarker(plain, 66, 7);
    // The start marker takes id 2, apart from the loop markers' 0 and 1. Its chunk body is 2 + 16
    // = 18 bytes, hence 0x12.
    EXPECT_EQ(BytesOf(plain).substr(66), std::string("MARK\0\0\0\x12\0\x01\0\x02\0\0\0\x07\x08" "smpstart\0", 26));
}

TEST(SampleTransforms, JoiningChannelsByWidth)
{
    // Bit 1 reverses the bytes of each sample in the first channel, bit 2 does so in the second,
    // and bit 4 appends the second channel whole instead of interleaving. At 8 bits there is
    // nothing to reverse, so flags 3 gives plain interleaving.
    const struct {
        int bits;
        int32_t flags;
        std::string first, second, expected;
    } cases[] = {
        {16, 0, "abcd", "ABCD", "abABcdCD"},
        {16, 3, "abcd", "ABCD", "baBAdcDC"},
        {16, 4, "abcd", "ABCD", "abcdABCD"},
        {24, 0, "abcdef", "ABCDEF", "abcABCdefDEF"},
        {24, 3, "abcdef", "ABCDEF", "cbaCBAfedFED"},
        {16, 1, "abcd", "ABCD", "baABdcCD"},
        {16, 2, "abcd", "ABCD", "abBAcdDC"},
        {32, 2, "abcd", "ABCD", "abcdDCBA"},
        {8, 3, "ab", "AB", "aAbB"},
        // A partial sample has no partner: it stays, then zeros.
        {16, 0, "abc", "ABC", std::string("abAB\0\0", 6)},
        {16, 0, "a", "A", std::string("a\0", 2)},
    };
    // The joined data replaces the first buffer, and its size is the sum of both inputs even where
    // a partial sample is filled up with zeros.
    for (const auto& c : cases) {
        ByteBuffer first = BufferOf(c.first), second = BufferOf(c.second);
        ConvertSampleData(c.bits, first, second, c.flags);
        EXPECT_EQ(BytesOf(first), c.expected) << c.bits << " " << c.flags;
    }
}

// Writes each value as 16 bits, low byte first, so 258 becomes the bytes 2 and 1. It knows nothing
// of channels: stereo callers list left and right in turn.
std::string Frames16(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes += std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    return bytes;
}

// The loop from 10 to 20 includes both ends, so 11 frames are added and the end moves from 20 to
// 31. Frames 21 to 24 of the source give way to the mirrored ones.
TEST(SampleTransforms, UnrollingABackwardLoop)
{
    std::string mono;
    for (int frame = 0; frame < 25; ++frame)
        mono += Frames16({frame});
    ByteBuffer data = BufferOf(mono);
    int32_t loopEnd = 20;
    UnrollBackwardLoop(10, data, loopEnd, 1);
    EXPECT_EQ(loopEnd, 31);
    ASSERT_EQ(data.Size(), 2 * 32);
    // The mirrored run starts at 19, not repeating the turning frame 20, and goes down to 9, one
    // frame before the loop start.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(data.GetInt16LE(2 * (21 + i)), 19 - i);

    // Three frames are added here too, but the run 1, 0 would next need frame -1, so frame 0 is
    // used twice. Left and right stay paired throughout.
    ByteBuffer stereo = BufferOf(Frames16({0, 100, 1, 101, 2, 102}));
    loopEnd = 2;
    UnrollBackwardLoop(0, stereo, loopEnd, 2);
    EXPECT_EQ(loopEnd, 5);
    EXPECT_EQ(BytesOf(stereo), Frames16({0, 100, 1, 101, 2, 102, 1, 101, 0, 100, 0, 100}))
        << "a loop from frame 0 repeats frame 0";
}

TEST(SampleTransforms, RolandLoopsReverseOrRenderForward)
{
    // A record at 0 (start 17, loop start 21, loop end 25, end 33, mode 36)
    // and eight words 0..7 at 64.
    const auto image = [](int start, int loopStart, int loopEnd, int mode) {
        // Each word equals its index, so an expected list reads as the order in which source
        // positions are played. The three-byte field at 33 ends just before the mode byte at 36.
        std::string bytes(64, '\0');
        const auto put = [&](int at, int value) { for (int i = 0; i < 3; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i)); };
        put(17, start), put(21, loopStart), put(25, loopEnd), put(33, 7), bytes[36] = static_cast<char>(mode);
        return bytes + Frames16({0, 1, 2, 3, 4, 5, 6, 7});
    };
    ByteBuffer result;
    ByteBuffer reversed = BufferOf(image(0, 2, 7, 6));
    RolandSampleLoop loop = PrepareRolandSampleLoop(result, reversed, 0, 64, false);
    EXPECT_EQ(BytesOf(reversed).substr(64), Frames16({7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(loop.loopValue, 2) << "mode 6 keeps the loop start";

    ByteBuffer backwards = BufferOf(image(0, 2, 7, 5));
    loop = PrepareRolandSampleLoop(result, backwards, 0, 64, false);
    EXPECT_EQ(BytesOf(backwards).substr(64), Frames16({7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(loop.loopValue, 7 - 2) << "mode 5 gives the loop's length";
    EXPECT_EQ(loop.loopEnd, 7);

    // Modes 1 and 3 end at the alternative end (7), the others at the loop
    // end.
    for (int mode : {1, 3, 2}) {
        // Word positions in the record are inclusive: an end of 5 gives 6 words or 12 bytes, and
        // an end of 7 gives 16 bytes. The returned loop end is 4, one below the record's 5, in all
        // three modes.
        ByteBuffer plain = BufferOf(image(0, 2, 5, mode));
        loop = PrepareRolandSampleLoop(result, plain, 0, 64, false);
        EXPECT_EQ(loop.byteLength, mode == 2 ? 12 : 16) << mode;
        EXPECT_EQ(loop.loopEnd, 4) << mode;
        EXPECT_EQ(loop.loopValue, 2) << mode;
    }

    ByteBuffer pingPong = BufferOf(image(0, 2, 5, 4));
    // The loop end occupies bytes 25 to 27. The mark at 28 would be lost if the new value were
    // written back as four bytes.
    pingPong.Data()[28] = 0xEE;
    loop = PrepareRolandSampleLoop(result, pingPong, 0, 64, false);
    EXPECT_EQ(BytesOf(result), Frames16({0, 1, 2, 3, 4, 5, 4, 3, 2}));
    EXPECT_EQ(loop.loopEnd, 2 * 5 - 2 - 3);
    EXPECT_EQ(loop.byteLength, 18);
    EXPECT_EQ(pingPong.GetIntLE(25, 3), loop.loopEnd) << "the record takes the new loop end";
    EXPECT_EQ(pingPong.Data()[28], 0xEE) << "the byte after the field is kept";

    // Playback starts at 3, after the loop start at 2. The front 3, 4, 5 is followed by 4, 3, 2
    // going back and 2, 3, 4, 5 going forward, seven words that match the loop value. Since the
    // rendered data begins at the first word played, the record's start becomes 0.
    ByteBuffer late = BufferOf(image(3, 2, 5, 4));
    loop = PrepareRolandSampleLoop(result, late, 0, 64, false);
    EXPECT_EQ(BytesOf(result), Frames16({3, 4, 5, 4, 3, 2, 2, 3, 4, 5}));
    EXPECT_EQ(loop.start, 0);
    EXPECT_EQ(loop.loopEnd, 3 + 2 * 4 - 2);
    EXPECT_EQ(loop.loopValue, 7);
    EXPECT_EQ(late.GetIntLE(17, 3), 0);
    EXPECT_EQ(late.GetIntLE(21, 3), 3) << "the loop starts after the front part";
    EXPECT_EQ(late.GetIntLE(25, 3), loop.loopEnd);

    // With the last argument true, mode 4 is not unfolded: words 0 to 5 come out once, with the
    // loop numbers of a forward loop.
    ByteBuffer kept = BufferOf(image(0, 2, 5, 4));
    loop = PrepareRolandSampleLoop(result, kept, 0, 64, true);
    EXPECT_EQ(loop.loopEnd, 4);
    EXPECT_EQ(loop.loopValue, 2);
    EXPECT_EQ(result.Size(), 12);
}

TEST(SampleTransforms, RolandFilterMatchesAModelWithItsRounding)
{
    std::vector<int16_t> mono, stereo;
    for (int i = 0; i < 200; ++i) {
        // Every seventh sample is at full scale and the rest jump about, which exercises rounding
        // of both signs. The right channel is the left negated and halved, so mixing up the
        // channels would show.
        mono.push_back(static_cast<int16_t>(i % 7 == 0 ? 32767 : (i * 7919) % 65536 - 32768));
        stereo.push_back(mono.back());
        stereo.push_back(static_cast<int16_t>(-mono.back() / 2));
    }
    // The text must be built before the filters run, because they overwrite their input.
    std::string values;
    for (int16_t v : stereo)
        values += std::to_string(v) + ",";
    // The taps add up to 52067, the divisor, so a steady level keeps its value. Each product is
    // rounded to the nearest integer before the sum, which differs from rounding the sum once, and
    // negative products are negated first because Python's // rounds down. The front is padded
    // with the first sample, the end with zeros.
    const std::string script =
        "import numpy as np\n"
        "taps=np.array([1,-2,5,-11,25,-65,176,-460,9981,32767,9981,-460,176,-65,25,-11,5,-2,1],dtype=np.int64)\n"
        "def filt(x):\n"
        "  x=np.array(x,dtype=np.int64); n=len(x)\n"
        "  padded=np.concatenate([np.full(9,x[0]),x,np.zeros(9,dtype=np.int64)])\n"
        "  out=[]\n"
        "  for k in range(n):\n"
        "    p=padded[k:k+19]*taps\n"
        "    q=np.where(p>=0,(p+26033)//52067,-((-p+26033)//52067))\n"
        "    out.append(int(np.clip(q.sum(),-32768,32767)))\n"
        "  return out\n"
        "s=np.array([" + values + "],dtype=np.int64)\n"
        "print(' '.join(map(str,filt(s[0::2]))))\n"
        "l=filt(s[0::2]); r=filt(s[1::2])\n"
        "print(' '.join(str(v) for pair in zip(l,r) for v in pair))\n";
    // The model prints 200 mono results and then 400 interleaved ones, so the mono check has to
    // read the stream first.
    std::istringstream oracle(RunPython(script));
    FilterRolandSamplesMono(mono.data(), static_cast<int32_t>(mono.size()));
    for (int16_t v : mono) {
        int expected = 0;
        oracle >> expected;
        ASSERT_EQ(v, expected);
    }
    // The count passed is the number of values over both channels, 400, not the number of frames.
    FilterRolandSamplesStereo(stereo.data(), static_cast<int32_t>(stereo.size()));
    for (std::size_t i = 0; i < stereo.size(); ++i) {
        int expected = 0;
        oracle >> expected;
        ASSERT_EQ(stereo[i], expected) << i;
    }
}

} // namespace
