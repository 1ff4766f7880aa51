#include "dsp/src/SimdFlag.h"
#include "modulation/ExternalModulator.h"
#include "modulation/GlideModulator.h"
#include "modulation/OctaveTable.h"
#include "tests/modulation/TestModulators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

struct alignas(16) GlideBlock {
    float data[1024];
};

TEST(GlideModulator, PitchFactorIsTwoToTheGlidesOctavesPerFrame)
{
    InitOctaveTable();
    std::unique_ptr<float[]> area(new float[AreaFloats]);
    struct Case {
        int16_t from, to;
        bool wholeGlide;
        float ms;
        int32_t frames;
    };
    const Case cases[] = {
        {60, 64, false, 100.0f, 17640}, {60, 72, false, 10.0f, 5292}, {72, 60, false, 10.0f, 5292},
        {64, 52, true, 300.0f, 13230},  {60, 72, true, 0.0f, 0},      {-1, 67, true, 50.0f, 2205},
        {-1, 67, false, 50.0f, 0},
    };
    for (const Case& c : cases)
        for (float amount : {1.0f, 0.5f}) {
            GlideModulator glide;
            glide.SetSampleRate(44100.0f);
            glide.slotIndex = 3;
            glide.SetSignalBuffers(area.get());
            glide.SetGlideTime(c.ms);
            glide.SetTimeMode(c.wholeGlide);
            glide.StartVoice();
            int16_t last = c.from;
            glide.StartGlide(last, c.to);
            EXPECT_EQ(c.to, last);
            EXPECT_EQ(c.frames, glide.remaining) << c.from << " " << c.to;
            const int32_t interval = c.from < 0 ? 0 : c.to - c.from;
            const double g = double(float(interval) * (1.0f / 12.0f));
            double worst = 0.0;
            GlideBlock out;
            int32_t stamp = 0;
            for (int32_t done = 0; done < c.frames + 2048; done += 1024, stamp += 1024) {
                glide.ApplyPitch(0, stamp, amount, out.data, 1024, true);
                for (int32_t i = 0; i < 1024; ++i) {
                    const int32_t k = done + i;
                    const double p = k < c.frames ? double(k) / double(c.frames) : 1.0;
                    const double expected = std::exp2(double(amount) * g * (p - 1.0));
                    worst = std::max(worst, std::fabs(double(out.data[i]) / expected - 1.0));
                }
            }
            EXPECT_LT(worst, 1e-5) << c.from << " " << c.to << " " << amount;
            EXPECT_TRUE(glide.IsFinished());
            EXPECT_EQ(1.0f, out.data[1023]);
        }
    // Glide times that cannot be counted give no glide.
    for (float ms : {NAN, -5.0f, 1e30f}) {
        GlideModulator glide;
        glide.SetSampleRate(44100.0f);
        glide.SetGlideTime(ms);
        glide.SetTimeMode(false);
        int16_t last = 40;
        glide.StartGlide(last, 90);
        EXPECT_TRUE(glide.remaining <= 0 || glide.remaining == INT32_MAX) << ms;
        EXPECT_TRUE(glide.position == 1.0f || glide.position == 0.0f) << ms;
    }
}

ExternalModulator MakeSource(float rate)
{
    ExternalModulator source;
    source.SetSampleRate(rate);
    source.StartVoice();
    return source;
}

TEST(ExternalModulator, EventValuesPassThroughTheTableWithInterpolation)
{
    ExternalModulator source = MakeSource(48000.0f);
    source.WriteTarget(0.3f, 38, 0.0f);
    EXPECT_EQ(0.3f, source.target);
    EXPECT_EQ(1, source.targetWritten);
    float table[ExternalModulator::TablePoints];
    for (int32_t i = 0; i < ExternalModulator::TablePoints; ++i)
        table[i] = float(i * i) / 16129.0f - 0.5f;
    ASSERT_TRUE(source.SetTable(table));
    struct Case {
        int32_t index;
        float fraction, expected;
    };
    const Case cases[] = {
        {64, 0.5f, table[64] + 0.5f * (table[65] - table[64])},
        {0, 0.0f, table[0]},
        {127, 0.9f, table[127]},
        {-3, 0.0f, table[0]},
        {300, 0.5f, table[127]},
        {10, 1.7f, table[11]},
        {10, NAN, table[10]},
    };
    for (const Case& c : cases) {
        source.WriteTarget(0.0f, c.index, c.fraction);
        EXPECT_FLOAT_EQ(c.expected, source.target) << c.index << " " << c.fraction;
    }
    // A new sample rate keeps the table; a bipolar source that becomes
    // unipolar keeps no negative points.
    source.SetBipolar(true);
    EXPECT_TRUE(source.bipolarSource);
    source.SetSampleRate(44100.0f);
    EXPECT_FALSE(source.bipolarSource);
    EXPECT_EQ(table[3], source.GetTable()[3]);
    source.SetBipolar(true);
    source.SetBipolar(false);
    for (int32_t i = 0; i < ExternalModulator::TablePoints; ++i)
        ASSERT_GE(source.GetTable()[i], 0.0f);
    EXPECT_EQ(0.0f, source.GetTable()[3]);
    ASSERT_TRUE(source.SetTable(nullptr));
    source.WriteTarget(0.25f, 5, 0.0f);
    EXPECT_EQ(0.25f, source.target);
}

TEST(ExternalModulator, RampsToTheTargetByTheBlocksEndAndSettlesWithinItsDelay)
{
    bool saved = SseAvailable;
    SseAvailable = false;
    // No delay: the output is the ramp itself.
    ExternalModulator source = MakeSource(48000.0f);
    source.SetDelay(0.0f);
    EXPECT_EQ(1.0f, source.smoothing1);
    EXPECT_EQ(1.0f, source.smoothing4);
    source.WriteTarget(0.8f, 0, 0.0f);
    std::vector<float> out(256);
    source.ProcessBlock(out.data(), 256);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_NEAR(0.8 * i / 256.0, out[size_t(i)], 1e-6) << i;
    EXPECT_EQ(0.8f, source.current);
    EXPECT_FALSE(source.IsStatic());
    source.ProcessBlock(out.data(), 256);
    EXPECT_TRUE(source.IsStatic());

    // 99 % of a step within the delay, to the frame: the ramp of a one-frame
    // block jumps at once, then the smoothing alone moves the output.
    for (float ms : {10.0f, 3.3f, 100.0f}) {
        ExternalModulator smooth = MakeSource(48000.0f);
        smooth.SetDelay(ms);
        smooth.WriteTarget(1.0f, 0, 0.0f);
        const int32_t samples = int32_t(std::lround(double(ms) * 48.0));
        int32_t reached = -1;
        for (int32_t k = 0; k < 2 * samples + 10 && reached < 0; ++k) {
            float v = 0.0f;
            smooth.ProcessBlock(&v, 1);
            if (v >= 0.99f)
                reached = k;
        }
        EXPECT_NEAR(double(samples), double(reached), 1.0) << ms;
    }
    SseAvailable = saved;
}

TEST(ExternalModulator, FourLaneFormFollowsItsOwnLaw)
{
    bool saved = SseAvailable;
    SseAvailable = true;
    ExternalModulator source = MakeSource(44100.0f);
    source.SetDelay(5.0f);
    source.WriteTarget(0.6f, 0, 0.0f);
    struct alignas(16) Out {
        float data[1024];
    } out;
    source.ProcessBlock(out.data, 1000);
    // The model: four samples by w1, then each lane four samples on by w4.
    const double w1 = source.smoothing1, w4 = source.smoothing4, step = 0.6 / 1000.0;
    double lane[4], ramp[4], s = 0.0, c = 0.0, worst = 0.0;
    for (int32_t i = 0; i < 1000; ++i) {
        if (i < 4) {
            s = s + (c - s) * w1;
            lane[i] = s;
            ramp[i] = c;
            c += step;
        } else if (i < 1000) {
            const int32_t j = i % 4;
            ramp[j] += 4.0 * step;
            lane[j] = lane[j] + (ramp[j] - lane[j]) * w4;
            s = lane[j];
        }
        worst = std::max(worst, std::fabs(s - double(out.data[i])));
    }
    EXPECT_LT(worst, 1e-5);
    EXPECT_EQ(0.6f, source.current);
    EXPECT_EQ(out.data[999], source.output);
    // w4 settles 99 % in a quarter of the steps of w1.
    EXPECT_NEAR(std::pow(1.0 - w1, 4.0), 1.0 - w4, 1e-6);
    SseAvailable = saved;
}

// The block law in single precision as written out: the scalar law for
// the first four samples, the four lanes each by their own law, the scalar
// law for the rest.
std::vector<float> ExternalBlockModel(const ExternalModulator& source, int32_t n, bool lanes)
{
    constexpr float Denormal = 1e-28f;
    const float c0 = source.current, step = (source.target - source.current) / float(n);
    const float w1 = source.smoothing1, w4 = source.smoothing4;
    std::vector<float> out(static_cast<size_t>(n));
    float s = source.output;
    int32_t i = 0;
    if (lanes) {
        float lane[4];
        for (; i < 4; ++i)
            out[size_t(i)] = lane[i] = s = s + (c0 + float(i) * step - s) * w1 + Denormal;
        for (; i + 4 <= n; i += 4)
            for (int32_t j = 0; j < 4; ++j)
                out[size_t(i + j)] = lane[j] = lane[j] + (c0 + float(i + j) * step - lane[j]) * w4 + Denormal;
        s = out[size_t(i - 1)];
    }
    for (; i < n; ++i)
        out[size_t(i)] = s = s + (c0 + float(i) * step - s) * w1 + Denormal;
    return out;
}

TEST(ExternalModulator, BlocksFollowTheLawToTheLastBit)
{
    bool saved = SseAvailable;
    struct alignas(16) Out {
        float data[1024];
    } out;
    // Ramps, settling and rest (a value each law gives back, among them the
    // 1e-28 an undelayed source at 0 holds), both forms, odd lengths.
    for (bool sse : {true, false}) {
        SseAvailable = sse;
        for (float ms : {0.0f, 0.5f, 5.0f}) {
            ExternalModulator source = MakeSource(44100.0f);
            source.SetDelay(ms);
            const float targets[] = {0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, -0.25f, -0.25f};
            const int32_t lengths[] = {1000, 1024, 37, 512, 512, 4, 1024, 1, 333};
            for (size_t b = 0; b < std::size(targets); ++b) {
                source.WriteTarget(targets[b], 0, 0.0f);
                const int32_t n = lengths[b];
                const std::vector<float> model = ExternalBlockModel(source, n, sse && n >= 32);
                source.ProcessBlock(out.data, n);
                for (int32_t i = 0; i < n; ++i)
                    ASSERT_EQ(0, std::memcmp(&model[size_t(i)], &out.data[i], sizeof(float)))
                        << ms << " ms, block " << b << ", sample " << i << ": " << model[size_t(i)] << " and "
                        << out.data[i];
                EXPECT_EQ(0, std::memcmp(&model[size_t(n - 1)], &source.output, sizeof(float))) << b;
                EXPECT_EQ(targets[b], source.current) << b;
            }
        }
    }
    SseAvailable = saved;
}

TEST(ExternalModulator, StaticAnswersForTheHeldValue)
{
    ExternalModulator source = MakeSource(48000.0f);
    source.WriteTarget(0.5f, 0, 0.0f);
    std::vector<float> block(64);
    source.ProcessBlock(block.data(), 64);
    // The output reaches the target one block after the ramp.
    EXPECT_FALSE(source.IsStatic());
    source.ProcessBlock(block.data(), 64);
    ASSERT_TRUE(source.IsStatic());
    struct Case {
        bool bipolar;
        float intensity, level, offset;
    };
    for (const Case c : {Case{false, 0.8f, 0.4f, 0.4f}, Case{false, -0.8f, 0.4f, -0.4f},
                         Case{true, 0.8f, 1.0f - (0.2f + 0.4f), 0.4f}, Case{true, -0.8f, 1.0f - (-0.2f + 0.4f), -0.4f}}) {
        source.SetBipolar(c.bipolar);
        EXPECT_FLOAT_EQ(c.level, source.GetStaticLevel(c.intensity)) << c.bipolar << " " << c.intensity;
        EXPECT_FLOAT_EQ(c.offset, source.GetStaticOffset(c.intensity)) << c.bipolar << " " << c.intensity;
        EXPECT_NEAR(std::exp2(0.5 * c.intensity), source.GetStaticPitchFactor(c.intensity),
                    1e-5 * std::exp2(0.5 * c.intensity));
    }
    EXPECT_EQ(1.0f, source.GetStaticPitchFactor(0.00001f));
    // A new voice starts at the present value without a ramp.
    source.WriteTarget(-0.25f, 0, 0.0f);
    EXPECT_FALSE(source.IsStatic());
    ExternalModulator copy = source;
    copy.StartVoice();
    EXPECT_TRUE(copy.IsStatic());
    EXPECT_EQ(-0.25f, copy.output);
}

TEST(ExternalModulator, SettingsCopyAndTheStaticTest)
{
    ExternalModulator group = MakeSource(48000.0f);
    group.SetDelay(10.0f);
    group.bypass = true;
    group.WriteTarget(0.5f, 0, 0.0f);
    ExternalModulator voice = MakeSource(48000.0f);
    voice.WriteTarget(0.2f, 0, 0.0f);
    voice.CopySettings(group);
    EXPECT_TRUE(voice.bypass);
    EXPECT_EQ(group.smoothing1, voice.smoothing1);
    EXPECT_EQ(group.smoothing4, voice.smoothing4);
    EXPECT_EQ(0.2f, voice.target);
    // Static only when both the output and the ramp are at the target.
    struct Case {
        float output, current;
        bool still;
    };
    for (Case c : {Case{0.5f, 0.5f, true}, Case{0.500005f, 0.499995f, true}, Case{0.5f, 0.2f, false},
                   Case{0.2f, 0.5f, false}}) {
        group.output = c.output;
        group.current = c.current;
        EXPECT_EQ(c.still, group.IsStatic()) << c.output << " " << c.current;
    }
}

} // namespace

// A source read at control rate while it rests gets only the grid samples
// rendered; every reader must still see what a whole render gives: the grid
// samples of a resting block, a whole block asked for after them in the same
// block, and the first ramp after a rest, with the same running state.
TEST(ExternalModulator, ControlRateReadersSeeTheWholeBlocksValues)
{
    constexpr int32_t Step = 32;
    enum Reader { Grid, GridThenWhole, Whole };
    struct Block {
        float target;
        int32_t frames;
        Reader reader;
    };
    // Rest at 0 (the guard's 1e-28 settling away), a pressure change after
    // rest, settling, rest at the new value, a whole reader between grid
    // readers, short and odd blocks, and a change read only on the grid.
    const Block blocks[] = {
        {0.0f, 512, Grid},          {0.0f, 512, Grid},   {0.0f, 512, Grid},  {0.0f, 512, Grid},
        {0.7f, 512, Grid},          {0.7f, 512, Grid},   {0.7f, 1024, Grid}, {0.7f, 1024, Grid},
        {0.7f, 1024, Grid},         {0.7f, 100, Grid},   {0.7f, 1024, GridThenWhole},
        {0.7f, 33, Grid},           {0.7f, 1, Grid},     {0.7f, 1024, Whole}, {0.2f, 256, Grid},
        {0.2f, 256, GridThenWhole}, {0.2f, 1024, Grid},  {0.2f, 1024, Grid},  {0.2f, 1024, GridThenWhole},
    };
    const bool saved = SseAvailable;
    for (bool sse : {true, false})
    for (float ms : {0.0f, 2.0f, 20.0f}) {
        SseAvailable = sse;
        std::vector<float> wholeArea(AreaFloats), gridArea(AreaFloats);
        ExternalModulator whole = MakeSource(44100.0f), grid = MakeSource(44100.0f);
        for (ExternalModulator* source : {&whole, &grid}) {
            source->SetDelay(ms);
            source->slotIndex = 17;
        }
        whole.SetSignalBuffers(wholeArea.data());
        grid.SetSignalBuffers(gridArea.data());
        int32_t stamp = 0;
        int32_t gridOnly = 0;
        for (size_t b = 0; b < std::size(blocks); ++b) {
            const Block& block = blocks[b];
            whole.WriteTarget(block.target, 0, 0.0f);
            grid.WriteTarget(block.target, 0, 0.0f);
            const float* all = whole.GetSignalBlock(0, stamp, block.frames);
            if (block.reader != Whole) {
                const float* some = grid.GetSignalBlock(0, stamp, block.frames, Step);
                gridOnly += grid.blockStep[0] == Step ? 1 : 0;
                for (int32_t i = 0; i < block.frames; i += Step)
                    ASSERT_EQ(0, std::memcmp(&all[i], &some[i], sizeof(float)))
                        << ms << " ms, block " << b << ", sample " << i << ": " << all[i] << " and " << some[i];
            }
            if (block.reader != Grid) {
                const float* some = grid.GetSignalBlock(0, stamp, block.frames);
                EXPECT_EQ(1, grid.blockStep[0]);
                ASSERT_EQ(0, std::memcmp(all, some, sizeof(float) * size_t(block.frames))) << ms << " ms, block " << b;
            }
            EXPECT_EQ(whole.current, grid.current) << ms << " ms, block " << b;
            EXPECT_EQ(0, std::memcmp(&whole.output, &grid.output, sizeof(float))) << ms << " ms, block " << b;
            stamp += block.frames;
        }
        // An undelayed source comes to rest after its first block (a delayed
        // one mostly keeps moving in the last bits): its resting blocks were
        // read on the grid alone.
        if (ms == 0.0f)
            EXPECT_GE(gridOnly, 12) << sse;
    }
    SseAvailable = saved;
}
