#include "tests/support/ReturnsWithin.h"
#include "tests/voice/SliceTestSupport.h"
#include "voice/SliceKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// A beat-machine voice: the slice list, then Start.
template <typename Format>
struct SliceVoice : SourceVoice<Format, SliceCursor> {
    using SourceVoice<Format, SliceCursor>::SourceVoice;

    void Start(double speed, double position = 0.0)
    {
        PlaceSliceCursor(this->cursor, this->slices, speed, position);
        this->Begin();
    }
};

constexpr float SliceScale = 1.0f / 32768.0f;

// Frame f holds f: on a ramp every read shows where it was taken.
void FillRamp(SliceVoice<Int16Samples>& v, const std::vector<int32_t>& boundaries)
{
    for (int32_t f = 0; f < 4000; ++f)
        v.data.SetInt16(0, f, int16_t(f));
    SetBoundaries(v.slices, boundaries, 4000);
}

const std::vector<int32_t> EvenSlices{0, 1000, 2000, 3000, 4000};

TEST(SliceKernelTest, UnitStepSliceFadesInPlaysAndFadesOutToItsBoundary)
{
    SliceVoice<Int16Samples> v(1, 4000);
    for (int32_t f = 0; f < 4000; ++f)
        v.data.SetInt16(0, f, 16384);
    SetBoundaries(v.slices, EvenSlices, 4000);
    v.Start(1.0);
    const std::vector<float> out = v.Render(2000, 128)[0];
    for (int32_t k = 0; k < 1000; ++k) {
        const float gain = k < 32 ? float(k) / 32.0f : k < 400 ? 1.0f : 1.0f - float(k - 400) / 600.0f;
        ASSERT_NEAR(0.5f * gain, out[size_t(k)], 1e-5f) << k;
    }
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(0.0f, out[1000]) << "the next slice starts on the following frame, from gain 0";
    EXPECT_NEAR(0.5f / 32.0f, out[1001], 1e-7f);
}

TEST(SliceKernelTest, SlotsFollowTheSpeedAndSlicesKeepTheirOwnFrames)
{
    for (double speed : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(speed);
        SliceVoice<Int16Samples> v(1, 4000);
        FillRamp(v, EvenSlices);
        v.Start(speed);
        const double ratio = 1.0 / speed;
        const std::vector<float> out = v.Render(int32_t(4000 * ratio), 100)[0];
        for (int32_t k = 1; k < 3; ++k) {
            const auto slot = size_t(std::trunc(1000.0 * k * ratio));
            float expected = float(1000 * k + 200) * SliceScale;
            if (speed == 2.0) {
                // The previous slice, cut 100 frames into its fade-out, fades
                // on under this one from where it was read.
                expected += (1.0f - 300.0f / 600.0f) * float(1000 * (k - 1) + 700) * SliceScale;
            }
            EXPECT_NEAR(expected, out[slot + 200], 1e-5f) << k;
            // Each slice enters from gain 0 at its slot, over the tail at speed 2.
            const float entry =
                speed == 2.0 ? (1.0f - 100.0f / 600.0f) * float(1000 * (k - 1) + 500) * SliceScale : 0.0f;
            EXPECT_NEAR(entry, out[slot], 1e-6f) << k;
            if (speed == 0.5) {
                for (size_t f = slot + 1000; f < slot + 2000; ++f)
                    ASSERT_EQ(0.0f, out[f]) << "a slice read to its end leaves silence to its slot's end";
            }
        }
    }
}

TEST(SliceKernelTest, SliceLoopRepeatsItsCountThenPlaysOnAndEnds)
{
    SliceVoice<Int16Samples> v(1, 4000);
        FillRamp(v, EvenSlices);
    SetSliceLoop(v.slices, 0, SampleLoopUntilEnd, 1, 1, 2);
    v.Start(1.0);
    const std::vector<float> out = v.Render(7000, 256)[0];
    const int32_t played[] = {0, 1, 1, 1, 2, 3};
    for (int32_t m = 0; m < 6; ++m)
        EXPECT_NEAR(float(1000 * played[m] + 200) * SliceScale, out[size_t(1000 * m + 200)], 1e-6f) << m;
    EXPECT_EQ(VoiceFinished, v.voice.state);
    for (size_t f = 6000; f < 7000; ++f)
        ASSERT_EQ(0.0f, out[f]);
}

TEST(SliceKernelTest, AnotherKeyMovesThePitchNotTheSlot)
{
    SliceVoice<Int16Samples> v(1, 4000);
        FillRamp(v, EvenSlices);
    v.Start(0.5);
    v.voice.pitchFactor = 2.0f;
    const std::vector<float> out = v.Render(8000, 160)[0];
    for (int32_t k = 0; k < 4; ++k) {
        const auto slot = size_t(2000 * k);
        EXPECT_EQ(0.0f, out[slot]);
        EXPECT_GT(out[slot + 1], 0.0f) << "slice " << k << " enters on its slot";
        EXPECT_NEAR(float(1000 * k + 200) * SliceScale, out[slot + 100], 1e-6f) << "read at twice the rate";
        EXPECT_EQ(0.0f, out[slot + 600]) << "and done after half the frames";
    }
}

TEST(SliceKernelTest, SampleAtAnotherRateKeepsItsPitchAndSlotTimes)
{
    SliceVoice<Int16Samples> v(1, 4000);
        FillRamp(v, EvenSlices);
    const double ratio = 44100.0 / 48000.0;
    v.data.sample.playbackRatio = ratio;
    v.Start(0.5);
    const std::vector<float> out = v.Render(9000, 200)[0];
    for (int32_t k = 1; k < 4; ++k) {
        const auto slot = size_t(std::trunc(1000.0 * k * 2.0 * (1.0 / ratio)));
        EXPECT_EQ(0.0f, out[slot - 1]);
        EXPECT_EQ(0.0f, out[slot]);
        EXPECT_GT(out[slot + 1], 0.0f) << "slice " << k << " enters at its slot in engine frames";
        // Read at the sample's rate ratio from the boundary; a new slice keeps
        // the read fraction the last one left, less than a frame.
        const float read = out[slot + 100] / SliceScale - float(1000.0 * k + 100.0 * ratio);
        EXPECT_GE(read, -1e-2f) << k;
        EXPECT_LT(read, 1.0f) << k;
    }
}

// The same noise stored in the three formats, through every step and a
// slice loop, in blocks of two sizes: every output is the same float.
template <typename Format>
std::vector<std::vector<float>> RenderNoise(int32_t step, int32_t block)
{
    SliceVoice<Format> v(2, 4000);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-32768, 32767);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t f = 0; f < 4000; ++f)
            v.data.SetInt16(c, f, int16_t(value(random)));
    SetBoundaries(v.slices, {0, 137, 900, 901, 1500, 2600, 3999}, 4000);
    SetSliceLoop(v.slices, 1, SampleLoopUntilEnd, 2, 2, 2);
    v.cursor.fadeInLength = 50;
    v.cursor.fadeOutLength = 300;
    std::vector<float> factors(6000);
    std::uniform_real_distribution<float> factor(0.5f, 2.0f);
    for (float& f : factors)
        f = factor(random);
    const double speeds[] = {0.7, 1.3, 1.0};
    v.Start(speeds[step]);
    v.cursor.fadeInLength = 50;
    v.cursor.fadeOutLength = 300;
    if (step == 0)
        return v.Render(6000, block);
    if (step == 1)
        return v.Render(6000, block, 1.37f);
    return v.Render(6000, block, 0.9f, &factors);
}

TEST(SliceKernelTest, OneSignalInEveryFormatAndBlockSizeRendersTheSameOnEveryStep)
{
    for (int32_t step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        const auto reference = RenderNoise<Int16Samples>(step, 97);
        EXPECT_EQ(reference, RenderNoise<Int24Samples>(step, 97));
        EXPECT_EQ(reference, RenderNoise<FloatSamples>(step, 97));
        EXPECT_EQ(reference, RenderNoise<FloatSamples>(step, 512));
        bool sounded = false;
        for (float x : reference[1])
            sounded = sounded || x != 0.0f;
        EXPECT_TRUE(sounded);
    }
}

TEST(SliceKernelTest, PerFrameFactorsOfOneMatchTheConstantStep)
{
    SliceVoice<Int16Samples> a(1, 4000);
        FillRamp(a, EvenSlices);
    SliceVoice<Int16Samples> b(1, 4000);
        FillRamp(b, EvenSlices);
    a.Start(1.5);
    b.Start(1.5);
    const std::vector<float> ones(3000, 1.0f);
    const auto constant = a.Render(3000, 128, 1.25f);
    const auto perFrame = b.Render(3000, 128, 1.25f, &ones);
    for (size_t f = 0; f < 3000; ++f)
        ASSERT_NEAR(constant[0][f], perFrame[0][f], 1e-6f) << f;
}

// One call of the constant-step kernel on a cursor set by hand, on a
// constant 0.5 with slices every 1000 frames (or every 400): the gains of
// the current slice and of the previous slice's tail, frame by frame.
struct SliceCase {
    const char* name;
    int32_t spacing;
    int32_t slice, read, outputPosition;
    float fadeIn, fadeOut, previousGain;
    int32_t previousRead;
    double rateRatio;
    float step;
    int32_t frames;
    // The expected gain (slice and tail together) of output frame k.
    float (*gain)(int32_t k);
    // The slice the cursor holds after the call.
    int32_t sliceAfter;
};

TEST(SliceKernelTest, FadesTailsAndTheLastSliceFollowTheirGains)
{
    const SliceCase cases[] = {
        // Fade-in from 0 by 1/32, unit gain to 600 before the boundary, then
        // down by 1/600 to it.
        {"a long slice at step 1", 1000, 1, 1000, 1000, 0.0f, 1.0f, 0.0f, 0, 1.0, 1.0f, 1000,
         [](int32_t k) { return k < 32 ? k / 32.0f : k < 400 ? 1.0f : 1.0f - (k - 400) / 600.0f; }, 2},
        // No longer than the fade-out: full gain from the first frame, down
        // by 1/400.
        {"a slice of 400", 400, 1, 400, 400, 0.0f, 1.0f, 0.0f, 0, 1.0, 1.0f, 400,
         [](int32_t k) { return 1.0f - k / 400.0f; }, 2},
        // The tail of the previous slice under a new one, from its gain down
        // by the new slice's fade-out step.
        {"a tail under the fade-in", 1000, 1, 1000, 1000, 0.0f, 1.0f, 0.8f, 500, 1.0, 1.0f, 100,
         [](int32_t k) { return k / 32.0f * (k < 32) + (k >= 32) + 0.8f - k / 600.0f; }, 1},
        // No tail once the current slice fades out.
        {"no tail under a fade-out", 1000, 1, 1500, 1500, 1.0f, 0.5f, 0.8f, 500, 1.0, 1.0f, 100,
         [](int32_t k) { return 0.5f - k / 600.0f; }, 1},
        // The last slice at rate ratio 0.5 fades out from where it has died
        // away by 3000 − 600 + 500: at once after its fade-in.
        {"the last slice at ratio 0.5", 1000, 3, 3000, 1500, 0.0f, 1.0f, 0.0f, 0, 0.5, 1.0f, 500,
         [](int32_t k) { return k < 32 ? k / 32.0f : 1.0f - (k - 32) / 600.0f; }, 4},
        // A fresh cursor takes up its pending ratio: slot 1 at ratio 2 ends
        // at output 4000, so the whole slice plays and silence follows.
        {"a fresh ratio of 0", 1000, 1, 1000, 2000, 0.0f, 1.0f, 0.0f, 0, 0.0, 1.0f, 2000,
         [](int32_t k) {
             return k < 32 ? k / 32.0f : k < 400 ? 1.0f : k < 1000 ? 1.0f - (k - 400) / 600.0f : 0.0f;
         },
         2},
        // The last slice at step 2: read to its end in half its slot, the
        // cursor finished, the rest of the slot silent.
        {"the last slice at step 2", 1000, 3, 3000, 3000, 0.0f, 1.0f, 0.0f, 0, 1.0, 2.0f, 1000,
         [](int32_t k) { return k < 16 ? k / 16.0f : k < 200 ? 1.0f : k < 500 ? 1.0f - (k - 200) / 300.0f : 0.0f; }, 4},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(c.name);
        KernelSample<FloatSamples> data(1, 4000);
        for (int32_t f = 0; f < 4000; ++f)
            data.SetFloat(0, f, 0.5f);
        SliceSet set;
        std::vector<int32_t> boundaries;
        for (int32_t b = 0; b <= 4000; b += c.spacing)
            boundaries.push_back(b);
        SetBoundaries(set, boundaries, 4000);
        SliceCursor cursor;
        PlaceSliceCursor(cursor, set, 0.5);
        cursor.rateRatio = c.rateRatio;
        cursor.sliceIndex = c.slice;
        cursor.readPosition = c.read;
        cursor.outputPosition = c.outputPosition;
        cursor.fadeInGain = c.fadeIn;
        cursor.fadeOutGain = c.fadeOut;
        cursor.previousSliceGain = c.previousGain;
        cursor.previousReadPosition = c.previousRead;
        std::vector<float> out(size_t(c.frames), -9.0f);
        int32_t frames = c.frames;
        SliceKernel<FloatSamples, Step::Const>::Render(cursor, {0, data.Segments(), out.data(), nullptr, c.step},
                                                       frames);
        for (int32_t k = 0; k < c.frames; ++k) {
            ASSERT_NEAR(0.5f * c.gain(k), out[size_t(k)], 2e-5f) << "frame " << k;
        }
        if (c.rateRatio == 0.0) {
            EXPECT_EQ(2.0, cursor.rateRatio) << "the pending ratio of speed 0.5";
        }
        EXPECT_EQ(c.sliceAfter, cursor.sliceIndex);
        EXPECT_EQ(c.slice == 3 && c.step == 2.0f, cursor.finished);
    }
}

struct DegenerateSlices {
    const char* name;
    std::vector<int32_t> boundaries;
    double speed;
    int32_t loopStart, loopLength;
    int32_t fadeIn, fadeOut;
    float factor;
};

TEST(SliceKernelTest, DegenerateInputEndsInBoundedTimeInsideTheSample)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const DegenerateSlices cases[] = {
        {"empty list", {}, 1.0, -1, 0, 32, 600, 1.0f},
        {"one entry", {300}, 1.0, -1, 0, 32, 600, 1.0f},
        {"coincident boundaries", {0, 0, 0, 500, 500, 500}, 1.0, -1, 0, 32, 600, 1.0f},
        {"boundaries past the sample", {0, 500, 90000, 1000000}, 0.5, -1, 0, 32, 600, 1.0f},
        {"NaN speed", {0, 500, 1000}, nan, -1, 0, 32, 600, 1.0f},
        {"infinite speed", {0, 500, 1000}, inf, -1, 0, 32, 600, 1.0f},
        {"zero speed", {0, 500, 1000}, 0.0, -1, 0, 32, 600, 1.0f},
        {"loop past the table", {0, 500, 1000}, 1.0, 10, 5, 32, 600, 1.0f},
        {"endless loop of no slices", {0, 500, 1000}, 1.0, 1, 0, 32, 600, 1.0f},
        {"endless loop of empty slices", {0, 0, 0, 1000}, 1.0, 0, 2, 32, 600, 1.0f},
        {"no fades", {0, 500, 1000}, 2.0, -1, 0, 0, -5, 1.0f},
        {"NaN factors", {0, 500, 1000}, 1.0, 0, 2, 32, 600, std::numeric_limits<float>::quiet_NaN()},
        {"zero factors", {0, 500, 1000}, 1.0, -1, 0, 32, 600, 0.0f},
    };
    for (const DegenerateSlices& c : cases) {
        SCOPED_TRACE(c.name);
        SliceVoice<Int24Samples> v(2, 1000);
        for (int32_t f = 0; f < 1000; ++f) {
            v.data.SetInt16(0, f, int16_t(f * 31));
            v.data.SetInt16(1, f, int16_t(-f * 17));
        }
        SetBoundaries(v.slices, c.boundaries, 1000);
        if (c.loopStart >= 0)
            SetSliceLoop(v.slices, 0, SampleLoopUntilEnd, c.loopStart, c.loopLength, 0);
        v.Start(c.speed);
        v.cursor.fadeInLength = c.fadeIn;
        v.cursor.fadeOutLength = c.fadeOut;
        const std::vector<float> factors(12800, c.factor);
        std::vector<std::vector<float>> out;
        ReturnsWithin([&] { out = v.Render(12800, 256, 1.0f, c.factor == 1.0f ? nullptr : &factors); });
        for (const auto& channel : out)
            for (float x : channel)
                ASSERT_TRUE(std::isfinite(x));
    }
}

} // namespace
