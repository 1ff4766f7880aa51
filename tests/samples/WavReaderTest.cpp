// The WAV reader: which formats it accepts and with which result it refuses
// the others, how it walks chunks of odd size with and without their pad
// byte, and how it fits the loops of the "smpl" chunk into the sample.

#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/samples/SampleTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One row of the format table: a name for failure messages, the chunks as a Python list, and the
// result that loading must give.
struct FormatCase {
    const char* name;
    const char* chunks; // python: the chunks of the RIFF form
    int32_t result;
};

// Separates two refusals. A format that is described but not read, such as mu-law or 17 channels,
// is unsupported; a missing chunk, a rate out of range or data without one whole frame makes a bad
// file.
TEST(WavReader, AcceptsAndRefusesFormats)
{
    // Each refused row tries to fail for one reason only: the 17-channel data holds four whole
    // frames, so only the channel count can be at fault. In the row with less than a frame, two
    // channels of 24 bits need 6 bytes and get 5. A rate of 0x80000000 would be negative as a
    // signed 32-bit number.
    const FormatCase cases[] = {
        {"pcm16", "[F.fmt(2, 16), F.chunk(b'data', F.pcm16(8, 2))]", SampleLoadOk},
        {"extensible pcm, GUID with big-endian head",
         "[F.fmt(1, 24, tag=0xFFFE, guid=F.PCM_GUID_BIG), F.chunk(b'data', bytes(30))]", SampleLoadOk},
        {"extensible float", "[F.fmt(2, 32, tag=0xFFFE, guid=F.FLOAT_GUID), F.chunk(b'data', bytes(32))]",
         SampleLoadOk},
        {"data before fmt", "[F.chunk(b'data', F.pcm16(8, 1)), F.fmt(1, 16)]", SampleLoadOk},
        {"32-bit integer", "[F.fmt(1, 32), F.chunk(b'data', bytes(32))]", SampleLoadUnsupportedFormat},
        {"12-bit", "[F.fmt(1, 12), F.chunk(b'data', bytes(32))]", SampleLoadUnsupportedFormat},
        {"16-bit float", "[F.fmt(1, 16, tag=3), F.chunk(b'data', bytes(32))]", SampleLoadUnsupportedFormat},
        {"mu-law", "[F.fmt(1, 8, tag=7), F.chunk(b'data', bytes(32))]", SampleLoadUnsupportedFormat},
        {"extensible, other GUID", "[F.fmt(1, 16, tag=0xFFFE, guid=bytes(16)), F.chunk(b'data', bytes(32))]",
         SampleLoadUnsupportedFormat},
        {"extensible, fmt cut before the GUID",
         "[F.fmt(1, 16, tag=0xFFFE, length=30), F.chunk(b'data', bytes(32))]", SampleLoadBadFile},
        {"fmt cut before the depth", "[F.fmt(1, 16, length=14), F.chunk(b'data', bytes(32))]",
         SampleLoadUnsupportedFormat},
        {"17 channels", "[F.fmt(17, 16), F.chunk(b'data', bytes(34 * 4))]", SampleLoadUnsupportedFormat},
        {"16 channels", "[F.fmt(16, 16), F.chunk(b'data', bytes(32 * 4))]", SampleLoadOk},
        {"no channels", "[F.fmt(0, 16), F.chunk(b'data', bytes(32))]", SampleLoadUnsupportedFormat},
        {"999 Hz", "[F.fmt(1, 16, rate=999), F.chunk(b'data', bytes(32))]", SampleLoadBadFile},
        {"rate past 2^31", "[F.fmt(1, 16, rate=0x80000000), F.chunk(b'data', bytes(32))]", SampleLoadBadFile},
        {"empty data", "[F.fmt(1, 16), F.chunk(b'data', b'')]", SampleLoadBadFile},
        {"less than a frame", "[F.fmt(2, 24), F.chunk(b'data', bytes(5))]", SampleLoadBadFile},
        {"no data", "[F.fmt(1, 16)]", SampleLoadBadFile},
        {"no fmt", "[F.chunk(b'data', bytes(32))]", SampleLoadBadFile},
    };
    ScratchFolder folder;
    std::string script;
    // Files are named by their index, which the loading loop below rebuilds to find each one; the
    // descriptive names serve only for the trace.
    for (size_t i = 0; i < std::size(cases); ++i)
        script += "F.write('" + folder / (std::to_string(i) + ".wav") + "', F.riff(" + cases[i].chunks + "))\n";
    RunFixturePython(script);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        Sample sample;
        EXPECT_EQ(sample.Load(NativePath(folder / (std::to_string(i) + ".wav")), 0, false, 0), cases[i].result);
        // Data must be present exactly when the load succeeded, so a refused file may not leave a
        // partly filled sample behind.
        EXPECT_EQ(sample.HasData(), cases[i].result == SampleLoadOk);
    }
}

// The reader must turn these down as another format, not as broken WAV files, and a file that
// cannot be opened gets a result of its own.
TEST(WavReader, RifxAndOtherFilesAreNotWav)
{
    ScratchFolder folder;
    // With -B sox writes big-endian samples, and the form then starts with RIFX in place of RIFF.
    Sox("-B -b 16 " + folder / "rifx.wav" + " synth 0.01 sine 440");
    Sox(folder / "aifc.aifc" + " synth 0.01 sine 440");
    // Starts with the right four letters but has no WAVE form type after them, so the first word
    // alone must not be enough.
    WriteBytes(folder / "text.wav", "RIFF is not what this file is about.");
    WriteBytes(folder / "empty.wav", "");
    for (const char* name : {"rifx.wav", "aifc.aifc", "text.wav", "empty.wav"}) {
        Sample sample;
        EXPECT_EQ(sample.Load(NativePath(folder / name), 0, false, 0), SampleLoadNotThisFormat) << name;
    }
    Sample missing;
    EXPECT_EQ(missing.Load(NativePath(folder / "missing.wav"), 0, false, 0), SampleLoadCannotOpen);
}

// A walker that trusts the pad byte loses its place in files without it, and the other way round.
// The root key and the loop come from the last chunk, so reading them right shows that every odd
// chunk before it was stepped over correctly.
TEST(WavReader, WalksOddChunksWithAndWithoutTheirPadByte)
{
    ScratchFolder folder;
    // An odd "LIST" chunk before fmt, another before data, "smpl" last: once
    // padded as RIFF asks, once written by a writer that left the pads out;
    // a long "LIST" puts the "fmt " header across the file's first 4 KiB.
    RunFixturePython("for pad in (True, False):\n"
              "  for lead, info in (('', b'INFOabc'), ('long', b'INFO' + bytes(4065))):\n"
              "    chunks = [F.chunk(b'LIST', info, pad=pad), F.fmt(1, 24),\n"
              "              F.chunk(b'junk', bytes(7), pad=pad), F.chunk(b'data', F.pcm16(9, 3)[:27], pad=pad),\n"
              "              F.smpl([(1, 6, 2)], note=61)]\n"
              "    F.write('" + folder.Path() + "/%s%s.wav' % (lead, pad), F.riff(chunks))\n");
    // Python prints the pad flag into the names as True or False. In the long files the LIST body
    // is 4069 bytes, so the fmt header begins at byte 4090 with the pad or 4089 without it, and
    // its 8 bytes cross byte 4096.
    for (const char* name : {"True.wav", "False.wav", "longTrue.wav", "longFalse.wav"}) {
        SCOPED_TRACE(name);
        Sample sample;
        ASSERT_EQ(sample.Load(NativePath(folder / name), 0, false, 0), SampleLoadOk);
        // The data chunk is 27 bytes, nine mono frames of 3 bytes, so it is odd as well and its
        // pad byte matters for reaching the smpl chunk.
        EXPECT_EQ(sample.frameCount, 9);
        EXPECT_EQ(sample.rootKey, 61);
        EXPECT_EQ(sample.fileLoops[0].loopStart, 1);
        // The end frame in the chunk belongs to the loop: 1 to 6 is 6 frames.
        EXPECT_EQ(sample.fileLoops[0].loopLength, 6);
        EXPECT_EQ(sample.fileLoops[0].loopCount, 2);
        EXPECT_EQ(sample.fileLoops[0].mode, SampleLoopUntilEnd);
        // All four files carry the same data, so each is compared with what libsndfile reads from
        // the properly padded one.
        EXPECT_EQ(StoredValues(sample), LibsndfileValues(folder / "True.wav"));
    }
}

// Sizes in the header are upper limits, cut to the bytes the file really has: 400 bytes of 16-bit
// stereo data give 100 frames whatever the chunk declares.
TEST(WavReader, DeclaredSizesPastTheEndAreCut)
{
    ScratchFolder folder;
    // As written to a pipe: RIFF and data declare about 2 GB; also the
    // largest sizes there are.
    RunFixturePython("d = F.pcm16(100, 2)\n"
              "F.write('" + folder / "pipe.wav" + "', F.riff([F.fmt(2, 16), F.chunk(b'data', d, size=0x7FFFF000)], "
              "size=0x7FFFF024))\n"
              "F.write('" + folder / "max.wav" + "', F.riff([F.fmt(2, 16), F.chunk(b'data', d, size=0xFFFFFFFF)], "
              "size=0xFFFFFFFF))\n"
              "F.write('" + folder / "fmt.wav" + "', F.riff([F.chunk(b'fmt ', F.fmt(2, 16)[8:], size=0xFFFFFFF0)]))\n");
    for (const char* name : {"pipe.wav", "max.wav"}) {
        Sample sample;
        ASSERT_EQ(sample.Load(NativePath(folder / name), 0, false, 0), SampleLoadOk) << name;
        EXPECT_EQ(sample.frameCount, 100) << name;
    }
    Sample sample;
    // The oversized fmt chunk takes up the rest of the file, so no data chunk follows. Added in 32
    // bits, its size of 0xFFFFFFF0 would move the position 16 bytes back instead of forward.
    EXPECT_EQ(sample.Load(NativePath(folder / "fmt.wav"), 0, false, 0), SampleLoadBadFile);
}

// Each loop is written as start, last frame and count, mostly against the same 1000 frames of
// data. Loops that survive fill the slots from 0 without gaps, so a dropped record shifts the
// later ones down and the slot after the last stays off.
TEST(WavReader, FitsSmplLoopsIntoTheSample)
{
    ScratchFolder folder;
    std::string script = "fmt = F.fmt(1, 16)\ndata = F.chunk(b'data', F.pcm16(1000, 1))\n"
                         "def put(name, loops, **kw):\n"
                         "    F.write('" + folder.Path() + "/' + name + '.wav', F.riff([fmt, data, F.smpl(loops, **kw)]))\n"
                         // Ten loops declared: the first eight are read, the
                         // 3-frame one takes no slot.
                         "put('ten', [(10, 12, 0)] + [(i * 10, i * 10 + 5, i) for i in range(1, 10)])\n"
                         "put('edges', [(900, 1199, 0), (998, 1500, 0), (1000, 1100, 0), (50, 10, 0),\n"
                         "              (4294967295, 3, 0), (0, 999, 7)])\n"
                         "put('fewer', [(10, 20, 0), (30, 40, 0)], declared=5)\n"
                         "put('cut', [(10, 20, 0), (30, 40, 0)], note=72, length=60)\n"
                         "put('short', [], note=64, length=36)\n"
                         "put('tiny', [(0, 3, 0)])\n";
    // Writes tiny.wav again, over the one put there by the script above, now with only 4 frames of
    // data.
    script += "F.write('" + folder / "tiny.wav" + "', F.riff([fmt, F.chunk(b'data', F.pcm16(4, 1)), "
              "F.smpl([(0, 3, 0)], note=50)]))\n";
    RunFixturePython(script);

    // The sample is passed in by reference because ASSERT needs a function that returns nothing. A
    // failure leaves only the lambda, and the checks after it still run.
    auto load = [&](const char* name, Sample& sample) {
        ASSERT_EQ(sample.Load(NativePath(folder / (std::string(name) + ".wav")), 0, false, 0), SampleLoadOk);
    };
    // The length passed in counts the last frame too, so a loop written as 10 to 20 is expected as
    // start 10, length 11.
    auto expectLoop = [](const SampleLoop& loop, int32_t start, int32_t length, int32_t count) {
        EXPECT_EQ(loop.loopStart, start);
        EXPECT_EQ(loop.loopLength, length);
        EXPECT_EQ(loop.loopCount, count);
        EXPECT_EQ(loop.mode, SampleLoopUntilEnd);
        EXPECT_FALSE(loop.alternatingLoop);
        EXPECT_EQ(loop.loopTuning, 1.0f);
    };

    Sample ten;
    load("ten", ten);
    // The first record, 10 to 12, has 3 frames and is dropped. Of the eight records read, seven
    // are left for slots 0 to 6: the first is 10 to 15 with count 1, the last 70 to 75 with count
    // 7. The records starting at 80 and 90 are never reached.
    for (int i = 0; i < 7; ++i)
        expectLoop(ten.fileLoops[i], (i + 1) * 10, 6, i + 1);
    EXPECT_EQ(ten.fileLoops[7].mode, SampleLoopOff);

    // Past the end: shortened to end at the last frame, and moved to begin
    // at least 4 frames before it; beginning at or past the end, or ending
    // before the start (also by unsigned wrap): dropped.
    Sample edges;
    load("edges", edges);
    expectLoop(edges.fileLoops[0], 900, 100, 0);
    // The length of 2 is what remains from the declared start, 1000 - 998, not from the moved
    // start at 996.
    expectLoop(edges.fileLoops[1], 996, 2, 0);
    // The three records before this one are dropped, so the sixth record lands in slot 2. The one
    // starting at 4294967295 and ending at 3 would pass for 5 frames if its length were taken in
    // wrapping 32-bit arithmetic.
    expectLoop(edges.fileLoops[2], 0, 1000, 7);
    EXPECT_EQ(edges.fileLoops[3].mode, SampleLoopOff);

    // Only the records the chunk holds count.
    Sample fewer;
    // The chunk declares five loops but holds two records, so the third slot must stay off.
    load("fewer", fewer);
    expectLoop(fewer.fileLoops[0], 10, 11, 0);
    expectLoop(fewer.fileLoops[1], 30, 11, 0);
    EXPECT_EQ(fewer.fileLoops[2].mode, SampleLoopOff);
    Sample cut;
    // The smpl chunk has 36 bytes of fields and then 24 for each loop, so a length of 60 leaves
    // room for one record. The root key lies in the fields before the loops and is still read.
    load("cut", cut);
    expectLoop(cut.fileLoops[0], 10, 11, 0);
    EXPECT_EQ(cut.fileLoops[1].mode, SampleLoopOff);
    EXPECT_EQ(cut.rootKey, 72);

    // A chunk without loop records still gives the root key; a sample of
    // fewer than 5 frames keeps no loops.
    Sample shortChunk;
    // At 36 bytes the chunk ends right after its fixed fields, with no room for a record.
    load("short", shortChunk);
    EXPECT_EQ(shortChunk.rootKey, 64);
    EXPECT_EQ(shortChunk.fileLoops[0].mode, SampleLoopOff);
    Sample tiny;
    load("tiny", tiny);
    EXPECT_EQ(tiny.frameCount, 4);
    EXPECT_EQ(tiny.rootKey, 50);
    // The loop covers all 4 frames and would be long enough by itself; it is the length of the
    // sample that drops it, while the root key stays.
    EXPECT_EQ(tiny.fileLoops[0].mode, SampleLoopOff);
}

// Loop points are frame numbers, so they must be scaled with the data when loading changes the
// rate. From 22050 to 44100 everything doubles: 2000 frames become 4000, the start 100 becomes 200
// and the length 1000 becomes 2000.
TEST(WavReader, LoopsFollowConversionOnLoad)
{
    ScratchFolder folder;
    RunFixturePython("F.write('" + folder / "a.wav" + "', F.riff([F.fmt(1, 16, rate=22050), "
              "F.chunk(b'data', F.pcm16(2000, 1)), F.smpl([(100, 1099, 0)])]))\n");
    Sample sample;
    // Set before Load, since the conversion is part of loading.
    sample.targetRate = 44100;
    ASSERT_EQ(sample.Load(NativePath(folder / "a.wav"), 0, false, 0), SampleLoadOk);
    EXPECT_EQ(sample.frameCount, 4000);
    EXPECT_EQ(sample.fileLoops[0].loopStart, 200);
    EXPECT_EQ(sample.fileLoops[0].loopLength, 2000);
}

} // namespace
