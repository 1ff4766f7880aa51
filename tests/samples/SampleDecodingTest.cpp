// Decoding against libsndfile: files made by sox in every accepted depth and
// layout load bit-exact; conversion to the target rate on load matches the
// cubic Lagrange interpolation computed by numpy.

#include "gp/src/Files/File.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFileChunks.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/core/SampleSegments.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/samples/SampleTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

struct SoxCase {
    const char* name;
    const char* options; // sox output options
    int32_t channels;
    int32_t bits;
    int32_t format;
    int32_t hint;
};

// Three seconds at 44.1 kHz cross the decoder's read borders in every layout
// of two or more channels of 16 bits or more.
const SoxCase SoxCases[] = {
    {"u8.wav", "-b 8 -c 1", 1, 8, SampleFormatInt16, 1},
    {"s16.wav", "-b 16 -c 2", 2, 16, SampleFormatInt16, 1},
    {"plain16.wav", "-t wavpcm -b 16 -c 2", 2, 16, SampleFormatInt16, 1},
    {"s24x6.wav", "-b 24 -c 6", 6, 24, SampleFormatInt24, 1},
    {"plain24.wav", "-t wavpcm -b 24 -c 1", 1, 24, SampleFormatInt24, 1},
    {"f32.wav", "-e floating-point -b 32 -c 2", 2, 32, SampleFormatFloat, 1},
    {"f32x6.wav", "-e floating-point -b 32 -c 6", 6, 32, SampleFormatFloat, 1},
    {"s8.aiff", "-b 8 -c 2", 2, 8, SampleFormatInt16, 2},
    {"s16.aiff", "-b 16 -c 1", 1, 16, SampleFormatInt16, 2},
    {"s24x6.aif", "-b 24 -c 6", 6, 24, SampleFormatInt24, 2},
};

TEST(SampleDecoding, SoxFilesMatchLibsndfileBitForBit)
{
    ScratchFolder folder;
    for (const SoxCase& c : SoxCases) {
        SCOPED_TRACE(c.name);
        std::string file = folder / c.name;
        Sox(std::string(c.options) + " -r 44100 " + file + " synth 3 sine 440 sine 1000 whitenoise sine 90 pinknoise "
            "sine 3000 gain -0.1");
        Sample sample;
        ASSERT_EQ(sample.Load(NativePath(file), 0, false, 0), SampleLoadOk);
        EXPECT_EQ(sample.channelCount, c.channels);
        EXPECT_EQ(sample.bitsPerSample, c.bits);
        EXPECT_EQ(sample.format, c.format);
        EXPECT_EQ(sample.fileTypeHint, c.hint);
        EXPECT_EQ(sample.sampleRate, 44100);
        EXPECT_EQ(sample.frameCount, 132300);
        EXPECT_EQ(sample.bigEndianData, c.hint == 2 ? 1 : 0);
        EXPECT_TRUE(sample.HasData());
        EXPECT_EQ(StoredValues(sample), LibsndfileValues(file));
    }
}

TEST(SampleDecoding, EightBitBytesAndEdgePadding)
{
    ScratchFolder folder;
    // Unsigned WAV bytes 0x80 and 0xFF, signed AIFF byte 0x7F.
    RunFixturePython("fmt = F.fmt(1, 8)\n"
              "F.write('" + folder / "u8.wav" + "', F.riff([fmt, F.chunk(b'data', bytes([0xFF, 0x80, 0x00, 0x40]))]))\n"
              "F.write('" + folder / "s8.aif" + "', F.aiff([F.comm(1, 4, 8), F.ssnd(bytes([0x7F, 0x80, 0, 1]))]))\n");
    Sample wav;
    ASSERT_EQ(wav.Load(NativePath(folder / "u8.wav"), 0, false, 0), SampleLoadOk);
    EXPECT_EQ(StoredValues(wav), (std::vector<double>{32512, 0, -32768, -16384}));
    Sample aiff;
    ASSERT_EQ(aiff.Load(NativePath(folder / "s8.aif"), 0, false, 0), SampleLoadOk);
    EXPECT_EQ(StoredValues(aiff), (std::vector<double>{32512, -32768, 0, 256}));

    // The 8 guard samples next to each end repeat the end frame; the outer
    // 8 stay clear.
    for (int32_t k = 1; k <= 16; ++k) {
        EXPECT_EQ(wav.GetSample16(-k, 0, false), k <= 8 ? 32512 : 0) << k;
        EXPECT_EQ(wav.GetSample16(3 + k, 0, false), k <= 8 ? -16384 : 0) << k;
        EXPECT_EQ(aiff.GetSample16(-k, 0, false), k <= 8 ? 32512 : 0) << k;
    }
}

TEST(SampleDecoding, DataCutShortLoadsTheFramesPresent)
{
    ScratchFolder folder;
    // The data chunk declares 1000 frames, the file holds 10 and a half.
    RunFixturePython("data = F.pcm16(11, 1)[:21]\n"
              "F.write('" + folder / "short.wav" + "', F.riff([F.fmt(1, 16), F.chunk(b'data', data, size=2000, pad=False)], "
              "size=0x7FFFF000))\n");
    Sample sample;
    ASSERT_EQ(sample.Load(NativePath(folder / "short.wav"), 0, false, 0), SampleLoadOk);
    EXPECT_EQ(sample.frameCount, 10);
    EXPECT_EQ(sample.dataEnd - sample.dataOffset, 20);
}

// Stored values of a file converted to another rate by numpy: the cubic
// Lagrange interpolation through frames i-1 .. i+2 at x = k × ratio, frames
// outside counting as 0, integers clamped to ±1 and scaled by 2^15 - 1 or
// 2^23 - 1 toward zero.
std::vector<double> NumpyConverted(const std::string& file, int32_t targetRate)
{
    std::string out = file + ".converted";
    RunFixturePython("info = sf.info('" + file + "')\n"
              "if info.subtype == 'FLOAT':\n"
              "    d, scale = sf.read('" + file + "', dtype='float32', always_2d=True)[0].astype(np.float64), 0\n"
              "elif info.subtype == 'PCM_24':\n"
              "    d, scale = (sf.read('" + file + "', dtype='int32', always_2d=True)[0] >> 8) / 8388608.0, 8388607.0\n"
              "else:\n"
              "    d, scale = (sf.read('" + file + "', dtype='int16', always_2d=True)[0] >> 8 if info.subtype in "
              "('PCM_U8', 'PCM_S8') else sf.read('" + file + "', dtype='int16', always_2d=True)[0]), 32767.0\n"
              "    d = d / (128.0 if info.subtype in ('PCM_U8', 'PCM_S8') else 32768.0)\n"
              "ratio = info.samplerate / " + std::to_string(targetRate) + "\n"
              "n = int(len(d) / ratio)\n"
              "x = np.arange(n) * ratio\n"
              "i = np.floor(x).astype(np.int64)\n"
              "f = (x - i)[:, None]\n"
              "p = np.vstack([np.zeros((1, d.shape[1])), d, np.zeros((3, d.shape[1]))])\n"
              "v = (-f * (f - 1) * (f - 2) / 6 * p[i] + (f + 1) * (f - 1) * (f - 2) / 2 * p[i + 1]\n"
              "     - (f + 1) * f * (f - 2) / 2 * p[i + 2] + (f + 1) * f * (f - 1) / 6 * p[i + 3])\n"
              "if scale:\n"
              "    v = np.trunc(np.clip(v, -1, 1) * scale)\n"
              "else:\n"
              "    v = v.astype(np.float32).astype(np.float64)\n"
              "v.astype('<f8').tofile('" + out + "')\n");
    std::string bytes = ReadBytes(out);
    std::vector<double> values(bytes.size() / sizeof(double));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

TEST(SampleDecoding, ConversionOnLoadMatchesLagrangeInterpolation)
{
    ScratchFolder folder;
    const SoxCase cases[] = {SoxCases[0], SoxCases[1], SoxCases[3], SoxCases[5], SoxCases[7]};
    for (const SoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = folder / c.name;
        Sox(std::string(c.options) + " -r 44100 " + file + " synth 1.5 sine 440 whitenoise sine 5000 gain -1");
        Sample sample;
        sample.targetRate = 48000;
        ASSERT_EQ(sample.Load(NativePath(file), 0, false, 0), SampleLoadOk);
        EXPECT_EQ(sample.sampleRate, 48000);
        EXPECT_DOUBLE_EQ(sample.fileFramesPerStoredFrame, 0.91875);
        EXPECT_EQ(sample.frameCount, int32_t(66150 / 0.91875));
        EXPECT_EQ(sample.playbackRatio, 1.0);
        std::vector<double> expected = NumpyConverted(file, 48000);
        std::vector<double> actual = StoredValues(sample);
        ASSERT_EQ(actual.size(), expected.size());
        // Frame 0 is the file's frame 0; the rest within one step of the
        // stored depth of numpy's sums.
        double tolerance = c.format == SampleFormatFloat ? 1e-6 : 1.0;
        size_t worst = 0;
        for (size_t i = 0; i < actual.size(); ++i)
            if (std::fabs(actual[i] - expected[i]) > std::fabs(actual[worst] - expected[worst]))
                worst = i;
        EXPECT_LE(std::fabs(actual[worst] - expected[worst]), tolerance) << "at value " << worst;
        std::vector<double> original = LibsndfileValues(file);
        for (int32_t ch = 0; ch < c.channels && c.format == SampleFormatFloat; ++ch)
            EXPECT_EQ(actual[ch], original[ch]);
    }
}

// The stored frame count is the file's frames times the rates' ratio,
// truncated, worked out exactly: a quotient of doubles falls just short of
// 44,100 for a second at 48 kHz, and the last frame was lost.
TEST(SampleDecoding, ConvertedFrameCountsAreExact)
{
    ScratchFolder folder;
    struct Case {
        int32_t fileRate, frames, targetRate, stored;
    };
    const Case cases[] = {{48000, 48000, 44100, 44100}, {44100, 44100, 48000, 48000}, {32000, 32000, 44100, 44100},
                          {48000, 48001, 44100, 44100}, {22050, 7, 44100, 14},       {96000, 96000, 44100, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileRate) + " Hz, " + std::to_string(c.frames) + " frames");
        std::string file = folder / ("f" + std::to_string(c.fileRate) + "_" + std::to_string(c.frames) + ".wav");
        const std::string rate = std::to_string(c.fileRate);
        RunCommand("sox -D -r " + rate + " -n -b 16 -r " + rate + " " + file + " synth " + std::to_string(c.frames) +
                   "s sine 440 2>&1");
        Sample sample;
        sample.targetRate = c.targetRate;
        ASSERT_EQ(sample.Load(NativePath(file), 0, false, 0), SampleLoadOk);
        EXPECT_EQ(sample.frameCount, c.stored);
    }
}

// The conversion's weights checked against what 4-point Lagrange
// interpolation must do whatever its formula: reproduce a cubic polynomial
// exactly wherever all four frames lie inside the data.
double Cubic(double n)
{
    double u = (n - 200.0) / 200.0;
    return 1000.0 * (u * u * u - 0.5 * u * u + 0.25 * u - 0.1);
}

TEST(SampleDecoding, ConversionReproducesACubicAwayFromTheEdges)
{
    ScratchFolder folder;
    std::string file = folder / "cubic.wav";
    RunFixturePython("u = (np.arange(400) - 200.0) / 200.0\n"
                     "v = (1000.0 * (u**3 - 0.5 * u**2 + 0.25 * u - 0.1)).astype('<f4')\n"
                     "F.write('" + file + "', F.riff([F.fmt(1, 32, tag=3), F.chunk(b'data', v.tobytes())]))\n");
    for (int32_t target : {48000, 96000, 32000, 11025}) {
        SCOPED_TRACE(target);
        Sample sample;
        sample.targetRate = target;
        ASSERT_EQ(sample.Load(NativePath(file), 0, false, 0), SampleLoadOk);
        double ratio = 44100.0 / target;
        std::vector<double> values = StoredValues(sample);
        int checked = 0;
        for (size_t k = 0; k < values.size(); ++k) {
            double x = double(k) * ratio;
            int64_t i = int64_t(x);
            if (i < 1 || i + 2 > 399)
                continue;
            // The file's own values are floats: within a few of their steps.
            EXPECT_NEAR(values[k], Cubic(x), 3e-4) << "frame " << k;
            ++checked;
        }
        EXPECT_GT(checked, int(values.size()) - 16);
    }
}

// A file whose first loop holds whole periods of a sine and ends on the
// data's last frame: converted on load, the frames inside the loop read the
// loop's first frames past the data's end, in place of silence, so that the
// loop's last frames lead into its first as the voice plays them.
TEST(SampleDecoding, ConversionKeepsALoopThatEndsWithTheDataSeamless)
{
    ScratchFolder folder;
    std::string file = folder / "looped.wav";
    // Frames 0..1999 a sine of period 100, loop 1000..1999 (inclusive in the
    // chunk).
    RunFixturePython("d = np.sin(2 * np.pi * np.arange(2000) / 100).astype('<f4')\n"
                     "F.write('" + file + "', F.riff([F.fmt(1, 32, tag=3, rate=32000), "
                     "F.chunk(b'data', d.tobytes()), F.smpl([(1000, 1999, 0)])]))\n");
    Sample sample;
    sample.targetRate = 48000;
    ASSERT_EQ(sample.Load(NativePath(file), 0, false, 0), SampleLoadOk);
    ASSERT_EQ(sample.fileLoops[0].loopStart, 1500);
    ASSERT_EQ(sample.fileLoops[0].loopLength, 1500);
    std::vector<double> values = StoredValues(sample);
    ASSERT_EQ(values.size(), 3000u);
    const double ratio = 32000.0 / 48000.0;
    for (int32_t k = 2985; k < 3000; ++k)
        EXPECT_NEAR(values[size_t(k)], std::sin(2 * M_PI * k * ratio / 100), 1e-4) << "frame " << k;
}

// A file whose loop ends where its data goes on: a zone's own loop (say
// file frames 500..2600) plays the frames round the file loop's end like any
// others, so the conversion keeps them the file's, every stored frame the
// direct interpolation of the file's frames that numpy computes.
TEST(SampleDecoding, ConversionKeepsTheFramesThatFollowTheFilesLoop)
{
    ScratchFolder folder;
    for (const char* depth : {"tag=3", "tag=1"}) {
        SCOPED_TRACE(depth);
        const bool isFloat = std::string(depth) == "tag=3";
        std::string file = folder / (std::string(isFloat ? "float" : "pcm16") + ".wav");
        // 3000 frames of a tone that no loop repeats, with noise; the loop
        // 1000..1999 (inclusive in the chunk), real frames after it.
        RunFixturePython("n = np.arange(3000)\n"
                         "v = 0.5 * np.sin(2 * np.pi * n / 37.3) + 0.3 * np.random.default_rng(7).uniform(-1, 1, 3000)\n"
                         "d = v.astype('<f4') if " + std::string(isFloat ? "True" : "False") +
                         " else np.round(v * 32767).astype('<i2')\n"
                         "F.write('" + file + "', F.riff([F.fmt(1, " + (isFloat ? "32" : "16") + ", " + depth +
                         ", rate=32000), F.chunk(b'data', d.tobytes()), F.smpl([(1000, 1999, 0)])]))\n");
        Sample sample;
        sample.targetRate = 48000;
        ASSERT_EQ(sample.Load(NativePath(file), 0, false, 0), SampleLoadOk);
        ASSERT_EQ(sample.fileLoops[0].loopStart, 1500);
        ASSERT_EQ(sample.fileLoops[0].loopLength, 1500);
        std::vector<double> expected = NumpyConverted(file, 48000);
        std::vector<double> actual = StoredValues(sample);
        ASSERT_EQ(actual.size(), expected.size());
        const double tolerance = isFloat ? 1e-6 : 1.0;
        for (size_t k = 0; k < actual.size(); ++k)
            EXPECT_NEAR(actual[k], expected[k], tolerance) << "frame " << k;
    }
}

// A file whose first loop holds whole periods of a sine and whose frames
// after the loop are something else: converted on load, the data keeps the
// file's frames there (above), and the stored frames inside the loop whose
// reads reach past its end are also made with the loop's first frames past
// it and held beside the data, for a voice that plays the file's loop round.
// At 44.1 kHz the loop's start falls between stored frames.
TEST(SampleDecoding, ConversionHoldsTheFilesLoopGoingRoundBesideTheData)
{
    ScratchFolder folder;
    std::string file = folder / "looped.wav";
    // Frames 0..1999 a sine of period 50, loop 1050..1999 (inclusive in the
    // chunk), then 100 frames at 0.9.
    RunFixturePython("v = np.concatenate([np.sin(2 * np.pi * np.arange(2000) / 50), np.full(100, 0.9)])\n"
                     "F.write('" + file + "', F.riff([F.fmt(1, 32, tag=3, rate=32000), "
                     "F.chunk(b'data', v.astype('<f4').tobytes()), F.smpl([(1050, 1999, 0)])]))\n");
    for (const int32_t rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        Sample sample;
        sample.targetRate = rate;
        ASSERT_EQ(sample.Load(NativePath(file), 0, false, 0), SampleLoadOk);
        ASSERT_NE(sample.loopSeam.Get(), nullptr);
        const LoopSeamFrames& seam = *sample.loopSeam.Get();
        const double ratio = sample.fileFramesPerStoredFrame;
        EXPECT_TRUE(seam.Continues(sample.fileLoops[0].loopStart, sample.fileLoops[0].loopLength));
        // Every stored frame inside the loop that reads frame 2000 or 2001.
        ASSERT_LT(seam.from, seam.to);
        EXPECT_LT(double(seam.from - 1) * ratio, 1998.0);
        EXPECT_GE(double(seam.from) * ratio, 1998.0);
        EXPECT_LT(double(seam.to - 1) * ratio, 2000.0);
        EXPECT_GE(double(seam.to) * ratio, 2000.0);
        for (int32_t k = seam.from; k < seam.to; ++k) {
            float held;
            std::memcpy(&held, seam.frames[0] + (k - seam.from) * 4, sizeof held);
            EXPECT_NEAR(held, std::sin(2 * M_PI * k * ratio / 50), 1e-4) << "frame " << k;
        }
    }
}

// The cubic with roots at 0, 5 and 10: whole numbers within a signed byte.
int8_t ByteCubic(int n) { return int8_t(n * n * n - 15 * n * n + 50 * n); }

TEST(SampleDecoding, EightBitBlocksConvertAndContinueAcrossBlocks)
{
    uint8_t block[11];
    for (int n = 0; n < 11; ++n)
        block[n] = uint8_t(ByteCubic(n));
    constexpr double Ratio = 0.37;
    constexpr int64_t Outputs = 28; // x up to 9.99
    auto expected = [](int64_t k) {
        double x = double(k) * Ratio;
        double n = x * x * x - 15 * x * x + 50 * x;
        return double(int16_t(n / 128.0 * 32767.0));
    };
    auto prepare = [](Sample& sample) {
        ASSERT_EQ(sample.AllocateData(SampleFormatInt16, 1, Outputs), SampleLoadOk);
    };

    // One block holding every frame.
    Sample whole;
    prepare(whole);
    EXPECT_EQ(whole.ResampleInt8Block(block, 0, 11, true, 0, Outputs, Ratio, true, 0), Outputs);
    std::vector<double> values = StoredValues(whole);
    for (int64_t k = 0; k < Outputs; ++k) {
        int64_t i = int64_t(double(k) * Ratio);
        if (i >= 1 && i + 2 <= 10) {
            EXPECT_NEAR(values[size_t(k)], expected(k), 1.0) << "frame " << k;
        }
    }

    // Two blocks, the second keeping three frames of the first: the same
    // values. Unsigned bytes (minus 128) give them too.
    uint8_t unsignedBlock[11];
    for (int n = 0; n < 11; ++n)
        unsignedBlock[n] = uint8_t(block[n] + 128);
    Sample split;
    prepare(split);
    int64_t next = split.ResampleInt8Block(unsignedBlock, 0, 6, false, 0, Outputs, Ratio, false, 0);
    // It stops at the first frame that would read frame 6.
    EXPECT_EQ(next, 11);
    EXPECT_EQ(split.ResampleInt8Block(unsignedBlock + 3, 3, 11, true, next, Outputs, Ratio, false, 0), Outputs);
    EXPECT_EQ(StoredValues(split), values);
}

TEST(SampleDecoding, AMonoFileFillsTheDestinationChannel)
{
    ScratchFolder folder;
    std::string file = folder / "mono.wav";
    RunFixturePython("F.write('" + file + "', F.riff([F.fmt(1, 16), F.chunk(b'data', F.pcm16(500, 1))]))\n");
    Sample reference;
    ASSERT_EQ(reference.Load(NativePath(file), 0, false, 0), SampleLoadOk);

    for (int32_t target : {0, 22050}) {
        SCOPED_TRACE(target);
        Sample sample;
        sample.targetRate = target;
        sample.bitsPerSample = 16;
        sample.channelCount = 1;
        sample.frameCount = 500;
        sample.sampleRate = 44100;
        File data;
        ASSERT_EQ(data.Open(NativePath(file), false, false, false, 0), 0);
        ASSERT_TRUE(SeekFileTo(data, reference.dataOffset));
        EXPECT_EQ(sample.DecodeData(data, 1000, false, Sample::MaxChannels), SampleLoadWrongChannelCount);
        ASSERT_EQ(sample.DecodeData(data, 1000, false, 2), SampleLoadOk);
        ASSERT_EQ(sample.channelCount, 3);
        Sample converted;
        converted.targetRate = target;
        ASSERT_EQ(converted.Load(NativePath(file), 0, false, 0), SampleLoadOk);
        EXPECT_EQ(sample.frameCount, converted.frameCount);
        std::vector<double> values = StoredValues(sample);
        std::vector<double> expected = StoredValues(converted);
        for (int32_t f = 0; f < sample.frameCount; ++f) {
            EXPECT_EQ(values[size_t(f) * 3], 0) << f;
            EXPECT_EQ(values[size_t(f) * 3 + 1], 0) << f;
            EXPECT_EQ(values[size_t(f) * 3 + 2], expected[size_t(f)]) << f;
        }
    }
}

TEST(SampleDecoding, ConvertedFullScaleSquareStaysWithinTheClamp)
{
    ScratchFolder folder;
    std::string file = folder / "square.wav";
    RunFixturePython("v = np.where((np.arange(4410) // 20) % 2 == 0, 32767, -32768).astype('<i2')\n"
              "F.write('" + file + "', F.riff([F.fmt(1, 16), F.chunk(b'data', v.tobytes())]))\n");
    Sample sample;
    sample.targetRate = 96000;
    ASSERT_EQ(sample.Load(NativePath(file), 0, false, 0), SampleLoadOk);
    std::vector<double> values = StoredValues(sample);
    double low = 0, high = 0;
    for (double v : values)
        low = std::min(low, v), high = std::max(high, v);
    EXPECT_EQ(high, 32767);
    EXPECT_EQ(low, -32767);
}

} // namespace
