// Single values of a sample, from its own data or through the file window
// of the scratch sample.

#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/core/SampleSegments.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/samples/SampleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Writes go through SetSampleValue, or straight into the raw bytes where an exact stored integer
// matters, and are read back both as float and as 16 bits.
TEST(SampleValueAccess, ReadsAndWritesEveryFormat)
{
    Sample float32;
    ASSERT_EQ(float32.AllocateData(SampleFormatFloat, 2, 10), SampleLoadOk);
    float32.SetSampleValue(3, 1, 1.5f);
    float32.SetSampleValue(4, 1, -1.5f);
    float32.SetSampleValue(5, 1, std::nanf(""));
    EXPECT_EQ(float32.GetSampleFloat(3, 1, false), 1.5f);
    // A float sample keeps 1.5 as it is, but the 16-bit reading limits it to 1 and scales by
    // 32767. The negative end is therefore -32767, not -32768, and a NaN reads as 0.
    EXPECT_EQ(float32.GetSample16(3, 1, false), 32767);
    EXPECT_EQ(float32.GetSample16(4, 1, false), -32767);
    EXPECT_EQ(float32.GetSample16(5, 1, false), 0);
    EXPECT_EQ(float32.GetSampleFloat(3, 0, false), 0.0f);

    Sample int24;
    ASSERT_EQ(int24.AllocateData(SampleFormatInt24, 1, 10), SampleLoadOk);
    int24.SetSampleValue(0, 0, 0.5f);
    // Writing scales by 8388607 and drops the fraction: 0.5 gives 4194303.5, stored as 4194303.
    // Reading divides by 8388608, so the value does not come back as exactly 0.5.
    EXPECT_EQ(int24.GetSampleFloat(0, 0, false), float(4194303) / 8388608.0f);
    int32_t held;
    uint8_t* raw = GetChannelFrames(int24, 0, held);
    const uint8_t v512[3] = {0x00, 0x02, 0x00}, minusOne[3] = {0xFF, 0xFF, 0xFF};
    std::memcpy(raw + 3, v512, 3);
    std::memcpy(raw + 6, minusOne, 3);
    // The bytes 00 02 00 are 512 with the low byte first, and dropping the lowest 8 bits leaves 2.
    // For -1 the same step gives -1, where a division by 256 would give 0.
    EXPECT_EQ(int24.GetSample16(1, 0, false), 2);
    EXPECT_EQ(int24.GetSampleFloat(1, 0, false), 512.0f / 8388608.0f);
    EXPECT_EQ(int24.GetSample16(2, 0, false), -1);
    int24.SetSampleValue(3, 0, -2.0f);
    EXPECT_EQ(int24.GetSampleFloat(3, 0, false), -8388607.0f / 8388608.0f);

    Sample int16;
    ASSERT_EQ(int16.AllocateData(SampleFormatInt16, 1, 10), SampleLoadOk);
    // Sixteen frames of padding on each side can be written too, so ten frames span -16 to 25. The
    // read at -20 below is clamped to -16 and finds 0.25 * 32767 = 8191.75, cut to 8191.
    int16.SetSampleValue(-16, 0, 0.25f);
    int16.SetSampleValue(9, 0, 1.0f);
    EXPECT_EQ(int16.GetSample16(-20, 0, false), int16_t(0.25f * 32767));
    EXPECT_EQ(int16.GetSample16(9, 0, false), 32767);
    // Outside the segment, or in a channel or sample without data: nothing.
    int16.SetSampleValue(26, 0, 1.0f);
    int16.SetSampleValue(-17, 0, 1.0f);
    EXPECT_EQ(int16.GetSample16(26, 0, false), 0);
    EXPECT_EQ(int16.GetSampleFloat(0, 1, false), 0.0f);
    Sample none;
    none.SetSampleValue(0, 0, 1.0f);
    EXPECT_EQ(none.GetSampleFloat(0, 0, false), 0.0f);
}

// Each frame holds its own number modulo 30000, so a value read from a wrongly placed window shows
// up as a wrong number. The order of the reads matters, since each one starts from the window the
// last one left.
TEST(SampleValueAccess, FileWindowsMoveOnlyWhenNeeded)
{
    ScratchFolder folder;
    std::string file = folder / "long.wav";
    RunFixturePython("v = (np.arange(300000) % 30000).astype('<i2')\n"
              "F.write('" + file + "', F.riff([F.fmt(1, 16), F.chunk(b'data', v.tobytes()), "
              "F.chunk(b'LIST', b'INFOtrailing bytes that are no sound')]))\n");
    Sample header;
    ASSERT_EQ(header.Load(NativePath(file), 0, true, 0), SampleLoadOk);
    Sample* window = GetWindowSample();
    window->loadMode = 1;

    // The header-only sample has no data of its own; passing true reads through the shared window
    // sample, whose position the checks then inspect.
    auto value = [&](int32_t frame) { return header.GetSample16(frame, 0, true); };
    EXPECT_EQ(value(0), 0);
    EXPECT_EQ(window->windowStart, 0);
    EXPECT_EQ(window->frameCount, FileWindowFrames);
    EXPECT_EQ(value(100000), 100000 % 30000);
    EXPECT_EQ(window->windowStart, 0);
    // Frame 130000 is past the first window's 128,000 frames, so the window moves to begin at the
    // frame asked for. The next read, one frame earlier, has to move it again.
    EXPECT_EQ(value(130000), 130000 % 30000);
    EXPECT_EQ(window->windowStart, 130000);
    EXPECT_EQ(value(129999), 129999 % 30000);
    EXPECT_EQ(window->windowStart, 129999);
    // The last window ends with the data, not with the file.
    EXPECT_EQ(value(299999), 299999 % 30000);
    // That window holds one frame: the rest of its memory, which held the
    // window before, is clear past the padding of the last frame.
    EXPECT_EQ(window->frameCount, 1);
    for (int32_t frame : {9, 100, 50000, FileWindowFrames - 1})
        EXPECT_EQ(window->GetSample16(frame, 0, false), 0) << frame;
    EXPECT_EQ(value(300000), 0);
    EXPECT_EQ(value(1000000), 0);
    EXPECT_EQ(value(5), 5);
    // Frames before the first read the window at its start.
    EXPECT_EQ(value(-3), 0);
    EXPECT_EQ(window->windowStart, 0);
    // The window holds 128,000 frames from its start.
    EXPECT_EQ(value(127999), 127999 % 30000);
    EXPECT_EQ(window->windowStart, 0);
    EXPECT_EQ(value(128000), 128000 % 30000);
    EXPECT_EQ(window->windowStart, 128000);

    // Another sample's file gets its own window.
    std::string other = folder / "other.wav";
    // The 60 bytes count up from 0 and make ten stereo frames of 6 bytes. Channel 1 of frame 1
    // starts at byte 9 with 09 0A 0B, whose upper 16 bits are 0x0B0A.
    RunFixturePython("F.write('" + other + "', F.riff([F.fmt(2, 24), F.chunk(b'data', bytes(range(60)))]))\n");
    Sample second;
    ASSERT_EQ(second.Load(NativePath(other), 0, true, 0), SampleLoadOk);
    EXPECT_EQ(second.GetSample16(1, 1, true), int16_t(0x0B0A));
    // Frame 5 exists in both files. If the window were matched by position alone, this would read
    // 0x201F from the second file instead of 5.
    EXPECT_EQ(value(5), 5);
}

// The same file is loaded whole and streamed, and both must give equal values wherever a frame
// comes from.
TEST(SampleValueAccess, StreamedSamplesReadTheirFile)
{
    ScratchFolder folder;
    std::string file = folder / "a.wav";
    Sox("-b 24 -c 2 " + file + " synth 20000s sine 440 sine 220");
    Sample memory;
    ASSERT_EQ(memory.Load(NativePath(file), 0, false, 0), SampleLoadOk);
    SampleStreamingAvailable = true;
    Sample streamed;
    // The preload is counted per channel: 3000 bytes at 3 bytes a value are 1000 frames. Frame 999
    // is thus the last one preloaded and frame 1000 the first beyond it.
    streamed.preloadBytes = 3000;
    ASSERT_EQ(streamed.Load(NativePath(file), 0, false, 0), SampleLoadOk);
    // The flag is global, so it is cleared to keep later loads from streaming.
    SampleStreamingAvailable = false;
    ASSERT_EQ(streamed.streamed, 1);
    for (int32_t frame : {0, 999, 1000, 15000, 19999})
        for (int32_t channel : {0, 1}) {
            EXPECT_EQ(streamed.GetSampleFloat(frame, channel, false), memory.GetSampleFloat(frame, channel, false));
            EXPECT_EQ(streamed.GetSample16(frame, channel, false), memory.GetSample16(frame, channel, false));
        }
    // Frame 20000 is the first after the end and reads as silence.
    EXPECT_EQ(streamed.GetSampleFloat(20000, 0, false), 0.0f);
}

} // namespace
