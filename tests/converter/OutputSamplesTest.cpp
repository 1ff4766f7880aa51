// Extracted sample files against libsndfile: its tool must read them
// without a complaint, and its reader must give back the frames bit for
// bit, the loops, the root key and the rate.
#include "converter/samples/ExtractedSamples.h"
#include "converter/samples/OutputSamples.h"
#include "converter/samples/SampleHeaders.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace {

// The value of sample k of channel c, within the width's range.
int32_t OutputTestValue(int k, int c, int bits)
{
    // For 16 bits the range is 32768: the remainder runs from 0 to 65535 and the value from -32768
    // to 32767. Frame 0 of channel 0 gives -32768, and frame 0 of channel 1 gives 104729 % 65536 -
    // 32768 = 6425, so swapped channels are noticed.
    const int64_t range = int64_t{1} << (bits - 1);
    return static_cast<int32_t>((k * 7919 + c * 104729) % (2 * range) - range);
}

ByteBuffer OutputTestFrames(int frames, int channels, int bits, bool bigEndian)
{
    // The width is in whole bytes, so bits has to be a multiple of 8, and no more than 32 for the
    // value to fit.
    const int width = bits / 8;
    ByteBuffer data;
    data.Allocate(frames * channels * width);
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c) {
            // The unsigned form lets the negative values be taken apart byte by byte, lowest
            // first. In a 24-bit big-endian sample, byte 0 of the value goes to offset 2 and byte
            // 2 to offset 0.
            const auto value = static_cast<uint32_t>(OutputTestValue(k, c, bits));
            for (int b = 0; b < width; ++b)
                data.Data()[(k * channels + c) * width + (bigEndian ? width - 1 - b : b)] =
                    static_cast<uint8_t>(value >> (8 * b));
        }
    return data;
}

// One file to write and the properties expected back. Code 198 makes a WAV file and 199 an AIFF
// file; the flavour selects a variant within the form.
struct OutputCase {
    const char* name;
    FileType code;
    int flavour, channels, bits, rate, loopCount, rootKey, fineTune;
};

TEST(OutputSamples, EveryFlavourReadsBackThroughLibsndfile)
{
    const OutputCase cases[] = {
        {"plain.wav", 198, PlainFlavour, 1, 16, 44100, 1, 62, 25},
        {"noloop.wav", 198, PlainFlavour, 2, 24, 22050, 0, 60, -25},
        {"roland.wav", 198, RolandFlavour, 2, 16, 32000, 1, 48, 0},
        {"rolandloop.wav", 198, RolandLoopFlavour, 1, 24, 48000, 1, 72, 75},
        {"akai.wav", 198, AkaiS5000Flavour, 2, 16, 44100, 1, 60, 0},
        {"plain.aif", 199, PlainFlavour, 1, 16, 44100, 1, 62, 0},
        {"start.aif", 199, PlainFlavour, 2, 24, 96000, 0, 55, 0},
        {"ensoniq.aif", 199, EnsoniqFlavour, 1, 16, 8000, 1, 60, 10},
    };
    ScratchFolder scratch;
    // Longer than the loop end of 250, so that the loop lies inside the frames in each case.
    constexpr int FrameCount = 300;
    std::string files;
    for (const OutputCase& c : cases) {
        CWAVFileInfo info;
        info.channels = c.channels;
        info.bitsPerSample = c.bits;
        info.sampleRate = c.rate;
        info.loopCount = c.loopCount;
        info.loopStart = 20;
        info.loopEnd = 250;
        info.rootKey = c.rootKey;
        info.fineTune = c.fineTune;
        // One unlooped AIFF file gets a later sample start; the number of frames read back must
        // still be the full 300.
        info.sampleStart = std::string(c.name) == "start.aif" ? 5 : 0;
        // The frames are made in the byte order of the target form, big-endian for AIFF, because
        // WriteSampleFile receives them ready to store.
        const ByteBuffer data = OutputTestFrames(FrameCount, c.channels, c.bits, c.code == 199);
        // The length has to be set before the header is built, since the header carries sizes
        // derived from it.
        info.dataLength = data.Size();
        ByteBuffer header, trailer;
        ASSERT_GT(BuildOutputSample(header, trailer, 1, info, c.code, c.flavour), 0) << c.name;
        ASSERT_EQ(WriteSampleFile(scratch.Path(c.name), header, data, trailer, c.code), 2) << c.name;
        // Each path is put in single quotes for the shell and follows a space, so the list can be
        // appended straight to the command.
        files += " '" + scratch.Os(c.name) + "'";
    }
    // The tool reads every file without a warning.
    const std::string report = RunCommand("sndfile-info" + files + " 2>&1");
    for (const char* complaint : {"Warning", "warning", "Error", "error", "Should", "Unknown"})
        EXPECT_EQ(report.find(complaint), std::string::npos) << complaint << "\n" << report;

    // The script prints two lines for each file: first rate, frames, channels and all samples,
    // then the tool's instrument report with its line breaks replaced, so that one getline can
    // take it. The order of files must stay that of the cases, as the output is read back in step
    // with them.
    std::string script = "import soundfile, subprocess\n";
    // Reading as int32 places a sample's bits at the top of the word, so the shift by 32 minus the
    // width brings back the stored value: 16 places for 16 bits, 8 for 24 bits.
    for (const OutputCase& c : cases)
        script += "d, r = soundfile.read('" + scratch.Os(c.name) + "', dtype='int32', always_2d=True)\n"
                  "print(r, d.shape[0], d.shape[1], ' '.join(str(int(v) >> (32 - " + std::to_string(c.bits) +
                  ")) for v in d.flatten()))\n"
                  "print(subprocess.run(['sndfile-info', '--instrument', '" + scratch.Os(c.name) +
                  "'], capture_output=True, text=True).stdout.replace('\\n', ' | '))\n";
    std::istringstream oracle(RunPython(script));
    for (const OutputCase& c : cases) {
        int rate = 0, frames = 0, channels = 0;
        oracle >> rate >> frames >> channels;
        EXPECT_EQ(rate, c.rate) << c.name;
        EXPECT_EQ(frames, FrameCount) << c.name;
        EXPECT_EQ(channels, c.channels) << c.name;
        bool exact = true;
        for (int k = 0; k < FrameCount; ++k)
            for (int ch = 0; ch < c.channels; ++ch) {
                int32_t value = 0;
                // The value is taken from the stream even after a mismatch. Stopping early would
                // leave samples behind and put the reading of each later file out of step.
                oracle >> value;
                exact = exact && value == OutputTestValue(k, ch, c.bits);
            }
        EXPECT_TRUE(exact) << c.name;
        std::string instrument;
        // The line break after the last sample is still waiting; without skipping it, getline
        // would return an empty line.
        oracle >> std::ws;
        std::getline(oracle, instrument);
        // A negative fine tune is stored as the key below plus a positive rest, so 60 with -25
        // cents is reported as base note 59.
        EXPECT_NE(instrument.find("Base note   : " + std::to_string(c.rootKey - (c.fineTune < 0 ? 1 : 0))),
                  std::string::npos) << c.name << ": " << instrument;
        // The loop's last frame is 250: libsndfile gives the end after it,
        // from a WAV's inclusive end and an AIFF's end marker alike.
        if (c.loopCount > 0) {
            EXPECT_NE(instrument.find("Start :     20   End :    251"), std::string::npos) << c.name << ": " << instrument;
        }
    }

    // Our own reader gives back tune and loops, the fine tune included.
    for (const OutputCase& c : cases) {
        CWAVFileInfo info;
        GetWAVInfoFromFile(scratch.Path(c.name), info, c.code);
        EXPECT_EQ(info.sampleEnd, FrameCount) << c.name;
        EXPECT_EQ(info.sampleRate, c.rate) << c.name;
        // The S5000 block keeps its loop mode where that sampler reads it,
        // one byte before where the reader looks.
        if (c.flavour != AkaiS5000Flavour) {
            EXPECT_EQ(info.loopCount, c.loopCount) << c.name;
        }
        if (c.code == 198 && c.flavour != AkaiS5000Flavour) {
            // Compared as total cents, because the reader may split the pitch differently: 60 with
            // -25 and 59 with +75 are both 5975.
            EXPECT_EQ(info.rootKey * 100 + info.fineTune, c.rootKey * 100 + c.fineTune) << c.name << ": the pitch";
        }
        // A WAV file names the loop's last frame, an AIFF file's end marker
        // the frame after it.
        if (c.loopCount > 0) {
            EXPECT_EQ(info.loopStart, 20) << c.name;
            EXPECT_EQ(info.loopEnd, c.code == 199 ? 251 : 250) << c.name;
        }
    }
}

TEST(OutputSamples, HeaderSizesAndTheSamplerChunk)
{
    CWAVFileInfo info;
    info.dataLength = 1000;
    info.rootKey = 0;
    ByteBuffer header, trailer;
    EXPECT_EQ(BuildOutputSample(header, trailer, 1, info, 198, PlainFlavour), 44);
    EXPECT_EQ(trailer.Size(), 44);
    // The RIFF size leaves out the first 8 bytes of the file: 44 + 1000 + 44 - 8 = 1080.
    EXPECT_EQ(header.GetInt32LE(4), 1080);
    // One channel of 2 bytes at 44100 frames a second.
    EXPECT_EQ(header.GetInt32LE(28), 88200);
    EXPECT_EQ(trailer.Data()[20], 60) << "a root key of 0 counts as unset";
    CWAVFileInfo fast;
    fast.channels = 2;
    fast.bitsPerSample = 24;
    // Six bytes a frame at this rate is about six times what a signed 32-bit number holds, so the
    // product must be formed in a wider type and then held at the largest value the field can
    // take.
    fast.sampleRate = INT32_MAX;
    ByteBuffer fastHeader, fastTrailer;
    BuildOutputSample(fastHeader, fastTrailer, 1, fast, 198, PlainFlavour);
    EXPECT_EQ(static_cast<uint32_t>(fastHeader.GetInt32LE(28)), UINT32_MAX) << "a byte rate beyond 32 bits";
    info.loopCount = 1;
    BuildOutputSample(header, trailer, 1, info, 198, PlainFlavour);
    // One loop adds a 24-byte entry to the 44 bytes of the chunk, and the RIFF size grows by the
    // same 24.
    EXPECT_EQ(trailer.Size(), 68);
    EXPECT_EQ(header.GetInt32LE(4), 1104);
    // The fraction counts upward from the key in parts of a semitone, with 2^32 for a whole one:
    // 25 cents is a quarter, 0x40000000. Negative tunes borrow a key, so -25 becomes 59 and three
    // quarters, 0xC0000000. The key is 60 because the root key is still the unset 0.
    const std::pair<int, std::pair<int, uint32_t>> tunes[] = {
        {25, {60, 0x40000000u}}, {50, {60, 0x80000000u}}, {75, {60, 0xC0000000u}}, {-25, {59, 0xC0000000u}},
        {-75, {59, 0x40000000u}}, {0, {60, 0u}}};
    for (const auto& [fine, expected] : tunes) {
        info.fineTune = fine;
        BuildSmplChunk(trailer, 1, info, PlainFlavour);
        EXPECT_EQ(trailer.Data()[20], expected.first) << fine;
        EXPECT_EQ(static_cast<uint32_t>(trailer.GetInt32LE(24)), expected.second) << fine;
    }
    CWAVFileInfo aiff;
    aiff.dataLength = 600;
    EXPECT_EQ(BuildOutputSample(header, trailer, 1, aiff, 199, PlainFlavour), 82);
    aiff.loopCount = 1;
    // The loop adds 42 bytes, the size of a MARK chunk with two markers: 8 for its head, 2 for the
    // count and 16 for each marker.
    EXPECT_EQ(BuildOutputSample(header, trailer, 1, aiff, 199, PlainFlavour), 124);
    CWAVFileInfo akai;
    akai.channels = 2;
    akai.dataLength = 400;
    trailer.Free();
    EXPECT_EQ(BuildOutputSample(header, trailer, 1, akai, 198, AkaiS5000Flavour), 144);
    EXPECT_EQ(header.GetInt32LE(46), 200) << "the fact chunk counts per channel";
    // MapTargetSampleType gives two answers: the flavour as its result, and the file form through
    // this argument.
    FileType kind = 0;
    EXPECT_EQ(MapTargetSampleType(0x104, kind), AkaiS5000Flavour);
    EXPECT_EQ(kind, 198);
    EXPECT_EQ(MapTargetSampleType(8, kind), EnsoniqFlavour);
    EXPECT_EQ(kind, 199);
}

// A loop keeps its markers in an AIFF file wherever it ends, also where its
// end marker, the frame after the last, falls before the first frame: the
// sustain loop names markers 0 and 1, and the sample's start is a marker of
// its own. The same loop reads back from a WAV and an AIFF file, each in its
// form.
TEST(OutputSamples, AnAiffLoopKeepsItsMarkersWhereverItEnds)
{
    // The AIFF end marker is one higher: 251, 21, 1, 0, -1 and -49. So the cases cover a loop of a
    // single frame at 20, and end markers on and before the first frame.
    for (const int32_t lastFrame : {250, 20, 0, -1, -2, -50}) {
        for (const int32_t sampleStart : {0, 5}) {
            SCOPED_TRACE(std::to_string(lastFrame) + " from " + std::to_string(sampleStart));
            // Keyed by marker number and filled in the AIFF round alone, then checked after both
            // forms are done.
            std::map<int, std::pair<int32_t, std::string>> markers;
            for (const FileType code : {FileType{198}, FileType{199}}) {
                CWAVFileInfo info;
                info.dataLength = 600;
                info.loopCount = info.loopOn = 1;
                info.loopStart = 20;
                info.loopEnd = lastFrame;
                info.sampleStart = sampleStart;
                ByteBuffer header, trailer;
                ASSERT_GT(BuildOutputSample(header, trailer, 1, info, code, PlainFlavour), 0);
                ByteBuffer image;
                header.AppendTo(image);
                // Room for the 600 bytes of frames the header announces; their content plays no
                // part. In a WAV image the trailer with the loop must come after them, whereas the
                // AIFF header already holds its markers.
                image.Resize(image.Size() + 600);
                if (code == 198)
                    trailer.AppendTo(image);
                CWAVFileInfo read;
                GetWAVInfoFromBuffer(image, read, code);
                EXPECT_EQ(read.loopCount, 1) << code;
                EXPECT_EQ(read.loopStart, 20) << code;
                EXPECT_EQ(read.loopEnd, code == 199 ? lastFrame + 1 : lastFrame) << code;
                if (code != 199)
                    continue;
                const std::string bytes = BytesOf(header);
                const std::size_t mark = bytes.find("MARK");
                ASSERT_NE(mark, std::string::npos);
                // The count follows the chunk's four-letter name and its four-byte size.
                const int count = header.GetUInt16BE(static_cast<int32_t>(mark) + 8);
                for (int k = 0; k < count; ++k) {
                    // A marker is a 2-byte number, a 4-byte position, a length byte, the name and
                    // a pad byte. The fixed step of 16 holds because the names checked here are
                    // all eight characters long; the text starts at byte 7.
                    const auto at = static_cast<int32_t>(mark) + 10 + 16 * k;
                    markers[header.GetUInt16BE(at)] = {static_cast<int32_t>(header.GetUInt32BE(at + 2)),
                                                        bytes.substr(static_cast<std::size_t>(at) + 7, 8)};
                }
                EXPECT_EQ(count, sampleStart > 0 ? 3 : 2);
            }
            using Marker = std::pair<int32_t, std::string>;
            // Indexing the map creates an empty entry for a marker that was not found, so its
            // absence shows up as a failed comparison.
            EXPECT_EQ(markers[0], Marker(20, "beg_loop"));
            EXPECT_EQ(markers[1], Marker(lastFrame + 1, "end_loop"));
            if (sampleStart > 0) {
                EXPECT_EQ(markers[2], Marker(sampleStart, "smpstart"));
            }
        }
    }
}

TEST(OutputSamples, ImagesConvertBetweenFormsAndStereoSplits)
{
    CWAVFileInfo info;
    info.channels = 2;
    info.bitsPerSample = 24;
    const ByteBuffer frames = OutputTestFrames(50, 2, 24, false);
    info.dataLength = frames.Size();
    ByteBuffer header, trailer;
    BuildOutputSample(header, trailer, 1, info, 198, PlainFlavour);
    // The layout of the file on disk, put together by hand: header, frames, then the trailing
    // chunks.
    const std::string wav = BytesOf(header) + BytesOf(frames) + BytesOf(trailer);
    ByteBuffer image = BufferOf(wav);
    ConvertSampleImage(image, 198, 199);
    CWAVFileInfo aiff;
    GetWAVInfoFromBuffer(image, aiff, 199);
    EXPECT_EQ(aiff.sampleEnd, 50);
    EXPECT_EQ(BytesOf(image).substr(aiff.dataOffset, frames.Size()), BytesOf(OutputTestFrames(50, 2, 24, true)));
    // The conversion works in place, so from here on the image is a WAV again and the AIFF bytes
    // are gone.
    ConvertSampleImage(image, 199, 198);
    CWAVFileInfo back;
    GetWAVInfoFromBuffer(image, back, 198);
    EXPECT_EQ(back.sampleEnd, 50);
    EXPECT_EQ(BytesOf(image).substr(back.dataOffset, frames.Size()), BytesOf(frames)) << "WAV to AIFF to WAV";

    // Two characters stand for one 16-bit sample. The left channel stays in the first buffer,
    // which shrinks to half, and the right one goes to the second.
    ByteBuffer data = BufferOf("L0R0L1R1"), right;
    SplitStereoBuffer(data, right, 16, SplitSwapNone);
    EXPECT_EQ(BytesOf(data), "L0L1");
    EXPECT_EQ(BytesOf(right), "R0R1");
    ByteBuffer wide = BufferOf("LLLRRRlllrrr");
    SplitStereoBuffer(wide, right, 24, SplitSwapRight);
    EXPECT_EQ(BytesOf(wide), "LLLlll");
    EXPECT_EQ(BytesOf(right), "RRRrrr");

    // A big-endian stereo source extracted for a WAV target: swapped, split.
    CWAVFileInfo source = aiff;
    ByteBuffer left, rightChannel;
    ExtractSampleData(source, 198, 199, BufferOf(BytesOf(image.Size() ? image : image)), left, rightChannel, false);
    EXPECT_EQ(left.Size(), source.dataLength);
    // A fresh AIFF image, as the earlier one was converted back. The description in aiff still
    // fits it, because it was read from an image made from the same WAV bytes.
    ByteBuffer aiffImage = BufferOf(wav);
    ConvertSampleImage(aiffImage, 198, 199);
    ExtractSampleData(aiff, 198, 199, aiffImage, left, rightChannel, false);
    EXPECT_EQ(BytesOf(left), BytesOf(frames)) << "the big-endian frames back in WAV order";
    // With the last argument true the channels come apart, where the call before kept them
    // interleaved.
    ExtractSampleData(aiff, 198, 199, aiffImage, left, rightChannel, true);
    const std::string interleaved = BytesOf(frames);
    std::string leftFrames, rightFrames;
    // A frame is 6 bytes, 3 for each channel, so the expected halves are gathered from the
    // interleaved original.
    for (std::size_t k = 0; k + 6 <= interleaved.size(); k += 6) {
        leftFrames += interleaved.substr(k, 3);
        rightFrames += interleaved.substr(k + 3, 3);
    }
    EXPECT_EQ(BytesOf(left), leftFrames);
    EXPECT_EQ(BytesOf(rightChannel), rightFrames);
}

// WAV stores 8-bit samples unsigned and AIFF signed: sox writes the same
// signal in both forms, and each form's frames must become the other's.
TEST(OutputSamples, EightBitFramesKeepTheirValuesBetweenForms)
{
    ScratchFolder scratch;
    // -D switches off dithering, which would add random noise and make the two files differ by
    // more than their form. The length of 101s is in samples, so two channels of one byte give 202
    // bytes.
    const std::string sox = "sox -D -r 8000 -n -b 8 -c 2 '", synth = "' synth 101s sine 300 sine 440";
    ASSERT_EQ(RunCommand(sox + scratch.Os("s.wav") + synth + " && " + sox + scratch.Os("s.aif") + synth +
                         " && echo ok"),
              "ok\n");
    const ByteBuffer wav = BufferOf(ReadBytes(scratch.Os("s.wav"))), aiff = BufferOf(ReadBytes(scratch.Os("s.aif")));
    CWAVFileInfo wavInfo, aiffInfo;
    GetWAVInfoFromBuffer(wav, wavInfo, 198);
    GetWAVInfoFromBuffer(aiff, aiffInfo, 199);
    const std::string wavFrames = BytesOf(wav).substr(wavInfo.dataOffset, wavInfo.dataLength);
    const std::string aiffFrames = BytesOf(aiff).substr(aiffInfo.dataOffset, aiffInfo.dataLength);
    ASSERT_EQ(wavFrames.size(), 202u);
    ASSERT_EQ(aiffFrames.size(), 202u);
    // Makes sure the two forms really differ, since otherwise a conversion that did nothing would
    // pass.
    ASSERT_NE(wavFrames, aiffFrames);

    const struct {
        const ByteBuffer& image;
        FileType source, target;
        const std::string& expected;
    } conversions[] = {{wav, 198, 199, aiffFrames}, {aiff, 199, 198, wavFrames}};
    for (const auto& c : conversions) {
        // A copy, because the conversion changes its buffer and the original images are needed
        // again below.
        ByteBuffer image = BufferOf(BytesOf(c.image));
        ConvertSampleImage(image, c.source, c.target);
        CWAVFileInfo converted;
        GetWAVInfoFromBuffer(image, converted, c.target);
        EXPECT_EQ(BytesOf(image).substr(converted.dataOffset, converted.dataLength), c.expected) << c.target;
    }

    ByteBuffer data, right;
    ExtractSampleData(aiffInfo, 198, 199, aiff, data, right, false);
    EXPECT_EQ(BytesOf(data), wavFrames);
    // The opposite direction, from WAV to AIFF, this time split: a frame is two bytes, so even
    // positions belong to the left channel and odd ones to the right.
    ExtractSampleData(wavInfo, 199, 198, wav, data, right, true);
    std::string left, rightFrames;
    for (std::size_t k = 0; k < aiffFrames.size(); k += 2) {
        left += aiffFrames[k];
        rightFrames += aiffFrames[k + 1];
    }
    EXPECT_EQ(BytesOf(data), left);
    EXPECT_EQ(BytesOf(right), rightFrames);
}

// 101 frames of 24-bit mono make an odd data chunk: its pad byte keeps the
// sampler chunk where RIFF readers look for it.
TEST(OutputSamples, AnOddDataChunkOfAConvertedImageIsPadded)
{
    // 101 * 3 = 303 bytes of frames.
    ScratchFolder scratch;
    ASSERT_EQ(RunCommand("sox -D -r 8000 -n -b 24 -c 1 '" + scratch.Os("odd.aif") +
                         "' synth 101s sine 300 && echo ok"),
              "ok\n");
    ByteBuffer image = BufferOf(ReadBytes(scratch.Os("odd.aif")));
    ConvertSampleImage(image, 199, 198);
    WriteBytes(scratch.Os("odd.wav"), BytesOf(image));
    // Walks the chunks as a RIFF reader does: it starts at 12, past the file's own head, and steps
    // over 8 bytes, the chunk's size and one more where that size is odd. With the pad byte left
    // out, it would land one byte inside the sampler chunk and read a wrong name and size.
    const std::string chunks = RunPython(
        "import struct, soundfile\n"
        "b = open('" + scratch.Os("odd.wav") + "', 'rb').read()\n"
        "pos, ids = 12, []\n"
        "while pos + 8 <= len(b):\n"
        "    size = struct.unpack('<I', b[pos + 4:pos + 8])[0]\n"
        "    ids.append(b[pos:pos + 4].decode('latin-1'))\n"
        "    pos += 8 + size + size % 2\n"
        "a, _ = soundfile.read('" + scratch.Os("odd.aif") + "', dtype='int32')\n"
        "w, _ = soundfile.read('" + scratch.Os("odd.wav") + "', dtype='int32')\n"
        "print(','.join(ids), pos == len(b), struct.unpack('<I', b[4:8])[0] == len(b) - 8, len(w), bool((a == w).all()))\n");
    // In order: the chunk names, that the walk ends exactly at the end of the file, that the RIFF
    // size is the file's length less 8 and so includes the pad byte, the number of frames, and
    // that their values match those of the AIFF file.
    EXPECT_EQ(chunks, "fmt ,data,smpl True True 101 True\n");
}

} // namespace
