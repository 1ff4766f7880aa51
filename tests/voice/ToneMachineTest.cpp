// The tone machine: grain placement on two lanes, the DC filter, pitch and
// timbre of a pulse train through a resonance against numpy's FFT, one
// signal in three formats, and degenerate settings.

#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/ReturnsWithin.h"
#include "tests/voice/SliceTestSupport.h"
#include "voice/ToneMachineCursor.h"
#include "voice/ToneMachineKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

namespace {

// A tone-machine voice with its own exactly sized scratch buffers, on key
// 69 (440 Hz: a grain period of 100 frames at 44.1 kHz).
template <typename Format>
struct ToneVoice : SourceVoice<Format, ToneMachineCursor> {
    ToneVoice(int32_t channels, int32_t frames) : SourceVoice<Format, ToneMachineCursor>(channels, frames)
    {
        for (int32_t b = 0; b < SourceCursor::ScratchBuffers; ++b) {
            scratch[b].assign(SourceCursor::ScratchFloats, 1e30f);
            this->cursor.scratch[b] = scratch[b].data();
        }
        this->cursor.classId = SourceCursorClassId(1, false);
        this->cursor.SetSampleRate(44100.0f);
        this->cursor.sliceSource = &this->slices;
        SetBoundaries(this->slices, {0, frames}, frames);
    }

    void Start(double speed, int16_t key = 69)
    {
        this->cursor.SetRateBase(speed);
        this->cursor.SetPosition(0.0);
        this->Begin();
        this->voice.key = key;
    }

    // Renders total frames in blocks with optional per-frame pitch factors,
    // formant factors and speed modulation.
    std::vector<std::vector<float>> Play(int32_t total, int32_t block, const std::vector<float>* pitch = nullptr,
                                         const std::vector<float>* formant = nullptr,
                                         const std::vector<float>* speed = nullptr)
    {
        const auto at = [](const std::vector<float>* v, int32_t done) {
            return v != nullptr ? v->data() + done : nullptr;
        };
        std::vector<std::vector<float>> out(size_t(this->channelCount), std::vector<float>(size_t(total), -9.0f));
        for (int32_t done = 0; done < total; done += block) {
            const int32_t n = std::min(block, total - done);
            float* outputs[Sample::MaxChannels] = {};
            for (int32_t c = 0; c < this->channelCount; ++c)
                outputs[c] = out[size_t(c)].data() + done;
            RenderSourceModePath<Format>({0, &this->voice, this->data.Segments(), this->channelCount, outputs,
                                          at(pitch, done), n, pitch != nullptr, 1.0f, at(speed, done),
                                          at(formant, done)});
        }
        return out;
    }

    std::vector<float> scratch[SourceCursor::ScratchBuffers];
};

// Marks every `spacing` frames from 0, and the end.
void SetEvenMarks(SliceSet& set, int32_t spacing, int32_t frames)
{
    std::vector<int32_t> marks;
    for (int32_t f = 0; f < frames; f += spacing)
        marks.push_back(f);
    marks.push_back(frames);
    SetBoundaries(set, marks, frames);
}

TEST(ToneMachineCursorTest, DcFilterIsA15HzHighPassWithUnitGainAtNyquist)
{
    ToneMachineCursor cursor;
    cursor.SetSampleRate(44100.0f);
    const BiquadSection& k = cursor.dcFilter.sections[0];
    const auto gain = [&](double hz) {
        const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * hz / 44100.0);
        return std::abs((double(k.b0) + double(k.b1) * z + double(k.b2) * z * z) /
                        (1.0 - double(k.a1) * z - double(k.a2) * z * z));
    };
    EXPECT_NEAR(1.0, gain(22050.0), 1e-6);
    EXPECT_NEAR(std::sqrt(0.5), gain(15.0), 0.01) << "a Butterworth corner at 15 Hz";
    EXPECT_LT(gain(1.5), 0.011) << "12 dB per octave below it";
    EXPECT_NEAR(1.0, gain(1000.0), 1e-3);

    // Switched off, the buffers stay as they are; on, an offset decays.
    std::vector<float> block(1024, 0.5f);
    float* buffers[] = {block.data()};
    cursor.ApplyDcFilter(0, 1024, 1, buffers);
    EXPECT_EQ(0.5f, block[1023]);
    cursor.dcFilterOn = true;
    for (int32_t b = 0; b < 40; ++b) {
        std::fill(block.begin(), block.end(), 0.5f);
        cursor.ApplyDcFilter(0, 1024, 1, buffers);
    }
    EXPECT_LT(std::fabs(block[1023]), 0.005f);
}

TEST(ToneMachineCursorTest, NextGrainsOnBothLanes)
{
    ToneVoice<FloatSamples> v(1, 1000);
    ToneMachineCursor& c = v.cursor;
    SetBoundaries(v.slices, {0, 200, 400, 600, 800, 1000}, 1000);
    c.smoothing = 0.5f;
    c.grainPeriod = 100;
    c.SetRateBase(1.0);
    c.SetPosition(0.0);
    c.LatchGrainAnchor();
    EXPECT_EQ(-100, c.grainAnchor) << "one period before lane 0";
    ASSERT_TRUE(c.StartNextGrains());
    EXPECT_EQ(0, c.lanes[0].aPosition);
    EXPECT_EQ(100, c.lanes[0].bPosition) << "the outgoing grain is as far on as the last one came";
    EXPECT_EQ(200, c.lanes[1].aPosition) << "lane 1 at the mark the time position enters next";
    EXPECT_EQ(100.0f, c.lanes[0].aRemaining);
    EXPECT_EQ(50.0f, c.lanes[0].bRemaining) << "the smoothing share of the period";
    EXPECT_EQ(1.0f / 50.0f, c.lanes[1].fadeStep);
    EXPECT_EQ(1, c.laneTarget);
    EXPECT_FLOAT_EQ(1.0f / 300.0f, c.laneMixStep) << "stop at 300: the mark at 200 belongs to the slice it ends";

    // The same next mark: the lane mix keeps rising.
    c.laneMix = 0.3f;
    c.lanes[0].aPosition = 37;
    c.timePosition = 100.0;
    ASSERT_TRUE(c.StartNextGrains());
    EXPECT_EQ(0.3f, c.laneMix);
    EXPECT_EQ(37, c.lanes[0].bPosition);

    // Smoothing 0: a one-frame fade. A grain past the table's end is cut
    // there, on lane 1 too.
    c.smoothing = 0.0f;
    c.timePosition = 750.0;
    ASSERT_TRUE(c.StartNextGrains());
    EXPECT_EQ(1.0f, c.lanes[0].bRemaining);
    EXPECT_EQ(1.0f, c.lanes[0].fadeStep);
    c.grainPeriod = 300;
    c.timePosition = 650.0;
    ASSERT_TRUE(c.StartNextGrains());
    EXPECT_EQ(600, c.lanes[0].aPosition);
    EXPECT_EQ(300.0f, c.lanes[0].aRemaining);
    EXPECT_EQ(800, c.lanes[1].aPosition);
    EXPECT_EQ(200.0f, c.lanes[1].aRemaining);

    // Rate below 0.00001: lane 1 takes the current mark, the mix stays 0.
    c.grainPeriod = 100;
    c.SetRateBase(0.0);
    c.timePosition = 250.0;
    ASSERT_TRUE(c.StartNextGrains());
    EXPECT_EQ(200, c.lanes[1].aPosition);
    EXPECT_EQ(0.0f, c.laneMix);
    EXPECT_EQ(0.0f, c.laneMixStep);

    // A loop whose end is reached wraps before the mark search.
    c.loopStart = 400;
    c.loopEnd = 500;
    c.timePosition = 520.0;
    ASSERT_TRUE(c.StartNextGrains());
    EXPECT_TRUE(c.looped);
    EXPECT_EQ(400.0, c.timePosition);
    EXPECT_EQ(200, c.lanes[0].aPosition) << "the slice that ends at the loop start";

    // At the end position: false, the grains untouched.
    c.loopStart = c.loopEnd = -1;
    c.timePosition = 1000.0;
    c.lanes[0].aPosition = 123;
    EXPECT_FALSE(c.StartNextGrains());
    EXPECT_EQ(123, c.lanes[0].aPosition);
}

// A pulse train of one pulse per `spacing` frames, each a 2 kHz resonance
// ringing out, with a grain mark on every pulse.
void SetPulseTrain(ToneVoice<FloatSamples>& v, int32_t frames, int32_t spacing)
{
    for (int32_t f = 0; f < frames; ++f) {
        const int32_t n = f % spacing;
        v.data.SetFloat(0, f, float(0.8 * std::exp(-n / 25.0) * std::sin(2.0 * M_PI * 2000.0 * n / 44100.0)));
    }
    SetEvenMarks(v.slices, spacing, frames);
}

// The last frame that is not silent, plus one.
int32_t SoundingLength(const std::vector<float>& out)
{
    int32_t end = int32_t(out.size());
    while (end > 0 && out[size_t(end - 1)] == 0.0f)
        --end;
    return end;
}

TEST(ToneMachineTest, PitchFollowsTheKeyAndTimbreTheFormantWhateverTheSpeed)
{
    const int32_t frames = 44100;
    struct Case {
        double speed;
        int16_t key;
        float formant;
        double fundamental; // 44100 / whole-frame grain period
        double resonance;
    };
    const Case cases[] = {
        {1.0, 69, 1.0f, 441.0, 2000.0}, {0.5, 69, 1.0f, 441.0, 2000.0}, {2.0, 69, 1.0f, 441.0, 2000.0},
        {1.0, 81, 1.0f, 882.0, 2000.0}, {1.0, 69, 2.0f, 441.0, 4000.0},
    };
    ScratchFolder folder;
    std::ostringstream expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " key " << c.key << " formant " << c.formant);
        ToneVoice<FloatSamples> v(1, frames);
        SetPulseTrain(v, frames, 441);
        v.cursor.smoothing = 0.5f;
        v.cursor.formantRateBase = c.formant;
        v.Start(c.speed, c.key);
        const std::vector<float> out = v.Play(int32_t(frames / c.speed) + 4096, 512)[0];
        EXPECT_EQ(VoiceFinished, v.voice.state);
        // Within one grain period and one mark spacing of time position.
        EXPECT_NEAR(double(frames) / c.speed, double(SoundingLength(out)), 100.0 + 441.0 / c.speed);
        const size_t from = 2048;
        const size_t to = size_t(double(frames) / c.speed) - 2048;
        std::ofstream(folder / ("tone" + std::to_string(i)), std::ios::binary)
            .write(reinterpret_cast<const char*>(out.data() + from), std::streamsize((to - from) * sizeof(float)));
        expected << "(" << c.fundamental << "," << c.resonance << "),";
    }
    // The fundamental from the strongest peak and its harmonic number; the
    // strongest harmonic within one harmonic of the resonance.
    const std::string result = RunPython("import numpy as np\n"
                                         "for i, (f0, fr) in enumerate([" + expected.str() + "]):\n"
                                         "    x = np.fromfile('" + folder.Path() + "/tone%d' % i, dtype='<f4')\n"
                                         "    n = len(x) * 16\n"
                                         "    s = np.abs(np.fft.rfft(x * np.hanning(len(x)), n))\n"
                                         "    k = int(np.argmax(s))\n"
                                         "    a, b, c = np.log(s[k - 1:k + 2])\n"
                                         "    peak = (k + 0.5 * (a - c) / (a - 2 * b + c)) / n * 44100\n"
                                         "    h = max(1, round(peak / f0))\n"
                                         "    cents = abs(1200 * np.log2(peak / h / f0))\n"
                                         "    print(cents, abs(peak - fr) / f0)\n");
    std::istringstream in(result);
    for (const Case& c : cases) {
        double cents = -1.0, harmonics = -1.0;
        in >> cents >> harmonics;
        EXPECT_GE(cents, 0.0);
        EXPECT_LT(cents, 1.0) << "fundamental, speed " << c.speed << " key " << c.key << " formant " << c.formant;
        EXPECT_GE(harmonics, 0.0);
        EXPECT_LT(harmonics, 1.0) << "peak, speed " << c.speed << " key " << c.key << " formant " << c.formant;
    }
}

// The same noise stored in the three formats, through every step (formant
// 1, a constant formant, per-frame formant factors) and a loop, in blocks of
// two sizes: every output is the same float. Step 3 adds per-frame pitch
// and speed, which a pass takes at its first frame, so only the formats
// are compared there.
template <typename Format>
std::vector<std::vector<float>> RenderToneNoise(int32_t step, int32_t block)
{
    ToneVoice<Format> v(2, 6000);
    std::mt19937 random(17);
    std::uniform_int_distribution<int> value(-32768, 32767);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t f = 0; f < 6000; ++f)
            v.data.SetInt16(c, f, int16_t(value(random)));
    SetBoundaries(v.slices, {0, 300, 700, 1300, 2500, 2510, 4100, 6000}, 6000);
    v.loops.Set(0, SampleLoopUntilEnd, 2000, 1500, 3);
    std::vector<float> factors(12000), pitch(12000), speed(12000);
    std::uniform_real_distribution<float> factor(0.5f, 2.0f), exponent(-0.5f, 0.5f);
    for (size_t k = 0; k < factors.size(); ++k) {
        factors[k] = factor(random);
        pitch[k] = factor(random);
        speed[k] = exponent(random);
    }
    v.cursor.smoothing = 0.7f;
    v.cursor.dcFilterOn = true;
    v.cursor.formantRateBase = step == 0 ? 1.0f : 1.37f;
    v.Start(0.8);
    v.voice.currentLoop = 0;
    v.voice.ApplyCurrentLoop();
    if (step == 2)
        return v.Play(12000, block, nullptr, &factors);
    if (step == 3)
        return v.Play(12000, block, &pitch, &factors, &speed);
    return v.Play(12000, block);
}

TEST(ToneMachineTest, OneSignalInEveryFormatAndBlockSizeRendersTheSameOnEveryStep)
{
    for (int32_t step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        const auto reference = RenderToneNoise<Int16Samples>(step, 97);
        EXPECT_EQ(reference, RenderToneNoise<Int24Samples>(step, 97));
        EXPECT_EQ(reference, RenderToneNoise<FloatSamples>(step, 97));
        if (step < 3) {
            EXPECT_EQ(reference, RenderToneNoise<FloatSamples>(step, 512));
        }
        double energy = 0.0;
        for (const auto& channel : reference)
            for (float x : channel) {
                ASSERT_TRUE(std::isfinite(x));
                energy += double(x) * x;
            }
        EXPECT_GT(energy, 1.0);
    }
}

TEST(ToneMachineTest, PerFrameFactorsSoundLikeTheirSteadyValues)
{
    const auto render = [](int16_t key, float formant, const std::vector<float>* pitch,
                           const std::vector<float>* formants) {
        ToneVoice<FloatSamples> v(1, 8820);
        SetPulseTrain(v, 8820, 441);
        v.cursor.smoothing = 0.6f;
        v.cursor.formantRateBase = formant;
        v.Start(1.0, key);
        return v.Play(9000, 256, pitch, formants)[0];
    };
    const std::vector<float> twos(9000, 2.0f);
    // A pitch factor of 2 halves the grains as a key an octave up does,
    // once the first grain is over: its outgoing grain on lane 1 starts a
    // whole grain period on, and the periods differ.
    const std::vector<float> up = render(81, 1.0f, nullptr, nullptr);
    const std::vector<float> factor = render(69, 1.0f, &twos, nullptr);
    EXPECT_NE(up, factor);
    EXPECT_EQ(std::vector<float>(up.begin() + 50, up.end()), std::vector<float>(factor.begin() + 50, factor.end()));
    // Formant factors of 2 read the grains as a formant of 2 does.
    EXPECT_EQ(render(69, 2.0f, nullptr, nullptr), render(69, 1.0f, nullptr, &twos));
}

// One call of the kernel on lanes set by hand over 1000 frames: frames 0 …
// 99 hold (f + 1) / 128, 970 … 999 hold 0.5, the rest 0. Lane 1 plays from
// frame 0, lane 0 from laneZero; neither has an outgoing grain. The pass is
// as long as lane 1's grain: lane 0 cut short at the sample's end leaves
// silence under the lane mix, and the time position moves by the pass. The
// lane mix grows by the rate times its step, never above 1, and is not held
// below 0. Grain lengths count output frames at any step.
TEST(ToneMachineTest, LaneOneCountsThePassAndTheLaneMixStopsAtOne)
{
    struct Case {
        const char* name;
        int32_t laneZero;
        float mix, mixStep, step;
        float lane0Value; // what lane 0 reads while it plays
        int32_t lane0Frames;
    } cases[] = {
        {"lane 0 cut at the end", 970, 0.25f, 0.0f, 1.0f, 0.5f, 30},
        {"the mix rises to 1", 200, 0.5f, 0.25f, 1.0f, 0.0f, 100},
        {"a mix below 0", 200, -0.5f, 0.0f, 1.0f, 0.0f, 100},
        {"grains of 100 output frames at step 2", 200, 0.25f, 0.0f, 2.0f, 0.0f, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KernelSample<FloatSamples> data(1, 1000);
        for (int32_t f = 0; f < 100; ++f)
            data.SetFloat(0, f, float(f + 1) / 128.0f);
        for (int32_t f = 970; f < 1000; ++f)
            data.SetFloat(0, f, 0.5f);
        SliceSet marks;
        SetBoundaries(marks, {0, 500, 1000}, 1000);
        ToneMachineCursor cursor;
        std::vector<float> scratch[SourceCursor::ScratchBuffers];
        for (int32_t b = 0; b < SourceCursor::ScratchBuffers; ++b) {
            scratch[b].assign(SourceCursor::ScratchFloats, 1e30f);
            cursor.scratch[b] = scratch[b].data();
        }
        cursor.classId = SourceCursorClassId(1, false);
        cursor.SetSampleRate(44100.0f);
        cursor.sliceSource = &marks;
        cursor.grainPeriod = 100;
        cursor.SetRateBase(1.0);
        cursor.SetPosition(300.0);
        cursor.freshStart = false;
        cursor.lanes[0].aPosition = c.laneZero;
        cursor.lanes[0].aRemaining = 100.0f;
        cursor.lanes[1].aPosition = 0;
        cursor.lanes[1].aRemaining = 100.0f;
        cursor.laneMix = c.mix;
        cursor.laneMixStep = c.mixStep;
        std::vector<float> out(100, -9.0f);
        int32_t frames = 100;
        const ChannelRunCall<FloatSamples> call{0, data.Segments(), out.data(), nullptr, c.step};
        if (c.step == 1.0f)
            ToneMachineKernel<FloatSamples, Step::Unity>::Render(cursor, call, frames);
        else
            ToneMachineKernel<FloatSamples, Step::Const>::Render(cursor, call, frames);
        EXPECT_EQ(0, frames);
        EXPECT_EQ(400.0, cursor.timePosition) << "one pass of lane 1's 100 frames";
        EXPECT_EQ(int32_t(100 * c.step), cursor.lanes[1].aPosition);
        float m = c.mix;
        for (int32_t k = 0; k < 100; ++k) {
            if (c.step == 1.0f) {
                const float a = k < c.lane0Frames ? c.lane0Value : 0.0f;
                ASSERT_EQ((1.0f - m) * a + m * (float(k + 1) / 128.0f), out[size_t(k)]) << "frame " << k;
            }
            m = std::min(m + c.mixStep, 1.0f);
        }
        EXPECT_EQ(m, cursor.laneMix);
    }
}

TEST(ToneMachineTest, DegenerateSettingsEndInBoundedTimeInsideTheBuffers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<int32_t> marks;
        double speed;
        float formant;
        float grainRateExponent;
        float pitch;
    } cases[] = {
        {"coincident marks", {0, 0, 0, 0, 0}, 1.0, 1.0f, 0.0f, 1.0f},
        {"one mark", {0}, 1.0, 1.0f, 0.0f, 1.0f},
        {"rate 0", {0, 1500, 3000}, 0.0, 1.0f, 0.0f, 1.0f},
        {"NaN rate", {0, 1500, 3000}, nan, 1.0f, 0.0f, 1.0f},
        {"NaN formant", {0, 1500, 3000}, 1.0, std::nanf(""), 0.0f, 1.0f},
        {"grains under a frame", {0, 10, 20, 3000}, 1.0, 1.0f, 9.0f, 1.0f},
        {"pitch factor 0", {0, 1500, 3000}, 1.0, 1.0f, 0.0f, 0.0f},
        {"NaN pitch factor", {0, 1500, 3000}, 1.0, 1.0f, 0.0f, std::nanf("")},
        {"infinite pitch factor", {0, 1500, 3000}, 1.0, 1.0f, 0.0f, std::numeric_limits<float>::infinity()},
        {"huge negative pitch factor", {0, 1500, 3000}, 1.0, 1.0f, 0.0f, -1e30f},
        {"many short grains", {0, 3000}, 1e-7, 3.0f, 6.0f, 1.0f},
        {"marks past the sample", {0, 9000, 90000}, 2.0, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToneVoice<Int16Samples> v(2, 3000);
        for (int32_t f = 0; f < 3000; ++f) {
            v.data.SetInt16(0, f, int16_t(f * 7));
            v.data.SetInt16(1, f, int16_t(-f * 5));
        }
        SetBoundaries(v.slices, c.marks, 3000);
        v.cursor.formantRateBase = c.formant;
        v.cursor.grainRateExponent = c.grainRateExponent;
        v.cursor.smoothing = 1.0f;
        v.Start(c.speed);
        const std::vector<float> pitch(20480, c.pitch);
        std::vector<std::vector<float>> out;
        // Blocks longer than the scratch buffers.
        ReturnsWithin([&] { out = v.Play(20480, 4096, &pitch); });
        for (const auto& channel : out)
            for (float x : channel)
                ASSERT_TRUE(std::isfinite(x));
    }
}

} // namespace
