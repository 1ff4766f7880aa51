// The SND reader: 16-bit data behind a 42-byte header without a magic of
// its own, so every field is checked, files named otherwise are never read
// and the Sun/NeXT audio files that share the extension are refused.

#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/samples/SampleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Writes a file with known header fields and checks what each becomes in the sample. The expected
// samples are saved by the same script from the same data, so the two cannot drift apart.
TEST(SndReader, ReadsDataLoopAndTune)
{
    ScratchFolder folder;
    // Stereo, the data from frame 3 (6 bytes after the header), tuned up by
    // 12 tenths of a semitone, looping over frames 40 .. 89.
    RunFixturePython("d = F.pcm16(200, 2)\n"
              "F.write('" + folder / "a.snd" + "', F.snd(d, stereo=1, start=3, end=103, loop_end=90, loop_length=50,\n"
              "    loop_on=1, rate=32000, tune=12, lead=bytes(6)))\n"
              "np.frombuffer(d, '<i2')[:200].astype('<f8').tofile('" + folder / "a.expected" + "')\n");
    Sample sample;
    ASSERT_EQ(sample.Load(NativePath(folder / "a.snd"), 0, false, 0), SampleLoadOk);
    EXPECT_EQ(sample.fileTypeHint, 3);
    EXPECT_EQ(sample.channelCount, 2);
    // The end less the start, 103 - 3, although the file holds 200 frames of data.
    EXPECT_EQ(sample.frameCount, 100);
    EXPECT_EQ(sample.sampleRate, 32000);
    EXPECT_EQ(sample.bitsPerSample, 16);
    // An octave has 120 tenths of a semitone, so 12 of them are a tenth of an octave, a ratio of
    // about 1.072.
    EXPECT_DOUBLE_EQ(sample.playbackRatio, std::pow(2.0, 12 / 120.0));
    std::string expected = ReadBytes(folder / "a.expected");
    // 100 stereo frames are 200 values. The script saves exactly that many 8-byte floats, so the
    // copy below fills the vector and does not run past it.
    std::vector<double> values(200);
    std::memcpy(values.data(), expected.data(), expected.size());
    EXPECT_EQ(StoredValues(sample), values);
    // The header gives the loop's end and length, so the start is worked out: 90 - 50 is 40. It is
    // not shifted by the data's start at 3.
    EXPECT_EQ(sample.fileLoops[0].loopStart, 40);
    EXPECT_EQ(sample.fileLoops[0].loopLength, 50);
    EXPECT_EQ(sample.fileLoops[0].mode, SampleLoopUntilEnd);
}

// A file named .snd with a broken header is a bad file, while a foreign magic or another extension
// means it is not this format. The extension is matched in either case, and an end past the data
// only shortens the sample.
TEST(SndReader, ChecksTheHeaderBeforeUsingIt)
{
    const struct {
        const char* name;
        const char* file; // python: the file's bytes
        int32_t result;
        int32_t frames;
    } cases[] = {
        {"good.snd", "F.snd(F.pcm16(50, 1))", SampleLoadOk, 50},
        {"upper.SND", "F.snd(F.pcm16(50, 1))", SampleLoadOk, 50},
        {"stereo2.snd", "F.snd(F.pcm16(50, 1), stereo=2)", SampleLoadBadFile, 0},
        {"negative.snd", "F.snd(F.pcm16(50, 1), start=-2, end=10)", SampleLoadBadFile, 0},
        {"reversed.snd", "F.snd(F.pcm16(50, 1), start=10, end=5)", SampleLoadBadFile, 0},
        {"slow.snd", "F.snd(F.pcm16(50, 1), rate=999)", SampleLoadBadFile, 0},
        {"header.snd", "F.snd(b'')[:30]", SampleLoadBadFile, 0},
        {"start-past-end.snd", "F.snd(F.pcm16(50, 1), start=1000, end=1010)", SampleLoadBadFile, 0},
        // Declaring more than it holds: the frames it holds.
        {"cut.snd", "F.snd(F.pcm16(50, 1), end=100000)", SampleLoadOk, 50},
        // A Sun/NeXT audio file.
        {"au.snd", "b'.snd' + F.struct.pack('>5I', 24, 100, 3, 8000, 1) + bytes(100)", SampleLoadNotThisFormat, 0},
        // The right header under another extension is never read.
        {"good.raw", "F.snd(F.pcm16(50, 1))", SampleLoadNotThisFormat, 0},
    };
    ScratchFolder folder;
    std::string script;
    // All files are written by one script, so Python is run once and not once per case.
    for (const auto& c : cases)
        script += "F.write('" + folder / c.name + "', " + c.file + ")\n";
    RunFixturePython(script);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sample sample;
        EXPECT_EQ(sample.Load(NativePath(folder / c.name), 0, false, 0), c.result);
        // A refused file must leave the frame count at 0, so the cases that fail are checked here
        // too.
        EXPECT_EQ(sample.frameCount, c.frames);
    }
}

// Covers loops that do not fit the sample. In past.snd the start, 150 - 80 = 70, is kept and the
// length cut to the 30 frames left of 100. In wrap.snd the end less the length does not fit 32
// bits, and the loop must still come out as the whole sample.
TEST(SndReader, FitsTheLoop)
{
    ScratchFolder folder;
    RunFixturePython("d = F.pcm16(100, 1)\n"
              "F.write('" + folder / "past.snd" + "', F.snd(d, loop_end=150, loop_length=80, loop_on=1))\n"
              "F.write('" + folder / "long.snd" + "', F.snd(d, loop_end=0, loop_length=2**31 - 1, loop_on=1))\n"
              "F.write('" + folder / "off.snd" + "', F.snd(d, loop_end=50, loop_length=20, loop_on=2))\n"
              "F.write('" + folder / "short.snd" + "', F.snd(d, loop_end=50, loop_length=3, loop_on=1))\n"
              "F.write('" + folder / "wrap.snd" + "', F.snd(d, loop_end=-2**31, loop_length=2**31 - 1, loop_on=1))\n"
              "F.write('" + folder / "tiny.snd" + "', F.snd(F.pcm16(4, 1), loop_end=4, loop_length=4, loop_on=1))\n");
    // Returns the loop by value, as the sample it came from ends with the call. A lambda that
    // returns a value cannot use ASSERT, so a failed load is only recorded here.
    auto loop = [&](const char* name) {
        Sample sample;
        EXPECT_EQ(sample.Load(NativePath(folder / name), 0, false, 0), SampleLoadOk) << name;
        return sample.fileLoops[0];
    };
    SampleLoop past = loop("past.snd");
    EXPECT_EQ(past.loopStart, 70);
    EXPECT_EQ(past.loopLength, 30);
    SampleLoop longLoop = loop("long.snd");
    EXPECT_EQ(longLoop.loopStart, 0);
    EXPECT_EQ(longLoop.loopLength, 100);
    SampleLoop wrap = loop("wrap.snd");
    EXPECT_EQ(wrap.loopStart, 0);
    EXPECT_EQ(wrap.loopLength, 100);
    // The range itself would fit here; it is the switch value of 2 that leaves the loop off.
    EXPECT_EQ(loop("off.snd").mode, SampleLoopOff);
    // A loop of 3 frames is too short to keep. The next file has a loop of 4 frames, but its
    // sample is only 4 frames long, and that drops it as well.
    EXPECT_EQ(loop("short.snd").mode, SampleLoopOff);
    EXPECT_EQ(loop("tiny.snd").mode, SampleLoopOff);
}

} // namespace
