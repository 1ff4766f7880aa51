// The resampling kernel as the root renderers call it, on an engine's
// buffers and a sample's own data, and without allocating.

#include "samples/core/SampleLoadResult.h"
#include "tests/engine/TestEngine.h"
#include "tests/support/CountingAllocator.h"
#include "tests/voice/KernelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// One voice is rendered through both passes for each format, with 16 frames asked for where only
// 10 are left. The pass picks the control and channel buffers, so a mix-up of passes shows up as
// wrong output.
TEST(ResampledVoice, TheEngineEntryRendersASampleOfEveryFormatIntoItsPassBuffers)
{
    TestEngine engine;
    ASSERT_TRUE(engine.HasWorkBuffers());
    for (int32_t format : {SampleFormatInt16, SampleFormatInt24, SampleFormatFloat}) {
        Sample sample;
        ASSERT_EQ(sample.AllocateData(format, 2, 100), SampleLoadOk);
        for (int32_t f = 0; f < 100; ++f) {
            // Eighths of a sixteenth, f / 128, are exact in all three formats: 99 / 128 is 25344 /
            // 32768 in 16 bits. That is why the output can be compared with EXPECT_EQ, and the
            // negated second channel tells the two apart.
            sample.SetSampleValue(f, 0, float(f) / 128.0f);
            sample.SetSampleValue(f, 1, -float(f) / 128.0f);
        }
        LoopTable table;
        Voice voice;
        StartVoice(voice, sample, table, Voice::NoLoop, 90);
        for (int32_t pass = 0; pass < 2; ++pass) {
            float* pitch = engine.GetControlBuffer(pass, 0);
            std::fill(pitch, pitch + 16, 1.0f);
            // The pass before has run the voice to the end of the sample, so the position must go
            // back to 90 or the second pass would have no frames to read.
            voice.position = 90;
            RenderResampledVoice(engine, pass, voice, 16, pass == 1, 1.0f);
            for (int32_t k = 0; k < 16; ++k) {
                // Frames 90 to 99 fill outputs 0 to 9; outputs 10 to 15 lie past the end of the
                // 100 frames and must be silent.
                float expected = k < 10 ? sample.GetSampleFloat(90 + k, 0, false) : 0.0f;
                EXPECT_EQ(engine.GetChannelBuffer(pass, 0)[k], expected) << format << " " << pass << " " << k;
                EXPECT_EQ(engine.GetChannelBuffer(pass, 1)[k], -expected) << format << " " << pass << " " << k;
            }
            EXPECT_EQ(voice.state, VoiceFinished);
        }
    }
}

// Control buffers 1 and 2 of the pass carry the loop start and the loop
// length entries, each read behind its flag: on a sample of 1000 frames the
// start entries of 0.05 move the window of start 100 and length 200 on by
// 50 frames, the length entries of 0.1 make it 100 frames longer.
TEST(ResampledVoice, TheEngineEntryMovesTheLoopByControlBuffersOneAndTwo)
{
    TestEngine engine;
    Sample sample;
    ASSERT_EQ(sample.AllocateData(SampleFormatFloat, 1, 1000), SampleLoadOk);
    // Every f / 1024 is exact in a float, so each output value names the frame it came from.
    for (int32_t f = 0; f < 1000; ++f)
        sample.SetSampleValue(f, 0, float(f) / 1024.0f);
    LoopTable table;
    table.Set(0, SampleLoopUntilEnd, 100, 200);
    const struct {
        bool start, length;
        int32_t loopStart, loopLength;
    } cases[] = {{false, false, 100, 200}, {true, false, 150, 200}, {false, true, 100, 300}, {true, true, 150, 300}};
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            // Both buffers are filled in every case, also where a flag is off. The rows with false
            // therefore show that the entries are ignored, not merely absent.
            std::fill(engine.GetControlBuffer(pass, 1), engine.GetControlBuffer(pass, 1) + 2, 0.05f);
            std::fill(engine.GetControlBuffer(pass, 2), engine.GetControlBuffer(pass, 2) + 2, 0.1f);
            // Rendering changes the voice's loopStart and loopLength, so each case starts a fresh
            // voice instead of taking over the window of the last one.
            Voice voice;
            StartVoice(voice, sample, table, 0, 160);
            RenderResampledVoice(engine, pass, voice, 64, false, 1.0f, c.start, c.length);
            EXPECT_EQ(voice.loopStart, c.loopStart) << pass << " " << c.start << " " << c.length;
            EXPECT_EQ(voice.loopLength, c.loopLength) << pass << " " << c.start << " " << c.length;
            // Frames 160 … 223 lie inside every window.
            for (int32_t k = 0; k < 64; ++k)
                ASSERT_EQ(engine.GetChannelBuffer(pass, 0)[k], float(160 + k) / 1024.0f) << pass << " " << k;
        }
    }
}

TEST(ResampledVoice, KernelCallsAllocateNothing)
{
    std::minstd_rand random(5);
    KernelSample<Int24Samples> data(2, 5000);
    // The cast cuts the random number down to 16 bits; only channel 0 gets this noise.
    for (int32_t f = 0; f < 5000; ++f)
        data.SetInt16(0, f, int16_t(random()));
    LoopTable table;
    table[0].mode = SampleLoopUntilRelease;
    table[0].loopStart = 1000;
    table[0].loopLength = 300;
    table[0].loopCount = 2;
    table[0].alternatingLoop = true;
    table[1].mode = SampleLoopUntilEnd;
    table[1].loopStart = 2000;
    table[1].loopLength = 50;
    std::vector<float> factors(20 * 512, 1.7f);
    BuildSincTables();
    for (int32_t quality : {QualityStandard, QualityHigh, QualityPerfect}) {
        for (int32_t direction : {1, -1}) {
            for (float step : {1.0f, 0.71f, 2.5f}) {
                for (bool perFrame : {false, true}) {
                    Voice voice;
                    StartVoice(voice, data.sample, table, 0, 900, direction);
                    voice.interpolationTables[0] = SincTablesForQuality(quality).down;
                    voice.interpolationTables[1] = SincTablesForQuality(quality).up;
                    KernelOutputs out(2, 20 * 512);
                    // The count is taken after the voice, its tables and the output buffers are
                    // set up, so only the 20 Render calls are measured, 10240 frames in all. With
                    // step 1 forward from frame 900, the first block already reaches the loop
                    // start at 1000.
                    long before = AllocationCount();
                    for (int32_t block = 0; block < 20; ++block)
                        out.Render(data, voice, 512, step, perFrame ? factors.data() : nullptr);
                    EXPECT_EQ(AllocationCount(), before)
                        << quality << " " << direction << " " << step << " " << perFrame;
                }
            }
        }
    }
    // The counter counts.
    long before = AllocationCount();
    // The size is 1 to 10, never 0: an empty vector would allocate nothing, and this check that
    // the counter is live would fail.
    std::vector<float> allocated(size_t(1 + random() % 10));
    EXPECT_EQ(AllocationCount(), before + 1);
}

} // namespace
