// The AIFF reader: its header checks (sample rate as an 80-bit float, short
// chunks), the data it takes from SSND, and the loops of INST and MARK with
// marker names laid out in the ways writers lay them out.

#include "samples/files/ExtendedFloat.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/samples/SampleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(AiffReader, ExtendedFloatValues)
{
    const struct {
        unsigned char bytes[10];
        double value;
    } cases[] = {
        {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100.0},
        {{0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 96000.0},
        {{0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, -44100.0},
        {{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 1}, 1.0 + std::ldexp(1.0, -63)},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertExtendedToDouble(c.bytes), c.value);
    const unsigned char infinity[10] = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    const unsigned char nan[10] = {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::isinf(ConvertExtendedToDouble(infinity)));
    EXPECT_TRUE(std::isnan(ConvertExtendedToDouble(nan)));
}

TEST(AiffReader, RefusesBadHeaders)
{
    const struct {
        const char* name;
        const char* chunks;
        int32_t result;
    } cases[] = {
        {"good", "[F.comm(1, 4, 16), F.ssnd(bytes(8))]", SampleLoadOk},
        {"ssnd offset", "[F.comm(1, 4, 16), F.ssnd(bytes(8), offset=6)]", SampleLoadOk},
        {"32 bits", "[F.comm(1, 4, 32), F.ssnd(bytes(16))]", SampleLoadUnsupportedFormat},
        {"17 channels", "[F.comm(17, 4, 16), F.ssnd(bytes(136))]", SampleLoadUnsupportedFormat},
        {"zero rate", "[F.comm(1, 4, 16, rate=0), F.ssnd(bytes(8))]", SampleLoadBadFile},
        {"999 Hz", "[F.comm(1, 4, 16, rate=999), F.ssnd(bytes(8))]", SampleLoadBadFile},
        {"infinite rate", "[F.comm(1, 4, 16, raw_rate=bytes([0x7F, 0xFF, 0x80]) + bytes(7)), F.ssnd(bytes(8))]",
         SampleLoadBadFile},
        {"NaN rate", "[F.comm(1, 4, 16, raw_rate=bytes([0x7F, 0xFF, 0xC0]) + bytes(7)), F.ssnd(bytes(8))]",
         SampleLoadBadFile},
        {"huge rate", "[F.comm(1, 4, 16, rate=2.0**40), F.ssnd(bytes(8))]", SampleLoadBadFile},
        {"negative rate", "[F.comm(1, 4, 16, rate=-44100), F.ssnd(bytes(8))]", SampleLoadBadFile},
        // A short COMM reads as zeros: here the rate is missing.
        {"short COMM", "[F.comm(1, 4, 16, length=10), F.ssnd(bytes(8))]", SampleLoadBadFile},
        {"no frames", "[F.comm(1, 0, 16), F.ssnd(bytes(8))]", SampleLoadBadFile},
        {"no SSND", "[F.comm(1, 4, 16)]", SampleLoadBadFile},
        {"SSND without header", "[F.comm(1, 4, 16), F.achunk(b'SSND', bytes(6))]", SampleLoadBadFile},
        {"SSND offset past the chunk", "[F.comm(1, 4, 16), F.achunk(b'SSND', F.struct.pack('>II', 100, 0) + bytes(8))]",
         SampleLoadBadFile},
    };
    ScratchFolder folder;
    std::string script;
    for (size_t i = 0; i < std::size(cases); ++i)
        script += "F.write('" + folder / (std::to_string(i) + ".aif") + "', F.aiff(" + cases[i].chunks + "))\n";
    RunFixturePython(script);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        Sample sample;
        EXPECT_EQ(sample.Load(NativePath(folder / (std::to_string(i) + ".aif")), 0, false, 0), cases[i].result);
        EXPECT_EQ(sample.HasData(), cases[i].result == SampleLoadOk);
    }
}

TEST(AiffReader, TakesOnlyTheFramesTheSoundChunkHolds)
{
    ScratchFolder folder;
    // COMM counts 1000 frames, SSND holds 5 (and an odd tail byte), INST
    // follows: the reader must not take INST for sound.
    RunFixturePython("F.write('" + folder / "a.aif" + "', F.aiff([F.comm(1, 1000, 16), "
              "F.ssnd(bytes([0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 9])), F.inst(60)]))\n");
    Sample sample;
    ASSERT_EQ(sample.Load(NativePath(folder / "a.aif"), 0, false, 0), SampleLoadOk);
    EXPECT_EQ(StoredValues(sample), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(sample.rootKey, 60);
}

TEST(AiffReader, ReadsLoopsWhateverTheMarkerNameLayout)
{
    ScratchFolder folder;
    // Names of odd and even lengths, one of 200 characters (its count byte
    // above 127); markers 1 and 2 bound the sustain loop, 3 and 4 the
    // release loop.
    RunFixturePython("markers = [(1, 100, b'begin'), (2, 600, b'end of loop'), (3, 700, b'r' * 200), (4, 900, b'ab'),\n"
              "           (9, 5, b'')]\n"
              "for layout in ('even', 'packed', 'every'):\n"
              "    F.write('" + folder.Path() + "/%s.aif' % layout, F.aiff([F.comm(2, 1000, 16),\n"
              "        F.ssnd(F.pcm16(1000, 2)), F.inst(-3, sustain=(2, 1, 2), release=(1, 3, 4)),\n"
              "        F.mark(markers, layout)]))\n");
    for (const char* layout : {"even", "packed", "every"}) {
        SCOPED_TRACE(layout);
        Sample sample;
        ASSERT_EQ(sample.Load(NativePath(folder / (std::string(layout) + ".aif")), 0, false, 0), SampleLoadOk);
        EXPECT_EQ(sample.rootKey, -3);
        const SampleLoop& sustain = sample.fileLoops[0];
        EXPECT_EQ(sustain.loopStart, 100);
        EXPECT_EQ(sustain.loopLength, 500);
        EXPECT_TRUE(sustain.alternatingLoop);
        EXPECT_EQ(sustain.mode, SampleLoopUntilRelease);
        EXPECT_EQ(sustain.loopCount, 0);
        const SampleLoop& release = sample.fileLoops[1];
        EXPECT_EQ(release.loopStart, 700);
        EXPECT_EQ(release.loopLength, 200);
        EXPECT_FALSE(release.alternatingLoop);
        EXPECT_EQ(release.mode, SampleLoopUntilEnd);
        EXPECT_EQ(sample.fileLoops[2].mode, SampleLoopOff);
    }
}

TEST(AiffReader, FitsAndDropsLoops)
{
    ScratchFolder folder;
    std::string script =
        "def put(name, frames, sustain, release, markers, inst_length=None):\n"
        "    F.write('" + folder.Path() + "/' + name + '.aif', F.aiff([F.comm(1, frames, 16),\n"
        "        F.ssnd(F.pcm16(frames, 1)), F.inst(60, sustain, release, length=inst_length),\n"
        "        F.mark(markers)]))\n"
        // Sustain off; the release loop then takes loop 0.
        "put('release', 100, (0, 1, 2), (1, 1, 2), [(1, 10, b'a'), (2, 50, b'b')])\n"
        // An end past the sample, and a begin at or past its end, move the
        // loop to end there; an end before the begin and a missing marker
        // are dropped.
        "put('past', 100, (1, 1, 2), (1, 3, 4), [(1, 90, b''), (2, 130, b''), (3, 60, b''), (4, 20, b'')])\n"
        "put('missing', 100, (1, 1, 7), (1, 5, 6), [(1, 10, b''), (5, 100, b''), (6, 120, b'')])\n"
        // A loop longer than the sample covers it whole.
        "put('long', 100, (1, 1, 2), (0, 0, 0), [(1, 0, b''), (2, 4000, b'')])\n"
        // Four frames keep no loops; a short INST reads as zeros.
        "put('tiny', 4, (1, 1, 2), (0, 0, 0), [(1, 0, b''), (2, 4, b'')])\n"
        "put('short', 100, (1, 1, 2), (0, 0, 0), [(1, 0, b''), (2, 50, b'')], inst_length=1)\n";
    RunFixturePython(script);
    auto load = [&](const char* name, Sample& sample) {
        ASSERT_EQ(sample.Load(NativePath(folder / (std::string(name) + ".aif")), 0, false, 0), SampleLoadOk);
    };
    Sample release;
    load("release", release);
    EXPECT_EQ(release.fileLoops[0].loopStart, 10);
    EXPECT_EQ(release.fileLoops[0].loopLength, 40);
    EXPECT_EQ(release.fileLoops[0].mode, SampleLoopUntilEnd);

    Sample past;
    load("past", past);
    EXPECT_EQ(past.fileLoops[0].loopStart, 60);
    EXPECT_EQ(past.fileLoops[0].loopLength, 40);
    EXPECT_EQ(past.fileLoops[1].mode, SampleLoopOff);

    Sample missing;
    load("missing", missing);
    EXPECT_EQ(missing.fileLoops[0].loopStart, 80);
    EXPECT_EQ(missing.fileLoops[0].loopLength, 20);
    EXPECT_EQ(missing.fileLoops[0].mode, SampleLoopUntilEnd);
    EXPECT_EQ(missing.fileLoops[1].mode, SampleLoopOff);

    Sample longLoop;
    load("long", longLoop);
    EXPECT_EQ(longLoop.fileLoops[0].loopStart, 0);
    EXPECT_EQ(longLoop.fileLoops[0].loopLength, 100);

    Sample tiny;
    load("tiny", tiny);
    EXPECT_EQ(tiny.fileLoops[0].mode, SampleLoopOff);
    Sample shortInst;
    load("short", shortInst);
    EXPECT_EQ(shortInst.rootKey, 60);
    EXPECT_EQ(shortInst.fileLoops[0].mode, SampleLoopOff);
}

} // namespace
