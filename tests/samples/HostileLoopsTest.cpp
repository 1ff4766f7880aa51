// Sample files whose loop fields lie: negative, zero and huge lengths, loops
// past the data, and rates at both extremes of the conversion to the target
// rate. Whatever a reader makes of them, every loop it stores holds at least
// one frame inside the sample, at every target rate.

#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/samples/SampleTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HostileFile {
    // Also the name of the file on disk, whose extension matches its format. The tests look files
    // up by it, so it must be unique.
    const char* name;
    const char* bytes; // python: the file's bytes
};

// One fixture run makes them all.
const HostileFile HostileFiles[] = {
    {"negative-length.snd", "F.snd(F.pcm16(11, 1), loop_end=5, loop_length=-1, loop_on=1)"},
    {"lowest-length.snd", "F.snd(F.pcm16(11, 1), loop_end=5, loop_length=-2**31, loop_on=1)"},
    {"zero-length.snd", "F.snd(F.pcm16(50, 1), loop_end=20, loop_length=0, loop_on=1)"},
    {"three-frames.snd", "F.snd(F.pcm16(50, 1), loop_end=20, loop_length=3, loop_on=1)"},
    {"huge-length.snd", "F.snd(F.pcm16(50, 2), loop_end=2**31 - 1, loop_length=2**31 - 1, loop_on=1)"},
    {"end-past-data.snd", "F.snd(F.pcm16(50, 1), loop_end=100000, loop_length=10, loop_on=1)"},
    {"end-before-start.snd", "F.snd(F.pcm16(50, 1), loop_end=-2**31, loop_length=4, loop_on=1)"},
    {"slowest.snd", "F.snd(F.pcm16(400, 1), loop_end=300, loop_length=200, loop_on=1, rate=1000)"},
    {"fastest.snd", "F.snd(F.pcm16(4000, 1), loop_end=3000, loop_length=4, loop_on=1, rate=65535)"},
    {"reversed.wav", "F.riff([F.fmt(1, 16), F.chunk(b'data', F.pcm16(100, 1)), F.smpl([(50, 10, 0)])])"},
    {"empty.wav", "F.riff([F.fmt(1, 16), F.chunk(b'data', F.pcm16(100, 1)), F.smpl([(10, 9, 0)])])"},
    {"end-past-data.wav",
     "F.riff([F.fmt(2, 16), F.chunk(b'data', F.pcm16(100, 2)), F.smpl([(10, 2**32 - 1, 0), (0, 2**32 - 1, 3)])])"},
    {"start-past-data.wav",
     "F.riff([F.fmt(1, 16), F.chunk(b'data', F.pcm16(100, 1)), F.smpl([(2**32 - 16, 2**32 - 1, 0)])])"},
    {"four-frames-at-1MHz.wav",
     "F.riff([F.fmt(1, 16, rate=1000000), F.chunk(b'data', F.pcm16(4000, 1)), F.smpl([(100, 103, 0)])])"},
    {"four-frames-at-44k.wav", "F.riff([F.fmt(1, 16), F.chunk(b'data', F.pcm16(400, 1)), F.smpl([(10, 13, 0)])])"},
    {"slowest.wav", "F.riff([F.fmt(1, 24, rate=1000), F.chunk(b'data', bytes(600)), F.smpl([(5, 150, 0)])])"},
    {"begin-past-end.aif",
     "F.aiff([F.comm(1, 100, 16), F.ssnd(F.pcm16(100, 1)), F.inst(60, sustain=(1, 1, 2)),"
     " F.mark([(1, 150, b''), (2, 160, b'')])])"},
    {"end-far-past.aif",
     "F.aiff([F.comm(1, 100, 16), F.ssnd(F.pcm16(100, 1)), F.inst(60, sustain=(1, 1, 2), release=(1, 2, 1)),"
     " F.mark([(1, 10, b''), (2, 2**32 - 1, b'')])])"},
    {"begin-is-end.aif",
     "F.aiff([F.comm(1, 100, 16), F.ssnd(F.pcm16(100, 1)), F.inst(60, sustain=(1, 1, 2)),"
     " F.mark([(1, 40, b''), (2, 40, b'')])])"},
    {"five-frames-at-1MHz.aif",
     "F.aiff([F.comm(1, 4000, 16, rate=1000000), F.ssnd(F.pcm16(4000, 1)), F.inst(60, sustain=(1, 1, 2)),"
     " F.mark([(1, 100, b''), (2, 105, b'')])])"},
};

// No conversion, and conversions far down and far up.
const int32_t TargetRates[] = {0, 1000, 8000, 44100, 48000, 192000, 1000000};

// Collects the loops that are switched on, in slot order. The result doesn't tell which slot a
// loop came from, so tests that check exact values read fileLoops directly.
std::vector<SampleLoop> StoredLoops(const Sample& sample)
{
    std::vector<SampleLoop> loops;
    for (const SampleLoop& loop : sample.fileLoops)
        if (loop.mode != SampleLoopOff)
            loops.push_back(loop);
    return loops;
}

class HostileLoops : public ::testing::Test {
protected:
    // Runs once for the whole suite: the scripts of all files are joined so that Python starts a
    // single time, and the tests then just read the folder.
    static void SetUpTestSuite()
    {
        folder = new ScratchFolder();
        std::string script;
        for (const HostileFile& file : HostileFiles)
            script += "F.write('" + *folder / file.name + "', " + file.bytes + ")\n";
        RunFixturePython(script);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        // Cleared so that no pointer to the deleted folder remains.
        folder = nullptr;
    }

    // Loads the file at the target rate; the sample holds data afterwards.
    static void Load(Sample& sample, const char* name, int32_t targetRate)
    {
        // Must be set before Load, which converts both the data and the loops. A failed ASSERT
        // ends this helper but not the calling test.
        sample.targetRate = targetRate;
        ASSERT_EQ(sample.Load(NativePath(*folder / name), 0, false, 0), SampleLoadOk);
    }

    static ScratchFolder* folder;
};

ScratchFolder* HostileLoops::folder = nullptr;

TEST_F(HostileLoops, EveryStoredLoopLiesInsideItsSampleAtEveryRate)
{
    for (const HostileFile& file : HostileFiles) {
        for (int32_t rate : TargetRates) {
            SCOPED_TRACE(std::string(file.name) + " at " + std::to_string(rate));
            // A new sample for each combination, so no loop from an earlier file or rate can be
            // mistaken for one stored now.
            Sample sample;
            sample.targetRate = rate;
            // A conversion that leaves no frame is refused; anything loaded
            // must be whole.
            if (sample.Load(NativePath(*folder / file.name), 0, false, 0) != SampleLoadOk)
                continue;
            for (const SampleLoop& loop : StoredLoops(sample)) {
                EXPECT_GE(loop.loopStart, 0);
                EXPECT_GE(loop.loopLength, 1);
                // Added in 64 bits: with a start and length near 2^31 the 32-bit sum could wrap to
                // a negative number and pass the check.
                EXPECT_LE(int64_t(loop.loopStart) + loop.loopLength, int64_t(sample.frameCount));
            }
        }
    }
}

TEST_F(HostileLoops, NegativeAndShortSndLengthsGiveNoLoop)
{
    // The lengths are -1, -2^31, 0 and 3 frames. A length of 4, in the last case below, does give
    // a loop.
    for (const char* name : {"negative-length.snd", "lowest-length.snd", "zero-length.snd", "three-frames.snd"}) {
        for (int32_t rate : {0, 48000}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(rate));
            Sample sample;
            Load(sample, name, rate);
            EXPECT_TRUE(StoredLoops(sample).empty());
        }
    }
    // A loop ending before the data starts at frame 0.
    Sample sample;
    // The end is the lowest 32-bit number, so taking the length from it would underflow. The start
    // must be held at 0 while the length stays 4.
    Load(sample, "end-before-start.snd", 0);
    ASSERT_EQ(StoredLoops(sample).size(), 1u);
    EXPECT_EQ(sample.fileLoops[0].loopStart, 0);
    EXPECT_EQ(sample.fileLoops[0].loopLength, 4);
}

TEST_F(HostileLoops, LoopsThatKeepNoFrameAtTheTargetRateAreDropped)
{
    // Each file loads with its loop at its own rate or without conversion, and loses it when less
    // than one whole frame is left. Four frames from 44100 to 8000 Hz come to 4 × 8000 / 44100,
    // about 0.73, and four from 65535 to 8000 Hz to about 0.49. In the other direction, 200 frames
    // at 1000 Hz become about 200000 at 1 MHz.
    const struct {
        const char* name;
        int32_t rate;
        size_t loops;
    } cases[] = {
        {"four-frames-at-1MHz.wav", 0, 1},     {"four-frames-at-1MHz.wav", 48000, 0},
        {"four-frames-at-44k.wav", 44100, 1},  {"four-frames-at-44k.wav", 8000, 0},
        {"fastest.snd", 0, 1},                 {"fastest.snd", 8000, 0},
        {"five-frames-at-1MHz.aif", 0, 1},     {"five-frames-at-1MHz.aif", 8000, 0},
        // Widened by the conversion up, the loop stays.
        {"slowest.snd", 1000000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate));
        Sample sample;
        // Load insists on success, so a count of 0 means that the loop was dropped and not that
        // the file was refused.
        Load(sample, c.name, c.rate);
        EXPECT_EQ(StoredLoops(sample).size(), c.loops);
    }
}

TEST_F(HostileLoops, AiffLoopsBeyondTheEndMoveBackInsteadOfVanishing)
{
    Sample sample;
    // The markers stand at 150 and 160 in a sample of 100 frames. The loop keeps its length of 10
    // and slides back until it ends at frame 100.
    Load(sample, "begin-past-end.aif", 0);
    ASSERT_EQ(StoredLoops(sample).size(), 1u);
    // Ten frames long, ending with the sample.
    EXPECT_EQ(sample.fileLoops[0].loopStart, 90);
    EXPECT_EQ(sample.fileLoops[0].loopLength, 10);
    // The file gives this as its sustain loop, which is why it lasts until the release.
    EXPECT_EQ(sample.fileLoops[0].mode, SampleLoopUntilRelease);

    // An end far past the data: the whole sample. A loop whose end marker
    // lies before its begin marker is dropped.
    Load(sample, "end-far-past.aif", 0);
    // The sustain loop from 10 to 2^32 - 1 is longer than the sample, so moving it back isn't
    // enough and it is also cut to 100 frames.
    ASSERT_EQ(StoredLoops(sample).size(), 1u);
    EXPECT_EQ(sample.fileLoops[0].loopStart, 0);
    EXPECT_EQ(sample.fileLoops[0].loopLength, 100);

    // Both markers stand at 40, so the loop has no length. The same object held a loop from the
    // file before, so this also shows that loading clears the old ones.
    Load(sample, "begin-is-end.aif", 0);
    EXPECT_TRUE(StoredLoops(sample).empty());
}

TEST_F(HostileLoops, WavLoopsPastTheDataAreCutOrDropped)
{
    Sample sample;
    // The end of a WAV loop is its last frame, not the one after it. So 50 to 10 runs backwards,
    // and 10 to 9 in the next file is exactly empty.
    Load(sample, "reversed.wav", 0);
    EXPECT_TRUE(StoredLoops(sample).empty());
    Load(sample, "empty.wav", 0);
    EXPECT_TRUE(StoredLoops(sample).empty());
    // The start, 2^32 - 16, would be -16 if taken as a signed 32-bit number. Unlike an AIFF loop,
    // one that starts past the data isn't moved back.
    Load(sample, "start-past-data.wav", 0);
    EXPECT_TRUE(StoredLoops(sample).empty());
    Load(sample, "end-past-data.wav", 0);
    // Both ends are cut to the last frame, 99: from 10 that leaves 90 frames, from 0 all 100. The
    // second loop also keeps its play count of 3.
    ASSERT_EQ(StoredLoops(sample).size(), 2u);
    EXPECT_EQ(sample.fileLoops[0].loopStart, 10);
    EXPECT_EQ(sample.fileLoops[0].loopLength, 90);
    EXPECT_EQ(sample.fileLoops[1].loopStart, 0);
    EXPECT_EQ(sample.fileLoops[1].loopLength, 100);
    EXPECT_EQ(sample.fileLoops[1].loopCount, 3);
}

} // namespace
