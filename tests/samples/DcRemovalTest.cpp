// DC removal: a zero-phase high-pass around 8 Hz, in memory or into a new
// file for a streamed sample.

#include "samples/files/DcRemovalFilter.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"
#include "samples/core/SampleLoadResult.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/samples/SampleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>

namespace {

// Source and target rate get the same value, so the sample asks for no rate conversion. The
// allocation is checked with EXPECT_EQ because the fatal ASSERT macros can't be used in a function
// that returns a value.
std::unique_ptr<Sample> MakeSample(int32_t format, int32_t channels, int32_t frames, int32_t rate)
{
    auto sample = std::make_unique<Sample>();
    EXPECT_EQ(sample->AllocateData(format, channels, frames), SampleLoadOk);
    sample->sampleRate = rate;
    sample->targetRate = rate;
    // Formats other than the two integer ones named here, such as float, count as 32 bits.
    sample->bitsPerSample = format == SampleFormatInt16 ? 16 : format == SampleFormatInt24 ? 24 : 32;
    return sample;
}

TEST(DcRemoval, FilterIsTheButterworthHighPassAtEightHertz)
{
    // The impulse response against scipy's 4-pole Butterworth high-pass
    // with its corner at 8 Hz × 0.99713317384107.
    for (int rate : {44100, 96000}) {
        // A new filter for each rate, so the ringing of one impulse can't run into the next
        // response.
        DcRemovalFilter filter;
        filter.SetSampleRate(rate);
        // The script prints every 97th value, from index 0 to 3977. The loop below reads one
        // reference whenever k is a multiple of 97, so both strides must change together.
        std::string expected = RunFixturePython(
            "from scipy import signal\n"
            "sos = signal.butter(4, 8 * 0.99713317384107 / (" + std::to_string(rate) + " / 2), 'highpass', "
            "output='sos')\n"
            "x = np.zeros(4000)\nx[0] = 1\n"
            "print(' '.join('%.9g' % v for v in signal.sosfilt(sos, x)[::97]))\n");
        std::istringstream values(expected);
        for (int k = 0; k < 4000; ++k) {
            float v = k == 0 ? 1.0f : 0.0f;
            filter.ProcessFrame(&v, 1);
            if (k % 97 == 0) {
                double reference;
                values >> reference;
                // The fixed part of the tolerance covers values near zero, where a purely relative
                // bound would shrink to nothing.
                ASSERT_NEAR(v, reference, 1e-6 + 1e-4 * std::fabs(reference)) << rate << " at " << k;
            }
        }
    }
}

TEST(DcRemoval, RemovesAnOffsetWithoutSteps)
{
    auto sample = MakeSample(SampleFormatFloat, 1, 44100, 44100);
    for (int f = 0; f < 44100; ++f)
        sample->SetSampleValue(f, 0, 0.5f);
    sample->RemoveDcOffset();
    // Away from the ends the offset is gone; towards each end the filter's
    // response to the offset's edge fades in smoothly, below the offset.
    double largestStep = 0;
    for (int f = 0; f < 44100; ++f) {
        float v = sample->GetSampleFloat(f, 0, false);
        // A quarter of a second, 11025 frames, is exempt at each end, which leaves frames 11025 to
        // 33074 for the strict bound.
        if (f >= 11025 && f < 44100 - 11025) {
            ASSERT_LT(std::fabs(v), 0.002) << f;
        }
        ASSERT_LT(std::fabs(v), 0.3) << f;
        if (f > 0)
            largestStep = std::max(largestStep, double(std::fabs(v - sample->GetSampleFloat(f - 1, 0, false))));
    }
    // An offset cut off abruptly would show up as a jump far larger than this between two
    // neighbouring frames.
    EXPECT_LT(largestStep, 0.001);
}

TEST(DcRemoval, IsZeroPhaseAndKeepsChannelsApart)
{
    const int frames = 44100;
    auto stereo = MakeSample(SampleFormatInt16, 2, frames, 44100);
    auto mono = MakeSample(SampleFormatInt16, 1, frames, 44100);
    for (int f = 0; f < frames; ++f) {
        // The sine is compared with its unshifted formula at the end. At amplitude 0.5 a phase
        // shift of 0.002 radians already makes an error of 0.001, so a filter run in one direction
        // would fail.
        float sine = 0.5f * float(std::sin(2 * std::numbers::pi * 1000 * f / 44100.0));
        // The click stands at 0.2 + 0.6 = 0.8 before filtering; about 0.6 must remain once the
        // offset is gone.
        stereo->SetSampleValue(f, 0, 0.2f + (f == 20000 ? 0.6f : 0.0f));
        stereo->SetSampleValue(f, 1, sine);
        mono->SetSampleValue(f, 0, sine);
    }
    stereo->RemoveDcOffset();
    mono->RemoveDcOffset();
    int peak = 0;
    for (int f = 0; f < frames; ++f) {
        if (std::fabs(stereo->GetSampleFloat(f, 0, false)) > std::fabs(stereo->GetSampleFloat(peak, 0, false)))
            peak = f;
        // The right channel must match the mono sample exactly, so the smallest leak from the left
        // channel's offset or click fails here.
        ASSERT_EQ(stereo->GetSample16(f, 1, false), mono->GetSample16(f, 0, false)) << f;
    }
    EXPECT_EQ(peak, 20000);
    EXPECT_NEAR(stereo->GetSampleFloat(20000, 0, false), 0.6f, 0.01f);
    // The sine at 1 kHz passes unchanged but for the 16-bit steps.
    for (int f = 5000; f < 6000; ++f)
        EXPECT_NEAR(mono->GetSampleFloat(f, 0, false), 0.5 * std::sin(2 * std::numbers::pi * 1000 * f / 44100.0),
                    0.001);
}

TEST(DcRemoval, WritesStreamedSamplesToANewFile)
{
    ScratchFolder folder;
    std::string source = folder / "x.aif";
    Sox("-b 24 -c 2 " + source + " synth 30000s sine 440 dcshift 0.2");
    std::string original = ReadBytes(source);
    SampleStreamingAvailable = true;
    Sample sample;
    // The source holds 30000 × 2 × 3 = 180000 bytes of sample data, far more than this preload, so
    // most of it has to come from the file.
    sample.preloadBytes = 3000;
    sample.targetRate = 48000;
    ASSERT_EQ(sample.Load(NativePath(source), 0, false, 0), SampleLoadOk);
    ASSERT_EQ(sample.streamed, 1);
    sample.RemoveDcOffset();
    // The flag is global, so it is put back for the tests that run after this one.
    SampleStreamingAvailable = false;

    EXPECT_EQ(ReadBytes(source), original);
    EXPECT_TRUE(sample.filePath.Equals(NativePath(folder / "x_noDC.wav")));
    EXPECT_EQ(sample.streamed, 1);
    EXPECT_EQ(sample.fileTypeHint, 1);
    // The new file holds the data at the target rate, in the stored depth,
    // without its offset.
    std::string info = RunFixturePython("d, rate = sf.read('" + folder / "x_noDC.wav" + "')\n"
                                 "print(rate, sf.info('" + folder / "x_noDC.wav" + "').subtype, d.shape[1],\n"
                                 "      abs(d[5000:-5000].mean()) < 0.002)\n");
    EXPECT_EQ(info, "48000 PCM_24 2 True\n");
}

TEST(DcRemoval, LeavesContainerSamplesAndEmptySamples)
{
    auto sample = MakeSample(SampleFormatInt16, 1, 100, 44100);
    for (int f = 0; f < 100; ++f)
        sample->SetSampleValue(f, 0, 0.5f);
    // Set after the data is filled in. The 0.5 stored in 16 bits reads back as 16383 / 32768, and
    // exact equality shows that no filtering took place.
    sample->inContainer = 1;
    sample->RemoveDcOffset();
    EXPECT_EQ(sample->GetSampleFloat(50, 0, false), 16383.0f / 32768.0f);
    Sample empty;
    empty.RemoveDcOffset();
    EXPECT_FALSE(empty.HasData());
}

} // namespace
