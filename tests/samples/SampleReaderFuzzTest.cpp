// A short mutation fuzz of the sample readers: valid files of every format
// with byte flips, overwritten size fields and truncations. Under the
// sanitizers of the test build every case must load cleanly or be refused
// with a result code, and whatever loads must be consistent: data for every
// channel, loops inside the sample, values and windows readable, and the
// sample writable and readable again.

#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"
#include "samples/core/SampleLoadResult.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/samples/SampleTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The extension travels with the bytes because most case files are named by it, while the bytes
// stay unchanged as the source of many mutated copies.
struct Seed {
    std::string extension;
    std::string bytes;
};

// Writes the valid files of one family into the folder and reads them back into memory, so later
// cases never touch the originals. A family other than "wav" or "aiff" gets the snd files.
std::vector<Seed> MakeSeeds(const ScratchFolder& folder, const std::string& family)
{
    std::vector<std::pair<std::string, std::string>> files; // name, extension
    if (family == "wav") {
        Sox("-b 8 -c 1 " + folder / "u8.wav" + " synth 300s sine 440");
        Sox("-b 16 -c 2 " + folder / "s16.wav" + " synth 300s sine 440");
        Sox("-b 24 -c 6 " + folder / "s24.wav" + " synth 100s sine 440");
        Sox("-e floating-point -b 32 -c 2 " + folder / "f32.wav" + " synth 300s sine 440");
        // Odd sizes on purpose: the LIST body is 7 bytes and asks for no pad byte, and the data
        // chunk is cut to 603 bytes, which is 201 frames of 24-bit mono.
        RunFixturePython("F.write('" + folder / "loops.wav" + "', F.riff([F.chunk(b'LIST', b'INFOabc', pad=False),\n"
                  "    F.fmt(1, 24), F.chunk(b'data', F.pcm16(201, 3)[:603]),\n"
                  "    F.smpl([(10, 100, 0), (50, 199, 2), (0, 3, 0)], note=60)]))\n");
        files = {{"u8.wav", "wav"}, {"s16.wav", "wav"}, {"s24.wav", "wav"}, {"f32.wav", "wav"}, {"loops.wav", "wav"}};
    } else if (family == "aiff") {
        Sox("-b 8 -c 2 " + folder / "s8.aif" + " synth 300s sine 440");
        Sox("-b 24 -c 1 " + folder / "s24.aif" + " synth 300s sine 440");
        RunFixturePython("F.write('" + folder / "marks.aif" + "', F.aiff([F.comm(2, 300, 16), F.ssnd(F.pcm16(300, 2)),\n"
                  "    F.inst(60, sustain=(2, 1, 2), release=(1, 3, 4)),\n"
                  "    F.mark([(1, 10, b'a'), (2, 200, b'bc'), (3, 220, b'def'), (4, 299, b'')])]))\n");
        files = {{"s8.aif", "aif"}, {"s24.aif", "aif"}, {"marks.aif", "aif"}};
    } else {
        RunFixturePython("F.write('" + folder / "a.snd" + "', F.snd(F.pcm16(300, 2), stereo=1, loop_end=250,\n"
                  "    loop_length=100, loop_on=1, tune=-30))\n"
                  "F.write('" + folder / "b.snd" + "', F.snd(F.pcm16(300, 1), start=5, end=250, lead=bytes(10)))\n");
        files = {{"a.snd", "snd"}, {"b.snd", "snd"}};
    }
    std::vector<Seed> seeds;
    for (const auto& [name, extension] : files)
        seeds.push_back({extension, ReadBytes(folder / name)});
    return seeds;
}

// One to eight changes: a flipped byte, a 16- or 32-bit field set to a value
// that size arithmetic trips over, or a cut.
std::string Mutate(std::string bytes, std::mt19937& random)
{
    // Some entries sit beside limits checked elsewhere: 999 and 1000 lie on either side of the
    // lowest sample rate that ExpectConsistent accepts, and 17 is one channel more than a sample
    // can hold.
    static const uint32_t Values[] = {0, 1, 2, 3, 4, 5, 0x7F, 0x80, 0xFF, 0xFFFF, 0x8000, 0x7FFFFFFF,
                                      0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x10000, 999, 1000, 17};
    int changes = 1 + int(random() % 8);
    // A cut can leave nothing, and the next position would then be a remainder by zero, so an
    // empty string ends the changes early.
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        size_t at = random() % bytes.size();
        switch (random() % 5) {
        case 0:
        case 1:
            bytes[at] = char(bytes[at] ^ (1 << (random() % 8)));
            break;
        case 2: {
            uint32_t value = Values[random() % std::size(Values)];
            bool bigEndian = random() % 2;
            int width = random() % 2 ? 4 : 2;
            // A field that starts near the end is written only as far as the bytes reach, so the
            // length stays the same. A 2-byte field takes the low 16 bits: 0x10000 becomes two
            // zero bytes, while 1000 in big-endian order becomes 03 E8.
            for (int k = 0; k < width && at + k < bytes.size(); ++k)
                bytes[at + k] = char(bigEndian ? value >> (8 * (width - 1 - k)) : value >> (8 * k));
            break;
        }
        case 3:
            bytes[at] = char(random());
            break;
        default:
            // The position is below the size, so a cut removes at least one byte, and position 0
            // empties the file.
            bytes.resize(at);
            break;
        }
    }
    return bytes;
}

// The ASSERT macros return from this function only. A failure here is recorded, but Fuzz goes on
// with its next case.
void ExpectConsistent(Sample& sample, bool headerOnly, const std::string& folder, std::mt19937& random)
{
    ASSERT_GE(sample.channelCount, 1);
    ASSERT_LE(sample.channelCount, Sample::MaxChannels);
    ASSERT_GE(sample.frameCount, 0);
    ASSERT_GE(sample.sampleRate, 1000);
    for (int i = 0; i < Sample::FileLoopCount; ++i) {
        const SampleLoop& loop = sample.fileLoops[i];
        if (loop.mode == SampleLoopOff)
            continue;
        ASSERT_GE(loop.loopStart, 0);
        ASSERT_GE(loop.loopLength, 1);
        // The sum is taken in 64 bits, since a damaged file could give a start and length whose
        // 32-bit sum wraps to a small or negative number and passes. A loop may end exactly at the
        // frame count.
        ASSERT_LE(int64_t(loop.loopStart) + loop.loopLength, sample.frameCount);
    }
    if (headerOnly) {
        ASSERT_FALSE(sample.HasData());
        return;
    }
    ASSERT_TRUE(sample.HasData());
    // A sample without frames is accepted, and the remainder by its count would be undefined, so
    // frame 0 is read instead.
    int32_t frame = sample.frameCount ? int32_t(random() % uint32_t(sample.frameCount)) : 0;
    for (int32_t c = 0; c < sample.channelCount; ++c) {
        float fromData = sample.GetSampleFloat(frame, c, sample.streamed);
        (void)fromData;
        // Frame -20 lies before the sample's start. The values are dropped: these calls only have
        // to stay within memory, which the sanitizers watch.
        sample.GetSample16(-20, c, false);
        sample.GetSampleFloat(frame, c, true);
    }
    // A streamed sample holds just its first frames in memory, so the round trip through a written
    // file is left to samples held whole.
    if (sample.streamed)
        return;
    std::string copy = folder + "/copy.wav";
    ASSERT_EQ(sample.WriteWav(NativePath(copy), 0, nullptr, false), SampleLoadOk);
    Sample back;
    ASSERT_EQ(back.Load(NativePath(copy), 0, false, 0), SampleLoadOk);
    ASSERT_EQ(back.frameCount, sample.frameCount);
    // This changes the stored values, so it comes after the copy has been written and compared.
    if (random() % 8 == 0)
        sample.RemoveDcOffset();
}

// The generator has a fixed seed, so a run repeats the same cases. Picks, mutations and checks
// draw from the one sequence: adding or removing a single random() call changes the cases after
// it.
void Fuzz(const std::string& family, int cases)
{
    ScratchFolder folder;
    std::vector<Seed> seeds = MakeSeeds(folder, family);
    std::mt19937 random(20240611);
    const int32_t targetRates[] = {0, 0, 48000, 22050, 96000, 1000};
    for (int n = 0; n < cases; ++n) {
        const Seed& seed = seeds[random() % seeds.size()];
        // About one case in ten is named .dat, so that the extension does not tell which format
        // the content has.
        std::string name = folder / ("case." + (random() % 10 == 0 ? std::string("dat") : seed.extension));
        WriteBytes(name, Mutate(seed.bytes, random));
        Sample sample;
        sample.targetRate = targetRates[random() % std::size(targetRates)];
        bool headerOnly = random() % 6 == 0;
        int32_t required = int32_t(random() % 4);
        // The flag is global. It is set before the load and cleared straight after it, so that the
        // copy read back in ExpectConsistent is loaded without streaming.
        SampleStreamingAvailable = random() % 5 == 0;
        sample.preloadBytes = SampleStreamingAvailable ? 256 : 0;
        GetWindowSample()->loadMode = 1;
        int32_t result = sample.Load(NativePath(name), required, headerOnly, int32_t(random() % 100));
        SampleStreamingAvailable = false;
        // Puts the case number and result code into failure messages, including those from
        // ExpectConsistent, which would otherwise not show which case failed.
        SCOPED_TRACE("case " + std::to_string(n) + " result " + std::to_string(result));
        ASSERT_TRUE(result == SampleLoadOk || result == SampleLoadCannotOpen || result == SampleLoadBadFile ||
                    result == SampleLoadUnsupportedFormat || result == SampleLoadOutOfMemory ||
                    result == SampleLoadNotThisFormat || result == SampleLoadWrongChannelCount);
        // A refused load must leave no data behind, even when the reader gave up partway through.
        if (result == SampleLoadOk)
            ExpectConsistent(sample, headerOnly, folder.Path(), random);
        else
            ASSERT_FALSE(sample.HasData());
    }
}

// With five seeds picked at random, about 400 cases fall on each.
TEST(SampleReaderFuzz, Wav) { Fuzz("wav", 2000); }

TEST(SampleReaderFuzz, Aiff) { Fuzz("aiff", 1500); }

TEST(SampleReaderFuzz, Snd) { Fuzz("snd", 800); }

} // namespace
